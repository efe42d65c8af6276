#include "platform/base/Module.h"

#include "platform/base/Cp932.h"

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

DWORD GetModuleFileNameA(HMODULE hModule, LPTSTR lpFilename, DWORD nSize)
{
    if (hModule != nullptr || nSize == 0)
        return 0;
    char host[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", host, sizeof host - 1);
    if (n <= 0)
        return 0;
    std::string path = Utf8ToCp932(std::string_view(host, static_cast<size_t>(n)));
    size_t stored = path.size() < nSize ? path.size() : nSize - 1;
    std::memcpy(lpFilename, path.data(), stored);
    lpFilename[stored] = '\0';
    return static_cast<DWORD>(stored);
}
