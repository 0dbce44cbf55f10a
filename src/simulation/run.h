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

// The direction in which a run of these parameters drives its electron transfers, as
// runSimulation sets scanSign: +1 oxidising, −1 reducing. A sweep drives them the way it first
// runs (from E start towards E end, from the first vertex towards the second); chronoamperometry
// the way its first potential lies from E° of reaction 1 (of a written mechanism's first
// electron transfer, its cycles closed at F/RT = FoverRT), oxidising at or above it.
double runDirection(const RunParameters& params);

}  // namespace ondrel
