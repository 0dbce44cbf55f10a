// Fitting simulated curves to measured ones: chosen parameters of the Experimental dialog,
// several measured curves sharing them, Ceres least squares, standard errors at the optimum.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "params/settings.h"
#include "state/refusal.h"

namespace ondrel {

// The limits of a fit unless the user gives others.
inline constexpr int kDefaultFitIterations = 200;
inline constexpr double kDefaultFitSeconds = 600.0;

// A measured curve and the settings to simulate it under. The potentials are taken as
// measured (any spacing); the program to simulate (start, vertices, end, step) follows from them,
// and its scan rate from the times where the curve has them (else the settings' v).
struct FitTarget {
    std::string name;                   // names the curve in messages, e.g. "curve 2"
    std::vector<double> potentials;     // V, in the order measured
    std::vector<double> currents;       // A, in the program's sign convention
    ExperimentalSettings experimental;  // technique parameters of this curve (v, T, area...)
    MechanismSettings mechanism;
    int curve = 0;               // the stored curve it came from, where it did
    std::vector<double> times{};  // s, one per potential where the measurement has them; else empty
};

// One fitted parameter, by the name of its Experimental dialog control (Eze1, ks2, D1, Cdl...),
// or of a written mechanism's parameter (E0.1, kf.2, D.A, K.3...). Without a start the dialog's
// text is the start (Ru and Cdl at 0 start from typical values; a written mechanism's parameter
// starts from its typed value, else its default); without bounds the default bounds hold.
struct FitParameter {
    std::string name;
    std::optional<double> start;
    std::optional<double> lower;
    std::optional<double> upper;
};

struct FitRequest {
    ExperimentalSettings dialog;  // the Experimental dialog: starting values, and the texts the fit writes
    MechanismSettings mechanism;  // the Mechanism dialog: the same for a written mechanism's parameters
    std::vector<FitParameter> parameters;
    std::vector<FitTarget> targets;
    std::optional<std::pair<double, double>> window;  // only points between these potentials (V) count
    // The fit ends with its best values so far after the iteration that reaches either limit.
    int maxIterations = kDefaultFitIterations;
    double maxSeconds = kDefaultFitSeconds;  // of the solver's own time, from its start
    // Threads the trial runs of a Jacobian share; 0: one per core. The results do not depend on it.
    int threads = 0;
};

// What a parameter's name stands for: its scale and its default bounds.
struct ParameterKind {
    std::string name;
    std::string label;  // the dialog's field as messages name it
    bool logarithmic = false;
};
// Empty for a name that is not a fittable control. A written mechanism's parameter has the label
// of its name's form ("kf of step 2"); with the mechanism, the caption of its table ("kf of step
// 2 (1/s)"), and nothing where the mechanism does not have it.
std::optional<ParameterKind> fitParameterKind(const std::string& name);
std::optional<ParameterKind> fitParameterKind(const std::string& name, const MechanismSettings& mechanism);
// Every fittable name in the dialog's order: Eze1..3, ks1..3, alph1..3, D1..4, C1..4, kf1..3, Keq1..3, Cdl,
// Ru, ARE.
const std::vector<std::string>& fitParameterNames();
// The dialog text a parameter is read from and written to; null for a name that is not fittable
// or that belongs to a written mechanism.
std::string* fitParameterField(ExperimentalSettings& e, const std::string& name);
// That text, or empty.
std::string fitParameterText(const ExperimentalSettings& e, const std::string& name);
// The same, a written mechanism's parameter included: its typed value, else its value (empty
// where the written mechanism does not read).
std::string fitParameterText(const ExperimentalSettings& e, const MechanismSettings& m,
                             const std::string& name);
// Writes a fitted value's text where the parameter is read from: its Experimental field, or for a
// written mechanism's parameter the Mechanism dialog's typed values, where it becomes the last
// one typed. False for a name that is neither.
bool setFitParameterText(ExperimentalSettings& e, MechanismSettings& m, const std::string& name,
                         const std::string& text);
// Whether the mechanism of these settings has the row the parameter belongs to. A written
// mechanism uses its own parameters and the cell's (Cdl, Ru, ARE), none of the twelve's rows.
bool mechanismUses(const MechanismSettings& mechanism, const std::string& name);
// The default bounds around a start value.
std::pair<double, double> defaultFitBounds(const std::string& name, double start);

// Progress after each iteration of the solver; the fit stops at the next iteration once
// `cancelled` answers true.
struct FitProgress {
    int iteration = 0;
    double cost = 0.0;     // half the sum of squared residuals, in units of the largest measured current
    double seconds = 0.0;  // since the solver started
};
struct FitCallbacks {
    std::function<void(const FitProgress&)> progress;
    std::function<bool()> cancelled;
};

struct FittedParameter {
    std::string name;
    double value = 0.0;
    double sigma = 0.0;          // standard error; infinite when not determined
    bool atBound = false;        // ended on one of its bounds
    bool notDetermined = false;  // the curves do not fix it (no effect, or confounded with others)
    bool atLowerBound = false;   // ended on the lower one
    double lower = 0.0;          // the bounds it was fitted within, given or default
    double upper = 0.0;
};

struct FitCorrelation {
    std::string first, second;
    double r = 0.0;
};

// Why a fit that did not converge ended, where it was one of its limits.
enum class FitLimit { None, Iterations, Seconds };

struct FitOutcome {
    bool cancelled = false;
    bool converged = false;
    FitLimit limit = FitLimit::None;  // the values are the best found when the limit was reached
    int iterations = 0;
    double seconds = 0.0;  // the solver's time
    std::vector<FittedParameter> parameters;
    std::vector<FitCorrelation> correlations;  // |r| above 0.95
    // Every pair's correlation, in the order of `parameters`: 1 on the diagonal, NaN in the row
    // and column of a parameter that is not determined.
    std::vector<std::vector<double>> correlationMatrix;
    double rms = 0.0;                          // A, over the points that entered the fit
    std::optional<double> r2;                  // empty where not defined: the measured currents do not vary
    int points = 0;
    ExperimentalSettings dialog;  // the request's dialog with the fitted values written in
    MechanismSettings mechanism;  // the request's Mechanism dialog, a written mechanism's fitted values in
    // The simulated current at every measured potential of each target, in the targets' order.
    std::vector<std::vector<double>> fittedCurrents;
};

// Checks the request (a refusal names the field and the reason) and fits. A trial point that
// the simulation refuses counts as a failed trial. A cancelled fit returns with `cancelled` set
// and nothing else to use.
std::variant<FitOutcome, Refusal> fitCurves(const FitRequest& request, const FitCallbacks& callbacks = {});

// Checks only, as fitCurves does before it starts.
Verdict checkFitRequest(const FitRequest& request);

// The shortest text that reads back as exactly this number.
std::string exactText(double value);

// The sweep of a measured curve as the program simulates it: one sweep from the start to a
// vertex and back part or all of the way, or else a scan through the potentials where the
// measured ones turn (a start that is no vertex, a stop that is not the start, several cycles).
struct MeasuredSweep {
    double start = 0.0, vertex = 0.0, step = 0.0;
    bool cyclic = false;
    std::size_t vertexIndex = 0;  // the last point of the forward sweep (0-based)
    // The scan through vertices: the start, each turn and the stop; empty for the sweep above.
    std::vector<double> vertices;
    std::vector<std::size_t> turns;  // the measured point (0-based) of each turn, in order
    double scanRate = 0.0;           // V/s from the measured times; 0 where there are none
};
std::variant<MeasuredSweep, Refusal> measuredSweep(const FitTarget& target);

// The target's curve simulated with the given settings, without noise, at its measured potentials.
std::variant<std::vector<double>, Refusal> simulateAtMeasured(const FitTarget& target,
                                                              const ExperimentalSettings& settings);

}  // namespace ondrel
