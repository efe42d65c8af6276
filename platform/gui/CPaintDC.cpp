/*
 * Borrows the device the dialog holds for painting and starts a painter only if none runs; the
 * destructor ends just that one, so nested objects share it.
 */
#include "platform/gui/CPaintDC.h"

#include "platform/gui/CWnd.h"
#include "platform/gui/QtDialog.h"

#include <QPainter>

CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd)
{
    gui::DialogHandle* dialog = gui::DialogOf(pWnd ? pWnd->GetSafeHwnd() : nullptr);
    if (!dialog || !dialog->paintDc)
        return;
    m_hDC = dialog->paintDc;
    if (!m_hDC->painter) {
        m_hDC->painter = new QPainter(m_hDC->widget);
        m_bOwnsPainter = true;
    }
}

CPaintDC::~CPaintDC()
{
    if (m_bOwnsPainter) {
        delete m_hDC->painter;
        m_hDC->painter = nullptr;
    }
}
