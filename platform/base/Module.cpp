#include "platform/base/Module.h"

#include "platform/base/Cp932.h"
#include "platform/base/HostPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ReadExecutablePath()
{
    // A path can be longer than PATH_MAX (folders made one below the
    // other); the link is read again into a larger buffer until it fits.
    std::string host(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", host.data(), host.size());
        if (n <= 0)
            return std::string();
        if (static_cast<size_t>(n) < host.size()) {
            host.resize(static_cast<size_t>(n));
            return Utf8ToCp932(host);
        }
        host.resize(host.size() * 2);
    }
}

const std::string& ExecutablePath()
{
    static const std::string path = ReadExecutablePath();
    return path;
}

// Read before main: once a package upgrade deletes or replaces the file
// under the running program, the link reads "<path> (deleted)".
const std::string& g_executablePathAtStart = ExecutablePath();

}  // namespace

CString GetModuleFilePath()
{
    return CString(ExecutablePath());
}

DWORD GetModuleFileNameA(HMODULE hModule, LPTSTR lpFilename, DWORD nSize)
{
    if (hModule != nullptr || nSize == 0)
        return 0;
    const std::string& path = ExecutablePath();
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
