// The state every command shares: parameters, derived values, the curve store, display settings, peaks.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/reaction_scheme.h"
#include "state/real.h"

namespace ondrel {

using Int16 = std::int16_t;

inline constexpr int kMaxPoints = 2000;  // points per curve, and LSV time steps
inline constexpr int kMaxCurves = 5;
inline constexpr int kMaxSpecies = 4;
inline constexpr int kMaxPeaks = 20;  // peaks recorded per curve

// Technique codes, the only values methodCode ever holds (0 before the first reading).
inline constexpr Int16 kMethodNPV = 2;
inline constexpr Int16 kMethodPDNPV = 4;
inline constexpr Int16 kMethodDPV = 6;
inline constexpr Int16 kMethodLSV = 10;
inline constexpr Int16 kMethodCA = 12;  // chronoamperometry: the curve's X holds the time
inline constexpr Int16 kMethodSWV = 14;  // square-wave voltammetry

// LSV engines: the explicit finite-difference one and the implicit one.
inline constexpr Int16 kEngineAutomatic = 0;
inline constexpr Int16 kEngineExplicit = 1;
inline constexpr Int16 kEngineImplicit = 2;

// A two-index table with inclusive bounds 0..Rows-1 and 0..Cols-1, indexed (row, column).
template <typename T, int Rows, int Cols>
class Table {
public:
    T& operator()(int row, int col) {
        assert(row >= 0 && row < Rows && col >= 0 && col < Cols);
        return cells_[static_cast<std::size_t>(row) * Cols + static_cast<std::size_t>(col)];
    }
    const T& operator()(int row, int col) const {
        assert(row >= 0 && row < Rows && col >= 0 && col < Cols);
        return cells_[static_cast<std::size_t>(row) * Cols + static_cast<std::size_t>(col)];
    }
    static constexpr int rows() { return Rows; }
    static constexpr int cols() { return Cols; }

private:
    std::array<T, static_cast<std::size_t>(Rows) * Cols> cells_{};
};

// What a stored curve was simulated or imported under. Its analyses read these, not the
// parameters of the latest dialog reading.
struct CurveSettings {
    Int16 methodCode = 0;
    Real scanCycles;            // 0.5 single sweep, 1 cyclic
    Int16 sweepPointCount = 0;  // points of one sweep: the switching point of a cyclic curve
    Real Estart, Eend, Estep, scanRate;
    Real pulseTime, dropTime, pulseAmplitude;
    Real electrodeArea, electrodeLength;
    Int16 geometry = 0;
    Real temperatureK, noisePercent, doubleLayerCapacitance;
    Real resistance = 0.0;  // Ω
    // The mechanism's constants of the run, so that a plot can name what differs between
    // overlaid runs.
    std::array<Real, 6> alpha{}, E0{}, ks{};  // reactions 1..3
    std::array<Real, 5> kf{}, kb{};           // homogeneous reactions 1..3
    std::array<Real, 6> conc{}, diffCoef{};   // species 1..4
};

// Where in its file an imported curve was read.
struct ImportSource {
    Int16 potentialColumn = 0;  // from 1; 0 for a two-column data file
    Int16 currentColumn = 0;
    std::optional<int> cycle;  // as the file numbers it
    bool scan = false;         // `cycle` counts scans side by side rather than cycles
    std::string sign;          // how the file signs its current: "anodic-positive", "cathodic-positive",
                               // "as-is"; empty for a two-column data file (Ondrel's own sign)
};

// The dialogs' fields as named texts ("Estart" = "-0.3", "technique" = "LSV"), in their order.
using SettingsTexts = std::vector<std::pair<std::string, std::string>>;

// A stored curve's own point range; its potentials are X(point, curve).
struct CurveRecord {
    Int16 pointCount = 0;
    Int16 firstPoint = 0;
    Int16 lastPoint = 0;
    CurveSettings settings;
    bool fitted = false;    // a fit's simulation of another stored curve, not a measurement
    bool imported = false;  // read by Import Data: a measurement, noise and all (a fitted curve
                            // keeps the record of the curve it fits, so check `fitted` too)
    Int16 fitOf = 0;        // for a fitted curve, the stored curve it fits
    std::string fileName;   // for an imported curve, the name of its file without the folder
    ImportSource source;    // for an imported curve, where in its file
    std::vector<double> times;  // for an imported curve with a time column: s, one per point; else empty
    // The Experimental and Mechanism dialogs as the curve was simulated, imported or fitted under
    // them: Simulate with these texts makes a simulated curve again. Empty where not known.
    SettingsTexts dialogs;
};

// What the last fit found, kept with the curves it fitted.
struct FitRecordParameter {
    std::string name;                 // the Experimental dialog's control, e.g. "Eze1"
    double lower = 0.0, upper = 0.0;  // the bounds it was fitted within; both 0 where not known
    bool boundsGiven = false;         // typed by the user, else the default bounds
    double value = 0.0;
    std::optional<double> sigma;  // standard error; empty where not determined
    bool atBound = false, atLowerBound = false, notDetermined = false;
};
struct FitRecordCorrelation {
    std::string first, second;
    double r = 0.0;
};
struct FitRecord {
    std::vector<FitRecordParameter> parameters;
    std::vector<FitRecordCorrelation> correlations;
    double rms = 0.0;          // A
    std::optional<double> r2;  // empty where not defined
    int points = 0;
    int iterations = 0;
    bool converged = false;
    std::string limit;  // the limit it stopped at ("iterations", "seconds"), empty for none
    std::optional<std::pair<double, double>> window;  // V
    std::vector<Int16> curves;                        // the stored curves fitted; 0 for one since taken out
    std::vector<Int16> fittedCurves;                  // where the fit of each was stored; 0 for none
};

// Arrays are declared from index 0 and used from 1 where the quantity counts from 1, here and in
// AppState below.

// The parameters and the values each run derives from them: all a run reads of the state besides
// its own axis, currents and point count. A few hundred bytes, where the whole state with its
// curve store is some 650 kB; the run computes in a scratch state that takes only these.
struct RunParameters {
    // Experimental parameters (read from the Experimental dialog).
    Real Estart, Eend;
    Real Estep;                                // V; stored non-negative, given its sign by the run
    Real scanRate;                             // V/s, non-negative
    Real scanCycles;                           // 0.5 single sweep, 1 cyclic
    Real pulseTime, dropTime, pulseAmplitude;  // s, s, V
    Real electrodeArea, electrodeLength;       // cm², cm
    Int16 geometry = 0;                        // 1 planar, 2 spherical, 3 cylindrical, 4 disk
    Real temperatureK;
    Real noisePercent;
    Real doubleLayerCapacitance;  // F/cm²
    Real resistance = 0.0;        // Ω, uncompensated, between the reference and the working electrode
    std::vector<double> vertices;  // V: a scan through them in turn; empty: from E start to E end (and back)
    Int16 vertexCycles = 1;        // times the path from the second vertex to the last runs
    bool thinToFit = false;        // a program longer than a curve keeps one point in k, the least k that fits
    std::vector<double> stepPotentials, stepDurations;  // chronoamperometry: V held for s, in turn
    double sampleTime = 0.0;                             // s between its samples; 0: as many as fit
    double squareWaveFrequency = 25.0;                   // Hz
    Int16 squareWaveCurrent = 0;                         // 0 net, 1 forward, 2 reverse
    std::array<Real, 6> alpha{}, E0{}, ks{};  // reactions 1..3
    std::array<Int16, 6> nElectrons{};
    std::array<Real, 5> kf{}, kb{};          // homogeneous reactions 1..3
    std::array<Real, 6> conc{}, diffCoef{};  // species 1..4: mol/L, cm²/s

    // Technique and mechanism (read from the Mechanism dialog).
    Int16 methodCode = 0;
    Int16 mechanismIndex = 0;
    Int16 speciesCount = 0;
    Int16 electronTransferCount = 0;
    Int16 homogeneousCount = 0;
    Int16 partialCount = 0;
    Int16 engineChoice = kEngineAutomatic;  // the LSV engine asked for
    // A pulse technique running the LSV mechanism mechanismIndex on the implicit engine, in
    // place of the independent couples of the closed forms.
    bool pulseOnEngine = false;
    // A written mechanism, run on the implicit engine in place of the built-in one while
    // writtenMechanismOn is set.
    ReactionScheme writtenMechanism;
    bool writtenMechanismOn = false;

    // Derived by each run.
    Int16 engineUsed = 0;  // the LSV engine that computed the last run, 0 for a pulse run

    Real FoverRT;
    Real scanSign;
    Int16 sweepPointCount = 0;
    Int16 totalColumn = 0;
};

// The whole shared state: the parameters, the last run's axis and currents, the curve store,
// the display settings and the peak store.
struct AppState : RunParameters {
    // The axis and point range of the last run or import. The run computes on them; each
    // stored curve keeps a copy of its own in curveAxis and curveRecords.
    std::array<Real, kMaxPoints + 1> potentialAxis{};  // X(point)
    Table<Real, kMaxPoints + 1, 7> partialCurrent{};   // I(point, column)
    Int16 pointCount = 0;
    Int16 firstPoint = 0;
    Int16 lastPoint = 0;

    // Curve store: every curve with its own potential axis, point range and settings.
    Table<Real, kMaxPoints + 1, kMaxCurves + 1> curveTable{};  // Y(point, curve)
    Table<Real, kMaxPoints + 1, kMaxCurves + 1> curveAxis{};   // X(point, curve)
    std::array<CurveRecord, kMaxCurves + 1> curveRecords{};    // curves 1..5
    Int16 curveCount = 0;
    Int16 currentCurve = 0;

    // Display settings.
    std::array<Int16, kMaxCurves + 1> lineStyle{};  // 1 dots, 2 squares, 3 line
    Int16 xAxisFixed = 0;
    Int16 yAxisFixed = 0;
    Real plotXmin, plotXmax, plotYmin, plotYmax;

    // Peak store.
    Int16 peakCount = 0;
    Table<Real, kMaxPeaks + 1, kMaxCurves + 1> peakPotential{};  // (peak, curve)
    Table<Real, kMaxPeaks + 1, kMaxCurves + 1> peakCurrent{};

    // The last fit, until the next one.
    std::optional<FitRecord> lastFit;

    Real& X(int point) {
        assert(point >= 0 && point <= kMaxPoints);
        return potentialAxis[static_cast<std::size_t>(point)];
    }
    const Real& X(int point) const {
        assert(point >= 0 && point <= kMaxPoints);
        return potentialAxis[static_cast<std::size_t>(point)];
    }
    Real& X(int point, int curve) { return curveAxis(point, curve); }
    const Real& X(int point, int curve) const { return curveAxis(point, curve); }
    CurveRecord& record(int curve) {
        assert(curve >= 0 && curve <= kMaxCurves);
        return curveRecords[static_cast<std::size_t>(curve)];
    }
    const CurveRecord& record(int curve) const {
        assert(curve >= 0 && curve <= kMaxCurves);
        return curveRecords[static_cast<std::size_t>(curve)];
    }
    Real& Y(int point, int curve) { return curveTable(point, curve); }
    const Real& Y(int point, int curve) const { return curveTable(point, curve); }
    Real& I(int point, int column) { return partialCurrent(point, column); }
    const Real& I(int point, int column) const { return partialCurrent(point, column); }
};

// The settings of the last dialog reading and run, as a curve stored now keeps them.
CurveSettings settingsOf(const AppState& state);

// Makes curve `curve` hold the shared axis X(0..2000) with firstPoint..lastPoint and
// `settings`; its currents Y(., curve) are written by the caller.
void keepCurveAxis(AppState& state, int curve, const CurveSettings& settings);

// Takes out the curves marked in `removed` (1..curveCount): the later curves move down with
// their axes, records and peaks, and the slots left over are emptied. The current curve follows
// its curve, or becomes curve 1 where it was taken out (0 when none is left); the last fit's curves
// follow theirs. Answers where each curve now stands: 0 for one taken out.
// After a run or an import stored curve `curve` (the others beyond curveCount being dropped):
// the last fit no longer names it, nor a curve beyond the store.
void forgetReplacedCurve(AppState& state, int curve);

std::array<Int16, kMaxCurves + 1> removeCurves(AppState& state,
                                               const std::array<bool, kMaxCurves + 1>& removed);

}  // namespace ondrel
