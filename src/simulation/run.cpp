// The simulation run: slot, axis, currents, total, charging, noise, store.
#include "simulation/run.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "simulation/current_bound.h"
#include "simulation/disk_engine.h"
#include "simulation/engine_choice.h"
#include "simulation/implicit_engine.h"
#include "simulation/lsv_engine.h"
#include "simulation/noise.h"
#include "simulation/programs.h"
#include "simulation/pulse_currents.h"
#include "simulation/written_run.h"
#include "state/printed_line.h"

namespace ondrel {

namespace {

const char* const kSpeciesNames[] = {"", "A", "B", "C", "D"};

// The implicit engine's grid for any physical run has a few hundred boxes at most.
constexpr int kMaxImplicitBoxes = 20000;

// R, to the nearest 16-bit integer with halves to even; empty beyond 16 bits.
std::optional<Int16> R(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    const double r = std::nearbyint(x);
    if (r < -32768.0 || r > 32767.0) return std::nullopt;
    return static_cast<Int16>(r);
}


// The point count N of one sweep, or a refusal naming E step and the range it allows.
std::optional<Int16> sweepPoints(const AppState& s, Verdict& verdict) {
    if (!std::isfinite(s.Eend - s.Estart)) {
        verdict = Refusal{"E start (V) and E end (V): the sweep range is too wide; their difference lies "
                          "beyond the range of a number."};
        return std::nullopt;
    }
    const double steps = std::fabs((s.Eend - s.Estart) / s.Estep);
    const auto rounded = R(steps);
    const int maxN = s.scanCycles == 1.0 ? kMaxPoints / 2 : kMaxPoints;
    if (rounded && *rounded + 1 <= maxN) return static_cast<Int16>(*rounded + 1);
    verdict = Refusal{"E step (V): a sweep from E start to E end in steps of " +
                      formatBrief(std::fabs(s.Estep)) + " V needs more than " + std::to_string(maxN) +
                      " points" + (s.scanCycles == 1.0 ? " per half of a cyclic scan" : "") +
                      "; with this step E start and E end may lie at most " +
                      formatBrief((maxN - 1) * std::fabs(s.Estep)) + " V apart."};
    return std::nullopt;
}

// Every exponent of a pulse routine must stay within the range of exp for every potential it
// will be given; the extremes of the axis (and of the axis shifted by the pulse) decide.
Verdict checkPulseRun(const AppState& s, double minE, double maxE) {
    const bool shifted = s.methodCode != kMethodNPV;
    const double signs[] = {s.scanSign, -s.scanSign};
    const int signCount = s.scanCycles == 1.0 ? 2 : 1;  // the return pass runs with the sign negated
    for (int k = 1; k <= s.partialCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (s.ks[i] < 0.0)
            return refuse("ks (cm/s) of reaction " + std::to_string(k) + ": must not be negative.");
        if (!(s.diffCoef[i] > 0.0))
            return refuse(std::string("D (cm \xC2\xB2/s) of species ") + kSpeciesNames[k] +
                          ": must be greater than 0.");
        const double potentials[] = {minE, maxE, minE + s.pulseAmplitude, maxE + s.pulseAmplitude};
        for (int p = 0; p < (shifted ? 4 : 2); ++p) {
            for (int g = 0; g < signCount; ++g) {
                const double xi = -s.nElectrons[i] * signs[g] * s.FoverRT * (potentials[p] - s.E0[i]);
                const double exponents[] = {-s.alpha[i] * xi, (1.0 - s.alpha[i]) * xi, xi};
                for (double e : exponents) {
                    if (!std::isfinite(std::exp(e)))
                        return refuse("E\xC2\xB0 (V) of reaction " + std::to_string(k) + ", alpha of reaction " +
                                      std::to_string(k) + ", n of reaction " + std::to_string(k) +
                                      " and T (\xC2\xB0" "C): the sweep reaches potentials so far from "
                                      "E\xC2\xB0 that an exponential overflows; at this temperature keep "
                                      "E start, E end and, with the pulse E pluse (V), the pulsed "
                                      "potential within " + overflowSpan(s.FoverRT) +
                                      " of E\xC2\xB0, and alpha near 0.5.");
                }
            }
        }
    }
    return std::nullopt;
}

// Values without physical meaning, refused before the run starts: negative amounts and sizes,
// and pulse timings that sample at no time after the step (tp) or never let the drop grow (td).
Verdict checkMagnitudes(const AppState& s) {
    if (s.electrodeArea < 0.0) return refuse("Area (cm \xC2\xB2): must not be negative.");
    if (s.electrodeLength < 0.0) return refuse("Length (cm): must not be negative.");
    if (s.doubleLayerCapacitance < 0.0) return refuse("Cdl (F/cm2): must not be negative.");
    if (s.noisePercent < 0.0) return refuse("Noise (%): must not be negative.");
    // A written mechanism's own values are checked by name when it runs; the built-in's are not its.
    for (int k = 1; k <= s.speciesCount && k <= kMaxSpecies && !s.writtenMechanismOn; ++k)
        if (s.conc[static_cast<std::size_t>(k)] < 0.0)
            return refuse(std::string("C (M) of species ") + kSpeciesNames[k] + ": must not be negative.");
    const bool engineOnly = s.methodCode == kMethodLSV || s.methodCode == kMethodCA || s.methodCode == kMethodSWV;
    if ((engineOnly || s.pulseOnEngine) && !s.writtenMechanismOn) {
        // A negative rate constant runs the reaction backwards at a negative rate.
        for (int r = 1; r <= s.homogeneousCount; ++r) {
            const auto i = static_cast<std::size_t>(r);
            if (s.kf[i] < 0.0)
                return refuse("kf of homogeneous reaction " + std::to_string(r) + ": must not be negative.");
            if (s.kb[i] < 0.0)
                return refuse("Keq of homogeneous reaction " + std::to_string(r) + ": must not be negative.");
        }
    }
    if (engineOnly) return std::nullopt;
    if (!(s.pulseTime > 0.0))
        return refuse("tp (s): must be greater than 0; the current is sampled tp after the pulse begins.");
    if (s.dropTime < 0.0) return refuse("td (s): must not be negative.");
    if (s.methodCode == kMethodDPV && !(s.dropTime > 0.0))
        return refuse("td (s): must be greater than 0 for DPV; the base current is sampled over the drop time.");
    return std::nullopt;
}

// The fields that set the current of a run refused for exceeding its physical bound: for LSV
// the homogeneous and electrode rates that a time step cannot follow, and the time step itself.
std::string boundFields(const AppState& s) {
    std::string fields;
    if (s.methodCode != kMethodLSV && s.methodCode != kMethodCA && s.methodCode != kMethodSWV) {
        for (int k = 1; k <= s.partialCount; ++k)
            fields += std::string("C (M) of species ") + kSpeciesNames[k] + ", D (cm \xC2\xB2/s) of species " +
                      kSpeciesNames[k] + ", n of reaction " + std::to_string(k) + ", ";
        return fields + "tp (s), td (s), Area (cm \xC2\xB2)";
    }
    const double dt = shortestSamplingTime(s);
    for (int r = 1; r <= s.homogeneousCount; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const bool second = r == 1 && (s.mechanismIndex == 5 || s.mechanismIndex == 7 || s.mechanismIndex == 9);
        if ((second ? 2.0 * s.conc[1] : 1.0) * std::fabs(s.kf[i]) * dt > 0.1)
            fields += "kf of homogeneous reaction " + std::to_string(r) + ", ";
        if (std::fabs(s.kb[i]) * dt > 0.1) fields += "Keq of homogeneous reaction " + std::to_string(r) + ", ";
    }
    // Electron-transfer steps coupled through the same species: their electrode rates at the
    // potentials of the sweep (ks, E°, and T through F/RT) decide whether a step can follow.
    if (s.electronTransferCount > 1) {
        for (int j = 1; j <= s.electronTransferCount; ++j)
            fields += "ks (cm/s) of reaction " + std::to_string(j) + ", E\xC2\xB0 (V) of reaction " +
                      std::to_string(j) + ", ";
        fields += "T (\xC2\xB0" "C), ";
    }
    return fields + "E step (V), v (V/s)";
}

double largestMagnitude(const AppState& s, int column) {
    double largest = 0.0;
    for (int i = 1; i <= s.pointCount; ++i) largest = std::fmax(largest, std::fabs(s.I(i, column)));
    return largest;
}

double pulseRoutine(const AppState& s, int k, double E) {
    const auto i = static_cast<std::size_t>(k);
    switch (s.methodCode) {
        case kMethodNPV:
            return npvCurrent(E, s.ks[i], s.alpha[i], s.nElectrons[i], s.E0[i], s.conc[i],
                              s.diffCoef[i], s.pulseTime, s.FoverRT, s.scanSign);
        case kMethodPDNPV:
            return pdnpvCurrent(E, s.ks[i], s.alpha[i], s.nElectrons[i], s.E0[i], s.conc[i],
                                s.diffCoef[i], s.pulseTime, s.pulseAmplitude, s.FoverRT, s.scanSign);
        default:
            return dpvCurrent(E, s.ks[i], s.alpha[i], s.nElectrons[i], s.E0[i], s.conc[i],
                              s.diffCoef[i], s.pulseTime, s.dropTime, s.pulseAmplitude, s.FoverRT,
                              s.scanSign);
    }
}

// The Result line of a thinned curve: "Thinned to fit: 1999 of 5999 points kept".
std::string thinnedLine(std::size_t kept, std::size_t all, const char* what) {
    return "Thinned to fit: " + std::to_string(kept) + " of " + std::to_string(all) + " " + what + "s kept";
}

// The currents of a program's knots into the curve: every knot, the samples, or square-wave
// voltammetry's difference (or either half) of each level's two samples.
void storeProgramCurrents(AppState& s, const std::vector<double>& currents, const std::vector<std::size_t>& samples) {
    if (s.pulseOnEngine) {
        // The closed forms' signs: NPV's current has the sign of the sweep, the differences
        // that of the pulse's current minus the base's.
        const bool npv = s.methodCode == kMethodNPV;
        for (int i = 1; i <= s.pointCount; ++i) {
            const auto k = static_cast<std::size_t>(i - 1);
            s.I(i, 1) = npv ? s.scanSign * currents[samples[k]] : currents[samples[2 * k + 1]] - currents[samples[2 * k]];
        }
    } else if (s.methodCode == kMethodSWV) {
        for (int i = 1; i <= s.pointCount; ++i) {
            const double forward = currents[samples[static_cast<std::size_t>(2 * i - 2)]];
            const double reverse = currents[samples[static_cast<std::size_t>(2 * i - 1)]];
            s.I(i, 1) = s.squareWaveCurrent == 1 ? forward : s.squareWaveCurrent == 2 ? reverse : forward - reverse;
        }
    } else if (samples.empty()) {
        for (std::size_t i = 0; i < currents.size(); ++i) s.I(static_cast<int>(i) + 1, 1) = currents[i];
    } else {
        for (std::size_t i = 0; i < samples.size(); ++i) s.I(static_cast<int>(i) + 1, 1) = currents[samples[i]];
    }
}

// The state a run computes in, one for each thread that runs simulations (a fit may run its
// trials on several), kept from run to run: the run writes every row of it that it reads.
AppState& runScratch() {
    thread_local const std::unique_ptr<AppState> scratch = std::make_unique<AppState>();
    return *scratch;
}

}  // namespace

double runDirection(const RunParameters& p) {
    if (p.methodCode == kMethodCA) {
        const double E0 = p.writtenMechanismOn ? writtenFirstTransferE0(p.writtenMechanism, p.FoverRT)
                                               : static_cast<double>(p.E0[1]);
        return !p.stepPotentials.empty() && p.stepPotentials[0] >= E0 ? 1.0 : -1.0;
    }
    if (p.methodCode == kMethodLSV && p.vertices.size() >= 2)
        return p.vertices[1] > p.vertices[0] ? 1.0 : -1.0;
    return p.Eend > p.Estart ? 1.0 : -1.0;
}

Verdict runSimulation(AppState& state, bool overlap, platform::TextOutput& result,
                      platform::Workspace& workspace) {
    // The run computes in a scratch state and its lines wait; only once every check has passed
    // are its results written into `state`, so that a refusal leaves everything as it was. The
    // scratch takes the parameters alone: the engines read nothing else but the axis, currents
    // and point count the run writes into it, and the curve store stays where it is.
    AppState& s = runScratch();
    static_cast<RunParameters&>(s) = state;
    std::vector<std::string> lines;

    if (s.Estep == 0.0) return refuse("E step (V): must not be 0.");
    if (!(s.temperatureK > 0.0))
        return refuse("T (\xC2\xB0" "C): must lie above absolute zero, -273.14 \xC2\xB0" "C.");
    if (auto refusal = checkMagnitudes(s)) return refusal;

    // Curve slot.
    const Int16 curve =
        (state.curveCount < kMaxCurves && overlap) ? static_cast<Int16>(state.curveCount + 1) : Int16{1};
    lines.push_back(PrintedLine().text("No. of curve=").zone().integer(curve));

    s.FoverRT = (96484.6 / 8.31441) / s.temperatureK;

    if (s.Eend > s.Estart) {
        s.scanSign = 1.0;
    } else {
        s.scanSign = -1.0;
        s.Estep = -std::fabs(s.Estep);
    }
    s.totalColumn = static_cast<Int16>(s.partialCount + 1);

    // A scan through typed vertices replaces the sweep of E start and E end.
    std::optional<PotentialProgram> program;
    std::vector<std::size_t> samples;  // the knots the curve keeps; empty: every knot
    if (s.methodCode == kMethodLSV && !s.vertices.empty()) {
        if (s.engineChoice == kEngineExplicit)
            return refuse("Vertices (V): only the implicit engine runs a scan through typed vertices; choose "
                          "Automatic or Implicit in the Mechanism dialog, or clear Vertices (V).");
        if (!(std::fabs(s.Estep) > 0.0) || !std::isfinite(s.Estep)) return refuse("E step (V): must not be 0.");
        if (!(s.scanRate > 0.0) || !std::isfinite(s.scanRate)) return refuse("v (V/s): must not be 0.");
        auto built = vertexProgram(s);
        if (auto* refusal = std::get_if<Refusal>(&built)) return *refusal;
        SampledProgram& sampled = std::get<SampledProgram>(built);
        program = std::move(sampled.program);
        samples = std::move(sampled.samples);
        s.Estart = s.vertices[0];
        s.Eend = s.vertices[1];
        s.scanSign = s.Eend > s.Estart ? 1.0 : -1.0;
        s.Estep = s.scanSign * std::fabs(s.Estep);
        s.scanCycles = s.vertices.size() > 2 ? 1.0 : 0.5;
    }

    // Chronoamperometry: the potential steps, its curve the current against time.
    if (s.methodCode == kMethodCA) {
        auto built = stepProgram(s);
        if (auto* refusal = std::get_if<Refusal>(&built)) return *refusal;
        SampledProgram& sampled = std::get<SampledProgram>(built);
        program = std::move(sampled.program);
        samples = std::move(sampled.samples);
        // Positive for the reaction the first step drives.
        s.scanSign = runDirection(s);
        s.scanCycles = 0.5;
    }
    // Square-wave voltammetry: two samples a level, the curve their difference (or either).
    if (s.methodCode == kMethodSWV) {
        if (!(std::fabs(s.pulseAmplitude) > 0.0))
            return refuse("E pluse (V): the amplitude of the square wave must not be 0.");
        auto built = squareWaveProgram(s);
        if (auto* refusal = std::get_if<Refusal>(&built)) return *refusal;
        SampledProgram& sampled = std::get<SampledProgram>(built);
        program = std::move(sampled.program);
        samples = std::move(sampled.samples);
        s.scanCycles = 0.5;
    }

    Verdict verdict;
    const auto N = program ? std::optional<Int16>(Int16{0}) : sweepPoints(s, verdict);
    if (!N) return verdict;
    if (s.methodCode == kMethodSWV) {
        s.pointCount = static_cast<Int16>(samples.size() / 2);
        s.sweepPointCount = s.pointCount;
        for (int i = 1; i <= s.pointCount; ++i) s.X(i) = s.Estart + (i - 1) * s.Estep;
    } else if (s.methodCode == kMethodCA) {
        s.pointCount = static_cast<Int16>(samples.size());
        s.sweepPointCount = s.pointCount;
        for (std::size_t i = 0; i < samples.size(); ++i) s.X(static_cast<int>(i) + 1) = program->time[samples[i]];
    } else if (program) {
        // A scan through vertices: every knot, or those a thinned curve keeps.
        std::vector<std::size_t> kept = samples;
        if (kept.empty())
            for (std::size_t i = 0; i < program->potential.size(); ++i) kept.push_back(i);
        s.pointCount = static_cast<Int16>(kept.size());
        s.sweepPointCount = s.pointCount;  // the first turn, where there is one
        for (std::size_t i = 1; i < kept.size(); ++i)
            if (program->time[kept[i]] == program->time[kept[i - 1]]) {
                s.sweepPointCount = static_cast<Int16>(i);
                break;
            }
        for (std::size_t i = 0; i < kept.size(); ++i)
            s.X(static_cast<int>(i) + 1) = program->potential[kept[i]];
    } else {
        s.pointCount = *R(2.0 * s.scanCycles * *N);
        s.sweepPointCount = *R(static_cast<double>(static_cast<float>(s.pointCount) / 2.0f) / s.scanCycles);
    }
    lines.push_back(PrintedLine().text("No. of data = ").zone().integer(s.pointCount));
    if (s.methodCode == kMethodCA) {
        std::string list;
        for (std::size_t k = 0; k < s.stepPotentials.size(); ++k)
            list += (k ? ", " : "") + formatBrief(s.stepPotentials[k]) + " V for " + formatBrief(s.stepDurations[k]) + " s";
        lines.push_back(PrintedLine().text("Steps: " + list));
        if (const std::size_t all = program->time.size() - s.stepPotentials.size(); samples.size() < all)
            lines.push_back(PrintedLine().text(thinnedLine(samples.size(), all, "sample")));
    } else if (s.methodCode == kMethodSWV) {
        const char* shown[] = {"net", "forward", "reverse"};
        lines.push_back(PrintedLine().text("Square wave: " + formatBrief(s.squareWaveFrequency) + " Hz, amplitude " +
                                           formatBrief(std::fabs(s.pulseAmplitude)) + " V, " +
                                           shown[std::clamp<int>(s.squareWaveCurrent, 0, 2)] + " current"));
    } else if (program) {
        std::string list;
        for (double E : s.vertices) list += (list.empty() ? "" : ", ") + formatBrief(E);
        lines.push_back(PrintedLine().text(
            "Vertices: " + list + " V" +
            (s.vertexCycles > 1 ? ", " + std::to_string(s.vertexCycles) + " cycles" : std::string())));
        if (!samples.empty())
            lines.push_back(PrintedLine().text(thinnedLine(samples.size(), program->time.size(), "point")));
    }

    if (!program) {
        for (int i = 1; i <= *N; ++i) s.X(i) = s.Estart + (i - 1) * s.Estep;
        if (s.scanCycles == 1.0)
            for (int i = 1; i <= *N; ++i) s.X(*N + i) = s.X(*N + 1 - i);
    }

    const int points = s.pointCount;
    const int partials = s.partialCount;
    // A disk large beside the diffusion layer of the run: planar but for an edge of less than 0.2 %.
    const bool diskAsPlanar = s.geometry == 4 && s.engineChoice == kEngineAutomatic &&
                              (s.methodCode == kMethodLSV || s.methodCode == kMethodCA || s.methodCode == kMethodSWV) &&
                              diskRunsAsPlanar(s, program ? *program : sweepProgram(s));
    const auto radiusLine = [&] {
        lines.push_back(PrintedLine().text("Disk radius = " + formatBrief(diskRadius(s.electrodeArea)) + " cm"));
    };
    const auto diskLines = [&] {
        lines.push_back(PrintedLine().text("Disk as planar: its edge adds less than 0.2 % beside the diffusion "
                                           "layer of the run"));
        radiusLine();
    };
    // The pulse techniques simulating the mechanism for LSV: every pulse of the axis in one program.
    if (s.pulseOnEngine) {
        if (s.geometry == 4)
            return refuse("Electrode: the pulse techniques simulate the mechanism for LSV at a planar, spherical or "
                          "cylindrical electrode so far; choose one of those, or one of the couples A + ne = X in "
                          "the Mechanism dialog.");
        if (s.scanCycles == 1.0)
            return refuse("Cyclic: the pulse techniques simulate the mechanism for LSV over a single sweep; "
                          "choose Single, or one of the couples A + ne = X in the Mechanism dialog.");
        if (s.resistance > 0.0)
            return refuse("Ru (\xCE\xA9): the pulse techniques do not take an uncompensated resistance; set "
                          "Ru (\xCE\xA9) to 0 for DPV, NPV and PDNPV.");
        std::vector<double> axis;
        for (int i = 1; i <= points; ++i) axis.push_back(s.X(i));
        SampledProgram sampled = pulseProgram(s, axis);
        program = std::move(sampled.program);
        samples = std::move(sampled.samples);
    }
    if (s.writtenMechanismOn) {
        // Every technique that simulates runs a written mechanism on the implicit engine.
        const bool disk = s.geometry == 4 && !diskAsPlanar;
        std::vector<double> currents;
        if (auto refusal = simulateWrittenMechanism(s, lines, program ? &*program : nullptr, currents, disk))
            return refusal;
        s.engineUsed = kEngineImplicit;
        storeProgramCurrents(s, currents, samples);
        if (diskAsPlanar) diskLines();
        if (disk) radiusLine();
    } else if (s.methodCode == kMethodLSV || s.methodCode == kMethodCA || s.methodCode == kMethodSWV ||
               s.pulseOnEngine) {
        if (s.methodCode != kMethodLSV) {
            // The checks of the mechanism's parameters, on a sweep whose time step is the
            // shortest interval between samples.
            if (s.engineChoice == kEngineExplicit)
                return refuse(std::string("Engine: ") +
                              (s.methodCode == kMethodCA    ? "chronoamperometry runs"
                               : s.methodCode == kMethodSWV ? "square-wave voltammetry runs"
                                                            : "the pulse techniques simulate the mechanism for LSV") +
                              " on the implicit engine; choose Automatic or Implicit in the Mechanism dialog.");
            // The electrode kinetics are checked at the lowest and the highest potential the
            // program applies, put in place of the axis for the check: chronoamperometry's axis
            // holds times, and square waves and pulses reach beyond their levels.
            const RunParameters kept = s;
            const Int16 keptCount = s.pointCount;
            const double keptAxis[] = {s.X(1), s.X(2)};
            const auto [lowest, highest] =
                std::minmax_element(program->potential.begin(), program->potential.end());
            s.Estart = 0.0;
            s.Eend = 0.01;
            s.Estep = 0.01;
            s.scanRate = 0.01 / program->sampleInterval;
            s.pointCount = 2;
            s.X(1) = *lowest;
            s.X(2) = *highest;
            const Verdict refusal = checkLinearSweep(s, false);
            static_cast<RunParameters&>(s) = kept;
            s.pointCount = keptCount;
            s.X(1) = keptAxis[0];
            s.X(2) = keptAxis[1];
            if (refusal) return refusal;
        } else if (auto refusal = checkLinearSweep(s, false)) {
            return refusal;
        }
        // The explicit engine holds two sweeps' worth of time steps; a single sweep of more than
        // half the points a curve may have runs on the implicit engine, which has no such limit.
        const Verdict beyondExplicit = program ? Verdict{} : checkLinearSweepSteps(s);
        if (beyondExplicit && s.engineChoice == kEngineExplicit) return beyondExplicit;
        if (s.geometry == 4 && s.engineChoice == kEngineExplicit)
            return refuse("Electrode: a disk runs on the implicit engine, in two dimensions; choose Automatic or "
                          "Implicit in the Mechanism dialog, or another electrode.");
        if (s.resistance > 0.0 && s.engineChoice == kEngineExplicit)
            return refuse("Ru (\xCE\xA9): only the implicit engine carries an uncompensated resistance; choose "
                          "Automatic or Implicit in the Mechanism dialog, or set Ru (\xCE\xA9) to 0.");
        s.engineUsed = s.engineChoice != kEngineAutomatic ? s.engineChoice
                       : beyondExplicit || program        ? kEngineImplicit
                                                          : chooseLinearSweepEngine(s);
        if (diskAsPlanar) s.engineUsed = kEngineImplicit;
        if (s.geometry == 4 && !diskAsPlanar) {
            // A disk: diffusion in r and z, on a program of the potential as the implicit engine's.
            s.engineUsed = kEngineImplicit;
            const PotentialProgram run = program ? *program : sweepProgram(s);
            if (const std::string refusal = diskEngineRefusal(s, run); !refusal.empty()) return refuse(refusal);
            const std::vector<double> currents = simulateProgramDisk(s, run);
            if (const std::string refusal = diskFailureRefusal(s, currents); !refusal.empty())
                return refuse(refusal);
            storeProgramCurrents(s, currents, samples);
            lines.push_back(PrintedLine().text("Engine = implicit, disk in two dimensions"));
            radiusLine();
        } else if (s.engineUsed == kEngineImplicit) {
            // Lengths far beyond anything physical (a reaction layer or an electrode of
            // 1e-150 cm) would ask for a grid the memory cannot hold.
            const ImplicitGridShape grid = program ? implicitGridShape(s, *program) : implicitGridShape(s);
            // Each time step moves the potential by a small part of RT/nF: n of thousands, or
            // volts per potential step, would ask for steps no run can take. A thinned scan and
            // chronoamperometry run through every knot of their program.
            const bool everyKnot =
                program && ((s.methodCode == kMethodLSV && !samples.empty()) || s.methodCode == kMethodCA);
            const double knots =
                everyKnot ? static_cast<double>(program->time.size()) : static_cast<double>(s.pointCount);
            if (!(grid.stepsPerPoint > 0 &&
                  static_cast<double>(grid.stepsPerPoint) * knots <= kMaxImplicitTimeSteps)) {
                // Chronoamperometry holds its potentials: its time steps are those of its samples.
                if (s.methodCode == kMethodCA) {
                    const std::size_t all = program->time.size() - s.stepPotentials.size();
                    const std::string each =
                        grid.stepsPerPoint > 1 ? " (with Ru (\xCE\xA9) and Cdl (F/cm2), " +
                                                     std::to_string(grid.stepsPerPoint) + " a sample)"
                                               : std::string();
                    return refuse("t sample (s): sampled every " +
                                  formatBrief(s.sampleTime > 0.0 ? s.sampleTime : program->sampleInterval) +
                                  " s the steps give " + std::to_string(all) +
                                  " samples, and the implicit simulation would take more than " +
                                  std::to_string(kMaxImplicitTimeSteps) + " time steps" + each +
                                  "; take a longer t sample (s), or leave it empty.");
                }
                std::string fields;
                for (int j = 1; j <= s.electronTransferCount; ++j)
                    fields += ", n of reaction " + std::to_string(j);
                return refuse(
                    "E step (V): one potential step moves the electrode by so many RT/nF that the "
                    "implicit simulation would need more than " +
                    std::to_string(kMaxImplicitTimeSteps) + " time steps; take a smaller E step, or check" +
                    fields.substr(1) + ".");
            }
            if (!(grid.boxes > 0 && grid.boxes <= kMaxImplicitBoxes)) {
                std::string fields;
                for (int r = 1; r <= s.homogeneousCount; ++r)
                    fields += "kf of homogeneous reaction " + std::to_string(r) + ", ";
                if (s.homogeneousCount > 0) fields += "C (M) of species A, ";  // a dimerisation's rate
                for (int k = 1; k <= s.speciesCount; ++k)
                    fields += std::string("D (cm \xC2\xB2/s) of species ") + kSpeciesNames[k] + ", ";
                if (s.geometry != 1) fields += "Area (cm \xC2\xB2), ";
                if (s.geometry == 3) fields += "Length (cm), ";
                fields.resize(fields.size() - 2);
                return refuse("Simulate: the reaction layer or the electrode is too thin beside the diffusion "
                              "layer of the run for the implicit simulation to resolve; check " +
                              fields + ".");
            }
            if (program) {
                storeProgramCurrents(s, simulateProgramImplicit(s, *program), samples);
            } else {
                simulateLinearSweepImplicit(s);
            }
            lines.push_back(PrintedLine().text("Engine = implicit"));
            if (diskAsPlanar) diskLines();
        } else {
            // Chosen by hand beyond the explicit engine's measured range: the run goes ahead, and
            // the Result window says where its currents part from the implicit engine's.
            if (s.engineChoice == kEngineExplicit)
                if (const std::string limit = explicitEngineLimit(s); !limit.empty())
                    lines.push_back(PrintedLine().text(
                        "Explicit engine outside its accurate range: " + limit +
                        "; choose Automatic or Implicit in the Mechanism dialog for currents within 0.5 %."));
            simulateLinearSweep(s);
        }
    } else {
        if (s.writtenMechanismOn)
            return refuse("Written mechanism: the pulse techniques run it as the mechanism for LSV, simulated; "
                          "choose that in the Mechanism dialog, or one of the couples A + ne = X without it.");
        s.engineUsed = 0;
        double minE = s.X(1);
        double maxE = s.X(1);
        for (int i = 1; i <= points; ++i) {
            minE = std::fmin(minE, s.X(i));
            maxE = std::fmax(maxE, s.X(i));
        }
        if (s.resistance > 0.0)
            return refuse("Ru (\xCE\xA9): the pulse techniques do not take an uncompensated resistance; set "
                          "Ru (\xCE\xA9) to 0 for DPV, NPV and PDNPV.");
        if (auto refusal = checkPulseRun(s, minE, maxE)) return refusal;
        if (s.scanCycles != 1.0) {
            for (int k = 1; k <= partials; ++k)
                for (int j = 1; j <= points; ++j) s.I(j, k) = pulseRoutine(s, k, s.X(j));
        } else {
            const int n = *N;
            for (int k = 1; k <= partials; ++k)
                for (int j = 1; j <= n; ++j) s.I(j, k) = pulseRoutine(s, k, s.X(j));
            s.scanSign = -s.scanSign;  // left negated after the run
            for (int k = 1; k <= partials; ++k)
                for (int j = 1; j <= n; ++j) s.I(n + j, k) = pulseRoutine(s, k, s.X(n + j));
            for (int k = 1; k <= partials; ++k)
                for (int j = 1; j <= n; ++j) s.I(n + j, k) = s.I(n + j, k) + s.I(n, k);
        }
        const double pulseScale = (96484.6 * s.electrodeArea) * 0.001;
        for (int k = 1; k <= partials; ++k)
            for (int j = 1; j <= points; ++j) s.I(j, k) = pulseScale * s.I(j, k);
    }

    // Currents beyond the range of a number are refused, naming the fields of the stage that
    // left it: the couples' own currents, then the charging current, then the noise.
    const auto finiteTotal = [&s](int column) {
        for (int i = 1; i <= s.pointCount; ++i)
            if (!std::isfinite(s.I(i, column))) return false;
        return true;
    };

    // Total current: the columns this run wrote, in increasing order.
    const int total = s.totalColumn;
    const bool engineRun =
        s.methodCode == kMethodLSV || s.methodCode == kMethodCA || s.methodCode == kMethodSWV || s.pulseOnEngine;
    const int summed = engineRun ? 1 : partials;
    for (int i = 1; i <= points; ++i) {
        double sum = 0.0;
        for (int k = 1; k <= summed; ++k) sum = sum + s.I(i, k);
        s.I(i, total) = sum;
    }

    if (!finiteTotal(s.totalColumn)) {
        if (!engineRun) {
            // Name the couple whose own current left the range, else all of them.
            int first = 1;
            int last = partials;
            for (int k = 1; k <= partials; ++k) {
                if (!finiteTotal(k)) {
                    first = last = k;
                    break;
                }
            }
            std::string fields;
            for (int k = first; k <= last; ++k)
                fields += "ks (cm/s) of reaction " + std::to_string(k) + ", C (M) of species " +
                          kSpeciesNames[k] + ", D (cm \xC2\xB2/s) of species " + kSpeciesNames[k] + ", ";
            return refuse(fields + "Area (cm \xC2\xB2): together they give currents beyond the range of a number.");
        }
        if (s.writtenMechanismOn)
            return refuse("Simulate: the simulated currents left the range of a number; check " +
                          writtenRangeFields(s) + ".");
        std::string fields;
        for (int r = 1; r <= s.homogeneousCount; ++r)
            fields += "kf of homogeneous reaction " + std::to_string(r) + ", Keq of homogeneous reaction " +
                      std::to_string(r) + ", ";
        for (int j = 1; j <= s.electronTransferCount; ++j)
            fields += "ks (cm/s) of reaction " + std::to_string(j) + ", ";
        for (int k = 1; k <= s.speciesCount; ++k)
            fields += std::string("C (M) of species ") + kSpeciesNames[k] + ", ";
        for (int k = 1; k <= s.speciesCount; ++k)
            fields += std::string("D (cm \xC2\xB2/s) of species ") + kSpeciesNames[k] + ", ";
        if (s.resistance > 0.0) fields += "Ru (\xCE\xA9), Cdl (F/cm2), ";
        fields.resize(fields.size() - 2);
        if (s.engineUsed == kEngineImplicit)
            return refuse("Simulate: the simulated currents left the range of a number; check " + fields + ".");
        return refuse("Simulate: the simulated currents left the range of a number. The explicit "
                      "simulation becomes unstable when a homogeneous rate per time step (kf \xC2\xB7 E step / "
                      "v, times C of species A for a dimerisation) exceeds about 1; choose the Implicit "
                      "engine in the Mechanism dialog, or check " +
                      fields + ".");
    }

    // With a resistance the engine's current already holds the charging of the double layer.
    // Held potentials charge the double layer only at their jumps, within no sample's time.
    const bool chargingSimulated =
        (engineRun && s.resistance > 0.0) || s.methodCode == kMethodCA || s.methodCode == kMethodSWV;
    if (s.doubleLayerCapacitance != 0.0 && !chargingSimulated) {
        if (s.methodCode == kMethodLSV) {
            // A capacitance per unit area charged at the sweep rate carries A·Cdl·v, with the
            // sign of the faradaic current of the sweep it belongs to: positive on the first
            // sweep, negative on the way back.
            const double charging = s.electrodeArea * s.doubleLayerCapacitance * s.scanRate;
            if (program) {
                // Each point charges in the direction its potential moves: the way it came, and
                // at a vertex listed twice, the second one the way it leaves.
                for (int i = 1; i <= points; ++i) {
                    const double moved = i > 1 && s.X(i) != s.X(i - 1) ? s.X(i) - s.X(i - 1)
                                         : i < points                   ? s.X(i + 1) - s.X(i)
                                                                        : s.X(i) - s.X(i - 1);
                    s.I(i, total) = s.I(i, total) + (moved * s.scanSign > 0.0 ? charging : -charging);
                }
            } else {
                for (int i = 1; i <= points; ++i)
                    s.I(i, total) = s.I(i, total) + (i <= s.sweepPointCount ? charging : -charging);
            }
        } else {
            const double chargingSlope =
                s.scanRate * (s.electrodeArea * (s.doubleLayerCapacitance * s.scanSign));
            for (int i = 1; i <= points; ++i)
                s.I(i, total) = s.I(i, total) + chargingSlope * (s.X(i) - s.X(1));
        }
    }

    if (!finiteTotal(total))
        return refuse(
            "Cdl (F/cm2): with this v (V/s) and Area (cm \xC2\xB2) the charging current lies beyond "
            "the range of a number.");

    // No current beyond what the parameters allow physically is ever stored.
    const CurrentBound bound = physicalCurrentBound(s);
    // With Ru the drop over it may be what limits the current.
    const bool ohmicLimit = bound.ohmic < bound.faradaic + bound.charging;
    // The bound comes from the built-in mechanism's parameters; a written one is not held to it.
    if (const double largest = largestMagnitude(s, total); largest > bound.limit && !s.writtenMechanismOn)
        return refuse((ohmicLimit ? "Ru (\xCE\xA9), " : "") + boundFields(s) +
                      ": the simulated current reaches " + formatBrief(largest) +
                      " A, more than ten times the largest current these parameters allow (" +
                      formatBrief(bound.limit / 10.0) +
                      (ohmicLimit ? " A: the largest potential difference of the run over Ru (\xCE\xA9)"
                                  : std::string(" A: the diffusion-limited current at the ") +
                                        (s.methodCode == kMethodLSV ? "first time step" : "sampling time") +
                                        ", the catalytic current of the fastest homogeneous reaction and the "
                                        "charging current") +
                      "); the " +
                      (!engineRun ? "computation has failed for these values."
                       : s.engineUsed == kEngineImplicit
                           ? "simulation has failed for these values."
                           : "explicit simulation has become unstable: choose the Implicit engine, a smaller "
                             "E step (V) or smaller rate constants, or a larger v (V/s)."));

    Real plotYmax = 0.0;
    Real plotYmin = 0.0;
    for (int i = 1; i <= points; ++i) {
        if (s.I(i, total) > plotYmax) plotYmax = s.I(i, total);
        if (s.I(i, total) < plotYmin) plotYmin = s.I(i, total);
    }
    const double peak = std::fabs(plotYmin) > std::fabs(plotYmax) ? plotYmin : plotYmax;

    if (s.noisePercent != 0.0) {
        lines.push_back(PrintedLine().text("RAP=").zone().number(s.noisePercent));
        NoiseGenerator noise(points);
        for (int i = 1; i <= points; ++i)
            s.I(i, total) = s.I(i, total) + 0.0025 * (peak * (noise.nextDeviate() * s.noisePercent));
    }

    if (!finiteTotal(total))
        return refuse("Noise (%): the noise added to these currents lies beyond the range of a number.");
    if (const double largest = largestMagnitude(s, total); largest > bound.limit && !s.writtenMechanismOn)
        return refuse("Noise (%): with the noise the current reaches " + formatBrief(largest) +
                      " A, more than ten times the largest current these parameters allow (" +
                      formatBrief(bound.limit / 10.0) + " A); choose a smaller noise level.");

    // Every check has passed: the parameters as the run left them, the rows of the axis and of
    // the current columns it wrote, and the new curve.
    static_cast<RunParameters&>(state) = s;
    state.pointCount = s.pointCount;
    for (int i = 1; i <= points; ++i) state.X(i) = s.X(i);
    for (int k = 1; k <= total; ++k)
        if (k <= summed || k == total)
            for (int i = 1; i <= points; ++i) state.I(i, k) = s.I(i, k);
    state.plotYmax = plotYmax;
    state.plotYmin = plotYmin;
    state.curveCount = curve;
    state.currentCurve = curve;
    for (int i = 1; i <= points; ++i) state.Y(i, curve) = s.I(i, total);
    state.firstPoint = 1;
    state.lastPoint = state.pointCount;
    keepCurveAxis(state, curve, settingsOf(state));  // the curves of the other slots keep theirs
    state.xAxisFixed = 0;
    state.yAxisFixed = 0;

    result.clear();
    for (const auto& line : lines) result.printLine(line);
    result.show();
    workspace.plotCurves();
    workspace.enableDisplayAndAnalysis();
    return std::nullopt;
}

}  // namespace ondrel
