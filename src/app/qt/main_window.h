// MDIForm1: the frame window, its menu bar, its child windows and dialogs, and the routing of
// every menu command to the shared commands.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <memory>

#include "app/commands.h"
#include "app/qt/about_window.h"
#include "app/qt/fit_dialog.h"
#include "display/qt/option_dialog.h"
#include "display/qt/plot_window.h"
#include "params/qt/experimental_dialog.h"
#include "params/qt/mechanism_dialog.h"
#include "platform/qt/result_window.h"
#include "state/app_state.h"

class QMdiArea;
class QMdiSubWindow;
class QThread;

namespace ondrel::qt {

class PictureClipboard;
class PicturePrinter;

// The window-system services the main window uses; any left empty gets the real one.
struct Services {
    platform::FileDialogs* files = nullptr;
    platform::MessageBox* messages = nullptr;
    PictureClipboard* clipboard = nullptr;
    PicturePrinter* printer = nullptr;
    ImportChooser* importChooser = nullptr;  // shows a text export before its import
};

class MainWindow : public QMainWindow, private platform::Workspace, private DialogValues {
    Q_OBJECT
public:
    explicit MainWindow(Services services = {}, char decimalPoint = '.');
    ~MainWindow() override;

    AppState& state() { return state_; }

    // The windows as they stand: null while not created (or after being closed).
    ResultWindow* resultWindow() const { return result_; }
    PlotWindow* plotWindow() const { return plot_; }
    ExperimentalDialog* experimentalDialog() const { return experimental_; }
    MechanismDialog* mechanismDialog() const { return mechanism_; }
    OptionDialog* optionDialog() const { return option_; }
    AboutWindow* aboutWindow() const { return about_; }
    FitDialog* fitDialog() const { return fit_; }
    bool fitRunning() const { return fitThread_ != nullptr; }

    // The redraw of every stored curve (the Workspace of the commands).
    void plotCurves() override;

    struct Owned;  // the real services, where none was given

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // platform::Workspace
    void enableDisplayAndAnalysis() override;
    // DialogValues: a dialog that does not exist answers with its defaults.
    ExperimentalSettings experimental() override;
    MechanismSettings mechanism() override;
    OptionSettings options() override;
    void setExperimental(const ExperimentalSettings& settings) override;
    void setMechanism(const MechanismSettings& settings) override;
    void setOptions(const OptionSettings& settings) override;

    void buildMenus();
    void redraw();  // the plot itself, without bringing its window to the front
    // A new child window of `size` at its place in the workspace (not yet shown).
    QMdiSubWindow* addChild(QWidget* child, QSize size);
    // A child window in front, restored first if it was minimized.
    void showChild(QWidget* child);
    ResultWindow* ensureResult();
    PlotWindow* ensurePlot();
    ExperimentalDialog* ensureExperimental();
    MechanismDialog* ensureMechanism();
    OptionDialog* ensureOption();

    void copyToClipboard();
    void print();
    void showMechanism();
    void showExperimental();
    void showOption();
    void showAbout();
    void showResult();  // Display > Result Window: the window again, with its lines, if it was closed
    void showFit();
    void startFit();
    void setFitBusy(bool busy);

    AppState state_;
    QMdiArea* mdi_;
    QPointer<ResultWindow> result_;
    QPointer<PlotWindow> plot_;
    QPointer<ExperimentalDialog> experimental_;
    QPointer<MechanismDialog> mechanism_;
    QPointer<OptionDialog> option_;
    QPointer<AboutWindow> about_;
    QPointer<FitDialog> fit_;
    QThread* fitThread_ = nullptr;  // the running fit, if any
    std::atomic<bool> fitCancelled_{false};
    bool plotting_ = false;

    std::unique_ptr<Owned> owned_;
    Services services_;
    std::unique_ptr<platform::TextOutput> resultOutput_;
    Desk desk_;
};

}  // namespace ondrel::qt
