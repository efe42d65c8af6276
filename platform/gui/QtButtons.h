#pragma once

// The classic button control of a dialog template in its styles: push
// buttons, check boxes, radio buttons and group boxes. Private to
// platform/gui: QtDialog.cpp builds them.

#include "platform/gui/QtHandles.h"
#include "platform/gui/Resource.h"

#include <memory>

class QWidget;

namespace gui {

class DialogHandle;

// A push button (BN_CLICKED to the dialog); BS_DEFPUSHBUTTON makes it the
// one Return presses.
std::unique_ptr<HWND__> MakePushButton(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent);
// A check box or radio button (BM_GETCHECK, BM_SETCHECK; BN_CLICKED to the
// dialog), or a group box, which only frames its neighbours.
std::unique_ptr<HWND__> MakeCheckButton(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent);
std::unique_ptr<HWND__> MakeGroupBox(const ControlTemplate& row, QWidget* parent);

}  // namespace gui
