#include "platform/base/HostPath.h"

#include "platform/base/CStdioFile.h"
#include "platform/base/Cp932.h"

#include "tests/platform/base/FileFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;

// Host names that CP932 holds only as other characters (the first two) or
// not at all (the rest): the program sees them as "～.txt", "－‖―￠￡￢.txt",
// "caf?", "na?ve.txt".
class HostNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(m_dir / "café");
        fs::create_directory(m_dir / "both");
        for (const char* name : { "plain.txt", "〜.txt", "−‖—¢£¬.txt", "café/Nukito.fnm", "naïve.txt",
                                  // Two names that reach the program alike.
                                  "naïve2.txt", "naëve2.txt",
                                  // The direct conversion of "〜" names the second.
                                  "both/〜.txt", "both/～.txt" })
            m_dir.Write(name, name);
    }

    // The program's path of a host name in the test directory.
    std::string ProgramPath(const std::string& utf8) const { return Utf8ToCp932(m_dir / utf8); }

    TempDir m_dir;
};

TEST_F(HostNames, APathNamesTheHostFileWhoseNameConvertsToItsBytes)
{
    struct Case {
        const char* name;  // as the host names it; the program holds its CP932 form
        const char* host;  // the host name the program's path resolves to
    };
    const Case cases[] = {
        { "plain.txt", "plain.txt" },
        { "〜.txt", "〜.txt" },
        { "−‖—¢£¬.txt", "−‖—¢£¬.txt" },
        { "café/Nukito.fnm", "café/Nukito.fnm" },
        // A file to be created goes into the folder that resolves.
        { "café/Nukito.fnm.new", "café/Nukito.fnm.new" },
        { "café/", "café/" },
        { "naïve.txt", "naïve.txt" },
        // Two entries that convert alike: the path names neither.
        { "naïve2.txt", "na?ve2.txt" },
        // From a missing component on, the direct conversion.
        { "gone/naïve.txt", "gone/na?ve.txt" },
        { "both/〜.txt", "both/～.txt" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveHostPath(ProgramPath(c.name)), m_dir / c.host) << c.name;

    const fs::path cwd = fs::current_path();
    fs::current_path(m_dir.Path());
    const std::string relative = ResolveHostPath(Utf8ToCp932("café/Nukito.fnm"));
    fs::current_path(cwd);
    EXPECT_EQ(relative, "café/Nukito.fnm");
}

// Names on disk in CP932 bytes, not UTF-8 ("名簿/リスト.txt"): the program's
// path of their very bytes names them, and so does the form with '?' for
// each byte UTF-8 lacks.
TEST_F(HostNames, ANameThatIsNotUtf8IsNamedByItsOwnBytes)
{
    const std::string folder = Utf8ToCp932("名簿");
    const std::string file = folder + "/" + Utf8ToCp932("リスト.txt");
    fs::create_directory(m_dir / folder);
    m_dir.Write(file, "ids");
    struct Case {
        const char* name;
        std::string program;
    };
    const Case cases[] = {
        {"its bytes", m_dir / file},
        {"as UTF-8 reads it", Utf8ToCp932(m_dir / file)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveHostPath(c.program), m_dir / file) << c.name;
}

TEST_F(HostNames, FilesOpenAndAreCreatedUnderTheNameThePathResolvesTo)
{
    auto read = [&](const std::string& name) {
        CStdioFile file;
        CString line;
        if (!file.Open(ProgramPath(name).c_str(), CStdioFile::modeRead | CStdioFile::typeText))
            return std::string("(cannot open)");
        file.ReadString(line);
        return line.Bytes();
    };
    auto write = [&](const std::string& name, const char* text) {
        CStdioFile file;
        if (!file.Open(ProgramPath(name).c_str(), CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeText))
            return false;
        file.WriteString(text);
        file.Close();
        return true;
    };
    EXPECT_EQ(read("〜.txt"), "〜.txt");
    EXPECT_EQ(read("café/Nukito.fnm"), "café/Nukito.fnm");
    EXPECT_EQ(read("naïve2.txt"), "(cannot open)");

    EXPECT_TRUE(write("café/new.txt", "new"));
    EXPECT_EQ(m_dir.Read("café/new.txt"), "new");
    // An existing file is the one replaced, not a new one beside it.
    EXPECT_TRUE(write("naïve.txt", "replaced"));
    EXPECT_EQ(m_dir.Read("naïve.txt"), "replaced");
    EXPECT_FALSE(fs::exists(m_dir / "na?ve.txt"));
    EXPECT_FALSE(fs::exists(m_dir / "caf?"));

    CFileException error;
    CStdioFile file;
    EXPECT_FALSE(file.Open(ProgramPath("gone/x.txt").c_str(), CStdioFile::modeCreate | CStdioFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::badPath);
}

}  // namespace
