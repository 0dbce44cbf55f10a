// The digital simulation of linear-sweep and cyclic voltammograms.
#pragma once

#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

// Whether the engine can run on these parameters; called by the run after it has set
// FoverRT, scanSign, the signed Estep and the potential axis, before anything is stored.
Verdict checkLinearSweep(const AppState& state);

// Reads the parameters and X(1..) of the state, writes I(i, 1) of partialCurrent for every
// simulated step. All work data lives in this call.
void simulateLinearSweep(AppState& state);

}  // namespace ondrel
