#include "idlist/IdFile.h"

#include "idlist/IdRecognition.h"
#include "platform/base/CStdioFile.h"
#include "platform/base/Parallel.h"
#include "platform/base/TextEncoding.h"
#include "platform/list/ListOrder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The line layout keeps its own test for an ID at the very start of the
// first line, apart from IsIdAt, which finds the ID of a selected line: the
// two answer different questions (whether the file is laid out ID first,
// where in a line its ID stands), so that a change to how a selected line
// is searched leaves alone which files are rearranged. Both read the rule
// from IdRecognition.h.
bool BeginsWithId(const CString& line)
{
    if (line.GetLength() < kIdLength)
        return false;
    for (int k = 0; k < kIdLength; ++k) {
        const auto c = static_cast<unsigned char>(line[k]);
        if (!(k < kIdLetters ? IsIdLetter(c) : IsIdDigit(c)))
            return false;
    }
    return true;
}

// The layout of MoveIdToEnd, written from the n bytes at `from` to `to`
// (which do not overlap); returns its length.
size_t CopyMovingIdToEnd(char* to, const char* from, size_t n)
{
    // The split counts bytes: a double-byte character across byte 7 and
    // byte 8 is cut in two.
    const size_t head = std::min(n, static_cast<size_t>(kIdLength));
    std::memcpy(to, from + head, n - head);
    to[n - head] = ' ';
    to[n - head + 1] = ' ';
    std::memcpy(to + n - head + 2, from, head);
    return n + 2;
}

// The same layout in the line's own buffer: a line read from a file
// mostly has room for the two blanks, so no new string is made.
void MoveIdToEndInPlace(CString& line)
{
    int n = line.GetLength();
    int h = std::min(n, kIdLength);
    char head[kIdLength];
    char* p = line.GetBuffer(n + 2);
    std::memcpy(head, p, static_cast<size_t>(h));
    std::memmove(p, p + h, static_cast<size_t>(n - h));
    p[n - h] = ' ';
    p[n - h + 1] = ' ';
    std::memcpy(p + n - h + 2, head, static_cast<size_t>(h));
    line.ReleaseBuffer(n + 2);
}

// The line as the file had it, from its form after MoveIdToEndInPlace:
// the bytes moved to the end come first again, the two blanks go.
void Unmoved(std::string_view moved, std::string& out)
{
    const size_t head = std::min(moved.size() - 2, static_cast<size_t>(kIdLength));
    out.assign(moved.substr(moved.size() - head));
    out.append(moved.substr(0, moved.size() - head - 2));
}

// How a line reads as UTF-8 (ScanUtf8); a moved line is judged as the file
// had it, which only a line past ASCII needs. `whole` says whether every
// byte of the line is well-formed; `valid` counts only for a line not
// moved.
struct LineScan {
    bool whole;
    bool multiByte;
    size_t valid;
};
LineScan ScanLine(const CString& line, bool moved, std::string& buffer)
{
    const std::string_view bytes = line.View();
    if (moved) {
        if (FirstNonAscii(bytes) == bytes.size())
            return { true, false, 0 };
        Unmoved(bytes, buffer);
        const Utf8Scan scan = ScanUtf8(buffer);
        return { scan.valid == buffer.size(), scan.multiByte, 0 };
    }
    const Utf8Scan scan = ScanUtf8(bytes);
    return { scan.valid == bytes.size(), scan.multiByte, scan.valid };
}

// Makes a well-formed UTF-8 line CP932; a moved line is converted as the
// file had it and moved again, as if it had been converted first.
void ConvertLine(CString& line, bool moved, std::string& buffer)
{
    const int length = line.GetLength();
    if (!moved) {
        char* p = line.GetBuffer(length);
        line.ReleaseBuffer(static_cast<int>(Utf8ToCp932InPlace(p, static_cast<size_t>(length))));
        return;
    }
    if (FirstNonAscii(line.View()) == static_cast<size_t>(length))
        return;
    Unmoved(line.View(), buffer);
    const size_t n = Utf8ToCp932InPlace(buffer.data(), buffer.size());
    char* p = line.GetBuffer(length);
    line.ReleaseBuffer(static_cast<int>(CopyMovingIdToEnd(p, buffer.data(), n)));
}

// Each line is judged and converted on its own, in slices on all the
// processors, as the layout does.
constexpr int kSlice = 1 << 14;

// Whether the lines from `first` on are UTF-8, and makes them CP932 when
// they are: a marked file is, up to its first byte that is not, where its
// text ends; an unmarked file when every line is well-formed UTF-8 and one
// at least goes past ASCII. Plain CP932 text mostly fails in the first
// line of each slice, so it costs next to nothing. Lines already moved
// (MoveIdToEndInPlace) come out as if they had been converted first; a
// marked file's are not.
void DecodeUtf8Lines(CStringArray& lines, int first, bool marked, bool moved)
{
    int n = lines.GetSize();
    if (!marked) {
        // Most files say so in their first line past ASCII: no threads then.
        std::string buffer;
        for (int i = first; i < n && i < first + kSlice; ++i) {
            const LineScan scan = ScanLine(lines[i], moved, buffer);
            if (!scan.whole)
                return;
            if (scan.multiByte)
                break;
        }
    }
    const size_t slices = static_cast<size_t>((n - first + kSlice - 1) / kSlice);
    struct Slice {
        int bad;  // the first line that is not UTF-8, or n
        size_t valid;  // that line's well-formed start
        bool multiByte;  // seen in the slice before `bad`
    };
    std::vector<Slice> found(slices);
    parallel::ForEachPart(parallel::Threads(), slices, [&](size_t s) {
        const int begin = first + static_cast<int>(s) * kSlice;
        const int end = std::min(n, begin + kSlice);
        Slice slice{ n, 0, false };
        std::string buffer;
        for (int i = begin; i < end; ++i) {
            const LineScan scan = ScanLine(lines[i], moved, buffer);
            slice.multiByte = slice.multiByte || scan.multiByte;
            if (!scan.whole) {
                slice.bad = i;
                slice.valid = scan.valid;
                break;
            }
        }
        found[s] = slice;
    });
    bool multiByte = false;
    for (const Slice& slice : found) {
        multiByte = multiByte || slice.multiByte;
        if (slice.bad == n)
            continue;
        if (!marked)
            return;
        // The text ends at the fault: the line keeps its well-formed start.
        lines[slice.bad] = lines[slice.bad].Left(static_cast<int>(slice.valid));
        n = lines[slice.bad].IsEmpty() ? slice.bad : slice.bad + 1;
        lines.SetSize(n);
        break;
    }
    if (!marked && !multiByte)
        return;
    const size_t kept = static_cast<size_t>((n - first + kSlice - 1) / kSlice);
    parallel::ForEachPart(parallel::Threads(), kept, [&lines, first, n, moved](size_t s) {
        const int begin = first + static_cast<int>(s) * kSlice;
        const int end = std::min(n, begin + kSlice);
        std::string buffer;
        for (int i = begin; i < end; ++i)
            ConvertLine(lines[i], moved, buffer);
    });
}

}  // namespace

namespace {

bool ReadIdLinesNow(const CString& path, CStringArray& lines, bool reorder);

// The one read ahead: its file, and what it gave once it is done.
struct ReadAhead {
    std::mutex lock;
    bool pending = false;  // started and not yet taken
    std::thread thread;
    CString path;
    CStringArray lines;  // as ReadIdLinesReordered gives them
    bool opened = false;
    std::exception_ptr error;
    // A read ahead never taken ends with the process.
    ~ReadAhead()
    {
        if (thread.joinable())
            thread.join();
    }
};

ReadAhead& TheReadAhead()
{
    static ReadAhead ahead;
    return ahead;
}

}  // namespace

void ReadIdLinesAhead(const CString& path)
{
    ReadAhead& ahead = TheReadAhead();
    const std::lock_guard<std::mutex> lock(ahead.lock);
    if (ahead.pending)
        return;
    ahead.path = path;
    ahead.lines.RemoveAll();
    ahead.opened = false;
    ahead.error = nullptr;
    try {
        ahead.thread = std::thread([&ahead] {
            try {
                ahead.opened = ReadIdLinesNow(ahead.path, ahead.lines, true);
            } catch (...) {
                ahead.error = std::current_exception();
            }
        });
        ahead.pending = true;
    } catch (const std::system_error&) {
        // Without a thread the file is read when it is asked for.
    }
}

void WaitForReadAheadForTesting()
{
    ReadAhead& ahead = TheReadAhead();
    const std::lock_guard<std::mutex> lock(ahead.lock);
    if (ahead.thread.joinable())
        ahead.thread.join();
}

namespace {

// Takes what was read ahead when it is what this read would give, or reads.
bool TakeOrRead(const CString& path, CStringArray& lines, bool reorder)
{
    ReadAhead& ahead = TheReadAhead();
    {
        std::unique_lock<std::mutex> lock(ahead.lock);
        if (ahead.pending) {
            ahead.pending = false;
            if (ahead.thread.joinable())
                ahead.thread.join();
            // A read ahead of another file, or laid out otherwise than this
            // read lays out its lines, is given up.
            if (!(ahead.path == path) || !reorder || lines.GetSize() != 0) {
                ahead.lines.RemoveAll();
                ahead.error = nullptr;
                lock.unlock();
                return ReadIdLinesNow(path, lines, reorder);
            }
            const std::exception_ptr error = ahead.error;
            ahead.error = nullptr;
            if (error) {
                ahead.lines.RemoveAll();
                lock.unlock();
                std::rethrow_exception(error);
            }
            lines.Swap(ahead.lines);
            return ahead.opened;
        }
    }
    return ReadIdLinesNow(path, lines, reorder);
}

}  // namespace

bool ReadIdLines(const CString& path, CStringArray& lines)
{
    return TakeOrRead(path, lines, false);
}

bool ReadIdLinesReordered(const CString& path, CStringArray& lines)
{
    return TakeOrRead(path, lines, true);
}

namespace {

// The rearrangement as a step of the read: each line is copied out of the
// file's bytes in its new order, instead of moved in a pass of its own.
const CStdioFile::LineStep kMoveIdToEnd = { BeginsWithId, CopyMovingIdToEnd };

bool ReadIdLinesNow(const CString& path, CStringArray& lines, bool reorder)
{
    CStdioFile file;
    file.SetRoomPerLine(listorder::kCostPerLine);
    if (!file.Open(path, CStdioFile::typeText | CStdioFile::modeRead))
        return false;
    const TextEncoding marked = file.TakeByteOrderMark();
    const int first = lines.GetSize();
    // The read can move the lines when this file's first line decides:
    // converting UTF-8 changes no byte of an ID, nor makes one. A marked
    // UTF-8 file may end inside a line, which is then cut: it is converted
    // first.
    const bool together = reorder && first == 0 && marked != TextEncoding::Utf8;
    // Unmarked UTF-8 is judged and converted as the lines are read, where
    // the file is read in parts; a marked file's text may end inside a line.
    if (marked == TextEncoding::Cp932)
        file.JudgeUtf8WhileReading();
    // The end of the file reads as an empty line. The multi-byte
    // comparison also takes a lone lead byte for an empty line.
    const bool moved = file.ReadLinesUntilEmpty(lines, together ? &kMoveIdToEnd : nullptr);
    // ASCII reads alike in both, and is well-formed UTF-8 to its end.
    const bool ascii = file.ReadOnlyAscii();
    const bool judged = file.Utf8Judged() != CStdioFile::Utf8Judgement::NotJudged;
    file.Close();
    // UTF-8 keeps its line ends and blank lines where CP932 has them, so
    // it reads alike; whether the text is UTF-8 is known only once it is
    // all read.
    if ((marked == TextEncoding::Utf8 || marked == TextEncoding::Cp932) && !ascii && !judged)
        DecodeUtf8Lines(lines, first, marked == TextEncoding::Utf8, moved);
    if (reorder && !together)
        ReorderIdFirstLines(lines);
    return true;
}

}  // namespace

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
