#pragma once

#include "platform/base/CStringArray.h"
#include "platform/gui/Afx.h"

// The main dialog: it owns all of the program's state for the whole run.
class CNukitoDlg : public CDialog {
public:
    explicit CNukitoDlg(CWnd* pParent = nullptr);
    ~CNukitoDlg() override;

    // Starts reading the file the record remembers, which OnInitDialog
    // then takes as it reads it (ReadIdLinesAhead); a failure is left for
    // OnInitDialog to meet.
    static void ReadRememberedFileAhead();

    CString m_strFile;     // the current ID file, shown in the file field
    CStringArray m_lines;  // its lines in file order, rearranged
    CString m_strDir;      // the program directory
    CListBox m_list;
    CString m_strId;       // the ID field's text

protected:
    HICON m_hIcon;

    DECLARE_MESSAGE_MAP()

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnChangeFile();
    void OnDropFiles(HDROP hDropInfo);
    void OnExplain();
    void OnCopyId();
    void OnDblclkIdList();
    void OnSelchangeIdList();
    void OnEditFind();
    void OnEditRepeat();
    void OnFindPrevious();
    LRESULT OnFindReplace(WPARAM wParam, LPARAM lParam);
    void OnErrspaceIdList();

private:
    void RefreshList();
    // A change of file to this path, after the chooser or a drop.
    void OpenIdFile(const CString& strPath);
    // Shows the selected line's ID in the ID field; false when no line is selected.
    bool ShowSelectedId();
    // Selects the next (or previous) line holding m_strFind, as a click
    // would; says so in a box when none does.
    void FindLine(BOOL bDown);

    HACCEL m_hAccel = nullptr;
    CFindReplaceDialog* m_pFindDlg = nullptr;  // the find box while it is open
    CString m_strFind;                         // what it last asked for
    BOOL m_bFindDown = TRUE;
    BOOL m_bMatchCase = FALSE;
};
