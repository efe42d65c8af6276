#pragma once

// The running executable's name. Private to platform/gui: its sources
// include this header.

#include "platform/base/CString.h"

namespace gui {

// The executable's file name without extension (CP932), the caption of the
// framework's message boxes.
CString ExecutableTitle();
// The executable's whole path without its extension, beside which its
// help file lies.
CString ExecutablePathWithoutExtension();

}  // namespace gui
