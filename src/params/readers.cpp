// The readers of the Mechanism and Experimental dialogs.
#include "params/readers.h"

#include <cmath>
#include <string>

#include "params/number_reading.h"
#include "state/printed_line.h"
#include "state/shown_text.h"

namespace ondrel {

void readTechniqueAndMechanism(const MechanismSettings& dialog, AppState& state) {
    if (dialog.technique == Technique::LSV) {
        state.methodCode = kMethodLSV;
        for (int i = 1; i <= 12; ++i)
            if (dialog.lsvMechanism == i) state.mechanismIndex = static_cast<Int16>(i);
        const MechanismRow& row = kLsvMechanisms.at(static_cast<std::size_t>(state.mechanismIndex));
        state.speciesCount = static_cast<Int16>(row.speciesCount);
        state.electronTransferCount = static_cast<Int16>(row.electronTransferCount);
        state.homogeneousCount = static_cast<Int16>(row.homogeneousCount);
    } else if (dialog.technique == Technique::CA || dialog.technique == Technique::SWV) {
        // Chronoamperometry and square-wave voltammetry run the LSV mechanisms.
        state.methodCode = dialog.technique == Technique::CA ? kMethodCA : kMethodSWV;
        for (int i = 1; i <= 12; ++i)
            if (dialog.lsvMechanism == i) state.mechanismIndex = static_cast<Int16>(i);
        const MechanismRow& row = kLsvMechanisms.at(static_cast<std::size_t>(state.mechanismIndex));
        state.speciesCount = static_cast<Int16>(row.speciesCount);
        state.electronTransferCount = static_cast<Int16>(row.electronTransferCount);
        state.homogeneousCount = static_cast<Int16>(row.homogeneousCount);
    } else {
        state.methodCode = dialog.technique == Technique::DPV   ? kMethodDPV
                           : dialog.technique == Technique::NPV ? kMethodNPV
                                                                : kMethodPDNPV;
        for (int k = 1; k <= 3; ++k) {
            if (dialog.pulseMechanism == k) {
                state.speciesCount = static_cast<Int16>(k);
                state.electronTransferCount = static_cast<Int16>(k);
                state.homogeneousCount = 0;
            }
        }
        // The mechanism chosen for LSV, simulated.
        if (dialog.pulseMechanism == kPulseLsvMechanism) {
            for (int i = 1; i <= 12; ++i)
                if (dialog.lsvMechanism == i) state.mechanismIndex = static_cast<Int16>(i);
            const MechanismRow& row = kLsvMechanisms.at(static_cast<std::size_t>(state.mechanismIndex));
            state.speciesCount = static_cast<Int16>(row.speciesCount);
            state.electronTransferCount = static_cast<Int16>(row.electronTransferCount);
            state.homogeneousCount = static_cast<Int16>(row.homogeneousCount);
        }
    }
    state.pulseOnEngine = state.methodCode != kMethodLSV && state.methodCode != kMethodCA &&
                          state.methodCode != kMethodSWV && dialog.pulseMechanism == kPulseLsvMechanism;
    state.partialCount = state.speciesCount;
    state.engineChoice = dialog.engine == LsvEngine::Explicit   ? kEngineExplicit
                         : dialog.engine == LsvEngine::Implicit ? kEngineImplicit
                                                                : kEngineAutomatic;
}

namespace {

const char* const kSpeciesNames[] = {"", "A", "B", "C", "D"};

std::string rowLabel(const char* column, int k) {
    return std::string(column) + " of reaction " + std::to_string(k);
}

// Collects the readings of one dialog; the first failure is kept and the rest are skipped.
class FieldReader {
public:
    explicit FieldReader(char decimalPoint) : decimalPoint_(decimalPoint) {}

    double lenient(const std::string& text, const std::string& label) {
        if (refusal_) return 0.0;
        const auto value = readLeadingNumber(text);
        if (!value) {
            fail(label + ": " + quotedText(text) + " lies beyond the range of a number.");
            return 0.0;
        }
        return *value;
    }

    double strict(const std::string& text, const std::string& label) {
        if (refusal_) return 0.0;
        const auto value = readWholeNumber(text, decimalPoint_);
        if (!value) {
            fail(label + ": " + quotedText(text) + " is not a number.");
            return 0.0;
        }
        return *value;
    }

    void fail(std::string message) {
        if (!refusal_) refusal_ = Refusal{std::move(message)};
    }

    const Verdict& verdict() const { return refusal_; }

private:
    char decimalPoint_;
    Verdict refusal_;
};

// Lists separate their items by semicolons where there is one, so that the numbers may have
// decimal commas, else by commas.
std::string listSeparator(const std::string& text) { return text.find(';') != std::string::npos ? ";" : ","; }

// The Vertices field: potentials separated by commas or semicolons; empty for none. At least two, neighbours different, the cycles a whole number from 1;
// more than one cycle needs a path that ends where it began.
Verdict readVertices(const ExperimentalSettings& dialog, char decimalPoint, RunParameters& next) {
    next.vertices.clear();
    next.vertexCycles = 1;
    next.thinToFit = dialog.thin;
    const std::string& text = dialog.vertices;
    if (text.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    const std::string separators = listSeparator(text);
    std::size_t from = 0;
    while (true) {
        const std::size_t end = text.find_first_of(separators, from);
        const std::string item = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        const auto value = readWholeNumber(item, decimalPoint);
        if (!value || !std::isfinite(*value))
            return refuse("Vertices (V): " + quotedText(item) + ", vertex " + std::to_string(next.vertices.size() + 1) +
                          ", is not a number; give the potentials separated by commas, or by semicolons "
                          "with decimal commas.");
        next.vertices.push_back(*value);
        if (end == std::string::npos) break;
        from = end + 1;
    }
    if (next.vertices.size() < 2)
        return refuse("Vertices (V): give at least two potentials, the start and the first vertex.");
    for (std::size_t k = 1; k < next.vertices.size(); ++k)
        if (next.vertices[k] == next.vertices[k - 1])
            return refuse("Vertices (V): vertices " + std::to_string(k) + " and " + std::to_string(k + 1) +
                          " are the same potential, " + formatBrief(next.vertices[k]) + " V; the scan has nowhere to go.");
    const auto cycles = readWholeNumber(dialog.cycles, decimalPoint);
    if (!cycles || !(*cycles >= 1.0 && *cycles <= 1000.0) || std::floor(*cycles) != *cycles)
        return refuse("Cycles: " + quotedText(dialog.cycles) + " must be a whole number from 1 to 1000.");
    next.vertexCycles = static_cast<Int16>(*cycles);
    if (next.vertexCycles > 1 && next.vertices.back() != next.vertices.front())
        return refuse("Cycles: a scan repeats only a path that ends where it began; make the last of the "
                      "Vertices (V) " + formatBrief(next.vertices.front()) + " V, or set Cycles to 1.");
    return std::nullopt;
}

// The Steps field of chronoamperometry, E@t separated like the vertices, and t sample (s).
Verdict readSteps(const ExperimentalSettings& dialog, char decimalPoint, RunParameters& next) {
    next.stepPotentials.clear();
    next.stepDurations.clear();
    next.sampleTime = 0.0;
    if (next.methodCode != kMethodCA) return std::nullopt;
    const std::string& text = dialog.steps;
    if (text.find_first_not_of(" \t") == std::string::npos)
        return refuse("Steps: give the potentials and how long each is held, as E@t in V and s, e.g. "
                      "0.5@0.1, -0.2@0.1.");
    const std::string separators = listSeparator(text);
    std::size_t from = 0;
    while (true) {
        const std::size_t end = text.find_first_of(separators, from);
        const std::string item = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        const std::string place = "step " + std::to_string(next.stepPotentials.size() + 1);
        const std::size_t at = item.find('@');
        if (at == std::string::npos)
            return refuse("Steps: " + quotedText(item) + ", " + place +
                          ", has no @; write each step as E@t, the potential in V and how long it is held in s.");
        const auto E = readWholeNumber(item.substr(0, at), decimalPoint);
        const auto t = readWholeNumber(item.substr(at + 1), decimalPoint);
        if (!E || !std::isfinite(*E))
            return refuse("Steps: the potential of " + place + ", " + quotedText(item.substr(0, at)) +
                          ", is not a number.");
        if (!t || !std::isfinite(*t))
            return refuse("Steps: the time of " + place + ", " + quotedText(item.substr(at + 1)) +
                          ", is not a number.");
        if (!(*t > 0.0)) return refuse("Steps: the time of " + place + " must be greater than 0 s.");
        next.stepPotentials.push_back(*E);
        next.stepDurations.push_back(*t);
        if (end == std::string::npos) break;
        from = end + 1;
    }
    if (dialog.tsample.find_first_not_of(" \t") != std::string::npos) {
        const auto t = readWholeNumber(dialog.tsample, decimalPoint);
        if (!t || !std::isfinite(*t)) return refuse("t sample (s): " + quotedText(dialog.tsample) + " is not a number.");
        if (!(*t > 0.0)) return refuse("t sample (s): must be greater than 0, or empty for 1000 samples a step.");
        next.sampleTime = *t;
    }
    return std::nullopt;
}

}  // namespace

Verdict readExperimentalParameters(const ExperimentalSettings& dialog, AppState& state,
                                   char decimalPoint) {
    // Read into a copy of the parameters first, so that a refusal leaves the state as it was.
    RunParameters next = state;
    FieldReader read(decimalPoint);

    next.geometry = dialog.electrode == Electrode::Planar      ? Int16{1}
                    : dialog.electrode == Electrode::Spherical ? Int16{2}
                    : dialog.electrode == Electrode::Disk      ? Int16{4}
                                                               : Int16{3};
    next.scanCycles = dialog.scan == ScanKind::Single ? 0.5 : 1.0;
    next.Estart = read.lenient(dialog.Estart, "E start (V)");
    next.Eend = read.lenient(dialog.Eend, "E end (V)");
    next.Estep = std::fabs(read.strict(dialog.Estep, "E step (V)"));
    next.electrodeArea = read.lenient(dialog.ARE, "Area (cm \xC2\xB2)");
    next.doubleLayerCapacitance = read.lenient(dialog.Cdl, "Cdl (F/cm2)");
    next.resistance = read.lenient(dialog.Ru, "Ru (\xCE\xA9)");
    if (next.resistance < 0.0)
        read.fail("Ru (\xCE\xA9): " + quotedText(dialog.Ru) + " must not be negative.");
    next.temperatureK = read.lenient(dialog.txttemp, "T (\xC2\xB0" "C)") + 273.14;
    next.pulseAmplitude = read.lenient(dialog.Epulse, "E pluse (V)");
    next.noisePercent = read.lenient(dialog.Noise, "Noise (%)");
    next.dropTime = read.lenient(dialog.td, "td (s)");
    next.pulseTime = read.lenient(dialog.tp, "tp (s)");
    next.scanRate = std::fabs(read.strict(dialog.V, "v (V/s)"));
    next.electrodeLength = read.lenient(dialog.leng, "Length (cm)");

    for (int k = 1; k <= 3; ++k) {
        const auto i = static_cast<std::size_t>(k);
        next.alpha[i] = read.lenient(dialog.alph[i], rowLabel("alpha", k));
        // The share of the potential that speeds one direction of a transfer and slows the other.
        if (k <= next.electronTransferCount && !(next.alpha[i] >= 0.0 && next.alpha[i] <= 1.0))
            read.fail(rowLabel("alpha", k) + ": " + quotedText(dialog.alph[i]) + " must lie from 0 to 1.");
        next.E0[i] = read.lenient(dialog.Eze[i], rowLabel("E\xC2\xB0 (V)", k));
        next.ks[i] = read.lenient(dialog.ks[i], rowLabel("ks (cm/s)", k));
        const double n = read.lenient(dialog.NEL[i], rowLabel("n", k));
        const auto rounded = roundToInt16(n);
        if (!rounded)
            read.fail(rowLabel("n", k) + ": " + quotedText(dialog.NEL[i]) +
                      " does not round to a whole number from -32768 to 32767.");
        next.nElectrons[i] = rounded.value_or(0);
        next.kf[i] = read.lenient(dialog.kf[i], "kf of homogeneous reaction " + std::to_string(k));
        const double keq = read.lenient(dialog.Keq[i], "Keq of homogeneous reaction " + std::to_string(k));
        const double kb = next.kf[i] / keq;
        if (std::isfinite(kb)) {
            next.kb[i] = kb;
        } else if (k <= next.homogeneousCount) {
            read.fail("Keq of homogeneous reaction " + std::to_string(k) + ": " + quotedText(dialog.Keq[i]) +
                      (keq == 0.0 ? " reads as 0, so kf / Keq is undefined."
                                  : " is so small that kf / Keq lies beyond the range of a number."));
        } else {
            next.kb[i] = 0.0;  // a row the mechanism does not use
        }
    }
    for (int s = 1; s <= 4; ++s) {
        const auto i = static_cast<std::size_t>(s);
        next.conc[i] = read.lenient(dialog.C[i], std::string("C (M) of species ") + kSpeciesNames[s]);
        next.diffCoef[i] =
            read.lenient(dialog.D[i], std::string("D (cm \xC2\xB2/s) of species ") + kSpeciesNames[s]);
    }

    if (read.verdict()) return read.verdict();
    if (auto refusal = readVertices(dialog, decimalPoint, next)) return refusal;
    if (auto refusal = readSteps(dialog, decimalPoint, next)) return refusal;
    next.squareWaveCurrent = static_cast<Int16>(dialog.swvCurrent);
    if (next.methodCode == kMethodSWV) {
        const auto f = readWholeNumber(dialog.freq, decimalPoint);
        if (!f || !std::isfinite(*f)) return refuse("Frequency (Hz): " + quotedText(dialog.freq) + " is not a number.");
        if (!(*f > 0.0)) return refuse("Frequency (Hz): must be greater than 0.");
        next.squareWaveFrequency = *f;
    }
    static_cast<RunParameters&>(state) = next;
    return std::nullopt;
}

}  // namespace ondrel
