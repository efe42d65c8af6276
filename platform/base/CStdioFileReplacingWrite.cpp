// The replacing writer: a file created for writing goes to a new file
// beside it that takes its name on Close, or, in a folder that takes no new
// file, is written over in place (see Open in CStdioFile.h).

#include "platform/base/CStdioFile.h"

#include "platform/base/CStdioFileShared.h"
#include "platform/base/Cp932.h"
#include "platform/base/HostPath.h"

#include <cerrno>
#include <cstring>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

using textfile::SetError;

namespace {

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

// The file a replacement takes the place of, open for writing and locked,
// or none yet.
struct Target {
    std::string path;    // host path of the file, every link resolved
    int fd = -1;         // -1: there is no file by that name yet
    bool made = false;   // made through a link to a file yet to be
    struct stat st {};   // the file's, when there is one
};

// The host name the program's path stands for, as an open finds it.
std::string HostNameOf(LPCTSTR lpszFileName)
{
    std::string path = Cp932ToUtf8(lpszFileName);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        path = ResolveHostPath(lpszFileName);
    return path;
}

// Opens the file at `path` that a replacement is to take the place of into
// `target`: 0, or an errno, with nothing left open or made.
// The kernel follows any link to the file, by every rule it has for
// links (in a sticky folder open to all it follows no other user's
// link), and the file's own path comes from the open descriptor: the new
// file goes beside the file that path ends at. A link stays a link.
// Opening the file for writing, without truncating it, refuses a
// read-only file, which the rename would otherwise replace; its lock
// keeps out another holder for the whole replacement.
int OpenTarget(const std::string& path, Target& target)
{
    struct stat& st = target.st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return EISDIR;
        target.fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } else if (errno != ENOENT) {
        return errno;
    } else if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link to a file yet to be: the file is made through the link.
        target.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        target.made = target.fd >= 0;
    }
    target.path = path;
    if (target.fd < 0)
        return errno != ENOENT ? errno : 0;
    int err = 0;
    if (::fstat(target.fd, &st) != 0 || !S_ISREG(st.st_mode))
        err = EISDIR;
    else if (::flock(target.fd, LOCK_EX | LOCK_NB) != 0)
        err = errno;
    else
        err = PathOfOpenFile(target.fd, target.path);
    if (err != 0) {
        // Until the kernel has named the file made through a link, its
        // path is not known: the link itself is never removed.
        if (target.made && target.path != path)
            ::unlink(target.path.c_str());
        ::close(target.fd);
        target.fd = -1;
    }
    return err;
}

// Gives the new file on `fd` the mode of the file it replaces and, where we
// may give it, its owner.
void TakeModeAndOwner(int fd, const struct stat& st)
{
    ::fchmod(fd, st.st_mode & 07777);
    // A file we may not give away stays ours; that is no error.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    }
}

}  // namespace

void CStdioFile::SetSaveStepHookForTesting(void (*hook)(SaveStep))
{
    g_saveStepHook = hook;
}

BOOL CStdioFile::OpenReplacement(LPCTSTR lpszFileName, CFileException* pError)
{
    const std::string path = HostNameOf(lpszFileName);
    Target target;
    if (const int err = OpenTarget(path, target); err != 0) {
        SetError(pError, CFileException::OsErrorToException(err), lpszFileName);
        return FALSE;
    }
    std::string newPath;
    int fd = CreateUniqueBeside(target.path, target.fd >= 0 ? 0600 : 0666, newPath);
    if (fd < 0) {
        int err = errno;
        if (target.fd >= 0 && !target.made && (err == EACCES || err == EPERM)) {
            WriteInPlace(target.fd);
            return TRUE;
        }
        if (target.made)
            ::unlink(target.path.c_str());
        if (target.fd >= 0)
            ::close(target.fd);
        SetError(pError, CFileException::OsErrorToException(err), lpszFileName);
        return FALSE;
    }
    if (target.fd >= 0)
        TakeModeAndOwner(fd, target.st);
    RemoveStaleNewFiles(target.path, newPath);
    m_fd = fd;
    m_targetFd = target.fd;
    m_madeTarget = target.made;
    m_targetPath = std::move(target.path);
    m_newPath = std::move(newPath);
    SaveStepReached(SaveStep::Opened);
    return TRUE;
}

void CStdioFile::WriteInPlace(int fd)
{
    // A file that can be written in a folder that takes no new file is
    // written in place, over its old bytes: it is cut to its new length
    // only once those are written.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    m_inPlace = true;
    SaveStepReached(SaveStep::Opened);
}

void CStdioFile::AbandonReplacement()
{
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

void CStdioFile::CloseWritten(int fd)
{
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
