#pragma once

#include "platform/base/Cp932.h"

#include <cerrno>
#include <string>
#include <string_view>

// DIFFERS(host-names): the program's paths (CP932) name host files by their names in UTF-8.
// A program path names the host file whose name converts to its bytes. Most names come back from
// CP932 as they went in, so a path's direct conversion is tried first; a
// name with a character CP932 holds only as another one (U+301C comes back
// as U+FF5E) or not at all (é reaches the program as '?') is found among
// its directory's entries instead. A name that is not UTF-8 (CP932 bytes on
// disk) is already in the program's code page: its bytes are the path's.

// The host path that `path` names when its direct conversion names nothing:
// each component missing as converted is the one entry of its directory
// whose name converts to the component's bytes. A component that no entry
// matches (a file about to be created), and all that follow it, keep their
// direct conversion; where two entries convert alike the path names
// nothing, and the whole direct conversion is returned.
std::string ResolveHostPath(std::string_view path);

// Runs `call` (a POSIX call on a host path: negative with errno on failure)
// on the direct conversion of `path`, and once more on the resolved path
// only when the first names nothing (ENOENT).
template <class Call>
auto OnHostPath(std::string_view path, Call call) -> decltype(call(""))
{
    const std::string direct = Cp932ToUtf8(path);
    auto result = call(direct.c_str());
    if (result >= 0 || errno != ENOENT)
        return result;
    const std::string resolved = ResolveHostPath(path);
    if (resolved == direct) {
        errno = ENOENT;
        return result;
    }
    return call(resolved.c_str());
}
