#include "platform/base/CStdioFile.h"

#include "platform/base/Cp932.h"
#include "platform/base/HostPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

CString FullPath(LPCTSTR path)
{
    if (path[0] == '/')
        return CString(path);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return CString(path);
    return CString(Utf8ToCp932(cwd)) + "/" + path;
}

namespace {

constexpr size_t kBufferSize = 64 * 1024;

void SetError(CFileException* pError, int cause, const CString& name)
{
    if (pError) {
        pError->m_cause = cause;
        pError->m_strFileName = name;
    }
}

} // namespace

CStdioFile::CStdioFile() = default;

CStdioFile::~CStdioFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    m_strFileName = FullPath(lpszFileName);
    m_writing = (nOpenFlags & (modeWrite | modeReadWrite)) != 0;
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
    m_begin = m_end = 0;
    return TRUE;
}

bool CStdioFile::Fill()
{
    if (m_eof)
        return false;
    ssize_t n;
    do {
        n = ::read(m_fd, m_buffer.get(), kBufferSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        throw CFileException(CFileException::generic, m_strFileName);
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
    }
    m_zero = NextZero(0);
    return m_end > 0;
}

size_t CStdioFile::NextZero(size_t from) const
{
    const void* z = std::memchr(m_buffer.get() + from, '\0', m_end - from);
    return z ? static_cast<size_t>(static_cast<const char*>(z) - m_buffer.get()) : m_end;
}

void CStdioFile::Deliver(CString& rString, const char* p, size_t n)
{
    // Two bytes to spare after the terminator, so that a line can grow a
    // little in place.
    constexpr size_t kSpare = 2;
    if (n == 0 || n + 1 + kSpare > lineblock::kLargest) {
        rString = CString(std::string_view(p, n));
        return;
    }
    lineblock::Block* block;
    char* bytes = m_lines.Place(n + 1 + kSpare, &block);
    std::memcpy(bytes, p, n);
    bytes[n] = '\0';
    rString = CString::InBlock(bytes, n, kSpare);
}

BOOL CStdioFile::ReadString(CString& rString)
{
    if (m_begin == m_end && !Fill()) {
        rString.Empty();
        return FALSE;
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
        return TRUE;
    }

    // The line runs on past the buffer, or to the end of the file.
    std::string line;
    bool sawLineFeed = false;
    bool sawZero = false;
    while (!sawLineFeed) {
        if (m_begin == m_end && !Fill())
            break;
        start = m_buffer.get() + m_begin;
        avail = m_end - m_begin;
        lf = static_cast<const char*>(std::memchr(start, '\n', avail));
        size_t take = lf ? static_cast<size_t>(lf - start) : avail;
        if (!sawZero) {
            const char* zero = static_cast<const char*>(std::memchr(start, '\0', take));
            line.append(start, zero ? static_cast<size_t>(zero - start) : take);
            sawZero = zero != nullptr;
        }
        m_begin += lf ? take + 1 : take;
        sawLineFeed = lf != nullptr;
    }
    if (m_zero < m_begin)
        m_zero = NextZero(m_begin);
    // The CR of a CR LF pair split between two reads is the line's last byte.
    if (sawLineFeed && !sawZero && !line.empty() && line.back() == '\r')
        line.pop_back();
    Deliver(rString, line.data(), line.size());
    return TRUE;
}

void CStdioFile::WriteString(LPCTSTR lpsz)
{
    size_t left = std::strlen(lpsz);
    while (left > 0) {
        ssize_t n = ::write(m_fd, lpsz, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw CFileException(CFileException::diskFull, m_strFileName);
        lpsz += n;
        left -= static_cast<size_t>(n);
    }
}

void CStdioFile::Close()
{
    m_lines.Drop();
    if (m_fd < 0)
        return;
    int fd = m_fd;
    m_fd = -1;
    bool ok = !m_writing || ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        throw CFileException(CFileException::diskFull, m_strFileName);
}

void CStdioFile::Unmap::operator()(char* p) const
{
    ::munmap(p, kBufferSize);
}
