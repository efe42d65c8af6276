#pragma once

// The X11 window name (WM_NAME) of every top-level window, in a form that
// reads right whatever the locale. Private to platform/gui.

#include <string>
#include <string_view>

namespace gui {

// `utf8` as COMPOUND_TEXT: printable ASCII as it is, every run of other
// characters in one UTF-8 segment (ESC % G ... ESC % @), which Xlib reads in
// any locale. Control characters other than tab and newline, which the
// encoding does not carry, are left out.
std::string CompoundTextOf(std::string_view utf8);

// On X11, from now on every top-level window's WM_NAME holds its title as
// COMPOUND_TEXT, set again whenever the title changes. Qt writes WM_NAME in
// the encoding of the process's locale, taking its UTF-8 title bytes for
// that encoding's: where no locale is set (LANG unset, the C locale) a
// Japanese title came out as Latin-1 mojibake, which managers and tools that
// read WM_NAME show and match. Called once, after the QApplication exists.
void KeepX11WindowNames();

}  // namespace gui
