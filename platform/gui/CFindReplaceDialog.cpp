/*
 * Runs the modeless find box and decides when each box object dies. Create builds the window from
 * a dialog template, enters the box in a shared list together with its owner, and presets the
 * controls from the flags. OnOK and OnCancel write the user's choice into m_fr and send the owner
 * a registered message carrying its address, which GetNotifier turns back into the box. A closed
 * box is deleted through the list, either by a zero timer after a cancel or at once when
 * DestroyOwnedWindows runs for its owner, whichever comes first.
 */
#include "platform/gui/CFindReplaceDialog.h"

#include "platform/gui/CWinApp.h"
#include "platform/gui/QtDialog.h"
#include "platform/gui/QtHandles.h"
#include "platform/gui/QtModeless.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// A box and the window handle that owns it. The owner is only compared by address here, never read
// through.
struct OpenBox {
    CFindReplaceDialog* box;
    const gui::DialogHandle* owner;
};

// The boxes not yet deleted, closed ones included until their deletion,
// which waits for the event that closed them to end.
std::vector<OpenBox>& OpenBoxes()
{
    static std::vector<OpenBox> boxes;
    return boxes;
}

// Deletes the box unless it is gone already; false then.
bool DeleteBox(CFindReplaceDialog* box, void (*deleter)(CFindReplaceDialog*))
{
    auto& boxes = OpenBoxes();
    // Only the address is compared, so a box that is already deleted may be asked for.
    const auto it = std::find_if(boxes.begin(), boxes.end(), [box](const OpenBox& b) { return b.box == box; });
    if (it == boxes.end())
        return false;
    // The entry goes before the object, so the iterator is spent before the box's destructor
    // searches the same list.
    boxes.erase(it);
    deleter(box);
    return true;
}

const DialogTemplate* FindTemplate(UINT id)
{
    for (const DialogTemplate& t : AfxGetResourceSet().dialogs) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

UINT FindMessage()
{
    static const UINT message = RegisterWindowMessageA(FINDMSGSTRING);
    return message;
}

}  // namespace

namespace gui {

void DestroyOwnedWindows(const DialogHandle* owner)
{
    // The search starts afresh after each box, as the deletion changes the list and the owner's
    // handler may do so too.
    for (;;) {
        auto& boxes = OpenBoxes();
        const auto it = std::find_if(boxes.begin(), boxes.end(), [owner](const OpenBox& b) { return b.owner == owner; });
        if (it == boxes.end())
            return;
        // The owner hears that the box ends, as from its close, so that it
        // keeps no pointer to it.
        CFindReplaceDialog* box = it->box;
        // A box the user closed has FR_DIALOGTERM set already and is only waiting for its timer,
        // so its owner is not told twice.
        if (!box->IsTerminating())
            box->OwnerClosing();
        DeleteBox(box, [](CFindReplaceDialog* closed) { delete closed; });
    }
}

}  // namespace gui

CFindReplaceDialog::CFindReplaceDialog() : CDialog(0)
{
    m_fr.Flags = FR_DOWN;
}

CFindReplaceDialog::~CFindReplaceDialog()
{
    // Covers a box deleted directly; one that went through DeleteBox has no entry left.
    auto& boxes = OpenBoxes();
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [this](const OpenBox& b) { return b.box == this; }),
                boxes.end());
}

CFindReplaceDialog* CFindReplaceDialog::GetNotifier(LPARAM lParam)
{
    // lParam is matched against the listed boxes and not read through, so the address of a deleted
    // box gives null.
    for (const OpenBox& b : OpenBoxes()) {
        if (reinterpret_cast<LPARAM>(&b.box->m_fr) == lParam)
            return b.box;
    }
    return nullptr;
}

BOOL CFindReplaceDialog::Create(BOOL bFindDialogOnly, LPCTSTR lpszFindWhat, LPCTSTR, DWORD dwFlags, CWnd* pParentWnd)
{
    if (!bFindDialogOnly || m_hWnd)
        return FALSE;
    // The request bits are set only along with a notification: dwFlags 0x109 is kept as 0x101.
    m_fr.Flags = dwFlags & ~(FR_FINDNEXT | FR_DIALOGTERM);
    // nTemplateId has to be set in m_fr before Create is called.
    const DialogTemplate* tmpl = (m_fr.Flags & FR_ENABLETEMPLATE) ? FindTemplate(m_fr.nTemplateId) : nullptr;
    m_pOwner = pParentWnd ? pParentWnd : AfxGetApp()->m_pMainWnd;
    gui::DialogHandle* owner = gui::DialogOf(m_pOwner ? m_pOwner->GetSafeHwnd() : nullptr);
    if (!tmpl || !owner)
        return FALSE;
    auto* handle = new gui::DialogHandle(*this, *tmpl, owner->Widget());
    m_hWnd = handle;
    OpenBoxes().push_back({ this, owner });

    HWND__* what = handle->Control(IDC_FIND_WHAT);
    if (what)
        what->SetText(CString(lpszFindWhat ? lpszFindWhat : ""));
    if (HWND__* matchCase = handle->Control(IDC_FIND_MATCH_CASE)) {
        matchCase->Send(BM_SETCHECK, (m_fr.Flags & FR_MATCHCASE) ? BST_CHECKED : BST_UNCHECKED, 0);
        matchCase->Widget()->setVisible(!(m_fr.Flags & FR_HIDEMATCHCASE));
    }
    for (const int id : { IDC_FIND_UP, IDC_FIND_DOWN }) {
        if (HWND__* direction = handle->Control(id)) {
            const bool down = id == IDC_FIND_DOWN;
            // With FR_DOWN set, the down button compares true with true and is checked, while up
            // compares false with true and is not.
            direction->Send(BM_SETCHECK, down == ((m_fr.Flags & FR_DOWN) != 0) ? BST_CHECKED : BST_UNCHECKED, 0);
            direction->Widget()->setVisible(!(m_fr.Flags & FR_HIDEUPDOWN));
        }
    }
    // 次を検索 waits for a text to find.
    HWND__* findNext = handle->Control(IDOK);
    if (auto* edit = what ? qobject_cast<QLineEdit*>(what->Widget()) : nullptr; edit && findNext) {
        QWidget* button = findNext->Widget();
        button->setEnabled(!edit->text().isEmpty());
        // The button is the connection's context, so Qt drops the connection when the button goes.
        QObject::connect(edit, &QLineEdit::textChanged, button, [button](const QString& text) { button->setEnabled(!text.isEmpty()); });
    }
    // Sent once the controls hold their presets, so that a handler finds them filled.
    SendMessage(WM_INITDIALOG);
    if (auto* edit = what ? qobject_cast<QLineEdit*>(what->Widget()) : nullptr) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
    QWidget* widget = handle->Widget();
    widget->show();
    widget->raise();
    widget->activateWindow();
    return TRUE;
}

void CFindReplaceDialog::OwnerClosing()
{
    m_fr.Flags = (m_fr.Flags & ~FR_FINDNEXT) | FR_DIALOGTERM;
    if (m_pOwner)
        m_pOwner->WindowProc(FindMessage(), 0, reinterpret_cast<LPARAM>(&m_fr));
}

void CFindReplaceDialog::Notify()
{
    if (m_pOwner)
        m_pOwner->SendMessage(FindMessage(), 0, reinterpret_cast<LPARAM>(&m_fr));
}

void CFindReplaceDialog::OnOK()
{
    gui::DialogHandle* handle = gui::DialogOf(m_hWnd);
    if (!handle)
        return;
    HWND__* what = handle->Control(IDC_FIND_WHAT);
    m_strFindWhat = what ? what->GetText() : CString();
    if (m_strFindWhat.IsEmpty())
        return;
    // Direction and case are read anew from the controls, while other bits such as the template
    // and hide flags stay. Without an up button the search goes down.
    DWORD flags = m_fr.Flags & ~(FR_DOWN | FR_MATCHCASE | FR_DIALOGTERM);
    HWND__* up = handle->Control(IDC_FIND_UP);
    if (!up || up->Send(BM_GETCHECK, 0, 0) != BST_CHECKED)
        flags |= FR_DOWN;
    HWND__* matchCase = handle->Control(IDC_FIND_MATCH_CASE);
    if (matchCase && matchCase->Send(BM_GETCHECK, 0, 0) == BST_CHECKED)
        flags |= FR_MATCHCASE;
    m_fr.Flags = flags | FR_FINDNEXT;
    Notify();
}

void CFindReplaceDialog::OnCancel()
{
    gui::DialogHandle* handle = gui::DialogOf(m_hWnd);
    // A hidden box has been closed already, so a second cancel neither notifies again nor starts
    // another timer.
    if (!handle || !handle->Widget()->isVisible())
        return;
    m_fr.Flags = (m_fr.Flags & ~FR_FINDNEXT) | FR_DIALOGTERM;
    handle->Widget()->hide();
    Notify();
    // The box goes once the key or click that closed it is handled.
    QTimer::singleShot(0, qApp, [this] {
        // The owner may go before the timer fires and take the box along; DeleteBox then finds no
        // entry and leaves the stale pointer alone.
        DeleteBox(this, [](CFindReplaceDialog* box) { box->PostNcDestroy(); });
    });
}

void CFindReplaceDialog::PostNcDestroy()
{
    delete this;
}
