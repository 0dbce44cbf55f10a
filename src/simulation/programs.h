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

}  // namespace ondrel
