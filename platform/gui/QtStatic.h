#pragma once

// The static control of a dialog template: a text, or an icon or bitmap of
// the resources. Private to platform/gui: QtDialog.cpp builds it.

#include "platform/gui/QtHandles.h"
#include "platform/gui/Resource.h"

#include <memory>

class QWidget;

namespace gui {

// A static text (SS_NOPREFIX shows '&' as it is; SS_SUNKEN and WS_BORDER
// frame it).
std::unique_ptr<HWND__> MakeStaticText(const ControlTemplate& row, QWidget* parent);
// An icon or bitmap static (the template's image id names the resource);
// its widget is a QLabel of the picture's own size.
std::unique_ptr<HWND__> MakeStaticImage(const ControlTemplate& row, QWidget* parent);

}  // namespace gui
