// The currents of a linear sweep from a written mechanism, for the run.
#pragma once

#include <string>
#include <vector>

#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

// With the run's axis, FoverRT and scanSign set (and `program`, where the run has one, a scan
// through vertices whose knots are the axis; else the sweep of the axis): checks the written mechanism's values, closes
// its cycles, equilibrates its bulk (unless switched off), and writes the implicit engine's
// currents into I(i, 1) for every point: for every knot of the program, or for the knots of
// `samples` (in order) where it is not empty. `lines` receives the Result lines: the engine, each
// derived constant, the equilibrated bulk where it differs from the typed one. Refused, nothing
// written, for values no run can take or a grid no run can hold.
// `disk`: at a disk electrode, in two dimensions.
struct PotentialProgram;
Verdict simulateWrittenMechanism(AppState& state, std::vector<std::string>& lines,
                                 const PotentialProgram* program = nullptr,
                                 const std::vector<std::size_t>& samples = {}, bool disk = false);

}  // namespace ondrel
