#pragma once

// The dialog behind a layer window: the QDialog whose events become
// messages, and the handle that owns the template's controls. Private to
// platform/gui: its sources and its test driver include this header.

#include "platform/gui/QtDialogUnits.h"
#include "platform/gui/QtHandles.h"
#include "platform/gui/Resource.h"

#include <QDialog>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <vector>

class CDialog;
class CMenu;

namespace gui {

class DialogHandle;

// The QDialog behind a layer dialog; its events become messages.
class LayerDialog : public QDialog {
public:
    LayerDialog(DialogHandle& handle, QWidget* parent, Qt::WindowFlags flags);

    void reject() override;
    DialogHandle& Handle() const { return m_handle; }

    // Set while the layer itself ends or closes the dialog.
    bool ending = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DialogHandle& m_handle;
};

class DialogHandle : public HWND__ {
public:
    DialogHandle(CDialog& dialog, const DialogTemplate& tmpl, QWidget* parent);
    ~DialogHandle() override;

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* Widget() const override { return m_widget; }

    HWND__* Control(int id) const;
    // In template order.
    const std::vector<std::unique_ptr<HWND__>>& Controls() const { return m_controls; }

    void PopUpWindowMenu(const QPoint& globalPos);
    CMenu* SystemMenu();
    // Whether the window menu offers the command in the window's state now.
    bool WindowCommandEnabled(UINT command) const;
    // The window menu's move, with the keys (QtKeyboardMove.h).
    void StartMove();
    void ResetSystemMenu() { m_sysMenu.reset(); }
    QMenu* OpenMenu() const { return m_openMenu; }

    void SetIcon(HICON icon, bool big);
    HICON Icon(bool big) const { return big ? m_bigIcon : m_smallIcon; }

    // Centres the frame in the work area of the screen, or over the owner.
    void Centre();
    void FocusFirstTabStop();

    CDialog& dialog;
    const DialogTemplate& tmpl;
    BaseUnits units{};
    // The dialog's own painter while it handles WM_PAINT.
    HDC__* paintDc = nullptr;
    // EndDialog ran; before the loop started, DoModal then skips it.
    bool ended = false;
    int result = 0;

private:
    void CreateControl(const ControlTemplate& row);
    void LinkLabels();

    LayerDialog* m_widget;
    std::vector<std::unique_ptr<HWND__>> m_controls;
    std::unique_ptr<HMENU__> m_sysMenu;
    std::unique_ptr<CMenu> m_sysMenuWrapper;
    QPointer<QMenu> m_openMenu;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
};

DialogHandle* DialogOf(HWND hWnd);

}  // namespace gui
