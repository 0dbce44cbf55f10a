// The menu commands as sequences of operations.
#include "app/commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "analysis/peaks.h"
#include "analysis/transforms.h"
#include "app/fit_table.h"
#include "app/version.h"
#include "files/data_files.h"
#include "files/mechanism_file.h"
#include "files/reading_file.h"
#include "files/replacing_file.h"
#include "files/report.h"
#include "params/mechanism_text.h"
#include "params/readers.h"
#include "params/settings_fields.h"
#include "session/session_file.h"
#include "simulation/run.h"
#include "simulation/scheme_chemistry.h"
#include "state/printed_line.h"

namespace ondrel {

namespace {

// Passes the question on and notes whether a path came back.
class AnsweredFiles : public platform::FileDialogs {
public:
    explicit AnsweredFiles(platform::FileDialogs& inner) : inner_(inner) {}
    std::optional<std::string> askSavePath(std::string_view pattern) override {
        return noted(inner_.askSavePath(pattern));
    }
    std::optional<std::string> askOpenPath(std::string_view pattern) override {
        return noted(inner_.askOpenPath(pattern));
    }
    bool answered = false;

private:
    std::optional<std::string> noted(std::optional<std::string> path) {
        answered = answered || path.has_value();
        return path;
    }
    platform::FileDialogs& inner_;
};

// Passes the choice on and notes whether it was cancelled.
class AnsweredChooser : public ImportChooser {
public:
    explicit AnsweredChooser(ImportChooser* inner) : inner_(inner) {}
    bool choose(const TextPreview& preview, TextImportChoices& choices) override {
        const bool chosen = inner_->choose(preview, choices);
        cancelled = cancelled || !chosen;
        return chosen;
    }
    bool cancelled = false;

private:
    ImportChooser* inner_;
};

bool shown(Desk& desk, const Verdict& verdict) {
    if (!verdict) return true;
    desk.messages.show(verdict->message, platform::MessageIcon::Warning);
    return false;
}

}  // namespace

void readMechanismDialog(Desk& desk) { readTechniqueAndMechanism(desk.dialogs.mechanism(), desk.state); }

bool readExperimentalDialog(Desk& desk) {
    return shown(desk,
                 readExperimentalParameters(desk.dialogs.experimental(), desk.state, desk.decimalPoint));
}

bool simulate(Desk& desk) {
    const ExperimentalSettings experimental = desk.dialogs.experimental();
    const MechanismSettings mechanism = desk.dialogs.mechanism();
    readMechanismDialog(desk);
    if (!shown(desk, readWrittenMechanism(desk.dialogs.mechanism(), desk.state))) return false;
    if (!readExperimentalDialog(desk)) return false;
    if (!shown(desk, runSimulation(desk.state, desk.dialogs.options().overlap, desk.result, desk.workspace)))
        return false;
    // The new curve keeps the dialogs it was simulated under.
    const int k = desk.state.currentCurve;
    desk.state.record(k).dialogs = settingsTexts(experimental, mechanism);
    forgetReplacedCurve(desk.state, k);
    return true;
}

bool nextCurve(Desk& desk) {
    AppState& s = desk.state;
    s.currentCurve = s.currentCurve < s.curveCount ? static_cast<Int16>(s.currentCurve + 1) : Int16{1};
    return true;
}

bool readOptionDialog(Desk& desk) { return shown(desk, readPlotOptions(desk.dialogs.options(), desk.state)); }

bool plot(Desk& desk) {
    desk.workspace.plotCurves();
    return true;
}

bool findPeak(Desk& desk) {
    desk.result.show();
    return shown(desk, findPeaks(desk.state, desk.result));
}

bool derivative(Desk& desk) {
    if (!shown(desk, differentiateCurve(desk.state))) return false;
    return plot(desk);
}

bool integral(Desk& desk) {
    if (!shown(desk, integrateCurve(desk.state))) return false;
    return plot(desk);
}

bool semiDerivative(Desk& desk) {
    if (!shown(desk, semiDifferentiateCurve(desk.state))) return false;
    return plot(desk);
}

bool semiIntegral(Desk& desk) {
    // Both steps on a copy (on the heap: the state is large), so that a refusal of either
    // leaves the curve as it was.
    auto next = std::make_unique<AppState>(desk.state);
    if (!shown(desk, semiDifferentiateCurve(*next))) return false;
    if (!shown(desk, integrateCurve(*next))) return false;
    desk.state = *next;
    return plot(desk);
}

bool saveReport(Desk& desk) { return shown(desk, saveReport(desk.state, desk.files, desk.result)); }

bool exportData(Desk& desk) { return shown(desk, exportData(desk.state, desk.files)); }

namespace {

CurveSettings settingsForImport(Desk& desk) {
    // The dialogs as they stand, read into a copy: an import changes no parameter. Texts the
    // Experimental dialog would refuse leave the values of its last reading.
    auto copy = std::make_unique<AppState>(desk.state);
    readTechniqueAndMechanism(desk.dialogs.mechanism(), *copy);
    readExperimentalParameters(desk.dialogs.experimental(), *copy,
                               desk.decimalPoint);  // leaves a refused reading out
    return settingsOf(*copy);
}

}  // namespace

namespace {

// What a fit will simulate a measured scan along, where it is more than one sweep out and back:
// the start, each turn and the stop; and the scan rate its times give.
void describeMeasuredProgram(const AppState& s, int k, platform::TextOutput& out) {
    const CurveRecord& r = s.record(k);
    FitTarget t{"curve " + std::to_string(k), {}, {}, {}, {}, k, r.times};
    for (int i = r.firstPoint; i <= r.lastPoint; ++i) {
        t.potentials.push_back(s.X(i, k));
        t.currents.push_back(s.Y(i, k));
    }
    if (t.times.size() != t.potentials.size()) t.times.clear();
    const auto sweep = measuredSweep(t);
    const auto* found = std::get_if<MeasuredSweep>(&sweep);
    if (!found) return;  // a fit of it says why
    if (!found->vertices.empty()) {
        std::string list;
        for (double E : found->vertices) list += (list.empty() ? "" : ", ") + formatBrief(E);
        out.printLine("Vertices: " + list + " V");
    }
    if (found->scanRate > 0.0)
        out.printLine(PrintedLine().text("Scan rate (V/s) from the times =").zone().number(found->scanRate));
}

}  // namespace

bool importData(Desk& desk) {
    AnsweredFiles files(desk.files);
    AnsweredChooser chooser(desk.importChooser);
    const ExperimentalSettings experimental = desk.dialogs.experimental();
    const MechanismSettings mechanism = desk.dialogs.mechanism();
    const bool imported = shown(
        desk, importData(desk.state, desk.dialogs.options().overlap, settingsForImport(desk),
                         desk.importChoices, desk.importChooser ? &chooser : nullptr, files, desk.result));
    // A refusal changed nothing: it stands alone, without the plot's "Error: No data!" after it.
    if (!imported) return false;
    if (files.answered && !chooser.cancelled) {
        // The new curve keeps the dialogs it was imported under.
        const int k = desk.state.currentCurve;
        desk.state.record(k).dialogs = settingsTexts(experimental, mechanism);
        forgetReplacedCurve(desk.state, k);
        // A curve against time has no sweep to describe.
        if (desk.state.record(k).settings.methodCode != kMethodCA)
            describeMeasuredProgram(desk.state, k, desk.result);
    }
    // A measurement read in is a curve like any other: Display and Analysis work on it.
    if (files.answered) desk.workspace.enableDisplayAndAnalysis();
    // The plot follows a file read and a cancel alike: it shows the Option dialog as it is now.
    if (!readOptionDialog(desk)) return false;
    plot(desk);
    return imported;
}

namespace {

// A stored curve is simulated again under the settings it was made or imported under (scan
// rate, temperature, electrode, pulse timing, technique), not under what the dialog holds now.
void applyCurveSettings(const CurveSettings& c, ExperimentalSettings& e, MechanismSettings& m) {
    if (c.methodCode == 0) return;  // a curve stored before it kept its settings
    e.V = exactText(c.scanRate);
    e.txttemp = exactText(c.temperatureK - 273.14);
    e.ARE = exactText(c.electrodeArea);
    e.leng = exactText(c.electrodeLength);
    e.tp = exactText(c.pulseTime);
    e.td = exactText(c.dropTime);
    e.Epulse = exactText(c.pulseAmplitude);
    e.Cdl = exactText(c.doubleLayerCapacitance);
    e.Ru = exactText(c.resistance);
    if (c.geometry >= 1 && c.geometry <= 4) e.electrode = static_cast<Electrode>(c.geometry - 1);
    m.technique = c.methodCode == kMethodLSV   ? Technique::LSV
                  : c.methodCode == kMethodCA  ? Technique::CA
                  : c.methodCode == kMethodSWV ? Technique::SWV
                  : c.methodCode == kMethodDPV ? Technique::DPV
                  : c.methodCode == kMethodNPV ? Technique::NPV
                                               : Technique::PDNPV;
}

}  // namespace

std::variant<FitRequest, Refusal> fitRequest(Desk& desk, const FitChoice& choice) {
    const AppState& s = desk.state;
    FitRequest request;
    request.dialog = desk.dialogs.experimental();
    request.parameters = choice.parameters;
    request.window = choice.window;
    request.maxIterations = choice.maxIterations;
    request.maxSeconds = choice.maxSeconds;
    const MechanismSettings mechanism = desk.dialogs.mechanism();
    request.mechanism = mechanism;
    if (s.curveCount < 1 || s.currentCurve < 1 ||
        s.record(s.currentCurve).lastPoint < s.record(s.currentCurve).firstPoint)
        return Refusal{"Fit: there is no curve to fit; simulate or import one first."};
    const int first = choice.allCurves ? 1 : s.currentCurve;
    const int last = choice.allCurves ? s.curveCount : s.currentCurve;
    for (int k = first; k <= last; ++k) {
        // All curves at once means the measured ones: the curves of an earlier fit are not data.
        if (choice.allCurves && s.record(k).fitted) continue;
        FitTarget t{"curve " + std::to_string(k), {}, {}, request.dialog, mechanism, k};
        applyCurveSettings(s.record(k).settings, t.experimental, t.mechanism);
        for (int i = s.record(k).firstPoint; i <= s.record(k).lastPoint; ++i) {  // on the curve's own axis
            t.potentials.push_back(s.X(i, k));
            t.currents.push_back(s.Y(i, k));
        }
        if (s.record(k).times.size() == t.potentials.size()) t.times = s.record(k).times;
        request.targets.push_back(std::move(t));
    }
    if (auto refusal = checkFitRequest(request)) return *refusal;
    return request;
}

std::string fitLimitText(const FitRequest& request, const FitOutcome& outcome) {
    switch (outcome.limit) {
        case FitLimit::Iterations:
            return ": stopped at the limit of " + std::to_string(request.maxIterations) +
                   (request.maxIterations == 1 ? " iteration" : " iterations") +
                   " with the best values so far";
        case FitLimit::Seconds:
            return ": stopped at the limit of " + formatBrief(request.maxSeconds) + " s (after " +
                   formatBrief(outcome.seconds) + " s) with the best values so far";
        case FitLimit::None:
            break;
    }
    return {};
}

void showFit(Desk& desk, const FitRequest& request, const FitOutcome& outcome) {
    if (outcome.cancelled) return;
    AppState& s = desk.state;
    platform::TextOutput& out = desk.result;
    out.clear();
    for (const auto& p : outcome.parameters) {
        std::string line = "Fit " + p.name + " = " + formatBrief(p.value) + " +- " +
                           (p.notDetermined ? std::string("inf") : formatBrief(p.sigma));
        // The cell's lower bounds stand for none at all.
        if (p.atLowerBound && p.name == "Ru")
            line += " (at its lower bound: the curves show no ohmic drop)";
        else if (p.atLowerBound && p.name == "Cdl")
            line += " (at its lower bound: the curves show no charging current)";
        else if (p.atBound)
            line += " (at a bound)";
        if (p.notDetermined) line += " (not determined)";
        out.printLine(line);
    }
    for (const auto& c : outcome.correlations)
        out.printLine("Fit correlation " + c.first + " " + c.second + " = " + formatBrief(c.r));
    out.printLine("Fit RMS = " + formatBrief(outcome.rms));
    out.printLine("Fit R2 = " + (outcome.r2 ? formatBrief(*outcome.r2) : std::string("not defined")));
    out.printLine("Fit points = " + std::to_string(outcome.points) +
                  ", iterations = " + std::to_string(outcome.iterations) +
                  (outcome.converged ? "" : ", not converged") + fitLimitText(request, outcome));

    // Only the fitted fields change: anything else typed while the fit ran stays. Six
    // significant digits fit the field and move the values by far less than their errors.
    // A written mechanism's fitted parameters become its typed values.
    ExperimentalSettings dialog = desk.dialogs.experimental();
    MechanismSettings mechanism = desk.dialogs.mechanism();
    bool written = false;
    for (const auto& p : outcome.parameters) {
        setFitParameterText(dialog, mechanism, p.name, fittedFieldText(p.value));
        written = written || !fitParameterField(dialog, p.name);
    }
    desk.dialogs.setExperimental(dialog);
    if (written) desk.dialogs.setMechanism(mechanism);

    // The curves of earlier fits make way for this one's, unless this fit fits one of them.
    std::array<bool, kMaxCurves + 1> earlierFits{};
    for (int k = 1; k <= s.curveCount; ++k) earlierFits[static_cast<std::size_t>(k)] = s.record(k).fitted;
    for (const auto& t : request.targets)
        if (t.curve >= 1 && t.curve <= kMaxCurves) earlierFits[static_cast<std::size_t>(t.curve)] = false;
    const auto movedTo = removeCurves(s, earlierFits);

    // The fit as it stands in a saved session and the report.
    FitRecord record;
    for (const auto& p : outcome.parameters) {
        FitRecordParameter r{p.name,       p.lower,   p.upper,        false,          p.value,
                             std::nullopt, p.atBound, p.atLowerBound, p.notDetermined};
        if (std::isfinite(p.sigma) && !p.notDetermined) r.sigma = p.sigma;
        for (const auto& asked : request.parameters)
            if (asked.name == p.name) r.boundsGiven = asked.lower.has_value() || asked.upper.has_value();
        record.parameters.push_back(std::move(r));
    }
    for (const auto& c : outcome.correlations) record.correlations.push_back({c.first, c.second, c.r});
    record.rms = outcome.rms;
    record.r2 = outcome.r2;
    record.points = outcome.points;
    record.iterations = outcome.iterations;
    record.converged = outcome.converged;
    record.limit = outcome.limit == FitLimit::Iterations ? "iterations"
                   : outcome.limit == FitLimit::Seconds  ? "seconds"
                                                         : "";
    record.window = request.window;

    // The fitted curves go into the free slots after the measured ones; the current curve stays.
    std::vector<std::string> lacking;
    int stored = 0;
    for (std::size_t t = 0; t < outcome.fittedCurrents.size(); ++t) {
        const auto& fitted = outcome.fittedCurrents[t];
        if (!std::all_of(fitted.begin(), fitted.end(), [](double i) { return std::isfinite(i); })) {
            out.printLine("Fit: the fitted " + request.targets[t].name + " could not be simulated again");
            continue;
        }
        const int from = request.targets[t].curve;
        const int source = from >= 1 && from <= kMaxCurves ? movedTo[static_cast<std::size_t>(from)] : 0;
        if (source < 1) continue;  // not a stored curve
        record.curves.push_back(static_cast<Int16>(source));
        record.fittedCurves.push_back(0);
        if (s.curveCount >= kMaxCurves) {
            lacking.push_back(std::to_string(source));
            continue;
        }
        // The fitted curve lies on the axis of the curve it fits.
        s.curveCount = static_cast<Int16>(s.curveCount + 1);
        for (int i = 0; i <= kMaxPoints; ++i) s.X(i, s.curveCount) = s.X(i, source);
        s.record(s.curveCount) = s.record(source);
        s.record(s.curveCount).fitted = true;
        s.record(s.curveCount).fitOf = static_cast<Int16>(source);
        // Simulated under the curve's own settings with the fitted values written in.
        ExperimentalSettings fittedUnder = request.targets[t].experimental;
        MechanismSettings mechanismUnder = request.targets[t].mechanism;
        for (const auto& p : outcome.parameters)
            setFitParameterText(fittedUnder, mechanismUnder, p.name, exactText(p.value));
        s.record(s.curveCount).dialogs = settingsTexts(fittedUnder, mechanismUnder);
        record.fittedCurves.back() = s.curveCount;
        for (std::size_t j = 0; j < fitted.size(); ++j)
            s.Y(s.record(source).firstPoint + static_cast<int>(j), s.curveCount) = fitted[j];
        ++stored;
        out.printLine("Fit of curve " + std::to_string(source) + " stored as curve " +
                      std::to_string(s.curveCount));
    }
    s.lastFit = std::move(record);
    if (!lacking.empty()) {
        std::string curves = lacking.front();
        for (std::size_t k = 1; k < lacking.size(); ++k)
            curves += (k + 1 == lacking.size() ? " and " : ", ") + lacking[k];
        out.printLine("Fit: " + std::to_string(stored) + " of " +
                      std::to_string(stored + static_cast<int>(lacking.size())) +
                      " fitted curves stored; no free curve slot for the " +
                      (lacking.size() > 1 ? "fits of curves " : "fit of curve ") + curves);
    }
    out.show();
    plot(desk);
}

bool fit(Desk& desk, const FitChoice& choice, const FitCallbacks& callbacks) {
    auto request = fitRequest(desk, choice);
    if (auto* refusal = std::get_if<Refusal>(&request)) return shown(desk, *refusal);
    auto outcome = fitCurves(std::get<FitRequest>(request), callbacks);
    if (auto* refusal = std::get_if<Refusal>(&outcome)) return shown(desk, *refusal);
    showFit(desk, std::get<FitRequest>(request), std::get<FitOutcome>(outcome));
    return true;
}

namespace {

constexpr std::size_t kLargestSession = 64u * 1024 * 1024;  // five full curves take under 1 MB

}  // namespace

bool saveSession(Desk& desk) {
    const auto path = desk.files.askSavePath("*.ondrel");
    if (!path) return true;
    auto text =
        sessionText(desk.state, desk.dialogs.experimental(), desk.dialogs.mechanism(), desk.dialogs.options(),
                    desk.result.shownLines(), std::string("Ondrel ") + kVersion);
    if (const auto* refusal = std::get_if<Refusal>(&text)) return shown(desk, *refusal);
    return shown(desk, replaceFile("Save Session", *path, std::get<std::string>(text)));
}

bool saveMechanism(Desk& desk) {
    const MechanismSettings mechanism = desk.dialogs.mechanism();
    if (!mechanism.written)
        return shown(desk,
                     refuse("Save Mechanism: the Mechanism dialog has no written mechanism chosen; choose "
                            "\"Written mechanism\", or Show as Text for a built-in one, first."));
    // Checked before the file dialog: a mechanism that does not read is not asked a name for.
    ReactionScheme scheme;
    if (!shown(desk, writtenScheme(mechanism, scheme))) return false;
    const auto path = desk.files.askSavePath("*.txt");
    if (!path) return true;
    return shown(desk, saveMechanismFile(mechanism, *path));
}

bool openMechanism(Desk& desk) {
    const auto path = desk.files.askOpenPath("*.txt");
    if (!path) return true;
    MechanismSettings mechanism = desk.dialogs.mechanism();
    if (!shown(desk, openMechanismFile(*path, mechanism))) return false;
    desk.dialogs.setMechanism(mechanism);
    return true;
}

bool builtinAsText(Desk& desk) {
    MechanismSettings mechanism = desk.dialogs.mechanism();
    // The mechanism chosen in the LSV list, under the technique chosen: its text is written for
    // the direction that technique's run drives it in.
    MechanismSettings builtin = mechanism;
    builtin.written = false;
    builtin.pulseMechanism = kPulseLsvMechanism;
    auto scratch = std::make_unique<AppState>();
    readTechniqueAndMechanism(builtin, *scratch);
    if (!shown(desk, readExperimentalParameters(desk.dialogs.experimental(), *scratch, desk.decimalPoint)))
        return false;
    ReactionScheme scheme = builtinScheme(*scratch, runDirection(*scratch));
    for (SchemeStep& step : scheme.steps) step.constantTyped = true;
    // With every constant typed, each cycle derives its latest one: that one is left untyped. Which
    // one does not depend on the values, so it is found on a copy whose constants all agree.
    ReactionScheme agreeing = scheme;
    for (SchemeStep& step : agreeing.steps) {
        step.E0 = 0.0;
        step.K = 1.0;
        step.byK = true;
        step.kf = step.kb = 1.0;
    }
    std::vector<DerivedConstant> derived;
    if (!closeCycles(agreeing, 1.0, derived))
        for (const DerivedConstant& d : derived)
            scheme.steps[static_cast<std::size_t>(d.step)].constantTyped = false;
    setWrittenScheme(scheme, mechanism);
    desk.dialogs.setMechanism(mechanism);
    return true;
}

bool openSession(Desk& desk) {
    const auto path = desk.files.askOpenPath("*.ondrel");
    if (!path) return true;
    std::string bytes;
    if (!shown(desk, readRegularFile("Open Session", *path, kLargestSession, bytes))) return false;
    SessionContents session;
    if (!shown(desk, readSessionText(bytes, "Open Session", *path, session))) return false;

    // Everything has been read and checked: only now does anything change.
    desk.state = *session.state;
    desk.dialogs.setMechanism(session.mechanism);
    desk.dialogs.setExperimental(session.experimental);
    desk.dialogs.setOptions(session.options);
    desk.result.clear();
    for (const auto& line : session.resultLines) desk.result.printLine(line);
    if (!session.resultLines.empty()) desk.result.show();
    if (desk.state.curveCount > 0) {
        desk.workspace.enableDisplayAndAnalysis();
        plot(desk);
    }
    return true;
}

}  // namespace ondrel
