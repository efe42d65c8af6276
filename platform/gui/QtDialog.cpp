#include "platform/gui/QtDialog.h"

#include "platform/base/LayerTexts.h"
#include "platform/gui/CDialog.h"
#include "platform/gui/CMenu.h"
#include "platform/gui/QtAccelerators.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtButtons.h"
#include "platform/gui/QtEdit.h"
#include "platform/gui/QtKeyboardMove.h"
#include "platform/gui/QtListBox.h"
#include "platform/gui/QtModeless.h"
#include "platform/gui/QtStatic.h"
#include "platform/gui/QtText.h"
#include "platform/gui/X11.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace gui {

namespace {

Qt::WindowFlags FlagsOf(const DialogTemplate& tmpl, bool owned)
{
    Qt::WindowFlags flags = ((tmpl.exStyle & WS_EX_APPWINDOW) || !owned) ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint;
    if ((tmpl.style & WS_CAPTION) == WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (tmpl.style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // In a window's style this bit is the minimise box (in a control's, the group).
    if (tmpl.style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

}  // namespace

DialogHandle* DialogOf(HWND hWnd)
{
    if (!HWND__::IsLive(hWnd))
        return nullptr;
    return dynamic_cast<DialogHandle*>(hWnd);
}

LayerDialog::LayerDialog(DialogHandle& handle, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_handle(handle)
{
}

void LayerDialog::reject()
{
    // Esc: the dialog's cancel command, which the message map may handle.
    m_handle.Send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void LayerDialog::paintEvent(QPaintEvent* event)
{
    HDC__ dc;
    dc.widget = this;
    HDC__* const outer = m_handle.paintDc;
    m_handle.paintDc = &dc;
    m_handle.Send(WM_PAINT, 0, 0);
    m_handle.paintDc = outer;
    (void)event;
}

void LayerDialog::showEvent(QShowEvent* event)
{
    // Before the window is mapped: Qt sends the event first.
    if (xcb_connection_t* c = X11Connection(); c && windowHandle())
        x11::SetFrameHints(c, static_cast<xcb_window_t>(winId()), m_handle.tmpl.style);
    QDialog::showEvent(event);
}

void LayerDialog::closeEvent(QCloseEvent* event)
{
    if (ending) {
        event->accept();
        return;
    }
    // The close box is the window menu's close command.
    event->ignore();
    m_handle.Send(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void LayerDialog::contextMenuEvent(QContextMenuEvent* event)
{
    if (childAt(event->pos()) != nullptr) {
        event->ignore();
        return;
    }
    m_handle.PopUpWindowMenu(event->globalPos());
}

bool LayerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (key->key() == Qt::Key_F1 && mods == Qt::NoModifier) {
            m_handle.Send(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
            return true;
        }
        if (key->key() == Qt::Key_Space && mods == Qt::AltModifier) {
            m_handle.PopUpWindowMenu(mapToGlobal(QPoint(0, 0)));
            return true;
        }
        if (PreTranslateKey(m_handle, watched, *key))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

DialogHandle::DialogHandle(CDialog& d, const DialogTemplate& t, QWidget* parent)
    : dialog(d), tmpl(t), m_widget(new LayerDialog(*this, parent, FlagsOf(t, parent != nullptr)))
{
    id = static_cast<int>(t.id);
    style = t.style;
    m_widget->setWindowTitle(FromUtf8(t.caption));
    if (t.style & DS_SETFONT) {
        QFont font(FromUtf8(t.fontFace));
        font.setPointSize(t.pointSize);
        m_widget->setFont(font);
    }
    units = BaseUnitsOf(m_widget->font());
    const QRect frame = DluToPixels(units, t.x, t.y, t.cx, t.cy);
    m_widget->setFixedSize(frame.size());
    // The template's position: the screen's for a dialog of its own, the
    // owner's client area for an owned one.
    m_widget->move(parent ? parent->mapToGlobal(frame.topLeft()) : frame.topLeft());
    m_widget->installEventFilter(m_widget);
    for (const ControlTemplate& row : t.controls)
        CreateControl(row);
    LinkLabels();
}

void DialogHandle::LinkLabels()
{
    // A static text labels the field or list that starts just right of it
    // on its line, as "ID :" labels the ID field: assistive tools then read
    // the label as the control's name. Buttons carry their own.
    constexpr int kMaxGap = 4;  // dialog units
    const auto& rows = tmpl.controls;
    for (size_t l = 0; l < rows.size(); ++l) {
        const ControlTemplate& label = rows[l];
        if (label.kind != ControlKind::Static || !label.text || !*label.text)
            continue;
        const int middle = label.y + label.cy / 2;
        const ControlTemplate* best = nullptr;
        size_t bestIndex = 0;
        for (size_t c = 0; c < rows.size(); ++c) {
            const ControlTemplate& row = rows[c];
            if (row.kind != ControlKind::Edit && row.kind != ControlKind::ListBox)
                continue;
            const int gap = row.x - (label.x + label.cx);
            if (gap < 0 || gap > kMaxGap || middle < row.y || middle >= row.y + row.cy)
                continue;
            if (!best || row.x < best->x) {
                best = &row;
                bestIndex = c;
            }
        }
        if (!best)
            continue;
        auto* shown = static_cast<QLabel*>(m_controls[l]->Widget());
        shown->setBuddy(m_controls[bestIndex]->Widget());
        // A label's access key moves the focus to the control it labels.
        if (!(label.style & SS_NOPREFIX))
            shown->setText(FromUtf8(label.text));
    }
}

DialogHandle::~DialogHandle()
{
    DestroyOwnedWindows(this);
    if (m_openMenu)
        m_openMenu->close();
    m_widget->ending = true;
    // The views go before the models the list controls own.
    delete m_widget;
    m_controls.clear();
}

void DialogHandle::CreateControl(const ControlTemplate& row)
{
    QWidget* parent = m_widget;
    std::unique_ptr<HWND__> control;
    switch (row.kind) {
    case ControlKind::PushButton:
        control = MakePushButton(*this, row, parent);
        break;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        control = MakeCheckButton(*this, row, parent);
        break;
    case ControlKind::GroupBox:
        control = MakeGroupBox(row, parent);
        break;
    case ControlKind::ListBox:
        control = std::make_unique<ListBoxHandle>(*this, row, parent);
        break;
    case ControlKind::Edit:
        control = MakeEdit(row, parent);
        break;
    case ControlKind::Static:
        control = MakeStaticText(row, parent);
        break;
    case ControlKind::Icon:
    case ControlKind::Bitmap:
        control = MakeStaticImage(row, parent);
        break;
    }
    QWidget* w = control->Widget();
    const QRect rect = DluToPixels(units, row.x, row.y, row.cx, row.cy);
    // Icon and bitmap statics take the size of their picture.
    const bool image = row.kind == ControlKind::Icon || row.kind == ControlKind::Bitmap;
    if (image && !static_cast<QLabel*>(w)->pixmap().isNull())
        w->setGeometry(QRect(rect.topLeft(), static_cast<QLabel*>(w)->pixmap().size()));
    else
        w->setGeometry(rect);
    // A one-line text is clipped, not broken: IPAPGothic runs a little
    // wider than the face the templates were laid out in, and "ID :" must
    // not lose its colon to a second line that is never seen.
    if (auto* label = qobject_cast<QLabel*>(w); label && row.kind == ControlKind::Static)
        label->setWordWrap(rect.height() >= 2 * label->fontMetrics().height());
    if (row.kind != ControlKind::Static && row.kind != ControlKind::Icon && row.kind != ControlKind::Bitmap &&
        row.kind != ControlKind::GroupBox)
        w->setFocusPolicy((row.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    w->installEventFilter(m_widget);
    control->wrapper = std::make_unique<CWnd>();
    control->wrapper->Attach(control.get());
    m_controls.push_back(std::move(control));
}

HWND__* DialogHandle::Control(int controlId) const
{
    for (const auto& c : m_controls) {
        if (c->id == controlId && controlId != -1)
            return c.get();
    }
    return nullptr;
}

LRESULT DialogHandle::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    return static_cast<CWnd&>(dialog).WindowProc(message, wParam, lParam);
}

CMenu* DialogHandle::SystemMenu()
{
    if (!m_sysMenu) {
        m_sysMenu = std::make_unique<HMENU__>();
        auto add = [this](UINT id, layertext::Id text) {
            m_sysMenu->items.push_back({MF_STRING, id, CString(ToCp932(FromUtf8(layertext::Utf8(text))))});
        };
        // The entries the classic window menu of a fixed-size dialog holds;
        // a dialog without a minimise box offers only moving and closing.
        if (tmpl.style & WS_MINIMIZEBOX) {
            add(SC_RESTORE, layertext::kMenuRestore);
            add(SC_MOVE, layertext::kMenuMove);
            add(SC_SIZE, layertext::kMenuSize);
            add(SC_MINIMIZE, layertext::kMenuMinimise);
            add(SC_MAXIMIZE, layertext::kMenuMaximise);
            m_sysMenu->items.push_back({MF_SEPARATOR, 0, CString()});
        } else {
            add(SC_MOVE, layertext::kMenuMove);
        }
        add(SC_CLOSE, layertext::kMenuClose);
    }
    if (!m_sysMenuWrapper)
        m_sysMenuWrapper = std::make_unique<CMenu>();
    m_sysMenuWrapper->m_hMenu = m_sysMenu.get();
    return m_sysMenuWrapper.get();
}

bool DialogHandle::WindowCommandEnabled(UINT command) const
{
    const bool minimised = m_widget->isMinimized();
    switch (command) {
    case SC_RESTORE:
        return minimised;
    case SC_MOVE:
        return !minimised;
    case SC_MINIMIZE:
        return !minimised && (tmpl.style & WS_MINIMIZEBOX);
    // A dialog frame has neither a sizing border nor a maximise box.
    case SC_SIZE:
    case SC_MAXIMIZE:
        return false;
    default:
        return true;
    }
}

// DIFFERS(window-menu): the dialog shows a window menu of its own.
// The window manager owns the title bar's menu and Alt+Space, so the dialog
// shows its window menu itself, on a right-click outside its controls and
// on Alt+Space where the manager leaves that key.
void DialogHandle::PopUpWindowMenu(const QPoint& globalPos)
{
    if (m_openMenu)
        m_openMenu->close();
    HMENU__& items = *SystemMenu()->m_hMenu;
    auto* menu = new QMenu(m_widget);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const HMENU__::Item& item : items.items) {
        if (item.flags & MF_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        // A tab parts an entry's text from the keys shown beside it.
        QAction* action = menu->addAction(FromCp932(item.text.Bytes()));
        action->setData(QVariant::fromValue<qulonglong>(item.id));
        action->setEnabled(WindowCommandEnabled(static_cast<UINT>(item.id)));
    }
    QObject::connect(menu, &QMenu::triggered, m_widget, [this](QAction* action) {
        Send(WM_SYSCOMMAND, static_cast<WPARAM>(action->data().toULongLong()), 0);
    });
    m_openMenu = menu;
    menu->popup(globalPos);
}

void DialogHandle::StartMove()
{
    StartKeyboardMove(*m_widget);
}

void DialogHandle::SetIcon(HICON icon, bool big)
{
    (big ? m_bigIcon : m_smallIcon) = icon;
    QIcon windowIcon;
    if (m_bigIcon)
        windowIcon.addPixmap(m_bigIcon->big);
    if (m_smallIcon)
        windowIcon.addPixmap(m_smallIcon->small);
    m_widget->setWindowIcon(windowIcon);
}

void DialogHandle::Centre()
{
    QWidget* owner = m_widget->parentWidget();
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame around the client area, as far as the window system tells
    // before the window is shown (on X11 only once the window manager has it).
    m_widget->winId();
    const QMargins margins = m_widget->windowHandle() ? m_widget->windowHandle()->frameMargins() : QMargins();
    const QSize size = m_widget->size().grownBy(margins);
    const QRect around = owner ? owner->window()->frameGeometry() : area;
    int x = around.x() + (around.width() - size.width()) / 2;
    int y = around.y() + (around.height() - size.height()) / 2;
    x = std::max(area.left(), std::min(x, area.right() + 1 - size.width()));
    y = std::max(area.top(), std::min(y, area.bottom() + 1 - size.height()));
    m_widget->move(x, y);
}

void DialogHandle::FocusFirstTabStop()
{
    for (const auto& c : m_controls) {
        if ((c->style & WS_TABSTOP) && c->Widget()->isEnabled()) {
            c->Widget()->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

}  // namespace gui
