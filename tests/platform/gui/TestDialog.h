/*
 * Gives the tests a dialog with handlers that append to a log, so the order in which messages
 * arrived can be compared. A test sets the switches and the selection hook first, then RunDialog
 * shows the dialog modally while the script drives it. Data exchange ties the members to the
 * controls.
 */
#pragma once

#include "platform/base/CFileException.h"
#include "platform/gui/Afx.h"
#include "platform/gui/testing/TestDriver.h"
#include "tests/platform/gui/TestResources.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

// A dialog over the test templates that records what reaches its handlers.
class TestDlg : public CDialog {
public:
    explicit TestDlg(UINT id = IDD_TEST) : CDialog(id) { m_hIcon = AfxGetApp()->LoadIcon(IDI_TEST); }

    CListBox m_list;
    CString m_strEdit;
    CString m_strText;
    HICON m_hIcon;
    std::vector<std::string> log;
    // Runs at each selection change the list notifies, after it is logged.
    std::function<void()> onSelchange;

    // What the tests switch on.
    bool throwInInit = false;
    bool throwInButton = false;
    bool appendMenuEntry = false;

    BOOL OnInitDialog() override
    {
        // The base call runs the data exchange that attaches m_list, so the throw below comes with
        // the controls already bound.
        CDialog::OnInitDialog();
        if (appendMenuEntry) {
            CString text;
            AfxLoadString(IDS_ENTRY, text);
            CMenu* menu = GetSystemMenu(FALSE);
            menu->AppendMenu(MF_SEPARATOR);
            // When chosen, the entry reaches OnSysCommand and is logged in decimal, as "sys 16".
            menu->AppendMenu(MF_STRING, 0x0010, text);
        }
        if (throwInInit)
            throw CFileException(CFileException::generic, "/data/roster.txt");
        return TRUE;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        // A template without the list skips the binding, so this class can serve it too.
        if (GetDlgItem(IDC_LIST))
            DDX_Control(pDX, IDC_LIST, m_list);
        DDX_Text(pDX, IDC_EDIT, m_strEdit);
        DDX_Text(pDX, IDC_TEXT, m_strText);
    }

    void OnCancel() override
    {
        log.push_back("cancel");
        CDialog::OnCancel();
    }

    void OnButton()
    {
        log.push_back("button");
        if (throwInButton)
            throw CFileException(CFileException::accessDenied, "/data/Nukito.fnm");
        log.push_back("button done");
    }
    // 77 is neither IDOK nor IDCANCEL, so the modal result shows which way the dialog closed.
    void OnSecond() { EndDialog(77); }
    void OnSelchange()
    {
        log.push_back("selchange");
        if (onSelchange)
            onSelchange();
    }
    void OnDblclk() { log.push_back("dblclk"); }
    void OnErrspace() { log.push_back("errspace"); }
    void OnSysCommand(UINT nID, LPARAM lParam)
    {
        log.push_back("sys " + std::to_string(nID));
        CDialog::OnSysCommand(nID, lParam);
    }
    // The classic minimised painting: the icon centred in the client area.
    void OnPaint()
    {
        // The base must paint before a CPaintDC exists here, since constructing one validates the
        // update region.
        if (!IsIconic()) {
            CDialog::OnPaint();
            return;
        }
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        // An odd leftover rounds up: a client 37 wide and an icon 32 wide give x = 3.
        dc.DrawIcon((rect.Width() - cxIcon + 1) / 2, (rect.Height() - cyIcon + 1) / 2, m_hIcon);
    }
    HCURSOR OnQueryDragIcon() { return m_hIcon; }

    DECLARE_MESSAGE_MAP()
};

// Runs the dialog with the script inside it; the script must close it.
inline INT_PTR RunDialog(CDialog& dlg, const std::function<void()>& script)
{
    // Stays -5 if DoModal throws before the assignment.
    INT_PTR result = -5;
    EXPECT_TRUE(testdriver::WhileModal([&] { result = dlg.DoModal(); }, script));
    return result;
}
