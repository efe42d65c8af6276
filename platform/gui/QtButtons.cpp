/*
 * Builds a dialog's button controls as handles around Qt widgets. ClickHandle turns Qt's clicked
 * signal into a WM_COMMAND for the dialog and is the base of the push and check handles; the group
 * box has its own handle, as it reports nothing. The handle belongs to the caller of the Make
 * functions, the widget to its Qt parent.
 */
#include "platform/gui/QtButtons.h"

#include "platform/gui/QtDialog.h"
#include "platform/gui/QtText.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace gui {

namespace {

// A button that tells the dialog of a click; the text's '&' marks its
// access key.
class ClickHandle : public HWND__ {
public:
    QWidget* Widget() const override { return m_button; }
    CString GetText() const override { return CString(ToCp932(m_button->text())); }
    // Texts set at run time are CP932, whereas those of the template are UTF-8 and are converted
    // with FromUtf8 on construction.
    void SetText(const CString& text) override { m_button->setText(FromCp932(text.Bytes())); }

protected:
    ClickHandle(DialogHandle& dialog, const ControlTemplate& row, QAbstractButton* button) : m_button(button)
    {
        id = row.id;
        style = row.style;
        // The lambda keeps bare references to this handle and the dialog, so both must outlive the
        // button. With the button as context, the connection ends when the button is destroyed.
        QObject::connect(m_button, &QAbstractButton::clicked, m_button, [this, &dialog] {
            dialog.Send(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(id), BN_CLICKED), reinterpret_cast<LPARAM>(this));
        });
    }

    QAbstractButton* m_button;
};

class PushHandle : public ClickHandle {
public:
    PushHandle(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent)
        : ClickHandle(dialog, row, new QPushButton(FromUtf8(row.text), parent))
    {
        auto* push = static_cast<QPushButton*>(m_button);
        // A push button that has the focus takes Return itself; the default one set below takes it
        // when the focus is on another kind of control.
        push->setAutoDefault(true);
        push->setDefault((row.style & BS_DEFPUSHBUTTON) != 0);
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
};

class CheckHandle : public ClickHandle {
public:
    CheckHandle(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent)
        : ClickHandle(dialog, row, NewCheckButton(row, parent))
    {
    }
    LRESULT Send(UINT message, WPARAM wParam, LPARAM) override
    {
        switch (message) {
        case BM_GETCHECK:
            return m_button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            // Any value but BST_CHECKED clears the mark. Qt emits clicked for user clicks and not
            // for setChecked, so the dialog gets no BN_CLICKED from this.
            m_button->setChecked(wParam == BST_CHECKED);
            return 0;
        default:
            return 0;
        }
    }

private:
    // Static because it runs before the base class is constructed, to supply the button it needs.
    static QAbstractButton* NewCheckButton(const ControlTemplate& row, QWidget* parent)
    {
        if (row.kind == ControlKind::RadioButton)
            return new QRadioButton(FromUtf8(row.text), parent);
        return new QCheckBox(FromUtf8(row.text), parent);
    }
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

std::unique_ptr<HWND__> MakePushButton(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent)
{
    return std::make_unique<PushHandle>(dialog, row, parent);
}

std::unique_ptr<HWND__> MakeCheckButton(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent)
{
    return std::make_unique<CheckHandle>(dialog, row, parent);
}

std::unique_ptr<HWND__> MakeGroupBox(const ControlTemplate& row, QWidget* parent)
{
    return std::make_unique<GroupHandle>(row, parent);
}

}  // namespace gui
