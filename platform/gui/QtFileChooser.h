#pragma once

// The open-file chooser: Qt's own file dialog with the classic filter rules.
// Private to platform/gui: only CFileDialog.cpp includes this header.

#include <QFileDialog>
#include <QIdentityProxyModel>
#include <QPersistentModelIndex>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace gui {

// One classic pattern list ("*.*;*.txt") as Qt patterns; "*.*" becomes "*".
QStringList TranslatePatterns(const QString& patterns);
// The bar-separated "description|patterns|..." list as Qt name filters.
QStringList TranslateFilter(const QString& filter);

// Qt's file-system model leaves out the entries whose names are not UTF-8
// (CP932 bytes on disk, say): it cannot name them. This model lists the
// files among them of the folder shown after the others, under their CP932
// reading, so that they can be chosen.
class HostNamesModel : public QIdentityProxyModel {
public:
    // The folder shown, as the chooser enters it; patterns as Qt's.
    void SetFolder(const QString& folder, const QStringList& patterns);
    // The host name of a listed entry that Qt's model cannot name, by the
    // name shown; empty when there is none such.
    std::string HostNameOf(const QString& shown) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Entry {
        std::string host;
        QString shown;
    };
    bool IsEntry(const QModelIndex& index) const;
    int SourceRows() const;

    QPersistentModelIndex m_folder;  // in the source model
    QString m_folderPath;
    std::vector<Entry> m_entries;
};

class FileChooser : public QFileDialog {
public:
    explicit FileChooser(QWidget* parent);

    void accept() override;

    // The program's path (CP932) of an entry that only this layer can name,
    // when the user chose one.
    const std::optional<std::string>& HostChoice() const { return m_hostChoice; }

    // Lists the entries of the folder shown that only this layer can name;
    // the chooser's own navigation does so by itself.
    void ListHostNames();

private:
    HostNamesModel* m_model;
    std::optional<std::string> m_hostChoice;
};

}  // namespace gui
