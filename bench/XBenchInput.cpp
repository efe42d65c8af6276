// What a user does to the program, through XTEST.

#include "bench/XBench.h"
#include "bench/XBenchParts.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cctype>
#include <string>

namespace xb {

// Sends fake pointer and key events to the X server over the App's own connection, so they arrive
// as a user's would. Click, Drag and Key end with a flush and return without waiting for the
// program to react; Type goes through Key and syncs after each character. Keys go to whichever
// window holds the input focus, so it has to be set before typing.
void App::Sync()
{
    XSync(m_d, False);
}

void App::Focus(Window w)
{
    XSetInputFocus(m_d, w, RevertToParent, CurrentTime);
    XSync(m_d, False);
}

void App::Click(int rootX, int rootY)
{
    XTestFakeMotionEvent(m_d, -1, rootX, rootY, CurrentTime);
    XSync(m_d, False);
    XTestFakeButtonEvent(m_d, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_d, 1, False, CurrentTime);
    XFlush(m_d);
}

void App::Drag(int fromX, int fromY, int toX, int toY)
{
    XTestFakeMotionEvent(m_d, -1, fromX, fromY, CurrentTime);
    XSync(m_d, False);
    XTestFakeButtonEvent(m_d, 1, True, CurrentTime);
    constexpr int kSteps = 4;
    // Multiplying before dividing makes the last step land exactly on the target: from 0 to 10 the
    // steps are 2, 5, 7, 10.
    for (int i = 1; i <= kSteps; ++i)
        XTestFakeMotionEvent(m_d, -1, fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps,
                             CurrentTime);
    XTestFakeButtonEvent(m_d, 1, False, CurrentTime);
    XFlush(m_d);
}

void App::Key(const char* keysymName, bool ctrl)
{
    const KeySym sym = XStringToKeysym(keysymName);
    const KeyCode code = XKeysymToKeycode(m_d, sym);
    if (!code)
        Fail(std::string("no key for ") + keysymName);
    // A keysym that is not on the key's unshifted level is taken to need Shift: for "A" that level
    // usually gives "a", so Shift is held around the press.
    const bool shift = XkbKeycodeToKeysym(m_d, code, 0, 0) != sym;
    const KeyCode shiftCode = XKeysymToKeycode(m_d, XK_Shift_L);
    const KeyCode ctrlCode = XKeysymToKeycode(m_d, XK_Control_L);
    if (ctrl)
        XTestFakeKeyEvent(m_d, ctrlCode, True, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(m_d, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(m_d, code, True, CurrentTime);
    XTestFakeKeyEvent(m_d, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(m_d, shiftCode, False, CurrentTime);
    if (ctrl)
        XTestFakeKeyEvent(m_d, ctrlCode, False, CurrentTime);
    XFlush(m_d);
}

void App::Type(const std::string& ascii)
{
    for (char c : ascii) {
        char name[2] = { c, 0 };
        const char* sym = name;
        switch (c) {
        case '/': sym = "slash"; break;
        case '.': sym = "period"; break;
        case '-': sym = "minus"; break;
        case '_': sym = "underscore"; break;
        case ' ': sym = "space"; break;
        case ':': sym = "colon"; break;
        default:
            // Letters and digits are their own keysym names; the cast keeps isalnum defined for
            // negative chars.
            if (!std::isalnum(static_cast<unsigned char>(c)))
                Fail(std::string("cannot type ") + c);
        }
        Key(sym);
        Sync();
    }
}

}  // namespace xb
