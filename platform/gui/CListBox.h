#pragma once

#include "platform/gui/CWnd.h"

// A list box control. Each call sends the list its message.
class CListBox : public CWnd {
public:
    void ResetContent();
    int AddString(LPCTSTR lpszItem);
    int GetCount() const;
    // LB_ERR when nothing is selected.
    int GetCurSel() const;
    void GetText(int nIndex, CString& rString) const;
};
