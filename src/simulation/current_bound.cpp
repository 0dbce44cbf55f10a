// Physical bounds of a run's current and of its exponentials.
#include "simulation/current_bound.h"

#include <algorithm>
#include <cmath>

#include "state/printed_line.h"

namespace ondrel {

namespace {

constexpr double kFaraday = 96484.6;  // C/mol
constexpr double kPi = 3.141592654;
constexpr double kSafety = 10.0;

// The mechanisms whose first homogeneous reaction is a dimerisation, second order in its reactant.
bool dimerises(int mechanism) { return mechanism == 5 || mechanism == 7 || mechanism == 9; }

}  // namespace

double shortestSamplingTime(const AppState& s) {
    if (s.methodCode == kMethodCA) {
        // The axis holds the sampling times; each step's first sample lies one interval after its jump.
        double shortest = s.pointCount > 0 ? static_cast<double>(s.X(1)) : HUGE_VAL;
        for (int i = 2; i <= s.pointCount; ++i) shortest = std::fmin(shortest, s.X(i) - s.X(i - 1));
        return shortest;
    }
    if (s.methodCode == kMethodSWV) return 0.5 / s.squareWaveFrequency;  // each sample ends a half period
    if (s.methodCode == kMethodLSV) {
        // An engine may resolve a potential step in several time steps, and the first point's
        // current is that of the first one; none resolves the sweep more finely than the time
        // it takes to move by a hundredth of RT/nF.
        int n = 1;
        for (int j = 1; j <= s.electronTransferCount && j <= 3; ++j)
            n = std::max(n, std::abs(static_cast<int>(s.nElectrons[static_cast<std::size_t>(j)])));
        const double v = std::fabs(s.scanRate);
        return std::fmin(std::fabs(s.Estep) / v, 0.01 / (n * s.FoverRT * v));
    }
    if (s.methodCode == kMethodDPV)
        return std::fmin(s.pulseTime, s.pulseTime * s.dropTime / (s.dropTime + s.pulseTime));
    return s.pulseTime;
}

CurrentBound physicalCurrentBound(const AppState& s) {
    CurrentBound bound;
    const double t = shortestSamplingTime(s);
    const double area = std::fabs(s.electrodeArea);
    const double toAmperes = kFaraday * area * 1e-3;  // mol/L to mol/cm³

    const bool engineRun =
        s.methodCode == kMethodLSV || s.methodCode == kMethodCA || s.methodCode == kMethodSWV || s.pulseOnEngine;
    if (!engineRun) {
        // Species k reacts only by reaction k, at a planar electrode.
        for (int k = 1; k <= s.partialCount && k <= kMaxSpecies; ++k) {
            const auto i = static_cast<std::size_t>(k);
            if (s.conc[i] == 0.0 || s.nElectrons[i] == 0) continue;  // no current, whatever its D
            bound.faradaic += std::abs(s.nElectrons[i]) * std::fabs(s.conc[i]) *
                              (std::sqrt(std::fabs(s.diffCoef[i])) / std::sqrt(kPi * t));
        }
        bound.faradaic *= toAmperes;
    } else {
        double concentration = 0.0;
        double D = 0.0;
        for (int k = 1; k <= s.speciesCount && k <= kMaxSpecies; ++k) {
            const auto i = static_cast<std::size_t>(k);
            concentration += std::fabs(s.conc[i]);
            D = std::max(D, std::fabs(s.diffCoef[i]));
        }
        double rate = 0.0;  // 1/s, the fastest homogeneous reaction
        for (int r = 1; r <= s.homogeneousCount && r <= 3; ++r) {
            const auto i = static_cast<std::size_t>(r);
            const double forward =
                (r == 1 && dimerises(s.mechanismIndex) ? 2.0 * concentration : 1.0) * std::fabs(s.kf[i]);
            rate = std::max({rate, forward, std::fabs(s.kb[i])});
        }
        double radius = 0.0;
        if (s.geometry == 2) radius = std::sqrt(area / (4.0 * kPi));
        if (s.geometry == 3 && s.electrodeLength > 0.0) radius = area / (2.0 * kPi * s.electrodeLength);
        // A disk of radius r draws at most about 1.3·D/r beside the planar flux (4/π at the
        // steady state, 1 at short times).
        if (s.geometry == 4) radius = std::sqrt(area / kPi) / 1.5;
        const double flux = std::sqrt(D) / std::sqrt(kPi * t) + std::sqrt(D) * std::sqrt(rate) +
                            (radius > 0.0 ? D / radius : 0.0);
        int electrons = 0;
        for (int j = 1; j <= s.electronTransferCount && j <= 3; ++j)
            electrons += std::abs(s.nElectrons[static_cast<std::size_t>(j)]);
        bound.faradaic = toAmperes * electrons * concentration * flux;
    }

    // The potentials the run applies: the axis, or chronoamperometry's steps.
    double lowest = s.pointCount > 0 ? static_cast<double>(s.X(1)) : 0.0;
    double highest = lowest;
    if (s.methodCode == kMethodCA) {
        lowest = highest = s.stepPotentials.empty() ? 0.0 : s.stepPotentials[0];
        for (double E : s.stepPotentials) {
            lowest = std::fmin(lowest, E);
            highest = std::fmax(highest, E);
        }
    } else {
        for (int i = 1; i <= s.pointCount; ++i) {
            lowest = std::fmin(lowest, s.X(i));
            highest = std::fmax(highest, s.X(i));
        }
    }
    if (s.methodCode == kMethodSWV) {  // the square wave reaches its amplitude beyond the staircase
        lowest -= std::fabs(s.pulseAmplitude);
        highest += std::fabs(s.pulseAmplitude);
    }
    if (s.methodCode == kMethodCA || s.methodCode == kMethodSWV) {
        // The double layer charges at each jump, through Ru at most by the jump over Ru; with no
        // resistance within no sampling time.
        if (s.resistance > 0.0 && s.doubleLayerCapacitance != 0.0) bound.charging = (highest - lowest) / s.resistance;
    } else if (s.doubleLayerCapacitance != 0.0 && s.pointCount > 0) {
        // LSV charges the double layer with the constant A·Cdl·v; the pulse techniques with a
        // term that grows with the distance from the start potential.
        const double rate = std::fabs(s.scanRate * area * s.doubleLayerCapacitance);
        bound.charging = s.methodCode == kMethodLSV ? rate : rate * (highest - lowest);
    }
    if (engineRun && s.resistance > 0.0 && s.pointCount > 0) {
        // The electrode's own potential stays among the potentials the sweep applies and the
        // equilibrium potentials of its couples, which lie within 40 RT/F of E° for any ratio of
        // concentrations up to 10^17; the drop over Ru cannot exceed the span of all of them.
        for (int j = 1; j <= s.electronTransferCount && j <= 3; ++j) {
            lowest = std::fmin(lowest, s.E0[static_cast<std::size_t>(j)]);
            highest = std::fmax(highest, s.E0[static_cast<std::size_t>(j)]);
        }
        bound.ohmic = ((highest - lowest) + 40.0 / s.FoverRT) / s.resistance;
    }
    bound.limit = kSafety * std::fmin(bound.faradaic + bound.charging, bound.ohmic);
    if (std::isnan(bound.limit)) bound.limit = HUGE_VAL;  // nothing to compare against: no bound
    return bound;
}

std::string overflowSpan(double FoverRT) {
    // exp overflows beyond an exponent of about 709.78.
    double volts = 709.78 / FoverRT;
    if (std::isfinite(volts) && volts > 0.0) {  // three significant digits
        const double unit = std::pow(10.0, std::floor(std::log10(volts)) - 2.0);
        volts = std::round(volts / unit) * unit;
    }
    return "about " + formatBrief(volts) + " V / n";
}

}  // namespace ondrel
