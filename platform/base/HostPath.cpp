#include "platform/base/HostPath.h"

#include "platform/base/TextEncoding.h"

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {

enum class Match { None, One, Several };

// The entry of `dir` whose name converts to `component`.
Match FindEntry(const std::string& dir, std::string_view component, std::string& name)
{
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
    if (!d)
        return Match::None;
    Match match = Match::None;
    while (const dirent* entry = ::readdir(d.get())) {
        const std::string_view entryName(entry->d_name);
        if (entryName == "." || entryName == ".." || Utf8ToCp932(entryName) != component)
            continue;
        if (match == Match::One)
            return Match::Several;
        name = entryName;
        match = Match::One;
    }
    return match;
}

// Of all the characters outside ASCII, only the stand-in for one the code
// page lacks, the yen sign and the overline convert to single ASCII bytes
// ('?', 0x5C, 0x7E): a name of other ASCII bytes can be no entry's but its
// own, and its folder need not be read (a record looked for beside an
// installed program would read all of /usr/bin at every start).
bool NamesOnlyItself(std::string_view component)
{
    for (const char c : component) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || b == '?' || b == 0x5C || b == 0x7E)
            return false;
    }
    return true;
}

}  // namespace

std::string ResolveHostPath(std::string_view path)
{
    std::string host;
    size_t start = 0;
    if (!path.empty() && path[0] == '/') {
        host = "/";
        start = 1;
    }
    bool looking = true;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(start, end - start);
        std::string name = Cp932ToUtf8(component);
        if (looking && !component.empty() && component != "." && component != "..") {
            struct stat st {};
            // A name that is not UTF-8 is already in the code page: the
            // entry of those very bytes is the one.
            if (::lstat((host + name).c_str(), &st) != 0 && ValidUtf8Prefix(component) < component.size()
                && ::lstat((host + std::string(component)).c_str(), &st) == 0) {
                name = component;
            } else if (::lstat((host + name).c_str(), &st) != 0) {
                std::string found;
                switch (NamesOnlyItself(component) ? Match::None : FindEntry(host, component, found)) {
                case Match::One:
                    name = found;
                    break;
                case Match::None:
                    looking = false;
                    break;
                case Match::Several:
                    return Cp932ToUtf8(path);
                }
            }
        }
        host += name;
        if (end == path.size())
            break;
        host += '/';
        start = end + 1;
    }
    return host;
}
