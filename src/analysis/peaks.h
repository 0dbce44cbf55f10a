// Find Peak: the peaks, the peak-current ratio and the peak area of every stored curve.
#pragma once

#include "platform/interfaces.h"
#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

// For each stored curve prints its block ("Curve  k :", a line per peak, the "Ipc/Ipa = " line
// of a cyclic LSV curve with exactly two peaks, "Peak Area = ") and fills the peak store.
// The threshold and the baseline come from plotYmin and plotYmax as the last plot left them.
// A current largest at the switching point of a cyclic curve or at the first point of its
// return sweep is no peak (the vertex cut it off). An imported curve is searched on a copy
// smoothed over the window its noise calls for (one line after "Curve  k :" says so); the
// peaks keep the curve's own potentials and currents.
// At most 20 peaks are recorded per curve (the first 20 by point index); when more qualify,
// one line says so after the peak lines. Every point read lies inside the curve store: a
// term of the cyclic area whose point falls outside it counts as 0. Refused, with nothing
// printed or stored, when a ratio or an area lies beyond the range of a number.
Verdict findPeaks(AppState& state, platform::TextOutput& result);

}  // namespace ondrel
