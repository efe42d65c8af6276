#include "platform/gui/QtKeyboardMove.h"

#include "platform/gui/QtApplication.h"
#include "platform/gui/X11.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace gui {

namespace {

// An arrow key moves the window this far, as the classic move does.
constexpr int kStep = 8;
// The time a window manager has to take the keyboard for a move it was
// asked for; a key that reaches the program before then shows that it
// will not.
constexpr int kManagerMilliseconds = 300;

// The manager's move, from where the pointer is.
void AskManager(xcb_connection_t* c, xcb_window_t window, uint32_t direction)
{
    const QPoint at = QCursor::pos();
    x11::SendMoveResize(c, window, at.x(), at.y(), direction);
}

// One move of one window, from the window menu's command to Return or Esc.
// Window managers differ: most take the keyboard for the move, some move
// the window on keys that reach the program too, some start only a mouse
// move or none. So the manager is asked first; if it takes the keyboard, it
// does the move, and otherwise the layer takes the keyboard, calls off
// whatever the manager started and moves the window itself.
// DIFFERS(keyboard-move): the move by keys is the window manager's where it takes one.
// A manager's move goes by the manager's steps; the layer's own move does
// not follow the mouse (a click ends it).
class KeyboardMove : public QObject, public QAbstractNativeEventFilter {
public:
    explicit KeyboardMove(QWidget& window)
        : QObject(&window), m_window(window), m_start(window.geometry().topLeft()), m_place(m_start)
    {
        qApp->installEventFilter(this);
        if (X11Connection())
            qApp->installNativeEventFilter(this);
    }

    ~KeyboardMove() override { ReleaseKeyboard(); }

    void WaitForManager()
    {
        m_askedManager = true;
        QTimer::singleShot(kManagerMilliseconds, this, [this] {
            if (m_state == State::Waiting)
                Begin();
        });
    }

    // The layer's own move; false where another program holds the keyboard.
    bool Begin()
    {
        if (xcb_connection_t* c = X11Connection()) {
            const auto window = static_cast<xcb_window_t>(m_window.winId());
            std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> grab(
                xcb_grab_keyboard_reply(c,
                                        xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                                          XCB_GRAB_MODE_ASYNC),
                                        nullptr),
                &std::free);
            if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS) {
                Finish();
                return false;
            }
            m_grabbed = true;
            if (m_askedManager)
                AskManager(c, window, x11::kMoveCancel);
        }
        m_state = State::Moving;
        return true;
    }

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_FOCUS_OUT)
            return false;
        const auto* out = reinterpret_cast<const xcb_focus_out_event_t*>(event);
        if (out->event != static_cast<xcb_window_t>(m_window.winId()))
            return false;
        // A grab of the keyboard by another program takes the focus from
        // the window: the manager has the keys of the move.
        if (m_state == State::Waiting && out->mode == XCB_NOTIFY_MODE_GRAB)
            Finish();
        // The focus went to another window while the layer had the keys
        // (the mouse stays free in its move): the move ends there.
        if (m_state == State::Moving && out->mode == XCB_NOTIFY_MODE_WHILE_GRABBED &&
            out->detail != XCB_NOTIFY_DETAIL_INFERIOR && out->detail != XCB_NOTIFY_DETAIL_POINTER)
            Finish();
        return false;
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (m_state == State::Over)
            return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Taken here, so that no shortcut of the window sees the key.
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (m_state == State::Waiting)
                Begin();
            if (m_state == State::Moving)
                Key(static_cast<QKeyEvent&>(*event));
            return true;
        case QEvent::KeyRelease:
            return m_state == State::Moving;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A click ends the move where it is, as in the classic move.
            if (m_state != State::Moving)
                return false;
            Finish();
            return true;
        default:
            return false;
        }
    }

private:
    enum class State { Waiting, Moving, Over };

    void Key(const QKeyEvent& key)
    {
        switch (key.key()) {
        case Qt::Key_Left: Step(-kStep, 0); break;
        case Qt::Key_Right: Step(kStep, 0); break;
        case Qt::Key_Up: Step(0, -kStep); break;
        case Qt::Key_Down: Step(0, kStep); break;
        case Qt::Key_Return:
        case Qt::Key_Enter: Finish(); break;
        case Qt::Key_Escape:
            m_window.windowHandle()->setPosition(m_start);
            Finish();
            break;
        default: break;
        }
    }

    // The classic move keeps the pointer, which holds the title bar by its
    // middle, on the screen: so the title bar stays within reach.
    void Step(int dx, int dy)
    {
        m_place += QPoint(dx, dy);
        if (const QScreen* screen = m_window.screen()) {
            const QRect area = screen->availableGeometry();
            const int title = std::max(m_window.geometry().top() - m_window.frameGeometry().top(), 0);
            const int half = m_window.width() / 2;
            m_place.setX(std::clamp(m_place.x(), area.left() - half, area.right() - half));
            m_place.setY(std::clamp(m_place.y(), area.top() + title, std::max(area.top() + title, area.bottom() + 1)));
        }
        m_window.windowHandle()->setPosition(m_place);
    }

    void Finish()
    {
        m_state = State::Over;
        ReleaseKeyboard();
        deleteLater();
    }

    void ReleaseKeyboard()
    {
        if (!m_grabbed)
            return;
        m_grabbed = false;
        if (xcb_connection_t* c = X11Connection()) {
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
            xcb_flush(c);
        }
    }

    QWidget& m_window;
    const QPoint m_start;
    QPoint m_place;
    State m_state = State::Waiting;
    bool m_askedManager = false;
    bool m_grabbed = false;
};

// The keyboard has one move at a time.
QPointer<KeyboardMove> g_move;

}  // namespace

void StartKeyboardMove(QWidget& window)
{
    QWindow* handle = window.windowHandle();
    if (!handle)
        return;
    delete g_move.data();
    xcb_connection_t* c = X11Connection();
    if (!c && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        handle->startSystemMove();
        return;
    }
    auto* move = new KeyboardMove(window);
    g_move = move;
    if (c && x11::ManagerTakesMoves(c)) {
        AskManager(c, static_cast<xcb_window_t>(window.winId()), x11::kMoveKeyboard);
        move->WaitForManager();
    } else {
        move->Begin();
    }
}

}  // namespace gui
