// The "Fit" dialog: the parameters to fit with their starting values and bounds, the curves,
// the potential window, and the progress of a running fit with its Cancel.
#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "app/commands.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace ondrel::qt {

class FitDialog : public QWidget {
    Q_OBJECT
public:
    explicit FitDialog(QWidget* parent = nullptr);

    // Starting values from the Experimental dialog's texts; rows the mechanism does not use hidden.
    void load(const ExperimentalSettings& experimental, const MechanismSettings& mechanism);

    // The choice as typed, or a message naming the field that does not read as a number.
    std::variant<FitChoice, std::string> choice(char decimalPoint) const;

    // While a fit runs: Fit disabled, Cancel stops it; the progress shows iteration, cost and
    // time, the bar how far the fit has gone towards the nearer of its two limits.
    void setRunning(bool running, int maxIterations = kDefaultFitIterations,
                    double maxSeconds = kDefaultFitSeconds);
    void showProgress(const FitProgress& progress);

    struct Row {
        QCheckBox* fit = nullptr;
        QLineEdit* start = nullptr;
        QLineEdit* lower = nullptr;
        QLineEdit* upper = nullptr;
    };
    const Row& row(const std::string& name) const { return rows_.at(name); }
    QRadioButton* allCurvesButton() const { return all_; }
    QCheckBox* windowBox() const { return windowBox_; }
    QLineEdit* windowFrom() const { return from_; }
    QLineEdit* windowTo() const { return to_; }
    QLineEdit* maxIterationsBox() const { return maxIterations_; }
    QLineEdit* maxSecondsBox() const { return maxSeconds_; }
    QPushButton* fitButton() const { return fitButton_; }
    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* progressLabel() const { return progressLabel_; }

signals:
    void fitPressed();
    void cancelPressed();
    void progressShown(int iteration);

private:
    std::map<std::string, Row> rows_;
    QRadioButton* current_ = nullptr;
    QRadioButton* all_ = nullptr;
    QCheckBox* windowBox_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLineEdit* maxIterations_ = nullptr;
    QLineEdit* maxSeconds_ = nullptr;
    QPushButton* fitButton_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    bool running_ = false;
    int runningIterations_ = kDefaultFitIterations;
    double runningSeconds_ = kDefaultFitSeconds;
};

}  // namespace ondrel::qt
