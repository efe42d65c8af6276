/*
 * Cuts a CP932 path into parts in one forward scan that remembers the last separator and the last
 * dot after it, then copies each slice, shortened to its buffer's size, into the outputs.
 */
#include "platform/base/Mbcs.h"

#include "platform/base/Types.h"

#include <cstring>

namespace {

void CopyPart(char* out, int outSize, const char* from, const char* to)
{
    if (!out)
        return;
    size_t n = static_cast<size_t>(to - from);
    if (n > static_cast<size_t>(outSize - 1))
        n = static_cast<size_t>(outSize - 1);
    std::memcpy(out, from, n);
    out[n] = '\0';
}

}  // namespace

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext)
{
    const char* p = path;
    const char* lastSep = nullptr;  // one past the last separator
    const char* lastDot = nullptr;
    while (*p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // A lead byte right before the terminator is stepped over alone, or the scan would run
        // past the end.
        if (IsLeadByte(c) && p[1] != '\0') {
            p += 2;
            continue;
        }
        if (c == '/' || c == '\\') {
            lastSep = p + 1;
            // Dots in folder names do not count: "a.b/c" gives "a.b/", "c" and no extension.
            lastDot = nullptr;
        } else if (c == '.') {
            lastDot = p;
        }
        ++p;
    }
    const char* end = p;
    const char* nameStart = lastSep ? lastSep : path;
    // The dot stays with the extension: "a.tar.gz" gives "a.tar" and ".gz".
    const char* extStart = lastDot ? lastDot : end;

    CopyPart(drive, _MAX_DRIVE, path, path);
    CopyPart(dir, _MAX_DIR, path, nameStart);
    CopyPart(fname, _MAX_FNAME, nameStart, extStart);
    CopyPart(ext, _MAX_EXT, extStart, end);
}
