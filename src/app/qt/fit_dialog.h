// The "Fit" dialog: the parameters to fit with their starting values and bounds, the curves,
// the potential window, the progress of a running fit with its Cancel, and the last results.
#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/commands.h"
#include "app/fit_table.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace ondrel::qt {

class FitDialog : public QWidget {
    Q_OBJECT
public:
    explicit FitDialog(QWidget* parent = nullptr);

    // Starting values from the Experimental dialog's texts; rows the mechanism does not use hidden.
    // A written mechanism brings a row for every parameter of its table, by its name and caption,
    // starting from its typed value or default.
    void load(const ExperimentalSettings& experimental, const MechanismSettings& mechanism);

    // The choice as typed, or a message naming the field that does not read as a number.
    std::variant<FitChoice, std::string> choice(char decimalPoint) const;

    // While a fit runs: Fit disabled, Cancel stops it; the progress shows iteration, cost and
    // time, the bar how far the fit has gone towards the nearer of its two limits.
    void setRunning(bool running, int maxIterations = kDefaultFitIterations,
                    double maxSeconds = kDefaultFitSeconds);
    void showProgress(const FitProgress& progress);

    // The results of the last fit in the table, shown from then on; Copy copies them.
    void showResults(const std::vector<FitTableRow>& rows);
    // The table as its Copy button puts it on the clipboard: tab-separated lines.
    QString resultsText() const;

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
    QTableWidget* resultsTable() const { return results_; }
    QPushButton* copyButton() const { return copy_; }
    // The written mechanism's parameters offered, in the order of its table.
    const std::vector<std::string>& writtenNames() const { return writtenNames_; }

signals:
    void fitPressed();
    void cancelPressed();
    void progressShown(int iteration);

private:
    Row addRow(const std::string& name, const std::string& caption, bool logarithmic);

    std::map<std::string, Row> rows_;
    std::vector<std::string> writtenNames_;
    QGridLayout* grid_ = nullptr;
    int nextRow_ = 1;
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
    QWidget* resultsBox_ = nullptr;
    QTableWidget* results_ = nullptr;
    QPushButton* copy_ = nullptr;
    std::vector<FitTableRow> shownRows_;
    bool running_ = false;
    int runningIterations_ = kDefaultFitIterations;
    double runningSeconds_ = kDefaultFitSeconds;
};

}  // namespace ondrel::qt
