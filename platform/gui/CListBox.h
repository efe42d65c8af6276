#pragma once

#include "platform/gui/CWnd.h"

// A list box control. Each call sends the list its message.
// The sorted style's order: ASCII letters without case, every other byte by
// its value, equal lines in the order they were added (stable, duplicates kept).
class CListBox : public CWnd {
public:
    void ResetContent();
    // The sort waits until the list is next read or painted, so that n lines
    // cost one sort: with the sorted style the index returned is the line's
    // place in the order of adding, not yet its sorted place.
    int AddString(LPCTSTR lpszItem);
    // The same for a string's text up to its first zero byte; the list may
    // share the string's bytes, which the string then copies before a write.
    int AddString(const CString& item);
    int GetCount() const;
    // LB_ERR when nothing is selected.
    int GetCurSel() const;
    void GetText(int nIndex, CString& rString) const;
    // Selects the line and scrolls it into view, without notifying; -1
    // selects none.
    int SetCurSel(int nSelect);
    // The row that has the focus rectangle.
    // DIFFERS(caret-unset): the focus row is LB_ERR, not 0, until the user moves it.
    int GetCaretIndex() const;
    // DIFFERS(find-anywhere): a text is found anywhere in a line, not only at its beginning.
    // The row
    // of the next line holding the text anywhere, on a character's start,
    // going down (or up) from the row past nStartAfter and wrapping round
    // (-1 starts at the first row, or the last going up); ASCII letters
    // without case unless bMatchCase. LB_ERR when no line holds it. Runs on
    // every processor.
    int FindText(int nStartAfter, LPCTSTR lpszText, BOOL bDown, BOOL bMatchCase) const;
};
