/*
 * Serves the layer's own texts from one constant table, indexed directly by id. Utf8 returns a
 * pointer into that table, and Cp932 converts the same text anew on each call. A compile-time
 * check stops the build when table and enum disagree.
 */
#include "platform/base/LayerTexts.h"

#include "platform/base/Cp932.h"

#include <iterator>

namespace layertext {

namespace {

struct Entry {
    Id id;
    const char* utf8;
};

constexpr Entry kTexts[] = {
    {kFileAccessDenied, "%1 へのｱｸｾｽは拒否されました。"},
    {kFileSharingViolation, "%1 へのｱｸｾｽ中に共有違反が発生しました。"},
    {kFileBadPath, "%1 は無効なﾊﾟｽです。"},
    {kFileHardIo, "%1 へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。"},
    {kFileDiskFull, "%1 へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。"},
    {kFileGeneric, "%1 へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。"},
    {kUntitledFile, "無題のﾌｧｲﾙ"},
    {kMenuRestore, "元のサイズに戻す(&R)"},
    {kMenuMove, "移動(&M)"},
    {kMenuSize, "サイズ変更(&S)"},
    {kMenuMinimise, "最小化(&N)"},
    {kMenuMaximise, "最大化(&X)"},
    {kMenuClose, "閉じる(&C)\tAlt+F4"},
    {kHelpFailed, "ﾍﾙﾌﾟの起動に失敗しました。"},
    {kErrorCaption, "エラー"},
};

// The table is looked up by position: every id has its entry, in order.
constexpr bool InIdOrder()
{
    for (unsigned i = 0; i < std::size(kTexts); ++i) {
        if (kTexts[i].id != i)
            return false;
    }
    // Catches entries missing at the end, which the loop alone lets through: without the last of
    // the 15, the other 14 still match their positions.
    return std::size(kTexts) == kCount;
}
static_assert(InIdOrder(), "one entry per id, in the order of the ids");

}  // namespace

const char* Utf8(Id id)
{
    // kCount and anything above it give an empty string rather than a null pointer.
    return id < kCount ? kTexts[id].utf8 : "";
}

std::string Cp932(Id id)
{
    return Utf8ToCp932(Utf8(id));
}

}  // namespace layertext
