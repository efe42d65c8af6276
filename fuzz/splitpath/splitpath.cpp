// _splitpath against its rule: the directory runs to the last separator
// (/ or \ as a character of its own, never the trail byte of a lead byte),
// the extension from the file name's last dot, and the drive is empty, so
// that directory, file name and extension put back together give the path.
// A part longer than its buffer may be cut, but stays a terminated prefix
// of the part. The input up to its first zero byte is the path.

#include "fuzz/Check.h"
#include "platform/base/Mbcs.h"
#include "platform/base/Types.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

struct Parts {
    std::string dir, fname, ext;
};

Parts Expected(std::string_view path)
{
    size_t nameStart = 0;
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead && i + 1 < path.size()) {
            ++i;
        } else if (c == '/' || c == '\\') {
            nameStart = i + 1;
            dot = std::string_view::npos;
        } else if (c == '.') {
            dot = i;
        }
    }
    size_t extStart = dot == std::string_view::npos ? path.size() : dot;
    return {std::string(path.substr(0, nameStart)), std::string(path.substr(nameStart, extStart - nameStart)),
            std::string(path.substr(extStart))};
}

// An output buffer of exactly its documented size, filled with a byte that
// shows what the splitter did not write.
struct Out {
    explicit Out(int size) : size(size), bytes(new char[static_cast<size_t>(size)]) { std::memset(bytes.get(), 0x7F, static_cast<size_t>(size)); }
    int size;
    std::unique_ptr<char[]> bytes;
};

void CheckPart(const Out& out, const std::string& want, const char* rule)
{
    const void* end = std::memchr(out.bytes.get(), '\0', static_cast<size_t>(out.size));
    fuzz::Expect(end != nullptr, "every part is terminated inside its buffer");
    const std::string_view got(out.bytes.get(), static_cast<size_t>(static_cast<const char*>(end) - out.bytes.get()));
    if (want.size() < static_cast<size_t>(out.size))
        fuzz::ExpectEq(got, want, rule);
    else
        fuzz::ExpectEq(got, std::string_view(want).substr(0, got.size()), "a part too long for its buffer is cut, not changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view path(reinterpret_cast<const char*>(data), size);
    path = path.substr(0, path.find('\0'));
    std::unique_ptr<char[]> exact(new char[path.size() + 1]);
    std::memcpy(exact.get(), path.data(), path.size());
    exact[path.size()] = '\0';

    const Parts want = Expected(path);
    Out drive(_MAX_DRIVE), dir(_MAX_DIR), fname(_MAX_FNAME), ext(_MAX_EXT);
    _splitpath(exact.get(), drive.bytes.get(), dir.bytes.get(), fname.bytes.get(), ext.bytes.get());
    CheckPart(drive, "", "the drive is empty");
    CheckPart(dir, want.dir, "the directory runs to the last separator");
    CheckPart(fname, want.fname, "the file name runs from there to the last dot");
    CheckPart(ext, want.ext, "the extension runs from the file name's last dot");
    if (path.size() < static_cast<size_t>(_MAX_FNAME))
        fuzz::ExpectEq(std::string(dir.bytes.get()) + fname.bytes.get() + ext.bytes.get(), path,
                       "directory, file name and extension put together are the path");

    // Any output may be left out.
    Out dirOnly(_MAX_DIR), extOnly(_MAX_EXT);
    _splitpath(exact.get(), nullptr, dirOnly.bytes.get(), nullptr, nullptr);
    _splitpath(exact.get(), nullptr, nullptr, nullptr, extOnly.bytes.get());
    CheckPart(dirOnly, want.dir, "the directory alone is the same directory");
    CheckPart(extOnly, want.ext, "the extension alone is the same extension");
    return 0;
}
