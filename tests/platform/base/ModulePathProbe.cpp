// Run from a copy of itself: removes or replaces that copy, as a package
// upgrade does under a running program, then prints the path the program
// is told it runs from.
#include "platform/base/Module.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    // "remove" or "replace"; the replacement is the file named beside it.
    if (std::strcmp(argv[1], "remove") == 0 ? ::unlink(argv[2]) != 0
                                            : ::rename((std::string(argv[2]) + ".new").c_str(), argv[2]) != 0)
        return 3;
    char path[_MAX_PATH];
    if (GetModuleFileNameA(nullptr, path, sizeof path) == 0)
        return 4;
    std::fputs(path, stdout);
    return 0;
}
