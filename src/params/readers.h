// Copying the dialogs' contents into the shared state.
#pragma once

#include "params/settings.h"
#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

// Technique code, mechanism index, the species and reaction counts and partialCount.
// A pulse technique leaves mechanismIndex as it was.
void readTechniqueAndMechanism(const MechanismSettings& dialog, AppState& state);

// Every field of the Experimental dialog, in the documented order. Refused, with the state
// untouched, when E step or v is not one whole number, a typed n rounds beyond 16 bits, a
// number lies beyond the range of a double, or a Keq that the mechanism uses reads as 0
// (its backward rate kf / Keq would be undefined).
Verdict readExperimentalParameters(const ExperimentalSettings& dialog, AppState& state,
                                   char decimalPoint);

}  // namespace ondrel
