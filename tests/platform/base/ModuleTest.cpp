#include "platform/base/Module.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    char path[8];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    EXPECT_EQ(std::string(path), exe.substr(0, 7));
    EXPECT_EQ(n, 7u);
}

} // namespace
