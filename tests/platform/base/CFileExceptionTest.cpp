/*
 * Checks the two ends of a file error: an errno value is turned into a cause, and the cause
 * together with the path gives the Japanese message shown to the user. The message is held in
 * CP932, so the tests either convert it to UTF-8 before comparing or compare the raw bytes.
 */
#include "platform/base/CFileException.h"
#include "platform/base/Cp932.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(CFileException, HasOneTextPerCause)
{
    struct Case {
        int cause;
        const char* text;
    };
    // The cause none has no text of its own and shares the one for generic.
    const Case cases[] = {
        {CFileException::accessDenied, "/opt/表/Nukito.fnm へのｱｸｾｽは拒否されました。"},
        {CFileException::sharingViolation, "/opt/表/Nukito.fnm へのｱｸｾｽ中に共有違反が発生しました。"},
        {CFileException::badPath, "/opt/表/Nukito.fnm は無効なﾊﾟｽです。"},
        {CFileException::hardIO, "/opt/表/Nukito.fnm へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。"},
        {CFileException::diskFull, "/opt/表/Nukito.fnm へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。"},
        {CFileException::generic, "/opt/表/Nukito.fnm へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。"},
        {CFileException::none, "/opt/表/Nukito.fnm へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。"},
    };
    for (const Case& c : cases) {
        // In CP932 表 is 0x95 0x5C, and its trail byte equals a backslash; the path must still
        // reach the message unchanged.
        CFileException e(c.cause, "/opt/\x95\x5C/Nukito.fnm");
        EXPECT_EQ(Cp932ToUtf8(e.GetErrorMessage().Bytes()), c.text) << c.cause;
    }
}

TEST(CFileException, NamesAnEmptyPathUntitled)
{
    CFileException e(CFileException::badPath, "");
    // 無題のﾌｧｲﾙ は無効なﾊﾟｽです。
    EXPECT_EQ(e.GetErrorMessage().Bytes(),
              "\x96\xB3\x91\xE8\x82\xCC\xCC\xA7\xB2\xD9 \x82\xCD\x96\xB3\x8C\xF8\x82\xC8\xCA\xDF\xBD\x82\xC5\x82\xB7\x81\x42");
}

TEST(CFileException, ReplacesOnlyThePlaceholderOnce)
{
    // A path that itself holds %1 stays as it is.
    CFileException e(CFileException::generic, "/tmp/%1");
    // Substituting again in the finished text would find the %1 that came with the path.
    EXPECT_EQ(Cp932ToUtf8(e.GetErrorMessage().Bytes()), "/tmp/%1 へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。");
}

TEST(CFileException, TakesTheCauseFromErrno)
{
    struct Case {
        int err;
        int cause;
    };
    // Several errno values share a cause, and those without a closer match, here EINVAL and
    // EMFILE, become generic. EWOULDBLOCK is what a non-blocking flock reports when another holder
    // has the lock.
    const Case cases[] = {
        {EACCES, CFileException::accessDenied},     {EPERM, CFileException::accessDenied},
        {EROFS, CFileException::accessDenied},      {EISDIR, CFileException::accessDenied},
        {EWOULDBLOCK, CFileException::sharingViolation}, {ENOENT, CFileException::badPath},
        {ENOTDIR, CFileException::badPath},         {ENAMETOOLONG, CFileException::badPath},
        {EIO, CFileException::hardIO},              {ENOMEDIUM, CFileException::hardIO},
        {ENOSPC, CFileException::diskFull},         {EDQUOT, CFileException::diskFull},
        {EINVAL, CFileException::generic},          {EMFILE, CFileException::generic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileException::OsErrorToException(c.err), c.cause) << c.err;
}

}  // namespace
