#pragma once

// The open-file chooser: Qt's own file dialog with the classic filter rules.

#include <QFileDialog>
#include <QStringList>

namespace gui {

// One classic pattern list ("*.*;*.txt") as Qt patterns; "*.*" becomes "*".
QStringList TranslatePatterns(const QString& patterns);
// The bar-separated "description|patterns|..." list as Qt name filters.
QStringList TranslateFilter(const QString& filter);

class FileChooser : public QFileDialog {
public:
    explicit FileChooser(QWidget* parent);

    void accept() override;
};

}  // namespace gui
