#pragma once

// Key presses handed to the program before the dialog handles them, as the
// classic message loop hands them to PreTranslateMessage. Private to
// platform/gui: QtDialog.cpp includes this header.

class QKeyEvent;
class QObject;

namespace gui {

class DialogHandle;

// The key press on `watched` (the dialog or one of its controls) as a
// WM_KEYDOWN, offered to the dialog's PreTranslateMessage and then to its
// owners'; true when one of them took it.
bool PreTranslateKey(DialogHandle& dialog, QObject* watched, const QKeyEvent& event);

}  // namespace gui
