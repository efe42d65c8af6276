#include "store/RememberedFile.h"

#include "platform/base/CFileException.h"
#include "platform/base/CStdioFile.h"
#include "platform/base/Mbcs.h"
#include "platform/base/Module.h"


namespace {

constexpr const char* kRecordName = "Nukito.fnm";
constexpr const char* kUserFolder = "nukito/";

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
    if (!record.Open(RecordDirFor(dir) + kRecordName, CStdioFile::typeText | CStdioFile::modeRead))
        return false;
    record.ReadString(file);
    record.Close();
    return true;
}

void SaveRememberedFile(const CString& dir, const CString& file)
{
    const CString recordDir = RecordDirFor(dir);
    const CString recordPath = recordDir + kRecordName;
    if (recordDir.View() != dir.View()) {
        if (int err = CreateFolders(recordDir))
            throw CFileException(CFileException::OsErrorToException(err), recordPath);
    }
    CStdioFile record;
    CFileException error;
    if (!record.Open(recordPath, CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeText, &error))
        throw CFileException(error.m_cause, recordPath);
    record.WriteString(file);
    record.Close();
}

CString RecordDirFor(const CString& dir)
{
    if (PathExists(dir + kRecordName) || !IsFolderReadOnly(dir))
        return dir;
    const CString user = GetUserConfigDir();
    return user.IsEmpty() ? dir : user + kUserFolder;
}
