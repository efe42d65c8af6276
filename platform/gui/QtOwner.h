#pragma once

// Who owns a new modal window. Private to platform/gui: its sources
// include this header.

class CWnd;

namespace gui {

// The owner of a new modal window: the parent given, else the application's
// main window (unless that is the new window itself), else the innermost
// layer dialog open; null when none of them has a window.
CWnd* DefaultOwner(CWnd* parent, const CWnd* self);

}  // namespace gui
