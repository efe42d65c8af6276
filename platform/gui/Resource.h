#pragma once

#include "platform/gui/Windows.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Resources as data: the program's res/ defines them, the layer turns them
// into widgets, icons and texts. Texts here are UTF-8 source text; the layer
// hands them to the program as CP932 bytes, as a resource compiler would.

enum class ControlKind { PushButton, CheckBox, RadioButton, GroupBox, ListBox, Edit, Static, Icon, Bitmap };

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

// That palette as 0xAARRGGBB, for the window icons and the installed PNGs
// alike.
inline constexpr std::uint32_t kPixelPalette[16] = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

// The colour of pixel x,y as 0xAARRGGBB; 0 (transparent) for '.', for any
// other character and outside a short row.
inline std::uint32_t PixelAt(const PixelImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || y >= static_cast<int>(image.rows.size()))
        return 0;
    const char* row = image.rows[static_cast<size_t>(y)];
    for (int i = 0; i < x; ++i) {
        if (row[i] == '\0')
            return 0;
    }
    const char c = row[x];
    if (c >= '0' && c <= '9')
        return kPixelPalette[c - '0'];
    if (c >= 'A' && c <= 'F')
        return kPixelPalette[c - 'A' + 10];
    if (c >= 'a' && c <= 'f')
        return kPixelPalette[c - 'a' + 10];
    return 0;
}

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

struct AcceleratorTable {
    UINT id;
    std::span<const ACCEL> entries;
};

struct ResourceSet {
    std::span<const DialogTemplate> dialogs;
    std::span<const StringResource> strings;
    std::span<const IconResource> icons;
    std::span<const BitmapResource> bitmaps;
    std::span<const AcceleratorTable> accelerators = {};
};

// The executable's resources; defined by the program, as the resource
// section of an executable is linked into it.
const ResourceSet& AfxGetResourceSet();
