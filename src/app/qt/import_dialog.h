// The small dialog that shows a potentiostat's text export before it is imported.
#pragma once

#include <QDialog>
#include <functional>

#include "files/text_import.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace ondrel::qt {

// The first lines of the file, the potential and current columns (with the units they are
// converted from), the cycle or scan with its points, and the file's current sign, preset with
// what was found in the file. OK imports with these choices.
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportDialog(const TextPreview& preview, QWidget* parent = nullptr);

    TextImportChoices choices() const;

    QComboBox* potentialBox() const { return potential_; }
    QComboBox* currentBox() const { return current_; }
    QComboBox* cycleBox() const { return cycle_; }
    QComboBox* signBox() const { return sign_; }
    QLabel* note() const { return note_; }
    QLabel* units() const { return units_; }

private:
    QPlainTextEdit* lines_;
    QComboBox* potential_;
    QComboBox* current_;
    QComboBox* cycle_;
    QComboBox* sign_;
    QLabel* note_;
    QLabel* units_;
};

// Shows the dialog modally over the window that `parent` gives.
class ImportDialogChooser : public ImportChooser {
public:
    explicit ImportDialogChooser(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}
    bool choose(const TextPreview& preview, TextImportChoices& choices) override;

private:
    std::function<QWidget*()> parent_;
};

}  // namespace ondrel::qt
