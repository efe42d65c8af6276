#pragma once

// Check boxes, radio buttons and group boxes of a dialog template. Private
// to platform/gui: QtDialog.cpp builds them.

#include "platform/gui/QtHandles.h"
#include "platform/gui/Resource.h"

#include <memory>

class QWidget;

namespace gui {

class DialogHandle;

// A check box or radio button (BM_GETCHECK, BM_SETCHECK; BN_CLICKED to the
// dialog), or a group box, which only frames its neighbours.
std::unique_ptr<HWND__> MakeCheckButton(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent);
std::unique_ptr<HWND__> MakeGroupBox(const ControlTemplate& row, QWidget* parent);

}  // namespace gui
