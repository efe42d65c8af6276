/*
 * Runs tables of cases through IsLeadByte and _splitpath, each row holding an input and what must
 * come out. The CP932 bytes are written as hex escapes, so what is tested does not depend on the
 * encoding of this source.
 */
#include "platform/base/Mbcs.h"
#include "platform/base/Types.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsLeadByte, MatchesTheCodePageTable)
{
    struct Case {
        unsigned char byte;
        bool lead;
    };
    // The rows sit at the edges of the two lead ranges: 0x81 to 0x9F and 0xE0 to 0xFC lead, while
    // their neighbours 0x80, 0xA0, 0xDF and 0xFD do not.
    const Case cases[] = {
        {0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false}, {0x81, true},
        {0x9F, true},  {0xA0, false}, {0xB1, false}, {0xDF, false}, {0xE0, true},
        {0xFC, true},  {0xFD, false}, {0xFF, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLeadByte(c.byte), c.lead) << std::hex << int(c.byte);
}

TEST(SplitPath, SplitsOnBothSeparatorsButNotOnATrailByte)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* fname;
        const char* ext;
    };
    const Case cases[] = {
        {"/opt/tools/nukito", "/opt/tools/", "nukito", ""},
        {"/opt/tools/NKTO.EXE", "/opt/tools/", "NKTO", ".EXE"},
        {"C:\\TOOLS\\X.EXE", "C:\\TOOLS\\", "X", ".EXE"},
        {"/a.b/c", "/a.b/", "c", ""},
        {"/a/c.tar.gz", "/a/", "c.tar", ".gz"},
        {"nukito", "", "nukito", ""},
        {"/", "/", "", ""},
        // 0x95 0x5C is one character; its 0x5C separates nothing.
        {"/opt/\x95\x5C/nukito", "/opt/\x95\x5C/", "nukito", ""},
        {"/opt/\x95\x5C", "/opt/", "\x95\x5C", ""},
        {"/opt/\x95\x5C\x95\x5C.fnm", "/opt/", "\x95\x5C\x95\x5C", ".fnm"},
        // A lone lead byte at the end takes no terminator with it.
        {"/opt/a\x95", "/opt/", "a\x95", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that the empty string expected below shows the call wrote it.
        char drive[_MAX_DRIVE] = "?";
        char dir[_MAX_DIR];
        char fname[_MAX_FNAME];
        char ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, "") << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
}

TEST(SplitPath, AcceptsNullOutputs)
{
    // Only the folder is asked for: the call has to pass over the three null outputs and still
    // fill this one.
    char dir[_MAX_DIR];
    _splitpath("/x/y.z", nullptr, dir, nullptr, nullptr);
    EXPECT_STREQ(dir, "/x/");
}

}  // namespace
