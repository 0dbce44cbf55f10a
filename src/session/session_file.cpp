// Writing and reading the session file: field tables, a JSON layout with exact numbers, and a
// reader that names the path of whatever it refuses.
#include "session/session_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "params/settings_fields.h"
#include "state/shown_text.h"

namespace ondrel {

namespace {

using Out = nlohmann::ordered_json;  // written in the order of the tables
using In = nlohmann::ordered_json;   // read in the file's order, so that texts keep theirs

constexpr int kDeepestNesting = 16;  // the format nests 5 levels
constexpr std::size_t kMostResultLines = 100000;
// The most names a fit takes at once: the Experimental dialog's 26 beside a written mechanism's,
// two a species and up to three a step.
constexpr std::size_t kMostFitParameters = 26 + 2 * kMaxSchemeSpecies + 3 * kMaxSchemeSteps;

// ---- Errors: thrown inside this file only, and returned as a refusal.

struct Malformed {
    std::string where;
    std::string why;
};

[[noreturn]] void malformed(const std::string& where, std::string why) {
    throw Malformed{where, std::move(why)};
}

std::string at(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
}
std::string at(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// ---- Values as JSON and back.

Out written(double value, const std::string& where) {
    if (!std::isfinite(value)) malformed(where, "is not a finite number");
    return value;
}
Out written(const Real& value, const std::string& where) {
    return value.assigned() ? written(value.value(), where) : Out(nullptr);
}
Out written(Int16 value, const std::string&) { return value; }
template <typename T, std::size_t N>
Out written(const std::array<T, N>& values, const std::string& where) {
    Out list = Out::array();
    for (std::size_t k = 1; k < N; ++k) list.push_back(written(values[k], at(where, k)));  // element 0 unused
    return list;
}

double number(const In& v, const std::string& where) {
    if (!v.is_number()) malformed(where, "must be a number");
    const double x = v.get<double>();
    if (!std::isfinite(x)) malformed(where, "is not a finite number");
    return x;
}

long whole(const In& v, const std::string& where, long lo, long hi) {
    const std::string range =
        "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (v.is_number_unsigned()) {
        const auto x = v.get<unsigned long long>();
        if (x > static_cast<unsigned long long>(hi) || (lo > 0 && x < static_cast<unsigned long long>(lo)))
            malformed(where, range);
        return static_cast<long>(x);
    }
    if (!v.is_number_integer()) malformed(where, range);
    const auto x = v.get<long long>();
    if (x < lo || x > hi) malformed(where, range);
    return static_cast<long>(x);
}

bool boolean(const In& v, const std::string& where) {
    if (!v.is_boolean()) malformed(where, "must be true or false");
    return v.get<bool>();
}

std::string text(const In& v, const std::string& where) {
    if (!v.is_string()) malformed(where, "must be a text");
    return v.get<std::string>();
}

const In& list(const In& v, const std::string& where, std::size_t most, const std::string& what) {
    if (!v.is_array()) malformed(where, "must be a list");
    if (v.size() > most)
        malformed(where, "holds " + std::to_string(v.size()) + " " + what + "; at most " +
                             std::to_string(most) + " are kept");
    return v;
}

const In& object(const In& v, const std::string& where) {
    if (!v.is_object()) malformed(where, "must be an object");
    return v;
}

// A required member of an object.
const In& member(const In& obj, const std::string& path, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end()) malformed(at(path, key), "is missing");
    return *it;
}

// Refuses a member the format does not know, so that a misspelt field is not silently dropped.
void onlyKnown(const In& obj, const std::string& path, std::initializer_list<const char*> keys) {
    for (const auto& [key, value] : obj.items()) {
        bool known = false;
        for (const char* k : keys) known = known || key == k;
        if (!known) malformed(at(path, key), "is not a field of this format");
    }
}

void read(const In& v, const std::string& where, Real& into) {
    into = v.is_null() ? Real{} : Real(number(v, where));
}
void read(const In& v, const std::string& where, Int16& into, long lo, long hi) {
    into = static_cast<Int16>(whole(v, where, lo, hi));
}
template <std::size_t N>
void read(const In& v, const std::string& where, std::array<Real, N>& into) {
    const In& l = list(v, where, N - 1, "values");
    if (l.size() != N - 1) malformed(where, "must hold " + std::to_string(N - 1) + " values");
    for (std::size_t k = 1; k < N; ++k) read(l[k - 1], at(where, k - 1), into[k]);
}
template <std::size_t N>
void read(const In& v, const std::string& where, std::array<Int16, N>& into, long lo, long hi) {
    const In& l = list(v, where, N - 1, "values");
    if (l.size() != N - 1) malformed(where, "must hold " + std::to_string(N - 1) + " values");
    for (std::size_t k = 1; k < N; ++k) read(l[k - 1], at(where, k - 1), into[k], lo, hi);
}

// ---- The numeric fields of the parameters and of a curve's settings: one line per field.

template <typename S>
struct NumericField {
    const char* name;
    std::function<Out(const S&, const std::string&)> write;
    std::function<void(S&, const In&, const std::string&)> read;
};

template <typename S, typename M>
NumericField<S> field(const char* name, M S::*m) {
    return {name, [m](const S& s, const std::string& w) { return written(s.*m, w); },
            [m](S& s, const In& v, const std::string& w) { read(v, w, s.*m); }};
}
template <typename S, typename M>
NumericField<S> field(const char* name, M S::*m, long lo, long hi) {
    return {name, [m](const S& s, const std::string& w) { return written(s.*m, w); },
            [m, lo, hi](S& s, const In& v, const std::string& w) { read(v, w, s.*m, lo, hi); }};
}

// The technique codes methodCode holds: 0 before the first reading, else one technique's.
constexpr std::array<Int16, 7> kMethodCodes = {0,          kMethodNPV, kMethodPDNPV, kMethodDPV,
                                               kMethodLSV, kMethodCA,  kMethodSWV};

template <typename S>
NumericField<S> techniqueField(Int16 S::*m) {
    return {"methodCode", [m](const S& s, const std::string&) { return Out(s.*m); },
            [m](S& s, const In& v, const std::string& w) {
                for (const Int16 code : kMethodCodes)
                    if (v.is_number_integer() && v.get<long long>() == code) {
                        s.*m = code;
                        return;
                    }
                std::string codes;
                for (const Int16 code : kMethodCodes)
                    codes += (codes.empty() ? "" : ", ") + std::to_string(code);
                malformed(w, "must be one of the technique codes " + codes);
            }};
}

constexpr long kInt16Min = std::numeric_limits<Int16>::min();
constexpr long kInt16Max = std::numeric_limits<Int16>::max();

const std::vector<NumericField<RunParameters>>& parameterFields() {
    using P = RunParameters;
    static const std::vector<NumericField<P>> fields = {
        field("Estart", &P::Estart),
        field("Eend", &P::Eend),
        field("Estep", &P::Estep),
        field("scanRate", &P::scanRate),
        field("scanCycles", &P::scanCycles),
        field("pulseTime", &P::pulseTime),
        field("dropTime", &P::dropTime),
        field("pulseAmplitude", &P::pulseAmplitude),
        field("electrodeArea", &P::electrodeArea),
        field("electrodeLength", &P::electrodeLength),
        field("geometry", &P::geometry, 0, 4),
        field("temperatureK", &P::temperatureK),
        field("noisePercent", &P::noisePercent),
        field("doubleLayerCapacitance", &P::doubleLayerCapacitance),
        field("resistance", &P::resistance),
        field("alpha", &P::alpha),
        field("E0", &P::E0),
        field("ks", &P::ks),
        field("nElectrons", &P::nElectrons, kInt16Min, kInt16Max),
        field("kf", &P::kf),
        field("kb", &P::kb),
        field("conc", &P::conc),
        field("diffCoef", &P::diffCoef),
        techniqueField(&P::methodCode),
        field("mechanismIndex", &P::mechanismIndex, 0, 12),
        field("speciesCount", &P::speciesCount, 0, kMaxSpecies),
        field("electronTransferCount", &P::electronTransferCount, 0, 3),
        field("homogeneousCount", &P::homogeneousCount, 0, 3),
        field("partialCount", &P::partialCount, 0, kMaxSpecies),
        field("engineChoice", &P::engineChoice, kEngineAutomatic, kEngineImplicit),
        field("engineUsed", &P::engineUsed, 0, kEngineImplicit),
        field("FoverRT", &P::FoverRT),
        field("scanSign", &P::scanSign),
        field("sweepPointCount", &P::sweepPointCount, 0, kMaxPoints),
        field("totalColumn", &P::totalColumn, 0, 6),
    };
    return fields;
}

const std::vector<NumericField<CurveSettings>>& curveSettingFields() {
    using C = CurveSettings;
    static const std::vector<NumericField<C>> fields = {
        techniqueField(&C::methodCode),
        field("scanCycles", &C::scanCycles),
        field("sweepPointCount", &C::sweepPointCount, 0, kMaxPoints),
        field("Estart", &C::Estart),
        field("Eend", &C::Eend),
        field("Estep", &C::Estep),
        field("scanRate", &C::scanRate),
        field("pulseTime", &C::pulseTime),
        field("dropTime", &C::dropTime),
        field("pulseAmplitude", &C::pulseAmplitude),
        field("electrodeArea", &C::electrodeArea),
        field("electrodeLength", &C::electrodeLength),
        field("geometry", &C::geometry, 0, 4),
        field("temperatureK", &C::temperatureK),
        field("noisePercent", &C::noisePercent),
        field("doubleLayerCapacitance", &C::doubleLayerCapacitance),
        field("resistance", &C::resistance),
        field("alpha", &C::alpha),
        field("E0", &C::E0),
        field("ks", &C::ks),
        field("kf", &C::kf),
        field("kb", &C::kb),
        field("conc", &C::conc),
        field("diffCoef", &C::diffCoef),
    };
    return fields;
}

template <typename S>
Out writtenFields(const S& s, const std::vector<NumericField<S>>& fields, const std::string& path) {
    Out o = Out::object();
    for (const auto& f : fields) o[f.name] = f.write(s, at(path, f.name));
    return o;
}

// A field left out keeps its value: a file written before a field was added still reads.
template <typename S>
void readFields(const In& v, const std::string& path, const std::vector<NumericField<S>>& fields, S& s) {
    for (const auto& [key, value] : object(v, path).items()) {
        const NumericField<S>* found = nullptr;
        for (const auto& f : fields)
            if (key == f.name) found = &f;
        if (!found) malformed(at(path, key), "is not a field of this format");
        found->read(s, value, at(path, key));
    }
}

// ---- The dialogs as named texts.

template <typename S>
Out writtenTexts(const S& s, const std::vector<NamedField<S>>& fields) {
    Out o = Out::object();
    for (const auto& f : fields) o[f.name] = f.get(s);
    return o;
}

template <typename S>
void readTexts(const In& v, const std::string& path, const std::vector<NamedField<S>>& fields, S& s) {
    for (const auto& [key, value] : object(v, path).items()) {
        const NamedField<S>* found = nullptr;
        for (const auto& f : fields)
            if (key == f.name) found = &f;
        if (!found) malformed(at(path, key), "is not a field of this dialog");
        const std::string t = text(value, at(path, key));
        if (!found->set(s, t)) malformed(at(path, key), quotedText(t) + " is not one of its choices");
    }
}

// ---- The curves.

std::string originKind(const CurveRecord& r) {
    return r.fitted ? "fit" : r.imported ? "imported" : "simulated";
}

Out writtenCurve(const AppState& s, int k, const std::string& path) {
    const CurveRecord& r = s.record(k);
    Out c = Out::object();
    Out origin = Out::object();
    origin["kind"] = originKind(r);
    origin["fitOf"] = r.fitOf;
    origin["imported"] = r.imported;
    origin["file"] = r.fileName;
    origin["potentialColumn"] = r.source.potentialColumn;
    origin["currentColumn"] = r.source.currentColumn;
    origin["cycle"] = r.source.cycle ? Out(*r.source.cycle) : Out(nullptr);
    origin["scan"] = r.source.scan;
    origin["sign"] = r.source.sign;
    c["origin"] = std::move(origin);
    c["settings"] = writtenFields(r.settings, curveSettingFields(), at(path, "settings"));
    Out texts = Out::object();
    for (const auto& [name, t] : r.dialogs) texts[name] = t;
    c["settingsTexts"] = std::move(texts);
    c["firstPoint"] = r.firstPoint;
    c["pointCount"] = r.pointCount;
    Out points = Out::array();
    for (int i = r.firstPoint; i <= r.lastPoint; ++i) {
        const std::string w = at(at(path, "points"), static_cast<std::size_t>(i - r.firstPoint));
        points.push_back(
            Out::array({written(s.X(i, k).value(), at(w, 0)), written(s.Y(i, k).value(), at(w, 1))}));
    }
    c["points"] = std::move(points);
    if (!r.times.empty()) {
        Out times = Out::array();
        for (std::size_t j = 0; j < r.times.size(); ++j)
            times.push_back(written(r.times[j], at(at(path, "times"), j)));
        c["times"] = std::move(times);
    }
    Out peaks = Out::array();
    for (int p = 1; p <= s.peakCount && p <= kMaxPeaks; ++p) {
        const std::string w = at(at(path, "peaks"), static_cast<std::size_t>(p - 1));
        peaks.push_back(Out::array({written(s.peakPotential(p, k).value(), at(w, 0)),
                                    written(s.peakCurrent(p, k).value(), at(w, 1))}));
    }
    c["peaks"] = std::move(peaks);
    return c;
}

// A pair of numbers, as the points and peaks are written.
std::pair<double, double> pairAt(const In& v, const std::string& where) {
    if (!v.is_array() || v.size() != 2) malformed(where, "must be a pair of numbers [E, I]");
    return {number(v[0], at(where, 0)), number(v[1], at(where, 1))};
}

void readCurve(const In& v, const std::string& path, AppState& s, int k) {
    object(v, path);
    onlyKnown(v, path,
              {"origin", "settings", "settingsTexts", "firstPoint", "pointCount", "points", "times", "peaks"});
    CurveRecord& r = s.record(k);

    const std::string o = at(path, "origin");
    const In& origin = object(member(v, path, "origin"), o);
    onlyKnown(
        origin, o,
        {"kind", "fitOf", "imported", "file", "potentialColumn", "currentColumn", "cycle", "scan", "sign"});
    const std::string kind = text(member(origin, o, "kind"), at(o, "kind"));
    if (kind != "simulated" && kind != "imported" && kind != "fit")
        malformed(at(o, "kind"), quotedText(kind) + " is not one of simulated, imported, fit");
    r.fitted = kind == "fit";
    if (origin.contains("imported")) r.imported = boolean(origin["imported"], at(o, "imported"));
    if (kind == "imported" && !r.imported) malformed(at(o, "imported"), "must be true for an imported curve");
    if (kind == "simulated" && r.imported)
        malformed(at(o, "imported"), "must be false for a simulated curve");
    if (origin.contains("fitOf"))
        r.fitOf = static_cast<Int16>(whole(origin["fitOf"], at(o, "fitOf"), 0, kMaxCurves));
    if (origin.contains("file")) r.fileName = text(origin["file"], at(o, "file"));
    if (origin.contains("potentialColumn"))
        r.source.potentialColumn =
            static_cast<Int16>(whole(origin["potentialColumn"], at(o, "potentialColumn"), 0, kInt16Max));
    if (origin.contains("currentColumn"))
        r.source.currentColumn =
            static_cast<Int16>(whole(origin["currentColumn"], at(o, "currentColumn"), 0, kInt16Max));
    if (origin.contains("cycle") && !origin["cycle"].is_null())
        r.source.cycle =
            static_cast<int>(whole(origin["cycle"], at(o, "cycle"), 0, std::numeric_limits<int>::max()));
    if (origin.contains("scan")) r.source.scan = boolean(origin["scan"], at(o, "scan"));
    if (origin.contains("sign")) {
        r.source.sign = text(origin["sign"], at(o, "sign"));
        if (!r.source.sign.empty() && r.source.sign != "anodic-positive" &&
            r.source.sign != "cathodic-positive" && r.source.sign != "as-is")
            malformed(at(o, "sign"),
                      quotedText(r.source.sign) + " is not one of anodic-positive, cathodic-positive, as-is");
    }

    if (v.contains("settings"))
        readFields(v["settings"], at(path, "settings"), curveSettingFields(), r.settings);
    if (v.contains("settingsTexts")) {
        const std::string w = at(path, "settingsTexts");
        for (const auto& [name, t] : object(v["settingsTexts"], w).items())
            r.dialogs.emplace_back(name, text(t, at(w, name)));
        // Checked against the dialogs' fields, so that Simulate can take them.
        ExperimentalSettings e;
        MechanismSettings m;
        for (const auto& entry : r.dialogs) {
            const std::string& name = entry.first;
            const std::string& t = entry.second;
            const auto set = [&](const auto& fields, auto& settings) -> std::optional<bool> {
                for (const auto& f : fields)
                    if (f.name == name) return f.set(settings, t);
                return std::nullopt;
            };
            auto done = set(experimentalFields(), e);
            if (!done) done = set(mechanismFields(), m);
            if (!done) malformed(at(w, name), "is not a field of the Experimental or Mechanism dialog");
            if (!*done) malformed(at(w, name), quotedText(t) + " is not one of its choices");
        }
    }

    const In& points = list(member(v, path, "points"), at(path, "points"), kMaxPoints, "points");
    r.firstPoint =
        static_cast<Int16>(whole(member(v, path, "firstPoint"), at(path, "firstPoint"), 1, kMaxPoints));
    if (r.firstPoint - 1 + static_cast<long>(points.size()) > kMaxPoints)
        malformed(at(path, "points"), "run beyond point " + std::to_string(kMaxPoints) + " from point " +
                                          std::to_string(r.firstPoint));
    r.lastPoint = static_cast<Int16>(r.firstPoint + static_cast<int>(points.size()) - 1);
    r.pointCount =
        static_cast<Int16>(whole(member(v, path, "pointCount"), at(path, "pointCount"), 0, kMaxPoints));
    for (std::size_t j = 0; j < points.size(); ++j) {
        const auto [x, y] = pairAt(points[j], at(at(path, "points"), j));
        const int i = r.firstPoint + static_cast<int>(j);
        s.X(i, k) = x;
        s.Y(i, k) = y;
    }
    if (v.contains("times")) {
        const std::string w = at(path, "times");
        const In& times = list(v["times"], w, kMaxPoints, "times");
        if (times.size() != points.size())
            malformed(w, "must hold one time for each of the " + std::to_string(points.size()) + " points");
        for (std::size_t j = 0; j < times.size(); ++j) r.times.push_back(number(times[j], at(w, j)));
    }

    const In& peaks = list(member(v, path, "peaks"), at(path, "peaks"), kMaxPeaks, "peaks");
    if (static_cast<long>(peaks.size()) != s.peakCount)
        malformed(at(path, "peaks"), "must hold peakCount (" + std::to_string(s.peakCount) + ") peaks");
    for (std::size_t p = 0; p < peaks.size(); ++p) {
        const auto [e, i] = pairAt(peaks[p], at(at(path, "peaks"), p));
        s.peakPotential(static_cast<int>(p) + 1, k) = e;
        s.peakCurrent(static_cast<int>(p) + 1, k) = i;
    }
}

// ---- The last fit.

Out writtenFit(const FitRecord& f) {
    Out o = Out::object();
    Out params = Out::array();
    for (std::size_t n = 0; n < f.parameters.size(); ++n) {
        const auto& p = f.parameters[n];
        const std::string w = at("fit.parameters", n);
        Out q = Out::object();
        q["name"] = p.name;
        q["lower"] = written(p.lower, at(w, "lower"));
        q["upper"] = written(p.upper, at(w, "upper"));
        q["boundsGiven"] = p.boundsGiven;
        q["value"] = written(p.value, at(w, "value"));
        q["sigma"] = p.sigma ? written(*p.sigma, at(w, "sigma")) : Out(nullptr);
        q["atBound"] = p.atBound;
        q["atLowerBound"] = p.atLowerBound;
        q["notDetermined"] = p.notDetermined;
        params.push_back(std::move(q));
    }
    o["parameters"] = std::move(params);
    Out corr = Out::array();
    for (std::size_t n = 0; n < f.correlations.size(); ++n) {
        const auto& c = f.correlations[n];
        corr.push_back(Out{{"first", c.first},
                           {"second", c.second},
                           {"r", written(c.r, at(at("fit.correlations", n), "r"))}});
    }
    o["correlations"] = std::move(corr);
    o["rms"] = written(f.rms, "fit.rms");
    o["r2"] = f.r2 ? written(*f.r2, "fit.r2") : Out(nullptr);
    o["points"] = f.points;
    o["iterations"] = f.iterations;
    o["converged"] = f.converged;
    o["limit"] = f.limit;
    o["window"] = f.window ? Out::array({written(f.window->first, "fit.window[0]"),
                                         written(f.window->second, "fit.window[1]")})
                           : Out(nullptr);
    o["curves"] = f.curves;
    o["fittedCurves"] = f.fittedCurves;
    return o;
}

std::vector<Int16> curveNumbers(const In& v, const std::string& where, int curveCount) {
    std::vector<Int16> numbers;
    const In& l = list(v, where, kMaxCurves, "curves");
    for (std::size_t n = 0; n < l.size(); ++n)
        numbers.push_back(static_cast<Int16>(whole(l[n], at(where, n), 0, curveCount)));
    return numbers;
}

FitRecord readFit(const In& v, int curveCount) {
    const std::string path = "fit";
    object(v, path);
    onlyKnown(v, path,
              {"parameters", "correlations", "rms", "r2", "points", "iterations", "converged", "limit",
               "window", "curves", "fittedCurves"});
    FitRecord f;
    const In& params =
        list(member(v, path, "parameters"), "fit.parameters", kMostFitParameters, "parameters");
    for (std::size_t n = 0; n < params.size(); ++n) {
        const std::string w = at("fit.parameters", n);
        const In& q = object(params[n], w);
        onlyKnown(q, w,
                  {"name", "lower", "upper", "boundsGiven", "value", "sigma", "atBound", "atLowerBound",
                   "notDetermined"});
        FitRecordParameter p;
        p.name = text(member(q, w, "name"), at(w, "name"));
        p.lower = number(member(q, w, "lower"), at(w, "lower"));
        p.upper = number(member(q, w, "upper"), at(w, "upper"));
        p.boundsGiven = boolean(member(q, w, "boundsGiven"), at(w, "boundsGiven"));
        p.value = number(member(q, w, "value"), at(w, "value"));
        if (!member(q, w, "sigma").is_null()) p.sigma = number(q["sigma"], at(w, "sigma"));
        p.atBound = boolean(member(q, w, "atBound"), at(w, "atBound"));
        p.atLowerBound = boolean(member(q, w, "atLowerBound"), at(w, "atLowerBound"));
        p.notDetermined = boolean(member(q, w, "notDetermined"), at(w, "notDetermined"));
        f.parameters.push_back(std::move(p));
    }
    const In& corr = list(member(v, path, "correlations"), "fit.correlations",
                          kMostFitParameters * (kMostFitParameters - 1) / 2, "correlations");
    for (std::size_t n = 0; n < corr.size(); ++n) {
        const std::string w = at("fit.correlations", n);
        const In& c = object(corr[n], w);
        onlyKnown(c, w, {"first", "second", "r"});
        f.correlations.push_back({text(member(c, w, "first"), at(w, "first")),
                                  text(member(c, w, "second"), at(w, "second")),
                                  number(member(c, w, "r"), at(w, "r"))});
    }
    f.rms = number(member(v, path, "rms"), "fit.rms");
    if (!member(v, path, "r2").is_null()) f.r2 = number(v["r2"], "fit.r2");
    f.points =
        static_cast<int>(whole(member(v, path, "points"), "fit.points", 0, std::numeric_limits<int>::max()));
    f.iterations = static_cast<int>(
        whole(member(v, path, "iterations"), "fit.iterations", 0, std::numeric_limits<int>::max()));
    f.converged = boolean(member(v, path, "converged"), "fit.converged");
    f.limit = text(member(v, path, "limit"), "fit.limit");
    if (f.limit != "" && f.limit != "iterations" && f.limit != "seconds")
        malformed("fit.limit", quotedText(f.limit) + " is not one of \"\", iterations, seconds");
    if (const In& w = member(v, path, "window"); !w.is_null()) f.window = pairAt(w, "fit.window");
    f.curves = curveNumbers(member(v, path, "curves"), "fit.curves", curveCount);
    f.fittedCurves = curveNumbers(member(v, path, "fittedCurves"), "fit.fittedCurves", curveCount);
    if (f.fittedCurves.size() != f.curves.size())
        malformed("fit.fittedCurves", "must hold as many numbers as fit.curves");
    return f;
}

// ---- The layout: objects indented, a list of numbers on one line, every other list one item a line.

void numberText(std::string& out, double x) {
    std::array<char, 32> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);  // shortest exact form
    out.append(buffer.data(), end);
}

void layout(std::string& out, const Out& j, int indent) {
    const auto newline = [&](int by) {
        out += '\n';
        out.append(static_cast<std::size_t>(by), ' ');
    };
    switch (j.type()) {
        case Out::value_t::object: {
            if (j.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, value] : j.items()) {
                if (!first) out += ',';
                first = false;
                newline(indent + 2);
                out += Out(key).dump(-1, ' ', false, Out::error_handler_t::replace);
                out += ": ";
                layout(out, value, indent + 2);
            }
            newline(indent);
            out += '}';
            return;
        }
        case Out::value_t::array: {
            bool flat = true;
            for (const auto& item : j) flat = flat && !item.is_structured() && !item.is_string();
            out += '[';
            bool first = true;
            for (const auto& item : j) {
                if (!first) out += flat ? ", " : ",";
                first = false;
                if (!flat) newline(indent + 2);
                layout(out, item, indent + 2);
            }
            if (!flat && !j.empty()) newline(indent);
            out += ']';
            return;
        }
        case Out::value_t::number_float:
            numberText(out, j.get<double>());
            return;
        default:
            out += j.dump(-1, ' ', false, Out::error_handler_t::replace);
            return;
    }
}

// How deep lists and objects nest, outside texts: refused before the parser recurses into them.
int deepestNesting(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

void readSession(const In& root, SessionContents& c) {
    if (!root.is_object()) malformed("the file", "must hold one JSON object");
    // The version first: a newer file may be laid out otherwise.
    const In& format = member(root, "", "format");
    if (!format.is_number_integer() && !format.is_number_unsigned())
        malformed("format", "must be a whole number");
    if (format.is_number_unsigned() ? format.get<unsigned long long>() > kSessionFormat
                                    : format.get<long long>() > kSessionFormat)
        malformed("format", "is " + format.dump() +
                                ": the file was written by a newer Ondrel, which this one (format " +
                                std::to_string(kSessionFormat) + ") cannot read");
    if (format.get<long long>() < 1)
        malformed("format", "is " + format.dump() + ", which is no format of Ondrel's");
    onlyKnown(root, "",
              {"format", "program", "dialogs", "parameters", "display", "currentCurve", "peakCount", "curves",
               "fit", "result"});
    if (root.contains("program")) text(root["program"], "program");

    const In& dialogs = object(member(root, "", "dialogs"), "dialogs");
    onlyKnown(dialogs, "dialogs", {"experimental", "mechanism", "options"});
    if (dialogs.contains("experimental"))
        readTexts(dialogs["experimental"], "dialogs.experimental", experimentalFields(), c.experimental);
    if (dialogs.contains("mechanism"))
        readTexts(dialogs["mechanism"], "dialogs.mechanism", mechanismFields(), c.mechanism);
    if (dialogs.contains("options"))
        readTexts(dialogs["options"], "dialogs.options", optionFields(), c.options);

    AppState& s = *c.state;
    readFields(member(root, "", "parameters"), "parameters", parameterFields(),
               static_cast<RunParameters&>(s));

    const In& display = object(member(root, "", "display"), "display");
    onlyKnown(display, "display",
              {"lineStyle", "xAxisFixed", "yAxisFixed", "plotXmin", "plotXmax", "plotYmin", "plotYmax"});
    if (display.contains("lineStyle")) read(display["lineStyle"], "display.lineStyle", s.lineStyle, 0, 3);
    if (display.contains("xAxisFixed")) read(display["xAxisFixed"], "display.xAxisFixed", s.xAxisFixed, 0, 1);
    if (display.contains("yAxisFixed")) read(display["yAxisFixed"], "display.yAxisFixed", s.yAxisFixed, 0, 1);
    for (auto [key, into] : {std::pair{"plotXmin", &s.plotXmin}, std::pair{"plotXmax", &s.plotXmax},
                             std::pair{"plotYmin", &s.plotYmin}, std::pair{"plotYmax", &s.plotYmax}})
        if (display.contains(key)) read(display[key], at("display", key), *into);

    s.peakCount = static_cast<Int16>(whole(member(root, "", "peakCount"), "peakCount", 0, kMaxPeaks));
    const In& curves = list(member(root, "", "curves"), "curves", kMaxCurves, "curves");
    s.curveCount = static_cast<Int16>(curves.size());
    for (std::size_t k = 0; k < curves.size(); ++k)
        readCurve(curves[k], at("curves", k), s, static_cast<int>(k) + 1);
    s.currentCurve = static_cast<Int16>(
        whole(member(root, "", "currentCurve"), "currentCurve", s.curveCount > 0 ? 1 : 0, s.curveCount));
    for (int k = 1; k <= s.curveCount; ++k)
        if (s.record(k).fitOf > s.curveCount)
            malformed(at(at("curves", static_cast<std::size_t>(k - 1)), "origin.fitOf"),
                      "names curve " + std::to_string(s.record(k).fitOf) + ", which the file does not hold");

    // The last run's axis and range are those of the current curve.
    if (s.currentCurve >= 1) {
        const CurveRecord& r = s.record(s.currentCurve);
        for (int i = 0; i <= kMaxPoints; ++i) s.X(i) = s.X(i, s.currentCurve);
        s.pointCount = r.pointCount;
        s.firstPoint = r.firstPoint;
        s.lastPoint = r.lastPoint;
    }

    if (const In& fit = member(root, "", "fit"); !fit.is_null()) s.lastFit = readFit(fit, s.curveCount);

    const In& lines = list(member(root, "", "result"), "result", kMostResultLines, "lines");
    // As the Result window shows them: a line the program printed holds no control byte, and one
    // edited into the file cannot reach a terminal raw.
    for (std::size_t n = 0; n < lines.size(); ++n)
        c.resultLines.push_back(shownText(text(lines[n], at("result", n))));
}

}  // namespace

std::variant<std::string, Refusal> sessionText(const AppState& s, const ExperimentalSettings& experimental,
                                               const MechanismSettings& mechanism,
                                               const OptionSettings& options,
                                               const std::vector<std::string>& resultLines,
                                               const std::string& program) {
    try {
        Out root = Out::object();
        root["format"] = kSessionFormat;
        root["program"] = program;
        root["dialogs"] = Out{{"experimental", writtenTexts(experimental, experimentalFields())},
                              {"mechanism", writtenTexts(mechanism, mechanismFields())},
                              {"options", writtenTexts(options, optionFields())}};
        root["parameters"] =
            writtenFields(static_cast<const RunParameters&>(s), parameterFields(), "parameters");
        Out display = Out::object();
        display["lineStyle"] = written(s.lineStyle, "display.lineStyle");
        display["xAxisFixed"] = s.xAxisFixed;
        display["yAxisFixed"] = s.yAxisFixed;
        display["plotXmin"] = written(s.plotXmin, "display.plotXmin");
        display["plotXmax"] = written(s.plotXmax, "display.plotXmax");
        display["plotYmin"] = written(s.plotYmin, "display.plotYmin");
        display["plotYmax"] = written(s.plotYmax, "display.plotYmax");
        root["display"] = std::move(display);
        root["currentCurve"] = s.curveCount > 0 ? s.currentCurve : Int16{0};
        root["peakCount"] = s.peakCount;
        Out curves = Out::array();
        for (int k = 1; k <= s.curveCount && k <= kMaxCurves; ++k)
            curves.push_back(writtenCurve(s, k, at("curves", static_cast<std::size_t>(k - 1))));
        root["curves"] = std::move(curves);
        root["fit"] = s.lastFit ? writtenFit(*s.lastFit) : Out(nullptr);
        root["result"] = resultLines;
        std::string out;
        out.reserve(64 * 1024);
        layout(out, root, 0);
        out += '\n';
        return out;
    } catch (const Malformed& m) {
        return Refusal{"Save Session: " + m.where + " " + m.why + "; the session cannot be written."};
    }
}

Verdict readSessionText(std::string_view text, const std::string& command, const std::string& file,
                        SessionContents& contents) {
    const std::string prefix = command + ": " + quotedText(file);
    if (deepestNesting(text) > kDeepestNesting)
        return refuse(prefix + " is not a session file: its lists and objects nest more than " +
                      std::to_string(kDeepestNesting) + " deep.");
    In root;
    try {
        root = In::parse(text.begin(), text.end());
    } catch (const In::parse_error& e) {
        std::string why = e.what();
        const auto from = why.find("parse error");
        if (from != std::string::npos) why = why.substr(from);
        return refuse(prefix + " is not a session file (" + why + ").");
    } catch (const In::out_of_range& e) {
        // A number beyond the range of a double: the parser names it, and it is found again here.
        const std::string why = e.what();
        const auto open = why.find('\'');
        const auto close = why.rfind('\'');
        const std::string number = open < close ? why.substr(open + 1, close - open - 1) : std::string();
        const auto found = number.empty() ? std::string_view::npos : text.find(number);
        std::string where;
        if (found != std::string_view::npos) {
            const auto before = text.substr(0, found);
            const auto lineStart = before.rfind('\n');
            where =
                "line " + std::to_string(std::count(before.begin(), before.end(), '\n') + 1) + ", column " +
                std::to_string(lineStart == std::string_view::npos ? found + 1 : found - lineStart) + ": ";
        }
        return refuse(prefix + " is not a session file (" + where + "the number " + number +
                      " lies beyond the range of a number).");
    } catch (const In::exception& e) {
        return refuse(prefix + " is not a session file (" + e.what() + ").");
    }
    SessionContents read;
    try {
        readSession(root, read);
    } catch (const Malformed& m) {
        return refuse(prefix + ": " + m.where + " " + m.why + ".");
    } catch (const In::exception& e) {  // none expected: every access is checked first
        return refuse(prefix + ": " + e.what());
    }
    contents = std::move(read);
    return std::nullopt;
}

}  // namespace ondrel
