// The potential programs the techniques run, built from the parameters of a run.
#pragma once

#include <variant>
#include <vector>

#include "simulation/potential_program.h"
#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

// A program with the knots whose currents make the curve, in order (0-based); empty where every
// knot is a point of the curve.
struct SampledProgram {
    PotentialProgram program;
    std::vector<std::size_t> samples;
};

// The shortest time between two samples of a program, in s: within a picosecond a molecule moves
// less than its own size, and diffusion and electrode kinetics as the engines model them lose their
// meaning (the currents grow without bound as the time shrinks).
inline constexpr double kShortestSampleInterval = 1e-12;

// Chronoamperometry: each potential held for its time in turn, from a solution at rest in its
// bulk state, sampled every t sample (the last sample of a step at its end) or, without one,
// 1000 times a step, fewer where the steps would exceed a curve's points; samples closer than
// kShortestSampleInterval are refused. The samples lie after
// the start of each step, never at a jump. Samples beyond a curve's points are refused, or with
// thinToFit one in k of each step is kept (its last among them), the least k that fits.
std::variant<SampledProgram, Refusal> stepProgram(const RunParameters& params);

// A scan through the vertices at the sweep rate: from the first to the second, on to the third
// and so on, in steps of E step (a leg whose length is no whole number of steps ends with a
// shorter one), each vertex but the first and last listed twice, before and after the turn,
// at one instant; with cycles > 1 the path from the second vertex to the last, which must end
// where the scan began, runs that many times. Every knot is a point of the curve (no samples);
// where the knots would exceed a curve's points the scan is refused, naming the count, or with
// thinToFit the curve keeps one knot in k (see thinningFactor).
std::variant<SampledProgram, Refusal> vertexProgram(const RunParameters& params);

// Thinning a program to the points a curve holds: its samples fall into stretches (the legs of
// a scan, the steps of chronoamperometry), of which a curve keeping one point in k keeps every
// k-th counted from the stretch's start and its last, ⌈m/k⌉ of a stretch of m, beside `fixed`
// points kept in any case. Returns the least k for which they fit `capacity`, 0 where none does.
long long thinningFactor(const std::vector<double>& stretches, double fixed, double capacity = kMaxPoints);

// Square-wave voltammetry (Osteryoung): staircase levels E_k from E start towards E end in steps
// of E step; in each period 1/freq a forward half at E_k + Esw and a reverse half at E_k − Esw,
// Esw the pulse amplitude signed in the direction of the staircase, from a solution at rest; a
// frequency whose time steps would be shorter than kShortestSampleInterval is refused.
// The samples are the ends of the halves, forward then reverse for each level. The engine takes
// whole time steps from each jump on: at the end of a half the current lies within 0.2 % of the
// net peak of its converged value (0.03 % at 24 steps).
inline constexpr int kSquareWaveStepsPerHalf = 12;  // time steps of the engine in half a period
std::variant<SampledProgram, Refusal> squareWaveProgram(const RunParameters& params);

// The pulse techniques, each pulse on a renewed electrode from a solution at rest, as the
// closed forms take them: for every potential E of `axis` a pulse to E sampled tp after it
// begins (NPV), then for DPV a pulse to E + E pulse sampled at tp·td/(td + tp), for PDNPV one
// sampled at tp. The samples are the ends of the pulses, in that order.
inline constexpr int kPulseSteps = 24;  // time steps of the engine in a pulse of length tp
SampledProgram pulseProgram(const RunParameters& params, const std::vector<double>& axis);

}  // namespace ondrel
