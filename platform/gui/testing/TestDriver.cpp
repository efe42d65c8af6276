/*
 * Drives the program's Qt windows from a test: it runs a trigger that opens modal windows, plays
 * one script inside each, and gives the scripts plain functions that send input or read back what
 * the windows show. InitApplication has to come first, as it creates the QApplication and hooks
 * OnModalStarted into the gui layer. WhileModals then pushes a Registration, and a modal that
 * starts takes the next script from the innermost Registration and runs it from a timer, inside
 * the modal's own event loop. The input and query functions look their window up anew from
 * gui::ModalStack() and the active window, so a script can go on calling them as windows open and
 * close.
 */
#include "platform/gui/testing/TestDriver.h"

#include "platform/gui/CDialog.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDialog.h"
#include "platform/gui/QtDrop.h"
#include "platform/gui/QtHandles.h"
#include "platform/gui/QtListBox.h"
#include "platform/gui/QtModal.h"
#include "platform/gui/QtSession.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QScrollBar>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace testdriver {

namespace {

// The state of one WhileModals call. `next` is the index of the script that the next modal takes;
// `ok` turns false for good once a modal finds no script left or a script returns with its window
// still open.
struct Registration {
    std::vector<std::function<void()>> scripts;
    size_t next = 0;
    bool ok = true;
};

// A stack, because a script may itself call WhileModals: modals that start meanwhile belong to the
// innermost call, which is back(). The entries point at locals of WhileModals, so each is valid
// only until that call pops it.
std::vector<Registration*>& Registrations()
{
    static std::vector<Registration*> registrations;
    return registrations;
}

// The pointer leads into the gui layer's own stack, so look it up again after anything that may
// open or close a modal instead of keeping it.
const gui::ModalRecord* Top()
{
    const auto& stack = gui::ModalStack();
    return stack.empty() ? nullptr : &stack.back();
}

// Walks from the innermost modal outwards and passes over records without a dialog handle. With a
// message box or file chooser on top, a test still reaches the dialog beneath it.
gui::DialogHandle* ModalDialog()
{
    const auto& stack = gui::ModalStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->dialog)
            return it->dialog;
    }
    return nullptr;
}

// The active modeless window (a find box) that the innermost modal dialog
// owns, while no message box covers them.
gui::DialogHandle* ActiveOwnedDialog()
{
    const gui::ModalRecord* top = Top();
    if (!top || !top->dialog)
        return nullptr;
    auto* active = dynamic_cast<gui::LayerDialog*>(QApplication::activeWindow());
    // The active window counts only if it is visible, is not the top modal itself and has a parent
    // inside the top modal's window. A dialog that merely happens to be active is thereby left
    // out.
    if (!active || active == top->widget || !active->isVisible() || !active->parentWidget() ||
        active->parentWidget()->window() != top->widget)
        return nullptr;
    return &active->Handle();
}

// The owned window goes before the modal dialog, so whole-window queries answer for an active find
// box and not for the dialog behind it.
gui::DialogHandle* TopDialog()
{
    if (gui::DialogHandle* owned = ActiveOwnedDialog())
        return owned;
    return ModalDialog();
}

// A control of the active owned window, else of the modal dialog, so that
// a test reads the dialog's list and fields while its find box is active.
HWND__* ControlHandle(int id)
{
    if (gui::DialogHandle* owned = ActiveOwnedDialog()) {
        // Where both windows have a control with this id, the owned window's one is taken. An id
        // it lacks falls through to the modal dialog.
        if (HWND__* control = owned->Control(id))
            return control;
    }
    gui::DialogHandle* dialog = ModalDialog();
    return dialog ? dialog->Control(id) : nullptr;
}

QWidget* ControlWidget(int id)
{
    HWND__* control = ControlHandle(id);
    return control ? control->Widget() : nullptr;
}

// The dynamic_cast gives null both for a missing control and for one that is no list, so callers
// need a single check.
gui::ListBoxHandle* ListHandle(int id)
{
    return dynamic_cast<gui::ListBoxHandle*>(ControlHandle(id));
}

std::string Utf8(const QString& s)
{
    return s.toStdString();
}

// Ends a window that its script left open, as the trigger would otherwise never return. It asks
// politely with close() first and forces the result through done() only if the window is still
// visible.
void Close(const gui::ModalRecord& record)
{
    // Closing may delete the widget; the QPointer then turns null and the second step is skipped.
    QPointer<QDialog> widget = record.widget;
    widget->close();
    if (widget && widget->isVisible()) {
        if (record.kind == gui::ModalKind::Dialog)
            static_cast<gui::LayerDialog*>(widget.data())->ending = true;
        widget->done(QDialog::Rejected);
    }
}

// Waits for the modal to become visible by rescheduling itself every 2 ms, then runs the script
// within the modal's event loop. The arguments are held by value because each retry outlives the
// call that scheduled it.
void RunWhenShown(QPointer<QDialog> widget, gui::ModalRecord record, std::function<void()> script, Registration* owner)
{
    // The window may have ended and been deleted before its timer came round.
    if (!widget)
        return;
    if (!widget->isVisible()) {
        QTimer::singleShot(2, [=] { RunWhenShown(widget, record, script, owner); });
        return;
    }
    widget->activateWindow();
    QApplication::setActiveWindow(widget);
    // Lets the activation and focus events arrive, so that the script finds its window active and
    // the focus where a user would.
    QCoreApplication::processEvents();
    if (script)
        script();
    // A script is expected to end its window. If the window is still visible, the run counts as
    // failed and the window is closed, so that the test goes on instead of hanging.
    if (widget && widget->isVisible()) {
        // There is no owner when the modal started outside any WhileModals call; it is closed all
        // the same, with nobody to tell.
        if (owner)
            owner->ok = false;
        Close(record);
    }
}

// The gui layer calls this through g_modalStarted for a modal that starts. With two scripts and a
// third modal, `next` is 2 and equals the size: `ok` turns false and the empty script makes
// RunWhenShown close the window at once.
void OnModalStarted(const gui::ModalRecord& record)
{
    Registration* reg = Registrations().empty() ? nullptr : Registrations().back();
    std::function<void()> script;
    if (reg && reg->next < reg->scripts.size())
        script = reg->scripts[reg->next++];
    else if (reg)
        reg->ok = false;
    // The chooser reads directories in the background, so the names of those it has finished are
    // gathered in a property of the widget, where FileChooserListedNames waits for them. The
    // connection is made at the start because a directoryLoaded signal that has passed cannot be
    // asked for later.
    if (record.kind == gui::ModalKind::FileChooser) {
        if (auto* model = record.widget->findChild<QFileSystemModel*>()) {
            QObject::connect(model, &QFileSystemModel::directoryLoaded, record.widget, [w = record.widget](const QString& path) {
                QStringList loaded = w->property("testdriver_loaded").toStringList();
                // The absolute form is what FileChooserListedNames compares with.
                loaded << QDir(path).absolutePath();
                w->setProperty("testdriver_loaded", loaded);
            });
        }
    }
    QPointer<QDialog> widget = record.widget;
    // The timer fires after this function has returned, when the caller's record may be gone, so
    // the lambda holds a copy.
    gui::ModalRecord copy = record;
    // A zero timer fires when control is back in an event loop, which for a modal that has just
    // started is its own.
    QTimer::singleShot(0, [=] { RunWhenShown(widget, copy, script, reg); });
}

// The user acts only once the program is back in its loop: what it posted
// (the list's pending lines, for one) has run by then.
void Settle()
{
    QCoreApplication::processEvents();
}

// Where a key press goes: the focused widget if it lies in the top modal or its active owned
// window, else the child that the top modal remembers as focused, else the modal window itself.
// Without a modal it is whatever has the focus, possibly null.
QWidget* KeyTarget()
{
    const gui::ModalRecord* top = Top();
    QWidget* focus = QApplication::focusWidget();
    if (!top)
        return focus;
    if (focus && (focus->window() == top->widget || (ActiveOwnedDialog() && focus->window() == ActiveOwnedDialog()->Widget())))
        return focus;
    if (QWidget* f = top->widget->focusWidget())
        return f;
    return top->widget;
}

// Copies to one 32-bit ARGB value per pixel, row after row from the top with no padding. In an
// image 10 wide, the pixel at x 3, y 2 is at index 2 * 10 + 3 = 23.
Image ImageOf(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    Image out;
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        // Rows are fetched one by one because a QImage may pad its lines, which the output does
        // not.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<size_t>(y) * out.width + x] = line[x];
    }
    return out;
}

QWidget* WidgetOfWnd(const CWnd& wnd)
{
    return gui::WidgetOf(&wnd);
}

Rect RectOf(const QRect& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

// A menu the dialog still holds but no longer shows counts as no menu.
QMenu* OpenMenu()
{
    gui::DialogHandle* dialog = TopDialog();
    QMenu* menu = dialog ? dialog->OpenMenu() : nullptr;
    return (menu && menu->isVisible()) ? menu : nullptr;
}

// The kind check is what makes the static_cast valid, so the two must stay together.
QFileDialog* TopChooser()
{
    const gui::ModalRecord* top = Top();
    return (top && top->kind == gui::ModalKind::FileChooser) ? static_cast<QFileDialog*>(top->widget) : nullptr;
}

// Finds the button by its role and not by its label, which varies with the language and between
// opening and saving. The first button with the role is taken.
QPushButton* ChooserButton(QDialogButtonBox::ButtonRole role)
{
    QFileDialog* chooser = TopChooser();
    auto* box = chooser ? chooser->findChild<QDialogButtonBox*>() : nullptr;
    if (!box)
        return nullptr;
    for (QAbstractButton* b : box->buttons()) {
        if (box->buttonRole(b) == role)
            return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

}  // namespace

namespace {

// The offscreen platform says so each time a fixed-size window sets its
// size hints; that says nothing about the test.
QtMessageHandler g_standardMessages = nullptr;

// Drops that one message by its opening words and passes the rest on to the handler that was
// installed before, or to stderr while g_standardMessages is null.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QStringLiteral("This plugin does not support")))
        return;
    if (g_standardMessages)
        g_standardMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

void InitApplication(int& argc, char** argv)
{
    // The last argument 0 keeps a platform already set in the environment, so a test can be run on
    // a real display. This must come before the QApplication is made, which reads the variable.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_standardMessages = qInstallMessageHandler(QuietMessages);
    // The QApplication refers to argc and argv for as long as it lives, and it is not deleted
    // here, so the caller's variables must last until the program ends.
    new QApplication(argc, argv);
    gui::SetUpApplication();
    gui::g_modalStarted = OnModalStarted;
}

bool WhileModal(const std::function<void()>& trigger, const std::function<void()>& script)
{
    return WhileModals(trigger, {script});
}

// Runs the trigger, which blocks while its modals are open, and plays the scripts inside them in
// the order the modals start. The Registration is a local that is registered only while the
// trigger runs; nested calls come off the stack in reverse order.
bool WhileModals(const std::function<void()>& trigger, const std::vector<std::function<void()>>& scripts)
{
    Registration reg;
    reg.scripts = scripts;
    Registrations().push_back(&reg);
    trigger();
    Registrations().pop_back();
    // True needs an exact match. If the trigger opens one modal but two scripts were given, `next`
    // is 1 and not 2, so the result is false even though nothing else failed.
    return reg.ok && reg.next == reg.scripts.size();
}

WindowKind TopWindowKind()
{
    const gui::ModalRecord* top = Top();
    if (!top)
        return WindowKind::None;
    switch (top->kind) {
    case gui::ModalKind::Dialog:
        return WindowKind::Dialog;
    case gui::ModalKind::MessageBox:
        return WindowKind::MessageBox;
    case gui::ModalKind::FileChooser:
        return WindowKind::FileChooser;
    }
    return WindowKind::None;
}

// Gives 0 where no modal is open and also where the top one has no dialog handle.
UINT TopDialogTemplateId()
{
    const gui::ModalRecord* top = Top();
    return (top && top->dialog) ? top->dialog->tmpl.id : 0;
}

std::string ActiveOwnedWindowCaption()
{
    gui::DialogHandle* owned = ActiveOwnedDialog();
    return owned ? Utf8(owned->Widget()->windowTitle()) : std::string();
}

// Searches the top-level windows and not just the active one, so it also finds an owned window
// that has lost the activation. The parent check leaves out dialogs that nobody owns.
bool OwnedWindowOpen(const std::string& caption)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (dynamic_cast<gui::LayerDialog*>(w) && w->isVisible() && Utf8(w->windowTitle()) == caption &&
            w->parentWidget())
            return true;
    }
    return false;
}

// Asks the accessible interface, as an assistive tool would, so the answer can differ from the
// window title. It is about TopDialog(), which may be an active find box, whereas TopWindowCaption
// reads the top modal of whatever kind.
std::string TopWindowAccessibleName()
{
    gui::DialogHandle* dialog = TopDialog();
    QAccessibleInterface* accessible = dialog ? QAccessible::queryAccessibleInterface(dialog->Widget()) : nullptr;
    return accessible ? Utf8(accessible->text(QAccessible::Name)) : std::string();
}

std::string TopWindowCaption()
{
    const gui::ModalRecord* top = Top();
    return top ? Utf8(top->widget->windowTitle()) : std::string();
}

// In screen coordinates and without the window frame, as QWidget::geometry() counts it.
Rect TopWindowGeometry()
{
    const gui::ModalRecord* top = Top();
    return top ? RectOf(top->widget->geometry()) : Rect{};
}

// Uses the screen that the top modal is on, and the primary screen while no modal is open.
Rect ScreenWorkArea()
{
    const gui::ModalRecord* top = Top();
    QScreen* screen = top ? top->widget->screen() : QGuiApplication::primaryScreen();
    return screen ? RectOf(screen->availableGeometry()) : Rect{};
}

// Relative to the control's parent widget. A missing control gives a default Rect.
Rect ControlGeometry(int id)
{
    QWidget* w = ControlWidget(id);
    return w ? RectOf(w->geometry()) : Rect{};
}

// QFontInfo tells the family that is really used, which may differ from the one the font asks for.
std::string TopWindowFontFamily()
{
    const gui::ModalRecord* top = Top();
    return top ? Utf8(QFontInfo(top->widget->font()).family()) : std::string();
}

// Collects, once each, the characters of buttons, labels and line edits that the control's font
// cannot draw. Controls of other types add nothing.
std::string TopWindowCharactersWithoutGlyph()
{
    gui::DialogHandle* dialog = TopDialog();
    if (!dialog)
        return {};
    QString missing;
    for (const auto& control : dialog->Controls()) {
        QWidget* w = control->Widget();
        QString text;
        if (auto* button = qobject_cast<QPushButton*>(w))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            text = edit->text();
        // A QRawFont is one physical font without Qt's fallback to other families, so a character
        // that would be borrowed from another font is reported too.
        const QRawFont font = QRawFont::fromFont(w->font());
        // UCS-4 makes a character outside the basic plane one step of the loop instead of two
        // surrogate halves.
        for (char32_t c : text.toUcs4()) {
            const QString one = QString::fromUcs4(&c, 1);
            // Spaces and control characters need no glyph and are skipped.
            if (c > u' ' && !font.supportsCharacter(c) && !missing.contains(one))
                missing += one;
        }
    }
    return Utf8(missing);
}

// The click is delivered within this call. If its handler runs a modal loop, the call returns only
// when that modal has ended, so such a click belongs in the trigger of WhileModals.
void Click(int id)
{
    Settle();
    if (QWidget* w = ControlWidget(id))
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

namespace {

// The list's view with `row` scrolled into sight, and where that row lies;
// null when there is no such list or row.
QAbstractItemView* ViewShowingRow(int listId, int row, QPoint* at)
{
    Settle();
    gui::ListBoxHandle* list = ListHandle(listId);
    if (!list)
        return nullptr;
    auto* view = static_cast<QAbstractItemView*>(list->Widget());
    const QModelIndex index = view->model()->index(row, 0);
    // The model gives an invalid index for a row that is negative or past the end.
    if (!index.isValid())
        return nullptr;
    // Scrolling has to come before visualRect(), whose result depends on the scroll position.
    view->scrollTo(index);
    *at = view->visualRect(index).center();
    return view;
}

// Sends the click to the viewport, as `at` is in its coordinates and an item view takes its mouse
// input there.
void ClickRow(int listId, int row, bool twice, Qt::MouseButton button = Qt::LeftButton)
{
    QPoint at;
    QAbstractItemView* view = ViewShowingRow(listId, row, &at);
    if (!view)
        return;
    if (twice)
        QTest::mouseDClick(view->viewport(), button, {}, at);
    else
        QTest::mouseClick(view->viewport(), button, {}, at);
    if (button == Qt::RightButton) {
        // The window's own mouse handling asks for the context menu, which
        // a synthesised click bypasses.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &request);
    }
}

}  // namespace

void ClickListRow(int listId, int row)
{
    ClickRow(listId, row, false);
}

void DoubleClickListRow(int listId, int row)
{
    ClickRow(listId, row, true);
}

void RightClickListRow(int listId, int row)
{
    ClickRow(listId, row, false, Qt::RightButton);
}

// Scrolls the row into sight first, so the call can change what the list shows. The result is in
// the coordinates of the whole window; ListRowPlace measures without scrolling.
Rect ListRowGeometry(int listId, int row)
{
    Settle();
    gui::ListBoxHandle* list = ListHandle(listId);
    if (!list)
        return {};
    auto* view = static_cast<QAbstractItemView*>(list->Widget());
    const QModelIndex index = view->model()->index(row, 0);
    if (!index.isValid())
        return {};
    view->scrollTo(index);
    const QRect r = view->visualRect(index);
    const QPoint topLeft = view->viewport()->mapTo(view->window(), r.topLeft());
    return {topLeft.x(), topLeft.y(), r.width(), r.height()};
}

// Works out the place from the row height and the top row, so the row need not be in sight. With
// rows 18 high and row 5 on top, row 7 lies 36 below the viewport's top edge and row 3 lies 36
// above it.
Rect ListRowPlace(int listId, int row)
{
    Settle();
    gui::ListBoxHandle* list = ListHandle(listId);
    if (!list)
        return {};
    auto* view = static_cast<gui::UniformRowView*>(list->Widget());
    const int h = view->RowHeight();
    const QPoint topLeft = view->viewport()->mapTo(view->window(), QPoint(0, (row - view->TopRow()) * h));
    return {topLeft.x(), topLeft.y(), view->viewport()->width(), h};
}

// Leaves the scroll position alone. A row that is cut off at an edge gives false, as its full
// rectangle must fit in the viewport.
bool ListRowWhollyShown(int listId, int row)
{
    gui::ListBoxHandle* list = ListHandle(listId);
    if (!list)
        return false;
    auto* view = static_cast<gui::UniformRowView*>(list->Widget());
    const QRect r = view->visualRect(view->model()->index(row, 0));
    return r.isValid() && view->viewport()->rect().contains(r);
}

namespace {

// Where the held mouse was last, in the coordinates of the list's viewport, so that
// ReleaseHeldMouse can let go there. There is one point for all lists, as there is one mouse.
QPoint g_heldAt;

// Builds the mouse event by hand so that the button state is right for a drag in progress. Without
// such a list nothing is sent and g_heldAt stays as it was.
void SendHeldMouse(int listId, QEvent::Type type, const QPoint& at)
{
    gui::ListBoxHandle* list = ListHandle(listId);
    if (!list)
        return;
    QWidget* viewport = static_cast<QAbstractItemView*>(list->Widget())->viewport();
    g_heldAt = at;
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    // Qt's convention: a move is caused by no button though one is held, and a release names its
    // button but no longer counts it among those held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), global, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

}  // namespace

// Starts a drag that MoveHeldMouse carries on and ReleaseHeldMouse ends; leaving out the release
// leaves the list with a button it believes is down.
void PressListRow(int listId, int row)
{
    QPoint at;
    QAbstractItemView* view = ViewShowingRow(listId, row, &at);
    if (!view)
        return;
    view->setFocus(Qt::MouseFocusReason);
    SendHeldMouse(listId, QEvent::MouseButtonPress, at);
}

// Takes x and y in window coordinates, the same that ListRowGeometry and ListRowPlace return. The
// point may lie outside the viewport, as when a user drags past the list's edge.
void MoveHeldMouse(int listId, int x, int y)
{
    gui::ListBoxHandle* list = ListHandle(listId);
    if (!list)
        return;
    QWidget* viewport = static_cast<QAbstractItemView*>(list->Widget())->viewport();
    SendHeldMouse(listId, QEvent::MouseMove, viewport->mapFrom(viewport->window(), QPoint(x, y)));
}

void ReleaseHeldMouse(int listId)
{
    SendHeldMouse(listId, QEvent::MouseButtonRelease, g_heldAt);
}

int ListTypingInterval()
{
    return gui::ListBoxView::TypingInterval();
}

// The window is activated first, because a widget in an inactive window only becomes the one to be
// focused later and does not get the keyboard focus.
void FocusControl(int id)
{
    if (QWidget* w = ControlWidget(id)) {
        w->window()->activateWindow();
        w->setFocus(Qt::MouseFocusReason);
    }
}

void TypeText(int id, const std::string& text)
{
    Settle();
    FocusControl(id);
    QWidget* w = ControlWidget(id);
    if (!w)
        return;
    for (const QChar ch : QString::fromStdString(text)) {
        // Printable ASCII, 0x20 to 0x7E, goes in as key presses, so the control's key handling
        // runs. For \"a\" (0x61) that is a key click, while U+3042 is committed as text.
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) {
            QTest::keyClick(w, static_cast<char>(ch.unicode()));
        } else {
            // Japanese text arrives through the input method, as committed text.
            QInputMethodEvent commit;
            commit.setCommitString(QString(ch));
            QCoreApplication::sendEvent(w, &commit);
        }
    }
}

// Empty text can mean an empty control, a missing one, or one that is no line edit, label or
// button.
std::string ControlText(int id)
{
    QWidget* w = ControlWidget(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return Utf8(edit->text());
    if (auto* label = qobject_cast<QLabel*>(w))
        return Utf8(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return Utf8(button->text());
    return {};
}

std::string ControlSelectedText(int id)
{
    auto* edit = qobject_cast<QLineEdit*>(ControlWidget(id));
    return edit ? Utf8(edit->selectedText()) : std::string();
}

// A missing control counts as disabled, and so does one whose parent is disabled.
bool ControlEnabled(int id)
{
    QWidget* w = ControlWidget(id);
    return w && w->isEnabled();
}

std::vector<std::string> ListRows(int listId)
{
    std::vector<std::string> rows;
    gui::ListBoxHandle* list = ListHandle(listId);
    if (!list)
        return rows;
    // What the list shows once its pending lines are in, as before any paint.
    list->PublishKeepingSelection();
    const QAbstractItemModel* model = static_cast<QAbstractItemView*>(list->Widget())->model();
    const int count = model->rowCount();
    rows.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r)
        rows.push_back(Utf8(model->data(model->index(r, 0), Qt::DisplayRole).toString()));
    return rows;
}

// -1 when there is no such list.
int ListSelectedRow(int listId)
{
    gui::ListBoxHandle* list = ListHandle(listId);
    return list ? list->CurSel() : -1;
}

void DragListScrollBarTo(int listId, int row)
{
    gui::ListBoxHandle* list = ListHandle(listId);
    if (!list)
        return;
    auto* view = static_cast<QAbstractItemView*>(list->Widget());
    // What a drag of the thumb does: the bar's value, then the rows it shows painted.
    view->verticalScrollBar()->setSliderPosition(row);
    // repaint() paints before it returns, where update() would merely queue the painting, so
    // ListPaintCount can be read straight after.
    view->viewport()->repaint();
}

int ListPaintCount(int listId)
{
    gui::ListBoxHandle* list = ListHandle(listId);
    return list ? list->paints : 0;
}

// Describes the controls in the order the dialog handle keeps them. A control that matches none of
// the tested types keeps the default kind and an empty text.
std::vector<ControlInfo> TopDialogControls()
{
    std::vector<ControlInfo> controls;
    gui::DialogHandle* dialog = TopDialog();
    if (!dialog)
        return controls;
    for (const auto& c : dialog->Controls()) {
        QWidget* w = c->Widget();
        ControlInfo info;
        info.id = c->id;
        info.rect = RectOf(w->geometry());
        // A disabled control is passed over by the Tab key, so its focus policy alone does not
        // make it a tab stop.
        info.tabStop = (w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled();
        // QPushButton is tested before QAbstractButton, its base class. The other way round, the
        // general branch would take push buttons too and isDefault would be lost.
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            info.kind = ControlKind::Button;
            info.text = Utf8(button->text());
            info.isDefault = button->isDefault();
        } else if (auto* check = qobject_cast<QAbstractButton*>(w)) {
            info.kind = ControlKind::Button;
            info.text = Utf8(check->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            info.text = Utf8(group->title());
        } else if (qobject_cast<QAbstractItemView*>(w)) {
            info.kind = ControlKind::List;
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            info.kind = ControlKind::Edit;
            info.text = Utf8(edit->text());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label counts as a picture once it has a pixmap, whatever its text.
            info.kind = label->pixmap().isNull() ? ControlKind::Text : ControlKind::Picture;
            info.text = Utf8(label->text());
        }
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w))
            info.accessibleName = Utf8(accessible->text(QAccessible::Name));
        controls.push_back(info);
    }
    return controls;
}

// Turns KeyTarget() into a control id, so it names the control that the next key press would
// reach.
int FocusedControlId()
{
    gui::DialogHandle* dialog = TopDialog();
    QWidget* focus = KeyTarget();
    if (!dialog || !focus)
        return -1;
    for (const auto& c : dialog->Controls()) {
        // The focus may sit in an inner widget of a control, hence the ancestor check. Controls
        // with id -1 are skipped, as -1 is also the answer for no control.
        if (c->id != -1 && (c->Widget() == focus || c->Widget()->isAncestorOf(focus)))
            return c->id;
    }
    return -1;
}

namespace {

Qt::KeyboardModifiers QtModifiers(int modifiers)
{
    Qt::KeyboardModifiers mods;
    if (modifiers & Shift)
        mods |= Qt::ShiftModifier;
    if (modifiers & Ctrl)
        mods |= Qt::ControlModifier;
    if (modifiers & Alt)
        mods |= Qt::AltModifier;
    return mods;
}

}  // namespace

// Presses and releases one key on KeyTarget(), which need not be the control that a test touched
// last.
void PressKey(Key key, int modifiers)
{
    Qt::Key qtKey = Qt::Key_Return;
    switch (key) {
    case Key::Enter: qtKey = Qt::Key_Return; break;
    case Key::Escape: qtKey = Qt::Key_Escape; break;
    case Key::F1: qtKey = Qt::Key_F1; break;
    case Key::F3: qtKey = Qt::Key_F3; break;
    case Key::Tab: qtKey = Qt::Key_Tab; break;
    case Key::BackTab: qtKey = Qt::Key_Backtab; break;
    case Key::Up: qtKey = Qt::Key_Up; break;
    case Key::Down: qtKey = Qt::Key_Down; break;
    case Key::Left: qtKey = Qt::Key_Left; break;
    case Key::Right: qtKey = Qt::Key_Right; break;
    case Key::Home: qtKey = Qt::Key_Home; break;
    case Key::End: qtKey = Qt::Key_End; break;
    case Key::PageUp: qtKey = Qt::Key_PageUp; break;
    case Key::PageDown: qtKey = Qt::Key_PageDown; break;
    case Key::Space: qtKey = Qt::Key_Space; break;
    }
    Qt::KeyboardModifiers mods = QtModifiers(modifiers);
    // A real Shift+Tab reaches Qt as Key_Backtab with Shift held, so the modifier is added even if
    // the caller did not ask for it.
    if (key == Key::BackTab)
        mods |= Qt::ShiftModifier;
    // Pending events can move the focus or end a window, so the target is looked up only after
    // they have run.
    Settle();
    if (QWidget* target = KeyTarget())
        QTest::keyClick(target, qtKey, mods);
}

void PressLetter(char letter, int modifiers)
{
    const Qt::KeyboardModifiers mods = QtModifiers(modifiers);
    Settle();
    if (QWidget* target = KeyTarget())
        QTest::keyClick(target, letter, mods);
}

void RightClickEmptyArea()
{
    gui::DialogHandle* dialog = TopDialog();
    if (!dialog)
        return;
    QWidget* w = dialog->Widget();
    // Tries points on a grid, (2, 2), then (5, 2) and so on along each line, until one has no
    // child widget under it. If controls cover every point tried, nothing is clicked.
    for (int y = 2; y < w->height(); y += 3) {
        for (int x = 2; x < w->width(); x += 3) {
            const QPoint at(x, y);
            if (w->childAt(at))
                continue;
            QTest::mouseClick(w, Qt::RightButton, {}, at);
            // Widgets get the context-menu request from the window's own
            // mouse handling, which a synthesised click bypasses.
            QContextMenuEvent request(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
            QCoreApplication::sendEvent(w, &request);
            return;
        }
    }
}

bool WindowMenuOpen()
{
    return OpenMenu() != nullptr;
}

// A separator carries just its flag; id, text and enabled keep their defaults.
std::vector<MenuItem> WindowMenuItems()
{
    std::vector<MenuItem> items;
    QMenu* menu = OpenMenu();
    if (!menu)
        return items;
    for (QAction* a : menu->actions()) {
        MenuItem item;
        item.separator = a->isSeparator();
        if (!item.separator) {
            item.id = static_cast<UINT>(a->data().toULongLong());
            item.text = Utf8(a->text());
            item.enabled = a->isEnabled();
        }
        items.push_back(item);
    }
    return items;
}

namespace {

// Chooses the first enabled item that `match` accepts, through the keyboard: it is made the active
// item and then Return is pressed. If none fits, the result is false and the menu stays open.
bool Choose(const std::function<bool(QAction*)>& match)
{
    QMenu* menu = OpenMenu();
    if (!menu)
        return false;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isEnabled() || !match(a))
            continue;
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
        return true;
    }
    return false;
}

}  // namespace

bool ChooseWindowMenuItem(UINT id)
{
    return Choose([id](QAction* a) { return a->data().toULongLong() == id; });
}

bool ChooseWindowMenuItemText(const std::string& text)
{
    // Compares the raw action text, with any mnemonic ampersand still in it, which is the text
    // that WindowMenuItems returns.
    return Choose([&text](QAction* a) { return Utf8(a->text()) == text; });
}

// The window gets a close event that it may refuse. Unlike Close(), this does not force the end,
// so a test can see the refusal.
void CloseByCloseBox()
{
    if (const gui::ModalRecord* top = Top())
        top->widget->close();
}

bool IsWindowEnabled(const CWnd& wnd)
{
    gui::DialogHandle* dialog = gui::DialogOf(wnd.GetSafeHwnd());
    if (!dialog)
        return false;
    // Qt leaves isEnabled() true for a window that a modal one blocks, so the blocking is worked
    // out separately. The active modal itself is not blocked.
    QWidget* modal = QApplication::activeModalWidget();
    const bool blocked = modal && modal != dialog->Widget();
    return dialog->Widget()->isEnabled() && !blocked;
}

bool IsWindowMinimized(const CWnd& wnd)
{
    QWidget* w = WidgetOfWnd(wnd);
    return w && w->isMinimized();
}

MessageBoxInfo ActiveMessageBox()
{
    MessageBoxInfo info;
    const gui::ModalRecord* top = Top();
    // Any other window on top gives the default info, even if a message box lies further down the
    // stack.
    if (!top || top->kind != gui::ModalKind::MessageBox)
        return info;
    auto* box = static_cast<QMessageBox*>(top->widget);
    info.open = box->isVisible();
    info.text = Utf8(box->text());
    info.caption = Utf8(box->windowTitle());
    switch (box->icon()) {
    case QMessageBox::Critical: info.icon = Icon::Stop; break;
    case QMessageBox::Warning: info.icon = Icon::Exclamation; break;
    case QMessageBox::Information: info.icon = Icon::Information; break;
    case QMessageBox::Question: info.icon = Icon::Question; break;
    default: info.icon = Icon::None; break;
    }
    info.owner = top->owner;
    return info;
}

void PressMessageBoxOk()
{
    const gui::ModalRecord* top = Top();
    if (!top || top->kind != gui::ModalKind::MessageBox)
        return;
    auto* box = static_cast<QMessageBox*>(top->widget);
    // A box without an OK button gets no click.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    // The window the box was over is active again, as a window manager makes
    // it; the offscreen platform has none.
    if (QWidget* owner = box->parentWidget(); owner && !box->isVisible()) {
        owner->window()->activateWindow();
        QApplication::setActiveWindow(owner->window());
    }
}

FileChooserInfo ActiveFileChooser()
{
    FileChooserInfo info;
    QFileDialog* chooser = TopChooser();
    if (!chooser)
        return info;
    info.open = chooser->isVisible();
    info.acceptOpen = chooser->acceptMode() == QFileDialog::AcceptOpen;
    // Both modes accept existing files alone; they differ in whether several may be picked.
    info.fileMustExist = chooser->fileMode() == QFileDialog::ExistingFile || chooser->fileMode() == QFileDialog::ExistingFiles;
    // The name is that of the combo box in Qt's own file dialog. A chooser without that child
    // leaves nameFilters empty.
    if (auto* combo = chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < combo->count(); ++i)
            info.nameFilters.push_back(Utf8(combo->itemText(i)));
    }
    info.directory = Utf8(chooser->directory().absolutePath());
    info.owner = Top()->owner;
    return info;
}

std::vector<std::string> FileChooserListedNames()
{
    std::vector<std::string> names;
    QFileDialog* chooser = TopChooser();
    auto* view = chooser ? chooser->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
    if (!view)
        return names;
    // The chooser reads directories in a thread of its own: wait until it
    // has read the one it shows, then for the rows it sorts in after that.
    const QString shown = chooser->directory().absolutePath();
    (void)QTest::qWaitFor([&] { return chooser->property("testdriver_loaded").toStringList().contains(shown); }, 5000);
    // The wait for rows that follows lasts at most 500 ms. An empty directory uses all of it and
    // then gives an empty list.
    const QAbstractItemModel* model = view->model();
    (void)QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) > 0; }, 500);
    QCoreApplication::processEvents();
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < model->rowCount(root); ++r) {
        const QModelIndex index = model->index(r, 0, root);
        // Disabled entries are shown but cannot be picked, so they are left out.
        if (model->flags(index) & Qt::ItemIsEnabled)
            names.push_back(Utf8(model->data(index, Qt::DisplayRole).toString()));
    }
    return names;
}

// Puts the whole name in at once instead of key by key, then clicks the accept button. Whether the
// chooser ends is its own decision, so a name it refuses leaves it open.
void AcceptFileChooser(const std::string& name)
{
    QFileDialog* chooser = TopChooser();
    auto* edit = chooser ? chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!edit)
        return;
    edit->setFocus();
    edit->setText(QString::fromStdString(name));
    if (QPushButton* accept = ChooserButton(QDialogButtonBox::AcceptRole))
        QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
}

bool AcceptFileChooserListedName(const std::string& shown)
{
    QFileDialog* chooser = TopChooser();
    auto* view = chooser ? chooser->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
    // The call to FileChooserListedNames is made for its waiting as well: the rows are looked
    // through only after the directory has been read.
    if (!view || FileChooserListedNames().empty())
        return false;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r) {
        const QModelIndex index = view->model()->index(r, 0, root);
        if (Utf8(index.data(Qt::DisplayRole).toString()) != shown)
            continue;
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        if (QPushButton* accept = ChooserButton(QDialogButtonBox::AcceptRole))
            QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
        // True says that a row with this name was found and clicked, not that the chooser has
        // closed.
        return true;
    }
    return false;
}

std::string FileChooserTypedName()
{
    QFileDialog* chooser = TopChooser();
    auto* edit = chooser ? chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    return edit ? Utf8(edit->text()) : std::string();
}

void CancelFileChooser()
{
    if (QPushButton* cancel = ChooserButton(QDialogButtonBox::RejectRole))
        QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
}

void GiveCommandLineFile(const std::string& hostPath)
{
    gui::SetCommandLineFile(hostPath);
}

// Plays a whole drag on one widget: enter, move and drop, each sent only if the step before was
// accepted. The result tells whether the drop itself was accepted; false also stands for a missing
// target.
bool DropUrls(const std::vector<std::string>& urls, int overId)
{
    gui::DialogHandle* dialog = TopDialog();
    // An overId of 0 means the dialog's own surface instead of a control.
    QWidget* target = !dialog ? nullptr : overId ? ControlWidget(overId) : dialog->Widget();
    if (!target)
        return false;
    QMimeData mime;
    QList<QUrl> list;
    QStringList names;
    for (const std::string& url : urls) {
        list << QUrl(QString::fromStdString(url));
        names << QString::fromStdString(url);
    }
    mime.setUrls(list);
    // The drag offers the addresses as a URL list and also as plain text, one per line.
    mime.setText(names.join(u'\n'));
    const QPoint pos = target->rect().center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    if (enter.isAccepted())
        QApplication::sendEvent(target, &move);
    // A drag that is refused ends with a leave event, so that the target can drop any state it set
    // up on entering.
    if (!enter.isAccepted() || !move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return false;
    }
    QDropEvent drop(QPointF(pos), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

std::string ClipboardText()
{
    return Utf8(QGuiApplication::clipboard()->text());
}

void SetClipboardText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

Image GrabWindow(const CWnd& wnd)
{
    QWidget* w = WidgetOfWnd(wnd);
    if (!w)
        return {};
    // grab() paints the window together with its child widgets.
    if (!w->isMinimized())
        return ImageOf(w->grab().toImage());
    // A minimised window shows what it paints itself, none of its controls.
    QImage image(w->size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents, so what the window does not paint would otherwise be
    // random pixels.
    image.fill(Qt::transparent);
    // DrawWindowBackground without DrawChildren is what leaves the controls out.
    w->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return ImageOf(image);
}

Image WindowIcon(const CWnd& wnd, bool big)
{
    QWidget* w = WidgetOfWnd(wnd);
    const int size = big ? 32 : 16;
    // The exact size must be among the icon's own, 32 by 32 or 16 by 16. Otherwise pixmap() could
    // answer with a picture made from another size and hide that one is missing.
    if (!w || !w->windowIcon().availableSizes().contains(QSize(size, size)))
        return {};
    return ImageOf(w->windowIcon().pixmap(QSize(size, size)).toImage());
}

void ProcessEvents()
{
    QCoreApplication::processEvents();
}

// update() only queues the painting; the 50 ms in the event loop give it time to happen.
void RepaintWindow(const CWnd& wnd)
{
    if (QWidget* w = WidgetOfWnd(wnd))
        w->window()->update();
    QTest::qWait(50);
}

// Counts file dialogs at any depth below the window, visible or not, so choosers that have closed
// but were not deleted show up.
int FileChoosersKeptBy(const CWnd& wnd)
{
    QWidget* w = WidgetOfWnd(wnd);
    return w ? static_cast<int>(w->findChildren<QFileDialog*>().size()) : 0;
}

void RunEventsFor(int milliseconds)
{
    QTest::qWait(milliseconds);
}

void EndProgramOnSignals()
{
    gui::EndOnSignals();
}

void ForgetProgramEnding()
{
    gui::ForgetProgramEnding();
}

// Looks every 10 ms whether the modal that was on top at the call has gone. A limit of 25 allows
// three waits, at 0, 10 and 20, so about 30 ms. With no modal open at the start the result is
// false.
bool WaitUntilTopWindowEnds(int milliseconds)
{
    const gui::ModalRecord* top = Top();
    if (!top)
        return false;
    // The window may be deleted during a wait; the QPointer then turns null, which counts as ended
    // just as hiding does.
    QPointer<QDialog> widget = top->widget;
    for (int waited = 0; widget && widget->isVisible() && waited < milliseconds; waited += 10)
        QTest::qWait(10);
    return !widget || !widget->isVisible();
}

}  // namespace testdriver
