#pragma once

#include "platform/gui/Windows.h"

class CWnd;

// The paint device of a window while it handles WM_PAINT; outside of that
// there is nothing to paint on and m_hDC stays null.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

    HDC m_hDC = nullptr;

private:
    CWnd* m_pWnd;
    bool m_bOwnsPainter = false;
};
