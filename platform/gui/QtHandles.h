#pragma once

// What the opaque handles of Windows.h point to. Private to platform/gui:
// its sources and its test driver include this header.

#include "platform/base/CString.h"
#include "platform/gui/CWnd.h"
#include "platform/gui/Windows.h"

#include <QPixmap>

#include <memory>
#include <vector>

class QPainter;
class QWidget;

// Every window and control; SendMessage lands in Send.
struct HWND__ {
    HWND__();
    virtual ~HWND__();
    HWND__(const HWND__&) = delete;
    HWND__& operator=(const HWND__&) = delete;

    virtual LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual QWidget* Widget() const = 0;
    virtual CString GetText() const;
    virtual void SetText(const CString& text);

    int id = -1;
    DWORD style = 0;
    // The wrapper that GetDlgItem hands out for a control.
    std::unique_ptr<CWnd> wrapper;

    // False once the handle is destroyed; SendMessage to a dead handle does nothing.
    static bool IsLive(const HWND__* h) { return h && (h == s_lastLive || IsLiveLookedUp(h)); }

private:
    static bool IsLiveLookedUp(const HWND__* h);
    // The handle found live last: a list filled line by line asks about
    // the same one ten million times. Windows live on the GUI thread only.
    static const HWND__* s_lastLive;
};

struct HICON__ {
    QPixmap big;
    QPixmap small;
};

struct HDC__ {
    QPainter* painter = nullptr;
    QWidget* widget = nullptr;
};

struct HMENU__ {
    struct Item {
        UINT flags;
        UINT_PTR id;
        CString text;
    };
    std::vector<Item> items;
};

namespace gui {

// The widget of a live layer window.
QWidget* WidgetOf(const CWnd* wnd);

}  // namespace gui
