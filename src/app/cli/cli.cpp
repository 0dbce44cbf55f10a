// ondrel-sim: the command table, the stream-backed platform services, and the run of a call.
#include "app/cli/cli.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "app/commands.h"
#include "app/version.h"
#include "display/plot_options.h"
#include "display/plot_scene.h"
#include "files/mechanism_file.h"
#include "params/mechanism_text.h"
#include "state/printed_line.h"
#include "state/shown_text.h"

namespace ondrel {

namespace {

// ---- The platform services on two streams -------------------------------------------------

using CliDialogs = StoredDialogs;

class StreamTextOutput : public platform::TextOutput {
public:
    explicit StreamTextOutput(std::ostream& out) : out_(out) {}
    void clear() override { shown_.clear(); }  // lines already written stay in the stream
    void printLine(const std::string& line) override {
        out_ << line << '\n';
        shown_.push_back(line);
    }
    std::vector<std::string> shownLines() const override { return shown_; }

private:
    std::ostream& out_;
    std::vector<std::string> shown_;  // since the last clear, as a Result window would show them
};

// Flushes the Result lines first, so that a terminal shows both streams in their order.
class StreamMessageBox : public platform::MessageBox {
public:
    StreamMessageBox(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
    void show(std::string_view text, platform::MessageIcon) override {
        out_.flush();
        err_ << text << '\n';
    }

private:
    std::ostream& out_;
    std::ostream& err_;
};

// The file commands name their path on the command line instead of showing a dialog.
class GivenPath : public platform::FileDialogs {
public:
    std::optional<std::string> askSavePath(std::string_view) override { return take(); }
    std::optional<std::string> askOpenPath(std::string_view) override { return take(); }
    std::optional<std::string> path;

private:
    std::optional<std::string> take() { return std::exchange(path, std::nullopt); }
};

// Notes whether a warning went by: the plot shows a refusal of the Option dialog that way.
class NotingMessageBox : public platform::MessageBox {
public:
    explicit NotingMessageBox(platform::MessageBox& inner) : inner_(inner) {}
    void show(std::string_view text, platform::MessageIcon icon) override {
        warned = warned || icon == platform::MessageIcon::Warning;
        inner_.show(text, icon);
    }
    bool warned = false;

private:
    platform::MessageBox& inner_;
};

// A plot without a window: the same preparation as the Plot window's (the Option dialog read
// into the state, the axis limits that Find Peak then sees, "Error: No data!" for a zero
// range), keeping the scene a drawing would show.
class CliWorkspace : public platform::Workspace {
public:
    CliWorkspace(AppState& state, DialogValues& dialogs, platform::MessageBox& messages)
        : state_(state), dialogs_(dialogs), messages_(messages) {}

    void plotCurves() override {
        NotingMessageBox noting(messages_);
        scene = preparePlot(state_, dialogs_.options(), noting);
        refused = noting.warned;
    }
    void enableDisplayAndAnalysis() override {}

    std::optional<PlotScene> scene;  // empty when the last plot drew nothing
    bool refused = false;            // the last plot could not read the Option dialog

private:
    AppState& state_;
    DialogValues& dialogs_;
    platform::MessageBox& messages_;
};

struct Session {
    Session(std::ostream& out, std::ostream& err)
        : output(out),
          errors(err),
          result(out),
          messages(out, err),
          workspace(state, dialogs, messages),
          desk{.state = state,
               .dialogs = dialogs,
               .result = result,
               .files = files,
               .messages = messages,
               .workspace = workspace,
               .decimalPoint = '.',
               .importChoices = {},
               .importChooser = nullptr} {}

    std::ostream& output;
    std::ostream& errors;
    AppState state;
    CliDialogs dialogs;
    StreamTextOutput result;
    GivenPath files;
    StreamMessageBox messages;
    CliWorkspace workspace;
    Desk desk;
    FitChoice fitChoice;  // fit-curves, fit-window and the limits, for the fits that follow
    bool fitStoppedAtLimit = false;
    PlotPictureWriter* pictures = nullptr;  // plot-image, where the front end can draw
    int plotWidth = 800;
    int plotHeight = 480;
};

// ---- The command table -------------------------------------------------------------------

using Action = std::function<bool(Session&)>;  // false: refused, the message already shown

// An action, or the reason the value is bad usage.
struct Parsed {
    Action action;
    std::string error;
};
using Parser = std::function<Parsed(std::string_view value)>;

struct CommandSpec {
    std::string_view name;
    std::string_view value;  // the value's syntax after "=", empty for a command without one
    std::string_view example;
    std::string_view help;
    Parser parse;
};

Parsed bad(std::string error) { return {nullptr, std::move(error)}; }

// A menu command of the shared command set.
Parser menu(bool (*command)(Desk&)) {
    return [command](std::string_view) {
        return Parsed{[command](Session& s) { return command(s.desk); }, {}};
    };
}

// A file command: the path stands in for the answer of its dialog.
Parser file(bool (*command)(Desk&)) {
    return [command](std::string_view value) {
        if (value.empty()) return bad("a file name is needed after \"=\"");
        return Parsed{[command, path = std::string(value)](Session& s) {
                          s.files.path = path;
                          return command(s.desk);
                      },
                      {}};
    };
}

template <typename T>
struct Choice {
    std::string_view word;
    T value;
};

// One of a few words, each giving a value that `apply` stores in the dialogs.
template <typename T, std::size_t N>
Parser oneOf(const Choice<T> (&choices)[N], void (*apply)(CliDialogs&, T)) {
    std::vector<Choice<T>> list(std::begin(choices), std::end(choices));
    return [list, apply](std::string_view value) {
        for (const auto& c : list)
            if (value == c.word)
                return Parsed{[apply, v = c.value](Session& s) {
                                  apply(s.dialogs, v);
                                  return true;
                              },
                              {}};
        return bad(quotedText(value) + " is not one of the choices");
    };
}

std::optional<int> wholeNumber(std::string_view text, int min, int max) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

Parser numberFrom(int min, int max, void (*apply)(CliDialogs&, int)) {
    return [min, max, apply](std::string_view value) {
        const auto n = wholeNumber(value, min, max);
        if (!n)
            return bad("a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                       " is needed");
        return Parsed{[apply, v = *n](Session& s) {
                          apply(s.dialogs, v);
                          return true;
                      },
                      {}};
    };
}

// "auto", or the texts of the two limit fields as typed in the Option dialog.
Parser axis(bool OptionSettings::*autoFlag, std::string OptionSettings::*minText,
            std::string OptionSettings::*maxText) {
    return [=](std::string_view value) {
        if (value == "auto")
            return Parsed{[=](Session& s) {
                              s.dialogs.opt.*autoFlag = true;
                              return true;
                          },
                          {}};
        const auto colon = value.find(':');
        if (colon == std::string_view::npos) return bad("\"auto\" or MIN:MAX is needed");
        return Parsed{[=, lo = std::string(value.substr(0, colon)),
                       hi = std::string(value.substr(colon + 1))](Session& s) {
                          s.dialogs.opt.*autoFlag = false;
                          s.dialogs.opt.*minText = lo;
                          s.dialogs.opt.*maxText = hi;
                          return true;
                      },
                      {}};
    };
}

Parsed lineStyle(std::string_view value) {
    const auto colon = value.find(':');
    const auto k =
        colon == std::string_view::npos ? std::nullopt : wholeNumber(value.substr(0, colon), 1, kMaxCurves);
    if (!k) return bad("K:STYLE with K from 1 to 5 is needed");
    const std::string_view word = value.substr(colon + 1);
    const Choice<LineStyle> styles[] = {
        {"points", LineStyle::Points}, {"squares", LineStyle::Squares}, {"line", LineStyle::Line}};
    for (const auto& c : styles)
        if (word == c.word)
            return Parsed{[slot = static_cast<std::size_t>(*k - 1), style = c.value](Session& s) {
                              s.dialogs.opt.lineStyle[slot] = style;
                              return true;
                          },
                          {}};
    return bad("the style is one of points, squares, line");
}

// columns=P,C: the potential and current columns of a text export, by number or header name.
Parsed importColumns(std::string_view value) {
    const auto comma = value.find(',');
    if (comma == std::string_view::npos || comma == 0 || comma + 1 == value.size())
        return bad("P,C with a column number from 1 or a header name for each is needed");
    return Parsed{
        [p = std::string(value.substr(0, comma)), c = std::string(value.substr(comma + 1))](Session& s) {
            s.desk.importChoices.potentialColumn = p;
            s.desk.importChoices.currentColumn = c;
            return true;
        },
        {}};
}

// cycle=N: as the file numbers its cycles, from 0 or from 1.
Parsed importCycle(std::string_view value) {
    const auto n = wholeNumber(value, 0, 1000000);
    if (!n) return bad("a cycle number as the file writes it (0 or more) is needed");
    return Parsed{[n = *n](Session& s) {
                      s.desk.importChoices.cycle = n;
                      return true;
                  },
                  {}};
}

std::optional<double> realNumber(std::string_view text) {
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The fit of Analysis > Fit, its progress a line per iteration on standard error.
bool runFit(Session& s, const FitChoice& choice) {
    auto request = fitRequest(s.desk, choice);
    if (const auto* refusal = std::get_if<Refusal>(&request)) {
        s.messages.show(refusal->message, platform::MessageIcon::Warning);
        return false;
    }
    FitCallbacks callbacks;
    callbacks.progress = [&s](const FitProgress& p) {
        s.output.flush();
        s.errors << "Fit iteration " << p.iteration << ": cost " << formatBrief(p.cost) << ", "
                 << formatBrief(std::round(p.seconds * 1000.0) / 1000.0) << " s" << std::endl;
    };
    const auto outcome = fitCurves(std::get<FitRequest>(request), callbacks);
    if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
        s.messages.show(refusal->message, platform::MessageIcon::Warning);
        return false;
    }
    const FitOutcome& done = std::get<FitOutcome>(outcome);
    showFit(s.desk, std::get<FitRequest>(request), done);
    s.fitStoppedAtLimit = s.fitStoppedAtLimit || done.limit != FitLimit::None;
    return true;
}

// fit=NAME[:LOW:HIGH],...: the parameters, each with its own bounds or the default ones.
Parsed fitCommand(std::string_view value) {
    std::vector<FitParameter> parameters;
    std::size_t pos = 0;
    while (!value.empty() && pos <= value.size()) {
        const auto comma = value.find(',', pos);
        const std::string_view item = value.substr(pos, comma == std::string_view::npos ? comma : comma - pos);
        pos = comma == std::string_view::npos ? value.size() + 1 : comma + 1;
        const auto colon = item.find(':');
        FitParameter p{std::string(item.substr(0, colon)), {}, {}, {}};
        if (!fitParameterKind(p.name))
            return bad(quotedText(p.name) +
                       " is not a parameter that can be fitted; one of Eze1..3, ks1..3, "
                       "alph1..3, D1..4, C1..4, kf1..3, Keq1..3, Cdl, Ru, ARE, or of a written "
                       "mechanism: D.X, C.X, E0.k, ks.k, alpha.k, kf.k, kb.k, K.k");
        if (colon != std::string_view::npos) {
            const std::string_view bounds = item.substr(colon + 1);
            const auto second = bounds.find(':');
            const auto low = second == std::string_view::npos ? std::nullopt : realNumber(bounds.substr(0, second));
            const auto high = second == std::string_view::npos ? std::nullopt : realNumber(bounds.substr(second + 1));
            if (!low || !high) return bad("the bounds of " + p.name + " are two numbers: " + p.name + ":LOW:HIGH");
            p.lower = low;
            p.upper = high;
        }
        parameters.push_back(std::move(p));
    }
    return Parsed{[parameters](Session& s) {
                      FitChoice choice = s.fitChoice;
                      choice.parameters = parameters;
                      return runFit(s, choice);
                  },
                  {}};
}

Parsed fitMaxIterations(std::string_view value) {
    const auto n = wholeNumber(value, 1, 1000000);
    if (!n) return bad("a whole number of iterations from 1 to 1000000 is needed");
    return Parsed{[n = *n](Session& s) {
                      s.fitChoice.maxIterations = n;
                      return true;
                  },
                  {}};
}

Parsed fitMaxSeconds(std::string_view value) {
    const auto seconds = realNumber(value);
    if (!seconds || !(*seconds > 0.0)) return bad("a time in seconds greater than 0 is needed");
    return Parsed{[t = *seconds](Session& s) {
                      s.fitChoice.maxSeconds = t;
                      return true;
                  },
                  {}};
}

Parsed fitWindow(std::string_view value) {
    if (value == "all")
        return Parsed{[](Session& s) {
                          s.fitChoice.window.reset();
                          return true;
                      },
                      {}};
    const auto colon = value.find(':');
    const auto e1 = colon == std::string_view::npos ? std::nullopt : realNumber(value.substr(0, colon));
    const auto e2 = colon == std::string_view::npos ? std::nullopt : realNumber(value.substr(colon + 1));
    if (!e1 || !e2) return bad("\"all\" or two potentials E1:E2 in V are needed");
    return Parsed{[w = std::pair{*e1, *e2}](Session& s) {
                      s.fitChoice.window = w;
                      return true;
                  },
                  {}};
}

Parsed importSign(std::string_view value) {
    const Choice<CurrentSign> signs[] = {{"anodic-positive", CurrentSign::AnodicPositive},
                                         {"cathodic-positive", CurrentSign::CathodicPositive},
                                         {"as-is", CurrentSign::AsIs}};
    for (const auto& c : signs)
        if (value == c.word)
            return Parsed{[sign = c.value](Session& s) {
                              s.desk.importChoices.sign = sign;
                              return true;
                          },
                          {}};
    return bad("\"" + std::string(value) + "\" is not one of the choices");
}

const Choice<ScanKind> kScans[] = {{"single", ScanKind::Single}, {"cyclic", ScanKind::Cyclic}};
const Choice<Electrode> kElectrodes[] = {{"planar", Electrode::Planar},
                                         {"spherical", Electrode::Spherical},
                                         {"cylindrical", Electrode::Cylindrical},
                                         {"disk", Electrode::Disk}};
const Choice<Technique> kTechniques[] = {
    {"LSV", Technique::LSV},     {"DPV", Technique::DPV}, {"NPV", Technique::NPV},
    {"PDNPV", Technique::PDNPV}, {"CA", Technique::CA},   {"SWV", Technique::SWV}};
const Choice<SwvCurrent> kSwvCurrents[] = {
    {"net", SwvCurrent::Net}, {"forward", SwvCurrent::Forward}, {"reverse", SwvCurrent::Reverse}};
void setSwvCurrent(CliDialogs& d, SwvCurrent v) { d.exp.swvCurrent = v; }
const Choice<LsvEngine> kEngines[] = {
    {"auto", LsvEngine::Automatic}, {"explicit", LsvEngine::Explicit}, {"implicit", LsvEngine::Implicit}};
const Choice<bool> kOnOff[] = {{"on", true}, {"off", false}};

void setScan(CliDialogs& d, ScanKind v) { d.exp.scan = v; }
void setElectrode(CliDialogs& d, Electrode v) { d.exp.electrode = v; }
void setTechnique(CliDialogs& d, Technique v) { d.mech.technique = v; }
void setLsvMechanism(CliDialogs& d, int v) {
    d.mech.lsvMechanism = v;
    d.mech.written = false;
}
void setEquilibrate(CliDialogs& d, bool v) { d.mech.equilibrate = v; }
void setThin(CliDialogs& d, bool v) { d.exp.thin = v; }

// mechanism-text=STEPS: a written mechanism in place of the twelve; a text that does not read is
// bad usage.
Parsed mechanismTextCommand(std::string_view value) {
    ReactionScheme scheme;
    if (auto refusal = readMechanismText(value, scheme)) return bad(refusal->message);
    return Parsed{[text = std::string(value)](Session& s) {
                      s.dialogs.mech.written = true;
                      s.dialogs.mech.mechanismText = text;
                      return true;
                  },
                  {}};
}

// NAME=VALUE for a parameter of the written mechanism (D.A, kf.2, ...): typed into its table.
Parsed schemeValue(const std::string& name, std::string_view value) {
    return Parsed{[name, v = std::string(value)](Session& s) {
                      auto& values = s.dialogs.mech.mechanismValues;
                      std::erase_if(values, [&](const auto& typed) { return typed.first == name; });
                      values.emplace_back(name, v);
                      return true;
                  },
                  {}};
}

Parsed mechanismFileCommand(std::string_view value) {
    if (value.empty()) return bad("a file name is needed after \"=\"");
    return Parsed{[path = std::string(value)](Session& s) {
                      if (auto refusal = openMechanismFile(path, s.dialogs.mech)) {
                          s.messages.show(refusal->message, platform::MessageIcon::Warning);
                          return false;
                      }
                      return true;
                  },
                  {}};
}

Parsed saveMechanismCommand(std::string_view value) {
    if (value.empty()) return bad("a file name is needed after \"=\"");
    return Parsed{[path = std::string(value)](Session& s) {
                      if (auto refusal = saveMechanismFile(s.dialogs.mech, path)) {
                          s.messages.show(refusal->message, platform::MessageIcon::Warning);
                          return false;
                      }
                      return true;
                  },
                  {}};
}
void setPulseMechanism(CliDialogs& d, int v) { d.mech.pulseMechanism = v; }
void setEngine(CliDialogs& d, LsvEngine v) { d.mech.engine = v; }
void setOverlap(CliDialogs& d, bool v) { d.opt.overlap = v; }
const Choice<bool> kPlotStyles[] = {{"classic", false}, {"colour", true}};
void setPlotStyle(CliDialogs& d, bool colour) { d.opt.colourPlot = colour; }
void setPlotGrid(CliDialogs& d, bool grid) { d.opt.grid = grid; }

const Choice<bool> kFitCurves[] = {{"current", false}, {"all", true}};

// In the order --help lists them. New commands join here.
const std::vector<CommandSpec>& commandTable() {
    static const std::vector<CommandSpec> table = {
        {"scan", "single|cyclic", "scan=cyclic simulate", "single sweep or cyclic scan (Experimental dialog)",
         oneOf(kScans, setScan)},
        {"electrode", "planar|spherical|cylindrical|disk", "electrode=disk ARE=7.85e-7 simulate",
         "electrode geometry (Experimental dialog); a disk's radius is \xE2\x88\x9A(ARE/\xCF\x80)",
         oneOf(kElectrodes, setElectrode)},
        {"technique", "LSV|DPV|NPV|PDNPV|CA|SWV", "technique=DPV simulate find-peak",
         "technique (Mechanism dialog); CA, chronoamperometry, holds the potentials of steps= for their times; "
         "SWV, square-wave voltammetry, runs a staircase from Estart to Eend with a square wave of amplitude "
         "Epulse at freq; both run the LSV mechanisms",
         oneOf(kTechniques, setTechnique)},
        {"mechanism", "1..12", "mechanism=3 simulate", "LSV mechanism, in the Mechanism dialog's order",
         numberFrom(1, 12, setLsvMechanism)},
        {"mechanism-text", "STEPS", "mechanism-text=A+e=B;B+Z->A+Y kf.2=1e3 C.Z=0.1 simulate",
         "a written mechanism in place of mechanism=N, wherever that runs (LSV, CA, SWV, and the\n"
         "      pulse techniques with pulse-mechanism=4), on the implicit engine: steps separated by ;\n"
         "      such as A + e = B, A + 2e = B, B = C, B -> C, 2B -> C, B + Z -> A + Y, each read as written\n"
         "      whichever way the potential runs: A + e = B reduces A below E0, A = B + e oxidises A above\n"
         "      it (alpha.k is the transfer coefficient of the direction written). Its parameters,\n"
         "      typed as NAME=VALUE: D.X (cm\xC2\xB2/s, 1e-5) and C.X (M; 1e-3 for the first species, else\n"
         "      0) of species X; E0.k (V, 0), ks.k (cm/s, 1e4), alpha.k (0.5) of electron transfer k;\n"
         "      kf.k (1/s or 1/(M\xC2\xB7s), 0) and K.k (1e3) or kb.k of chemical step k, steps counted from\n"
         "      1 in written order. Rate of a step: kf\xC2\xB7\xCE\xA0[reactants] - kb\xC2\xB7\xCE\xA0[products]",
         mechanismTextCommand},
        {"equilibrate", "on|off", "mechanism-text=A=B;B+e=C kf.1=10 K.1=3 equilibrate=off simulate",
         "bring the written mechanism's chemical steps to equilibrium in the bulk first (on until\n"
         "      given), or keep the bulk as typed",
         oneOf(kOnOff, setEquilibrate)},
        {"pulse-mechanism", "1..4", "technique=NPV pulse-mechanism=4 mechanism=6 kf1=100 simulate",
         "pulse mechanism: 1 to 3 independent couples in closed form, or 4: the mechanism=N of\n"
         "      LSV with its kinetics, simulated on the implicit engine (a single sweep, Ru = 0)",
         numberFrom(1, kPulseLsvMechanism, setPulseMechanism)},
        {"engine", "auto|explicit|implicit", "mechanism=8 kf1=1e5 engine=implicit simulate",
         "LSV engine (Mechanism dialog): auto runs the fast explicit one where it is accurate to "
         "0.5 %, the implicit one elsewhere",
         oneOf(kEngines, setEngine)},
        {"swv-current", "net|forward|reverse", "technique=SWV swv-current=forward simulate",
         "the current a square-wave curve shows: forward minus reverse (until given), or either half",
         oneOf(kSwvCurrents, setSwvCurrent)},
        {"thin", "on|off", "vertices=0.5,-0.3,0.5,-0.3,0.5 Estep=0.0002 thin=on simulate",
         "a scan through vertices= or a chronoamperogram of more points than a curve holds (2000)\n"
         "      keeps one point in k, the least k that fits, instead of being refused (Thin to fit in\n"
         "      the Experimental dialog; off until given)",
         oneOf(kOnOff, setThin)},
        {"overlap", "on|off", "overlap=on simulate V=2 simulate find-peak",
         "keep earlier curves, up to five (Option dialog)", oneOf(kOnOff, setOverlap)},
        {"linestyle", "K:points|squares|line", "overlap=on linestyle=2:squares simulate V=2 simulate",
         "line style of curve K, 1 to 5 (Option dialog)", lineStyle},
        {"xaxis", "auto|MIN:MAX", "xaxis=-0.5:0.5 simulate",
         "potential axis: scaled to the data, or fixed limits in V",
         axis(&OptionSettings::xAuto, &OptionSettings::XminText, &OptionSettings::XmaxText)},
        {"yaxis", "auto|MIN:MAX", "yaxis=-1e-3:1e-3 simulate find-peak",
         "current axis: scaled to the data, or fixed limits in A",
         axis(&OptionSettings::yAuto, &OptionSettings::YminText, &OptionSettings::YmaxText)},
        {"columns", "P,C", "columns=13,12 cycle=2 import=scan.txt find-peak",
         "potential and current columns of a text export, each a number from 1 or a header name",
         importColumns},
        {"cycle", "N", "columns=13,12 cycle=1 import=scan.txt",
         "cycle of a text export to import, numbered as the file numbers them, or its scan side by side "
         "from 1 (until given: the last complete one)",
         importCycle},
        {"current", "anodic-positive|cathodic-positive|as-is", "columns=13,12 current=as-is import=scan.txt",
         "how a text export signs its current (until given: anodic positive, or as-is without a header)",
         importSign},
        {"fit-curves", "current|all", "Eze1=0.02 overlap=on simulate simulate Eze1=0 fit-curves=all fit=Eze1",
         "the curves the fits that follow fit at once: the current one (until given) or every stored one",
         [](std::string_view value) {
             for (const auto& c : kFitCurves)
                 if (value == c.word)
                     return Parsed{[all = c.value](Session& s) {
                                       s.fitChoice.allCurves = all;
                                       return true;
                                   },
                                   {}};
             return bad(quotedText(value) + " is not one of the choices");
         }},
        {"fit-window", "E1:E2|all", "Eze1=0.02 simulate Eze1=0 fit-window=-0.2:0.2 fit=Eze1",
         "only the points between two potentials (V) count in the fits that follow; all: every point",
         fitWindow},
        {"fit-max-iterations", "N", "scan=cyclic simulate Eze1=0 fit-max-iterations=5 fit=Eze1,ks1",
         "the fits that follow stop after N iterations (200 until given), keeping their best values",
         fitMaxIterations},
        {"fit-max-seconds", "S", "scan=cyclic simulate Eze1=0 fit-max-seconds=60 fit=Eze1,ks1",
         "the fits that follow stop after the iteration that passes S seconds (600 until given),\n"
         "      keeping their best values",
         fitMaxSeconds},
        {"simulate", "", "Estep=0.002 simulate", "Run > Simulate: a new curve from the parameters",
         menu(simulate)},
        {"plot", "", "simulate yaxis=0:2e-3 plot find-peak",
         "Display > Plot: the axis limits of the stored curves", menu(plot)},
        {"next-curve", "", "overlap=on simulate V=2 simulate next-curve derivative",
         "Display > Next Curve: the next stored curve becomes current", menu(nextCurve)},
        {"find-peak", "", "scan=cyclic simulate find-peak",
         "Analysis > Find Peak: peaks and peak area of every curve", menu(findPeak)},
        {"derivative", "", "simulate derivative find-peak", "Analysis > Derivative of the current curve",
         menu(derivative)},
        {"integral", "", "simulate integral export=charge.DAT", "Analysis > Integral of the current curve",
         menu(integral)},
        {"semi-derivative", "", "simulate semi-derivative find-peak",
         "Analysis > Semi-Derivative of the current curve", menu(semiDerivative)},
        {"semi-integral", "", "simulate semi-integral export=semi.DAT",
         "Analysis > Semi-Intergral of the current curve", menu(semiIntegral)},
        {"export", "FILE", "simulate export=curve.DAT",
         "File > Export Data: the current curve as potential and current", file(exportData)},
        {"import", "FILE", "import=curve.DAT find-peak",
         "File > Import Data: a curve from a data file or a potentiostat's text export, then a plot",
         file(importData)},
        {"save", "FILE", "simulate find-peak save=run.PAR",
         "File > Save: the report of the parameters and peaks", file(saveReport)},
        {"session-save", "FILE", "overlap=on simulate V=0.1 simulate session-save=work.ondrel",
         "File > Save Session: every stored curve with its settings, the dialogs, the last fit and\n"
         "      the Result lines, in one file",
         file(saveSession)},
        {"session-open", "FILE", "session-open=work.ondrel find-peak",
         "File > Open Session: the curves, dialogs, fit and Result lines of a saved session (the\n"
         "      Result lines are printed again); a refused file changes nothing",
         file(openSession)},
        {"fit", "NAME[:LOW:HIGH],...", "scan=cyclic ks1=0.01 simulate ks1=0.1 fit=Eze1,ks1:1e-4:1,alph1",
         "Analysis > Fit: the named Experimental parameters, or a written mechanism's (E0.1, kf.2, D.B,\n"
         "      ...), fitted to the curves, starting from their texts, within default or given bounds;\n"
         "      prints Fit NAME = VALUE +- SIGMA, Fit RMS and Fit R2, writes the values into the\n"
         "      parameters and stores the fitted curves; Ru and Cdl at 0 start from 100 \xCE\xA9 and\n"
         "      2e-5 F/cm\xC2\xB2; each iteration's cost (half the sum of squared residuals in units of the\n"
         "      largest measured current) and time go to standard error",
         fitCommand},
        {"save-mechanism", "FILE", "mechanism-text=A+e=B;B->C kf.2=10 save-mechanism=ec.txt",
         "the written mechanism's steps and every parameter as a text file",
         saveMechanismCommand},
        {"mechanism-file", "FILE", "mechanism-file=ec.txt simulate",
         "a written mechanism from a file of \"step A + e = B\" lines, then\n"
         "      NAME = VALUE lines and equilibrate = on|off ('#' starts a comment)",
         mechanismFileCommand},
    };
    return table;
}

// plot-size=WxH: the size of the picture that plot-image writes.
Parsed plotSize(std::string_view value) {
    const auto x = value.find('x');
    const auto w = x == std::string_view::npos ? std::nullopt : wholeNumber(value.substr(0, x), 1, 10000);
    const auto h = x == std::string_view::npos ? std::nullopt : wholeNumber(value.substr(x + 1), 1, 10000);
    if (!w || !h) return bad("WIDTHxHEIGHT in pixels, each from 1 to 10000, is needed");
    return Parsed{[w = *w, h = *h](Session& s) {
                      s.plotWidth = w;
                      s.plotHeight = h;
                      return true;
                  },
                  {}};
}

// plot-image=FILE: plots, as a Plot window of that size would, and writes its picture.
Parsed plotImage(std::string_view value) {
    if (value.empty()) return bad("a file name is needed after \"=\"");
    return Parsed{[path = std::string(value)](Session& s) {
                      if (!plot(s.desk) || s.workspace.refused) return false;
                      const PlotScene* scene = s.workspace.scene ? &*s.workspace.scene : nullptr;
                      if (const auto failed = s.pictures->write(scene, s.plotWidth, s.plotHeight, path)) {
                          s.messages.show(*failed, platform::MessageIcon::Warning);
                          return false;
                      }
                      return true;
                  },
                  {}};
}

// The table with the picture commands, for a front end that can draw.
const std::vector<CommandSpec>& commandTable(bool pictures) {
    static const std::vector<CommandSpec> withPictures = [] {
        std::vector<CommandSpec> table = commandTable();
        table.push_back({"plot-size", "WxH", "plot-size=1200x700 simulate plot-image=cv.png",
                         "size in pixels of the pictures plot-image writes (800x480 until given)", plotSize});
        table.push_back({"plot-image", "FILE", "scan=cyclic simulate plot-image=cv.pdf",
                         "the Plot window's picture as PNG, or PDF for a name ending in .pdf", plotImage});
        table.push_back({"plot-style", "classic|colour",
                         "overlap=on plot-style=colour simulate V=0.2 simulate plot-image=cv.png",
                         "the look of the pictures (Option dialog): the classic plot (until given), or\n"
                         "      colours with a legend, round ticks and the current in A, mA, \xC2\xB5" "A or nA",
                         oneOf(kPlotStyles, setPlotStyle)});
        table.push_back({"plot-grid", "on|off", "plot-style=colour plot-grid=on simulate plot-image=cv.png",
                         "a grid at the colour plot's ticks (Option dialog)", oneOf(kOnOff, setPlotGrid)});
        return table;
    }();
    return pictures ? withPictures : commandTable();
}

// The texts of the Experimental dialog, by control name.
struct Field {
    std::string name;
    std::function<std::string&(ExperimentalSettings&)> text;
};

const std::vector<Field>& typedFields() {
    static const std::vector<Field> fields = [] {
        std::vector<Field> f;
        const std::pair<const char*, std::string ExperimentalSettings::*> scalars[] = {
            {"Estart", &ExperimentalSettings::Estart}, {"Eend", &ExperimentalSettings::Eend},
            {"Estep", &ExperimentalSettings::Estep},   {"V", &ExperimentalSettings::V},
            {"Epulse", &ExperimentalSettings::Epulse}, {"txttemp", &ExperimentalSettings::txttemp},
            {"tp", &ExperimentalSettings::tp},         {"td", &ExperimentalSettings::td},
            {"ARE", &ExperimentalSettings::ARE},       {"leng", &ExperimentalSettings::leng},
            {"Noise", &ExperimentalSettings::Noise},   {"Cdl", &ExperimentalSettings::Cdl},
            {"Ru", &ExperimentalSettings::Ru},
            {"vertices", &ExperimentalSettings::vertices}, {"cycles", &ExperimentalSettings::cycles},
            {"steps", &ExperimentalSettings::steps},       {"tsample", &ExperimentalSettings::tsample},
            {"freq", &ExperimentalSettings::freq},
        };
        for (const auto& [name, member] : scalars)
            f.push_back({name, [m = member](ExperimentalSettings& e) -> std::string& { return e.*m; }});
        const std::pair<const char*, std::array<std::string, 4> ExperimentalSettings::*> reactions[] = {
            {"ks", &ExperimentalSettings::ks},   {"alph", &ExperimentalSettings::alph},
            {"NEL", &ExperimentalSettings::NEL}, {"Eze", &ExperimentalSettings::Eze},
            {"Keq", &ExperimentalSettings::Keq}, {"kf", &ExperimentalSettings::kf},
        };
        for (const auto& [name, member] : reactions)
            for (std::size_t k = 1; k <= 3; ++k)
                f.push_back({name + std::to_string(k), [m = member, k](ExperimentalSettings& e) -> std::string& {
                                 return (e.*m)[k];
                             }});
        const std::pair<const char*, std::array<std::string, 5> ExperimentalSettings::*> species[] = {
            {"D", &ExperimentalSettings::D}, {"C", &ExperimentalSettings::C}};
        for (const auto& [name, member] : species)
            for (std::size_t k = 1; k <= 4; ++k)
                f.push_back({name + std::to_string(k), [m = member, k](ExperimentalSettings& e) -> std::string& {
                                 return (e.*m)[k];
                             }});
        return f;
    }();
    return fields;
}

// ---- Reading the arguments ---------------------------------------------------------------

Parsed parseArgument(const std::string& arg, bool pictures) {
    const auto eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const bool hasValue = eq != std::string::npos;
    const std::string_view value = hasValue ? std::string_view(arg).substr(eq + 1) : std::string_view();

    for (const auto& spec : commandTable(pictures)) {
        if (spec.name != name) continue;
        if (spec.value.empty() && hasValue) return bad("\"" + name + "\" takes no value");
        if (!spec.value.empty() && !hasValue)
            return bad("\"" + name + "\" needs a value: " + name + "=" + std::string(spec.value));
        Parsed parsed = spec.parse(value);
        if (!parsed.action)
            parsed.error =
                quotedText(arg) + ": " + parsed.error + " (" + name + "=" + std::string(spec.value) + ")";
        return parsed;
    }
    if (hasValue && isSchemeParameterName(name)) return schemeValue(name, value);
    if (hasValue)
        for (const auto& field : typedFields())
            if (field.name == name)
                return Parsed{[text = field.text, v = std::string(value)](Session& s) {
                                  text(s.dialogs.exp) = v;
                                  return true;
                              },
                              {}};
    return bad("unknown command " + quotedText(arg));
}

void printUsage(std::ostream& err) {
    err << "usage: ondrel-sim COMMAND...\n"
           "Each argument is one command, carried out in the order given; "
           "ondrel-sim --help lists them.\n";
}

void printHelp(std::ostream& out, bool pictures) {
    out << "ondrel-sim: Ondrel's simulations and analyses from the command line.\n\n"
           "usage: ondrel-sim COMMAND...\n\n"
           "Each argument is one command, carried out in the order given on one state for the\n"
           "whole call, as the menus of the desktop program carry them out. The lines that the\n"
           "Result window would show go to standard output, messages to standard error. A refused\n"
           "command ends the call with status 1; bad usage (nothing is run) gives status 2. A fit\n"
           "that stops at its iteration or time limit keeps its best values and the call goes on,\n"
           "ending with status 3.\n\n"
           "Experimental parameters, typed as in the Experimental dialog and read as it reads them:\n"
           "  NAME=TEXT\n"
           "      NAME is one of:";
    std::size_t column = 21;
    for (const auto& field : typedFields()) {
        if (column + field.name.size() + 1 > 92) {
            out << "\n       ";
            column = 7;
        }
        out << ' ' << field.name;
        column += field.name.size() + 1;
    }
    out << "\n      Cdl is the double-layer capacitance per unit area, in F/cm\xC2\xB2. Ru is the uncompensated\n"
           "      resistance in \xCE\xA9 (LSV only; the pulse techniques refuse Ru > 0): with Ru > 0 the\n"
           "      implicit engine solves the electrode's own potential E - i\xC2\xB7Ru with the charging current.\n"
           "      example: ondrel-sim Estep=0.002 V=0.1 C1=2e-3 simulate\n\n";
    bool settings = true;
    out << "Settings of the Mechanism, Experimental and Option dialogs:\n";
    for (const auto& spec : commandTable(pictures)) {
        if (settings && spec.value.empty()) {
            settings = false;
            out << "\nCommands:\n";
        }
        std::string syntax = std::string(spec.name);
        if (!spec.value.empty()) syntax += "=" + std::string(spec.value);
        out << "  " << syntax << "\n      " << spec.help << "\n      example: ondrel-sim " << spec.example
            << "\n";
        if (spec.name == "mechanism")
            for (std::size_t m = 1; m < kLsvMechanisms.size(); ++m)
                out << "        " << m << (m < 10 ? "  " : " ") << kLsvMechanisms[m].caption << "\n";
    }
    out << "\nExample: ondrel-sim scan=cyclic simulate find-peak export=cv.DAT save=cv.PAR\n"
           "\nOptions:\n  --help     this text\n  --version  the version of Ondrel\n";
}

// Carries the commands out in order on the session; the first refused one ends the run.
int carryOut(const std::vector<Action>& actions, Session& session) {
    int status = kCliDone;
    for (const auto& action : actions) {
        session.output.flush();  // a file command may write to the same standard output (export=/dev/stdout)
        session.workspace.refused = false;
        const bool wentAhead = action(session);
        if (!wentAhead || session.workspace.refused) {
            status = kCliRefused;
            break;
        }
    }
    session.output.flush();
    if (status == kCliDone && session.fitStoppedAtLimit) status = kCliFitUnfinished;
    return status;
}

}  // namespace

const std::vector<CliSetting>& cliSettings() {
    static const std::vector<CliSetting> settings = [] {
        std::vector<CliSetting> list;
        for (const auto& field : typedFields()) list.push_back({field.name, "TEXT"});
        for (const auto& spec : commandTable(false)) {
            if (spec.value.empty()) break;  // the commands follow the settings
            list.push_back({std::string(spec.name), std::string(spec.value)});
        }
        return list;
    }();
    return settings;
}

std::optional<std::string> cliUsageError(const std::string& arg) {
    Parsed parsed = parseArgument(arg, false);
    if (parsed.action) return std::nullopt;
    return parsed.error;
}

int runCliCommands(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::function<void(const CliLeft&)>& inspect) {
    std::vector<Action> actions;
    for (const auto& arg : args) {
        Parsed parsed = parseArgument(arg, false);
        if (!parsed.action) {
            err << parsed.error << "\n";
            return kCliBadUsage;
        }
        actions.push_back(std::move(parsed.action));
    }
    const auto session = std::make_unique<Session>(out, err);  // the state is large: not on the stack
    const int status = carryOut(actions, *session);
    if (inspect) inspect({session->state, session->dialogs, session->desk.importChoices, session->fitChoice});
    return status;
}

int runCli(std::vector<std::string> args, std::ostream& out, std::ostream& err, PlotPictureWriter* pictures,
           AppState* finalState) {
    for (const auto& arg : args) {
        if (arg == "--help" || arg == "-h") {
            printHelp(out, pictures != nullptr);
            return kCliDone;
        }
        if (arg == "--version") {
            out << "ondrel-sim " << kVersion << "\n";
            return kCliDone;
        }
    }
    if (args.empty()) {
        printUsage(err);
        return kCliBadUsage;
    }

    std::vector<Action> actions;
    for (const auto& arg : args) {
        Parsed parsed = parseArgument(arg, pictures != nullptr);
        if (!parsed.action) {
            err << "ondrel-sim: " << parsed.error << "\n";
            printUsage(err);
            return kCliBadUsage;
        }
        actions.push_back(std::move(parsed.action));
    }

    const auto session = std::make_unique<Session>(out, err);  // the state is large: not on the stack
    session->pictures = pictures;
    const int status = carryOut(actions, *session);
    if (finalState) *finalState = session->state;
    return status;
}

}  // namespace ondrel
