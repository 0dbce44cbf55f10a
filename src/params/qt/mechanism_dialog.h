// Form5 "Mechanism": the technique and the reaction mechanism, the twelve built-in ones or one
// the user writes.
#pragma once

#include <QWidget>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "params/settings.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTableWidgetItem;

namespace ondrel::qt {

// Modeless and top-level. OK only announces itself (the owner reads and hides); closing
// through the frame deletes the dialog with its choices. The technique buttons show the LSV
// list with its engine choice, or the pulse list; each list keeps its own selection.
//
// "Written mechanism", last in the LSV list, opens its frame: the steps as text, checked as they
// are typed (the faulty step or value and the reason under them), and tables built from the
// text of its species (D, C) and steps (E°, ks, α of an electron transfer; kf, kb, K of a
// chemical step) whose cells are its typed values. A cell left empty shows the default in grey;
// typing kb of a step clears its K and the other way round. Values typed for a parameter the text
// no longer has are kept while the dialog lives, and count again once the text has it again.
class MechanismDialog : public QWidget {
    Q_OBJECT
public:
    explicit MechanismDialog(QWidget* parent = nullptr);

    MechanismSettings settings() const;
    void setSettings(const MechanismSettings& settings);

    QRadioButton* writtenButton() const { return written_; }
    QPlainTextEdit* textEditor() const { return text_; }
    QLabel* checkLabel() const { return check_; }
    QTableWidget* speciesTable() const { return species_; }
    QTableWidget* stepsTable() const { return steps_; }
    QCheckBox* equilibrateBox() const { return equilibrate_; }
    QPushButton* showAsTextButton() const { return showAsText_; }

signals:
    void okPressed();
    // Show as Text: the owner turns the built-in mechanism chosen into the written one.
    void showAsTextPressed();

private:
    void showMechanismFrame();
    // The check line and the tables anew from the text and the typed values.
    void refreshWritten();
    void cellEdited(QTableWidgetItem* item);

    std::array<QRadioButton*, 6> techniques_{};  // LSV, DPV, NPV, PDNPV, CA, SWV
    QGroupBox* lsvFrame_;
    QGroupBox* pulseFrame_;
    QGroupBox* engineFrame_;
    std::array<QRadioButton*, 13> mech_{};  // 1..12
    std::array<QRadioButton*, 5> mech2_{};  // 1..3, and 4: the mechanism for LSV
    std::array<QRadioButton*, 3> engines_{};  // Automatic, Explicit, Implicit
    int builtin_ = 1;                         // the built-in mechanism last chosen

    QRadioButton* written_ = nullptr;
    QPushButton* showAsText_ = nullptr;
    QGroupBox* writtenFrame_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLabel* check_ = nullptr;
    QTableWidget* species_ = nullptr;
    QTableWidget* steps_ = nullptr;
    QCheckBox* equilibrate_ = nullptr;
    std::vector<std::pair<std::string, std::string>> typed_;  // NAME, text, in the order typed
    bool refreshing_ = false;
};

}  // namespace ondrel::qt
