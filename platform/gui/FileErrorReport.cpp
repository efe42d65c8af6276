/*
 * Shows a file exception's own message in a stop box titled with the executable's name, ownerless
 * when wnd is null.
 */
#include "platform/gui/FileErrorReport.h"

#include "platform/base/CFileException.h"
#include "platform/gui/CWnd.h"
#include "platform/gui/ExecutableTitle.h"

namespace gui {

void ReportFileException(CWnd* wnd, const CFileException& e)
{
    MessageBoxA(wnd ? wnd->GetSafeHwnd() : nullptr, e.GetErrorMessage(), ExecutableTitle(), MB_ICONSTOP | MB_OK);
}

}  // namespace gui
