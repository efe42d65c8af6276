#include "platform/gui/QtHandles.h"

#include <unordered_set>

namespace gui {

namespace {

std::unordered_set<const HWND__*>& LiveHandles()
{
    static std::unordered_set<const HWND__*> handles;
    return handles;
}

}  // namespace

QWidget* WidgetOf(const CWnd* wnd)
{
    if (!wnd || !HWND__::IsLive(wnd->GetSafeHwnd()))
        return nullptr;
    return wnd->GetSafeHwnd()->Widget();
}

}  // namespace gui

HWND__::HWND__()
{
    gui::LiveHandles().insert(this);
}

namespace {

// The handle found live last: a list filled line by line asks about the
// same one a million times. Windows live on the GUI thread only.
const HWND__* g_lastLive = nullptr;

}  // namespace

HWND__::~HWND__()
{
    if (g_lastLive == this)
        g_lastLive = nullptr;
    gui::LiveHandles().erase(this);
}

bool HWND__::IsLive(const HWND__* h)
{
    if (!h)
        return false;
    if (h == g_lastLive)
        return true;
    if (gui::LiveHandles().count(h) == 0)
        return false;
    g_lastLive = h;
    return true;
}

CString HWND__::GetText() const
{
    return CString();
}

void HWND__::SetText(const CString&)
{
}
