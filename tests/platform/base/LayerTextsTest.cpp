#include "platform/base/Cp932.h"
#include "platform/base/LayerTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A character the code page lacks would be shown as '?': every text of the
// table comes back from CP932 as it was written, and none is left empty.
TEST(LayerTexts, EveryTextHasItsCp932Form)
{
    for (unsigned i = 0; i < layertext::kCount; ++i) {
        const auto id = static_cast<layertext::Id>(i);
        const std::string utf8 = layertext::Utf8(id);
        EXPECT_FALSE(utf8.empty()) << i;
        EXPECT_EQ(Cp932ToUtf8(layertext::Cp932(id)), utf8) << i;
    }
}

}  // namespace
