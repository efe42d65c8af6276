#include "platform/base/CStdioFile.h"

#include "platform/base/Cp932.h"
#include "platform/base/HostPath.h"
#include "platform/base/Mbcs.h"
#include "platform/base/MemoryRoom.h"
#include "platform/base/Parallel.h"
#include "platform/base/StopRequest.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// A load must leave room to spare beyond what the caller says the lines
// will take: the report of a failure and the window need memory of their
// own, such as the stacks of the threads that paint it.
constexpr size_t kSpareRoom = 128u << 20;
// Lines read between checks, beyond those the lines' own allocations make.
constexpr size_t kProbeLines = 64 * 1024;
// A byte string's length is an int, and the line layout adds two blanks.
constexpr size_t kMaxLine = 0x7FFFFFF0;
// A read that brings nothing for this long gives up: long enough for a
// disk that spins up or a network file system that reconnects, short
// enough that the window still comes. While it waits, it is woken this
// often to see whether the program is to end.
constexpr int kReadWaitMs = 5000;
constexpr long kWakeEveryMs = 100;

// The signal that wakes a read: its handler does nothing and is installed
// without SA_RESTART, so that the read returns EINTR.
int WakeSignal()
{
    static const int wake = [] {
        const int number = SIGRTMIN;
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(number, &action, nullptr);
        return number;
    }();
    return wake;
}

long long NowMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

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

// The path of the file open on `fd`, as the kernel found it (every link
// resolved): 0, or an errno.
int PathOfOpenFile(int fd, std::string& path)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string text(PATH_MAX, '\0');
    ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
    if (n < 0)
        return errno;
    if (static_cast<size_t>(n) == text.size())
        return ENAMETOOLONG;
    text.resize(static_cast<size_t>(n));
    // A file deleted meanwhile, or one the text does not name, is not the
    // one to replace.
    struct stat open {};
    struct stat named {};
    if (text.front() != '/' || ::fstat(fd, &open) != 0 || ::lstat(text.c_str(), &named) != 0
        || open.st_dev != named.st_dev || open.st_ino != named.st_ino)
        return ENOENT;
    path = std::move(text);
    return 0;
}

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kUniqueLetters = 8;
// A replacement's new file is locked from the moment after it is made
// until it has its name; the age covers the moment before the lock.
constexpr time_t kStaleSeconds = 60;

// The stem of the new files beside `path`: "." + its name + ".".
std::string UniqueStem(const std::string& path)
{
    const std::string folder = FolderOf(path);
    return folder + "." + path.substr(folder.size()) + ".";
}

// Removes the new files of earlier replacements of `path` that were never
// renamed (their save was killed): files of this user, of the exact name
// pattern, that no one holds locked and that are not fresh. Nothing else is
// touched.
void RemoveStaleNewFiles(const std::string& path, const std::string& keep)
{
    const std::string stem = UniqueStem(path);
    const std::string folder = FolderOf(path);
    const std::string prefix = stem.substr(folder.size());
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir)
        return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.size() != prefix.size() + kUniqueLetters || name.substr(0, prefix.size()) != prefix
            || name.find_first_not_of(kLetters, prefix.size()) != std::string_view::npos)
            continue;
        const std::string candidate = folder + std::string(name);
        struct stat st {};
        if (candidate == keep || ::lstat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || now - st.st_mtime < kStaleSeconds)
            continue;
        int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat again {};
        if (::fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(candidate.c_str(), &again) == 0
            && again.st_dev == st.st_dev && again.st_ino == st.st_ino)
            ::unlink(candidate.c_str());
        ::close(fd);
    }
}

// Creates a new file of a name no one has taken, beside `path`, never
// through a link: its descriptor, or -1 with errno set.
int CreateUniqueBeside(const std::string& path, mode_t mode, std::string& created)
{
    const std::string stem = UniqueStem(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kUniqueLetters];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        created = stem;
        for (unsigned char r : random)
            created += kLetters[r % (sizeof kLetters - 1)];
        int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Held until the file has its name or is given up, so that no
            // other save takes it for one left behind.
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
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
    int r;
    while ((r = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    bool ok = r == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

void (*g_saveStepHook)(CStdioFile::SaveStep) = nullptr;

void SaveStepReached(CStdioFile::SaveStep step)
{
    if (g_saveStepHook)
        g_saveStepHook(step);
}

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

} // namespace

void CStdioFile::SetSaveStepHookForTesting(void (*hook)(SaveStep))
{
    g_saveStepHook = hook;
}

CStdioFile::CStdioFile() : m_waitMs(kReadWaitMs), m_readSize(kBufferSize) {}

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
    if (m_hasWakeTimer)
        ::timer_delete(m_wakeTimer);
    if (m_fd >= 0)
        ::close(m_fd);
    // A replacement not closed is abandoned: the file it was to replace
    // stays as it was.
    if (!m_newPath.empty()) {
        ::unlink(m_newPath.c_str());
        if (m_madeTarget)
            ::unlink(m_targetPath.c_str());
    }
    if (m_targetFd >= 0)
        ::close(m_targetFd);
}

BOOL CStdioFile::OpenReplacement(LPCTSTR lpszFileName, CFileException* pError)
{
    // The host name the program's path stands for, as an open finds it.
    std::string path = Cp932ToUtf8(lpszFileName);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        path = ResolveHostPath(lpszFileName);
    auto fail = [&](int err, int fd) {
        if (fd >= 0)
            ::close(fd);
        SetError(pError, CFileException::OsErrorToException(err), lpszFileName);
        return FALSE;
    };
    // The kernel follows any link to the file, by every rule it has for
    // links (in a sticky folder open to all it follows no other user's
    // link), and the file's own path comes from the open descriptor: the new
    // file goes beside the file that path ends at. A link stays a link.
    // Opening the file for writing, without truncating it, refuses a
    // read-only file, which the rename would otherwise replace; its lock
    // keeps out another holder for the whole replacement.
    bool made = false;
    int targetFd = -1;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return fail(EISDIR, -1);
        targetFd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } else if (errno != ENOENT) {
        return fail(errno, -1);
    } else if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link to a file yet to be: the file is made through the link.
        targetFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        made = targetFd >= 0;
    }
    std::string target = path;
    if (targetFd < 0 && errno != ENOENT)
        return fail(errno, -1);
    if (targetFd >= 0) {
        int err = 0;
        if (::fstat(targetFd, &st) != 0 || !S_ISREG(st.st_mode))
            err = EISDIR;
        else if (::flock(targetFd, LOCK_EX | LOCK_NB) != 0)
            err = errno;
        else
            err = PathOfOpenFile(targetFd, target);
        if (err != 0) {
            // Until the kernel has named the file made through a link, its
            // path is not known: the link itself is never removed.
            if (made && target != path)
                ::unlink(target.c_str());
            return fail(err, targetFd);
        }
    }
    std::string newPath;
    int fd = CreateUniqueBeside(target, targetFd >= 0 ? 0600 : 0666, newPath);
    if (fd < 0) {
        int err = errno;
        if (targetFd >= 0 && !made && (err == EACCES || err == EPERM)) {
            // A file that can be written in a folder that takes no new file
            // is written in place, over its old bytes: it is cut to its new
            // length only once those are written.
            ::fcntl(targetFd, F_SETFL, ::fcntl(targetFd, F_GETFL) & ~O_NONBLOCK);
            m_fd = targetFd;
            m_inPlace = true;
            SaveStepReached(SaveStep::Opened);
            return TRUE;
        }
        if (made)
            ::unlink(target.c_str());
        return fail(err, targetFd);
    }
    if (targetFd >= 0) {
        // The file keeps its mode and, where we may give it, its owner.
        ::fchmod(fd, st.st_mode & 07777);
        // A file we may not give away stays ours; that is no error.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        }
    }
    RemoveStaleNewFiles(target, newPath);
    m_fd = fd;
    m_targetFd = targetFd;
    m_madeTarget = made;
    m_targetPath = std::move(target);
    m_newPath = std::move(newPath);
    SaveStepReached(SaveStep::Opened);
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
    if (!m_hasWakeTimer) {
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = WakeSignal();
        event._sigev_un._tid = ::gettid();
        // Without a timer a read still works; only one that waits is not bounded.
        m_hasWakeTimer = ::timer_create(CLOCK_MONOTONIC, &event, &m_wakeTimer) == 0;
    }
    const itimerspec wake = { { 0, kWakeEveryMs * 1000000 }, { 0, kWakeEveryMs * 1000000 } };
    const itimerspec still = {};
    const long long started = NowMs();
    for (;;) {
        if (StopRequested())
            throw CStopRequest();
        if (m_hasWakeTimer)
            ::timer_settime(m_wakeTimer, 0, &wake, nullptr);
        const ssize_t n = m_atOffset ? ::pread(m_fd, buffer, size, static_cast<off_t>(m_pos)) : ::read(m_fd, buffer, size);
        const int err = errno;
        if (m_atOffset && n > 0)
            m_pos += static_cast<unsigned long long>(n);
        if (m_hasWakeTimer)
            ::timer_settime(m_wakeTimer, 0, &still, nullptr);
        if (n >= 0 || err != EINTR)
            return n;
        if (NowMs() - started >= m_waitMs) {
            errno = ETIMEDOUT;
            return -1;
        }
    }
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

void CStdioFile::Deliver(CString& rString, const char* p, size_t n)
{
    // Two bytes to spare after the terminator, so that a line can grow a
    // little in place.
    constexpr size_t kSpare = 2;
    // A line goes into a block wherever a list would put it in one of its
    // own, so that a list shares every such line and its blocks are ours.
    if (n == 0 || n + 1 > lineblock::kLargest) {
        if (n > 0)
            ++m_largeLines;
        rString = CString(std::string_view(p, n));
        return;
    }
    lineblock::Block* block;
    char* bytes = m_lines.Place(n + 1 + kSpare, &block);
    if (block != m_lastBlock) {
        m_lastBlock = block;
        ++m_listBlocks;
    }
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
    int first = 0;          // the place of its first line in the array
    unsigned long long bytesRead = 0;
};

struct CStdioFile::PartedRead {
    std::vector<Part> parts;
    CStringArray* lines = nullptr;
    // The first part in which the text ends, as far as found.
    std::atomic<size_t> endPart{ SIZE_MAX };
    // A part failed: the others give up at their next line.
    std::atomic<bool> failed{ false };
    // Lines kept so far, counted in batches, for the memory check.
    std::atomic<size_t> kept{ 0 };
    std::atomic<size_t> nextProbe{ 0 };
    std::mutex probing;
};

void CStdioFile::ReadLinesUntilEmpty(CStringArray& lines)
{
    if (ReadInParts(lines))
        return;
    CString line;
    for (;;) {
        ReadString(line);
        // The end of the file reads as an empty line. The multi-byte
        // comparison also takes a lone lead byte for an empty line.
        if (line == "")
            break;
        lines.Add(std::move(line));
    }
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
constexpr size_t kRun = 16;

// The line feeds among 16 bytes, and those followed by a byte that may
// begin a line to look at (a zero, a line feed, a CR, a Ctrl-Z, a lead
// byte), as bit masks.
struct Run {
    unsigned lineFeeds;
    unsigned looks;
    unsigned ctrlZ;
};

Run JudgeRun(const unsigned char* p)
{
#ifdef __SSE2__
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i zero = _mm_setzero_si128();
    const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
    __m128i look = _mm_or_si128(_mm_cmpeq_epi8(n, zero), _mm_cmpeq_epi8(n, _mm_set1_epi8('\n')));
    look = _mm_or_si128(look, _mm_cmpeq_epi8(n, _mm_set1_epi8('\r')));
    look = _mm_or_si128(look, _mm_cmpeq_epi8(n, _mm_set1_epi8(0x1A)));
    const __m128i lead1 = _mm_subs_epu8(_mm_sub_epi8(n, _mm_set1_epi8(static_cast<char>(0x81))), _mm_set1_epi8(0x1E));
    const __m128i lead2 = _mm_subs_epu8(_mm_sub_epi8(n, _mm_set1_epi8(static_cast<char>(0xE0))), _mm_set1_epi8(0x1C));
    look = _mm_or_si128(look, _mm_or_si128(_mm_cmpeq_epi8(lead1, zero), _mm_cmpeq_epi8(lead2, zero)));
    return { static_cast<unsigned>(_mm_movemask_epi8(lf)),
             static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(lf, look))),
             static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x1A)))) };
#else
    Run run{ 0, 0, 0 };
    for (size_t k = 0; k < kRun; ++k) {
        const unsigned char c = p[k + 1];
        const bool look = c == 0 || c == '\n' || c == '\r' || c == 0x1A || IsLeadByte(c);
        run.lineFeeds |= (p[k] == '\n' ? 1u : 0u) << k;
        run.looks |= (p[k] == '\n' && look ? 1u : 0u) << k;
        run.ctrlZ |= (p[k] == 0x1A ? 1u : 0u) << k;
    }
    return run;
#endif
}

}  // namespace

// Judges the lines of part `index` by their line feeds alone, without
// cutting them: how many begin in it, and whether the text ends there.
// Lines are counted 16 bytes at a time; one whose start needs a closer
// look (KindOfLine) is looked at alone.
void CStdioFile::JudgePart(PartedRead& read, size_t index)
{
    Part& part = read.parts[index];
    const bool last = index + 1 == read.parts.size();
    CStdioFile reader;
    reader.m_fd = m_fd;
    reader.m_atOffset = true;
    reader.m_waitMs = m_waitMs;
    reader.m_strFileName = m_strFileName;
    struct Release {
        CStdioFile& reader;
        ~Release() { reader.m_fd = -1; }
    } release{ reader };
    void* b = ::mmap(nullptr, kJudgeBuffer, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (b == MAP_FAILED)
        throw std::bad_alloc();
    struct Unmap {
        void* bytes;
        ~Unmap() { ::munmap(bytes, kJudgeBuffer); }
    } unmap{ b };
    auto* buf = static_cast<unsigned char*>(b);
    reader.m_pos = index == 0 ? part.from : part.from - 1;
    unsigned long long base = reader.m_pos;  // the offset of buf[0]
    size_t len = 0;
    bool atEnd = false;
    const size_t readSize = std::min(m_readSize, kJudgeBuffer);
    // Makes [i, i + k) readable, moving what is kept to the buffer's start,
    // unless the file ends first; the bytes there are.
    auto ensure = [&](size_t& i, size_t k) {
        while (len - i < k && !atEnd) {
            if (i > 0) {
                std::memmove(buf, buf + i, len - i);
                len -= i;
                base += i;
                i = 0;
            }
            const ssize_t n = reader.ReadWaiting(reinterpret_cast<char*>(buf + len), std::min(readSize, kJudgeBuffer - len));
            if (n < 0)
                throw CFileException(CFileException::generic, m_strFileName);
            if (n == 0)
                atEnd = true;
            len += static_cast<size_t>(n);
            part.bytesRead += static_cast<unsigned long long>(n);
        }
        return std::min(k, len - i);
    };
    size_t i = 0;
    size_t lines = 0;
    auto endText = [&](bool onLine, bool lone) {
        part.ends = true;
        part.endsOnLine = onLine;
        part.endsNotEmpty = lone;
    };
    // Past the next line feed; false when a Ctrl-Z or the end of the file
    // ends the text first.
    auto toNextLine = [&]() {
        for (;;) {
            if (ensure(i, 1) == 0)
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
    };
    // A part after the first begins after the line running into it.
    if (index > 0 && !toNextLine()) {
        endText(false, false);
        part.lines = 0;
        return;
    }
    for (;;) {
        if (read.failed.load(std::memory_order_relaxed) || read.endPart.load(std::memory_order_relaxed) < index)
            break;
        if (!last && base + i >= part.to)
            break;
        const size_t have = ensure(i, kLookAhead);
        const LineKind kind = KindOfLine(have > 0 ? buf[i] : -1, have > 1 ? buf[i + 1] : -1, have > 2 ? buf[i + 2] : -1);
        if (kind != LineKind::Some) {
            if (kind == LineKind::End)
                endText(false, false);
            else
                endText(true, kind == LineKind::Lone);
            break;
        }
        ++lines;
        // Runs of plain lines: each line feed begins one more. A run reads
        // one byte past itself, and the lines it begins lie in the part.
        for (bool plain = true; plain;) {
            if (ensure(i, kRun + 1) < kRun + 1)
                break;
            size_t end = len - kRun - 1;
            if (!last) {
                if (base + i + kRun >= part.to)
                    break;
                end = std::min<unsigned long long>(end, part.to - kRun - 1 - base);
            }
            while (i <= end) {
                const Run run = JudgeRun(buf + i);
                if (run.ctrlZ || run.looks) {
                    plain = false;
                    break;
                }
                lines += static_cast<size_t>(__builtin_popcount(run.lineFeeds));
                i += kRun;
            }
        }
        // The last line begun runs to its line feed, unless the text ends.
        if (!toNextLine()) {
            endText(false, false);
            break;
        }
    }
    part.lines = lines;
}

// Reads the lines of part `index` that JudgePart counted on a reader of its
// own, by the rules of ReadLine, each into its place in the array; fewer
// only where the file changed since.
void CStdioFile::ReadPart(PartedRead& read, size_t index)
{
    Part& part = read.parts[index];
    CStdioFile reader;
    reader.m_fd = m_fd;
    reader.m_atOffset = true;
    reader.m_waitMs = m_waitMs;
    reader.m_readSize = m_readSize;
    reader.m_strFileName = m_strFileName;
    reader.m_lines.SetPrepareAhead(false);
    struct Release {
        CStdioFile& reader;
        ~Release() { reader.m_fd = -1; }
    } release{ reader };
    void* b = ::mmap(nullptr, kBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (b == MAP_FAILED)
        throw std::bad_alloc();
    reader.m_buffer.reset(static_cast<char*>(b));
    // A part after the first begins after the line feed that ends the line
    // running into it (which may be the byte just before it).
    reader.m_pos = index == 0 ? part.from : part.from - 1;
    reader.m_skipRest = index > 0;
    const size_t most = part.judged;
    size_t lines = 0;
    size_t batch = 0;
    constexpr size_t kBatch = 4096;
    CString line;
    for (;;) {
        if (read.failed.load(std::memory_order_relaxed))
            break;
        if (lines == most)
            break;
        if (!reader.SkipRestOfLine() || (reader.m_begin == reader.m_end && !reader.Fill())) {
            part.ends = true;
            break;
        }
        if (index + 1 < read.parts.size() && reader.LineOffset() >= part.to)
            break;
        if (!reader.ReadLine(line)) {
            part.ends = true;
            break;
        }
        // Judged, the part's lines end before an empty one (or a lone
        // lead byte: a line read holds no zero byte).
        if (line.IsEmpty() || (line.GetLength() == 1 && IsLeadByte(static_cast<unsigned char>(line[0])))) {
            part.ends = true;
            break;
        }
        (*read.lines)[part.first + static_cast<int>(lines)] = std::move(line);
        ++lines;
        if (++batch == kBatch) {
            batch = 0;
            const size_t kept = read.kept.fetch_add(kBatch, std::memory_order_relaxed) + kBatch;
            if (kept >= read.nextProbe.load(std::memory_order_relaxed) && m_roomPerLine) {
                const std::lock_guard<std::mutex> lock(read.probing);
                if (kept >= read.nextProbe.load(std::memory_order_relaxed)) {
                    if (!HasRoomFor(m_roomPerLine * kept + kSpareRoom))
                        throw CFileException(CFileException::generic, m_strFileName);
                    read.nextProbe.store(kept + kProbeLines, std::memory_order_relaxed);
                }
            }
        }
    }
    part.lines = lines;
    part.largeLines = reader.m_largeLines;
    part.blocks = reader.m_listBlocks;
    part.bytesRead = reader.m_bytesRead;
}

bool CStdioFile::ReadInParts(CStringArray& lines)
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

    PartedRead read;
    read.lines = &lines;
    read.parts.resize(parts);
    for (size_t k = 0; k < parts; ++k) {
        read.parts[k].from = start + k * partSize;
        read.parts[k].to = std::min(start + (k + 1) * partSize, start + size);
    }
    const int first = lines.GetSize();
    try {
        parallel::ForEachPart(threads, parts, [&](size_t k) {
            try {
                JudgePart(read, k);
            } catch (...) {
                read.failed.store(true, std::memory_order_relaxed);
                throw;
            }
            if (read.parts[k].ends) {
                size_t was = read.endPart.load(std::memory_order_relaxed);
                while (k < was && !read.endPart.compare_exchange_weak(was, k, std::memory_order_relaxed)) {
                }
            }
        }, kPartStack);
        // The text ends in the first part that says so; the last always does.
        size_t end = parts - 1;
        size_t total = 0;
        size_t large = 0;
        for (size_t k = 0; k < parts; ++k) {
            Part& part = read.parts[k];
            part.first = first + static_cast<int>(total);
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
        const size_t counted = total + (read.parts.back().endsNotEmpty ? 1 : 0);
        if (counted > limits.lines || total > static_cast<size_t>(INT_MAX - first) || large > limits.largeLines)
            throw CFileException(CFileException::generic, m_strFileName);
        lines.SetSize(first + static_cast<int>(total));
        read.nextProbe.store(0, std::memory_order_relaxed);
        parallel::ForEachPart(threads, read.parts.size(), [&](size_t k) {
            try {
                ReadPart(read, k);
            } catch (...) {
                read.failed.store(true, std::memory_order_relaxed);
                throw;
            }
            // A file changed since it was judged reads as far as both agree.
            if (read.parts[k].lines != read.parts[k].judged)
                read.failed.store(true, std::memory_order_relaxed);
        }, kPartStack);
    } catch (const std::bad_alloc&) {
        lines.SetSize(first);
        throw CFileException(CFileException::generic, m_strFileName);
    } catch (...) {
        lines.SetSize(first);
        throw;
    }
    int kept = first;
    bool whole = true;
    for (const Part& part : read.parts) {
        kept += static_cast<int>(part.lines);
        m_listBlocks += part.blocks;
        m_largeLines += part.largeLines;
        m_bytesRead += part.bytesRead;
        if (part.lines != part.judged) {
            whole = false;
            break;
        }
    }
    lines.SetSize(kept);
    const bool onLine = whole && read.parts.back().endsOnLine;
    m_linesRead = static_cast<size_t>(kept - first) + (onLine ? 1 : 0);
    m_listLines = static_cast<size_t>(kept - first) + (onLine && read.parts.back().endsNotEmpty ? 1 : 0);
    m_eof = true;
    return true;
}

void CStdioFile::EnsureRoomForLines()
{
    // The lines' own bytes are taken as they are read, and a failure there
    // is caught as it happens; what is checked is what showing them will
    // take on top. A file whose lines no list shows (the record) has nothing
    // to check.
    if (m_roomPerLine == 0)
        return;
    if (!HasRoomFor(m_roomPerLine * m_linesRead + kSpareRoom))
        throw CFileException(CFileException::generic, m_strFileName);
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
        SaveStepReached(SaveStep::Written);
    }
}

void CStdioFile::SetLength(size_t length)
{
    int r;
    while ((r = ::ftruncate(m_fd, static_cast<off_t>(length))) != 0 && errno == EINTR) {
    }
    if (r != 0 || ::lseek(m_fd, static_cast<off_t>(length), SEEK_SET) < 0)
        throw CFileException(CFileException::diskFull, m_strFileName);
    SaveStepReached(SaveStep::LengthSet);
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
    bool ok = true;
    if (m_inPlace) {
        m_inPlace = false;
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        int r;
        while ((r = ::ftruncate(fd, end)) != 0 && errno == EINTR) {
        }
        ok = end >= 0 && r == 0;
    }
    int synced;
    while ((synced = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    ok = ok && synced == 0;
    SaveStepReached(SaveStep::Synced);
    if (!m_newPath.empty()) {
        std::string newPath = std::move(m_newPath);
        m_newPath.clear();
        // The new file is renamed while its lock holds, so that no other
        // save takes it for one a killed save left behind.
        SaveStepReached(SaveStep::Naming);
        const bool renamed = ok && ::rename(newPath.c_str(), m_targetPath.c_str()) == 0;
        ok = (::close(fd) == 0) && renamed;
        if (!renamed) {
            ::unlink(newPath.c_str());
            if (m_madeTarget)
                ::unlink(m_targetPath.c_str());
        }
        ok = ok && SyncFolder(FolderOf(m_targetPath));
        ::close(m_targetFd);
        m_targetFd = -1;
    } else {
        ok = (::close(fd) == 0) && ok;
    }
    if (!ok)
        throw CFileException(CFileException::diskFull, m_strFileName);
}

void CStdioFile::Unmap::operator()(char* p) const
{
    ::munmap(p, kBufferSize);
}
