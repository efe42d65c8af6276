#include "store/RememberedFile.h"

#include "platform/base/CFileException.h"
#include "platform/base/CStdioFile.h"
#include "platform/base/HostPath.h"
#include "platform/base/Mbcs.h"
#include "platform/base/Module.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>


namespace {

constexpr const char* kRecordName = "Nukito.fnm";
constexpr const char* kUserFolder = "nukito/";

}  // namespace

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
    // No path longer than the system's limit names a file: a first line
    // longer than that (one more byte tells) is read no further, and what
    // was read of it is such a path.
    std::string line(PATH_MAX + 2, '\0');
    if (!record.ReadString(line.data(), static_cast<UINT>(line.size()))) {
        file.Empty();
    } else {
        line.resize(std::strlen(line.c_str()));
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        file = CString(std::string_view(line));
    }
    record.Close();
    return true;
}

bool RecordCanHold(const CString& file)
{
    const std::string_view path = file.View();
    return path.size() < PATH_MAX && path.find_first_of("\n\x1A") == std::string_view::npos
           && (path.empty() || path.back() != '\r');
}

void SaveRememberedFile(const CString& dir, const CString& file)
{
    if (!RecordCanHold(file))
        throw CFileException(CFileException::generic, file);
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
    // The record's first line is the path, so the path and a line feed go
    // over the old bytes first, then the record is cut to the path alone: a
    // save killed between the steps leaves a record that reads as one path
    // or the other. The two fit in the file's first page, which one write
    // fills whole or not at all.
    record.WriteString(file + "\n");
    record.SetLength(static_cast<size_t>(file.GetLength()));
    record.Close();
}

bool IsInstalledProgramDir(const CString& dir)
{
    return PathExists(dir + "../share/applications/" NUKITO_APP_ID ".desktop");
}

CString RecordDirFor(const CString& dir)
{
    // Only a folder that refuses this user counts as one it cannot write;
    // a folder gone stays a bad path to report.
    auto refused = [](const CString& folder) {
        return OnHostPath(folder.View(), [](const char* host) {
                   return ::faccessat(AT_FDCWD, host, W_OK | X_OK, AT_EACCESS);
               }) != 0
               && (errno == EACCES || errno == EPERM || errno == EROFS);
    };
    if (PathExists(dir + kRecordName) || (!IsInstalledProgramDir(dir) && !refused(dir)))
        return dir;
    const CString user = GetUserConfigDir();
    return user.IsEmpty() ? dir : user + kUserFolder;
}
