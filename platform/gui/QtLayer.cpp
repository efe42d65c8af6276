#include "platform/gui/QtLayer.h"

#include "platform/base/Cp932.h"
#include "platform/gui/CDialog.h"
#include "platform/gui/CWinApp.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <unordered_set>

namespace gui {

QString FromCp932(const std::string& bytes)
{
    return QString::fromStdString(Cp932ToUtf8(bytes));
}

QString FromCp932(const char* bytes)
{
    return bytes ? FromCp932(std::string(bytes)) : QString();
}

std::string ToCp932(const QString& text)
{
    return Utf8ToCp932(text.toStdString());
}

QString FromUtf8(const char* utf8)
{
    return QString::fromUtf8(utf8 ? utf8 : "");
}

void SetUpApplication()
{
    // The templates name the classic Japanese UI face. IPAPGothic is drawn
    // to its metrics; where it is missing, the first other Japanese face
    // installed keeps every text readable, nearest metrics first (Takao is
    // drawn from IPA's, VL PGothic's lines are a pixel shorter, Noto's four
    // taller), and the dialog units then come from that face.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("TakaoPGothic"),
                                QStringLiteral("Takao Pゴシック"), QStringLiteral("VL PGothic"),
                                QStringLiteral("Noto Sans CJK JP")});
    // The system's own windows (the file chooser, the message boxes, the
    // window menu) draw in its Japanese UI face as well, as on the classic
    // system; in Qt's default face their Japanese texts would fall back,
    // glyph by glyph, to whichever Japanese face fontconfig prefers, a
    // second font of another look and another 2.5 MiB in memory.
    QApplication::setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    QApplication::setQuitOnLastWindowClosed(false);
    // The system we stand in for is a Japanese one: its own dialogs (the
    // file chooser, the message boxes' buttons) speak Japanese when Qt's
    // translations are installed, and English otherwise.
    static QTranslator translator;
    if (translator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

BaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width + 26) / 52, metrics.height()};
}

QRect DluToPixels(const BaseUnits& units, int x, int y, int cx, int cy)
{
    return QRect(x * units.x / 4, y * units.y / 8, cx * units.x / 4, cy * units.y / 8);
}

QPixmap PixmapOf(const PixelImage& image)
{
    QImage picture(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            picture.setPixel(x, y, PixelAt(image, x, y));
    }
    return QPixmap::fromImage(picture);
}

namespace {

std::unordered_set<const HWND__*>& LiveHandles()
{
    static std::unordered_set<const HWND__*> handles;
    return handles;
}

std::vector<ModalRecord>& Stack()
{
    static std::vector<ModalRecord> stack;
    return stack;
}

}  // namespace

std::function<void(const ModalRecord&)> g_modalStarted;

const std::vector<ModalRecord>& ModalStack()
{
    return Stack();
}

int RunModal(const ModalRecord& record)
{
    Stack().push_back(record);
    // A window that opens while the program ends closes as soon as it runs.
    if (ProgramEnding())
        CloseInnermostModal();
    if (g_modalStarted)
        g_modalStarted(record);
    const int result = record.widget->exec();
    Stack().pop_back();
    if (ProgramEnding())
        CloseInnermostModal();
    return result;
}

void CloseInnermostModal()
{
    if (Stack().empty())
        return;
    QDialog* widget = Stack().back().widget;
    // Queued: the window's loop may not have started yet, and an outer one
    // is closed only from its own loop, after the inner one has returned.
    QTimer::singleShot(0, widget, [widget] {
        if (Stack().empty() || Stack().back().widget != widget)
            return;
        widget->close();
        // A message box without an escape button ignores its close box.
        if (widget->isVisible() && !dynamic_cast<LayerDialog*>(widget))
            widget->reject();
    });
}

CWnd* DefaultOwner(CWnd* parent, const CWnd* self)
{
    if (parent)
        return WidgetOf(parent) ? parent : nullptr;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd && app->m_pMainWnd != self && WidgetOf(app->m_pMainWnd))
        return app->m_pMainWnd;
    for (auto it = Stack().rbegin(); it != Stack().rend(); ++it) {
        if (it->dialog && &it->dialog->dialog != self)
            return &it->dialog->dialog;
    }
    return nullptr;
}

QWidget* WidgetOf(const CWnd* wnd)
{
    if (!wnd || !HWND__::IsLive(wnd->GetSafeHwnd()))
        return nullptr;
    return wnd->GetSafeHwnd()->Widget();
}

}  // namespace gui

HWND__::HWND__()
{
    gui::LiveHandles().insert(this);
}

namespace {

// The handle found live last: a list filled line by line asks about the
// same one a million times. Windows live on the GUI thread only.
const HWND__* g_lastLive = nullptr;

}  // namespace

HWND__::~HWND__()
{
    if (g_lastLive == this)
        g_lastLive = nullptr;
    gui::LiveHandles().erase(this);
}

bool HWND__::IsLive(const HWND__* h)
{
    if (!h)
        return false;
    if (h == g_lastLive)
        return true;
    if (gui::LiveHandles().count(h) == 0)
        return false;
    g_lastLive = h;
    return true;
}

CString HWND__::GetText() const
{
    return CString();
}

void HWND__::SetText(const CString&)
{
}
