/*
 * Carries window messages to a handler or to their default treatment. WindowProc records the
 * message, lets OnWndMsg search the message maps from the class down to its bases, and calls
 * DefWindowProc when no entry matches. A handler that wants the standard behaviour calls Default,
 * which passes the recorded message to DefWindowProc. Commands left unhandled go on to the
 * application's own maps. The other methods reach the window through m_hWnd, some by a message and
 * some straight through its Qt widget.
 */
#include "platform/gui/CWnd.h"

#include "platform/base/StopRequest.h"

#include "platform/base/CFileException.h"
#include "platform/gui/CCmdTarget.h"
#include "platform/gui/CWinApp.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/FileErrorReport.h"
#include "platform/gui/QtDialog.h"
#include "platform/gui/QtDrop.h"
#include "platform/gui/QtHandles.h"

#include <QPainter>
#include <QWidget>

namespace {

const AFX_MSGMAP_ENTRY kNoEntries[] = {{0, 0, 0, nullptr}};
// The root of the map chain: it has no base and no entries, so a search that gets here ends.
const AFX_MSGMAP kCmdTargetMap = {nullptr, kNoEntries};

}  // namespace

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return &kCmdTargetMap;
}

bool CCmdTarget::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pBaseMap) {
        // An entry with a null function ends the table. The first match wins, so an entry in a
        // derived class's map hides one for the same message in a base map.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            // A registered message is read through a pointer, since its number is known only at
            // run time. Zero is what a failed registration gives, so it must match no such entry.
            if (e->pnRegistered ? *e->pnRegistered != message || message == 0 : e->nMessage != message)
                continue;
            // A command has to match in both halves of wParam: 0x00010064 is notification code 1
            // from control 100.
            if (message == WM_COMMAND && (e->nCode != HIWORD(wParam) || e->nID != LOWORD(wParam)))
                continue;
            const LRESULT result = e->pfn(this, wParam, lParam);
            if (pResult)
                *pResult = result;
            return true;
        }
    }
    return false;
}

CWnd::~CWnd() = default;

CWnd* CWnd::GetDlgItem(int nID) const
{
    gui::DialogHandle* dialog = gui::DialogOf(m_hWnd);
    HWND__* control = dialog ? dialog->Control(nID) : nullptr;
    return control ? control->wrapper.get() : nullptr;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    // One DoDataExchange serves both directions: TRUE moves values from the controls to the
    // members, FALSE the other way.
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*)
{
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert)
{
    gui::DialogHandle* dialog = gui::DialogOf(m_hWnd);
    if (!dialog)
        return nullptr;
    // Reverting puts back the usual entries and hands out no menu.
    if (bRevert) {
        dialog->ResetSystemMenu();
        return nullptr;
    }
    return dialog->SystemMenu();
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

void CWnd::SetActiveWindow()
{
    if (!HWND__::IsLive(m_hWnd))
        return;
    // window() gives the top-level window, so a control activates the dialog around it.
    QWidget* window = m_hWnd->Widget()->window();
    window->raise();
    window->activateWindow();
}

void CWnd::GetClientRect(RECT* lpRect) const
{
    *lpRect = RECT{};
    if (!HWND__::IsLive(m_hWnd))
        return;
    const QWidget* w = m_hWnd->Widget();
    lpRect->right = w->width();
    lpRect->bottom = w->height();
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A handler may cause another message to this window before it returns. The outer message is
    // kept here and put back at the end, so that a later Default in the outer handler still
    // repeats its own message.
    const UINT outerMessage = m_currentMessage;
    const WPARAM outerWParam = m_currentWParam;
    const LPARAM outerLParam = m_currentLParam;
    m_currentMessage = message;
    m_currentWParam = wParam;
    m_currentLParam = lParam;
    LRESULT result = 0;
    try {
        if (!OnWndMsg(message, wParam, lParam, &result))
            result = DefWindowProc(message, wParam, lParam);
    } catch (const CFileException& e) {
        // As the framework's window-procedure wrapper: report, abandon the
        // rest of the message, and let the window run on.
        gui::ReportFileException(this, e);
        result = 0;
    } catch (const CStopRequest&) {
        // A read gave up because the program is ending: its close follows.
        result = 0;
    }
    m_currentMessage = outerMessage;
    m_currentWParam = outerWParam;
    m_currentLParam = outerLParam;
    return result;
}

LRESULT CWnd::Default()
{
    return DefWindowProc(m_currentMessage, m_currentWParam, m_currentLParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    gui::DialogHandle* dialog = gui::DialogOf(m_hWnd);
    switch (message) {
    case WM_COMMAND:
        // Commands the window does not handle go on to the application.
        if (CWinApp* app = AfxGetApp()) {
            LRESULT result = 0;
            // The application is no window, so its maps are searched directly; a command it does
            // not know either ends with 0.
            if (app->OnWndMsg(message, wParam, lParam, &result))
                return result;
        }
        return 0;
    case WM_SYSCOMMAND:
        if (!dialog)
            return 0;
        // The low four bits are not part of the command: dragging the caption gives 0xF012, which
        // masks to 0xF010, SC_MOVE.
        switch (static_cast<UINT>(wParam) & 0xFFF0) {
        case SC_MINIMIZE:
            dialog->Widget()->showMinimized();
            break;
        case SC_RESTORE:
            dialog->Widget()->showNormal();
            break;
        case SC_MOVE:
            dialog->StartMove();
            break;
        case SC_CLOSE:
            // Sent as a message, so that the window's own WM_CLOSE handler gets its say.
            SendMessage(WM_CLOSE);
            break;
        default:
            // A dialog frame cannot be sized or maximised.
            break;
        }
        return 0;
    case WM_ICONERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Without an active painter there is nothing to fill, yet the answer is still 1, for a
        // background that is done.
        if (dc && dc->painter && dc->widget)
            dc->painter->fillRect(dc->widget->rect(), dc->widget->palette().window());
        return 1;
    }
    case WM_SETICON: {
        if (!dialog)
            return 0;
        const bool big = wParam == ICON_BIG;
        // Read before the change, as WM_SETICON answers with the icon it replaces.
        HICON previous = dialog->Icon(big);
        dialog->SetIcon(reinterpret_cast<HICON>(lParam), big);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_PAINT:
        // The widget's background is painted already and the controls
        // paint themselves.
    case WM_QUERYDRAGICON:
    default:
        return 0;
    }
}

void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}

void CWnd::OnPaint()
{
    Default();
}

void CWnd::DragAcceptFiles(BOOL bAccept)
{
    gui::AcceptFileDrops(m_hWnd, bAccept != FALSE);
}

void CWnd::OnDropFiles(HDROP hDropInfo)
{
    Default();
    // Releases the drop handle, so it comes last. An override that does not call this method has
    // to finish the drop itself.
    DragFinish(hDropInfo);
}

HCURSOR CWnd::OnQueryDragIcon()
{
    return reinterpret_cast<HCURSOR>(Default());
}
