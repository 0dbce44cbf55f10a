// The menu commands, each as the fixed sequence of operations it runs; the main window and
// ondrel-sim both call these, so the two front ends cannot drift apart.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "display/plot_options.h"
#include "files/text_import.h"
#include "fitting/fit.h"
#include "params/settings.h"
#include "platform/interfaces.h"
#include "state/app_state.h"

namespace ondrel {

// The current contents of the three dialogs. A dialog that was never opened (or was closed
// through its frame) answers with its designed defaults, as if created invisibly.
class DialogValues {
public:
    virtual ~DialogValues() = default;
    virtual ExperimentalSettings experimental() = 0;
    virtual MechanismSettings mechanism() = 0;
    virtual OptionSettings options() = 0;
    // Writes texts into the Experimental dialog (creating it where it does not exist yet).
    virtual void setExperimental(const ExperimentalSettings& settings) = 0;
    // The same for the Mechanism and Option dialogs (an opened session restores all three).
    virtual void setMechanism(const MechanismSettings& settings) = 0;
    virtual void setOptions(const OptionSettings& settings) = 0;
};

// Dialog contents held as plain values, for front ends without dialog windows.
class StoredDialogs : public DialogValues {
public:
    ExperimentalSettings experimental() override { return exp; }
    MechanismSettings mechanism() override { return mech; }
    OptionSettings options() override { return opt; }
    void setExperimental(const ExperimentalSettings& settings) override { exp = settings; }
    void setMechanism(const MechanismSettings& settings) override { mech = settings; }
    void setOptions(const OptionSettings& settings) override { opt = settings; }

    ExperimentalSettings exp;
    MechanismSettings mech;
    OptionSettings opt;
};

// Everything a command reaches besides the state itself.
struct Desk {
    AppState& state;
    DialogValues& dialogs;
    platform::TextOutput& result;
    platform::FileDialogs& files;
    platform::MessageBox& messages;
    platform::Workspace& workspace;          // the Plot window and the menus
    char decimalPoint = '.';                 // the user's regional decimal separator
    TextImportChoices importChoices;         // columns, cycle and current sign of a text import
    ImportChooser* importChooser = nullptr;  // the dialog that shows a text export before its import
};

// Each command shows its own refusal in the message box; the return value says whether the
// command went ahead (false after a refusal), for callers that stop at the first one.
bool simulate(Desk& desk);           // Run > Simulate
bool nextCurve(Desk& desk);          // Display > Next Curve
bool plot(Desk& desk);               // Display > Plot
bool findPeak(Desk& desk);           // Analysis > Find Peak
bool derivative(Desk& desk);         // Analysis > Derivative
bool integral(Desk& desk);           // Analysis > Integral
bool semiDerivative(Desk& desk);     // Analysis > Semi-Derivative
bool semiIntegral(Desk& desk);       // Analysis > Semi-Intergral
bool saveReport(Desk& desk);         // File > Save
bool exportData(Desk& desk);         // File > Export Data
bool importData(Desk& desk);         // File > Import Data
bool saveSession(Desk& desk);        // File > Save Session...
bool openSession(Desk& desk);        // File > Open Session...
bool saveMechanism(Desk& desk);      // File > Save Mechanism...
bool openMechanism(Desk& desk);      // File > Open Mechanism...
bool builtinAsText(Desk& desk);      // the Mechanism dialog's Show as Text

// Save Mechanism writes the Mechanism dialog's written mechanism (refused, nothing written, when
// none is chosen or it does not read). Open Mechanism reads a mechanism file into the dialog,
// which then has the written mechanism chosen; a refused file (its line and the reason) changes
// nothing. Show as Text turns the built-in mechanism chosen in the LSV list, with the values of
// the Experimental dialog, into the written mechanism: its steps as the run of the technique
// chosen drives them (each "A + ne = B" the reduction of A, or for a run towards positive
// potentials the oxidation A = B + ne), and its constants typed but for the one each closed
// cycle derives (the built-ins do not enforce the cycles), the bulk as typed.

// Save Session writes every stored curve with its settings and origin, the three dialogs, the last
// fit and the Result window's lines to one file ("*.ondrel"), replacing it only once complete.
// Open Session reads and checks the whole file first: a refused file changes nothing. Else the
// state, the dialogs and the Result window's lines become the file's, the Display and Analysis
// menus are enabled where it holds curves, and they are plotted.

// The file commands end silently and return true when their dialog is cancelled; a file that
// cannot be created, written or read is refused with a message naming it and the reason.
// Import Data then reads the Option dialog and plots, after a file read or a cancel (a refusal
// of the dialog's limits is shown and ends it before the plot); a refused file is shown alone. A curve read in enables the
// Display and Analysis menus, as a run does; the import keeps the technique and parameters of
// the dialogs as they stand with the curve.

// Analysis > Fit: what the user chose.
struct FitChoice {
    std::vector<FitParameter> parameters;
    bool allCurves = false;                           // every stored curve, else the current one
    std::optional<std::pair<double, double>> window;  // V
    int maxIterations = kDefaultFitIterations;        // the fit ends with its best values after these
    double maxSeconds = kDefaultFitSeconds;           // or after the iteration that passes this time
};

// The fit of the stored curves in three steps, so that a window can run the middle one off
// its user-interface thread: the request built from the curve store and the dialogs (each
// stored curve is simulated under the dialogs' settings and along its own potentials), the fit
// itself (fitCurves, which touches nothing), and the outcome shown: its lines in the Result
// window, the fitted values in the Experimental dialog, the fitted curves stored in the free
// slots after the measured ones and plotted. A cancelled outcome changes nothing.
std::variant<FitRequest, Refusal> fitRequest(Desk& desk, const FitChoice& choice);
void showFit(Desk& desk, const FitRequest& request, const FitOutcome& outcome);
// Where the fit ended at one of its limits, what its "Fit points" line adds to say so (": stopped
// at the limit of ..."); empty otherwise.
std::string fitLimitText(const FitRequest& request, const FitOutcome& outcome);
// The three in a row, shown as one command (the refusals in the message box).
bool fit(Desk& desk, const FitChoice& choice, const FitCallbacks& callbacks = {});

// OK of the Mechanism and Experimental dialogs, and the reading before Parameter > Experimental.
void readMechanismDialog(Desk& desk);
bool readExperimentalDialog(Desk& desk);  // false (and the message shown) when refused
bool readOptionDialog(Desk& desk);        // OK of the Option dialog, and the reading before a plot

}  // namespace ondrel
