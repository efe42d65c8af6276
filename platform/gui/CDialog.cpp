/*
 * Runs a modal dialog from its template. DoModal creates the window, sends WM_INITDIALOG, enters
 * the modal loop and destroys the window again; EndDialog stores the result in the handle and
 * closes the widget. DefWindowProc turns the init, OK, Cancel and close messages into calls of the
 * virtual OnInitDialog, OnOK and OnCancel.
 */
#include "platform/gui/CDialog.h"

#include "platform/gui/CWinApp.h"
#include "platform/gui/QtDialog.h"
#include "platform/gui/QtDrop.h"
#include "platform/gui/QtHandles.h"
#include "platform/gui/QtModal.h"
#include "platform/gui/QtOwner.h"

namespace {

const DialogTemplate* FindTemplate(UINT id)
{
    for (const DialogTemplate& t : AfxGetResourceSet().dialogs) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog()
{
    // DoModal clears m_hWnd before it returns, so a handle left here comes from a run cut short,
    // as by an exception.
    delete gui::DialogOf(m_hWnd);
}

INT_PTR CDialog::DoModal()
{
    const DialogTemplate* tmpl = FindTemplate(m_nIDTemplate);
    if (!tmpl)
        return -1;
    CWnd* owner = gui::DefaultOwner(m_pParentWnd, this);
    QWidget* parent = gui::WidgetOf(owner);

    auto* handle = new gui::DialogHandle(*this, *tmpl, parent);
    m_hWnd = handle;
    SendMessage(WM_INITDIALOG);
    int result = handle->result;
    // An OnInitDialog that called EndDialog has set ended: the modal loop is skipped and the
    // result read above is returned.
    if (!handle->ended)
        gui::DeliverCommandLineFile(*this);
    if (!handle->ended)
        result = gui::RunModal({static_cast<QDialog*>(handle->Widget()), gui::ModalKind::Dialog, owner, handle});
    // Cleared before the delete, so m_hWnd never names a destroyed handle.
    m_hWnd = nullptr;
    delete handle;
    return result;
}

void CDialog::EndDialog(int nResult)
{
    gui::DialogHandle* handle = gui::DialogOf(m_hWnd);
    if (!handle)
        return;
    // Set before done(), so whatever done() sets off already sees the dialog as ended.
    handle->ended = true;
    handle->result = nResult;
    auto* widget = static_cast<gui::LayerDialog*>(handle->Widget());
    widget->ending = true;
    widget->done(nResult);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed exchange keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    gui::DialogHandle* handle = gui::DialogOf(m_hWnd);
    switch (message) {
    case WM_INITDIALOG: {
        const BOOL focusFirst = OnInitDialog();
        // Not reached when OnInitDialog let a file error escape: the dialog
        // then stays where the template puts it.
        if (handle) {
            if (focusFirst)
                handle->FocusFirstTabStop();
            handle->Centre();
        }
        return focusFirst;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK) {
            OnOK();
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return 0;
        }
        return CWnd::DefWindowProc(message, wParam, lParam);
    case WM_CLOSE:
        // Closing the window takes the path of the Cancel button, so an overridden OnCancel covers
        // both.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
