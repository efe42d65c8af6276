/*
 * Keeps the one application pointer and serves the program's icons, strings and help requests.
 * Constructing a CWinApp registers it for AfxGetApp, through which other code reaches the main
 * window and the application's command handlers. LoadIcon and AfxLoadString search the resource
 * set by number; icons are converted once and kept, strings are converted at each call. OnHelp
 * picks its topic from the dialog in front and falls back to a message box.
 */
#include "platform/gui/CWinApp.h"

#include "platform/base/Cp932.h"
#include "platform/base/LayerTexts.h"
#include "platform/gui/CDialog.h"
#include "platform/gui/ExecutableTitle.h"
#include "platform/gui/QtDialog.h"
#include "platform/gui/QtHandles.h"
#include "platform/gui/QtModal.h"
#include "platform/gui/QtPixmap.h"

#include <QApplication>

#include <map>
#include <memory>

namespace {

// Not owned: the constructor sets it and the destructor clears it.
CWinApp* g_app = nullptr;

// WinHelp's command for a topic by its context number.
constexpr UINT HELP_CONTEXT = 0x0001;

// The dialog with the keyboard focus: the active window when it is a layer
// dialog, else the innermost layer dialog open.
gui::DialogHandle* FocusedDialog()
{
    const std::vector<gui::ModalRecord>& stack = gui::ModalStack();
    QWidget* active = QApplication::activeWindow();
    // Records without a layer dialog are passed over in both loops, as they have no template
    // number to give a help topic.
    for (const gui::ModalRecord& r : stack) {
        if (r.dialog && r.widget == active)
            return r.dialog;
    }
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->dialog)
            return it->dialog;
    }
    return nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp()
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    // A later object may have taken the place; its pointer then stays.
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

BOOL CWinApp::InitApplication()
{
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    // Icons live as long as the process, as resources of the executable do.
    static std::map<UINT, std::unique_ptr<HICON__>> loaded;
    // Callers share the cached handle and must not delete it. A number that is not found is not
    // stored, so it is searched for again next time.
    auto found = loaded.find(nIDResource);
    if (found != loaded.end())
        return found->second.get();
    for (const IconResource& icon : AfxGetResourceSet().icons) {
        if (icon.id == nIDResource) {
            auto handle = std::make_unique<HICON__>();
            handle->big = gui::PixmapOf(icon.big);
            handle->small = gui::PixmapOf(icon.small);
            return loaded.emplace(nIDResource, std::move(handle)).first->second.get();
        }
    }
    return nullptr;
}

void CWinApp::OnHelp()
{
    const CString helpFile = gui::ExecutablePathWithoutExtension() + ".HLP";
    gui::DialogHandle* focused = FocusedDialog();
    // For a dialog with template 100 (0x64) the topic is 0x20064; with no dialog open it is
    // 0x20000.
    const UINT topic = 0x20000 + (focused ? focused->tmpl.id : 0);
    HWND main = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    if (!WinHelpA(main, helpFile, HELP_CONTEXT, topic)) {
        const CString text(layertext::Cp932(layertext::kHelpFailed));
        MessageBoxA(focused ? static_cast<HWND>(focused) : main, text, GetExeName(), MB_ICONEXCLAMATION | MB_OK);
    }
}

CString CWinApp::GetExeName() const
{
    return gui::ExecutableTitle();
}

BOOL AfxLoadString(UINT nID, CString& rString)
{
    for (const StringResource& s : AfxGetResourceSet().strings) {
        if (s.id == nID) {
            rString = CString(Utf8ToCp932(s.text ? s.text : ""));
            // An empty entry loads as nothing, as a missing one.
            return rString.IsEmpty() ? FALSE : TRUE;
        }
    }
    rString.Empty();
    return FALSE;
}
