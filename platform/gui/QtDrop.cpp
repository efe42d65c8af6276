#include "platform/gui/QtDrop.h"

#include "platform/gui/CDialog.h"
#include "platform/gui/CWinApp.h"
#include "platform/gui/QtHandles.h"
#include "platform/gui/QtText.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace gui {

namespace {

std::vector<HWND> g_accepting;
std::optional<QString> g_commandLineFile;

// The CP932 path of the one local file, not a folder, that a drag carries;
// nothing when it carries several, a folder or a remote address.
std::optional<std::string> DroppableFile(const QMimeData* mime)
{
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    const QString path = urls.first().toLocalFile();
    if (path.isEmpty() || QFileInfo(path).isDir())
        return std::nullopt;
    return ToCp932(QFileInfo(path).absoluteFilePath());
}

HWND AcceptingWindowOf(const QWidget* widget)
{
    const QWidget* window = widget->window();
    for (HWND h : g_accepting) {
        if (HWND__::IsLive(h) && h->Widget() == window)
            return h;
    }
    return nullptr;
}

// After the drag is over, as the classic drop message is posted: the
// handler may open modal windows of its own.
void PostDrop(HWND target, std::vector<CString> files)
{
    QTimer::singleShot(0, target->Widget(), [target, files = std::move(files)] {
        if (!HWND__::IsLive(target))
            return;
        HDROP__ drop{files};
        ::SendMessage(target, WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0);
    });
}

// Every drag over an accepting window passes here first, whichever of its
// controls it is over, so that the ID field does not take a file's name as
// text. Drags without file names (text) go on as before.
class DropFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* drop = static_cast<QDropEvent*>(event);
        if (!widget || !drop->mimeData() || !drop->mimeData()->hasUrls())
            return false;
        const HWND target = AcceptingWindowOf(widget);
        if (!target)
            return false;
        const std::optional<std::string> file = DroppableFile(drop->mimeData());
        if (!file) {
            drop->ignore();
            return true;
        }
        if (drop->possibleActions() & Qt::CopyAction)
            drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (type == QEvent::Drop)
            PostDrop(target, {CString(*file)});
        return true;
    }
};

void InstallFilterOnce()
{
    static QPointer<DropFilter> filter;
    if (!filter && qApp) {
        filter = new DropFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

}  // namespace

void AcceptFileDrops(HWND hWnd, bool accept)
{
    if (!HWND__::IsLive(hWnd))
        return;
    g_accepting.erase(std::remove_if(g_accepting.begin(), g_accepting.end(),
                                     [hWnd](HWND h) { return h == hWnd || !HWND__::IsLive(h); }),
                      g_accepting.end());
    hWnd->Widget()->setAcceptDrops(accept);
    if (accept) {
        g_accepting.push_back(hWnd);
        InstallFilterOnce();
    }
}

bool AcceptsFileDrops(HWND hWnd)
{
    return HWND__::IsLive(hWnd) && std::find(g_accepting.begin(), g_accepting.end(), hWnd) != g_accepting.end();
}

void SetCommandLineFile(const std::string& hostPath)
{
    g_commandLineFile = QFileInfo(QString::fromLocal8Bit(hostPath.data(), static_cast<qsizetype>(hostPath.size())))
                            .absoluteFilePath();
}

void DeliverCommandLineFile(CDialog& dialog)
{
    CWinApp* app = AfxGetApp();
    if (!g_commandLineFile || !app || app->m_pMainWnd != &dialog || !AcceptsFileDrops(dialog.m_hWnd))
        return;
    std::string bytes = ToCp932(*g_commandLineFile);
    g_commandLineFile.reset();
    PostDrop(dialog.m_hWnd, {CString(std::move(bytes))});
}

}  // namespace gui

UINT DragQueryFile(HDROP hDrop, UINT iFile, LPTSTR lpszFile, UINT cch)
{
    if (!hDrop)
        return 0;
    if (iFile == 0xFFFFFFFF)
        return static_cast<UINT>(hDrop->files.size());
    if (iFile >= hDrop->files.size())
        return 0;
    const CString& path = hDrop->files[iFile];
    const UINT length = static_cast<UINT>(path.GetLength());
    if (lpszFile && cch > 0) {
        const UINT copied = std::min(length, cch - 1);
        std::copy_n(static_cast<LPCTSTR>(path), copied, lpszFile);
        lpszFile[copied] = '\0';
        return copied;
    }
    return length;
}

void DragFinish(HDROP)
{
}
