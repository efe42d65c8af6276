#pragma once

#include "platform/gui/CCmdTarget.h"
#include "platform/base/CString.h"

class CDataExchange;
class CMenu;

// A window or control. m_hWnd is the layer's handle; the Qt side lives
// behind it and never shows in this header.
class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // A wrapper of the child control with this id, owned by the layer and
    // valid while the window exists; null when there is none.
    CWnd* GetDlgItem(int nID) const;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // FALSE pushes members to controls, TRUE pulls controls into members.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // The window menu the layer shows for this window (on a right-click in
    // the window outside its controls, and on Alt+Space).
    CMenu* GetSystemMenu(BOOL bRevert);

    BOOL IsIconic() const;
    // Brings the window to the front with the keyboard focus where it last was.
    void SetActiveWindow();
    void GetClientRect(RECT* lpRect) const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);

    // Files dragged from the desktop onto the window arrive as WM_DROPFILES.
    // Here only a drag of one local file, not a folder, is accepted; and a
    // file named on the command line reaches the application's main window
    // the same way, once its modal loop runs.
    void DragAcceptFiles(BOOL bAccept = TRUE);

    // Binds this wrapper to an existing control; used by DDX_Control.
    void Attach(HWND hWnd) { m_hWnd = hWnd; }

    // The layer's dispatch: the message map, else the base handling.
    // A CFileException a handler lets escape is reported here and the
    // window runs on.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // A key press for this window or its controls, before the window
    // handles it; TRUE when the key was taken (translated into a command).
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    HWND m_hWnd = nullptr;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    // The base handling of the message being dispatched.
    LRESULT Default();
    // The base handling of any message; the default window procedure.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnDropFiles(HDROP hDropInfo);

private:
    UINT m_currentMessage = 0;
    WPARAM m_currentWParam = 0;
    LPARAM m_currentLParam = 0;
};
