#include "platform/gui/Afx.h"
#include "platform/gui/testing/TestDriver.h"
#include "tests/platform/gui/TestResources.h"

#include <gtest/gtest.h>

namespace td = testdriver;

namespace {

TEST(Dialog, Smoke)
{
    CDialog dlg(IDD_TEST);
    INT_PTR result = 0;
    td::Rect geometry;
    EXPECT_TRUE(td::WhileModal([&] { result = dlg.DoModal(); }, [&] {
        geometry = td::TopWindowGeometry();
        td::PressKey(td::Key::Enter);
    }));
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(327, geometry.width);
    EXPECT_EQ(394, geometry.height);
}

}  // namespace
