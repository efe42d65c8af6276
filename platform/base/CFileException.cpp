/*
 * Turns the errno of a failed open into a cause, and a stored cause into a Japanese sentence
 * naming the file.
 */
#include "platform/base/CFileException.h"

#include "platform/base/Cp932.h"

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
    // A non-blocking flock fails with this while another holder has the file locked, so
    // CStdioFile::Open reports a sharing violation.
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
    const char* text;
    switch (m_cause) {
    case accessDenied:
        text = "%1 へのｱｸｾｽは拒否されました。";
        break;
    case sharingViolation:
        text = "%1 へのｱｸｾｽ中に共有違反が発生しました。";
        break;
    case badPath:
        text = "%1 は無効なﾊﾟｽです。";
        break;
    case hardIO:
        text = "%1 へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。";
        break;
    case diskFull:
        text = "%1 へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。";
        break;
    default:
        text = "%1 へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。";
        break;
    }
    // Only the template is converted: m_strFileName is CP932 already and would be garbled by a
    // second conversion.
    std::string message = Utf8ToCp932(text);
    std::string name = m_strFileName.IsEmpty() ? Utf8ToCp932("無題のﾌｧｲﾙ") : m_strFileName.Bytes();
    // Each text above must keep its %1, or find gives npos and replace throws std::out_of_range.
    message.replace(message.find("%1"), 2, name);
    return CString(std::move(message));
}
