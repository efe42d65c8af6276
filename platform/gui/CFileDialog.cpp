#include "platform/gui/CFileDialog.h"

#include "platform/base/TextEncoding.h"

#include "platform/gui/CWinApp.h"
#include "platform/gui/QtFileChooser.h"
#include "platform/gui/QtHandles.h"
#include "platform/gui/QtModal.h"
#include "platform/gui/QtOwner.h"
#include "platform/gui/QtText.h"

#include "platform/base/Cp932.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QItemSelectionModel>
#include <QDir>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <dirent.h>
#include <malloc.h>
#include <memory>
#include <sys/stat.h>

namespace gui {

QStringList TranslatePatterns(const QString& patterns)
{
    QStringList out;
    for (const QString& part : patterns.split(u';', Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (p.isEmpty())
            continue;
        // The classic "name.*" also matches "name" without an extension;
        // Qt's needs the dot.
        if (p.endsWith(QStringLiteral(".*"))) {
            const QString stem = p.left(p.size() - 2);
            out << (stem == QStringLiteral("*") ? QStringLiteral("*") : stem);
            if (stem != QStringLiteral("*"))
                out << p;
        } else {
            out << p;
        }
    }
    return out;
}

QStringList TranslateFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;
        QStringList patterns = TranslatePatterns(parts[i + 1]);
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        // The details are hidden in the chooser, so the entry reads as the
        // description alone.
        out << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return out;
}

static bool HasWildcard(const QString& s)
{
    return s.contains(u'*') || s.contains(u'?');
}

namespace {

// Only the address marks a row of ours; the source's rows carry its nodes.
char g_entryMark;

bool IsUtf8(const std::string& bytes)
{
    return ValidUtf8Prefix(bytes) == bytes.size();
}

}  // namespace

void HostNamesModel::SetFolder(const QString& folder, const QStringList& patterns)
{
    auto* files = static_cast<QFileSystemModel*>(sourceModel());
    if (!m_entries.empty()) {
        const int first = SourceRows();
        beginRemoveRows(mapFromSource(m_folder), first, first + static_cast<int>(m_entries.size()) - 1);
        m_entries.clear();
        endRemoveRows();
    }
    m_folder = files->index(folder);
    m_folderPath = folder;
    std::vector<QRegularExpression> matches;
    for (const QString& p : patterns)
        matches.push_back(QRegularExpression::fromWildcard(p, Qt::CaseInsensitive));
    std::vector<Entry> found;
    const std::string dir = QFile::encodeName(folder).toStdString();
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    while (d) {
        const dirent* entry = ::readdir(d.get());
        if (!entry)
            break;
        const std::string name(entry->d_name);
        if (name[0] == '.' || IsUtf8(name))
            continue;
        struct stat st {};
        if (::stat((dir + "/" + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        const QString asCp932 = FromCp932(name);
        const QString shown = asCp932.contains(QChar::ReplacementCharacter) ? QFile::decodeName(name.c_str()) : asCp932;
        const bool matching = matches.empty() || std::any_of(matches.begin(), matches.end(), [&](const auto& m) {
            return m.match(shown).hasMatch();
        });
        if (matching)
            found.push_back({name, shown});
    }
    if (found.empty() || !m_folder.isValid())
        return;
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.shown < b.shown; });
    const int first = SourceRows();
    beginInsertRows(mapFromSource(m_folder), first, first + static_cast<int>(found.size()) - 1);
    m_entries = std::move(found);
    endInsertRows();
}

std::string HostNamesModel::HostNameOf(const QString& shown) const
{
    for (const Entry& e : m_entries) {
        if (e.shown == shown)
            return e.host;
    }
    return {};
}

bool HostNamesModel::IsEntry(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.internalPointer() == &g_entryMark;
}

int HostNamesModel::SourceRows() const
{
    return m_folder.isValid() ? sourceModel()->rowCount(m_folder) : 0;
}

int HostNamesModel::rowCount(const QModelIndex& parent) const
{
    if (IsEntry(parent))
        return 0;
    const int rows = QIdentityProxyModel::rowCount(parent);
    if (!m_entries.empty() && m_folder.isValid() && mapToSource(parent) == m_folder)
        return rows + static_cast<int>(m_entries.size());
    return rows;
}

QModelIndex HostNamesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!m_entries.empty() && !IsEntry(parent) && m_folder.isValid() && mapToSource(parent) == m_folder) {
        const int first = SourceRows();
        if (row >= first && row < first + static_cast<int>(m_entries.size()) && column >= 0
            && column < columnCount(parent))
            return createIndex(row, column, &g_entryMark);
    }
    return QIdentityProxyModel::index(row, column, parent);
}

QModelIndex HostNamesModel::parent(const QModelIndex& child) const
{
    if (IsEntry(child))
        return mapFromSource(m_folder);
    return QIdentityProxyModel::parent(child);
}

QModelIndex HostNamesModel::sibling(int row, int column, const QModelIndex& idx) const
{
    if (IsEntry(idx))
        return index(row, column, parent(idx));
    return QIdentityProxyModel::sibling(row, column, idx);
}

bool HostNamesModel::hasChildren(const QModelIndex& parent) const
{
    return !IsEntry(parent) && QIdentityProxyModel::hasChildren(parent);
}

QModelIndex HostNamesModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (IsEntry(proxyIndex))
        return {};
    return QIdentityProxyModel::mapToSource(proxyIndex);
}

QVariant HostNamesModel::data(const QModelIndex& index, int role) const
{
    if (!IsEntry(index))
        return QIdentityProxyModel::data(index, role);
    const Entry& e = m_entries[static_cast<size_t>(index.row() - SourceRows())];
    if (index.column() != 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case QFileSystemModel::FileNameRole:
        return e.shown;
    case QFileSystemModel::FilePathRole:
        return QDir(m_folderPath).filePath(e.shown);
    case Qt::DecorationRole: {
        static const QFileIconProvider icons;
        return icons.icon(QAbstractFileIconProvider::File);
    }
    default:
        return {};
    }
}

Qt::ItemFlags HostNamesModel::flags(const QModelIndex& index) const
{
    if (IsEntry(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return QIdentityProxyModel::flags(index);
}

FileChooser::FileChooser(QWidget* parent) : QFileDialog(parent), m_model(new HostNamesModel)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    // The chooser takes the model over and gives it its file-system model.
    setProxyModel(m_model);
    connect(this, &QFileDialog::directoryEntered, this, [this] { ListHostNames(); });
    // Qt's chooser puts the name of a file chosen in the list into the name
    // field, but takes an entry it cannot name for a folder and leaves the
    // field empty.
    auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (view && view->selectionModel() && edit) {
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, view, edit] {
            const QModelIndexList rows = view->selectionModel()->selectedRows();
            if (rows.size() == 1 && !m_model->HostNameOf(rows.first().data().toString()).empty()
                && !m_model->mapToSource(rows.first()).isValid())
                edit->setText(rows.first().data().toString());
        });
    }
    connect(this, &QFileDialog::filterSelected, this, [this] { ListHostNames(); });
}

void FileChooser::ListHostNames()
{
    const auto* files = qobject_cast<const QFileSystemModel*>(m_model->sourceModel());
    m_model->SetFolder(directory().absolutePath(), files ? files->nameFilters() : QStringList());
}

void FileChooser::accept()
{
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = edit ? edit->text().trimmed() : QString();
    if (!typed.isEmpty()) {
        const qsizetype slash = typed.lastIndexOf(u'/');
        const QString folderPart = typed.left(slash + 1);
        const QString namePart = typed.mid(slash + 1);
        auto inFolderShown = [this](const QString& path) {
            return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : directory().absoluteFilePath(path));
        };
        // A pattern filters the list of its folder, as in the classic
        // chooser, instead of naming a file.
        if (HasWildcard(namePart) && !HasWildcard(folderPart)) {
            if (!folderPart.isEmpty()) {
                const QString folder = inFolderShown(folderPart);
                if (!QFileInfo(folder).isDir())
                    return;
                setDirectory(folder);
            }
            setNameFilter(QStringLiteral("%1 (%2)").arg(namePart, TranslatePatterns(namePart).join(u' ')));
            edit->setText(namePart);
            ListHostNames();
            return;
        }
        // A folder opens, and the name field is emptied for the name to
        // choose there.
        const QString path = inFolderShown(typed);
        if (QFileInfo(path).isDir()) {
            setDirectory(path);
            edit->clear();
            ListHostNames();
            return;
        }
        // A name only this layer lists, unless a file of that name as
        // written exists: the program gets the path of its host name.
        const std::string host = slash < 0 ? m_model->HostNameOf(typed) : std::string();
        if (!host.empty() && !QFileInfo::exists(path)) {
            std::string folder = directory().absolutePath().toStdString();
            if (folder.back() != '/')
                folder += '/';
            // A name that is not UTF-8 is already in the program's code
            // page: it keeps its exact bytes.
            m_hostChoice = Utf8ToCp932(folder) + host;
            QDialog::accept();
            return;
        }
    }
    QFileDialog::accept();
}

}  // namespace gui

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog),
      m_strDefExt(lpszDefExt ? lpszDefExt : ""),
      m_strFileName(lpszFileName ? lpszFileName : ""),
      m_dwFlags(dwFlags),
      m_strFilter(lpszFilter ? lpszFilter : ""),
      m_pParentWnd(pParentWnd)
{
}

namespace {

// Deletes a chooser after the next paint of a window, or with the window.
class GoAfterPaint : public QObject {
public:
    GoAfterPaint(QObject* chooser, QWidget* window) : QObject(chooser), m_window(window)
    {
        window->installEventFilter(this);
    }
    static void Go(QObject* chooser)
    {
        delete chooser;
        ::malloc_trim(0);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window paints on this request, after the filter: the chooser
        // goes on the next turn of the event loop.
        if (watched == m_window && event->type() == QEvent::UpdateRequest) {
            m_window->removeEventFilter(this);
            QTimer::singleShot(0, [chooser = QPointer<QObject>(parent())] {
                if (chooser)
                    Go(chooser.data());
            });
        }
        return false;
    }

private:
    QWidget* m_window;
};

}  // namespace

INT_PTR CFileDialog::DoModal()
{
    CWnd* owner = gui::DefaultOwner(m_pParentWnd, nullptr);
    QWidget* parent = gui::WidgetOf(owner);

    // The chooser goes once its owner's window has painted again, after
    // the chosen file is read and shown: its teardown (its folder model,
    // its icons, the heap of its file-information thread) takes longer
    // than reading a small file. What it leaves free then goes back to the
    // system. A chooser with no window to belong to goes at once.
    struct PutAway {
        gui::FileChooser* chooser;
        ~PutAway()
        {
            // The completion of a typed name shows in a popup of its own,
            // which would keep the keyboard meanwhile.
            for (QCompleter* completer : chooser->findChildren<QCompleter*>())
                if (QAbstractItemView* popup = completer->popup(); popup && popup->isVisible())
                    popup->hide();
            if (QWidget* owner = chooser->parentWidget())
                new GoAfterPaint(chooser, owner->window());
            else
                GoAfterPaint::Go(chooser);
        }
    } putAway{ new gui::FileChooser(parent) };
    gui::FileChooser& chooser = *putAway.chooser;
    chooser.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The only flag the program passes is OFN_HIDEREADONLY, and Qt's own
    // chooser has no read-only box to hide. With no must-exist flag a typed
    // name of a missing file is accepted.
    chooser.setFileMode(QFileDialog::AnyFile);
    // The platform's default start: the current directory (Qt's own would
    // be the last directory any chooser of this process visited).
    chooser.setDirectory(QDir::currentPath());
    const QString filter = gui::FromCp932(m_strFilter.Bytes());
    const QStringList filters = gui::TranslateFilter(filter);
    if (!filters.isEmpty()) {
        chooser.setNameFilters(filters);
        // Qt trims what it shows of a description; the classic chooser
        // shows it as written, trailing blank and all.
        if (auto* combo = chooser.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            const QStringList parts = filter.split(u'|');
            for (int i = 0; i < combo->count() && 2 * i < parts.size(); ++i)
                combo->setItemText(i, parts[2 * i]);
        }
    }
    const QString defExt = gui::FromCp932(m_strDefExt.Bytes());
    if (!defExt.isEmpty() && !gui::HasWildcard(defExt))
        chooser.setDefaultSuffix(defExt);
    if (!m_strFileName.IsEmpty())
        chooser.selectFile(gui::FromCp932(m_strFileName.Bytes()));

    chooser.ListHostNames();

    const int result = gui::RunModal({&chooser, gui::ModalKind::FileChooser, owner, nullptr});
    const QStringList files = chooser.selectedFiles();
    if (result != QDialog::Accepted || files.isEmpty())
        return IDCANCEL;
    std::string path = chooser.HostChoice() ? *chooser.HostChoice() : gui::ToCp932(files.first());
    // The path comes back through a buffer of _MAX_PATH bytes.
    if (path.size() >= static_cast<size_t>(_MAX_PATH))
        return IDCANCEL;
    m_strPathName = CString(std::move(path));
    // Without the keep-directory flag the chosen file's folder becomes the
    // current directory: the next chooser opens there, and a bare name
    // resolves there.
    if (!(m_dwFlags & OFN_NOCHANGEDIR))
        QDir::setCurrent(chooser.HostChoice() ? chooser.directory().absolutePath()
                                              : QFileInfo(files.first()).absolutePath());
    return IDOK;
}

CString CFileDialog::GetPathName() const
{
    return m_strPathName;
}
