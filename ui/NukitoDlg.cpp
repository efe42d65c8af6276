#include "ui/NukitoDlg.h"

#include "idlist/IdFile.h"
#include "idlist/IdRecognition.h"
#include "platform/base/CFileException.h"
#include "res/ResourceIds.h"
#include "store/RememberedFile.h"
#include "ui/AboutDlg.h"

static const UINT WM_FINDREPLACE = RegisterWindowMessageA(FINDMSGSTRING);

CNukitoDlg::CNukitoDlg(CWnd* pParent) : CDialog(IDD_NUKITO_DIALOG, pParent)
{
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CNukitoDlg::~CNukitoDlg() = default;

void CNukitoDlg::ReadRememberedFileAhead()
{
    CString file;
    try {
        if (LoadRememberedFile(GetProgramDir(), file))
            ReadIdLinesAhead(file);
    } catch (const CFileException&) {
        // OnInitDialog reads the record again and reports it.
    }
}

void CNukitoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ID_LIST, m_list);
    DDX_Text(pDX, IDC_ID_EDIT, m_strId);
    DDX_Text(pDX, IDC_FILE_NAME, m_strFile);
}

BEGIN_MESSAGE_MAP(CNukitoDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_CHANGE_FILE, OnChangeFile)
    ON_WM_DROPFILES()
    ON_BN_CLICKED(IDC_EXPLAIN, OnExplain)
    ON_BN_CLICKED(IDC_COPY_ID, OnCopyId)
    ON_LBN_DBLCLK(IDC_ID_LIST, OnDblclkIdList)
    ON_LBN_SELCHANGE(IDC_ID_LIST, OnSelchangeIdList)
    ON_COMMAND(ID_EDIT_FIND, OnEditFind)
    ON_COMMAND(ID_EDIT_REPEAT, OnEditRepeat)
    ON_COMMAND(IDM_FIND_PREVIOUS, OnFindPrevious)
    ON_REGISTERED_MESSAGE(WM_FINDREPLACE, OnFindReplace)
    ON_LBN_ERRSPACE(IDC_ID_LIST, OnErrspaceIdList)
END_MESSAGE_MAP()

BOOL CNukitoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (pSysMenu != nullptr) {
        CString strAboutMenu;
        AfxLoadString(IDS_ABOUTBOX, strAboutMenu);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    DragAcceptFiles();
    m_hAccel = LoadAccelerators(IDR_MAINFRAME);

    m_strDir = GetProgramDir();
    m_lines.RemoveAll();
    LoadRememberedFile(m_strDir, m_strFile);
    m_lines.RemoveAll();
    // A file that cannot be opened leaves the list empty and the file field
    // blank, although m_strFile keeps the remembered path.
    if (ReadIdLinesReordered(m_strFile, m_lines)) {
        RefreshList();
        UpdateData(FALSE);
    }
    return TRUE;
}

void CNukitoDlg::RefreshList()
{
    m_list.ResetContent();
    for (int i = 0; i < m_lines.GetSize(); i++)
        m_list.AddString(m_lines[i]);
}

void CNukitoDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    // The system keeps the low four bits of a command for itself.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CNukitoDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }

    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, (WPARAM)dc.GetSafeHdc(), 0);

    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    int x = (rect.Width() - cxIcon + 1) / 2;
    int y = (rect.Height() - cyIcon + 1) / 2;

    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CNukitoDlg::OnQueryDragIcon()
{
    return (HCURSOR)m_hIcon;
}

void CNukitoDlg::OnChangeFile()
{
    CString filter;
    AfxLoadString(IDS_ID_FILE_FILTER, filter);
    CFileDialog dlg(TRUE, "*", "*.*", OFN_HIDEREADONLY, filter);
    if (dlg.DoModal() != IDOK)
        return;
    OpenIdFile(dlg.GetPathName());
}

void CNukitoDlg::OnDropFiles(HDROP hDropInfo)
{
    // DIFFERS(long-dropped-paths): a dropped path is as long as the drop's.
    // The chooser's 259 bytes are its buffer's limit, not a path's.
    if (DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0) == 1) {
        const UINT nLength = DragQueryFile(hDropInfo, 0, nullptr, 0);
        CString strFile;
        DragQueryFile(hDropInfo, 0, strFile.GetBuffer(static_cast<int>(nLength) + 1), nLength + 1);
        strFile.ReleaseBuffer();
        if (!strFile.IsEmpty())
            OpenIdFile(strFile);
    }
    DragFinish(hDropInfo);
}

void CNukitoDlg::OpenIdFile(const CString& strPath)
{
    // A path the record could not give back (a line feed in it, say) would
    // make the next start open another file: it is refused before anything
    // changes.
    if (!RecordCanHold(strPath))
        throw CFileException(CFileException::generic, strPath);
    // A large file holds the window while it is read.
    CWaitCursor wait;
    const CString strPrevious = m_strFile;
    m_strFile = strPath;
    m_lines.RemoveAll();
    // A file that cannot be opened still runs the steps below: the list
    // empties and the path is shown and remembered. A read error must not
    // leave the file field naming a file whose lines are not in the list.
    try {
        ReadIdLinesReordered(m_strFile, m_lines);
    } catch (const CFileException&) {
        m_strFile = strPrevious;
        throw;
    }
    RefreshList();
    UpdateData(FALSE);
    SaveRememberedFile(m_strDir, m_strFile);
}

void CNukitoDlg::OnExplain()
{
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
}

void CNukitoDlg::OnCopyId()
{
    // The copy takes what the field holds now, typed text included, so no
    // data exchange runs first.
    CWnd* pEdit = GetDlgItem(IDC_ID_EDIT);
    pEdit->SendMessage(EM_SETSEL, 0, -1);
    pEdit->SendMessage(EM_SCROLLCARET);
    pEdit->SendMessage(WM_COPY);
}

void CNukitoDlg::OnDblclkIdList()
{
    if (ShowSelectedId())
        OnCopyId();
}

void CNukitoDlg::OnSelchangeIdList()
{
    ShowSelectedId();
}

// The list ran out of memory after it showed the file's lines (its sort
// goes on behind them): it is empty now, and the file is reported as one
// that could not be read.
void CNukitoDlg::OnErrspaceIdList()
{
    m_lines.RemoveAll();
    throw CFileException(CFileException::generic, m_strFile);
}

bool CNukitoDlg::ShowSelectedId()
{
    int nIndex = m_list.GetCurSel();
    if (nIndex == LB_ERR)
        return false;
    // The displayed line, as rearranged, not the line as the file has it.
    CString strLine;
    m_list.GetText(nIndex, strLine);
    m_strId = ExtractId(strLine);
    UpdateData(FALSE);
    return true;
}

// Ctrl+F, F3 and Shift+F3, wherever the focus is in the dialog or its find
// box; every other key (Enter and Esc among them) goes on as before.
BOOL CNukitoDlg::PreTranslateMessage(MSG* pMsg)
{
    if (m_hAccel && TranslateAccelerator(m_hWnd, m_hAccel, pMsg))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void CNukitoDlg::OnEditFind()
{
    if (m_pFindDlg) {
        m_pFindDlg->SetActiveWindow();
        return;
    }
    m_pFindDlg = new CFindReplaceDialog;
    m_pFindDlg->m_fr.nTemplateId = IDD_FIND;
    const DWORD dwFlags = FR_ENABLETEMPLATE | FR_HIDEWHOLEWORD | (m_bFindDown ? FR_DOWN : 0) | (m_bMatchCase ? FR_MATCHCASE : 0);
    if (!m_pFindDlg->Create(TRUE, m_strFind, nullptr, dwFlags, this)) {
        delete m_pFindDlg;
        m_pFindDlg = nullptr;
    }
}

void CNukitoDlg::OnEditRepeat()
{
    if (m_strFind.IsEmpty())
        OnEditFind();
    else
        FindLine(TRUE);
}

void CNukitoDlg::OnFindPrevious()
{
    if (m_strFind.IsEmpty())
        OnEditFind();
    else
        FindLine(FALSE);
}

LRESULT CNukitoDlg::OnFindReplace(WPARAM, LPARAM lParam)
{
    CFindReplaceDialog* pDlg = CFindReplaceDialog::GetNotifier(lParam);
    if (pDlg == nullptr)
        return 0;
    if (pDlg->IsTerminating()) {
        m_pFindDlg = nullptr;
        return 0;
    }
    if (pDlg->FindNext()) {
        m_strFind = pDlg->GetFindString();
        m_bFindDown = pDlg->SearchDown();
        m_bMatchCase = pDlg->MatchCase();
        FindLine(m_bFindDown);
    }
    return 0;
}

void CNukitoDlg::FindLine(BOOL bDown)
{
    // From the selected line, else from the caret's; from the top when the
    // list has neither.
    int nStart = m_list.GetCurSel();
    if (nStart == LB_ERR)
        nStart = m_list.GetCaretIndex();
    const int nFound = m_list.FindText(nStart, m_strFind, bDown, m_bMatchCase);
    if (nFound == LB_ERR) {
        CString strFormat;
        CString strMessage;
        AfxLoadString(IDS_FIND_NOT_FOUND, strFormat);
        strMessage.Format(strFormat, static_cast<LPCTSTR>(m_strFind));
        CWnd* pOwner = m_pFindDlg ? static_cast<CWnd*>(m_pFindDlg) : this;
        MessageBoxA(pOwner->GetSafeHwnd(), strMessage, AfxGetApp()->GetExeName(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_list.SetCurSel(nFound);
    ShowSelectedId();
}
