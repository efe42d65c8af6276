#include "store/RememberedFile.h"

#include "platform/base/CFileException.h"
#include "platform/base/CStdioFile.h"
#include "platform/base/Mbcs.h"
#include "platform/base/Module.h"

#include <algorithm>
#include <cstring>


namespace {

constexpr const char* kRecordName = "Nukito.fnm";
constexpr const char* kUserFolder = "nukito/";

} // namespace

CString ProgramDirOf(const CString& exePath)
{
    // The splitter's parts are cut at its buffers' sizes, which a folder
    // can exceed but no file name can: the directory is all before the name.
    char fname[_MAX_FNAME];
    char ext[_MAX_EXT];
    _splitpath(exePath, nullptr, nullptr, fname, ext);
    const size_t name = std::strlen(fname) + std::strlen(ext);
    const std::string_view path = exePath.View();
    CString result(path.substr(0, path.size() - std::min(name, path.size())));
    if (result.IsEmpty() || result[result.GetLength() - 1] != '/')
        result += '/';
    return result;
}

CString GetProgramDir()
{
    return ProgramDirOf(GetModuleFilePath());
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
