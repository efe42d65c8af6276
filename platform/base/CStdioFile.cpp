#include "platform/base/CStdioFile.h"

#include "platform/base/Cp932.h"
#include "platform/base/HostPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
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

// What showing the lines read still takes once they are read: the list box
// shares their bytes, but adds for each line a 4-byte reference, in an
// array that grows by doubling, and its sort a 16-byte record. A load must
// also leave room to spare: the report of a failure and the window need
// memory of their own, such as the stacks of the threads that paint it.
constexpr size_t kShowCostPerLine = 2 * 4 + 16;
constexpr size_t kSpareRoom = 128u << 20;
// Lines read between checks, beyond those the lines' own allocations make.
constexpr size_t kProbeLines = 64 * 1024;
// A byte string's length is an int, and the line layout adds two blanks.
constexpr size_t kMaxLine = 0x7FFFFFF0;

void SetError(CFileException* pError, int cause, const CString& name)
{
    if (pError) {
        pError->m_cause = cause;
        pError->m_strFileName = name;
    }
}

// The folder part of a host path, with its separator; empty for a bare name.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links in the path's last component to the file they
// name, which need not exist yet: 0, with `exists` and `st` for the file,
// or an errno.
int FollowLinks(std::string& path, struct stat& st, bool& exists)
{
    for (int hops = 0; hops < 40; ++hops) {
        if (::lstat(path.c_str(), &st) != 0) {
            exists = false;
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return 0;
        }
        char target[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) == sizeof target)
            return ENAMETOOLONG;
        std::string next(target, static_cast<size_t>(n));
        path = next.front() == '/' ? next : FolderOf(path) + next;
    }
    return ELOOP;
}

// Creates a new file of a name no one has taken, beside `path`, never
// through a link: its descriptor, or -1 with errno set.
int CreateUniqueBeside(const std::string& path, mode_t mode, std::string& created)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string stem = FolderOf(path) + "." + path.substr(FolderOf(path).size()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        created = stem;
        for (unsigned char r : random)
            created += kLetters[r % (sizeof kLetters - 1)];
        int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Makes a rename in the folder survive a power cut.
bool SyncFolder(const std::string& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems cannot sync a folder; their renames are as durable
    // as they get.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

} // namespace

CStdioFile::CStdioFile() : m_readSize(kBufferSize) {}

void CStdioFile::SetReadSizeForTesting(size_t bytes)
{
    m_readSize = bytes < 1 ? 1 : bytes > kBufferSize ? kBufferSize : bytes;
}

CStdioFile::~CStdioFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // A replacement not closed is abandoned: the file it was to replace
    // stays as it was.
    if (!m_newPath.empty())
        ::unlink(m_newPath.c_str());
    if (m_targetFd >= 0)
        ::close(m_targetFd);
}

BOOL CStdioFile::OpenReplacement(LPCTSTR lpszFileName, CFileException* pError)
{
    // The host name the program's path stands for, as an open finds it;
    // the new file goes beside the file that name ends at.
    std::string target = Cp932ToUtf8(lpszFileName);
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT)
        target = ResolveHostPath(lpszFileName);
    bool exists = false;
    if (int err = FollowLinks(target, st, exists)) {
        SetError(pError, CFileException::OsErrorToException(err), lpszFileName);
        return FALSE;
    }
    int targetFd = -1;
    if (exists) {
        // Opening the file for writing, without truncating it, refuses a
        // read-only file, which the rename would otherwise replace; its
        // lock keeps out another holder for the whole replacement.
        int err = 0;
        if (!S_ISREG(st.st_mode))
            err = EISDIR;
        else if ((targetFd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0)
            err = errno;
        else if (::fstat(targetFd, &st) != 0 || !S_ISREG(st.st_mode))
            err = EISDIR;
        else if (::flock(targetFd, LOCK_EX | LOCK_NB) != 0)
            err = errno;
        if (err != 0) {
            if (targetFd >= 0)
                ::close(targetFd);
            SetError(pError, CFileException::OsErrorToException(err), lpszFileName);
            return FALSE;
        }
    }
    std::string newPath;
    int fd = CreateUniqueBeside(target, exists ? 0600 : 0666, newPath);
    if (fd < 0) {
        int err = errno;
        if (targetFd >= 0)
            ::close(targetFd);
        SetError(pError, CFileException::OsErrorToException(err), lpszFileName);
        return FALSE;
    }
    if (exists) {
        // The file keeps its mode and, where we may give it, its owner.
        ::fchmod(fd, st.st_mode & 07777);
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            (void)::fchown(fd, st.st_uid, st.st_gid);
    }
    m_fd = fd;
    m_targetFd = targetFd;
    m_targetPath = std::move(target);
    m_newPath = std::move(newPath);
    return TRUE;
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
    m_utf16.reset();
    return TRUE;
}

TextEncoding CStdioFile::TakeByteOrderMark()
{
    char head[3];
    ssize_t n;
    do {
        n = ::pread(m_fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        throw CFileException(CFileException::generic, m_strFileName);
    size_t mark = 0;
    const TextEncoding encoding = EncodingOfMark(std::string_view(head, static_cast<size_t>(n)), &mark);
    if (mark > 0 && ::lseek(m_fd, static_cast<off_t>(mark), SEEK_SET) < 0)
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
        const ssize_t n = ::read(m_fd, m_raw.get(), want);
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
    ssize_t n;
    do {
        n = m_utf16 ? ReadUtf16() : ::read(m_fd, m_buffer.get(), m_readSize);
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
    try {
        if (!ReadLine(rString))
            return FALSE;
    } catch (const std::bad_alloc&) {
        // The line's memory is gone by now, so the report can be made.
        throw CFileException(CFileException::generic, m_strFileName);
    } catch (const std::length_error&) {
        throw CFileException(CFileException::generic, m_strFileName);
    }
    if (++m_linesRead >= m_nextProbe)
        EnsureRoomForLines();
    return TRUE;
}

bool CStdioFile::SkipRestOfLine()
{
    while (m_skipRest) {
        if (m_begin == m_end && !Fill())
            return false;
        const void* lf = std::memchr(m_buffer.get() + m_begin, '\n', m_end - m_begin);
        m_begin = lf ? static_cast<size_t>(static_cast<const char*>(lf) - m_buffer.get()) + 1 : m_end;
        m_skipRest = lf == nullptr;
    }
    if (m_zero < m_begin)
        m_zero = NextZero(m_begin);
    return true;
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

void CStdioFile::EnsureRoomForLines()
{
    // The lines' own bytes are taken as they are read, and a failure there
    // is caught as it happens; what is checked is what showing them will
    // take on top. Writable private memory is what that is: a mapping of it
    // is refused under an address-space or data limit and under strict
    // overcommit alike. It is never touched, so it costs no pages.
    const size_t need = kShowCostPerLine * m_linesRead + kSpareRoom;
    void* room = ::mmap(nullptr, need, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        throw CFileException(CFileException::generic, m_strFileName);
    ::munmap(room, need);
    m_nextProbe = m_linesRead + kProbeLines;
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
    if (!m_writing) {
        ::close(fd);
        EnsureRoomForLines();
        return;
    }
    bool ok = ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!m_newPath.empty()) {
        std::string newPath = std::move(m_newPath);
        m_newPath.clear();
        ok = ok && ::rename(newPath.c_str(), m_targetPath.c_str()) == 0;
        if (!ok)
            ::unlink(newPath.c_str());
        ok = ok && SyncFolder(FolderOf(m_targetPath));
        ::close(m_targetFd);
        m_targetFd = -1;
    }
    if (!ok)
        throw CFileException(CFileException::diskFull, m_strFileName);
}

void CStdioFile::Unmap::operator()(char* p) const
{
    ::munmap(p, kBufferSize);
}
