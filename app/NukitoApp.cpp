#include "app/NukitoApp.h"

#include "ui/NukitoDlg.h"

BEGIN_MESSAGE_MAP(CNukitoApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CNukitoApp::CNukitoApp() = default;

CNukitoApp theApp;

BOOL CNukitoApp::InitApplication()
{
    // The remembered file is read while the window system is set up.
    CNukitoDlg::ReadRememberedFileAhead();
    return TRUE;
}

BOOL CNukitoApp::InitInstance()
{
    Enable3dControlsStatic();

    CNukitoDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();

    // The dialog was the whole program: no message loop follows.
    return FALSE;
}
