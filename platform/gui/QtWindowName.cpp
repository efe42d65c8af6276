#include "platform/gui/QtWindowName.h"

#include "platform/gui/QtApplication.h"
#include "platform/gui/X11.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace gui {

std::string CompoundTextOf(std::string_view utf8)
{
    static constexpr char kUtf8Begin[] = "\x1b%G";
    static constexpr char kUtf8End[] = "\x1b%@";
    std::string text;
    text.reserve(utf8.size() + 16);
    bool inUtf8 = false;
    for (const char ch : utf8) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7f)
            continue;
        const bool ascii = byte < 0x80;
        if (ascii && inUtf8)
            text += kUtf8End;
        else if (!ascii && !inUtf8)
            text += kUtf8Begin;
        inUtf8 = !ascii;
        text += ch;
    }
    if (inUtf8)
        text += kUtf8End;
    return text;
}

namespace {

// Writes WM_NAME after Qt: when a top-level window is shown (it exists then,
// and is not yet mapped, so the manager reads the right name at once) and
// after each change of its title.
class WindowNameFilter : public QObject {
public:
    WindowNameFilter(QObject* parent, xcb_connection_t* c, xcb_atom_t compoundText)
        : QObject(parent), m_c(c), m_compoundText(compoundText)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::WindowTitleChange)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow() || !widget->windowHandle() || !widget->testAttribute(Qt::WA_WState_Created))
            return false;
        // The window's title as Qt gave it to the window system (the
        // widget's own may hold a "[*]" placeholder).
        const std::string text = CompoundTextOf(widget->windowHandle()->title().toStdString());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(widget->winId()), XCB_ATOM_WM_NAME,
                            m_compoundText, 8, static_cast<uint32_t>(text.size()), text.data());
        xcb_flush(m_c);
        return false;
    }

private:
    xcb_connection_t* m_c;
    xcb_atom_t m_compoundText;
};

}  // namespace

void KeepX11WindowNames()
{
    xcb_connection_t* c = X11Connection();
    if (!c)
        return;
    const xcb_atom_t compoundText = x11::AtomOf(c, "COMPOUND_TEXT");
    if (compoundText == XCB_ATOM_NONE)
        return;
    qApp->installEventFilter(new WindowNameFilter(qApp, c, compoundText));
}

}  // namespace gui
