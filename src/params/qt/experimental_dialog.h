// Form4 "Experimental": the texts and options of every number of a simulation.
#pragma once

#include <QWidget>
#include <array>

#include "params/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace ondrel::qt {

// Modeless and top-level. OK only announces itself (the owner reads and hides); closing
// through the frame deletes the dialog with its texts. Each activation announces itself
// too, so that the owner can set the rows from the mechanism's counts.
class ExperimentalDialog : public QWidget {
    Q_OBJECT
public:
    explicit ExperimentalDialog(QWidget* parent = nullptr);

    ExperimentalSettings settings() const;
    void setSettings(const ExperimentalSettings& settings);

    // Shows the heterogeneous rows 1..electronTransfers, the homogeneous rows 1..homogeneous
    // and the species rows 1..species, and hides the others; the texts stay as they are.
    void showRows(int electronTransfers, int homogeneous, int species);

signals:
    void okPressed();
    void activated();

protected:
    bool event(QEvent* event) override;

private:
    struct Row {
        QLabel* label = nullptr;
        std::array<QLineEdit*, 4> boxes{};
    };

    QLineEdit *Estart_, *Eend_, *Estep_, *V_, *Epulse_, *txttemp_;
    QLineEdit *tp_, *td_, *ARE_, *leng_, *Noise_, *Cdl_, *Ru_;
    QLineEdit *vertices_, *cycles_, *steps_, *tsample_, *freq_;
    QCheckBox* thin_;
    QComboBox* swvCurrent_;
    QRadioButton *single_, *cyclic_;
    QRadioButton *planar_, *spherical_, *cylindrical_, *disk_;
    std::array<Row, 4> heter_{};   // 1..3: ks, alph, NEL, Eze
    std::array<Row, 4> homo_{};    // 1..3: Keq, kf
    std::array<Row, 5> specie_{};  // 1..4: D, C
};

}  // namespace ondrel::qt
