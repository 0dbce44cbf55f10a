// The potential programs of the techniques.
#include "simulation/programs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "simulation/implicit_engine.h"
#include "state/printed_line.h"

namespace ondrel {

long long thinningFactor(const std::vector<double>& stretches, double fixed, double capacity) {
    double total = fixed;
    for (const double m : stretches) total += m;
    // Beyond 2^53 the counts are no longer whole numbers a double holds exactly, and the bisection
    // below could no longer split its interval.
    if (!(fixed < capacity) || !(total <= 0x1p53)) return 0;
    const double room = capacity - fixed;
    // Each stretch keeps its last point however large k grows: at k = the longest stretch, one.
    double longest = 1.0;
    double nonEmpty = 0.0;
    for (const double m : stretches) {
        longest = std::max(longest, m);
        nonEmpty += m > 0.0 ? 1.0 : 0.0;
    }
    if (nonEmpty > room) return 0;
    // The points kept fall as k grows: the least k that fits, by bisection.
    const auto fits = [&](double k) {
        double kept = fixed;
        for (const double m : stretches) kept += std::ceil(m / k);
        return kept <= capacity;
    };
    double lo = 1.0;  // does not fit, once tried
    double hi = longest;
    if (fits(lo)) return 1;
    while (hi - lo > 1.0) {
        const double mid = std::floor(0.5 * (lo + hi));
        if (!(mid > lo && mid < hi)) break;
        (fits(mid) ? hi : lo) = mid;
    }
    return static_cast<long long>(hi);
}

namespace {

// The most knots a thinned program may have: the engine takes at least one time step for each.
constexpr double kMaxThinnedKnots = kMaxImplicitTimeSteps;

// A count of points, samples or levels for a message: whole up to 10^15, beyond as 2e+300.
std::string count(double n) {
    if (!std::isfinite(n)) return "too many";
    return n < 1e15 ? std::to_string(static_cast<long long>(n)) : formatBrief(n);
}

// Why samples closer than kShortestSampleInterval are refused.
std::string tooShort() {
    return ", less than " + formatBrief(kShortestSampleInterval) +
           " s, within which diffusion and electrode kinetics as the simulation models them lose their meaning";
}

// The knots a curve keeps of a scan when it keeps one in k: the first, then of each leg every
// k-th counted from its start and its last, the vertex, which a turn lists twice.
std::vector<std::size_t> thinnedScan(const PotentialProgram& p, long long k) {
    std::vector<std::size_t> kept{0};
    long long j = 0;  // knots since the leg began
    const std::size_t n = p.time.size();
    for (std::size_t i = 1; i < n; ++i) {
        const bool turn = p.time[i] == p.time[i - 1];  // the vertex again, leaving it
        const bool vertex = i + 1 == n || p.time[i + 1] == p.time[i];
        j = turn ? 0 : j + 1;
        if (turn || vertex || j % k == 0) kept.push_back(i);
    }
    return kept;
}

}  // namespace

std::variant<SampledProgram, Refusal> vertexProgram(const RunParameters& s) {
    const std::vector<double>& vertices = s.vertices;
    const double h = std::fabs(s.Estep);
    const double v = std::fabs(s.scanRate);
    SampledProgram out;
    PotentialProgram& program = out.program;
    program.sampleInterval = h / v;
    program.potentialStep = h;

    // The path: the first vertex, then the rest once per cycle.
    std::vector<double> path(vertices.begin(), vertices.end());
    for (int c = 2; c <= s.vertexCycles; ++c) path.insert(path.end(), vertices.begin() + 1, vertices.end());

    // Count before building, so that a program of millions of points is refused without them.
    std::vector<double> legs;
    for (std::size_t k = 1; k < path.size(); ++k)
        legs.push_back(std::ceil(std::fabs(path[k] - path[k - 1]) / h * (1.0 - 1e-12)));
    const double turns = static_cast<double>(legs.size()) - 1.0;
    double points = 1.0 + turns;
    for (const double m : legs) points += m;
    const std::string cycles =
        s.vertexCycles > 1 ? ", " + std::to_string(s.vertexCycles) + " cycles," : std::string();
    const std::string scan = "Vertices (V): the scan through them in steps of " + formatBrief(h) + " V" + cycles +
                             " has " + count(points) + " points";
    long long keep = 1;  // one point in keep
    if (!(points <= kMaxPoints)) {
        const std::string full = scan + "; a curve holds at most " + std::to_string(kMaxPoints);
        if (!(points <= kMaxThinnedKnots))
            return Refusal{full + ", and even thinned to fit, the simulation would take more than " +
                           count(kMaxThinnedKnots) + " time steps. Take a larger E step (V), fewer cycles or "
                           "fewer vertices."};
        keep = thinningFactor(legs, 1.0 + turns);
        if (keep == 0)
            return Refusal{full + ", fewer than its turns need even thinned. Take fewer cycles or fewer vertices."};
        if (!s.thinToFit)
            return Refusal{full + ". Take a larger E step (V), fewer cycles or fewer vertices, or tick Thin to fit "
                                  "(thin=on) to keep one point in " + std::to_string(keep) + "."};
    }

    double t = 0.0;
    program.time.push_back(t);
    program.potential.push_back(path[0]);
    for (std::size_t k = 1; k < path.size(); ++k) {
        const double from = path[k - 1];
        const double to = path[k];
        const double sign = to > from ? 1.0 : -1.0;
        const auto steps = static_cast<long long>(legs[k - 1]);
        for (long long j = 1; j <= steps; ++j) {
            const double E = j == steps ? to : from + sign * static_cast<double>(j) * h;
            t += std::fabs(E - program.potential.back()) / v;
            program.time.push_back(t);
            program.potential.push_back(E);
        }
        if (k + 1 < path.size()) {  // the turn: the vertex again, at the same instant
            program.time.push_back(t);
            program.potential.push_back(to);
        }
    }
    program.duration = t;
    if (keep > 1) out.samples = thinnedScan(program, keep);
    return out;
}

std::variant<SampledProgram, Refusal> stepProgram(const RunParameters& s) {
    const std::size_t steps = s.stepPotentials.size();
    if (steps == 0 || s.stepDurations.size() != steps) return Refusal{"Steps: give at least one step, E@t."};
    if (steps > static_cast<std::size_t>(kMaxPoints))
        return Refusal{"Steps: " + std::to_string(steps) + " steps give more samples than the " +
                       std::to_string(kMaxPoints) + " points a curve holds."};
    // Samples of each step.
    std::vector<double> counts(steps);
    double total = 0.0;
    for (std::size_t k = 0; k < steps; ++k) {
        counts[k] = s.sampleTime > 0.0
                        ? std::max(1.0, std::ceil(s.stepDurations[k] / s.sampleTime * (1.0 - 1e-12)))
                        : std::min(1000.0, std::floor(static_cast<double>(kMaxPoints) / static_cast<double>(steps)));
        total += counts[k];
    }
    for (std::size_t k = 0; k < steps; ++k) {
        const double length = s.stepDurations[k];
        if (s.sampleTime > 0.0 && s.sampleTime < length) {
            if (!(s.sampleTime >= kShortestSampleInterval))
                return Refusal{"t sample (s): samples " + formatBrief(s.sampleTime) + " s apart" + tooShort() +
                               "; take a t sample (s) of at least " + formatBrief(kShortestSampleInterval) + " s."};
        } else if (!(length / counts[k] >= kShortestSampleInterval)) {
            return Refusal{"Steps: step " + std::to_string(k + 1) + ", held " + formatBrief(length) +
                           " s, gives samples " + formatBrief(length / counts[k]) + " s apart" + tooShort() +
                           "; hold it at least " + formatBrief(counts[k] * kShortestSampleInterval) + " s."};
        }
    }
    long long keep = 1;  // one sample in keep
    if (!(total <= kMaxPoints)) {
        const std::string full = "t sample (s): sampled every " + formatBrief(s.sampleTime) + " s the steps give " +
                                 count(total) + " samples; a curve holds at most " + std::to_string(kMaxPoints);
        if (!(total <= kMaxThinnedKnots) || (keep = thinningFactor(counts, 0.0)) == 0)
            return Refusal{full + ", and even thinned to fit, the simulation would take more than " +
                           count(kMaxThinnedKnots) + " time steps. Take a longer t sample (s), or leave it empty."};
        if (!s.thinToFit)
            return Refusal{full + ". Take a longer t sample (s), leave it empty, or tick Thin to fit (thin=on) to "
                                  "keep one sample in " + std::to_string(keep) + "."};
    }

    SampledProgram out;
    PotentialProgram& p = out.program;
    p.startsWithStep = true;
    p.potentialStep = 0.0;
    p.sampleInterval = HUGE_VAL;
    double t = 0.0;
    p.time.push_back(t);
    p.potential.push_back(s.stepPotentials[0]);
    for (std::size_t k = 0; k < steps; ++k) {
        const double E = s.stepPotentials[k];
        if (k > 0) {  // the jump: the new potential at the same instant
            p.time.push_back(t);
            p.potential.push_back(E);
        }
        const double start = t;
        const double length = s.stepDurations[k];
        const auto n = static_cast<long long>(counts[k]);
        const double interval = s.sampleTime > 0.0 ? s.sampleTime : length / counts[k];
        for (long long j = 1; j <= n; ++j) {
            const double at = j == n ? start + length : start + static_cast<double>(j) * interval;
            p.sampleInterval = std::min(p.sampleInterval, at - p.time.back());
            if (j == n || j % keep == 0) out.samples.push_back(p.time.size());
            p.time.push_back(at);
            p.potential.push_back(E);
        }
        t = start + length;
    }
    p.duration = t;
    if (!(p.sampleInterval > 0.0))
        return Refusal{"t sample (s): the samples of a step lie closer than the time can tell apart."};
    return out;
}

std::variant<SampledProgram, Refusal> squareWaveProgram(const RunParameters& s) {
    const double h = std::fabs(s.Estep);
    const double levels = std::round(std::fabs(s.Eend - s.Estart) / h) + 1.0;
    if (!(levels <= kMaxPoints))
        return Refusal{"E step (V): a staircase from E start to E end in steps of " + formatBrief(h) + " V has " +
                       count(levels) + " levels; a curve holds at most " + std::to_string(kMaxPoints) + "."};
    const double direction = s.Eend >= s.Estart ? 1.0 : -1.0;
    const double half = 0.5 / s.squareWaveFrequency;
    if (!(half / kSquareWaveStepsPerHalf >= kShortestSampleInterval))
        return Refusal{"Frequency (Hz): at " + formatBrief(s.squareWaveFrequency) + " Hz the " +
                       std::to_string(kSquareWaveStepsPerHalf) + " time steps of each half period would last " +
                       formatBrief(half / kSquareWaveStepsPerHalf) + " s" + tooShort() +
                       "; take a frequency of at most " +
                       formatBrief(0.5 / (kSquareWaveStepsPerHalf * kShortestSampleInterval)) + " Hz."};
    const double amplitude = direction * std::fabs(s.pulseAmplitude);
    SampledProgram out;
    PotentialProgram& p = out.program;
    p.startsWithStep = true;
    p.potentialStep = 0.0;
    p.sampleInterval = half / kSquareWaveStepsPerHalf;
    p.jumpFirstPart = 1.0;
    const auto levelCount = static_cast<long long>(levels);
    double t = 0.0;
    for (long long k = 0; k < levelCount; ++k) {
        const double level = s.Estart + direction * static_cast<double>(k) * h;
        for (const double pulse : {amplitude, -amplitude}) {
            p.time.push_back(t);  // the jump to this half's potential
            p.potential.push_back(level + pulse);
            t = static_cast<double>(2 * k + (pulse == amplitude ? 1 : 2)) * half;
            out.samples.push_back(p.time.size());
            p.time.push_back(t);
            p.potential.push_back(level + pulse);
        }
    }
    p.duration = t;
    return out;
}

SampledProgram pulseProgram(const RunParameters& s, const std::vector<double>& axis) {
    SampledProgram out;
    PotentialProgram& p = out.program;
    p.startsWithStep = true;
    p.jumpFirstPart = 1.0;  // sampled only at the end of each pulse, as a square wave
    p.sampleInterval = s.pulseTime / kPulseSteps;
    p.duration = s.pulseTime;
    const bool second = s.methodCode == kMethodDPV || s.methodCode == kMethodPDNPV;
    const double tp = s.pulseTime;
    const double late = s.methodCode == kMethodDPV ? tp * s.dropTime / (s.dropTime + tp) : tp;
    double t = 0.0;
    const auto pulse = [&](double E, double length) {
        p.renewals.push_back(p.time.size());
        p.time.push_back(t);
        p.potential.push_back(E);
        t += length;
        out.samples.push_back(p.time.size());
        p.time.push_back(t);
        p.potential.push_back(E);
    };
    for (const double E : axis) {
        pulse(E, s.pulseTime);
        if (second) pulse(E + s.pulseAmplitude, late);
    }
    return out;
}

}  // namespace ondrel
