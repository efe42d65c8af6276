/*
 * Maps an errno to one of the class's causes, and a cause to a CP932 report that names the file.
 */
#include "platform/base/CFileException.h"

#include "platform/base/LayerTexts.h"

#include <cerrno>
#include <string>

int CFileException::OsErrorToException(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return accessDenied;
    // What flock with LOCK_NB gives in CStdioFile::Open when another open file holds the lock.
    case EWOULDBLOCK:
        return sharingViolation;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return hardIO;
    case ENOSPC:
    case EDQUOT:
        return diskFull;
    default:
        return generic;
    }
}

CString CFileException::GetErrorMessage() const
{
    layertext::Id text;
    switch (m_cause) {
    case accessDenied:
        text = layertext::kFileAccessDenied;
        break;
    case sharingViolation:
        text = layertext::kFileSharingViolation;
        break;
    case badPath:
        text = layertext::kFileBadPath;
        break;
    case hardIO:
        text = layertext::kFileHardIo;
        break;
    case diskFull:
        text = layertext::kFileDiskFull;
        break;
    // `none` ends here too, as does a number outside the enum.
    default:
        text = layertext::kFileGeneric;
        break;
    }
    std::string message = layertext::Cp932(text);
    std::string name = m_strFileName.IsEmpty() ? layertext::Cp932(layertext::kUntitledFile) : m_strFileName.Bytes();
    // Every text must hold "%1": without it find gives npos and replace throws std::out_of_range.
    // Only the first is replaced, so a "%1" within the path stays as it is.
    message.replace(message.find("%1"), 2, name);
    return CString(std::move(message));
}
