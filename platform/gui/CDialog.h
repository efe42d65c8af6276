#pragma once

#include "platform/gui/CWnd.h"

// A modal dialog built from a dialog template of the program's resources.
// Each DoModal centres it in the work area of the screen (over its owner
// when it has one), unless OnInitDialog ended in a file-error report.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    // Performs the first UpdateData(FALSE); returns TRUE to let the layer
    // put the focus on the first tab stop.
    virtual BOOL OnInitDialog();

    UINT GetTemplateId() const { return m_nIDTemplate; }

protected:
    // UpdateData(TRUE), then ends with IDOK.
    virtual void OnOK();
    // Ends with IDCANCEL, without data exchange.
    virtual void OnCancel();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // WM_INITDIALOG, IDOK, IDCANCEL and WM_CLOSE as the dialog manager does them.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
};
