#pragma once

#include "platform/gui/CDialog.h"

// The find box's flags, in FINDREPLACE::Flags and Create's dwFlags.
inline constexpr DWORD FR_DOWN = 0x00000001;
inline constexpr DWORD FR_MATCHCASE = 0x00000004;
inline constexpr DWORD FR_FINDNEXT = 0x00000008;
inline constexpr DWORD FR_DIALOGTERM = 0x00000040;
inline constexpr DWORD FR_ENABLETEMPLATE = 0x00000100;
inline constexpr DWORD FR_HIDEUPDOWN = 0x00004000;
inline constexpr DWORD FR_HIDEMATCHCASE = 0x00008000;
inline constexpr DWORD FR_HIDEWHOLEWORD = 0x00010000;

// The name under which the find box's owner registers the message that
// tells it of each request (RegisterWindowMessageA).
inline constexpr char FINDMSGSTRING[] = "commdlg_FindReplace";

struct FINDREPLACE {
    DWORD Flags = 0;
    // With FR_ENABLETEMPLATE, the program's dialog template the box is
    // built from; it holds the IDC_FIND_ controls, IDOK and IDCANCEL.
    UINT nTemplateId = 0;
};

// The modeless find box. Create opens it owned by a window, which is sent
// the registered FINDMSGSTRING message (lParam: the box's m_fr, for
// GetNotifier) when the user asks for the next hit (FR_FINDNEXT) and when
// the box closes (FR_DIALOGTERM). Made with new; it deletes itself once
// closed, and closes with its owner.
// DIFFERS(find-box-template): the box is built only from a template of the program's.
// The platform's own template is not ours to have, so FR_ENABLETEMPLATE is
// needed; there is no replace box and no whole-word option.
class CFindReplaceDialog : public CDialog {
public:
    CFindReplaceDialog();
    ~CFindReplaceDialog() override;

    // FALSE when the box cannot be made: a replace box, no template.
    BOOL Create(BOOL bFindDialogOnly, LPCTSTR lpszFindWhat, LPCTSTR lpszReplaceWith = nullptr, DWORD dwFlags = FR_DOWN,
                CWnd* pParentWnd = nullptr);

    static CFindReplaceDialog* GetNotifier(LPARAM lParam);

    // The text to find, CP932, as the field held it at the request.
    CString GetFindString() const { return m_strFindWhat; }
    BOOL SearchDown() const { return (m_fr.Flags & FR_DOWN) != 0; }
    BOOL MatchCase() const { return (m_fr.Flags & FR_MATCHCASE) != 0; }
    BOOL FindNext() const { return (m_fr.Flags & FR_FINDNEXT) != 0; }
    BOOL IsTerminating() const { return (m_fr.Flags & FR_DIALOGTERM) != 0; }

    FINDREPLACE m_fr;

    // The layer's, as the owner's window goes: tells the owner that the box
    // ends (FR_DIALOGTERM), through its own message handling, as its handle
    // is gone already.
    void OwnerClosing();

protected:
    // 次を検索 and Enter: the request, to the owner.
    void OnOK() override;
    // Esc, キャンセル and the close box: the box closes.
    void OnCancel() override;
    // Once the box is gone: deletes the object.
    virtual void PostNcDestroy();

private:
    void Notify();

    CString m_strFindWhat;
    CWnd* m_pOwner = nullptr;
};
