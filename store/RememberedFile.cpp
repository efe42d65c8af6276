#include "store/RememberedFile.h"

#include "platform/base/CFileException.h"
#include "platform/base/CStdioFile.h"
#include "platform/base/HostPath.h"
#include "platform/base/Mbcs.h"
#include "platform/base/Module.h"

#include <cerrno>
#include <cstdio>

namespace {

constexpr const char* kRecordName = "Nukito.fnm";
// The new record is written beside the old one, so that the rename that
// puts it in place never crosses a file system.
constexpr const char* kNewRecordName = "Nukito.fnm.new";

} // namespace

CString ProgramDirOf(const CString& exePath)
{
    char drive[_MAX_DRIVE];
    char dir[_MAX_DIR];
    char fname[_MAX_FNAME];
    char ext[_MAX_EXT];
    _splitpath(exePath, drive, dir, fname, ext);
    CString result;
    result.Format("%s%s", drive, dir);
    if (result.IsEmpty() || result[result.GetLength() - 1] != '/')
        result += '/';
    return result;
}

CString GetProgramDir()
{
    char path[_MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    return ProgramDirOf(path);
}

bool LoadRememberedFile(const CString& dir, CString& file)
{
    CStdioFile record;
    if (!record.Open(dir + kRecordName, CStdioFile::typeText | CStdioFile::modeRead))
        return false;
    record.ReadString(file);
    record.Close();
    return true;
}

void SaveRememberedFile(const CString& dir, const CString& file)
{
    const CString recordPath = dir + kRecordName;
    const CString newPath = dir + kNewRecordName;

    // Holding the old record's lock for the whole save keeps out another
    // holder, and fails the save while one has it; a record that is missing
    // or not a regular file has no lock to take. Opening it for writing,
    // without truncating it, also refuses a read-only record, which the
    // rename below would otherwise replace.
    CStdioFile oldRecord;
    CFileException error;
    if (!oldRecord.Open(recordPath, CStdioFile::modeWrite | CStdioFile::modeNoTruncate | CStdioFile::typeText, &error)
        && (error.m_cause == CFileException::sharingViolation || error.m_cause == CFileException::accessDenied))
        throw CFileException(error.m_cause, recordPath);

    CStdioFile newRecord;
    if (!newRecord.Open(newPath, CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeText, &error))
        throw CFileException(error.m_cause, recordPath);
    try {
        newRecord.WriteString(file);
        newRecord.Close();
    } catch (const CFileException&) {
        OnHostPath(newPath.View(), [](const char* host) { return std::remove(host); });
        // The report names the record, the file the program asked to write.
        throw CFileException(CFileException::diskFull, FullPath(recordPath));
    }
    const int renamed = OnHostPath(newPath.View(), [&](const char* from) {
        return OnHostPath(recordPath.View(), [&](const char* to) { return std::rename(from, to); });
    });
    if (renamed != 0) {
        int err = errno;
        OnHostPath(newPath.View(), [](const char* host) { return std::remove(host); });
        throw CFileException(CFileException::OsErrorToException(err), recordPath);
    }
}
