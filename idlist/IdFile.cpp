#include "idlist/IdFile.h"

#include "platform/base/CStdioFile.h"
#include "platform/base/Parallel.h"

#include <algorithm>
#include <cstring>

namespace {

// The line layout keeps its own test for an ID at the very start of the
// first line, apart from the recognition used on a selected line.
bool BeginsWithId(const CString& line)
{
    for (int k = 0; k < 8; ++k) {
        if (k >= line.GetLength())
            return false;
        unsigned char c = static_cast<unsigned char>(line[k]);
        bool ok = k < 3 ? (c >= 'A' && c <= 'Z') : (c >= '0' && c <= '9');
        if (!ok)
            return false;
    }
    return true;
}

// The layout of MoveIdToEnd, done in the line's own buffer: a line read
// from a file mostly has room for the two blanks, so no new string is made.
void MoveIdToEndInPlace(CString& line)
{
    // The split counts bytes: a double-byte character across byte 7 and
    // byte 8 is cut in two.
    int n = line.GetLength();
    int h = std::min(n, 8);
    char head[8];
    char* p = line.GetBuffer(n + 2);
    std::memcpy(head, p, static_cast<size_t>(h));
    std::memmove(p, p + h, static_cast<size_t>(n - h));
    p[n - h] = ' ';
    p[n - h + 1] = ' ';
    std::memcpy(p + n - h + 2, head, static_cast<size_t>(h));
    line.ReleaseBuffer(n + 2);
}

} // namespace

bool ReadIdLines(const CString& path, CStringArray& lines)
{
    CStdioFile file;
    if (!file.Open(path, CStdioFile::typeText | CStdioFile::modeRead))
        return false;
    CString line;
    for (;;) {
        file.ReadString(line);
        // The end of the file reads as an empty line. The multi-byte
        // comparison also takes a lone lead byte for an empty line.
        if (line == "")
            break;
        lines.Add(std::move(line));
    }
    file.Close();
    return true;
}

void ReorderIdFirstLines(CStringArray& lines)
{
    if (lines.GetSize() == 0 || !BeginsWithId(lines[0]))
        return;
    // Each line is rearranged on its own, so slices of them go to all the
    // processors: at a million lines this is a sixth of loading.
    constexpr int kSlice = 1 << 14;
    const int n = lines.GetSize();
    const size_t slices = static_cast<size_t>((n + kSlice - 1) / kSlice);
    parallel::ForEachPart(parallel::Threads(), slices, [&lines, n](size_t s) {
        const int end = std::min(n, static_cast<int>(s + 1) * kSlice);
        for (int i = static_cast<int>(s) * kSlice; i < end; ++i)
            MoveIdToEndInPlace(lines[i]);
    });
}

CString MoveIdToEnd(const CString& line)
{
    CString moved(line);
    MoveIdToEndInPlace(moved);
    return moved;
}
