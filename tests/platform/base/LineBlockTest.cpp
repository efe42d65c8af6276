#include "platform/base/LineBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Enough room asked for that blocks made ahead on another thread are taken
// one after another, in sizes that leave a block's end unused: each place
// lies inside its own block, keeps its bytes, and counts as one use of it.
TEST(LineBlockWriter, PlacesAcrossBlocksMadeAheadKeepTheirBytesAndUses)
{
    struct Case {
        size_t size;
        size_t count;
    };
    const Case cases[] = {
        { 40, 200000 },                    // lines as a roster has them, some four blocks
        { lineblock::kLargest, 200 },      // the largest room, a few to a block
        { 1, 3 },                          // a short file: one block, none made ahead
    };
    for (const Case& c : cases) {
        struct Placed {
            char* bytes;
            lineblock::Block* block;
        };
        std::vector<Placed> placed;
        std::map<lineblock::Block*, std::uint32_t> uses;
        {
            lineblock::Writer writer;
            for (size_t i = 0; i < c.count; ++i) {
                lineblock::Block* block = nullptr;
                char* bytes = writer.Place(c.size, &block);
                ASSERT_EQ(lineblock::BlockOf(bytes), block) << c.size << " bytes, place " << i;
                ASSERT_LE(bytes + c.size + lineblock::kReadable, reinterpret_cast<char*>(block) + lineblock::kBlockSize);
                std::memset(bytes, static_cast<int>('a' + i % 26), c.size);
                placed.push_back({ bytes, block });
                ++uses[block];
            }
            writer.Drop();
        }
        EXPECT_LE((c.size * c.count + lineblock::kBlockSize - 1) / lineblock::kBlockSize, uses.size()) << c.size << " bytes";
        for (const auto& [block, n] : uses) {
            EXPECT_EQ(n, block->refs.load()) << c.size << " bytes";
            EXPECT_FALSE(block->frozen.load());
        }
        for (size_t i = 0; i < placed.size(); ++i) {
            const std::string want(c.size, static_cast<char>('a' + i % 26));
            ASSERT_EQ(want, std::string(placed[i].bytes, c.size)) << c.size << " bytes, place " << i;
        }
        for (const Placed& p : placed)
            lineblock::Release(p.block);
    }
}

// Strings may give up their block on any thread while the writer still
// places into it: the block lives on until the writer and the last string
// have let it go, however many uses the writer counted ahead.
TEST(LineBlockWriter, ABlockWhoseStringsAreAllReleasedLivesWhileTheWriterFillsIt)
{
    lineblock::Writer writer;
    lineblock::Block* first = nullptr;
    std::vector<char*> early;
    for (int i = 0; i < 10; ++i) {
        lineblock::Block* block = nullptr;
        early.push_back(writer.Place(8, &block));
        first = block;
        lineblock::Release(block);
    }
    // Still writable: an unmapped block would fault here, and under the
    // address sanitizer its reuse would be reported.
    lineblock::Block* block = nullptr;
    char* later = writer.Place(8, &block);
    ASSERT_EQ(first, block);
    std::memcpy(later, "ABC12345", 8);
    std::memcpy(early.front(), "KQR70315", 8);
    writer.Drop();
    EXPECT_EQ(1u, block->refs.load());
    EXPECT_EQ(0, std::memcmp(later, "ABC12345", 8));
    lineblock::Release(block);
}

}  // namespace
