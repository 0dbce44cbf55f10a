// The currents of a written mechanism under the run's potential program, for the run.
#pragma once

#include <string>
#include <vector>

#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

struct PotentialProgram;

// With the run's axis, FoverRT and scanSign set, and `program` the run's potential program (a
// scan through vertices, the steps of chronoamperometry, a square wave, the pulses), or none for
// the sweep of the axis: checks the written mechanism's values, closes its cycles, equilibrates
// its bulk (unless switched off), and leaves in `currents` the implicit engine's current at every
// knot of the program, with the sign convention of simulateProgramImplicit. `lines` receives the
// Result lines: the engine, each derived constant, the equilibrated bulk where it differs from
// the typed one. Refused, nothing written, for values no run can take or a grid no run can hold.
// `disk`: at a disk electrode, in two dimensions.
Verdict simulateWrittenMechanism(const AppState& state, std::vector<std::string>& lines,
                                 const PotentialProgram* program, std::vector<double>& currents,
                                 bool disk = false);

// The fields that set the size of a written mechanism's currents, by the names they are typed
// with, for a refusal of currents beyond the range of a number: each step's rate constants (kf.k
// and K.k or kb.k, ks.k), each species' C.X and D.X, then Area, and Ru and Cdl where Ru is set.
std::string writtenRangeFields(const RunParameters& params);

// E° of the written mechanism's first electron transfer (0 V where it has none), derived where a
// cycle at F/RT = FoverRT fixes it: a chronoamperogram's current is positive for the reaction its
// first potential drives there.
double writtenFirstTransferE0(const ReactionScheme& scheme, double FoverRT);

}  // namespace ondrel
