#include "platform/gui/QtDialog.h"

#include "platform/gui/CDialog.h"
#include "platform/gui/CMenu.h"
#include "platform/gui/QtKeyboardMove.h"
#include "platform/gui/QtAccelerators.h"
#include "platform/gui/QtButtons.h"
#include "platform/gui/QtListBox.h"
#include "platform/gui/QtModeless.h"
#include "platform/gui/QtPixmap.h"
#include "platform/gui/QtText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gui {

namespace {

LPARAM LParamOf(HWND h)
{
    return reinterpret_cast<LPARAM>(h);
}

class ButtonHandle : public HWND__ {
public:
    ButtonHandle(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent)
        : m_button(new QPushButton(FromUtf8(row.text), parent))
    {
        id = row.id;
        style = row.style;
        m_button->setAutoDefault(true);
        m_button->setDefault((row.style & BS_DEFPUSHBUTTON) != 0);
        QObject::connect(m_button, &QPushButton::clicked, m_button, [this, &dialog] {
            dialog.Send(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(id), BN_CLICKED), LParamOf(this));
        });
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    QWidget* Widget() const override { return m_button; }
    CString GetText() const override { return CString(ToCp932(m_button->text())); }
    void SetText(const CString& text) override { m_button->setText(FromCp932(text.Bytes())); }

private:
    QPushButton* m_button;
};

// The character position in text of a byte offset into its CP932 form.
int CharIndexOfByte(const QString& text, int byteOffset)
{
    const std::string bytes = ToCp932(text);
    if (byteOffset < 0 || static_cast<size_t>(byteOffset) >= bytes.size())
        return static_cast<int>(text.size());
    return static_cast<int>(FromCp932(bytes.substr(0, static_cast<size_t>(byteOffset))).size());
}

// The classic edit (without the keep-selection style) keeps its selection
// when it loses the focus and shows it only while it has the focus; Qt's
// drops it then, and shows one made while it lacks the focus. The edit's
// own context menu leaves the selection shown.
class ClassicLineEdit : public QLineEdit {
public:
    explicit ClassicLineEdit(QWidget* parent) : QLineEdit(parent) { HideSelection(); }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        setPalette(QPalette());
        QLineEdit::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        if (event->reason() == Qt::PopupFocusReason) {
            QLineEdit::focusOutEvent(event);
            return;
        }
        HideSelection();
        LoseFocusKeepingSelection();
    }

public:
    // A selection made without the focus shows no caret either: Qt's edit
    // shows one at the selection's end until its next loss of the focus.
    void SetSelectionWithoutCaret(int start, int length)
    {
        setSelection(start, length);
        if (!hasFocus())
            LoseFocusKeepingSelection();
    }

private:
    // Qt's edit drops its selection unless the window lost the focus; the
    // classic one keeps it.
    void LoseFocusKeepingSelection()
    {
        QFocusEvent kept(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QLineEdit::focusOutEvent(&kept);
    }

    void HideSelection()
    {
        QPalette hidden = palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            hidden.setColor(group, QPalette::Highlight, hidden.color(group, QPalette::Base));
            hidden.setColor(group, QPalette::HighlightedText, hidden.color(group, QPalette::Text));
        }
        setPalette(hidden);
    }
};

class EditHandle : public HWND__ {
public:
    EditHandle(const ControlTemplate& row, QWidget* parent) : m_edit(new ClassicLineEdit(parent))
    {
        id = row.id;
        style = row.style;
        m_edit->setFrame((row.style & WS_BORDER) != 0);
        m_edit->setText(FromUtf8(row.text));
    }
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case EM_SETSEL: {
            const int start = static_cast<int>(wParam);
            const int end = static_cast<int>(lParam);
            if (start < 0) {
                m_edit->deselect();
                return 0;
            }
            const int from = CharIndexOfByte(m_edit->text(), start);
            const int to = CharIndexOfByte(m_edit->text(), end);
            m_edit->SetSelectionWithoutCaret(std::min(from, to), std::abs(to - from));
            return 0;
        }
        case EM_SCROLLCARET:
            // The line edit keeps its cursor in view by itself.
            return 0;
        case WM_COPY:
            // An empty selection leaves the clipboard as it was.
            m_edit->copy();
            return 0;
        default:
            return 0;
        }
    }
    QWidget* Widget() const override { return m_edit; }
    CString GetText() const override { return CString(ToCp932(m_edit->text())); }
    void SetText(const CString& text) override { m_edit->setText(FromCp932(text.Bytes())); }

private:
    ClassicLineEdit* m_edit;
};

// The classic static text marks an access key with '&' and writes "&&" for
// a plain ampersand; there is no key to underline in a label here.
QString WithoutPrefix(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

class StaticHandle : public HWND__ {
public:
    StaticHandle(const ControlTemplate& row, QWidget* parent) : m_label(new QLabel(parent))
    {
        id = row.id;
        style = row.style;
        m_label->setTextFormat(Qt::PlainText);
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_label->setWordWrap(true);
        m_label->setIndent(0);
        m_label->setMargin(0);
        if (row.style & SS_SUNKEN)
            m_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        else if (row.style & WS_BORDER)
            m_label->setFrameStyle(QFrame::Box | QFrame::Plain);
        SetText(CString(ToCp932(FromUtf8(row.text))));
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    QWidget* Widget() const override { return m_label; }
    CString GetText() const override { return m_text; }
    void SetText(const CString& text) override
    {
        m_text = text;
        const QString shown = FromCp932(text.Bytes());
        m_label->setText((style & SS_NOPREFIX) ? shown : WithoutPrefix(shown));
    }

private:
    QLabel* m_label;
    CString m_text;
};

class ImageHandle : public HWND__ {
public:
    ImageHandle(const ControlTemplate& row, const QPixmap& picture, QWidget* parent) : m_label(new QLabel(parent))
    {
        id = row.id;
        style = row.style;
        m_label->setPixmap(picture);
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    QWidget* Widget() const override { return m_label; }

private:
    QLabel* m_label;
};

QPixmap ResourcePicture(const ControlTemplate& row)
{
    const ResourceSet& resources = AfxGetResourceSet();
    if (row.kind == ControlKind::Icon) {
        for (const IconResource& icon : resources.icons) {
            if (icon.id == row.image)
                return PixmapOf(icon.big);
        }
    } else {
        for (const BitmapResource& bitmap : resources.bitmaps) {
            if (bitmap.id == row.image)
                return PixmapOf(bitmap.image);
        }
    }
    return {};
}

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

xcb_atom_t AtomOf(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// What the frame offers, in the Motif hints that X11 window managers read
// when the window is mapped.
// DIFFERS(frame-by-manager): a window manager decides the frame.
// Qt's own hints allow resizing a fixed-size window, and some managers
// (icewm, for one) offer it then. A window manager may offer more than the
// hints allow (openbox lets every dialog be minimised); the window type stays
// the dialog's all the same, as a type chosen to please one manager breaks
// the frames of others.
void SetFrameHints(QWidget& window, DWORD style)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !window.windowHandle())
        return;
    constexpr uint32_t kFunctions = 1, kDecorations = 2;
    constexpr uint32_t kFuncMove = 4, kFuncMinimise = 8, kFuncClose = 32;
    constexpr uint32_t kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimise = 32;
    uint32_t functions = kFuncMove;
    uint32_t decorations = kDecorBorder;
    if ((style & WS_CAPTION) == WS_CAPTION)
        decorations |= kDecorTitle;
    if (style & WS_SYSMENU) {
        functions |= kFuncClose;
        decorations |= kDecorMenu;
    }
    if (style & WS_MINIMIZEBOX) {
        functions |= kFuncMinimise;
        decorations |= kDecorMinimise;
    }
    const uint32_t hints[5] = {kFunctions | kDecorations, functions, decorations, 0, 0};
    const xcb_atom_t atom = AtomOf(c, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), atom, atom, 32, 5, hints);
    xcb_flush(c);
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
    SetFrameHints(*this, m_handle.tmpl.style);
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
        control = std::make_unique<ButtonHandle>(*this, row, parent);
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
        control = std::make_unique<EditHandle>(row, parent);
        break;
    case ControlKind::Static:
        control = std::make_unique<StaticHandle>(row, parent);
        break;
    case ControlKind::Icon:
    case ControlKind::Bitmap:
        control = std::make_unique<ImageHandle>(row, ResourcePicture(row), parent);
        break;
    }
    QWidget* w = control->Widget();
    const QRect rect = DluToPixels(units, row.x, row.y, row.cx, row.cy);
    // Icon and bitmap statics take the size of their picture.
    const auto* image = dynamic_cast<ImageHandle*>(control.get());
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
        auto add = [this](UINT id, const char* utf8) {
            m_sysMenu->items.push_back({MF_STRING, id, CString(ToCp932(FromUtf8(utf8)))});
        };
        // The entries the classic window menu of a fixed-size dialog holds;
        // a dialog without a minimise box offers only moving and closing.
        if (tmpl.style & WS_MINIMIZEBOX) {
            add(SC_RESTORE, "元のサイズに戻す(&R)");
            add(SC_MOVE, "移動(&M)");
            add(SC_SIZE, "サイズ変更(&S)");
            add(SC_MINIMIZE, "最小化(&N)");
            add(SC_MAXIMIZE, "最大化(&X)");
            m_sysMenu->items.push_back({MF_SEPARATOR, 0, CString()});
        } else {
            add(SC_MOVE, "移動(&M)");
        }
        add(SC_CLOSE, "閉じる(&C)\tAlt+F4");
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
