#include "platform/gui/QtEdit.h"

#include "platform/gui/QtText.h"

#include <QFocusEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>

namespace gui {

namespace {

// The character position in text of a byte offset into its CP932 form.
int CharIndexOfByte(const QString& text, int byteOffset)
{
    const std::string bytes = ToCp932(text);
    if (byteOffset < 0 || static_cast<size_t>(byteOffset) >= bytes.size())
        return static_cast<int>(text.size());
    return static_cast<int>(FromCp932(bytes.substr(0, static_cast<size_t>(byteOffset))).size());
}

// The classic edit (without the keep-selection style) keeps its selection
// when it loses the focus and shows it only while it has the focus; Qt's
// drops it then, and shows one made while it lacks the focus. The edit's
// own context menu leaves the selection shown.
class ClassicLineEdit : public QLineEdit {
public:
    explicit ClassicLineEdit(QWidget* parent) : QLineEdit(parent) { HideSelection(); }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        setPalette(QPalette());
        QLineEdit::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        if (event->reason() == Qt::PopupFocusReason) {
            QLineEdit::focusOutEvent(event);
            return;
        }
        HideSelection();
        LoseFocusKeepingSelection();
    }

public:
    // A selection made without the focus shows no caret either: Qt's edit
    // shows one at the selection's end until its next loss of the focus.
    void SetSelectionWithoutCaret(int start, int length)
    {
        setSelection(start, length);
        if (!hasFocus())
            LoseFocusKeepingSelection();
    }

private:
    // Qt's edit drops its selection unless the window lost the focus; the
    // classic one keeps it.
    void LoseFocusKeepingSelection()
    {
        QFocusEvent kept(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QLineEdit::focusOutEvent(&kept);
    }

    void HideSelection()
    {
        QPalette hidden = palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            hidden.setColor(group, QPalette::Highlight, hidden.color(group, QPalette::Base));
            hidden.setColor(group, QPalette::HighlightedText, hidden.color(group, QPalette::Text));
        }
        setPalette(hidden);
    }
};

class EditHandle : public HWND__ {
public:
    EditHandle(const ControlTemplate& row, QWidget* parent) : m_edit(new ClassicLineEdit(parent))
    {
        id = row.id;
        style = row.style;
        m_edit->setFrame((row.style & WS_BORDER) != 0);
        m_edit->setText(FromUtf8(row.text));
    }
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case EM_SETSEL: {
            const int start = static_cast<int>(wParam);
            const int end = static_cast<int>(lParam);
            if (start < 0) {
                m_edit->deselect();
                return 0;
            }
            const int from = CharIndexOfByte(m_edit->text(), start);
            const int to = CharIndexOfByte(m_edit->text(), end);
            m_edit->SetSelectionWithoutCaret(std::min(from, to), std::abs(to - from));
            return 0;
        }
        case EM_SCROLLCARET:
            // The line edit keeps its cursor in view by itself.
            return 0;
        case WM_COPY:
            // An empty selection leaves the clipboard as it was.
            m_edit->copy();
            return 0;
        default:
            return 0;
        }
    }
    QWidget* Widget() const override { return m_edit; }
    CString GetText() const override { return CString(ToCp932(m_edit->text())); }
    void SetText(const CString& text) override { m_edit->setText(FromCp932(text.Bytes())); }

private:
    ClassicLineEdit* m_edit;
};

}  // namespace

std::unique_ptr<HWND__> MakeEdit(const ControlTemplate& row, QWidget* parent)
{
    return std::make_unique<EditHandle>(row, parent);
}

}  // namespace gui
