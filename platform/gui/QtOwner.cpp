/*
 * Chooses the owner of a new modal window from the caller's parent, the main window and the open
 * dialogs, in that order.
 */
#include "platform/gui/QtOwner.h"

#include "platform/gui/CDialog.h"
#include "platform/gui/CWinApp.h"
#include "platform/gui/QtDialog.h"
#include "platform/gui/QtHandles.h"
#include "platform/gui/QtModal.h"

namespace gui {

CWnd* DefaultOwner(CWnd* parent, const CWnd* self)
{
    // A parent without a widget gives null at once; the other candidates are not tried.
    if (parent)
        return WidgetOf(parent) ? parent : nullptr;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd && app->m_pMainWnd != self && WidgetOf(app->m_pMainWnd))
        return app->m_pMainWnd;
    const std::vector<ModalRecord>& stack = ModalStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->dialog && &it->dialog->dialog != self)
            return &it->dialog->dialog;
    }
    return nullptr;
}

}  // namespace gui
