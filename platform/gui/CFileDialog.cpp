#include "platform/gui/CFileDialog.h"

#include "platform/gui/CWinApp.h"
#include "platform/gui/QtFileChooser.h"
#include "platform/gui/QtLayer.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <malloc.h>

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

FileChooser::FileChooser(QWidget* parent) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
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
            return;
        }
        // A folder opens, and the name field is emptied for the name to
        // choose there.
        const QString path = inFolderShown(typed);
        if (QFileInfo(path).isDir()) {
            setDirectory(path);
            edit->clear();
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

INT_PTR CFileDialog::DoModal()
{
    CWnd* owner = gui::DefaultOwner(m_pParentWnd, nullptr);
    QWidget* parent = gui::WidgetOf(owner);

    // What the chooser leaves free when it is gone (its folder model, its
    // icons, the heap of its file-information thread) goes back to the
    // system before the program reads the chosen file beside the lines it
    // still shows.
    struct GiveBack {
        ~GiveBack() { ::malloc_trim(0); }
    } giveBack;
    gui::FileChooser chooser(parent);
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

    const int result = gui::RunModal({&chooser, gui::ModalKind::FileChooser, owner, nullptr});
    const QStringList files = chooser.selectedFiles();
    if (result != QDialog::Accepted || files.isEmpty())
        return IDCANCEL;
    std::string path = gui::ToCp932(files.first());
    // The path comes back through a buffer of _MAX_PATH bytes.
    if (path.size() >= static_cast<size_t>(_MAX_PATH))
        return IDCANCEL;
    m_strPathName = CString(std::move(path));
    // Without the keep-directory flag the chosen file's folder becomes the
    // current directory: the next chooser opens there, and a bare name
    // resolves there.
    if (!(m_dwFlags & OFN_NOCHANGEDIR))
        QDir::setCurrent(QFileInfo(files.first()).absolutePath());
    return IDOK;
}

CString CFileDialog::GetPathName() const
{
    return m_strPathName;
}
