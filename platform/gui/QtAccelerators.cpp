#include "platform/gui/QtAccelerators.h"

#include "platform/gui/CDialog.h"
#include "platform/gui/QtDialog.h"

#include <QKeyEvent>

#include <map>
#include <string>

// An accelerator table is the program's table itself.
struct HACCEL__ {
    AcceleratorTable table;
};

namespace {

// The shift keys of the key message being handled.
Qt::KeyboardModifiers g_modifiers;

// The virtual key of a Qt key: letters and digits are their capitals, the
// function keys follow F1; 0 for the keys no accelerator names here.
UINT VirtualKeyOf(int key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<UINT>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + static_cast<UINT>(key - Qt::Key_F1);
    return 0;
}

}  // namespace

HACCEL LoadAccelerators(UINT id)
{
    static std::map<UINT, HACCEL__> loaded;
    for (const AcceleratorTable& table : AfxGetResourceSet().accelerators) {
        if (table.id == id)
            return &loaded.try_emplace(id, HACCEL__{ table }).first->second;
    }
    return nullptr;
}

short GetKeyState(int nVirtKey)
{
    Qt::KeyboardModifier modifier;
    switch (nVirtKey) {
    case VK_SHIFT:
        modifier = Qt::ShiftModifier;
        break;
    case VK_CONTROL:
        modifier = Qt::ControlModifier;
        break;
    case VK_MENU:
        modifier = Qt::AltModifier;
        break;
    default:
        return 0;
    }
    return (g_modifiers & modifier) ? static_cast<short>(0x8000) : 0;
}

int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, MSG* lpMsg)
{
    if (!hAccTable || !lpMsg || lpMsg->message != WM_KEYDOWN)
        return 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& accel : hAccTable->table.entries) {
        if (!(accel.fVirt & FVIRTKEY) || accel.key != lpMsg->wParam)
            continue;
        if (shift != ((accel.fVirt & FSHIFT) != 0) || control != ((accel.fVirt & FCONTROL) != 0) ||
            alt != ((accel.fVirt & FALT) != 0))
            continue;
        // DIFFERS(accelerator-code): an accelerator is sent as a menu command (code 0, not 1).
        // The message maps here do not tell the two apart.
        SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(accel.cmd, 0), 0);
        return 1;
    }
    return 0;
}

UINT RegisterWindowMessageA(LPCTSTR lpString)
{
    static std::map<std::string, UINT> registered;
    if (!lpString || !*lpString)
        return 0;
    const auto [it, added] = registered.try_emplace(lpString, 0xC000 + static_cast<UINT>(registered.size()));
    return it->second;
}

namespace gui {

bool PreTranslateKey(DialogHandle& dialog, QObject* watched, const QKeyEvent& event)
{
    const UINT key = VirtualKeyOf(event.key());
    if (key == 0)
        return false;
    MSG msg;
    msg.hwnd = &dialog;
    for (const auto& control : dialog.Controls()) {
        if (control->Widget() == watched)
            msg.hwnd = control.get();
    }
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    const Qt::KeyboardModifiers saved = g_modifiers;
    g_modifiers = event.modifiers();
    bool taken = false;
    // The dialog first, then the windows that own it, as the classic loop
    // walks from the window the key is for to the main window.
    for (QWidget* w = dialog.Widget(); w && !taken; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        auto* layer = dynamic_cast<LayerDialog*>(w);
        if (layer)
            taken = static_cast<CWnd&>(layer->Handle().dialog).PreTranslateMessage(&msg) != FALSE;
    }
    g_modifiers = saved;
    return taken;
}

}  // namespace gui
