#pragma once

#include "platform/base/CString.h"
#include "platform/gui/CCmdTarget.h"

class CWnd;

// The one application object. The layer's entry point calls
// InitApplication, creates the Qt application and calls InitInstance; the
// process then ends.
class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    // Called once before the window system is set up, as the classic
    // framework calls it before InitInstance: work that needs no window can
    // start here, beside the set-up.
    virtual BOOL InitApplication();
    virtual BOOL InitInstance();

    HICON LoadIcon(UINT nIDResource) const;

    // The three-dimensional look is the only look here: nothing to do.
    BOOL Enable3dControlsStatic() { return TRUE; }

    // Asks the help viewer for the executable's help file with the focused
    // dialog's topic; this platform has none, so it reports the failure.
    void OnHelp();

    // The executable's file name without extension (CP932), the caption of
    // the framework's message boxes.
    CString GetExeName() const;

    CWnd* m_pMainWnd = nullptr;

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();

// Loads a string-table entry as CP932; FALSE with an empty string when the
// entry is missing. A free function, as the byte string sits below this layer.
BOOL AfxLoadString(UINT nID, CString& rString);
