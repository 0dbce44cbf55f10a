// The main window: menus, child windows, dialogs, and each command's fixed sequence.
#include "app/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <algorithm>

#include "app/qt/about_window.h"
#include "app/qt/import_dialog.h"
#include "display/plot_options.h"
#include "display/plot_scene.h"
#include "display/qt/option_dialog.h"
#include "display/qt/plot_export.h"
#include "display/qt/plot_window.h"
#include "params/mechanism_text.h"
#include "params/qt/experimental_dialog.h"
#include "params/qt/mechanism_dialog.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/result_window.h"
#include "platform/qt/twips.h"
#include "platform/qt/workspace_placement.h"

namespace ondrel::qt {

struct MainWindow::Owned {
    std::unique_ptr<QtFileDialogs> files;
    std::unique_ptr<QtMessageBox> messages;
    SystemClipboard clipboard;
    DefaultPrinter printer;
    std::unique_ptr<ImportDialogChooser> importChooser;
};

namespace {

// Fills the services that were not given with the real ones, kept in `owned`.
Services withDefaults(Services s, MainWindow::Owned& owned, MainWindow* window,
                      std::function<QWidget*()> resultWindow) {
    if (!s.files) s.files = (owned.files = std::make_unique<QtFileDialogs>(std::move(resultWindow))).get();
    if (!s.messages) s.messages = (owned.messages = std::make_unique<QtMessageBox>(window)).get();
    if (!s.clipboard) s.clipboard = &owned.clipboard;
    if (!s.printer) s.printer = &owned.printer;
    if (!s.importChooser)
        s.importChooser =
            (owned.importChooser = std::make_unique<ImportDialogChooser>([window] { return window; })).get();
    return s;
}

}  // namespace

MainWindow::MainWindow(Services services, char decimalPoint)
    : mdi_(new QMdiArea),
      owned_(std::make_unique<Owned>()),
      services_(withDefaults(services, *owned_, this, [this]() -> QWidget* { return ensureResult(); })),
      resultOutput_(std::make_unique<WindowTextOutput>([this] { return ensureResult(); },
                                                       [this] { showChild(result_); },
                                                       [this] { return result_.data(); })),
      desk_{state_, *this, *resultOutput_, *services_.files, *services_.messages, *this, decimalPoint, {},
            services_.importChooser} {
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(QStringLiteral("Ondrel 2.5a for Windows"));
    mdi_->setBackground(QGuiApplication::palette().brush(QPalette::Dark));  // the workspace colour
    // Child windows moved or left beyond the visible part can be scrolled to.
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    buildMenus();
    resize(twipsToPixels(7875, 5145, this));
    // Never smaller than its whole menu bar over room for a child window, nor than the screen.
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize least(std::max(480, menuBar()->sizeHint().width()), 320);
    setMinimumSize(shownOn ? least.boundedTo(shownOn->availableGeometry().size()) : least);
}

MainWindow::~MainWindow() {
    if (fitThread_) {
        // The fit stops at its next trial; its progress reports still need this thread to answer.
        fitCancelled_ = true;
        fitThread_->disconnect(this);
        while (!fitThread_->wait(10)) QCoreApplication::processEvents();
        delete fitThread_;
    }
}

void MainWindow::buildMenus() {
    struct Item {
        const char* name;
        const char* caption;  // "-" a separator
        void (MainWindow::*slot)();
    };
    auto menu = [this](const char* name, const char* caption, std::initializer_list<Item> items) {
        QMenu* m = menuBar()->addMenu(QString::fromLatin1(caption));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        for (const Item& item : items) {
            QAction* action = std::string_view(item.caption) == "-"
                                  ? m->addSeparator()
                                  : m->addAction(QString::fromLatin1(item.caption));
            action->setObjectName(QString::fromLatin1(item.name));
            if (item.slot) connect(action, &QAction::triggered, this, item.slot);
        }
        return m;
    };
    // Each command runs its operations in the listed order; the commands compute, this routes.
    using W = MainWindow;
    auto run = [this](bool (*command)(Desk&)) { return [this, command] { command(desk_); }; };
    QMenu* file = menu("mnuFile", "&File",
                       {{"mnuOpen", "&Open", nullptr},
                        {"mnuSave", "&Save", nullptr},
                        {"mnuBarSession", "-", nullptr},
                        {"mnuOpenSession", "Ope&n Session...", nullptr},
                        {"mnuSaveSession", "Sa&ve Session...", nullptr},
                        {"mnuBarMechanism", "-", nullptr},
                        {"mnuOpenMechanism", "Open &Mechanism...", nullptr},
                        {"mnuSaveMechanism", "Save Mec&hanism...", nullptr},
                        {"mnuBar1", "-", nullptr},
                        {"mnuImport", "&Import Data", nullptr},
                        {"mnuExport", "&Export Data", nullptr},
                        {"mnuBar2", "-", nullptr},
                        {"mnuCopyto", "&Copy to Clipboard", &W::copyToClipboard},
                        {"mnuPrint", "&Print", &W::print},
                        {"mnuBar3", "-", nullptr},
                        {"mnuExit", "E&xit", nullptr}});
    menu("mnuParameter", "&Parameter",
         {{"mnuMechamism", "&Mechamism", &W::showMechanism},
          {"mnuExperimental", "&Experimental", &W::showExperimental}});
    QMenu* runMenu = menu("mnuRun", "&Run", {{"mnuSimulate", "&Simulate", nullptr}});
    QMenu* display = menu("mnuDisplay", "&Display",
                          {{"mnuOption", "&Option", &W::showOption},
                           {"mnuPlot", "&Plot", nullptr},
                           {"mnuNextCurve", "&Next Curve", nullptr},
                           {"mnuBarResult", "-", nullptr},
                           {"mnuResult", "&Result Window", &W::showResult}});
    QMenu* analysis = menu("mnuData", "&Analysis",
                           {{"mnuFindPeak", "&Find Peak", nullptr},
                            {"mnuSemi", "&Semi-Derivative", nullptr},
                            {"mnuSemiInte", "S&emi-Intergral", nullptr},
                            {"mnuDerivative", "&Derivative", nullptr},
                            {"mnuIntegral", "&Integral", nullptr},
                            {"mnuBarFit", "-", nullptr},
                            {"mnuFit", "Fi&t...", &W::showFit}});
    menu("mnuHelp", "&Help", {{"mnuContent", "&Content", nullptr}, {"mnuAbout", "&About", &W::showAbout}});

    auto route = [&](QMenu* m, const char* name, bool (*command)(Desk&)) {
        QAction* action = m->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        connect(action, &QAction::triggered, this, run(command));
    };
    route(file, "mnuSave", &saveReport);
    route(file, "mnuOpenSession", &openSession);
    route(file, "mnuSaveSession", &saveSession);
    route(file, "mnuOpenMechanism", &openMechanism);
    route(file, "mnuSaveMechanism", &saveMechanism);
    route(file, "mnuImport", &importData);
    route(file, "mnuExport", &exportData);
    route(runMenu, "mnuSimulate", &simulate);
    route(display, "mnuPlot", &plot);
    route(display, "mnuNextCurve", &nextCurve);
    route(analysis, "mnuFindPeak", &findPeak);
    route(analysis, "mnuSemi", &semiDerivative);
    route(analysis, "mnuSemiInte", &semiIntegral);
    route(analysis, "mnuDerivative", &derivative);
    route(analysis, "mnuIntegral", &integral);
    connect(file->findChild<QAction*>(QStringLiteral("mnuExit"), Qt::FindDirectChildrenOnly),
            &QAction::triggered, this, &QWidget::close);

    for (const char* never : {"mnuOpen", "mnuContent"})
        menuBar()->findChild<QAction*>(QString::fromLatin1(never))->setEnabled(false);
    display->menuAction()->setEnabled(false);
    analysis->menuAction()->setEnabled(false);
}

// ---- Child windows: created on first use and shown by the frame as they appear.

QMdiSubWindow* MainWindow::addChild(QWidget* child, QSize size) {
    QList<QRect> others;
    for (const QMdiSubWindow* open : mdi_->subWindowList())
        if (open->isVisible()) others << open->geometry();
    QMdiSubWindow* sub = mdi_->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->resize(size);
    sub->move(placeChildWindow(mdi_->viewport()->rect(), sub->size(), others));
    return sub;
}

void MainWindow::showChild(QWidget* child) {
    auto* sub = child ? qobject_cast<QMdiSubWindow*>(child->parentWidget()) : nullptr;
    if (!sub) return;
    if (sub->isMinimized()) sub->showNormal();
    mdi_->setActiveSubWindow(sub);
    sub->raise();
}

ResultWindow* MainWindow::ensureResult() {
    if (!result_) {
        result_ = new ResultWindow;
        result_->setObjectName(QStringLiteral("form1"));
        QMdiSubWindow* sub = addChild(result_, twipsToPixels(7170, 3750, this));
        // Closing only hides it, so that Display > Result Window brings its lines back.
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        sub->show();
    }
    auto* sub = qobject_cast<QMdiSubWindow*>(result_->parentWidget());
    if (sub && (sub->isHidden() || result_->isHidden())) {
        result_->show();
        sub->show();
    }
    return result_;
}

void MainWindow::showResult() { showChild(ensureResult()); }

PlotWindow* MainWindow::ensurePlot() {
    if (!plot_) {
        plot_ = new PlotWindow;
        plot_->setObjectName(QStringLiteral("Form2"));
        // Every resize plots again, the first size included; a resize while a plot is
        // showing the window leaves the drawing to that plot.
        connect(plot_, &PlotWindow::resized, this, [this] {
            if (!plotting_) redraw();
        });
        // The first size is drawn once the window is on the screen, so that a message of
        // the plot ("Error: No data!") comes with its window in sight.
        const bool inPlot = plotting_;
        plotting_ = true;
        addChild(plot_, twipsToPixels(5895, 2670, this))->show();
        plotting_ = inPlot;
        if (!inPlot) redraw();
    }
    return plot_;
}

ExperimentalDialog* MainWindow::ensureExperimental() {
    if (!experimental_) {
        experimental_ = new ExperimentalDialog(this);
        connect(experimental_, &ExperimentalDialog::okPressed, this, [this] {
            if (readExperimentalDialog(desk_)) experimental_->hide();
        });
        // Form_Activate: the rows follow the counts of the mechanism last read.
        connect(experimental_, &ExperimentalDialog::activated, this, [this] {
            experimental_->showRows(state_.electronTransferCount, state_.homogeneousCount,
                                    state_.speciesCount);
        });
    }
    return experimental_;
}

MechanismDialog* MainWindow::ensureMechanism() {
    if (!mechanism_) {
        mechanism_ = new MechanismDialog(this);
        connect(mechanism_, &MechanismDialog::okPressed, this, [this] {
            readMechanismDialog(desk_);
            mechanism_->hide();
        });
        connect(mechanism_, &MechanismDialog::showAsTextPressed, this, [this] { builtinAsText(desk_); });
    }
    return mechanism_;
}

OptionDialog* MainWindow::ensureOption() {
    if (!option_) {
        option_ = new OptionDialog(this);
        connect(option_, &OptionDialog::okPressed, this, [this] {
            if (readOptionDialog(desk_)) option_->hide();
        });
    }
    return option_;
}

// ---- The dialogs' values, for the commands.

ExperimentalSettings MainWindow::experimental() {
    return experimental_ ? experimental_->settings() : ExperimentalSettings{};
}

MechanismSettings MainWindow::mechanism() {
    return mechanism_ ? mechanism_->settings() : MechanismSettings{};
}

OptionSettings MainWindow::options() { return option_ ? option_->settings() : OptionSettings{}; }

void MainWindow::setExperimental(const ExperimentalSettings& settings) { ensureExperimental()->setSettings(settings); }

void MainWindow::setMechanism(const MechanismSettings& settings) { ensureMechanism()->setSettings(settings); }

void MainWindow::setOptions(const OptionSettings& settings) { ensureOption()->setSettings(settings); }

// ---- Workspace.

// Shows the Plot window in front, then draws it afresh.
void MainWindow::plotCurves() {
    if (plotting_) return;
    if (plot_) plot_->resetZoom();  // a new plot shows its whole range
    const bool created = !plot_;
    PlotWindow* window = ensurePlot();  // a new window is drawn as it appears
    plotting_ = true;                   // restoring a minimized window resizes it: drawn once, below
    showChild(window);
    plotting_ = false;
    if (!created) redraw();
}

void MainWindow::redraw() {
    if (plotting_) return;
    plotting_ = true;
    PlotWindow* window = ensurePlot();
    window->clearPicture();
    if (const auto scene = preparePlot(state_, options(), *services_.messages)) window->drawScene(*scene);
    plotting_ = false;
}

void MainWindow::enableDisplayAndAnalysis() {
    for (const char* name : {"mnuDisplay", "mnuData"})
        menuBar()->findChild<QMenu*>(QString::fromLatin1(name))->menuAction()->setEnabled(true);
}

// ---- Commands of the window system.

void MainWindow::copyToClipboard() {
    PlotWindow* window = ensurePlot();
    copyPicture(window->picture(), *services_.clipboard, *services_.messages);
}

void MainWindow::print() {
    PlotWindow* window = ensurePlot();
    printPicture(window->picture(), *services_.printer, *services_.messages, *services_.files);
}

void MainWindow::showMechanism() { bringToFront(ensureMechanism()); }

void MainWindow::showExperimental() {
    readMechanismDialog(desk_);
    ExperimentalDialog* dialog = ensureExperimental();
    bringToFront(dialog);
    // As its activation would, where the window system does not activate it.
    dialog->showRows(state_.electronTransferCount, state_.homogeneousCount, state_.speciesCount);
}

void MainWindow::showOption() { bringToFront(ensureOption()); }

void MainWindow::showAbout() {
    if (!about_) about_ = new AboutWindow(this);
    bringToFront(about_);
    about_->clear();
    for (const std::string& line : aboutLines()) about_->printLine(line);
}

// ---- Analysis > Fit: the fit runs on its own thread on plain values; the state changes only
// when it has finished, on this thread, so that Cancel leaves everything as it was.

void MainWindow::showFit() {
    if (!fit_) {
        fit_ = new FitDialog(this);
        connect(fit_, &FitDialog::fitPressed, this, &MainWindow::startFit);
        connect(fit_, &FitDialog::cancelPressed, this, [this] { fitCancelled_ = true; });
    }
    if (!fitThread_) fit_->load(experimental(), mechanism());
    bringToFront(fit_);
}

void MainWindow::setFitBusy(bool busy) {
    for (const char* name : {"mnuSimulate", "mnuImport", "mnuOpenSession", "mnuNextCurve", "mnuFindPeak", "mnuSemi",
                             "mnuSemiInte", "mnuDerivative", "mnuIntegral", "mnuFit"})
        menuBar()->findChild<QAction*>(QString::fromLatin1(name))->setEnabled(!busy);
}

void MainWindow::startFit() {
    if (fitThread_ || !fit_) return;
    auto chosen = fit_->choice(desk_.decimalPoint);
    if (const auto* message = std::get_if<std::string>(&chosen)) {
        services_.messages->show(*message, platform::MessageIcon::Warning);
        return;
    }
    auto request = fitRequest(desk_, std::get<FitChoice>(chosen));
    if (const auto* refusal = std::get_if<Refusal>(&request)) {
        services_.messages->show(refusal->message, platform::MessageIcon::Warning);
        return;
    }
    struct Job {
        FitRequest request;
        std::variant<FitOutcome, Refusal> result;
    };
    auto job = std::make_shared<Job>(Job{std::get<FitRequest>(std::move(request)), FitOutcome{}});
    fitCancelled_ = false;
    FitCallbacks callbacks;
    // Blocking, so that the bar and a Cancel pressed on seeing it are taken before the next iteration.
    callbacks.progress = [this](const FitProgress& p) {
        QMetaObject::invokeMethod(
            this,
            [this, p] {
                if (fit_) fit_->showProgress(p);
            },
            Qt::BlockingQueuedConnection);
    };
    callbacks.cancelled = [this] { return fitCancelled_.load(); };
    fitThread_ = QThread::create([job, callbacks] { job->result = fitCurves(job->request, callbacks); });
    connect(fitThread_, &QThread::finished, this, [this, job] {
        fitThread_->deleteLater();
        fitThread_ = nullptr;
        setFitBusy(false);
        if (fit_) fit_->setRunning(false);
        if (const auto* refusal = std::get_if<Refusal>(&job->result)) {
            services_.messages->show(refusal->message, platform::MessageIcon::Warning);
            return;
        }
        const auto& outcome = std::get<FitOutcome>(job->result);
        if (outcome.cancelled) {
            if (fit_) fit_->progressLabel()->setText(QStringLiteral("Cancelled; nothing changed."));
            return;
        }
        ondrel::showFit(desk_, job->request, outcome);
        if (fit_) {
            fit_->showResults(fitTable(job->request, outcome));
            fit_->load(experimental(), mechanism());  // a second Fit starts from the fitted values
            fit_->progressBar()->setValue(fit_->progressBar()->maximum());
            const std::string limit = fitLimitText(job->request, outcome);
            // A written mechanism's values go into the Mechanism dialog's table.
            const bool written =
                std::any_of(outcome.parameters.begin(), outcome.parameters.end(),
                            [](const FittedParameter& p) { return isSchemeParameterName(p.name); });
            const QString where = written ? QStringLiteral("dialogs") : QStringLiteral("Experimental dialog");
            fit_->progressLabel()->setText(
                limit.empty() ? QStringLiteral("Done after %1 iterations: the values are in the %2.")
                                    .arg(outcome.iterations)
                                    .arg(where)
                              : QStringLiteral("Not converged%1; they are in the %2.")
                                    .arg(QString::fromStdString(limit))
                                    .arg(where));
        }
    });
    fit_->setRunning(true, job->request.maxIterations, job->request.maxSeconds);
    setFitBusy(true);
    fitThread_->start();
}

// Exit and the close box: everything ends at once, nothing is asked.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    QApplication::quit();
}

}  // namespace ondrel::qt
