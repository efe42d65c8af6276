/*
 * Checks that a file too large for the dialog's list is refused as a read error while one just
 * within the limit still loads. Each case pairs two such files, built from line lengths alone, and
 * takes one dialog through four loads: the oversized file at start-up, a small file, the oversized
 * one again and the one at the limit. What the dialog shows is gathered while it is up and
 * compared after it has closed.
 */
#include "DialogFixture.h"

#include "platform/base/LineBlock.h"
#include "res/ResourceIds.h"

#include <climits>
#include <string>
#include <vector>

namespace {

using ListLimitsTest = DialogTest;

// A file of ID-first lines of these lengths: the layout makes each two
// bytes longer, in the bytes the reader keeps spare for it.
std::string LinesOf(const std::vector<size_t>& lengths)
{
    std::string bytes;
    int n = 0;
    for (size_t length : lengths) {
        // The ID and its space take nine bytes, so a length below 9 would cut the ID. The length
        // leaves out the line end, and the running number keeps the lines distinct: KQR70000,
        // KQR70001 and so on.
        std::string line = "KQR" + std::to_string(70000 + n++) + " ";
        line.resize(length, 'x');
        bytes += line + "\r\n";
    }
    return bytes;
}

std::vector<size_t> Repeat(size_t length, size_t count)
{
    return std::vector<size_t>(count, length);
}

struct LimitCase {
    const char* name;
    // In order: blocks, lines too long for a block, lines in all. {2047, 2, INT_MAX} holds the
    // lines of 70,000 and 100,000 bytes; a third long one, of 65,536, is past it.
    lineblock::ListLimits limits;
    std::vector<size_t> atLimit;  // a file whose lines the list just holds
    std::vector<size_t> past;     // and one a line past
};

TEST_F(ListLimitsTest, AFilePastALimitOfTheListIsAReadErrorAtStartAndOnAChange)
{
    // A block of 2 MiB takes 31 lines of 65,533 bytes.
    const LimitCase cases[] = {
        {"lines", {2047, 1u << 21, 3}, Repeat(20, 3), Repeat(20, 4)},
        {"blocks", {1, 1u << 21, INT_MAX}, Repeat(65533, 31), Repeat(65533, 32)},
        {"the longest lines a block takes lie with the others",
         {1, 0, INT_MAX}, {20, 65535, 20, 65534, 20}, {20, 65535, 20, 65536}},
        {"lines too long for a block", {2047, 2, INT_MAX}, {70000, 20, 100000}, {70000, 20, 100000, 65536}},
    };
    const std::string small = WriteIdFile("small.txt", "Ota OTA00001\n");
    for (const LimitCase& c : cases) {
        const std::string at = PathIn("at-limit.txt");
        const std::string past = PathIn("past-limit.txt");
        WriteBytes(at, LinesOf(c.atLimit));
        WriteBytes(past, LinesOf(c.past));
        WriteRecord(past);
        // Set before the dialog runs, because the load at start-up must already meet the limit.
        lineblock::SetListLimitsForTesting(&c.limits);

        CNukitoDlg dlg;
        td::MessageBoxInfo atStart, onChange, atLimit;
        std::vector<std::string> rowsAtStart, rowsOfSmall, rowsAfterChange;
        size_t rowsAtLimit = 0;
        std::string fileField, fileFieldAfterChange;
        INT_PTR result = RunDialogAfterReport(dlg, atStart, [&] {
            rowsAtStart = td::ListRows(IDC_ID_LIST);
            fileField = td::ControlText(IDC_FILE_NAME);
            // One known row in the list lets the next, failing change show that it keeps the
            // previous file rather than emptying the list.
            td::WhileModal([] { td::Click(IDC_CHANGE_FILE); }, [&] { td::AcceptFileChooser(small); });
            rowsOfSmall = td::ListRows(IDC_ID_LIST);
            onChange = ChooseFileExpectingReport(past);
            rowsAfterChange = td::ListRows(IDC_ID_LIST);
            fileFieldAfterChange = td::ControlText(IDC_FILE_NAME);
            // No report is expected here, so the returned box must have open false.
            atLimit = ChooseFileExpectingReport(at);
            rowsAtLimit = td::ListRows(IDC_ID_LIST).size();
            td::PressKey(td::Key::Escape);
        });
        lineblock::SetListLimitsForTesting();

        EXPECT_EQ(atStart.text, GenericReport(past)) << c.name;
        EXPECT_EQ(atStart.icon, td::Icon::Stop) << c.name;
        EXPECT_EQ(rowsAtStart, std::vector<std::string>{}) << c.name;
        EXPECT_EQ(fileField, "") << c.name;
        EXPECT_EQ(rowsOfSmall, std::vector<std::string>{ "Ota OTA00001" }) << c.name;
        EXPECT_TRUE(onChange.open) << c.name;
        EXPECT_EQ(onChange.text, GenericReport(past)) << c.name;
        EXPECT_EQ(rowsAfterChange, rowsOfSmall) << c.name;
        EXPECT_EQ(fileFieldAfterChange, small) << c.name;
        EXPECT_FALSE(atLimit.open) << c.name << ": " << atLimit.text;
        EXPECT_EQ(rowsAtLimit, c.atLimit.size()) << c.name;
        EXPECT_EQ(RecordAsUtf8(), at) << c.name;
        EXPECT_EQ(result, IDCANCEL) << c.name;
    }
}

}  // namespace
