// Form5 "Mechanism": the technique and the reaction mechanism.
#pragma once

#include <QWidget>
#include <array>

#include "params/settings.h"

class QGroupBox;
class QRadioButton;

namespace ondrel::qt {

// Modeless and top-level. OK only announces itself (the owner reads and hides); closing
// through the frame deletes the dialog with its choices. The technique buttons show the LSV
// list with its engine choice, or the pulse list; each list keeps its own selection.
class MechanismDialog : public QWidget {
    Q_OBJECT
public:
    explicit MechanismDialog(QWidget* parent = nullptr);

    MechanismSettings settings() const;
    void setSettings(const MechanismSettings& settings);

signals:
    void okPressed();

private:
    void showMechanismFrame();

    std::array<QRadioButton*, 6> techniques_{};  // LSV, DPV, NPV, PDNPV, CA, SWV
    QGroupBox* lsvFrame_;
    QGroupBox* pulseFrame_;
    QGroupBox* engineFrame_;
    std::array<QRadioButton*, 13> mech_{};  // 1..12
    std::array<QRadioButton*, 5> mech2_{};  // 1..3, and 4: the mechanism for LSV
    std::array<QRadioButton*, 3> engines_{};  // Automatic, Explicit, Implicit
};

}  // namespace ondrel::qt
