#include "platform/gui/CWinApp.h"

#include "platform/base/Cp932.h"
#include "platform/base/Mbcs.h"
#include "platform/base/Module.h"
#include "platform/gui/CDialog.h"
#include "platform/gui/QtLayer.h"

#include <QApplication>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

namespace {

CWinApp* g_app = nullptr;

// WinHelp's command for a topic by its context number.
constexpr UINT HELP_CONTEXT = 0x0001;

CString ExecutablePart(bool withDirectory)
{
    // The whole path: a folder may be longer than the splitter's buffers,
    // a file name never is.
    const CString path = GetModuleFilePath();
    char fname[_MAX_FNAME] = {};
    char ext[_MAX_EXT] = {};
    _splitpath(path, nullptr, nullptr, fname, ext);
    const size_t name = std::strlen(fname) + std::strlen(ext);
    const std::string_view whole = path.View();
    const CString dir(whole.substr(0, whole.size() - std::min(name, whole.size())));
    return withDirectory ? dir + fname : CString(fname);
}

// The dialog with the keyboard focus: the active window when it is a layer
// dialog, else the innermost layer dialog open.
gui::DialogHandle* FocusedDialog()
{
    const std::vector<gui::ModalRecord>& stack = gui::ModalStack();
    QWidget* active = QApplication::activeWindow();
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
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    // Icons live as long as the process, as resources of the executable do.
    static std::map<UINT, std::unique_ptr<HICON__>> loaded;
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
    const CString helpFile = ExecutablePart(true) + ".HLP";
    gui::DialogHandle* focused = FocusedDialog();
    const UINT topic = 0x20000 + (focused ? focused->tmpl.id : 0);
    HWND main = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    if (!WinHelpA(main, helpFile, HELP_CONTEXT, topic)) {
        const CString text(Utf8ToCp932("ﾍﾙﾌﾟの起動に失敗しました。"));
        MessageBoxA(focused ? static_cast<HWND>(focused) : main, text, GetExeName(), MB_ICONEXCLAMATION | MB_OK);
    }
}

CString CWinApp::GetExeName() const
{
    return gui::ExecutableTitle();
}

CString gui::ExecutableTitle()
{
    return ExecutablePart(false);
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
