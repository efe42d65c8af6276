#pragma once

// The layer's private Qt side: what the opaque handles of Windows.h point
// to, and the few widgets the templates turn into. Only platform/gui and its
// test driver include this header.

#include "platform/base/CFileException.h"
#include "platform/base/CString.h"
#include "platform/gui/CWnd.h"
#include "platform/gui/Resource.h"

#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDialog;
class CMenu;
class QPainter;

namespace gui {

QString FromCp932(const std::string& bytes);
QString FromCp932(const char* bytes);
std::string ToCp932(const QString& text);
QString FromUtf8(const char* utf8);

// Creates the pieces of the Qt application that the layer relies on; called
// right after the QApplication is constructed.
void SetUpApplication();

// SIGTERM, SIGINT and SIGHUP end the program as the close box does: each
// modal window open, innermost first, gets its close, and so does any that
// opens while the program is ending.
void EndOnSignals();
// The same, from inside the program's own thread.
void EndProgram();
bool ProgramEnding();
// The test driver's: windows opened from now on stay open again.
void ForgetProgramEnding();

// Called once the program is done, before the Qt application goes: where
// this process owns the clipboard and no clipboard manager will take the
// text, a background keeper takes it over (on X11, also through XWayland, or
// natively on a Wayland compositor with the data-control protocol).
void KeepClipboard();

// Dialog units of a template font.
struct BaseUnits {
    int x;
    int y;
};
BaseUnits BaseUnitsOf(const QFont& font);
QRect DluToPixels(const BaseUnits& units, int x, int y, int cx, int cy);

QPixmap PixmapOf(const PixelImage& image);

}  // namespace gui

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
    static bool IsLive(const HWND__* h);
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

class DialogHandle;

// The QDialog behind a layer dialog; its events become messages.
class LayerDialog : public QDialog {
public:
    LayerDialog(DialogHandle& handle, QWidget* parent, Qt::WindowFlags flags);

    void reject() override;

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
    // The window menu's move: the window manager moves the window.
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

// The layer's modal windows, innermost last. Every modal loop runs through
// RunModal, which tells the test hook; Qt blocks the owner's input while
// the window is open.
enum class ModalKind { Dialog, MessageBox, FileChooser };
struct ModalRecord {
    QDialog* widget;
    ModalKind kind;
    CWnd* owner;
    DialogHandle* dialog;  // for ModalKind::Dialog
};
const std::vector<ModalRecord>& ModalStack();
int RunModal(const ModalRecord& record);
// Closes the innermost modal window as its close box does, once its loop
// runs (the program is ending).
void CloseInnermostModal();

// Called when a modal window is about to enter its loop (test driver).
extern std::function<void(const ModalRecord&)> g_modalStarted;

// The owner of a new modal window: the parent given, else the application's
// main window (unless that is the new window itself), else the innermost
// layer dialog open; null when none of them has a window.
CWnd* DefaultOwner(CWnd* parent, const CWnd* self);

// The widget of a live layer window.
QWidget* WidgetOf(const CWnd* wnd);

// The executable's file name without extension (CP932), the caption of the
// framework's message boxes.
CString ExecutableTitle();

// The file-error report for an exception a handler let escape.
void ReportFileException(CWnd* wnd, const CFileException& e);

}  // namespace gui
