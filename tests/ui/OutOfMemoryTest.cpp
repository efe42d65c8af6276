#include "DialogFixture.h"

#include "res/ResourceIds.h"
#include "tests/platform/base/FileFixtures.h"
#include "platform/list/SortBehind.h"

#include <cstdlib>
#include <fstream>
#include <sched.h>

namespace {

// The dialog runs in a child whose memory is limited: the test runs itself
// again with this variable set, and the child sets the limit once it has
// written its files.
constexpr char kChildVar[] = "NUKITO_UI_MEMORY_CHILD";

using OutOfMemoryTest = DialogTest;

TEST_F(OutOfMemoryTest, AFileWhoseLinesNeedMoreMemoryThanThereIsIsAReadError)
{
    if (!fixtures::kMemoryLimitHolds)
        GTEST_SKIP() << "an address-space limit does not hold under a sanitizer";
    if (!std::getenv(kChildVar)) {
        // Under an address-space limit each thread's own heap would count
        // its whole reservation (64 MB): with one heap for all threads the
        // limit is about the memory used. Qt paints with a thread per
        // processor, each with its stack: two processors keep that small on
        // any machine.
        const int status = RunAgainInChild(kChildVar, [] {
            cpu_set_t all, two;
            CPU_ZERO(&two);
            if (::sched_getaffinity(0, sizeof all, &all) == 0) {
                for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
                    if (CPU_ISSET(cpu, &all))
                        CPU_SET(cpu, &two);
                }
                ::sched_setaffinity(0, sizeof two, &two);
            }
            return true;
        }, { "MALLOC_ARENA_MAX=1" });
        ASSERT_GE(status, 0) << "the child died";
        EXPECT_EQ(status, 0) << "the child's test failed (its output is above)";
        return;
    }

    // The window's painting threads need their stacks: a large room, and a
    // file whose lines fit in it, but not with the room a load must leave.
    constexpr size_t kRoom = 384u << 20;
    const std::string big = PathIn("big.txt");
    {
        std::ofstream out(big, std::ios::binary);
        const std::string line = "KQR70315 " + std::string(4990, 'x') + "\r\n";
        for (size_t written = 0; written < kRoom / 3 * 2; written += line.size())
            out << line;
    }
    const std::string small = WriteIdFile("small.txt", "Ota OTA00001\n");
    WriteRecord(big);
    fixtures::LimitMemoryInChild(kRoom);

    CNukitoDlg dlg;
    td::MessageBoxInfo atStart, onChange;
    std::vector<std::string> rowsAtStart, rowsOfSmall, rowsAfterChange;
    std::string idField, fileField, fileFieldAfterChange;
    INT_PTR result = RunDialogAfterReport(dlg, atStart, [&] {
        rowsAtStart = td::ListRows(IDC_ID_LIST);
        idField = td::ControlText(IDC_ID_EDIT);
        fileField = td::ControlText(IDC_FILE_NAME);
        // The program runs on: another file loads, then the large one fails
        // again and leaves the other in place.
        td::WhileModal([] { td::Click(IDC_CHANGE_FILE); }, [&] { td::AcceptFileChooser(small); });
        rowsOfSmall = td::ListRows(IDC_ID_LIST);
        onChange = ChooseFileExpectingReport(big);
        rowsAfterChange = td::ListRows(IDC_ID_LIST);
        fileFieldAfterChange = td::ControlText(IDC_FILE_NAME);
        td::PressKey(td::Key::Escape);
    });

    EXPECT_EQ(atStart.text, GenericReport(big));
    EXPECT_EQ(atStart.icon, td::Icon::Stop);
    EXPECT_EQ(rowsAtStart, std::vector<std::string>{});
    EXPECT_EQ(idField, "");
    EXPECT_EQ(fileField, "");
    EXPECT_EQ(rowsOfSmall, std::vector<std::string>{ "Ota OTA00001" });
    EXPECT_TRUE(onChange.open);
    EXPECT_EQ(onChange.text, GenericReport(big));
    EXPECT_EQ(rowsAfterChange, rowsOfSmall);
    EXPECT_EQ(fileFieldAfterChange, small);
    EXPECT_EQ(dlg.m_strFile.Bytes(), small);
    EXPECT_EQ(RecordAsUtf8(), small);
    EXPECT_EQ(result, IDCANCEL);
}

// Memory that runs out after the file's first rows are shown (the rest is
// sorted behind them) is a read error of that file: its report, and an
// empty list.
TEST_F(OutOfMemoryTest, RunningOutBehindTheFirstRowsIsAReadErrorOfTheFileAndAnEmptyList)
{
    std::string utf8;
    for (int i = 0; i < 70000; ++i)
        utf8 += "KQR" + std::to_string(10000 + i) + " Ota\n";
    const std::string big = WriteIdFile("big.txt", utf8);
    WriteRecord(big);
    CNukitoDlg dlg;
    td::MessageBoxInfo report;
    std::vector<std::string> rows{ "not read" };
    std::string idField = "not read";
    // Else the sort behind may be done before the key, on a fast machine.
    listorder::SortBehind::HoldPlacingForTests(true);
    const INT_PTR result = RunDialog(dlg, [&] {
        listorder::SortBehind::FailNextForTests(listorder::SortBehind::Failure::Asked);
        report = ExpectMessageBox([&] {
            td::FocusControl(IDC_ID_LIST);
            td::PressKey(td::Key::End);
            for (int i = 0; i < 100 && !td::ActiveMessageBox().open; ++i)
                td::RunEventsFor(10);
        });
        rows = td::ListRows(IDC_ID_LIST);
        idField = td::ControlText(IDC_ID_EDIT);
        td::PressKey(td::Key::Escape);
    });
    listorder::SortBehind::FailNextForTests(listorder::SortBehind::Failure::None);
    listorder::SortBehind::HoldPlacingForTests(false);
    EXPECT_EQ(report.text, GenericReport(big));
    EXPECT_EQ(report.icon, td::Icon::Stop);
    EXPECT_EQ(rows, std::vector<std::string>{});
    EXPECT_EQ(idField, "");
    EXPECT_EQ(dlg.m_lines.GetSize(), 0);
    EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
