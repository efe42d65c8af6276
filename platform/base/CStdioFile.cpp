// The text file's open and close and its reader: text mode, UTF-16, the
// memory check and the test hooks. ReadLinesUntilEmpty and its read in
// parts are in CStdioFileReadInParts.cpp, the replacing writer in
// CStdioFileReplacingWrite.cpp, the bound on each read in BoundedRead.cpp.

#include "platform/base/CStdioFile.h"

#include "platform/base/CStdioFileShared.h"
#include "platform/base/Cp932.h"
#include "platform/base/HostPath.h"
#include "platform/base/Mbcs.h"
#include "platform/base/MemoryRoom.h"
#include "platform/base/TextEncoding.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

using textfile::kBufferSize;
using textfile::kProbeLines;
using textfile::kSpareRoom;
using textfile::SetError;

CString FullPath(LPCTSTR path)
{
    if (path[0] == '/')
        return CString(path);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return CString(path);
    return CString(Utf8ToCp932(cwd)) + "/" + path;
}

namespace textfile {

// Whether `need` more bytes of memory can be had. The address space must
// take them: a mapping of writable private memory is refused under an
// address-space or data limit and under strict overcommit alike (it is
// never touched, so it costs no pages). And the system and the process's
// control groups must have them to give, where going over means being
// killed, not refused.
bool HasRoomFor(size_t need)
{
    if (need > MemoryRoom())
        return false;
    void* room = ::mmap(nullptr, need, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        return false;
    ::munmap(room, need);
    return true;
}

void SetError(CFileException* pError, int cause, const CString& name)
{
    if (pError) {
        pError->m_cause = cause;
        pError->m_strFileName = name;
    }
}

}  // namespace textfile

namespace {

// A byte string's length is an int, and the line layout adds two blanks.
constexpr size_t kMaxLine = 0x7FFFFFF0;

}  // namespace

CStdioFile::CStdioFile() : m_waitMs(BoundedRead::kWaitMs), m_readSize(kBufferSize) {}

void CStdioFile::SetReadSizeForTesting(size_t bytes)
{
    m_readSize = bytes < 1 ? 1 : bytes > kBufferSize ? kBufferSize : bytes;
}

void CStdioFile::ReadFromForTesting(int fd, int waitMs)
{
    ::close(m_fd);
    m_fd = fd;
    m_waitMs = waitMs;
}

CStdioFile::~CStdioFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    AbandonReplacement();
}

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    m_strFileName = FullPath(lpszFileName);
    m_writing = (nOpenFlags & (modeWrite | modeReadWrite)) != 0;
    if ((nOpenFlags & (modeCreate | modeWrite | modeReadWrite | modeNoTruncate)) == (modeCreate | modeWrite))
        return OpenReplacement(lpszFileName, pError);
    // Non-blocking only for the open itself: a FIFO must not wait for a peer.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    flags |= (nOpenFlags & modeReadWrite) ? O_RDWR : (nOpenFlags & modeWrite) ? O_WRONLY : O_RDONLY;
    if (nOpenFlags & modeCreate)
        flags |= O_CREAT;

    // A file to create is looked for first, so that an existing file whose
    // name CP932 holds only approximately is the one opened.
    const std::string direct = Cp932ToUtf8(lpszFileName);
    int fd = ::open(direct.c_str(), flags & ~O_CREAT, 0666);
    if (fd < 0 && errno == ENOENT) {
        const std::string resolved = ResolveHostPath(lpszFileName);
        if (resolved != direct || (flags & O_CREAT))
            fd = ::open(resolved.c_str(), flags, 0666);
        else
            errno = ENOENT;
    }
    if (fd < 0) {
        SetError(pError, CFileException::OsErrorToException(errno), lpszFileName);
        return FALSE;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetError(pError, CFileException::accessDenied, lpszFileName);
        return FALSE;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        SetError(pError, CFileException::OsErrorToException(err), lpszFileName);
        return FALSE;
    }
    // Truncate only once the lock is ours, never under another holder.
    if ((nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate) && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        SetError(pError, CFileException::OsErrorToException(err), lpszFileName);
        return FALSE;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    if (!m_writing && !m_buffer) {
        // The buffer bypasses the allocator: a request this large there
        // would first merge every small block freed before it, such as the
        // lines of the list that was emptied for this load.
        void* b = ::mmap(nullptr, kBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (b == MAP_FAILED) {
            ::close(fd);
            SetError(pError, CFileException::generic, lpszFileName);
            return FALSE;
        }
        m_buffer.reset(static_cast<char*>(b));
    }
    m_fd = fd;
    m_eof = false;
    m_skipRest = false;
    m_begin = m_end = 0;
    m_linesRead = 0;
    m_nextProbe = 0;
    m_listLines = m_listBlocks = m_largeLines = 0;
    m_lastBlock = nullptr;
    m_bytesRead = 0;
    m_utf16.reset();
    return TRUE;
}

TextEncoding CStdioFile::TakeByteOrderMark()
{
    // Read as every read is, so that one that waits is bounded and a stop
    // request is seen; reading then goes on just after the mark.
    char head[3];
    const ssize_t n = ReadWaiting(head, sizeof head);
    if (n < 0)
        throw CFileException(CFileException::generic, m_strFileName);
    size_t mark = 0;
    const TextEncoding encoding = EncodingOfMark(std::string_view(head, static_cast<size_t>(n)), &mark);
    if (n > 0 && ::lseek(m_fd, static_cast<off_t>(mark), SEEK_SET) < 0)
        throw CFileException(CFileException::generic, m_strFileName);
    if (encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be) {
        m_utf16 = std::make_unique<Utf16Decoder>(encoding == TextEncoding::Utf16Be);
        if (!m_raw)
            m_raw = std::make_unique<char[]>(kBufferSize);
    }
    return encoding;
}

ssize_t CStdioFile::ReadUtf16()
{
    // Each code unit read makes at most as many bytes of CP932, so the
    // buffer takes what a read of the usual size brings.
    for (;;) {
        if (m_utf16->Ended())
            return 0;
        const size_t pending = m_utf16->Pending();
        const size_t want = m_readSize > pending ? m_readSize - pending : 1;
        const ssize_t n = ReadWaiting(m_raw.get(), want);
        if (n < 0)
            return n;
        if (n == 0) {
            m_utf16->Finish();
            return 0;
        }
        const size_t made = m_utf16->Convert(m_raw.get(), static_cast<size_t>(n), m_buffer.get());
        if (made > 0)
            return static_cast<ssize_t>(made);
    }
}

bool CStdioFile::Fill()
{
    if (m_eof)
        return false;
    const ssize_t n = m_utf16 ? ReadUtf16() : ReadWaiting(m_buffer.get(), m_readSize);
    if (n < 0)
        throw CFileException(CFileException::generic, m_strFileName);
    m_bytesRead += static_cast<unsigned long long>(n);
    m_begin = 0;
    m_end = static_cast<size_t>(n);
    if (n == 0) {
        m_eof = true;
        return false;
    }
    // Nothing after a Ctrl-Z is ever read.
    if (void* z = std::memchr(m_buffer.get(), 0x1A, m_end)) {
        m_end = static_cast<size_t>(static_cast<char*>(z) - m_buffer.get());
        m_eof = true;
        // A part's offset stays that of the buffer's end, where the text ends.
        if (m_atOffset)
            m_pos -= static_cast<unsigned long long>(n) - m_end;
    }
    m_zero = NextZero(0);
    return m_end > 0;
}

ssize_t CStdioFile::ReadWaiting(char* buffer, size_t size)
{
    return m_wait.Read(m_fd, buffer, size, m_atOffset ? &m_pos : nullptr, m_waitMs);
}

void CStdioFile::SkipHole()
{
    const off_t at = m_atOffset ? static_cast<off_t>(m_pos) : ::lseek(m_fd, 0, SEEK_CUR);
    if (at < 0)
        return;
    // No data after the offset: the rest of the file is one hole. A file
    // system that cannot tell treats the whole file as data.
    if (::lseek(m_fd, at, SEEK_DATA) < 0 && errno == ENXIO)
        m_eof = true;
}

size_t CStdioFile::NextZero(size_t from) const
{
    const void* z = std::memchr(m_buffer.get() + from, '\0', m_end - from);
    return z ? static_cast<size_t>(static_cast<const char*>(z) - m_buffer.get()) : m_end;
}

size_t CStdioFile::MakeLine(char* to, const char* p, size_t n, const LineStep* step, bool convert)
{
    if (convert && FirstNonAscii(std::string_view(p, n)) < n) {
        if (step && m_converted.size() < n)
            m_converted.resize(n);
        char* into = step ? m_converted.data() : to;
        bool multiByte = false;
        const size_t length = Utf8ToCp932Checked(into, p, n, &multiByte);
        if (length != kNotUtf8) {
            m_madeCp932 = m_madeCp932 || multiByte;
            return step ? step->copy(to, into, length) : length;
        }
        // Not UTF-8, so the file is not: the rest is read as it is.
        m_convertUtf8 = false;
        m_sawNotUtf8 = true;
    }
    if (step)
        return step->copy(to, p, n);
    std::memcpy(to, p, n);
    return n;
}

void CStdioFile::Deliver(CString& rString, const char* p, size_t n, bool ascii)
{
    // Only a line a read until the first empty one keeps takes the step, or
    // is judged as UTF-8: one that compares equal to "" ends the read as it
    // is.
    const bool kept = n > 1 || (n == 1 && !IsLeadByte(static_cast<unsigned char>(p[0])));
    const LineStep* step = kept ? m_step : nullptr;
    const bool convert = kept && m_convertUtf8 && !ascii;
    // A line goes into a block wherever a list would put it in one of its
    // own, so that a list shares every such line and its blocks are ours.
    if (n == 0 || n + 1 > lineblock::kLargest) {
        if (n > 0)
            ++m_largeLines;
        if (!step && !convert) {
            rString = CString(std::string_view(p, n));
            return;
        }
        std::string made(n + kLineRoom, '\0');
        made.resize(MakeLine(made.data(), p, n, step, convert));
        rString = CString(std::string_view(made));
        return;
    }
    lineblock::Block* block;
    char* bytes = m_lines.Place(n + 1 + m_lineRoom, &block);
    if (block != m_lastBlock) {
        m_lastBlock = block;
        ++m_listBlocks;
    }
    // MakeLine's own plain copy and step, inline: only a line to convert
    // leaves the copy of ten million lines for a call.
    size_t length = n;
    if (convert)
        length = MakeLine(bytes, p, n, step, convert);
    else if (step)
        length = step->copy(bytes, p, n);
    else
        std::memcpy(bytes, p, n);
    bytes[length] = '\0';
    // A line made shorter gives its block back the bytes it no longer needs.
    size_t spare = n + m_lineRoom - length;
    if (length < n) {
        m_lines.GiveBack(n - length);
        spare = m_lineRoom;
    }
    rString.SetInBlock(bytes, length, spare);
}

void CStdioFile::TakeStep(CString& line, const LineStep& step)
{
    // In the line's own room where it has the spare bytes, as any later
    // change of it would be.
    const std::string bytes = line.Bytes();
    char* p = line.GetBuffer(static_cast<int>(bytes.size() + 2));
    line.ReleaseBuffer(static_cast<int>(step.copy(p, bytes.data(), bytes.size())));
}

BOOL CStdioFile::ReadString(CString& rString)
{
    try {
        if (!ReadLine(rString))
            return FALSE;
    } catch (const std::bad_alloc&) {
        // The line's memory is gone by now, so the report can be made.
        throw CFileException(CFileException::generic, m_strFileName);
    } catch (const std::length_error&) {
        throw CFileException(CFileException::generic, m_strFileName);
    }
    if (!rString.IsEmpty())
        ++m_listLines;
    const lineblock::ListLimits& limits = lineblock::GetListLimits();
    if (m_listLines > limits.lines || m_listBlocks > limits.blocks || m_largeLines > limits.largeLines)
        throw CFileException(CFileException::generic, m_strFileName);
    if (++m_linesRead >= m_nextProbe)
        EnsureRoomForLines();
    return TRUE;
}

bool CStdioFile::SkipRestOfLine()
{
    while (m_skipRest) {
        if (m_begin == m_end) {
            SkipHole();
            if (!Fill())
                return false;
        }
        const void* lf = std::memchr(m_buffer.get() + m_begin, '\n', m_end - m_begin);
        m_begin = lf ? static_cast<size_t>(static_cast<const char*>(lf) - m_buffer.get()) + 1 : m_end;
        m_skipRest = lf == nullptr;
    }
    if (m_zero < m_begin)
        m_zero = NextZero(m_begin);
    return true;
}

namespace {

// The line feeds of a buffer found 64 bytes at a time, for lines far
// shorter than a call to memchr is worth. The buffer is aligned to 64
// bytes, so a window never crosses a page; what lies past `end` counts
// for nothing.
class LineFeeds {
public:
    LineFeeds(const char* buffer, size_t end) : m_buffer(buffer), m_end(end) {}
    // Whether any byte of the windows looked at so far, which hold every
    // byte from the first `from` to the last line feed found, is past
    // ASCII; always true without the windows.
    bool SawHighBytes() const { return m_high; }
    // The first line feed at or after `from`, which follows the last one
    // found; `end` when there is none.
    size_t Next(size_t from)
    {
#ifdef __SSE2__
        if (m_window == kNone || from >= m_window + 64) {
            m_window = from & ~size_t{ 63 };
            m_mask = Window(m_window);
        }
        m_mask &= ~std::uint64_t{ 0 } << (from - m_window);
        while (m_mask == 0) {
            m_window += 64;
            if (m_window >= m_end)
                return m_end;
            m_mask = Window(m_window);
        }
        const size_t at = m_window + static_cast<size_t>(__builtin_ctzll(m_mask));
        return at < m_end ? at : m_end;
#else
        const void* lf = std::memchr(m_buffer + from, '\n', m_end - from);
        return lf ? static_cast<size_t>(static_cast<const char*>(lf) - m_buffer) : m_end;
#endif
    }

private:
#ifdef __SSE2__
    std::uint64_t Window(size_t at)
    {
        const __m128i lf = _mm_set1_epi8('\n');
        std::uint64_t mask = 0;
        int high = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(m_buffer + at + 16 * k));
            mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * k);
            high |= _mm_movemask_epi8(v);
        }
        m_high = m_high || high != 0;
        return mask;
    }
    static constexpr size_t kNone = SIZE_MAX;
    size_t m_window = kNone;
    std::uint64_t m_mask = 0;
#endif
    const char* m_buffer;
    size_t m_end;
#ifdef __SSE2__
    bool m_high = false;
#else
    bool m_high = true;
#endif
};

}  // namespace

// A part's reader: reads into lines[at], lines[at + 1], ... as ReadLine
// would, up to `most` lines that begin before the offset `stop` and lie
// whole in the buffer, without a zero byte, and that do not end the text
// (empty, or a lone lead byte); returns how many. The first line that is
// not so is left to ReadLine.
size_t CStdioFile::ReadPlainLines(CStringArray& lines, int at, size_t most, unsigned long long stop)
{
    const char* const buffer = m_buffer.get();
    if (m_skipRest || reinterpret_cast<std::uintptr_t>(buffer) % 64 != 0)
        return 0;
    // The buffer ends at the part reader's offset.
    const unsigned long long base = m_pos - m_end;
    size_t before = m_end;
    if (stop < base + m_end)
        before = stop > base ? static_cast<size_t>(stop - base) : 0;
    size_t begin = m_begin;
    size_t n = 0;
    LineFeeds feeds(buffer, m_end);
    while (n < most && begin < before) {
        const char* start = buffer + begin;
        const size_t lineFeed = feeds.Next(begin);
        if (lineFeed == m_end)
            break;
        if (m_zero < lineFeed)
            break;
        size_t length = lineFeed - begin;
        if (length > 0 && start[length - 1] == '\r')
            --length;
        if (length == 0 || (length == 1 && IsLeadByte(static_cast<unsigned char>(start[0]))))
            break;
        // A line in windows that held only ASCII needs no conversion.
        Deliver(lines[at + static_cast<int>(n)], start, length, !feeds.SawHighBytes());
        begin = lineFeed + 1;
        ++n;
    }
    m_begin = begin;
    if (feeds.SawHighBytes())
        m_onlyAscii = false;
    return n;
}

bool CStdioFile::ReadLine(CString& rString)
{
    if (!SkipRestOfLine() || (m_begin == m_end && !Fill())) {
        rString.Empty();
        return false;
    }
    const char* start = m_buffer.get() + m_begin;
    size_t avail = m_end - m_begin;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
    if (lf) {
        // The whole line lies in the buffer: one copy, straight from it.
        size_t lineFeed = static_cast<size_t>(lf - m_buffer.get());
        bool zero = m_zero < lineFeed;
        size_t length = (zero ? m_zero : lineFeed) - m_begin;
        // CR LF reads as LF; a CR cut off by a zero byte is gone anyway.
        if (!zero && length > 0 && start[length - 1] == '\r')
            --length;
        Deliver(rString, start, length);
        m_begin = lineFeed + 1;
        if (zero)
            m_zero = NextZero(m_begin);
        return true;
    }

    // The line runs on past the buffer, or to the end of the file.
    std::string line;
    bool sawLineFeed = false;
    bool sawZero = false;
    while (!sawLineFeed && !sawZero) {
        if (m_begin == m_end && !Fill())
            break;
        start = m_buffer.get() + m_begin;
        avail = m_end - m_begin;
        lf = static_cast<const char*>(std::memchr(start, '\n', avail));
        size_t take = lf ? static_cast<size_t>(lf - start) : avail;
        const char* zero = static_cast<const char*>(std::memchr(start, '\0', take));
        size_t text = zero ? static_cast<size_t>(zero - start) : take;
        if (line.size() + text > kMaxLine)
            throw std::bad_alloc();
        line.append(start, text);
        sawZero = zero != nullptr;
        sawLineFeed = lf != nullptr;
        if (lf) {
            m_begin += take + 1;
        } else if (zero) {
            // The rest of the line is skipped when the next line is read:
            // a line that starts with a zero byte ends a load at once,
            // however far its line feed.
            m_begin += text + 1;
            m_skipRest = true;
        } else {
            m_begin += take;
        }
    }
    if (m_zero < m_begin)
        m_zero = NextZero(m_begin);
    // The CR of a CR LF pair split between two reads is the line's last byte.
    if (sawLineFeed && !sawZero && !line.empty() && line.back() == '\r')
        line.pop_back();
    Deliver(rString, line.data(), line.size());
    return true;
}

LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax)
{
    if (nMax == 0)
        return nullptr;
    size_t n = 0;
    bool any = false;
    while (n + 1 < nMax) {
        if (m_begin == m_end && !Fill())
            break;
        char c = m_buffer.get()[m_begin++];
        any = true;
        // The LF of a CR LF pair may come with the next read.
        if (c == '\r' && (m_begin < m_end || Fill()) && m_buffer.get()[m_begin] == '\n') {
            ++m_begin;
            c = '\n';
        }
        lpsz[n++] = c;
        if (c == '\n')
            break;
    }
    lpsz[n] = '\0';
    return any ? lpsz : nullptr;
}

void CStdioFile::EnsureRoomForLines()
{
    // The lines' own bytes are taken as they are read, and a failure there
    // is caught as it happens; what is checked is what showing them will
    // take on top. A file whose lines no list shows (the record) has nothing
    // to check.
    if (m_roomPerLine == 0)
        return;
    if (!textfile::HasRoomFor(m_roomPerLine * m_linesRead + kSpareRoom))
        throw CFileException(CFileException::generic, m_strFileName);
    m_nextProbe = m_linesRead + kProbeLines;
}

void CStdioFile::Close()
{
    m_lines.Drop();
    if (m_fd < 0)
        return;
    int fd = m_fd;
    m_fd = -1;
    if (m_writing) {
        CloseWritten(fd);
        return;
    }
    ::close(fd);
    EnsureRoomForLines();
}

void CStdioFile::Unmap::operator()(char* p) const
{
    ::munmap(p, kBufferSize);
}
