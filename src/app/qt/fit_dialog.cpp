// The Fit dialog's controls and the reading of its texts.
#include "app/qt/fit_dialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "params/mechanism_text.h"
#include "params/number_reading.h"
#include "platform/qt/dialog_window.h"
#include "state/printed_line.h"

namespace ondrel::qt {

FitDialog::FitDialog(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("formFit"));
    setWindowTitle(QStringLiteral("Fit"));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* parameters = new QGroupBox(QStringLiteral("Parameters"));
    grid_ = new QGridLayout(parameters);
    const char* headings[] = {"Fit", "Start", "Lower bound", "Upper bound"};
    for (int c = 0; c < 4; ++c) grid_->addWidget(new QLabel(QString::fromLatin1(headings[c])), 0, c);
    for (const std::string& name : fitParameterNames()) {
        const auto kind = fitParameterKind(name);
        rows_[name] = addRow(name, kind->label, kind->logarithmic);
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

    // The results of the last fit, shown once there are any.
    auto* resultsBox = new QGroupBox(QStringLiteral("Results"));
    resultsBox_ = resultsBox;
    auto* resultsLayout = new QVBoxLayout(resultsBox);
    results_ = new QTableWidget(0, static_cast<int>(kFitTableHeadings.size()));
    results_->setObjectName(QStringLiteral("fitResults"));
    QStringList titles;
    for (const char* title : kFitTableHeadings) titles << QString::fromUtf8(title);
    results_->setHorizontalHeaderLabels(titles);
    results_->verticalHeader()->hide();
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    results_->horizontalHeader()->setStretchLastSection(true);
    results_->setWordWrap(false);
    copy_ = new QPushButton(QStringLiteral("&Copy"));
    copy_->setObjectName(QStringLiteral("fitCopy"));
    copy_->setToolTip(QStringLiteral("Copies the table as tab-separated text"));
    auto* copyRow = new QHBoxLayout;
    copyRow->addStretch();
    copyRow->addWidget(copy_);
    resultsLayout->addWidget(results_);
    resultsLayout->addLayout(copyRow);
    resultsBox->hide();
    layout->addWidget(resultsBox);
    connect(copy_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(resultsText()); });

    auto* buttons = new QHBoxLayout;
    fitButton_ = new QPushButton(QStringLiteral("&Fit"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(fitButton_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    putInScrollArea(this, page, false);  // scrolls on a screen too small for it

    connect(fitButton_, &QPushButton::clicked, this, &FitDialog::fitPressed);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (running_)
            emit cancelPressed();
        else
            hide();
    });
}

FitDialog::Row FitDialog::addRow(const std::string& name, const std::string& caption, bool logarithmic) {
    Row row;
    // The caption of its dialog or table; the name ondrel-sim knows it by in the tooltip.
    row.fit = new QCheckBox(QString::fromStdString(caption));
    row.fit->setObjectName(QString::fromStdString("fit" + name));
    row.fit->setToolTip(
        QString::fromStdString(name + " in ondrel-sim" + (logarithmic ? "; fitted on a log scale" : "")));
    row.start = new QLineEdit;
    row.lower = new QLineEdit;
    row.upper = new QLineEdit;
    // Empty bounds show the default ones around the start as it reads.
    connect(row.start, &QLineEdit::textChanged, this,
            [name, lower = row.lower, upper = row.upper](const QString& t) {
                const auto start = readWholeNumber(t.trimmed().toStdString(), '.');
                const auto [lo, hi] = start ? defaultFitBounds(name, *start) : std::pair{0.0, 0.0};
                const bool shown = start && std::isfinite(lo) && std::isfinite(hi);
                lower->setPlaceholderText(shown ? QString::fromStdString(formatBrief(lo))
                                                : QStringLiteral("default"));
                upper->setPlaceholderText(shown ? QString::fromStdString(formatBrief(hi))
                                                : QStringLiteral("default"));
            });
    row.lower->setPlaceholderText(QStringLiteral("default"));
    row.upper->setPlaceholderText(QStringLiteral("default"));
    grid_->addWidget(row.fit, nextRow_, 0);
    grid_->addWidget(row.start, nextRow_, 1);
    grid_->addWidget(row.lower, nextRow_, 2);
    grid_->addWidget(row.upper, nextRow_, 3);
    ++nextRow_;
    return row;
}

void FitDialog::load(const ExperimentalSettings& experimental, const MechanismSettings& mechanism) {
    // The rows of the written mechanism loaded before make way for the present one's; a row
    // whose parameter stays keeps its tick and bounds.
    std::vector<std::string> names;
    ReactionScheme scheme;
    if (writtenMechanismRuns(mechanism) && !writtenScheme(mechanism, scheme))
        for (const SchemeParameter& p : schemeParameters(scheme)) names.push_back(p.name);
    for (const std::string& name : writtenNames_) {
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        const Row row = rows_.at(name);
        for (QWidget* w : {static_cast<QWidget*>(row.fit), static_cast<QWidget*>(row.start),
                           static_cast<QWidget*>(row.lower), static_cast<QWidget*>(row.upper)})
            delete w;
        rows_.erase(name);
    }
    for (const SchemeParameter& p : schemeParameters(scheme)) {
        if (rows_.count(p.name)) {
            rows_.at(p.name).fit->setText(QString::fromStdString(p.caption));
            continue;
        }
        rows_[p.name] = addRow(p.name, p.caption, fitParameterKind(p.name)->logarithmic);
    }
    writtenNames_ = names;
    for (auto& [name, row] : rows_) {
        const bool used = mechanismUses(mechanism, name);
        for (QWidget* w : {static_cast<QWidget*>(row.fit), static_cast<QWidget*>(row.start),
                           static_cast<QWidget*>(row.lower), static_cast<QWidget*>(row.upper)})
            w->setVisible(used);
        if (!used) row.fit->setChecked(false);
        row.start->setText(QString::fromStdString(fitParameterText(experimental, mechanism, name)));
    }
    sizeToScreen(this, false);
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
    std::vector<std::string> names = fitParameterNames();
    names.insert(names.end(), writtenNames_.begin(), writtenNames_.end());
    for (const std::string& name : names) {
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

void FitDialog::showResults(const std::vector<FitTableRow>& rows) {
    shownRows_ = rows;
    results_->clearContents();
    results_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const FitTableRow& row = rows[static_cast<std::size_t>(r)];
        const std::string cells[] = {row.caption, row.value, row.error, row.note};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
            // Numbers line up on the right, as in a spreadsheet.
            if (c == 1 || c == 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (!row.name.empty()) item->setToolTip(QString::fromStdString(row.name + " in ondrel-sim"));
            results_->setItem(r, c, item);
        }
    }
    results_->resizeColumnsToContents();
    // Every row in sight without scrolling the table itself.
    int height = results_->horizontalHeader()->height() + 2 * results_->frameWidth();
    for (int r = 0; r < results_->rowCount(); ++r) height += results_->rowHeight(r);
    results_->setMinimumHeight(height);
    int width = 2 * results_->frameWidth();
    for (int c = 0; c < results_->columnCount(); ++c) width += results_->columnWidth(c);
    results_->setMinimumWidth(width);
    resultsBox_->show();
    sizeToScreen(this, false);
}

QString FitDialog::resultsText() const { return QString::fromStdString(tabSeparated(shownRows_)); }

}  // namespace ondrel::qt
