// A file's path as each way of naming one hands it to the dialog: the
// command line, a drop and the chooser. A path the one-line record cannot
// hold back is refused with the file-error report; any other opens, however
// long, except where the chooser's own buffer ends it.

#include "DialogFixture.h"

#include "platform/base/Cp932.h"
#include "res/ResourceIds.h"

#include <climits>
#include <cstdio>
#include <filesystem>

namespace {

enum class Source { CommandLine, Drop, Chooser };

const char* NameOf(Source s)
{
    return s == Source::CommandLine ? "CommandLine" : s == Source::Drop ? "Drop" : "Chooser";
}

class FilePathTest : public DialogTest, public ::testing::WithParamInterface<Source> {
protected:
    // The dialog starts on file A; the record holds a second line, so that
    // a rewrite shows.
    void StartOnA()
    {
        m_a = WriteIdFile("a.txt", kIdFirstFile);
        WriteBytes(RecordPath(), Utf8ToCp932(m_a) + "\r\nleftover");
    }
    // A path in the test's folder of exactly `bytes` bytes, its folders made.
    std::string PathOfLength(size_t bytes)
    {
        std::string path = m_dir;
        while (path.size() + 1 + 250 < bytes) {
            path += "/" + std::string(200, 'd');
            std::filesystem::create_directory(path);
        }
        path += "/";
        return path + std::string(bytes - path.size() - 4, 'f') + ".txt";
    }
    struct Shown {
        td::MessageBoxInfo report;
        std::vector<std::string> rows;
        std::string fileField;
    };
    // Names `path` by the source once the dialog runs on file A.
    Shown Open(const std::string& path)
    {
        Shown shown;
        CNukitoDlg dlg;
        auto look = [&] {
            td::ProcessEvents();
            shown.rows = td::ListRows(IDC_ID_LIST);
            shown.fileField = td::ControlText(IDC_FILE_NAME);
            td::PressKey(td::Key::Escape);
        };
        switch (GetParam()) {
        case Source::CommandLine:
            // The report of the file opened from the dialog's loop opens
            // inside the dialog, as its second window.
            td::GiveCommandLineFile(path);
            AfxGetApp()->m_pMainWnd = &dlg;
            td::WhileModals([&] { dlg.DoModal(); }, {look, [&] {
                                                         shown.report = td::ActiveMessageBox();
                                                         td::PressMessageBoxOk();
                                                     }});
            AfxGetApp()->m_pMainWnd = nullptr;
            break;
        case Source::Drop:
            RunDialog(dlg, [&] {
                td::WhileModal(
                    [&] {
                        td::DropUrls({FileUrl(path)});
                        td::ProcessEvents();
                    },
                    [&] {
                        shown.report = td::ActiveMessageBox();
                        td::PressMessageBoxOk();
                    });
                look();
            });
            break;
        case Source::Chooser:
            RunDialog(dlg, [&] {
                shown.report = ChooseFileExpectingReport(path);
                look();
            });
            break;
        }
        return shown;
    }
    std::string m_a;
};

std::string Visible(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return out.size() > 60 ? out.substr(0, 60) + "... (" + std::to_string(out.size()) + " bytes)" : out;
}

// A line feed in a name would end the record's line, and a carriage return
// before it would go with it: the next start would open another file. No
// longer path than the system's can be read back either.
TEST_P(FilePathTest, APathTheRecordCannotHoldIsRefusedWithTheReport)
{
    struct Case {
        std::string path;
        // The chooser hands it back: it fits the chooser's buffer, and is
        // more than the blanks a typed name is trimmed of.
        bool chooserGives;
    };
    StartOnA();
    const Case cases[] = {
        {PathIn("new\nline.txt"), true},
        {PathIn("new\r\nline.txt"), true},
        {PathIn("ends in\r"), true},
        {PathIn("\n"), false},
        {PathOfLength(PATH_MAX), false},
    };
    for (const Case& c : cases) {
        if (c.path.size() < PATH_MAX)
            WriteBytes(c.path, "Ueno UEN00001\n");
        StartOnA();
        const std::string recordBefore = *ReadBytes(RecordPath());
        const bool reaches = GetParam() != Source::Chooser || c.chooserGives;

        const Shown shown = Open(c.path);

        EXPECT_EQ(shown.report.open, reaches) << Visible(c.path);
        if (reaches) {
            EXPECT_EQ(shown.report.text, GenericReport(c.path)) << Visible(c.path);
        }
        EXPECT_EQ(shown.rows, IdFirstRows()) << Visible(c.path);
        EXPECT_EQ(shown.fileField, m_a) << Visible(c.path);
        EXPECT_EQ(ReadBytes(RecordPath()), recordBefore) << Visible(c.path);
    }
}

// Only the chooser hands its path back through a buffer of 260 bytes.
TEST_P(FilePathTest, APathOf260BytesOrMoreOpensExceptFromTheChooser)
{
    for (size_t bytes : {size_t{260}, size_t{1000}, size_t{PATH_MAX - 1}}) {
        StartOnA();
        const std::string path = PathOfLength(bytes);
        ASSERT_EQ(path.size(), bytes);
        WriteBytes(path, "Ueno UEN00001\n");
        const std::string recordBefore = *ReadBytes(RecordPath());
        const bool opens = GetParam() != Source::Chooser;

        const Shown shown = Open(path);

        EXPECT_FALSE(shown.report.open) << bytes << ": " << shown.report.text;
        EXPECT_EQ(shown.rows, opens ? std::vector<std::string>{"Ueno UEN00001"} : IdFirstRows()) << bytes;
        EXPECT_EQ(shown.fileField, opens ? path : m_a) << bytes;
        EXPECT_EQ(ReadBytes(RecordPath()), opens ? path : recordBefore) << bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, FilePathTest,
                         ::testing::Values(Source::CommandLine, Source::Drop, Source::Chooser),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

}  // namespace
