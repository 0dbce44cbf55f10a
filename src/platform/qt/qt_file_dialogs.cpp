// Open and save dialogs over QFileDialog.
#include "platform/qt/qt_file_dialogs.h"

#include <QFile>
#include <QStringList>

namespace ondrel::qt {

void presetFileDialog(QFileDialog& dialog, std::string_view pattern, QFileDialog::AcceptMode mode) {
    const QString p = QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size()));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Reading, the text exports of other programs are offered too.
    QStringList filters{p};
    if (mode == QFileDialog::AcceptOpen)
        filters << QStringLiteral("Text exports (*.txt *.csv *.DTA *.TXT *.CSV *.dta)");
    filters << QStringLiteral("All files (*)");
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(p);
    dialog.selectFile(p);
    // A name typed without an extension gets the pattern's ("curve" is saved as "curve.DAT"),
    // so that the file shows up again under the same pattern when it is read back.
    const qsizetype dot = p.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? p.mid(dot + 1) : QString();
    const bool plainSuffix = !suffix.isEmpty() && !suffix.contains(QLatin1Char('*'));
    dialog.setDefaultSuffix(mode == QFileDialog::AcceptSave && plainSuffix ? suffix : QString());
}

std::optional<std::string> QtFileDialogs::ask(std::string_view pattern, QFileDialog::AcceptMode mode) {
    QWidget* parent = owner_ ? owner_() : nullptr;
    QFileDialog dialog(parent);
    presetFileDialog(dialog, pattern, mode);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

std::optional<std::string> QtFileDialogs::askSavePath(std::string_view pattern) {
    return ask(pattern, QFileDialog::AcceptSave);
}

std::optional<std::string> QtFileDialogs::askOpenPath(std::string_view pattern) {
    return ask(pattern, QFileDialog::AcceptOpen);
}

}  // namespace ondrel::qt
