#pragma once

// The edit control of a dialog template: one line, its selection in CP932
// byte offsets (EM_SETSEL), WM_COPY. Private to platform/gui: QtDialog.cpp
// builds it.

#include "platform/gui/QtHandles.h"
#include "platform/gui/Resource.h"

#include <memory>

class QWidget;

namespace gui {

std::unique_ptr<HWND__> MakeEdit(const ControlTemplate& row, QWidget* parent);

}  // namespace gui
