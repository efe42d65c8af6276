#pragma once

#include "platform/base/CString.h"
#include "platform/gui/Windows.h"

class CWnd;

// DIFFERS(qt-file-chooser): the open-file chooser is Qt's own file dialog.
// Texts and paths are CP932.
// The filter is the classic bar-separated "description|pattern|" list; a
// pattern "*.*" matches every file, with or without an extension. Without
// OFN_FILEMUSTEXIST a typed name of a missing file is accepted. Any failure
// of the chooser, a path of 260 bytes or more included, reads as a cancel.
// OK makes the chosen file's folder the current directory unless
// OFN_NOCHANGEDIR is given; a cancel leaves it.
class CFileDialog {
public:
    CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY, LPCTSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);

    // IDOK or IDCANCEL. The owner is the parent given, else the
    // application's main window, disabled while the chooser is open.
    INT_PTR DoModal();

    CString GetPathName() const;

private:
    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFileName;
    DWORD m_dwFlags;
    CString m_strFilter;
    CWnd* m_pParentWnd;
    CString m_strPathName;
};
