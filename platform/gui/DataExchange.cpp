/*
 * Binds window objects to dialog controls and copies text between controls and variables; an id
 * the dialog lacks is skipped without error.
 */
#include "platform/gui/DataExchange.h"

#include "platform/gui/CWnd.h"
#include "platform/gui/QtDialog.h"
#include "platform/gui/QtHandles.h"

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // Repeated exchanges find the handle live and keep the first binding.
    if (HWND__::IsLive(rControl.m_hWnd))
        return;
    if (CWnd* item = pDX->m_pDlgWnd->GetDlgItem(nIDC))
        rControl.Attach(item->m_hWnd);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    gui::DialogHandle* dialog = gui::DialogOf(pDX->m_pDlgWnd->m_hWnd);
    HWND__* control = dialog ? dialog->Control(nIDC) : nullptr;
    if (!control)
        return;
    if (pDX->m_bSaveAndValidate)
        value = control->GetText();
    else
        control->SetText(value);
}
