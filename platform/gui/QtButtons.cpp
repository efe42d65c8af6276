#include "platform/gui/QtButtons.h"

#include "platform/gui/QtDialog.h"
#include "platform/gui/QtText.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>

namespace gui {

namespace {

class CheckHandle : public HWND__ {
public:
    CheckHandle(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent)
    {
        id = row.id;
        style = row.style;
        // The text's '&' marks the access key, as on a push button.
        if (row.kind == ControlKind::RadioButton)
            m_button = new QRadioButton(FromUtf8(row.text), parent);
        else
            m_button = new QCheckBox(FromUtf8(row.text), parent);
        QObject::connect(m_button, &QAbstractButton::clicked, m_button, [this, &dialog] {
            dialog.Send(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(id), BN_CLICKED), reinterpret_cast<LPARAM>(this));
        });
    }
    LRESULT Send(UINT message, WPARAM wParam, LPARAM) override
    {
        switch (message) {
        case BM_GETCHECK:
            return m_button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            m_button->setChecked(wParam == BST_CHECKED);
            return 0;
        default:
            return 0;
        }
    }
    QWidget* Widget() const override { return m_button; }
    CString GetText() const override { return CString(ToCp932(m_button->text())); }
    void SetText(const CString& text) override { m_button->setText(FromCp932(text.Bytes())); }

private:
    QAbstractButton* m_button;
};

class GroupHandle : public HWND__ {
public:
    GroupHandle(const ControlTemplate& row, QWidget* parent) : m_box(new QGroupBox(FromUtf8(row.text), parent))
    {
        id = row.id;
        style = row.style;
        // The buttons it frames are the dialog's, not its children: they
        // stay in the dialog's tab order, drawn over the frame.
        m_box->setFocusPolicy(Qt::NoFocus);
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    QWidget* Widget() const override { return m_box; }

private:
    QGroupBox* m_box;
};

}  // namespace

std::unique_ptr<HWND__> MakeCheckButton(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent)
{
    return std::make_unique<CheckHandle>(dialog, row, parent);
}

std::unique_ptr<HWND__> MakeGroupBox(const ControlTemplate& row, QWidget* parent)
{
    return std::make_unique<GroupHandle>(row, parent);
}

}  // namespace gui
