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
};
