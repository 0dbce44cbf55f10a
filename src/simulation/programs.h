// The potential programs the techniques run, built from the parameters of a run.
#pragma once

#include <variant>

#include "simulation/potential_program.h"
#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

// A scan through the vertices at the sweep rate: from the first to the second, on to the third
// and so on, in steps of E step (a leg whose length is no whole number of steps ends with a
// shorter one), each vertex but the first and last listed twice, before and after the turn,
// at one instant; with cycles > 1 the path from the second vertex to the last, which must end
// where the scan began, runs that many times. Refused when the knots would exceed a curve's
// points, naming the count.
std::variant<PotentialProgram, Refusal> vertexProgram(const RunParameters& params);

// A program with the knots whose currents make the curve, in order (0-based).
struct SampledProgram {
    PotentialProgram program;
    std::vector<std::size_t> samples;
};

// Chronoamperometry: each potential held for its time in turn, from a solution at rest in its
// bulk state, sampled every t sample (the last sample of a step at its end) or, without one,
// 1000 times a step, fewer where the steps would exceed a curve's points. The samples lie after
// the start of each step, never at a jump.
std::variant<SampledProgram, Refusal> stepProgram(const RunParameters& params);

// Square-wave voltammetry (Osteryoung): staircase levels E_k from E start towards E end in steps
// of E step; in each period 1/freq a forward half at E_k + Esw and a reverse half at E_k − Esw,
// Esw the pulse amplitude signed in the direction of the staircase, from a solution at rest.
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
