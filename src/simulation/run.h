// A simulation run: one new curve from the parameters in the state.
#pragma once

#include "platform/interfaces.h"
#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

// Chooses the curve slot (a new one when overlap is set and fewer than five curves are
// stored), derives F/RT, the direction, the point counts and the potential axis, computes the
// currents (LSV engine or pulse routines), adds charging current and noise, stores the curve,
// prints its status lines, plots and enables the Display and Analysis menus.
// Refused before anything changes (no line printed, no slot taken) when the parameters
// give no sound run; the refusal names the field and the reason.
Verdict runSimulation(AppState& state, bool overlap, platform::TextOutput& result,
                      platform::Workspace& workspace);

}  // namespace ondrel
