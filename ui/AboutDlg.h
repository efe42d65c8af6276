#pragma once

#include "platform/gui/Afx.h"

// The about box: the program's name, version and explanation. It handles
// no message of its own; its OK button is the dialog's own.
class CAboutDlg : public CDialog {
public:
    CAboutDlg();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
