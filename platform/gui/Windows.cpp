/*
 * Carries out the window functions the program calls on Qt widgets and the layer's handle objects.
 * Where a window's widget or Send is used, the handle is first checked with IsLive, so one that is
 * no longer live gives 0, FALSE or a message box without a parent. Menus are only recorded as
 * items here, and functions with no counterpart return a fixed value.
 */
#include "platform/gui/Windows.h"

#include "platform/base/LayerTexts.h"
#include "platform/gui/CDialog.h"
#include "platform/gui/QtDialog.h"
#include "platform/gui/QtHandles.h"
#include "platform/gui/QtModal.h"
#include "platform/gui/QtText.h"

#include <QMessageBox>
#include <QPainter>

namespace {

// The two message-box icons the program never asks for, for completeness of
// the icon field.
constexpr UINT kIconQuestion = 0x20;
constexpr UINT kIconInformation = 0x40;

}  // namespace

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!HWND__::IsLive(hWnd))
        return 0;
    return hWnd->Send(message, wParam, lParam);
}

int MessageBoxA(HWND hWndOwner, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType)
{
    QWidget* parent = HWND__::IsLive(hWndOwner) ? hWndOwner->Widget()->window() : nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The icon is a number in bits 4 to 7, not separate flags: 0x30 is the exclamation mark, not
    // 0x10 and 0x20 together.
    switch (uType & 0xF0) {
    case MB_ICONSTOP:
        icon = QMessageBox::Critical;
        break;
    case kIconQuestion:
        icon = QMessageBox::Question;
        break;
    case MB_ICONEXCLAMATION:
        icon = QMessageBox::Warning;
        break;
    case kIconInformation:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    const QString caption = lpCaption ? gui::FromCp932(lpCaption) : QString::fromUtf8(layertext::Utf8(layertext::kErrorCaption));
    QMessageBox box(icon, caption, gui::FromCp932(lpText), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // Owner-modal: only the owner's input waits for the box.
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    gui::DialogHandle* owner = gui::DialogOf(hWndOwner);
    // The box offers only OK, so the result is IDOK however it was closed.
    gui::RunModal({&box, gui::ModalKind::MessageBox, owner ? &owner->dialog : nullptr, nullptr});
    return IDOK;
}

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCTSTR lpNewItem)
{
    if (!hMenu)
        return FALSE;
    // A separator's id is dropped to 0, and a null text is stored as an empty one.
    hMenu->items.push_back({uFlags, (uFlags & MF_SEPARATOR) ? 0 : uIDNewItem, CString(lpNewItem ? lpNewItem : "")});
    return TRUE;
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        // The size of the big icon image that DrawIcon paints.
        return 32;
    default:
        return 0;
    }
}

BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon)
{
    if (!hDC || !hDC->painter || !hIcon)
        return FALSE;
    hDC->painter->drawPixmap(x, y, hIcon->big);
    return TRUE;
}

BOOL IsIconic(HWND hWnd)
{
    if (!HWND__::IsLive(hWnd))
        return FALSE;
    // A control counts as minimized when its top-level window is.
    return hWnd->Widget()->window()->isMinimized() ? TRUE : FALSE;
}

BOOL WinHelpA(HWND, LPCTSTR, UINT, UINT_PTR)
{
    return FALSE;
}

UINT SetErrorMode(UINT)
{
    return 0;
}
