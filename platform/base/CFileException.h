#pragma once

#include "platform/base/CString.h"

// A failed file operation: its cause and the file's path (CP932).
class CFileException {
public:
    enum Cause {
        none = 0,
        generic,
        badPath,
        accessDenied,
        hardIO,
        sharingViolation,
        diskFull,
    };

    CFileException() = default;
    CFileException(int cause, const CString& fileName) : m_cause(cause), m_strFileName(fileName) {}

    // The cause of an errno from opening or creating a file.
    static int OsErrorToException(int err);

    // The report text for the cause, with %1 replaced by the path, or by
    // "無題のﾌｧｲﾙ" when the path is empty; CP932 bytes.
    CString GetErrorMessage() const;

    int m_cause = none;
    CString m_strFileName;
};
