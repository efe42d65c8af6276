#include "platform/gui/ExecutableTitle.h"

#include "platform/base/Mbcs.h"
#include "platform/base/Module.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace gui {

namespace {

CString ExecutablePart(bool withDirectory)
{
    // The whole path: a folder may be longer than the splitter's buffers,
    // a file name never is.
    const CString path = GetModuleFilePath();
    char fname[_MAX_FNAME] = {};
    char ext[_MAX_EXT] = {};
    _splitpath(path, nullptr, nullptr, fname, ext);
    const size_t name = std::strlen(fname) + std::strlen(ext);
    const std::string_view whole = path.View();
    const CString dir(whole.substr(0, whole.size() - std::min(name, whole.size())));
    return withDirectory ? dir + fname : CString(fname);
}

}  // namespace

CString ExecutableTitle()
{
    return ExecutablePart(false);
}

CString ExecutablePathWithoutExtension()
{
    return ExecutablePart(true);
}

}  // namespace gui
