/*
 * Tracks which window handles exist: construction enters a handle in a set, destruction removes
 * it, and lookups compare addresses without dereferencing them.
 */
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

const HWND__* HWND__::s_lastLive = nullptr;

HWND__::~HWND__()
{
    // The inline check trusts this cached pointer without consulting the set, so a destroyed
    // handle left here would still pass as live.
    if (s_lastLive == this)
        s_lastLive = nullptr;
    gui::LiveHandles().erase(this);
}

bool HWND__::IsLiveLookedUp(const HWND__* h)
{
    if (gui::LiveHandles().count(h) == 0)
        return false;
    // Only hits are cached; a dead or unknown handle is looked up each time.
    s_lastLive = h;
    return true;
}

CString HWND__::GetText() const
{
    return CString();
}

void HWND__::SetText(const CString&)
{
}
