#pragma once

// The clipboard's hand-off as the program ends. Private to platform/gui:
// only the program's start (Main.cpp) includes this header.

namespace gui {

// Called once the program is done, before the Qt application goes: where
// this process owns the clipboard and no clipboard manager will take the
// text, a background keeper takes it over (on X11, also through XWayland, or
// natively on a Wayland compositor with the data-control protocol).
void KeepClipboard();

}  // namespace gui
