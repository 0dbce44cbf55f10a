// The fit: measured sweeps, trial runs of the simulation, Ceres, and the covariance at the optimum.
#include "fitting/fit.h"

#include <ceres/ceres.h>

#include <Eigen/Dense>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "params/mechanism_text.h"
#include "params/number_reading.h"
#include "params/readers.h"
#include "simulation/run.h"
#include "simulation/scheme_chemistry.h"
#include "state/printed_line.h"
#include "state/shown_text.h"

namespace ondrel {

namespace {

// ---- Parameters by control name ------------------------------------------------------------

struct ParameterRow {
    std::string name;
    std::string label;
    bool logarithmic;
    std::string& (*text)(ExperimentalSettings&, std::size_t);
    std::size_t index;  // reaction or species, 0 for Cdl and ARE
    char group;         // 'e' electron transfer, 'h' homogeneous, 's' species, 'x' always
};

Refusal refusalOf(std::string message) { return Refusal{std::move(message)}; }

const char* const kSpecies[] = {"", "A", "B", "C", "D"};

const std::vector<ParameterRow>& parameterRows() {
    static const std::vector<ParameterRow> rows = [] {
        std::vector<ParameterRow> r;
        auto reaction = [&r](const char* prefix, const char* column, bool log,
                             std::string& (*text)(ExperimentalSettings&, std::size_t), char group,
                             const char* kind) {
            for (std::size_t k = 1; k <= 3; ++k)
                r.push_back({prefix + std::to_string(k),
                             std::string(column) + " of " + kind + std::to_string(k), log, text, k, group});
        };
        reaction(
            "Eze", "E\xC2\xB0 (V)", false,
            [](ExperimentalSettings& e, std::size_t k) -> std::string& { return e.Eze[k]; }, 'e',
            "reaction ");
        reaction(
            "ks", "ks (cm/s)", true,
            [](ExperimentalSettings& e, std::size_t k) -> std::string& { return e.ks[k]; }, 'e', "reaction ");
        reaction(
            "alph", "\xCE\xB1", false,
            [](ExperimentalSettings& e, std::size_t k) -> std::string& { return e.alph[k]; }, 'e',
            "reaction ");
        for (std::size_t s = 1; s <= 4; ++s)
            r.push_back({"D" + std::to_string(s), std::string("D (cm \xC2\xB2/s) of species ") + kSpecies[s],
                         true, [](ExperimentalSettings& e, std::size_t k) -> std::string& { return e.D[k]; },
                         s, 's'});
        for (std::size_t s = 1; s <= 4; ++s)
            r.push_back({"C" + std::to_string(s), std::string("C (M) of species ") + kSpecies[s], true,
                         [](ExperimentalSettings& e, std::size_t k) -> std::string& { return e.C[k]; }, s,
                         's'});
        reaction(
            "kf", "kf", true, [](ExperimentalSettings& e, std::size_t k) -> std::string& { return e.kf[k]; },
            'h', "homogeneous reaction ");
        reaction(
            "Keq", "Keq", true,
            [](ExperimentalSettings& e, std::size_t k) -> std::string& { return e.Keq[k]; }, 'h',
            "homogeneous reaction ");
        r.push_back({"Cdl", "Cdl (F/cm2)", true,
                     [](ExperimentalSettings& e, std::size_t) -> std::string& { return e.Cdl; }, 0, 'x'});
        r.push_back({"Ru", "Ru (\xCE\xA9)", true,
                     [](ExperimentalSettings& e, std::size_t) -> std::string& { return e.Ru; }, 0, 'x'});
        r.push_back({"ARE", "Area (cm \xC2\xB2)", true,
                     [](ExperimentalSettings& e, std::size_t) -> std::string& { return e.ARE; }, 0, 'x'});
        return r;
    }();
    return rows;
}

const ParameterRow* findRow(const std::string& name) {
    for (const auto& row : parameterRows())
        if (row.name == name) return &row;
    return nullptr;
}

// ---- Parameters of a written mechanism ------------------------------------------------------

// "kf" of "kf.2", for a name of a written mechanism's parameter; empty for any other.
std::string writtenPrefix(const std::string& name) {
    if (!isSchemeParameterName(name)) return {};
    return name.substr(0, name.find('.'));
}

// The label of a written mechanism's parameter from its name alone, as the table captions it
// but for the units of rate constants, which depend on the step.
std::string writtenLabel(const std::string& name) {
    const std::string prefix = writtenPrefix(name);
    const std::string key = name.substr(prefix.size() + 1);
    if (prefix == "D") return "D of " + key + " (cm\xC2\xB2/s)";
    if (prefix == "C") return "C of " + key + " (M)";
    if (prefix == "E0") return "E\xC2\xB0 of step " + key + " (V)";
    if (prefix == "ks") return "ks of step " + key + " (cm/s)";
    return prefix + " of step " + key;
}

// Rate and equilibrium constants, D and C are fitted on a logarithmic scale; E0 and alpha not.
bool writtenLogarithmic(const std::string& name) {
    const std::string prefix = writtenPrefix(name);
    return prefix != "E0" && prefix != "alpha";
}

// A written mechanism is what runs when chosen, for every technique that simulates.
bool writtenChosen(const MechanismSettings& m) { return writtenMechanismRuns(m); }

// Why the mechanism of `curve` cannot take the written parameter `name`; nothing where it can.
std::optional<std::string> writtenUnused(const MechanismSettings& m, const std::string& name,
                                         const std::string& curve = "the curve") {
    // A message as a clause: without its closing full stop, nor the name it starts with.
    const auto clause = [&name](std::string message) {
        if (message.starts_with(name + ": ")) message.erase(0, name.size() + 2);
        if (message.ends_with('.')) message.pop_back();
        return message;
    };
    if (!writtenChosen(m)) return "the mechanism of " + curve + " is not a written one";
    ReactionScheme scheme;
    if (auto refusal = writtenScheme(m, scheme))
        return "the written mechanism of " + curve + " does not read: " + clause(refusal->message);
    if (schemeParameter(scheme, name)) return std::nullopt;
    // 0.5 is a value every kind of parameter takes: a refusal is about the name.
    const auto refusal = setSchemeParameter(scheme, name, 0.5);
    return "the mechanism of " + curve +
           " does not have it: " + clause(refusal ? refusal->message : std::string("no such parameter"));
}

// What one fitted name stands for: a row of the Experimental dialog, or a written mechanism's
// parameter (row null).
struct Kind {
    std::string name;
    std::string label;
    bool logarithmic = false;
    const ParameterRow* row = nullptr;
};

std::optional<Kind> kindOf(const std::string& name) {
    if (const ParameterRow* row = findRow(name)) return Kind{row->name, row->label, row->logarithmic, row};
    if (isSchemeParameterName(name)) return Kind{name, writtenLabel(name), writtenLogarithmic(name), nullptr};
    return std::nullopt;
}

// The same with the caption of the written mechanism's table, where the mechanism has the name.
std::optional<Kind> kindOf(const std::string& name, const MechanismSettings& m) {
    auto kind = kindOf(name);
    if (!kind || kind->row || !writtenChosen(m)) return kind;
    ReactionScheme scheme;
    if (writtenScheme(m, scheme)) return kind;
    for (const SchemeParameter& p : schemeParameters(scheme))
        if (p.name == name) kind->label = p.caption;
    return kind;
}

// ---- Running the simulation without a window -------------------------------------------------

class SilentOutput : public platform::TextOutput {
public:
    void clear() override {}
    void printLine(const std::string&) override {}
};

class SilentWorkspace : public platform::Workspace {
public:
    void plotCurves() override {}
    void enableDisplayAndAnalysis() override {}
};

// Where a measured point lies on the simulated curve: the branch and its regular axis.
struct Branch {
    int first = 1;        // index of the branch's first point in the run
    int count = 0;        // its points
    double origin = 0.0;  // potential of its first point
    double step = 0.0;    // signed
};

double interpolate(const AppState& s, const Branch& b, double E) {
    if (b.count < 2) return s.Y(b.first, 1);
    const double u = (E - b.origin) / b.step;
    const double lo = std::clamp(std::floor(u), 0.0, static_cast<double>(b.count - 2));
    const double t = std::clamp(u - lo, 0.0, 1.0);  // no extrapolation beyond the ends
    const int i = b.first + static_cast<int>(lo);
    return s.Y(i, 1) + t * (s.Y(i + 1, 1) - s.Y(i, 1));
}

// The settings of one trial run of a target: its own, the program from its potentials (and
// the scan rate from its times, where it has them), no noise.
ExperimentalSettings sweepSettings(const ExperimentalSettings& base, const MeasuredSweep& sweep) {
    ExperimentalSettings e = base;
    e.Estep = exactText(sweep.step);
    e.cycles = "1";
    e.vertices.clear();
    if (sweep.vertices.empty()) {
        e.Estart = exactText(sweep.start);
        e.Eend = exactText(sweep.vertex);
        e.scan = sweep.cyclic ? ScanKind::Cyclic : ScanKind::Single;
    } else {
        for (double E : sweep.vertices) e.vertices += (e.vertices.empty() ? "" : ",") + exactText(E);
        e.Estart = exactText(sweep.vertices[0]);
        e.Eend = exactText(sweep.vertices[1]);
        e.scan = ScanKind::Single;
    }
    if (sweep.scanRate > 0.0) e.V = exactText(sweep.scanRate);
    e.Noise = "0";
    return e;
}

// The current at potential E on the monotonic stretch of the run's curve from point `first` to
// `last`: linear between the two points around it, the end value beyond either end.
double interpolateLeg(const AppState& s, int first, int last, double E) {
    if (last <= first) return s.Y(first, 1);
    const double sign = s.X(last) > s.X(first) ? 1.0 : -1.0;
    if (sign * (E - s.X(first)) <= 0.0) return s.Y(first, 1);
    if (sign * (E - s.X(last)) >= 0.0) return s.Y(last, 1);
    int lo = first, hi = last;  // X(lo) before E, X(hi) at or beyond it
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (sign * (E - s.X(mid)) > 0.0 ? lo : hi) = mid;
    }
    const double t = (E - s.X(lo)) / (s.X(hi) - s.X(lo));
    return s.Y(lo, 1) + t * (s.Y(hi, 1) - s.Y(lo, 1));
}

// The simulated currents at the given measured points (all of them when `points` is empty).
// `work` is reused between calls: the state holds the whole curve store. Only its parameters
// start afresh; the run writes every point of the curve that is read back.
Verdict simulateAt(const FitTarget& target, const MeasuredSweep& sweep, const ExperimentalSettings& settings,
                   const std::vector<std::size_t>& points, AppState& work, std::vector<double>& out) {
    static_cast<RunParameters&>(work) = RunParameters{};
    readTechniqueAndMechanism(target.mechanism, work);
    if (auto refusal = readWrittenMechanism(target.mechanism, work)) return refusal;
    if (auto refusal = readExperimentalParameters(sweepSettings(settings, sweep), work, '.')) return refusal;
    SilentOutput output;
    SilentWorkspace workspace;
    if (auto refusal = runSimulation(work, false, output, workspace)) return refusal;

    out.clear();
    if (sweep.vertices.empty()) {
        const int N = work.sweepPointCount;
        const Branch forward{1, N, work.X(1), work.Estep};
        const Branch backward{N + 1, N, work.X(N + 1), -work.Estep};
        auto at = [&](std::size_t j) {
            const bool returning = sweep.cyclic && j > sweep.vertexIndex;
            out.push_back(interpolate(work, returning ? backward : forward, target.potentials[j]));
        };
        if (points.empty())
            for (std::size_t j = 0; j < target.potentials.size(); ++j) at(j);
        else
            for (std::size_t j : points) at(j);
    } else {
        // The legs of the run's curve: each turn is listed twice, before and after it.
        std::vector<std::pair<int, int>> legs;
        int first = 1;
        for (int i = 1; i < work.pointCount; ++i)
            if (work.X(i + 1) == work.X(i)) {
                legs.emplace_back(first, i);
                first = i + 1;
            }
        legs.emplace_back(first, static_cast<int>(work.pointCount));
        auto at = [&](std::size_t j) {
            const auto leg = static_cast<std::size_t>(
                std::lower_bound(sweep.turns.begin(), sweep.turns.end(), j) - sweep.turns.begin());
            const auto& [from, to] = legs[std::min(leg, legs.size() - 1)];
            out.push_back(interpolateLeg(work, from, to, target.potentials[j]));
        };
        if (points.empty())
            for (std::size_t j = 0; j < target.potentials.size(); ++j) at(j);
        else
            for (std::size_t j : points) at(j);
    }
    for (double v : out)
        if (!std::isfinite(v)) return refuse("Simulate: the simulated currents left the range of a number.");
    return std::nullopt;
}

// A curve holds 2000 points: 1000 per sweep of a cyclic scan, and the explicit engine's two
// sweeps' worth of time steps as well. Kept a little inside, so that rounding never crosses.
constexpr std::size_t kMaxSweepPoints = kMaxPoints / 2 - 10;
constexpr std::size_t kMaxSingleSweepPoints = kMaxPoints - 10;
constexpr std::size_t kMinFitPoints = 5;

// The turns of measured potentials (0-based, each the extreme point before the way back): a
// movement back by more than `tolerance` from the farthest point so far turns the scan, and so
// does a last stretch that runs back by more than `lastTolerance` to the final point (a stop
// just short of a vertex). Smaller wiggles, the noise of measured potentials, are no turns.
// `direction` receives the first movement's sign, 0 when the potentials never move that far.
std::vector<std::size_t> turnsOf(const std::vector<double>& E, double tolerance, double lastTolerance,
                                 int& direction) {
    std::vector<std::size_t> turns;
    direction = 0;
    std::size_t extreme = 0, low = 0, high = 0;
    for (std::size_t j = 1; j < E.size(); ++j) {
        if (direction == 0) {
            if (E[j] > E[high]) high = j;
            if (E[j] < E[low]) low = j;
            if (E[high] - E[0] > tolerance) {
                direction = 1;
                extreme = high;
            } else if (E[0] - E[low] > tolerance) {
                direction = -1;
                extreme = low;
            }
            continue;
        }
        const double sign = direction;
        if (sign * (E[j] - E[extreme]) >= 0.0) {
            extreme = j;
        } else if (sign * (E[extreme] - E[j]) > tolerance) {
            turns.push_back(extreme);
            direction = -direction;
            extreme = j;
        }
    }
    const int first = turns.empty() ? direction : (turns.size() % 2 ? -direction : direction);
    if (direction != 0 && extreme + 2 < E.size() &&
        static_cast<double>(direction) * (E[extreme] - E.back()) > lastTolerance)
        turns.push_back(extreme);
    direction = first;
    return turns;
}

// The cell's Ru and Cdl default to 0, "not there", which a logarithmic scale cannot start from:
// a fit of them starts from values typical of a cell with a millimetre electrode instead.
std::optional<double> typicalCellValue(const std::string& name) {
    if (name == "Ru") return 100.0;  // ohm
    if (name == "Cdl") return 2e-5;  // F/cm2
    return std::nullopt;
}

// ---- The problem handed to Ceres -------------------------------------------------------------

struct Prepared {
    Kind kind;
    double lower, upper, start;  // on the value scale
};

double toInternal(const Prepared& p, double value) { return p.kind.logarithmic ? std::log10(value) : value; }
double toValue(const Prepared& p, double x) { return p.kind.logarithmic ? std::pow(10.0, x) : x; }

ExperimentalSettings withValues(ExperimentalSettings e, const std::vector<Prepared>& params,
                                const double* x) {
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].kind.row)
            params[i].kind.row->text(e, params[i].kind.row->index) = exactText(toValue(params[i], x[i]));
    return e;
}

// The Mechanism dialog with the values of a written mechanism's fitted parameters typed last.
MechanismSettings withWrittenValues(MechanismSettings m, const std::vector<Prepared>& params,
                                    const double* x) {
    ExperimentalSettings unused;
    for (std::size_t i = 0; i < params.size(); ++i)
        if (!params[i].kind.row)
            setFitParameterText(unused, m, params[i].kind.name, exactText(toValue(params[i], x[i])));
    return m;
}

bool anyWritten(const std::vector<Prepared>& params) {
    return std::any_of(params.begin(), params.end(), [](const Prepared& p) { return !p.kind.row; });
}

// The target as a trial simulates it: itself, or where written parameters are fitted, a copy
// whose Mechanism dialog has the trial's values (kept in `copy`).
const FitTarget& trialTarget(const FitTarget& target, const std::vector<Prepared>& params, const double* x,
                             std::optional<FitTarget>& copy) {
    if (!anyWritten(params)) return target;
    copy = target;
    copy->mechanism = withWrittenValues(target.mechanism, params, x);
    return *copy;
}

struct TargetPlan {
    const FitTarget* target;
    MeasuredSweep sweep;
    std::vector<std::size_t> points;  // those inside the window
};

// ---- Trial runs side by side --------------------------------------------------------------------

// Runs the trial simulations of one evaluation on the fit's own thread and a few workers, each
// with a state of its own; the workers live as long as the fit and never touch anything but
// their jobs and their states. A trial's numbers depend on its parameters alone, never on the
// thread that ran it or on the order, so a fit ends with the same numbers to the last bit on any
// number of threads.
class TrialPool {
public:
    using Job = std::function<void(std::size_t, AppState&)>;

    explicit TrialPool(int threads) {
        const int count = std::max(1, threads);
        for (int i = 0; i < count; ++i) states_.push_back(std::make_unique<AppState>());
        for (int i = 1; i < count; ++i) workers_.emplace_back([this, i] { work(static_cast<std::size_t>(i)); });
    }
    TrialPool(const TrialPool&) = delete;
    TrialPool& operator=(const TrialPool&) = delete;
    ~TrialPool() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& worker : workers_) worker.join();
    }

    // job(i, state) for every i below count, each on one thread with that thread's state.
    void run(std::size_t count, const Job& job) {
        if (workers_.empty() || count < 2) {
            for (std::size_t i = 0; i < count; ++i) job(i, *states_[0]);
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            job_ = &job;
            count_ = count;
            next_ = 0;
            busy_ = workers_.size();
            ++generation_;
        }
        wake_.notify_all();
        drain(*states_[0]);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        job_ = nullptr;
    }

private:
    void drain(AppState& state) {
        for (;;) {
            std::size_t i = 0;
            {
                const std::lock_guard lock(mutex_);
                if (next_ >= count_) return;
                i = next_++;
            }
            (*job_)(i, state);
        }
    }

    void work(std::size_t slot) {
        std::size_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
                if (stopping_) return;
                seen = generation_;
            }
            drain(*states_[slot]);
            {
                const std::lock_guard lock(mutex_);
                --busy_;
            }
            done_.notify_one();
        }
    }

    std::vector<std::unique_ptr<AppState>> states_;  // one per thread, the fit's own first
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const Job* job_ = nullptr;
    std::size_t count_ = 0, next_ = 0, busy_ = 0, generation_ = 0;
    bool stopping_ = false;
};

// The threads a fit runs its trials on: one per core, a few at most.
int trialThreads(int asked) {
    if (asked > 0) return asked;
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// The residuals of one target at x: simulated minus measured, in units of `scale`. False where the
// simulation refuses x.
bool targetResiduals(const TargetPlan& plan, const std::vector<Prepared>& params, double scale,
                     const double* x, AppState& work, std::vector<double>& r) {
    const ExperimentalSettings settings = withValues(plan.target->experimental, params, x);
    std::optional<FitTarget> copy;
    const FitTarget& target = trialTarget(*plan.target, params, x, copy);
    std::vector<double> simulated;
    if (simulateAt(target, plan.sweep, settings, plan.points, work, simulated)) return false;
    r.resize(plan.points.size());
    for (std::size_t i = 0; i < plan.points.size(); ++i)
        r[i] = (simulated[i] - plan.target->currents[plan.points[i]]) / scale;
    return true;
}

// The residuals of one target, simulated minus measured in units of `scale`, and their Jacobian
// by central differences with the steps of Ceres's own numeric differentiation: 2P trial runs
// for P parameters, run side by side on the pool. The solver asks for the Jacobian at the very
// point whose residuals it has just had; those are kept and not simulated again.
class TargetCost : public ceres::CostFunction {
public:
    TargetCost(const TargetPlan& plan, const std::vector<Prepared>& params, double scale,
               const std::function<bool()>& cancelled, TrialPool& pool)
        : plan_(plan), params_(params), scale_(scale), cancelled_(cancelled), pool_(pool) {
        mutable_parameter_block_sizes()->push_back(static_cast<int>(params.size()));
        set_num_residuals(static_cast<int>(plan.points.size()));
    }

    bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override {
        if (cancelled_ && cancelled_()) return false;
        const double* x = parameters[0];
        const std::size_t P = params_.size();
        const std::size_t m = plan_.points.size();
        const bool known = !lastX_.empty() && std::equal(lastX_.begin(), lastX_.end(), x);
        const bool jacobian = jacobians && jacobians[0];

        // Trial 0 is x itself (unless known), then x + δj and x − δj for each parameter j.
        const std::size_t trials = 1 + (jacobian ? 2 * P : 0);
        std::vector<double> deltas(P, 0.0);
        for (std::size_t j = 0; j < P; ++j)
            deltas[j] = std::max(std::sqrt(std::numeric_limits<double>::epsilon()), std::fabs(x[j]) * 1e-6);
        std::vector<std::vector<double>> out(trials);
        std::vector<char> ok(trials, 0);
        pool_.run(trials, [&](std::size_t t, AppState& work) {
            if (t == 0 && known) return;
            std::vector<double> at(x, x + P);
            if (t > 0) {
                const std::size_t j = (t - 1) / 2;
                at[j] = t % 2 == 1 ? x[j] + deltas[j] : x[j] - deltas[j];
            }
            ok[t] = residualsAt(at.data(), work, out[t]) ? 1 : 0;
        });

        if (known) {
            out[0] = lastResiduals_;
        } else {
            if (!ok[0]) return false;
            lastX_.assign(x, x + P);
            lastResiduals_ = out[0];
        }
        std::copy(out[0].begin(), out[0].end(), residuals);
        if (!jacobian) return true;
        for (std::size_t t = 1; t < trials; ++t)
            if (!ok[t]) return false;
        for (std::size_t j = 0; j < P; ++j) {
            const double oneOverDelta = 1.0 / deltas[j] / 2;
            const std::vector<double>& plus = out[2 * j + 1];
            const std::vector<double>& minus = out[2 * j + 2];
            for (std::size_t i = 0; i < m; ++i) jacobians[0][i * P + j] = (plus[i] - minus[i]) * oneOverDelta;
        }
        return true;
    }

private:
    bool residualsAt(const double* x, AppState& work, std::vector<double>& r) const {
        return targetResiduals(plan_, params_, scale_, x, work, r);
    }

    const TargetPlan& plan_;
    const std::vector<Prepared>& params_;
    double scale_;
    const std::function<bool()>& cancelled_;
    TrialPool& pool_;
    mutable std::vector<double> lastX_, lastResiduals_;  // the latest point simulated, and its residuals
};

class ProgressReporter : public ceres::IterationCallback {
public:
    explicit ProgressReporter(const FitCallbacks& callbacks) : callbacks_(callbacks) {}
    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override {
        if (callbacks_.progress)
            callbacks_.progress({summary.iteration, summary.cost, summary.cumulative_time_in_seconds});
        if (callbacks_.cancelled && callbacks_.cancelled()) return ceres::SOLVER_ABORT;
        return ceres::SOLVER_CONTINUE;
    }

private:
    const FitCallbacks& callbacks_;
};

// The 95 % point of chi-square with one degree of freedom.
constexpr double kChiSquare95 = 3.841;

// The standard errors from the curvature at the optimum describe the cost near it alone. Where
// the cost levels off, as it does in a rate constant beyond the rates the scan can probe, they
// may be small while values far off fit the curves as well. So each parameter is moved alone to
// each of its bounds that lies farther than the width beyond which an error counts as not
// determined (a decade, or half its range, as the curvature's errors are judged), the others
// held, and the rise of the sum of squares there is read in units of the residual variance: a
// change of chi-square. A rise of at most 3.84, the 95 % point of chi-square with one degree of
// freedom, leaves that bound inside the 95 % confidence interval (with the others fitted anew
// the cost would rise less still): the interval runs out to the end of the range, and the
// curves fix at most one side of the parameter. Such a parameter is not determined. A bound
// the simulation refuses says nothing. False where the fit was cancelled meanwhile.
bool markLevelCosts(const std::vector<TargetPlan>& plans, const std::vector<Prepared>& params, double scale,
                    const std::vector<double>& x, double ssr, double variance, TrialPool& pool,
                    const std::function<bool()>& cancelled, std::vector<bool>& undetermined) {
    struct Probe {
        std::size_t parameter;
        std::vector<double> at;
    };
    std::vector<Probe> probes;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (undetermined[i]) continue;
        const Prepared& p = params[i];
        const double lo = toInternal(p, p.lower);
        const double hi = toInternal(p, p.upper);
        const double width = p.kind.logarithmic ? 1.0 : 0.5 * hi - 0.5 * lo;
        for (const double bound : {lo, hi}) {
            if (std::fabs(bound - x[i]) <= width) continue;
            Probe probe{i, x};
            probe.at[i] = bound;
            probes.push_back(std::move(probe));
        }
    }
    std::vector<double> rise(probes.size(), std::numeric_limits<double>::quiet_NaN());
    pool.run(probes.size(), [&](std::size_t k, AppState& work) {
        if (cancelled && cancelled()) return;
        double squares = 0.0;
        std::vector<double> r;
        for (const auto& plan : plans) {
            if (!targetResiduals(plan, params, scale, probes[k].at.data(), work, r)) return;
            for (double v : r) squares += v * v;
        }
        rise[k] = squares - ssr;
    });
    if (cancelled && cancelled()) return false;
    for (std::size_t k = 0; k < probes.size(); ++k)
        if (rise[k] <= kChiSquare95 * variance) undetermined[probes[k].parameter] = true;
    return true;
}

// Around a closed cycle of reversible steps one constant follows from the others, and the
// engine derives it on every run: a fitted constant of the other steps carries it along. The
// derived one itself cannot be fitted. Which one it is depends on the steps and on which
// constants are typed (the fitted ones count as typed), not on their values, so it is found on a
// copy whose constants all agree (every E0 0 V, every K 1).
Verdict checkDerivedConstants(const FitRequest& request, const std::vector<Prepared>& params) {
    if (!anyWritten(params)) return std::nullopt;
    for (const auto& t : request.targets) {
        ReactionScheme scheme;
        if (writtenScheme(t.mechanism, scheme)) continue;  // the run at the starting values says why
        for (const Prepared& p : params)
            if (!p.kind.row) setSchemeParameter(scheme, p.kind.name, p.start);
        for (SchemeStep& step : scheme.steps) {
            step.E0 = 0.0;
            step.K = 1.0;
            step.byK = true;
            step.kf = step.kb = 1.0;
        }
        std::vector<DerivedConstant> derived;
        if (closeCycles(scheme, 1.0, derived)) continue;
        for (const DerivedConstant& d : derived) {
            const std::string k = std::to_string(d.step + 1);
            std::string steps;
            for (int c : d.cycle) steps += (steps.empty() ? "" : ", ") + std::to_string(c + 1);
            for (const Prepared& p : params)
                if (p.kind.name == "E0." + k || p.kind.name == "K." + k || p.kind.name == "kb." + k)
                    return refuse(
                        "Fit " + p.kind.name + " (" + p.kind.label + "): the cycle of steps " + steps +
                        " fixes it from the other constants around it, all of them typed or fitted; "
                        "fit one of those instead, leaving " +
                        p.kind.name + " untyped so that it follows them.");
        }
    }
    return std::nullopt;
}

// The residuals' unit: the largest measured current among the points that count, so that the
// solver's tolerances mean the same for nanoamperes and milliamperes.
double residualScale(const std::vector<TargetPlan>& plans) {
    double scale = 0.0;
    for (const auto& plan : plans)
        for (std::size_t j : plan.points) scale = std::max(scale, std::fabs(plan.target->currents[j]));
    return scale;
}

// The refusal of a fit whose sum of squares at x is not a finite number, naming the parameters
// and their values there ("starting values" or "fitted values").
std::string unmeasurableCost(const std::vector<Prepared>& params, const std::vector<double>& x,
                             const std::string& which) {
    std::string values;
    for (std::size_t i = 0; i < params.size(); ++i)
        values += (values.empty() ? "" : ", ") + params[i].kind.name + " = " +
                  formatBrief(toValue(params[i], x[i]));
    return "Fit: at the " + which + " (" + values +
           ") the simulated currents lie so far from the measured ones that the sum of the squared "
           "differences is not a finite number;";
}

// Validates the request and turns it into plans, the parameters with their bounds, or a refusal.
Verdict prepare(const FitRequest& request, std::vector<Prepared>& params, std::vector<TargetPlan>& plans) {
    if (request.targets.empty())
        return refuse("Fit: there is no curve to fit; simulate or import one first.");
    if (request.parameters.empty())
        return refuse(
            "Fit: nothing to fit; choose at least one parameter (Eze1, ks1, alph1, D1, C1, kf1, Keq1, Cdl, "
            "Ru, ARE ...).");
    if (request.maxIterations < 1)
        return refuse("Fit: the iteration limit " + std::to_string(request.maxIterations) +
                      " must be at least 1.");
    if (!(request.maxSeconds > 0.0) || !std::isfinite(request.maxSeconds))
        return refuse("Fit: the time limit " + formatBrief(request.maxSeconds) +
                      " s must be a number greater than 0.");

    for (const auto& p : request.parameters) {
        const auto kind = kindOf(p.name, request.mechanism);
        if (!kind) return refuse("Fit: " + quotedText(p.name) + " is not a parameter that can be fitted.");
        for (const auto& q : params)
            if (q.kind.name == kind->name) return refuse("Fit " + p.name + ": named twice.");
        for (const auto& t : request.targets) {
            if (mechanismUses(t.mechanism, p.name)) continue;
            if (!kind->row)
                return refuse("Fit " + p.name + " (" + kind->label +
                              "): " + *writtenUnused(t.mechanism, p.name, t.name) + ".");
            return refuse("Fit " + p.name + " (" + kind->label + "): the mechanism of " + t.name +
                          " does not use it" +
                          (writtenChosen(t.mechanism)
                               ? std::string("; a written mechanism's parameters go by its own names (E0.1, "
                                             "ks.1, kf.2, D.A ...)")
                               : std::string()) +
                          ".");
        }
        double start = 0.0;
        if (p.start) {
            start = *p.start;
        } else {
            // The Experimental dialog reads the number a text starts with; a written mechanism's
            // values are whole numbers.
            const std::string text = fitParameterText(request.dialog, request.mechanism, p.name);
            const auto read = kind->row ? readLeadingNumber(text) : readWholeNumber(text, '.');
            if (!read)
                return refuse("Fit " + p.name + " (" + kind->label +
                              "): the starting value is not a number.");
            start = *read;
        }
        // Typed in the dialog or in the Fit dialog's start box (which shows the dialog's text).
        if (start == 0.0 && typicalCellValue(p.name)) start = *typicalCellValue(p.name);
        if (!std::isfinite(start))
            return refuse("Fit " + p.name + " (" + kind->label + "): the starting value is not a number.");
        if (kind->logarithmic && !(start > 0.0))
            return refuse("Fit " + p.name + " (" + kind->label + "): the starting value " +
                          formatBrief(start) +
                          " must be greater than 0, as it is fitted on a logarithmic scale.");
        const auto [defLo, defHi] = defaultFitBounds(p.name, start);
        // Bounds the user did not type are no fault of theirs: a start so far out that its
        // default bounds leave the range of a number, or round to the start itself, is.
        const bool defaultLowBad =
            !p.lower && (!std::isfinite(defLo) || (kind->logarithmic && !(defLo > 0.0)));
        const bool defaultHighBad = !p.upper && !std::isfinite(defHi);
        const bool defaultsCollapse = !p.lower && !p.upper && !(defLo < defHi);
        if (defaultLowBad || defaultHighBad || defaultsCollapse)
            return refuse("Fit " + p.name + " (" + kind->label + "): the starting value " +
                          formatBrief(start) +
                          " lies too far out to fit from within default bounds; type a starting value "
                          "nearer the expected one, or bounds.");
        const double lo = p.lower.value_or(defLo);
        const double hi = p.upper.value_or(defHi);
        if (!std::isfinite(lo) || !std::isfinite(hi))
            return refuse("Fit " + p.name + " (" + kind->label + "): the bounds must be numbers.");
        if (!(lo < hi))
            return refuse("Fit " + p.name + " (" + kind->label + "): the lower bound " + formatBrief(lo) +
                          " must lie below the upper bound " + formatBrief(hi) + ".");
        if (kind->logarithmic && !(lo > 0.0))
            return refuse("Fit " + p.name + " (" + kind->label + "): the lower bound " + formatBrief(lo) +
                          " must be greater than 0, as it is fitted on a logarithmic scale.");
        if (start < lo || start > hi)
            return refuse("Fit " + p.name + " (" + kind->label + "): the starting value " +
                          formatBrief(start) + " lies outside the bounds " + formatBrief(lo) + " to " +
                          formatBrief(hi) + ".");
        params.push_back({*kind, lo, hi, start});
    }
    if (auto refusal = checkDerivedConstants(request, params)) return refusal;

    double lowE = -std::numeric_limits<double>::infinity();
    double highE = std::numeric_limits<double>::infinity();
    if (request.window) {
        lowE = std::min(request.window->first, request.window->second);
        highE = std::max(request.window->first, request.window->second);
        if (!std::isfinite(lowE) || !std::isfinite(highE) || lowE == highE)
            return refuse("Fit window: E1 and E2 must be two different potentials.");
    }

    std::size_t total = 0;
    for (const auto& t : request.targets) {
        auto sweep = measuredSweep(t);
        if (auto* refusal = std::get_if<Refusal>(&sweep)) return *refusal;
        TargetPlan plan{&t, std::get<MeasuredSweep>(sweep), {}};
        for (std::size_t j = 0; j < t.potentials.size(); ++j)
            if (t.potentials[j] >= lowE && t.potentials[j] <= highE) plan.points.push_back(j);
        if (plan.points.size() < kMinFitPoints)
            return refuse("Fit: " + t.name + " has " + std::to_string(plan.points.size()) + " point" +
                          (plan.points.size() == 1 ? "" : "s") +
                          (request.window ? " inside the fit window" : "") + "; at least " +
                          std::to_string(kMinFitPoints) + " are needed.");
        total += plan.points.size();
        plans.push_back(std::move(plan));
    }
    const auto hasCurrent = [](const TargetPlan& plan) {
        return std::any_of(plan.points.begin(), plan.points.end(),
                           [&plan](std::size_t j) { return plan.target->currents[j] != 0.0; });
    };
    if (std::none_of(plans.begin(), plans.end(), hasCurrent))
        return refuse("Fit: every measured current is 0; there is nothing to fit to.");
    // A current that does not change (beyond the rounding of its last digits) has nothing to
    // fit to either, and no R2 to judge a fit by.
    double lowI = std::numeric_limits<double>::infinity();
    double highI = -lowI;
    for (const auto& plan : plans)
        for (std::size_t j : plan.points) {
            lowI = std::min(lowI, plan.target->currents[j]);
            highI = std::max(highI, plan.target->currents[j]);
        }
    if (highI - lowI <= 1e-12 * std::max(std::fabs(lowI), std::fabs(highI)))
        return refuse("Fit: every measured current is " + formatBrief(highI) +
                      " A; a current that does not change has nothing to fit to.");
    if (total <= params.size())
        return refuse("Fit: " + std::to_string(total) + " points cannot fix " +
                      std::to_string(params.size()) + " parameters; fit fewer parameters or more points.");

    // The starting point must run, and its cost be a number: a failure there is the user's to
    // mend, not a failed trial.
    std::vector<double> x;
    for (const auto& p : params) x.push_back(toInternal(p, p.start));
    const auto work = std::make_unique<AppState>();  // on the heap: it holds the curve store
    const double scale = residualScale(plans);
    double squares = 0.0;
    std::vector<double> out;
    for (const auto& plan : plans) {
        std::optional<FitTarget> copy;
        if (auto refusal =
                simulateAt(trialTarget(*plan.target, params, x.data(), copy), plan.sweep,
                           withValues(plan.target->experimental, params, x.data()), plan.points, *work, out))
            return refuse("Fit, " + plan.target->name + " at the starting values: " + refusal->message);
        for (std::size_t i = 0; i < plan.points.size(); ++i) {
            const double r = (out[i] - plan.target->currents[plan.points[i]]) / scale;
            squares += r * r;
        }
    }
    // In amperes too, as the root mean square of the residuals. The solver takes only steps that
    // lower the cost, so a fit that starts finite ends finite.
    if (!std::isfinite(scale * std::sqrt(squares / static_cast<double>(total))))
        return refuse(unmeasurableCost(params, x, "starting values") +
                      " choose starting values nearer the curves.");
    return std::nullopt;
}

}  // namespace

// ---- Public helpers --------------------------------------------------------------------------

std::string exactText(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string* fitParameterField(ExperimentalSettings& e, const std::string& name) {
    const ParameterRow* row = findRow(name);
    return row ? &row->text(e, row->index) : nullptr;
}

std::string fitParameterText(const ExperimentalSettings& e, const std::string& name) {
    ExperimentalSettings copy = e;
    const std::string* field = fitParameterField(copy, name);
    return field ? *field : std::string();
}

std::string fitParameterText(const ExperimentalSettings& e, const MechanismSettings& m,
                             const std::string& name) {
    if (findRow(name) || !isSchemeParameterName(name)) return fitParameterText(e, name);
    // The value typed last counts, as the reading of the dialog sets them in turn.
    for (auto it = m.mechanismValues.rbegin(); it != m.mechanismValues.rend(); ++it)
        if (it->first == name) return it->second;
    ReactionScheme scheme;
    if (writtenScheme(m, scheme)) return {};
    const auto value = schemeParameter(scheme, name);
    return value ? exactText(*value) : std::string();
}

bool setFitParameterText(ExperimentalSettings& e, MechanismSettings& m, const std::string& name,
                         const std::string& text) {
    if (std::string* field = fitParameterField(e, name)) {
        *field = text;
        return true;
    }
    if (!isSchemeParameterName(name)) return false;
    std::erase_if(m.mechanismValues, [&](const auto& typed) { return typed.first == name; });
    m.mechanismValues.emplace_back(name, text);
    return true;
}

std::optional<ParameterKind> fitParameterKind(const std::string& name) {
    const auto kind = kindOf(name);
    if (!kind) return std::nullopt;
    return ParameterKind{kind->name, kind->label, kind->logarithmic};
}

std::optional<ParameterKind> fitParameterKind(const std::string& name, const MechanismSettings& mechanism) {
    const auto kind = kindOf(name, mechanism);
    if (!kind || (!kind->row && writtenUnused(mechanism, name))) return std::nullopt;
    return ParameterKind{kind->name, kind->label, kind->logarithmic};
}

const std::vector<std::string>& fitParameterNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& row : parameterRows()) n.push_back(row.name);
        return n;
    }();
    return names;
}

bool mechanismUses(const MechanismSettings& mechanism, const std::string& name) {
    const ParameterRow* row = findRow(name);
    if (!row) return isSchemeParameterName(name) && !writtenUnused(mechanism, name);
    if (writtenChosen(mechanism)) return row->group == 'x';
    const auto state = std::make_unique<AppState>();
    readTechniqueAndMechanism(mechanism, *state);
    const AppState& counts = *state;
    const auto k = static_cast<int>(row->index);
    switch (row->group) {
        case 'e':
            return k <= counts.electronTransferCount;
        case 'h':
            return k <= counts.homogeneousCount;
        case 's':
            return k <= counts.speciesCount;
        default:
            return true;
    }
}

std::pair<double, double> defaultFitBounds(const std::string& name, double start) {
    const std::string prefix = writtenPrefix(name);
    if (!prefix.empty()) {
        if (prefix == "E0") return {start - 0.5, start + 0.5};
        if (prefix == "alpha") return {std::min(0.01, start), std::max(0.99, start)};
        const double decades = prefix == "D" || prefix == "C" ? 1e3 : 1e6;
        return {start / decades, start * decades};
    }
    const ParameterRow* row = findRow(name);
    if (!row) return {start, start};
    if (row->name.starts_with("Eze")) return {start - 0.5, start + 0.5};
    if (row->name.starts_with("alph")) return {std::min(0.01, start), std::max(0.99, start)};
    // The small lower bounds of the cell stand for "none": a fit that ends there found no ohmic
    // drop, or no charging current, in the curves.
    const double given = start > 0.0 ? start : std::numeric_limits<double>::infinity();
    if (row->name == "Cdl") return {std::min(1e-9, given), std::max(1e-2, start)};
    if (row->name == "Ru") return {std::min(1e-2, given), std::max(1e6, start)};
    // Rate and equilibrium constants may lie anywhere over many decades; D, C and the area
    // are known to within a few.
    const bool wide =
        row->name.starts_with("ks") || row->name.starts_with("kf") || row->name.starts_with("Keq");
    const double decades = wide ? 1e6 : 1e3;
    return {start / decades, start * decades};
}

std::variant<MeasuredSweep, Refusal> measuredSweep(const FitTarget& t) {
    const std::size_t n = t.potentials.size();
    if (t.currents.size() != n)
        return refusalOf("Fit: " + t.name + " has " + std::to_string(n) + " potentials but " +
                         std::to_string(t.currents.size()) + " currents.");
    if (!t.times.empty() && t.times.size() != n)
        return refusalOf("Fit: " + t.name + " has " + std::to_string(n) + " potentials but " +
                         std::to_string(t.times.size()) + " times.");
    for (std::size_t j = 0; j < n; ++j)
        if (!std::isfinite(t.potentials[j]) || !std::isfinite(t.currents[j]) ||
            (!t.times.empty() && !std::isfinite(t.times[j])))
            return refusalOf("Fit: point " + std::to_string(j + 1) + " of " + t.name + " is not a number.");
    if (n < kMinFitPoints)
        return refusalOf("Fit: " + t.name + " has " + std::to_string(n) + " point" + (n == 1 ? "" : "s") +
                         "; at least " + std::to_string(kMinFitPoints) + " are needed.");
    for (std::size_t j = 1; j < t.times.size(); ++j)
        if (t.times[j] < t.times[j - 1])
            return refusalOf("Fit: the time of " + t.name + " runs backwards at point " + std::to_string(j + 1) +
                             " (from " + formatBrief(t.times[j - 1]) + " s to " + formatBrief(t.times[j]) +
                             " s); the points must be in the order they were measured.");

    const auto lowIt = std::min_element(t.potentials.begin(), t.potentials.end());  // first occurrences
    const auto highIt = std::max_element(t.potentials.begin(), t.potentials.end());
    const double span = *highIt - *lowIt;
    // The typical step between measured points, and a jump: a step ten times that and a
    // twentieth of the span at least.
    std::vector<double> steps;
    for (std::size_t j = 1; j < n; ++j) steps.push_back(std::fabs(t.potentials[j] - t.potentials[j - 1]));
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
    const double typical = steps[steps.size() / 2];
    for (std::size_t j = 1; j < n; ++j) {
        const double jump = std::fabs(t.potentials[j] - t.potentials[j - 1]);
        if (jump > 10.0 * typical && jump > 0.05 * span)
            return refusalOf("Fit: the potential of " + t.name + " jumps from " + formatBrief(t.potentials[j - 1]) +
                             " V to " + formatBrief(t.potentials[j]) + " V at point " + std::to_string(j + 1) +
                             "; a scan is simulated as a sweep at a steady rate, so fit the points on either "
                             "side of the jump as two curves.");
    }

    // Wiggles of measured potentials smaller than two typical steps, or than a fiftieth of the
    // span, are no turns (nor, in a curve of a few points, anything short of a quarter of it).
    int direction = 0;
    const std::vector<std::size_t> turns = turnsOf(
        t.potentials, std::min(std::max(2.0 * typical, 0.02 * span), 0.25 * span), 2.0 * typical, direction);
    if (direction == 0)
        return refusalOf(
            "Fit: the potentials of " + t.name +
            " do not sweep; a curve needs at least three points on its way from the start potential.");
    const bool explicitOnly =
        t.mechanism.technique == Technique::LSV && t.mechanism.engine == LsvEngine::Explicit;

    // One sweep out and part or all of the way back, as the program runs a single or cyclic scan.
    MeasuredSweep sweep;
    sweep.start = t.potentials[0];
    const double sign = direction;
    if (turns.size() <= 1) {
        // The vertex is the first occurrence of the extreme the scan first runs towards.
        sweep.vertexIndex = static_cast<std::size_t>((sign > 0.0 ? highIt : lowIt) - t.potentials.begin());
        sweep.vertex = t.potentials[sweep.vertexIndex];
        const double range = std::fabs(sweep.vertex - sweep.start);
        bool fits = sweep.vertexIndex >= 2 && sign * (sweep.vertex - sweep.start) > 0.0;
        if (fits) {
            sweep.step = range / static_cast<double>(sweep.vertexIndex);
            sweep.cyclic = sweep.vertexIndex + 1 < n;
            const std::size_t capacity =
                sweep.cyclic || explicitOnly ? kMaxSweepPoints : kMaxSingleSweepPoints;
            if (sweep.vertexIndex + 1 > capacity) sweep.step = range / static_cast<double>(capacity - 1);
            // Neither the way out nor the way back runs beyond the start.
            for (std::size_t j = 1; j < n && fits; ++j)
                if (sign * (t.potentials[j] - sweep.start) < -0.5 * sweep.step) fits = false;
        }
        if (fits) {
            if (!t.times.empty()) {
                const double path = range + (sweep.cyclic ? std::fabs(sweep.vertex - t.potentials.back()) : 0.0);
                const double duration = t.times.back() - t.times.front();
                if (!(duration > 0.0))
                    return refusalOf("Fit: the times of " + t.name + " do not advance; the scan rate cannot be "
                                     "read from them.");
                sweep.scanRate = path / duration;
            }
            return sweep;
        }
    }

    if (turns.empty())  // a sweep with too few points on its way out
        return refusalOf(
            "Fit: the potentials of " + t.name +
            " do not sweep; a curve needs at least three points on its way from the start potential.");
    // Otherwise a scan through the turns: from the start (which need not be a vertex) through
    // each turn to the last point (which need not be the start), cycle after cycle.
    sweep = MeasuredSweep{};
    sweep.start = t.potentials[0];
    sweep.turns = turns;
    sweep.vertices.push_back(t.potentials[0]);
    for (std::size_t j : turns) sweep.vertices.push_back(t.potentials[j]);
    if (turns.back() + 1 < n) sweep.vertices.push_back(t.potentials.back());
    double path = 0.0;
    for (std::size_t k = 1; k < sweep.vertices.size(); ++k) path += std::fabs(sweep.vertices[k] - sweep.vertices[k - 1]);
    // The mean measured step (a point written twice, as at a turn, is no step); finer spacing is
    // simulated at the finest step a curve holds, leaving room for each turn, listed twice, and
    // each leg's shorter last step.
    const auto moves = std::count_if(steps.begin(), steps.end(), [](double d) { return d > 0.0; });
    const double room = static_cast<double>(kMaxPoints) - 10.0 - 2.0 * static_cast<double>(sweep.vertices.size());
    sweep.step = std::max(path / static_cast<double>(moves), path / room);
    sweep.vertex = sweep.vertices[1];
    sweep.vertexIndex = turns.front();
    if (explicitOnly)
        return refusalOf("Fit: the potentials of " + t.name + " turn " + std::to_string(turns.size()) +
                         " times or pass their start, and only the implicit engine runs such a scan; choose "
                         "Automatic or Implicit in the Mechanism dialog.");
    if (!t.times.empty()) {
        const double duration = t.times.back() - t.times.front();
        if (!(duration > 0.0))
            return refusalOf("Fit: the times of " + t.name + " do not advance; the scan rate cannot be read "
                             "from them.");
        sweep.scanRate = path / duration;
    }
    return sweep;
}

std::variant<std::vector<double>, Refusal> simulateAtMeasured(const FitTarget& target,
                                                              const ExperimentalSettings& settings) {
    auto sweep = measuredSweep(target);
    if (auto* refusal = std::get_if<Refusal>(&sweep)) return *refusal;
    const auto work = std::make_unique<AppState>();
    std::vector<double> out;
    if (auto refusal = simulateAt(target, std::get<MeasuredSweep>(sweep), settings, {}, *work, out))
        return *refusal;
    return out;
}

Verdict checkFitRequest(const FitRequest& request) {
    std::vector<Prepared> params;
    std::vector<TargetPlan> plans;
    return prepare(request, params, plans);
}

// ---- The fit ---------------------------------------------------------------------------------

std::variant<FitOutcome, Refusal> fitCurves(const FitRequest& request, const FitCallbacks& callbacks) {
    std::vector<Prepared> params;
    std::vector<TargetPlan> plans;
    if (auto refusal = prepare(request, params, plans)) return *refusal;

    // Residuals in units of the largest measured current.
    const double scale = residualScale(plans);
    double sum = 0.0;  // of the currents in units of `scale`
    std::size_t m = 0;
    for (const auto& plan : plans) m += plan.points.size();
    for (const auto& plan : plans)
        for (std::size_t j : plan.points) sum += plan.target->currents[j] / scale;
    const auto P = static_cast<int>(params.size());

    std::vector<double> x;
    for (const auto& p : params) x.push_back(toInternal(p, p.start));

    ceres::Problem::Options problemOptions;
    problemOptions.cost_function_ownership = ceres::TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    // More threads than the trials of one Jacobian would have nothing to do.
    TrialPool pool(std::min(trialThreads(request.threads), 2 * P + 1));
    for (const auto& plan : plans)
        problem.AddResidualBlock(new TargetCost(plan, params, scale, callbacks.cancelled, pool), nullptr,
                                 x.data());
    for (int i = 0; i < P; ++i) {
        const auto& p = params[static_cast<std::size_t>(i)];
        problem.SetParameterLowerBound(x.data(), i, toInternal(p, p.lower));
        problem.SetParameterUpperBound(x.data(), i, toInternal(p, p.upper));
    }

    ProgressReporter reporter(callbacks);
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_QR;
    options.max_num_iterations = request.maxIterations;
    options.max_solver_time_in_seconds = request.maxSeconds;
    options.function_tolerance = 1e-10;
    options.parameter_tolerance = 1e-10;
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    options.callbacks.push_back(&reporter);
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);

    FitOutcome outcome;
    if ((callbacks.cancelled && callbacks.cancelled()) || summary.termination_type == ceres::USER_FAILURE) {
        outcome.cancelled = true;
        return outcome;
    }
    if (summary.termination_type == ceres::FAILURE && summary.iterations.empty())
        return refusalOf("Fit: the solver could not start: " + summary.message);
    outcome.converged = summary.termination_type == ceres::CONVERGENCE;
    outcome.iterations = static_cast<int>(summary.iterations.size()) - 1;
    outcome.seconds = summary.iterations.empty() ? 0.0 : summary.iterations.back().cumulative_time_in_seconds;
    // The solver ends without convergence only at one of the limits, which it checks after each
    // iteration in this order; it keeps the best values found by then.
    if (summary.termination_type == ceres::NO_CONVERGENCE) {
        if (outcome.seconds >= request.maxSeconds)
            outcome.limit = FitLimit::Seconds;
        else if (outcome.iterations >= request.maxIterations)
            outcome.limit = FitLimit::Iterations;
    }

    // Residuals and Jacobian at the optimum (in the fitted scales: log10 for the logarithmic ones).
    double cost = 0.0;
    std::vector<double> residuals;
    ceres::CRSMatrix crs;
    const bool haveJacobian =
        problem.Evaluate(ceres::Problem::EvaluateOptions(), &cost, &residuals, nullptr, &crs);
    // A Cancel pressed after the last iteration fails these runs: still nothing to use.
    const auto cancelledNow = [&callbacks] { return callbacks.cancelled && callbacks.cancelled(); };
    if (!haveJacobian) {
        // A trial next to the optimum was refused: the values stand, their errors are unknown.
        const bool haveResiduals =
            problem.Evaluate(ceres::Problem::EvaluateOptions(), &cost, &residuals, nullptr, nullptr);
        if (!haveResiduals && !cancelledNow())
            return refusalOf(
                "Fit: the simulation refused the fitted values; try other starting values or bounds.");
    }
    if (cancelledNow()) {
        outcome.cancelled = true;
        return outcome;
    }
    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(residuals.size()), P);
    if (haveJacobian)
        for (int r = 0; r < crs.num_rows; ++r)
            for (int k = crs.rows[static_cast<std::size_t>(r)]; k < crs.rows[static_cast<std::size_t>(r) + 1];
                 ++k)
                J(r, crs.cols[static_cast<std::size_t>(k)]) = crs.values[static_cast<std::size_t>(k)];

    double ssr = 0.0;
    for (double r : residuals) ssr += r * r;
    // Kept from a start whose cost is finite (above), and checked all the same.
    if (!std::isfinite(scale * std::sqrt(ssr / static_cast<double>(m))))
        return refusalOf(unmeasurableCost(params, x, "fitted values") + " nothing of the fit is kept.");
    const double dof = static_cast<double>(m) - P;
    const double variance = ssr / dof;  // residual variance, in scaled units

    // Covariance s²(JᵀJ)⁻¹ on the correlation scale, keeping only the directions the data fix.
    std::vector<bool> undetermined(static_cast<std::size_t>(P), !haveJacobian);
    Eigen::VectorXd norms = J.colwise().norm();
    const double largest = norms.size() ? norms.maxCoeff() : 0.0;
    for (int i = 0; i < P; ++i)
        if (!(norms(i) > 1e-9 * largest)) undetermined[static_cast<std::size_t>(i)] = true;
    std::vector<int> kept;
    for (int i = 0; i < P; ++i)
        if (!undetermined[static_cast<std::size_t>(i)]) kept.push_back(i);
    const auto K = static_cast<Eigen::Index>(kept.size());
    Eigen::MatrixXd cov = Eigen::MatrixXd::Zero(P, P);
    if (K > 0) {
        Eigen::MatrixXd Jk(J.rows(), K);
        for (Eigen::Index c = 0; c < K; ++c)
            Jk.col(c) = J.col(kept[static_cast<std::size_t>(c)]) / norms(kept[static_cast<std::size_t>(c)]);
        const Eigen::MatrixXd M = Jk.transpose() * Jk;  // unit diagonal
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(M);
        const Eigen::VectorXd& lambda = eigen.eigenvalues();
        const Eigen::MatrixXd& V = eigen.eigenvectors();
        Eigen::MatrixXd inverse = Eigen::MatrixXd::Zero(K, K);
        const double top = lambda.maxCoeff();
        for (Eigen::Index e = 0; e < K; ++e) {
            if (lambda(e) > 1e-12 * top) {
                inverse += V.col(e) * V.col(e).transpose() / lambda(e);
            } else {
                // A direction the curves do not see: every parameter with a share of it is not determined.
                for (Eigen::Index c = 0; c < K; ++c)
                    if (V(c, e) * V(c, e) > 0.01)
                        undetermined[static_cast<std::size_t>(kept[static_cast<std::size_t>(c)])] = true;
            }
        }
        for (Eigen::Index a = 0; a < K; ++a)
            for (Eigen::Index b = 0; b < K; ++b) {
                const int i = kept[static_cast<std::size_t>(a)];
                const int j = kept[static_cast<std::size_t>(b)];
                cov(i, j) = variance * inverse(a, b) / (norms(i) * norms(j));
            }
    }

    if (haveJacobian &&
        !markLevelCosts(plans, params, scale, x, ssr, variance, pool, callbacks.cancelled, undetermined)) {
        outcome.cancelled = true;
        return outcome;
    }

    outcome.dialog = withValues(request.dialog, params, x.data());
    outcome.mechanism = withWrittenValues(request.mechanism, params, x.data());
    for (int i = 0; i < P; ++i) {
        const auto& p = params[static_cast<std::size_t>(i)];
        FittedParameter f;
        f.name = p.kind.name;
        f.value = toValue(p, x[static_cast<std::size_t>(i)]);
        f.lower = p.lower;
        f.upper = p.upper;
        const double sigmaInternal = std::sqrt(std::max(0.0, cov(i, i)));
        const double lo = toInternal(p, p.lower);
        const double hi = toInternal(p, p.upper);
        const double xi = x[static_cast<std::size_t>(i)];
        // Half the width, which stays a number for bounds near the largest ones.
        const double halfWidth = 0.5 * hi - 0.5 * lo;
        f.atLowerBound = xi - lo <= 2e-6 * halfWidth;
        f.atBound = f.atLowerBound || hi - xi <= 2e-6 * halfWidth;
        // Known to within a factor of ten at best, or to no better than half its allowed range.
        const double limit = p.kind.logarithmic ? 1.0 : halfWidth;
        if (sigmaInternal > limit) undetermined[static_cast<std::size_t>(i)] = true;
        f.notDetermined = undetermined[static_cast<std::size_t>(i)];
        f.sigma = f.notDetermined
                      ? std::numeric_limits<double>::infinity()
                      : (p.kind.logarithmic ? f.value * std::log(10.0) * sigmaInternal : sigmaInternal);
        outcome.parameters.push_back(f);
    }
    outcome.correlationMatrix.assign(static_cast<std::size_t>(P),
                                     std::vector<double>(static_cast<std::size_t>(P),
                                                         std::numeric_limits<double>::quiet_NaN()));
    for (int i = 0; i < P; ++i)
        for (int j = 0; j < P; ++j)
            if (!undetermined[static_cast<std::size_t>(i)] && !undetermined[static_cast<std::size_t>(j)])
                outcome.correlationMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                    i == j ? 1.0 : cov(i, j) / std::sqrt(cov(i, i) * cov(j, j));
    for (int i = 0; i < P; ++i)
        for (int j = i + 1; j < P; ++j) {
            if (undetermined[static_cast<std::size_t>(i)] || undetermined[static_cast<std::size_t>(j)])
                continue;
            const double r = outcome.correlationMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            if (std::fabs(r) > 0.95)
                outcome.correlations.push_back({params[static_cast<std::size_t>(i)].kind.name,
                                                params[static_cast<std::size_t>(j)].kind.name, r});
        }

    // R2 in the units of the residuals, which keep currents near the largest numbers in range.
    const double mean = sum / static_cast<double>(m);
    double sst = 0.0;
    for (const auto& plan : plans)
        for (std::size_t j : plan.points) {
            const double d = plan.target->currents[j] / scale - mean;
            sst += d * d;
        }
    outcome.points = static_cast<int>(m);
    outcome.rms = scale * std::sqrt(ssr / static_cast<double>(m));
    if (sst > 0.0 && std::isfinite(sst) && std::isfinite(ssr)) outcome.r2 = 1.0 - ssr / sst;

    const auto work = std::make_unique<AppState>();
    for (const auto& plan : plans) {
        std::vector<double> fitted;
        std::optional<FitTarget> copy;
        if (simulateAt(trialTarget(*plan.target, params, x.data(), copy), plan.sweep,
                       withValues(plan.target->experimental, params, x.data()), {}, *work, fitted))
            fitted.assign(plan.target->potentials.size(), std::numeric_limits<double>::quiet_NaN());
        outcome.fittedCurrents.push_back(std::move(fitted));
    }
    return outcome;
}

}  // namespace ondrel
