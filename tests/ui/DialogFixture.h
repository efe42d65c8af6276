#pragma once

// The main dialog's tests run the real dialog on the offscreen platform. The
// program finds its record beside its executable, here the test executable,
// so every test starts without one there and leaves none behind; ID files go
// into a temporary directory of each test.

#include "platform/gui/testing/TestDriver.h"
#include "ui/NukitoDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace td = testdriver;

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::string ExeDir();
    static std::string RecordPath();
    static std::string ExeName();

    static void WriteBytes(const std::string& path, const std::string& bytes);
    static std::optional<std::string> ReadBytes(const std::string& path);

    // A file in this test's directory holding the UTF-8 text as CP932 bytes.
    std::string WriteIdFile(const std::string& name, const std::string& utf8);
    std::string PathIn(const std::string& name) const { return m_dir + "/" + name; }

    // The record as the program writes it: the path's CP932 bytes alone.
    static void WriteRecord(const std::string& utf8Path);
    static std::optional<std::string> RecordAsUtf8();

    // Runs the dialog modally with the script inside; DoModal's result.
    static INT_PTR RunDialog(CNukitoDlg& dlg, const std::function<void()>& script);
    // Runs the dialog whose start-up ends in a report: stores the report,
    // presses its OK, then runs the script inside the dialog.
    static INT_PTR RunDialogAfterReport(CNukitoDlg& dlg, td::MessageBoxInfo& report,
                                        const std::function<void()>& script);
    // Runs the script and expects it to open a message box; returns what
    // the box showed and presses its OK.
    static td::MessageBoxInfo ExpectMessageBox(const std::function<void()>& trigger);

    // Clicks the change-file button, accepts the chooser with the name and
    // returns the report the change ended in; open is false when none came.
    static td::MessageBoxInfo ChooseFileExpectingReport(const std::string& name);

    // Runs the current test again in a child process whose environment has
    // `childVar` set (and the user's record folder below the executable's,
    // never the real one), and `moreEnv` ("NAME=value"). `prepare` runs in the child first; when it fails
    // the child exits with kChildSkipped. Returns the child's exit status,
    // or -1 when it died.
    static int RunAgainInChild(const char* childVar, const std::function<bool()>& prepare,
                               const std::vector<std::string>& moreEnv = {});
    static constexpr int kChildSkipped = 77;

    // The generic read-error report for a path.
    static std::string GenericReport(const std::string& path);

    std::string m_dir;
    std::string m_startDir;
};

// Lines of a small ID-first file and how the list shows them, sorted. The
// order is the same whether the list compares letters with or without case.
extern const char kIdFirstFile[];
const std::vector<std::string>& IdFirstRows();

// A file manager's address for a local path: UTF-8, percent-encoded.
std::string FileUrl(const std::string& path);
