/*
 * Sends messages straight to a target whose message map chains to that of its base, and compares
 * the text the handlers leave behind. The derived map is searched first, the base map only when
 * nothing there matched, and the search ends at the first match. A message that matches in neither
 * returns false and runs no handler.
 */
#include "platform/gui/Afx.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each handler writes its name, so a test sees which one ran.
class BaseTarget : public CCmdTarget {
public:
    std::string ran;
    void OnBaseClick() { ran += "base-click "; }
    void OnBaseDblclk() { ran += "base-dblclk "; }
    void OnPaint() { ran += "base-paint "; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseTarget, CCmdTarget)
    ON_BN_CLICKED(10, OnBaseClick)
    ON_LBN_DBLCLK(12, OnBaseDblclk)
    ON_WM_PAINT()
END_MESSAGE_MAP()

class DerivedTarget : public BaseTarget {
public:
    void OnFirst() { ran += "first "; }
    void OnSecond() { ran += "second "; }
    void OnSelchange() { ran += "selchange "; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedTarget, BaseTarget)
    ON_BN_CLICKED(10, OnFirst)
    ON_BN_CLICKED(10, OnSecond)
    ON_LBN_SELCHANGE(10, OnSelchange)
END_MESSAGE_MAP()

TEST(MessageMap, FirstMatchingEntryOfTheClassThenOfItsBases)
{
    struct Case {
        UINT message;
        WPARAM wParam;
        bool handled;
        const char* ran;
    };
    // Id 10 with BN_CLICKED stands twice in the derived map and once in the base, yet only OnFirst
    // runs. The id is the low word and the code the high one: 10 with LBN_SELCHANGE, which is 1,
    // gives 0x1000A.
    const Case cases[] = {
        {WM_COMMAND, MAKEWPARAM(10, BN_CLICKED), true, "first "},
        {WM_COMMAND, MAKEWPARAM(10, LBN_SELCHANGE), true, "selchange "},
        {WM_COMMAND, MAKEWPARAM(12, LBN_DBLCLK), true, "base-dblclk "},
        {WM_PAINT, 0, true, "base-paint "},
        // Both the id and the notification code must match.
        {WM_COMMAND, MAKEWPARAM(12, BN_CLICKED), false, ""},
        {WM_COMMAND, MAKEWPARAM(11, BN_CLICKED), false, ""},
        {WM_SYSCOMMAND, 0x0010, false, ""},
    };
    for (const Case& c : cases) {
        DerivedTarget target;
        LRESULT result = -7;
        EXPECT_EQ(c.handled, target.OnWndMsg(c.message, c.wParam, 0, &result)) << c.message << " " << c.wParam;
        EXPECT_EQ(c.ran, target.ran) << c.message << " " << c.wParam;
    }
}

}  // namespace
