#pragma once

#include "platform/gui/Windows.h"

#include <span>

// Resources as data: the program's res/ defines them, the layer turns them
// into widgets, icons and texts. Texts here are UTF-8 source text; the layer
// hands them to the program as CP932 bytes, as a resource compiler would.

enum class ControlKind { PushButton, ListBox, Edit, Static, Icon, Bitmap };

// One control row of a dialog template, in dialog units.
struct ControlTemplate {
    ControlKind kind;
    int id;             // -1 for a control without an id
    const char* text;   // UTF-8
    int x, y, cx, cy;
    DWORD style;
    UINT image = 0;     // icon or bitmap resource id for Icon and Bitmap rows
};

struct DialogTemplate {
    UINT id;
    int x, y, cx, cy;
    const char* caption;   // UTF-8
    int pointSize;
    const char* fontFace;  // UTF-8
    DWORD style;
    DWORD exStyle;
    std::span<const ControlTemplate> controls;  // template order = tab order
};

// A 16-colour picture, one character a pixel: '0'-'9' and 'A'-'F' index the
// standard 16-colour palette (0 black, 1 maroon, 2 green, 3 olive, 4 navy,
// 5 purple, 6 teal, 7 silver, 8 grey, 9 red, A lime, B yellow, C blue,
// D fuchsia, E aqua, F white); '.' is transparent (icons only).
struct PixelImage {
    int width;
    int height;
    std::span<const char* const> rows;
};

struct IconResource {
    UINT id;
    PixelImage big;    // 32 x 32
    PixelImage small;  // 16 x 16
};

struct BitmapResource {
    UINT id;
    PixelImage image;
};

struct StringResource {
    UINT id;
    const char* text;  // UTF-8
};

struct ResourceSet {
    std::span<const DialogTemplate> dialogs;
    std::span<const StringResource> strings;
    std::span<const IconResource> icons;
    std::span<const BitmapResource> bitmaps;
};

// The executable's resources; defined by the program, as the resource
// section of an executable is linked into it.
const ResourceSet& AfxGetResourceSet();
