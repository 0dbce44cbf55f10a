// _ondrel, the compiled half of the Python module: ondrel-sim's arguments carried out on a fresh
// state with the interpreter's lock released, the curve handed back as numpy arrays, and the fit
// of measured arrays. The Python half (ondrel/__init__.py) turns keywords into arguments.
#include <malloc.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/cli/cli.h"
#include "app/fit_table.h"
#include "fitting/fit.h"
#include "params/mechanism_text.h"

namespace py = pybind11;

namespace ondrel {
namespace {

// What one call of arguments left, in plain C++ so that it is made without the lock.
struct Run {
    int status = kCliDone;
    std::string output;  // the Result window's lines
    std::string errors;  // the messages, a refusal among them
    std::vector<double> potential, current, time;
    std::vector<std::pair<double, double>> peaks;  // (Ep, Ip) of the current curve
    std::string engine;
};

// The seconds from the start of the potential program at which each point of a stored curve is
// sampled: a measurement's own times where its file had them; a chronoamperogram's axis; a sweep
// moves by |ΔE| in |ΔE| / v (no time passes at a turn, listed twice); a pulse point is sampled at
// the end of its drop, one drop time after the last.
std::vector<double> sampleTimes(const AppState& s, int curve) {
    const CurveRecord& r = s.record(curve);
    const auto count = static_cast<std::size_t>(std::max(0, r.lastPoint - r.firstPoint + 1));
    if (!r.times.empty() && r.times.size() == count) return r.times;
    std::vector<double> t;
    if (r.settings.methodCode == kMethodCA) {
        for (int i = r.firstPoint; i <= r.lastPoint; ++i) t.push_back(s.X(i, curve));
        return t;
    }
    t.reserve(static_cast<std::size_t>(std::max(0, r.lastPoint - r.firstPoint + 1)));
    const CurveSettings& c = r.settings;
    double now = 0.0;
    for (int i = r.firstPoint; i <= r.lastPoint; ++i) {
        if (c.methodCode == kMethodLSV) {
            if (i > r.firstPoint && c.scanRate > 0.0)
                now += std::abs(s.X(i, curve) - s.X(i - 1, curve)) / c.scanRate;
        } else {
            now += c.dropTime;
        }
        t.push_back(now);
    }
    return t;
}

std::string engineName(const AppState& s, int curve) {
    const Int16 method = s.record(curve).settings.methodCode;
    if (method != kMethodLSV && method != kMethodCA && method != kMethodSWV && !s.pulseOnEngine) return "closed form";
    return s.engineUsed == kEngineImplicit ? "implicit" : "explicit";
}

// Carries the arguments out and keeps the current curve with its peaks. Needs no lock.
Run runArguments(const std::vector<std::string>& args) {
    Run run;
    std::ostringstream out, err;
    run.status = runCliCommands(args, out, err, [&run](const CliLeft& left) {
        const AppState& s = left.state;
        const int k = s.currentCurve;
        if (k < 1 || k > s.curveCount) return;
        const CurveRecord& r = s.record(k);
        for (int i = r.firstPoint; i <= r.lastPoint; ++i) {
            run.potential.push_back(s.X(i, k));
            run.current.push_back(s.Y(i, k));
        }
        run.time = sampleTimes(s, k);
        for (int p = 1; p <= s.peakCount && p <= kMaxPeaks; ++p)
            run.peaks.emplace_back(s.peakPotential(p, k), s.peakCurrent(p, k));
        if (!r.imported) run.engine = engineName(s, k);
    });
    run.output = out.str();
    run.errors = err.str();
    return run;
}

// A vector handed over to numpy without a copy: the array owns it.
py::array_t<double> toArray(std::vector<double>&& values) {
    auto* owned = new std::vector<double>(std::move(values));
    py::capsule free(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    return py::array_t<double>(static_cast<py::ssize_t>(owned->size()), owned->data(), free);
}

py::dict toDict(Run&& run) {
    py::dict d;
    d["status"] = run.status;
    d["output"] = run.output;
    d["errors"] = run.errors;
    d["potential"] = toArray(std::move(run.potential));
    d["current"] = toArray(std::move(run.current));
    d["time"] = toArray(std::move(run.time));
    d["peaks"] = run.peaks;
    d["engine"] = run.engine.empty() ? py::object(py::none()) : py::object(py::str(run.engine));
    return d;
}

py::dict runOnce(const std::vector<std::string>& args) {
    Run r;
    {
        py::gil_scoped_release unlocked;
        r = runArguments(args);
    }
    return toDict(std::move(r));
}

// Every list of arguments on its own state, `threads` at a time (0: one per core). Ctrl-C (a
// pending KeyboardInterrupt, looked for after each run of the calling thread) stops the runs not
// yet begun and is raised once those under way have ended.
py::list runMany(const std::vector<std::vector<std::string>>& calls, int threads) {
    std::vector<Run> runs(calls.size());
    bool interrupted = false;
    {
        py::gil_scoped_release unlocked;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t count =
            std::min<std::size_t>(calls.size(), threads > 0 ? static_cast<std::size_t>(threads) : cores);
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stop{false};
        const auto work = [&](bool caller) {
            for (std::size_t i = next++; i < calls.size() && !stop; i = next++) {
                runs[i] = runArguments(calls[i]);
                if (caller) {
                    py::gil_scoped_acquire locked;
                    if (PyErr_CheckSignals() != 0) {  // leaves the KeyboardInterrupt set
                        interrupted = true;
                        stop = true;
                    }
                }
            }
        };
        std::vector<std::thread> pool;
        for (std::size_t t = 1; t < count; ++t) pool.emplace_back(work, false);
        work(true);
        for (auto& t : pool) t.join();
    }
    if (interrupted) throw py::error_already_set();
    py::list list;
    for (auto& r : runs) list.append(toDict(std::move(r)));
    return list;
}

// The dialogs and fit choices that the settings leave, or the refusal.
struct Settings {
    int status = kCliDone;
    std::string errors;
    ExperimentalSettings experimental;
    MechanismSettings mechanism;
    FitChoice fit;
};

Settings readSettings(const std::vector<std::string>& args) {
    Settings s;
    std::ostringstream out, err;
    s.status = runCliCommands(args, out, err, [&s](const CliLeft& left) {
        s.experimental = left.dialogs.exp;
        s.mechanism = left.dialogs.mech;
        s.fit = left.fitChoice;
    });
    s.errors = err.str();
    return s;
}

// A measured curve: its own settings (after the common ones), its potentials, currents and
// (empty where not measured) times.
using Measured =
    std::tuple<std::vector<std::string>, std::vector<double>, std::vector<double>, std::vector<double>>;

using ParameterTuple =
    std::tuple<std::string, std::optional<double>, std::optional<double>, std::optional<double>>;

// Raised by the Python half as ondrel.Refused.
struct RefusedError {
    std::string message;
};

// The fit of the measured curves, `progress(iteration, cost, seconds)` called after each
// iteration where given. Ctrl-C (a pending KeyboardInterrupt), or an exception that `progress`
// raises, cancels it at the next trial and is raised here; a refusal raises RefusedError.
py::dict fitMeasured(const std::vector<std::string>& common, const std::vector<Measured>& curves,
                     const std::vector<ParameterTuple>& parameters, int threads, const py::object& progress) {
    FitRequest request;
    std::variant<FitOutcome, Refusal> result = Refusal{};
    bool interrupted = false;
    std::optional<py::error_already_set> failure;  // raised by `progress`
    {
        py::gil_scoped_release unlocked;
        const Settings shared = readSettings(common);
        if (shared.status != kCliDone) result = Refusal{shared.errors};
        request.dialog = shared.experimental;
        request.mechanism = shared.mechanism;  // the starting values of a written mechanism's parameters
        request.window = shared.fit.window;
        request.maxIterations = shared.fit.maxIterations;
        request.maxSeconds = shared.fit.maxSeconds;
        request.threads = threads;
        for (const auto& [name, start, lower, upper] : parameters)
            request.parameters.push_back({name, start, lower, upper});
        for (std::size_t k = 0; k < curves.size() && shared.status == kCliDone; ++k) {
            const auto& [settings, potential, current, times] = curves[k];
            std::vector<std::string> args = common;
            args.insert(args.end(), settings.begin(), settings.end());
            const Settings own = readSettings(args);
            if (own.status != kCliDone) {
                result = Refusal{"curve " + std::to_string(k + 1) + ": " + own.errors};
                break;
            }
            request.targets.push_back({"curve " + std::to_string(k + 1), potential, current, own.experimental,
                                       own.mechanism, static_cast<int>(k + 1), times});
        }
        if (shared.status == kCliDone && request.targets.size() == curves.size()) {
            const auto caller = std::this_thread::get_id();
            FitCallbacks callbacks;
            // Read by the trial threads too; the rest only on this thread, under the lock.
            std::atomic<bool> stop{false};
            callbacks.cancelled = [&stop, &interrupted, caller] {
                if (stop) return true;
                if (std::this_thread::get_id() != caller) return false;
                py::gil_scoped_acquire locked;
                interrupted = PyErr_CheckSignals() != 0;  // leaves the KeyboardInterrupt set
                stop = interrupted;
                return interrupted;
            };
            if (!progress.is_none())
                callbacks.progress = [&progress, &failure, &stop, caller](const FitProgress& p) {
                    if (stop || std::this_thread::get_id() != caller) return;
                    py::gil_scoped_acquire locked;
                    try {
                        progress(p.iteration, p.cost, p.seconds);
                    } catch (py::error_already_set& e) {
                        failure.emplace(std::move(e));
                        stop = true;
                    }
                };
            result = fitCurves(request, callbacks);
        }
    }
    if (failure) throw std::move(*failure);
    if (interrupted) throw py::error_already_set();
    if (const auto* refusal = std::get_if<Refusal>(&result)) throw RefusedError{refusal->message};
    FitOutcome& o = std::get<FitOutcome>(result);
    py::dict values, sigma, correlation, flags;
    for (const auto& p : o.parameters) {
        values[py::str(p.name)] = p.value;
        sigma[py::str(p.name)] = p.sigma;
        py::list notes;
        if (p.atBound) notes.append(p.atLowerBound ? "at lower bound" : "at upper bound");
        if (p.notDetermined) notes.append("not determined");
        flags[py::str(p.name)] = notes;
    }
    for (const auto& c : o.correlations) correlation[py::make_tuple(c.first, c.second)] = c.r;
    py::list fitted;
    for (auto& f : o.fittedCurrents) fitted.append(toArray(std::move(f)));
    py::dict d;
    d["values"] = values;
    d["sigma"] = sigma;
    d["notes"] = flags;
    d["correlation"] = correlation;
    const auto P = static_cast<py::ssize_t>(o.correlationMatrix.size());
    py::array_t<double> matrix({P, P});
    auto cells = matrix.mutable_unchecked<2>();
    for (py::ssize_t i = 0; i < P; ++i)
        for (py::ssize_t j = 0; j < P; ++j)
            cells(i, j) = o.correlationMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    d["correlation_matrix"] = matrix;
    d["rms"] = o.rms;
    d["r2"] = o.r2 ? py::object(py::float_(*o.r2)) : py::object(py::none());
    d["points"] = o.points;
    d["iterations"] = o.iterations;
    d["converged"] = o.converged;
    d["limit"] = o.limit == FitLimit::Iterations ? "iterations"
                 : o.limit == FitLimit::Seconds  ? "seconds"
                                                 : "";
    d["curves"] = fitted;
    d["table"] = tabSeparated(fitTable(request, o));
    return d;
}

}  // namespace
}  // namespace ondrel

PYBIND11_MODULE(_ondrel, m) {
    using namespace ondrel;
    m.doc() = "The compiled half of ondrel; use the functions of the package ondrel.";
    // A run works on states of some 650 kB, a few of them at a time, freed at its end. With the C
    // library's defaults each is mapped afresh and every page faults in again on every run, nine
    // tenths of a short run's time; kept in the heap below these sizes they are reused instead.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const RefusedError& e) {
            const py::object refused = py::module_::import("ondrel").attr("Refused");
            PyErr_SetString(refused.ptr(), e.message.c_str());
        }
    });
    m.def(
        "settings",
        [] {
            std::vector<std::pair<std::string, std::string>> list;
            for (const auto& s : cliSettings()) list.emplace_back(s.name, s.syntax);
            return list;
        },
        "The NAME=VALUE settings of ondrel-sim as (name, syntax) pairs, in the order its --help lists them.");
    m.def("usage_error", &cliUsageError, py::arg("argument"),
          "None when ondrel-sim takes the argument, else the reason it does not.");
    m.def(
        "is_written_parameter_name", [](const std::string& name) { return isSchemeParameterName(name); },
        py::arg("name"),
        "Whether the name has the form of a written mechanism's parameter (kf.2, C.Z, ...).");
    m.def(
        "written_parameter_error",
        [](const std::string& text, const std::string& name, double value) -> std::optional<std::string> {
            ReactionScheme scheme;
            if (readMechanismText(text, scheme)) return std::nullopt;  // mechanism_text says why
            if (auto refusal = setSchemeParameter(scheme, name, value)) return refusal->message;
            return std::nullopt;
        },
        py::arg("text"), py::arg("name"), py::arg("value"),
        "None when the written mechanism of the text has the parameter and takes the value, else why not.");
    m.def("run", &runOnce, py::arg("arguments"),
          "Carries out ondrel-sim arguments on a fresh state; a dict of what they left.");
    m.def("run_many", &runMany, py::arg("calls"), py::arg("threads") = 0,
          "run() of every list of arguments, in parallel threads (0: one per core).");
    m.def("fit", &fitMeasured, py::arg("settings"), py::arg("curves"), py::arg("parameters"),
          py::arg("threads") = 0, py::arg("progress") = py::none(),
          "The fit of measured curves; a dict of the fitted values and figures.");
}
