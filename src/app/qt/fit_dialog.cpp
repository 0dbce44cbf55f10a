// The Fit dialog's controls and the reading of its texts.
#include "app/qt/fit_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "params/number_reading.h"
#include "state/printed_line.h"

namespace ondrel::qt {

FitDialog::FitDialog(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("formFit"));
    setWindowTitle(QStringLiteral("Fit"));
    auto* layout = new QVBoxLayout(this);

    auto* parameters = new QGroupBox(QStringLiteral("Parameters"));
    auto* grid = new QGridLayout(parameters);
    const char* headings[] = {"Fit", "Start", "Lower bound", "Upper bound"};
    for (int c = 0; c < 4; ++c) grid->addWidget(new QLabel(QString::fromLatin1(headings[c])), 0, c);
    int r = 1;
    for (const std::string& name : fitParameterNames()) {
        const auto kind = fitParameterKind(name);
        Row row;
        row.fit = new QCheckBox(QString::fromStdString(name));
        row.fit->setObjectName(QString::fromStdString("fit" + name));
        row.fit->setToolTip(
            QString::fromStdString(kind->label + (kind->logarithmic ? ", fitted on a log scale" : "")));
        row.start = new QLineEdit;
        row.lower = new QLineEdit;
        row.upper = new QLineEdit;
        row.lower->setPlaceholderText(QStringLiteral("default"));
        row.upper->setPlaceholderText(QStringLiteral("default"));
        grid->addWidget(row.fit, r, 0);
        grid->addWidget(row.start, r, 1);
        grid->addWidget(row.lower, r, 2);
        grid->addWidget(row.upper, r, 3);
        rows_[name] = row;
        ++r;
    }
    layout->addWidget(parameters);

    auto* curves = new QGroupBox(QStringLiteral("Curves"));
    auto* curvesLayout = new QHBoxLayout(curves);
    current_ = new QRadioButton(QStringLiteral("Current curve"));
    all_ = new QRadioButton(QStringLiteral("All curves at once"));
    current_->setChecked(true);
    curvesLayout->addWidget(current_);
    curvesLayout->addWidget(all_);
    layout->addWidget(curves);

    auto* window = new QGroupBox(QStringLiteral("Potential window"));
    auto* windowLayout = new QHBoxLayout(window);
    windowBox_ = new QCheckBox(QStringLiteral("Only from"));
    from_ = new QLineEdit;
    to_ = new QLineEdit;
    windowLayout->addWidget(windowBox_);
    windowLayout->addWidget(from_);
    windowLayout->addWidget(new QLabel(QStringLiteral("V to")));
    windowLayout->addWidget(to_);
    windowLayout->addWidget(new QLabel(QStringLiteral("V")));
    layout->addWidget(window);

    // The fit ends with its best values at whichever limit it reaches first.
    auto* limits = new QGroupBox(QStringLiteral("Limits"));
    auto* limitsLayout = new QHBoxLayout(limits);
    maxIterations_ = new QLineEdit;
    maxSeconds_ = new QLineEdit;
    maxIterations_->setObjectName(QStringLiteral("fitMaxIterations"));
    maxSeconds_->setObjectName(QStringLiteral("fitMaxSeconds"));
    maxIterations_->setPlaceholderText(QString::number(kDefaultFitIterations));
    maxSeconds_->setPlaceholderText(QString::number(kDefaultFitSeconds));
    limitsLayout->addWidget(new QLabel(QStringLiteral("Stop after")));
    limitsLayout->addWidget(maxIterations_);
    limitsLayout->addWidget(new QLabel(QStringLiteral("iterations or")));
    limitsLayout->addWidget(maxSeconds_);
    limitsLayout->addWidget(new QLabel(QStringLiteral("s")));
    layout->addWidget(limits);

    progress_ = new QProgressBar;
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progressLabel_ = new QLabel;
    layout->addWidget(progress_);
    layout->addWidget(progressLabel_);

    auto* buttons = new QHBoxLayout;
    fitButton_ = new QPushButton(QStringLiteral("&Fit"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(fitButton_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(fitButton_, &QPushButton::clicked, this, &FitDialog::fitPressed);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (running_)
            emit cancelPressed();
        else
            hide();
    });
}

void FitDialog::load(const ExperimentalSettings& experimental, const MechanismSettings& mechanism) {
    for (auto& [name, row] : rows_) {
        const bool used = mechanismUses(mechanism, name);
        for (QWidget* w : {static_cast<QWidget*>(row.fit), static_cast<QWidget*>(row.start),
                           static_cast<QWidget*>(row.lower), static_cast<QWidget*>(row.upper)})
            w->setVisible(used);
        if (!used) row.fit->setChecked(false);
        row.start->setText(QString::fromStdString(fitParameterText(experimental, name)));
    }
}

std::variant<FitChoice, std::string> FitDialog::choice(char decimalPoint) const {
    FitChoice c;
    auto number = [decimalPoint](const QLineEdit* box, const std::string& field,
                                 std::optional<double>& into) -> std::optional<std::string> {
        const std::string text = box->text().trimmed().toStdString();
        if (text.empty()) return std::nullopt;
        into = readWholeNumber(text, decimalPoint);
        if (!into) return field + ": \"" + text + "\" is not a number.";
        return std::nullopt;
    };
    for (const std::string& name : fitParameterNames()) {
        const Row& row = rows_.at(name);
        if (!row.fit->isChecked()) continue;
        FitParameter p{name, {}, {}, {}};
        if (auto bad = number(row.start, "Fit " + name + " start", p.start)) return *bad;
        if (auto bad = number(row.lower, "Fit " + name + " lower bound", p.lower)) return *bad;
        if (auto bad = number(row.upper, "Fit " + name + " upper bound", p.upper)) return *bad;
        c.parameters.push_back(p);
    }
    c.allCurves = all_->isChecked();
    if (windowBox_->isChecked()) {
        std::optional<double> e1, e2;
        if (auto bad = number(from_, "Fit window E1", e1)) return *bad;
        if (auto bad = number(to_, "Fit window E2", e2)) return *bad;
        if (!e1 || !e2) return std::string("Fit window: type both potentials, or untick the window.");
        c.window = std::pair{*e1, *e2};
    }
    std::optional<double> iterations, seconds;
    if (auto bad = number(maxIterations_, "Fit iteration limit", iterations)) return *bad;
    if (auto bad = number(maxSeconds_, "Fit time limit", seconds)) return *bad;
    if (iterations) {
        if (!(*iterations >= 1.0 && *iterations <= 1e6) || *iterations != std::floor(*iterations))
            return std::string("Fit iteration limit: a whole number from 1 to 1000000 is needed.");
        c.maxIterations = static_cast<int>(*iterations);
    }
    if (seconds) {
        if (!(*seconds > 0.0))
            return std::string("Fit time limit: a time in seconds greater than 0 is needed.");
        c.maxSeconds = *seconds;
    }
    return c;
}

void FitDialog::setRunning(bool running, int maxIterations, double maxSeconds) {
    running_ = running;
    fitButton_->setEnabled(!running);
    if (running) {
        runningIterations_ = maxIterations;
        runningSeconds_ = maxSeconds;
        progress_->setValue(0);
        progressLabel_->setText(QStringLiteral("Fitting..."));
    }
}

void FitDialog::showProgress(const FitProgress& p) {
    const double share =
        std::max(static_cast<double>(p.iteration) / runningIterations_, p.seconds / runningSeconds_);
    progress_->setValue(static_cast<int>(std::clamp(100.0 * share, 0.0, 100.0)));
    progressLabel_->setText(QStringLiteral("Iteration %1, cost %2, %3 s")
                                .arg(p.iteration)
                                .arg(QString::fromStdString(formatBrief(p.cost)))
                                .arg(QString::fromStdString(formatBrief(p.seconds))));
    emit progressShown(p.iteration);
}

}  // namespace ondrel::qt
