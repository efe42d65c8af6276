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

// The layout of MoveIdToEnd, done in the line's own buffer: a line read
// from a file mostly has room for the two blanks, so no new string is made.
void MoveIdToEndInPlace(CString& line)
{
    // The split counts bytes: a double-byte character across byte 7 and
    // byte 8 is cut in two.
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

// Each line is judged and converted on its own, in slices on all the
// processors, as the layout does.
constexpr int kSlice = 1 << 14;

// Whether the lines from `first` on are UTF-8, and makes them CP932 when
// they are: a marked file is, up to its first byte that is not, where its
// text ends; an unmarked file when every line is well-formed UTF-8 and one
// at least goes past ASCII. Plain CP932 text mostly fails in the first
// line of each slice, so it costs next to nothing.
void DecodeUtf8Lines(CStringArray& lines, int first, bool marked)
{
    int n = lines.GetSize();
    if (!marked) {
        // Most files say so in their first line past ASCII: no threads then.
        for (int i = first; i < n && i < first + kSlice; ++i) {
            const Utf8Scan scan = ScanUtf8(lines[i].View());
            if (scan.valid < static_cast<size_t>(lines[i].GetLength()))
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
        for (int i = begin; i < end; ++i) {
            const Utf8Scan scan = ScanUtf8(lines[i].View());
            slice.multiByte = slice.multiByte || scan.multiByte;
            if (scan.valid < static_cast<size_t>(lines[i].GetLength())) {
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
    parallel::ForEachPart(parallel::Threads(), kept, [&lines, first, n](size_t s) {
        const int begin = first + static_cast<int>(s) * kSlice;
        const int end = std::min(n, begin + kSlice);
        for (int i = begin; i < end; ++i) {
            CString& line = lines[i];
            const int length = line.GetLength();
            char* p = line.GetBuffer(length);
            line.ReleaseBuffer(static_cast<int>(Utf8ToCp932InPlace(p, static_cast<size_t>(length))));
        }
    });
}

}  // namespace

namespace {

bool ReadIdLinesNow(const CString& path, CStringArray& lines);

// The one read ahead: its file, and what it gave once it is done.
struct ReadAhead {
    std::mutex lock;
    bool pending = false;  // started and not yet taken
    std::thread thread;
    CString path;
    CStringArray lines;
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
                ahead.opened = ReadIdLinesNow(ahead.path, ahead.lines);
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

bool ReadIdLines(const CString& path, CStringArray& lines)
{
    ReadAhead& ahead = TheReadAhead();
    {
        std::unique_lock<std::mutex> lock(ahead.lock);
        if (ahead.pending) {
            ahead.pending = false;
            if (ahead.thread.joinable())
                ahead.thread.join();
            // A read ahead of another file is given up.
            if (!(ahead.path == path)) {
                ahead.lines.RemoveAll();
                ahead.error = nullptr;
                lock.unlock();
                return ReadIdLinesNow(path, lines);
            }
            const std::exception_ptr error = ahead.error;
            ahead.error = nullptr;
            if (error) {
                ahead.lines.RemoveAll();
                lock.unlock();
                std::rethrow_exception(error);
            }
            if (lines.GetSize() == 0) {
                lines.Swap(ahead.lines);
            } else {
                for (int i = 0; i < ahead.lines.GetSize(); ++i)
                    lines.Add(std::move(ahead.lines[i]));
                ahead.lines.RemoveAll();
            }
            return ahead.opened;
        }
    }
    return ReadIdLinesNow(path, lines);
}

namespace {

bool ReadIdLinesNow(const CString& path, CStringArray& lines)
{
    CStdioFile file;
    file.SetRoomPerLine(listorder::kCostPerLine);
    if (!file.Open(path, CStdioFile::typeText | CStdioFile::modeRead))
        return false;
    const TextEncoding marked = file.TakeByteOrderMark();
    const int first = lines.GetSize();
    // The end of the file reads as an empty line. The multi-byte
    // comparison also takes a lone lead byte for an empty line.
    file.ReadLinesUntilEmpty(lines);
    file.Close();
    // UTF-8 keeps its line ends and blank lines where CP932 has them, so
    // it reads alike; whether the text is UTF-8 is known only once it is
    // all read.
    if (marked == TextEncoding::Utf8 || marked == TextEncoding::Cp932)
        DecodeUtf8Lines(lines, first, marked == TextEncoding::Utf8);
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
