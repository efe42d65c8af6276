/*
 * Turns each list box call into a message to the control and its answer back into a plain value.
 * Texts and search requests travel as addresses in lParam, and the rows themselves stay with the
 * control.
 */
#include "platform/gui/CListBox.h"

#include <string>

void CListBox::ResetContent()
{
    SendMessage(LB_RESETCONTENT);
}

int CListBox::AddString(LPCTSTR lpszItem)
{
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem)));
}

int CListBox::AddString(const CString& item)
{
    // A file's lines come one call each: straight to the handle.
    return static_cast<int>(::SendMessage(m_hWnd, LB_ADDCSTRING, 0, reinterpret_cast<LPARAM>(&item)));
}

int CListBox::GetCount() const
{
    return static_cast<int>(SendMessage(LB_GETCOUNT));
}

int CListBox::GetCurSel() const
{
    if (!m_hWnd)
        return LB_ERR;
    return static_cast<int>(SendMessage(LB_GETCURSEL));
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    const auto length = static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex)));
    // LB_ERR is negative, so a failed length query ends here like an empty line, with an empty
    // string.
    if (length <= 0) {
        rString.Empty();
        return;
    }
    // One byte more than the length, for the terminating zero: a text of 5 bytes needs 6.
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    SendMessage(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(buffer.data()));
    rString = CString(buffer.data(), length);
}

int CListBox::SetCurSel(int nSelect)
{
    return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(nSelect)));
}

int CListBox::GetCaretIndex() const
{
    return static_cast<int>(SendMessage(LB_GETCARETINDEX));
}

int CListBox::FindText(int nStartAfter, LPCTSTR lpszText, BOOL bDown, BOOL bMatchCase) const
{
    // Lives on the stack, which is enough because SendMessage returns only after the search.
    const LBFINDTEXT find{ nStartAfter, lpszText, bDown != FALSE, bMatchCase != FALSE };
    if (!m_hWnd)
        return LB_ERR;
    return static_cast<int>(SendMessage(LB_FINDTEXT, 0, reinterpret_cast<LPARAM>(&find)));
}
