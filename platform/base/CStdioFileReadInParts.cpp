// ReadLinesUntilEmpty, and its read of a large file in parts on every
// processor: each part's lines are first judged by their line feeds alone,
// then read by the reader's own rules into their places in the array.

#include "platform/base/CStdioFile.h"

#include "platform/base/CStdioFileShared.h"
#include "platform/base/Mbcs.h"
#include "platform/base/Parallel.h"
#include "platform/base/TextEncoding.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

using textfile::kBufferSize;
using textfile::kProbeLines;
using textfile::kSpareRoom;

namespace {

// Files smaller than this are read on one thread: the threads would cost
// more than they save.
constexpr unsigned long long kLeastParted = 8u << 20;
// A part's reader needs little stack, and a load under an address-space
// limit counts on the room that the system's size would take.
constexpr size_t kPartStack = 256 * 1024;
size_t g_partSizeForTesting = 0;

}  // namespace

void CStdioFile::SetPartSizeForTesting(size_t bytes)
{
    g_partSizeForTesting = bytes;
}

// One part of a file read in parts: the lines that begin in [from, to).
struct CStdioFile::Part {
    unsigned long long from = 0;
    unsigned long long to = 0;
    size_t lines = 0;       // judged first, then those kept
    bool ends = false;      // the file's text ends in it: an empty line, a Ctrl-Z or the end
    bool endsOnLine = false;  // on a line that compares equal to "", not at the end
    bool endsNotEmpty = false;  // that line is a lone lead byte
    size_t judged = 0;
    size_t largeLines = 0;
    size_t blocks = 0;
    bool onlyAscii = false;  // every line read held only ASCII bytes
    bool notUtf8 = false;   // a line read was not UTF-8
    bool madeCp932 = false;  // a line read was made CP932 from UTF-8
    int first = 0;          // the place of its first line in the array
    unsigned long long bytesRead = 0;
};

struct CStdioFile::PartedRead {
    std::vector<Part> parts;
    CStringArray* lines = nullptr;
    const LineStep* step = nullptr;  // taken by every line read, when the first line chose it
    // A step was offered and the first line refused it (see
    // ReadLinesUntilEmpty).
    bool roomless = false;
    bool convertUtf8 = false;  // every line read is made CP932 when it is UTF-8
    int first = 0;  // the place in the array of the first line read
    unsigned threads = 1;
    // The first part in which the text ends, as far as found.
    std::atomic<size_t> endPart{ SIZE_MAX };
    // A part failed: the others give up at their next line.
    std::atomic<bool> failed{ false };
    // Lines kept so far, counted in batches, for the memory check.
    std::atomic<size_t> kept{ 0 };
    std::atomic<size_t> nextProbe{ 0 };
    std::mutex probing;
};

bool CStdioFile::ReadLinesUntilEmpty(CStringArray& lines, const LineStep* step)
{
    m_onlyAscii = false;
    m_utf8Judged = Utf8Judgement::NotJudged;
    struct Once {
        bool& judge;
        ~Once() { judge = false; }
    } once{ m_judgeUtf8 };
    bool applied = false;
    if (ReadInParts(lines, step, applied))
        return applied;
    struct Unstep {
        const LineStep*& step;
        size_t& room;
        ~Unstep()
        {
            step = nullptr;
            room = kLineRoom;
        }
    } unstep{ m_step, m_lineRoom };
    CString line;
    for (bool first = true;; first = false) {
        ReadString(line);
        // The end of the file reads as an empty line. The multi-byte
        // comparison also takes a lone lead byte for an empty line.
        if (line == "")
            break;
        if (first && step && step->applies(line)) {
            applied = true;
            TakeStep(line, *step);
            m_step = step;
        } else if (first && step) {
            m_lineRoom = 0;
        }
        lines.Add(std::move(line));
    }
    return applied;
}

namespace {

enum class LineKind { End, Empty, Lone, Some };

// What ReadLinesUntilEmpty makes of a line that begins with t0, t1, t2
// (-1 past the end of the file): the end of the text, a line that compares
// equal to "" (empty, or a lone lead byte), or a line to keep.
LineKind KindOfLine(int t0, int t1, int t2)
{
    if (t0 < 0 || t0 == 0x1A)
        return LineKind::End;
    if (t0 == 0 || t0 == '\n' || (t0 == '\r' && t1 == '\n'))
        return LineKind::Empty;
    if (IsLeadByte(static_cast<unsigned char>(t0))
        && (t1 < 0 || t1 == 0x1A || t1 == 0 || t1 == '\n' || (t1 == '\r' && t2 == '\n')))
        return LineKind::Lone;
    return LineKind::Some;
}

constexpr size_t kJudgeBuffer = 256 * 1024;
// Bytes the look at a line's start needs, and the run of bytes judged at once.
constexpr size_t kLookAhead = 3;
constexpr size_t kRun = 64;

// The line feeds among 64 bytes as a bit mask; none when a Ctrl-Z is among
// them, which *ctrlZ then says.
std::uint64_t LineFeedsOfRun(const unsigned char* p, bool* ctrlZ)
{
#ifdef __SSE2__
    std::uint64_t lineFeeds = 0;
    __m128i z = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
        lineFeeds |= std::uint64_t{ lf } << (16 * k);
        z = _mm_or_si128(z, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1A)));
    }
    *ctrlZ = _mm_movemask_epi8(z) != 0;
    return *ctrlZ ? 0 : lineFeeds;
#else
    std::uint64_t lineFeeds = 0;
    *ctrlZ = false;
    for (size_t k = 0; k < kRun; ++k) {
        lineFeeds |= std::uint64_t{ p[k] == '\n' } << k;
        *ctrlZ = *ctrlZ || p[k] == 0x1A;
    }
    return *ctrlZ ? 0 : lineFeeds;
#endif
}

// What a line's first two bytes say: whether KindOfLine must look at it
// (it begins with a zero, a line feed, a CR or a Ctrl-Z, or with a lead
// byte followed by one of those).
class LineStarts {
public:
    constexpr LineStarts()
    {
        for (const int c : { 0, int{ '\n' }, int{ '\r' }, 0x1A })
            m_class[c] |= kEnds;
        for (int c = 0; c < 256; ++c) {
            if (IsLeadByte(static_cast<unsigned char>(c)))
                m_class[c] |= kLead;
        }
    }
    bool NeedLook(unsigned char first, unsigned char second) const
    {
        const unsigned a = m_class[first];
        return ((a | (a >> 1 & m_class[second])) & kEnds) != 0;
    }

private:
    static constexpr unsigned char kEnds = 1;
    static constexpr unsigned char kLead = 2;
    unsigned char m_class[256] = {};
};
constexpr LineStarts kLineStarts;

}  // namespace

// A part's bytes as JudgePart looks at them: a window onto the file, read
// on a reader of its own, that moves on as the lines are judged.
struct CStdioFile::JudgeWindow {
    JudgeWindow(const CStdioFile& file, Part& judged, unsigned long long from)
        : part(judged), base(from), readSize(std::min(file.m_readSize, kJudgeBuffer)), name(file.m_strFileName)
    {
        void* b = ::mmap(nullptr, kJudgeBuffer, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (b == MAP_FAILED)
            throw std::bad_alloc();
        buf = static_cast<unsigned char*>(b);
        reader.m_fd = file.m_fd;
        reader.m_atOffset = true;
        reader.m_waitMs = file.m_waitMs;
        reader.m_strFileName = file.m_strFileName;
        reader.m_pos = from;
    }
    ~JudgeWindow()
    {
        reader.m_fd = -1;
        ::munmap(buf, kJudgeBuffer);
    }
    JudgeWindow(const JudgeWindow&) = delete;
    JudgeWindow& operator=(const JudgeWindow&) = delete;

    // Makes [i, i + k) readable, moving what is kept to the buffer's start,
    // unless the file ends first; the bytes there are.
    size_t Ensure(size_t k)
    {
        while (len - i < k && !atEnd) {
            if (i > 0) {
                std::memmove(buf, buf + i, len - i);
                len -= i;
                base += i;
                i = 0;
            }
            const ssize_t n = reader.ReadWaiting(reinterpret_cast<char*>(buf + len), std::min(readSize, kJudgeBuffer - len));
            if (n < 0)
                throw CFileException(CFileException::generic, name);
            if (n == 0)
                atEnd = true;
            len += static_cast<size_t>(n);
            part.bytesRead += static_cast<unsigned long long>(n);
        }
        return std::min(k, len - i);
    }

    // Past the next line feed; false when a Ctrl-Z or the end of the file
    // ends the text first.
    bool ToNextLine()
    {
        for (;;) {
            if (Ensure(1) == 0)
                return false;
            const void* lf = std::memchr(buf + i, '\n', len - i);
            const size_t stop = lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - buf) : len;
            if (std::memchr(buf + i, 0x1A, stop - i))
                return false;
            if (lf) {
                i = stop + 1;
                return true;
            }
            i = len;
        }
    }

    // Counts the lines that runs of plain lines begin, from just past a
    // line's first byte: each line feed begins one more. A run reads two
    // bytes past itself, and the lines it begins lie in the part (the last
    // part: in the file). Stops at a run that needs a closer look.
    void CountPlainLines(bool last, size_t& lines)
    {
        for (bool plain = true; plain;) {
            if (Ensure(kRun + 2) < kRun + 2)
                break;
            size_t end = len - kRun - 2;
            if (!last) {
                if (base + i + kRun >= part.to)
                    break;
                end = std::min<unsigned long long>(end, part.to - kRun - 1 - base);
            }
            while (i <= end) {
                const unsigned char* p = buf + i;
                // A Ctrl-Z, or a line start that KindOfLine must see.
                bool closer;
                size_t begun = 0;
                for (std::uint64_t feeds = LineFeedsOfRun(p, &closer); feeds != 0; feeds &= feeds - 1) {
                    const auto at = static_cast<size_t>(__builtin_ctzll(feeds));
                    if (kLineStarts.NeedLook(p[at + 1], p[at + 2])) {
                        closer = true;
                        break;
                    }
                    ++begun;
                }
                if (closer) {
                    plain = false;
                    break;
                }
                lines += begun;
                i += kRun;
            }
        }
    }

    CStdioFile reader;
    Part& part;
    unsigned char* buf = nullptr;
    unsigned long long base;  // the offset of buf[0]
    size_t len = 0;
    size_t i = 0;  // the next byte to judge
    bool atEnd = false;
    const size_t readSize;
    const CString& name;
};

// Judges the lines of part `index` by their line feeds alone, without
// cutting them: how many begin in it, and whether the text ends there.
// Lines are counted 16 bytes at a time; one whose start needs a closer
// look (KindOfLine) is looked at alone.
void CStdioFile::JudgePart(PartedRead& read, size_t index)
{
    Part& part = read.parts[index];
    const bool last = index + 1 == read.parts.size();
    // A part after the first begins after the line feed that ends the line
    // running into it (which may be the byte just before it).
    JudgeWindow w(*this, part, index == 0 ? part.from : part.from - 1);
    size_t lines = 0;
    auto endText = [&](bool onLine, bool lone) {
        part.ends = true;
        part.endsOnLine = onLine;
        part.endsNotEmpty = lone;
    };
    if (index > 0 && !w.ToNextLine()) {
        endText(false, false);
        part.lines = 0;
        return;
    }
    for (;;) {
        if (read.failed.load(std::memory_order_relaxed) || read.endPart.load(std::memory_order_relaxed) < index)
            break;
        if (!last && w.base + w.i >= part.to)
            break;
        const size_t have = w.Ensure(kLookAhead);
        const unsigned char* at = w.buf + w.i;
        const LineKind kind = KindOfLine(have > 0 ? at[0] : -1, have > 1 ? at[1] : -1, have > 2 ? at[2] : -1);
        if (kind != LineKind::Some) {
            if (kind == LineKind::End)
                endText(false, false);
            else
                endText(true, kind == LineKind::Lone);
            break;
        }
        ++lines;
        w.CountPlainLines(last, lines);
        // The last line begun runs to its line feed, unless the text ends.
        if (!w.ToNextLine()) {
            endText(false, false);
            break;
        }
    }
    part.lines = lines;
}

// A reader of its own for part `index`, at the part's first line; it
// leaves the file's descriptor to this one when it goes.
struct CStdioFile::PartReader {
    PartReader(const CStdioFile& file, const Part& part, size_t index)
    {
        reader.m_fd = file.m_fd;
        reader.m_atOffset = true;
        reader.m_waitMs = file.m_waitMs;
        reader.m_readSize = file.m_readSize;
        reader.m_strFileName = file.m_strFileName;
        reader.m_lines.SetPrepareAhead(false);
        void* b = ::mmap(nullptr, kBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (b == MAP_FAILED) {
            reader.m_fd = -1;
            throw std::bad_alloc();
        }
        reader.m_buffer.reset(static_cast<char*>(b));
        // A part after the first begins after the line feed that ends the
        // line running into it (which may be the byte just before it).
        reader.m_pos = index == 0 ? part.from : part.from - 1;
        reader.m_skipRest = index > 0;
    }
    ~PartReader() { reader.m_fd = -1; }
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    CStdioFile reader;
};

// Reads the lines of part `index` that JudgePart counted on a reader of its
// own, by the rules of ReadLine, each into its place in the array; fewer
// only where the file changed since.
void CStdioFile::ReadPart(PartedRead& read, size_t index)
{
    Part& part = read.parts[index];
    PartReader own(*this, part, index);
    CStdioFile& reader = own.reader;
    reader.m_onlyAscii = true;
    reader.m_step = read.step;
    reader.m_lineRoom = read.roomless ? 0 : kLineRoom;
    reader.m_convertUtf8 = read.convertUtf8;
    const size_t most = part.judged;
    size_t lines = 0;
    size_t batch = 0;
    constexpr size_t kBatch = 4096;
    auto counted = [&] {
        batch = 0;
        const size_t kept = read.kept.fetch_add(kBatch, std::memory_order_relaxed) + kBatch;
        if (kept >= read.nextProbe.load(std::memory_order_relaxed) && m_roomPerLine) {
            const std::lock_guard<std::mutex> lock(read.probing);
            if (kept >= read.nextProbe.load(std::memory_order_relaxed)) {
                if (!textfile::HasRoomFor(m_roomPerLine * kept + kSpareRoom))
                    throw CFileException(CFileException::generic, m_strFileName);
                read.nextProbe.store(kept + kProbeLines, std::memory_order_relaxed);
            }
        }
    };
    const bool last = index + 1 == read.parts.size();
    const unsigned long long stop = last ? ULLONG_MAX : part.to;
    for (;;) {
        if (read.failed.load(std::memory_order_relaxed))
            break;
        if (lines == most)
            break;
        // Runs of lines that the buffer holds whole are read at once.
        const size_t n = reader.ReadPlainLines(*read.lines, part.first + static_cast<int>(lines),
                                               std::min(most - lines, kBatch - batch), stop);
        lines += n;
        batch += n;
        if (batch == kBatch)
            counted();
        if (n > 0)
            continue;
        if (!reader.SkipRestOfLine() || (reader.m_begin == reader.m_end && !reader.Fill())) {
            part.ends = true;
            break;
        }
        if (!last && reader.LineOffset() >= part.to)
            break;
        // Read in its place; the lines past those kept go with the array.
        CString& line = (*read.lines)[part.first + static_cast<int>(lines)];
        if (!reader.ReadLine(line)) {
            part.ends = true;
            break;
        }
        if (FirstNonAscii(line.View()) < static_cast<size_t>(line.GetLength()))
            reader.m_onlyAscii = false;
        // Judged, the part's lines end before an empty one (or a lone
        // lead byte: a line read holds no zero byte).
        if (line.IsEmpty() || (line.GetLength() == 1 && IsLeadByte(static_cast<unsigned char>(line[0])))) {
            part.ends = true;
            break;
        }
        ++lines;
        if (++batch == kBatch)
            counted();
    }
    part.lines = lines;
    part.onlyAscii = reader.m_onlyAscii;
    part.notUtf8 = reader.m_sawNotUtf8;
    part.madeCp932 = reader.m_madeCp932;
    part.largeLines = reader.m_largeLines;
    part.blocks = reader.m_listBlocks;
    part.bytesRead = reader.m_bytesRead;
}

namespace {

// Runs `step` on each of `read`'s parts, on every processor; a part that
// throws makes the others give up soon after, a run of lines at most.
template <typename PartedRead, typename Step>
void ForEveryPart(PartedRead& read, Step step)
{
    parallel::ForEachPart(read.threads, read.parts.size(), [&](size_t k) {
        try {
            step(k);
        } catch (...) {
            read.failed.store(true, std::memory_order_relaxed);
            throw;
        }
    }, kPartStack);
}

}  // namespace

// Whether the file is read in parts, and which: fills `read`'s parts and
// threads where it is.
bool CStdioFile::PlanParts(PartedRead& read)
{
    if (m_utf16 || m_eof || m_skipRest || m_begin != m_end || m_bytesRead != 0)
        return false;
    struct stat st {};
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= at)
        return false;
    const auto start = static_cast<unsigned long long>(at);
    const auto size = static_cast<unsigned long long>(st.st_size) - start;
    const unsigned threads = parallel::Threads();
    unsigned long long partSize = g_partSizeForTesting;
    if (partSize == 0) {
        if (size < kLeastParted || threads < 2)
            return false;
        // A few parts a thread, so that one that finishes early takes another.
        partSize = std::clamp<unsigned long long>(size / (4ull * threads), 4u << 20, 64u << 20);
    }
    // Under a limit of the address space each thread's allocations would
    // take room of their own (the allocator's arenas), which the load
    // counts on: one reader then.
    rlimit space{};
    rlimit data{};
    if (::getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur != RLIM_INFINITY || ::getrlimit(RLIMIT_DATA, &data) != 0
        || data.rlim_cur != RLIM_INFINITY)
        return false;
    // A sparse file is left to the one reader that skips its holes.
    if (static_cast<unsigned long long>(st.st_blocks) * 512 < size / 2)
        return false;
    // Only where no list limit can be reached: the lines' blocks that a
    // part's own writer leaves part full would count against the list's
    // where one reader leaves none. A line takes at most twice its bytes in
    // the file (a byte and its line feed become the byte, a zero and two
    // spare bytes), and a block loses at most a longest line at its end.
    const lineblock::ListLimits& limits = lineblock::GetListLimits();
    const size_t parts = static_cast<size_t>((size + partSize - 1) / partSize);
    const unsigned long long usable = lineblock::kBlockSize - lineblock::kHeader - lineblock::kLargest;
    const unsigned long long worstBlocks = (2 * size + usable - 1) / usable + parts;
    if (size > limits.lines || worstBlocks > limits.blocks || size / lineblock::kLargest + 1 > limits.largeLines)
        return false;

    read.threads = threads;
    read.parts.resize(parts);
    for (size_t k = 0; k < parts; ++k) {
        read.parts[k].from = start + k * partSize;
        read.parts[k].to = std::min(start + (k + 1) * partSize, start + size);
    }
    return true;
}

// Judges every part, keeps those up to the first in which the text ends,
// and makes room in the array for their lines, unless they are more than a
// list holds.
void CStdioFile::JudgeParts(PartedRead& read)
{
    ForEveryPart(read, [&](size_t k) {
        JudgePart(read, k);
        if (read.parts[k].ends) {
            size_t was = read.endPart.load(std::memory_order_relaxed);
            while (k < was && !read.endPart.compare_exchange_weak(was, k, std::memory_order_relaxed)) {
            }
        }
    });
    // The text ends in the first part that says so; the last always does.
    size_t end = read.parts.size() - 1;
    size_t total = 0;
    size_t large = 0;
    for (size_t k = 0; k < read.parts.size(); ++k) {
        Part& part = read.parts[k];
        part.first = read.first + static_cast<int>(total);
        part.judged = part.lines;
        total += part.lines;
        large += part.largeLines;
        if (part.ends) {
            end = k;
            break;
        }
    }
    read.parts.resize(end + 1);
    // A lone lead byte that ends the text is a line of the list's, as
    // ReadString counts it: it may be the one past a limit.
    const lineblock::ListLimits& limits = lineblock::GetListLimits();
    const size_t counted = total + (read.parts.back().endsNotEmpty ? 1 : 0);
    if (counted > limits.lines || total > static_cast<size_t>(INT_MAX - read.first) || large > limits.largeLines)
        throw CFileException(CFileException::generic, m_strFileName);
    read.lines->SetSize(read.first + static_cast<int>(total));
}

// Reads every part judged into its place in the array, or only those that
// made a line CP932.
void CStdioFile::ReadParts(PartedRead& read, bool onlyMadeCp932)
{
    read.nextProbe.store(0, std::memory_order_relaxed);
    ForEveryPart(read, [&](size_t k) {
        if (onlyMadeCp932 && !read.parts[k].madeCp932)
            return;
        ReadPart(read, k);
        // A file changed since it was judged reads as far as both agree.
        if (read.parts[k].lines != read.parts[k].judged)
            read.failed.store(true, std::memory_order_relaxed);
    });
}

// Keeps the lines read as far as the parts agree with their judging, and
// takes on what they counted; the file then reads as at its end.
void CStdioFile::KeepParts(PartedRead& read)
{
    int kept = read.first;
    bool whole = true;
    m_onlyAscii = true;
    for (const Part& part : read.parts) {
        m_onlyAscii = m_onlyAscii && part.onlyAscii;
        kept += static_cast<int>(part.lines);
        m_listBlocks += part.blocks;
        m_largeLines += part.largeLines;
        m_bytesRead += part.bytesRead;
        if (part.lines != part.judged) {
            whole = false;
            break;
        }
    }
    read.lines->SetSize(kept);
    const bool onLine = whole && read.parts.back().endsOnLine;
    m_linesRead = static_cast<size_t>(kept - read.first) + (onLine ? 1 : 0);
    m_listLines = static_cast<size_t>(kept - read.first) + (onLine && read.parts.back().endsNotEmpty ? 1 : 0);
    m_eof = true;
}

// Settles what the lines read as UTF-8 are: CP932 as they were made when
// every line kept is UTF-8 and one at least was made CP932; as the file
// has them otherwise, the parts that made a line CP932 read again.
void CStdioFile::SettleUtf8(PartedRead& read)
{
    size_t kept = 0;
    bool notUtf8 = false;
    bool madeCp932 = false;
    for (const Part& part : read.parts) {
        ++kept;
        notUtf8 = notUtf8 || part.notUtf8;
        madeCp932 = madeCp932 || part.madeCp932;
        if (part.lines != part.judged)
            break;
    }
    if (!notUtf8) {
        m_utf8Judged = madeCp932 ? Utf8Judgement::Converted : Utf8Judgement::LeftAsRead;
        return;
    }
    m_utf8Judged = Utf8Judgement::LeftAsRead;
    read.parts.resize(kept);
    if (!madeCp932)
        return;
    read.convertUtf8 = false;
    read.failed.store(false, std::memory_order_relaxed);
    size_t lines = 0;
    for (const Part& part : read.parts)
        lines += part.madeCp932 ? 0 : part.lines;
    read.kept.store(lines, std::memory_order_relaxed);
    ReadParts(read, true);
}

// Whether the step applies to the first line judged, read on its own
// before the parts are, so that every part knows. A file rewritten in the
// moment between the two reads is laid out as this first line says.
bool CStdioFile::FirstPartLineTakesStep(PartedRead& read, const LineStep& step)
{
    if (read.parts.front().judged == 0)
        return false;
    PartReader own(*this, read.parts.front(), 0);
    CString line;
    if (!own.reader.ReadLine(line))
        return false;
    return step.applies(line);
}

bool CStdioFile::ReadInParts(CStringArray& lines, const LineStep* step, bool& applied)
{
    PartedRead read;
    read.lines = &lines;
    if (!PlanParts(read))
        return false;
    read.first = lines.GetSize();
    try {
        JudgeParts(read);
        if (step && FirstPartLineTakesStep(read, *step))
            read.step = step;
        applied = read.step != nullptr;
        read.roomless = step && !applied;
        read.convertUtf8 = m_judgeUtf8;
        ReadParts(read);
        if (read.convertUtf8)
            SettleUtf8(read);
    } catch (const std::bad_alloc&) {
        lines.SetSize(read.first);
        throw CFileException(CFileException::generic, m_strFileName);
    } catch (...) {
        lines.SetSize(read.first);
        throw;
    }
    KeepParts(read);
    return true;
}
