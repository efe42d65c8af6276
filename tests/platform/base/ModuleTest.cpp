/*
 * Checks the path the program is told it runs from, against /proc/self/exe for this test binary
 * and, for an executable changed while running, through a separate probe program started from a
 * copy.
 */
#include "platform/base/Module.h"

#include "tests/platform/base/FileFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

TEST(GetModuleFileNameA, GivesTheRunningExecutable)
{
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    char path[_MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (exe.size() >= sizeof path)
        GTEST_SKIP() << "the test binary's path is longer than the buffer: " << exe;
    EXPECT_EQ(std::string(path), exe);
    EXPECT_EQ(n, exe.size());
}

TEST(GetModuleFileNameA, CutsAPathThatDoesNotFit)
{
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // Room for seven characters and the terminator; the count returned is expected to leave the
    // terminator out.
    char path[8];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    EXPECT_EQ(std::string(path), exe.substr(0, 7));
    EXPECT_EQ(n, 7u);
}

TEST(GetModuleFileNameA, KeepsThePathOfAnExecutableRemovedOrReplacedWhileItRuns)
{
    namespace fs = std::filesystem;
    for (const char* change : {"remove", "replace"}) {
        fixtures::TempDir dir;
        const std::string copy = dir / "probe";
        fs::copy_file(MODULE_PATH_PROBE, copy);
        // The probe renames this file over its own copy for "replace"; for "remove" it stays
        // unused.
        fs::copy_file(MODULE_PATH_PROBE, copy + ".new");
        // Quoted for the shell that popen runs.
        const std::string command = "'" + copy + "' " + change + " '" + copy + "'";
        std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
        ASSERT_TRUE(out) << command;
        std::string printed;
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out.get())) > 0;)
            printed.append(buffer, n);
        // Released first, so that the stream is closed once and the exit status can be seen: the
        // probe ends with 2, 3 or 4 when a step of its own fails.
        EXPECT_EQ(0, ::pclose(out.release())) << change;
        EXPECT_EQ(copy, printed) << change;
    }
}

}  // namespace
