#include "platform/base/Module.h"

#include "platform/base/Cp932.h"
#include "platform/base/HostPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ReadExecutablePath()
{
    char host[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", host, sizeof host - 1);
    return n > 0 ? Utf8ToCp932(std::string_view(host, static_cast<size_t>(n))) : std::string();
}

// Read before main: once a package upgrade deletes or replaces the file
// under the running program, the link reads "<path> (deleted)".
const std::string g_executablePath = ReadExecutablePath();

}  // namespace

DWORD GetModuleFileNameA(HMODULE hModule, LPTSTR lpFilename, DWORD nSize)
{
    if (hModule != nullptr || nSize == 0)
        return 0;
    const std::string& path = g_executablePath;
    if (path.empty())
        return 0;
    size_t stored = path.size() < nSize ? path.size() : nSize - 1;
    std::memcpy(lpFilename, path.data(), stored);
    lpFilename[stored] = '\0';
    return static_cast<DWORD>(stored);
}

CString GetUserConfigDir()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string dir;
    if (config && config[0] == '/') {
        dir = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return CString();
        dir = std::string(home) + "/.config";
    }
    if (dir.back() != '/')
        dir += '/';
    return CString(Utf8ToCp932(dir));
}

bool PathExists(const CString& path)
{
    struct stat st {};
    return OnHostPath(path.View(), [&](const char* host) { return ::lstat(host, &st); }) == 0;
}

bool IsFolderReadOnly(const CString& dir)
{
    if (OnHostPath(dir.View(), [](const char* host) { return ::faccessat(AT_FDCWD, host, W_OK | X_OK, AT_EACCESS); }) == 0)
        return false;
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

int CreateFolders(const CString& dir)
{
    // Folders that exist keep their host names; the missing ones are made
    // under their direct conversion.
    const std::string path = ResolveHostPath(dir.View());
    for (size_t end = path.find('/', 1); ; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (end == std::string::npos)
            return 0;
    }
}
