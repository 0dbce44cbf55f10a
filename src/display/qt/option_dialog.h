// formOption "Option": Overlap, the line style of each curve slot, automatic or typed axis limits.
#pragma once

#include <QWidget>
#include <array>

#include "display/plot_options.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace ondrel::qt {

// Modeless and top-level. OK only announces itself (the owner reads and hides); closing
// through the frame deletes the dialog with its values.
class OptionDialog : public QWidget {
    Q_OBJECT
public:
    explicit OptionDialog(QWidget* parent = nullptr);

    OptionSettings settings() const;
    void setSettings(const OptionSettings& settings);

signals:
    void okPressed();

private:
    void showAxisFields();

    QCheckBox* overlap_;
    QCheckBox* colour_;
    QCheckBox* grid_;
    std::array<std::array<QRadioButton*, 3>, kMaxCurves> styles_{};  // Frame1(0..4): dots, squares, line
    QCheckBox* xAuto_;
    QCheckBox* yAuto_;
    QLabel *xMinLabel_, *xMaxLabel_, *yMinLabel_, *yMaxLabel_;
    QLineEdit *xMin_, *xMax_, *yMin_, *yMax_;
};

}  // namespace ondrel::qt
