/*
 * Builds static controls as window handles around a QLabel, one class for text and one for
 * pictures. The text handle keeps the program's CP932 bytes beside the label and converts them on
 * each SetText, so GetText gives back what was set, not what is shown. A picture is looked up by
 * id in the resource set once, at construction. Both handles answer every message with 0.
 */
#include "platform/gui/QtStatic.h"

#include "platform/gui/QtPixmap.h"
#include "platform/gui/QtText.h"

#include <QLabel>

namespace gui {

namespace {

// The classic static text marks an access key with '&' and writes "&&" for
// a plain ampersand; there is no key to underline in a label here.
QString WithoutPrefix(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the '&' and takes the next character as it is: "&Open" gives "Open" and "A&&B"
        // gives "A&B". A '&' at the very end has nothing to mark and stays.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

class StaticHandle : public HWND__ {
public:
    StaticHandle(const ControlTemplate& row, QWidget* parent) : m_label(new QLabel(parent))
    {
        id = row.id;
        // Must be set before SetText below, which reads SS_NOPREFIX from it.
        style = row.style;
        m_label->setTextFormat(Qt::PlainText);
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_label->setWordWrap(true);
        m_label->setIndent(0);
        m_label->setMargin(0);
        // With both styles set, the sunken frame wins.
        if (row.style & SS_SUNKEN)
            m_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        else if (row.style & WS_BORDER)
            m_label->setFrameStyle(QFrame::Box | QFrame::Plain);
        SetText(CString(ToCp932(FromUtf8(row.text))));
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    QWidget* Widget() const override { return m_label; }
    CString GetText() const override { return m_text; }
    void SetText(const CString& text) override
    {
        m_text = text;
        const QString shown = FromCp932(text.Bytes());
        m_label->setText((style & SS_NOPREFIX) ? shown : WithoutPrefix(shown));
    }

private:
    QLabel* m_label;
    CString m_text;
};

class ImageHandle : public HWND__ {
public:
    ImageHandle(const ControlTemplate& row, const QPixmap& picture, QWidget* parent) : m_label(new QLabel(parent))
    {
        id = row.id;
        style = row.style;
        m_label->setPixmap(picture);
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    QWidget* Widget() const override { return m_label; }

private:
    QLabel* m_label;
};

QPixmap ResourcePicture(const ControlTemplate& row)
{
    const ResourceSet& resources = AfxGetResourceSet();
    if (row.kind == ControlKind::Icon) {
        for (const IconResource& icon : resources.icons) {
            if (icon.id == row.image)
                return PixmapOf(icon.big);
        }
    } else {
        for (const BitmapResource& bitmap : resources.bitmaps) {
            if (bitmap.id == row.image)
                return PixmapOf(bitmap.image);
        }
    }
    // An id that no resource has gives a null pixmap, so the label stays blank.
    return {};
}

}  // namespace

std::unique_ptr<HWND__> MakeStaticText(const ControlTemplate& row, QWidget* parent)
{
    return std::make_unique<StaticHandle>(row, parent);
}

std::unique_ptr<HWND__> MakeStaticImage(const ControlTemplate& row, QWidget* parent)
{
    return std::make_unique<ImageHandle>(row, ResourcePicture(row), parent);
}

}  // namespace gui
