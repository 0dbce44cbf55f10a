// The largest current a run's parameters allow physically, and the overflow span of the kinetics.
#pragma once

#include <cmath>
#include <string>

#include "state/app_state.h"

namespace ondrel {

// The parts of the bound, in amperes, for a run whose FoverRT, scanSign, signed Estep and
// potential axis are set. `faradaic` sums over the electron-transfer steps (n of each) the
// largest flux the bulk solution can feed: the Cottrell flux at the shortest time the run
// samples, plus the catalytic flux C·√(D·k) of the fastest homogeneous reaction (k·C for the
// dimerisations), plus the steady flux D·C/r0 of a sphere or cylinder of radius r0, with the
// concentrations of every species of the mechanism and the largest D. `charging` is the
// largest charging current of the run. With an uncompensated resistance all of the current
// flows through it: `ohmic` is the largest drop |ΔE|max over Ru (infinite without Ru). `limit`
// is ten times the smaller of the sum and `ohmic`: no right result of either engine comes near
// it, and a current beyond it is the mark of a failed computation.
struct CurrentBound {
    double faradaic = 0.0;
    double charging = 0.0;
    double ohmic = HUGE_VAL;
    double limit = 0.0;
};
CurrentBound physicalCurrentBound(const AppState& state);

// The shortest time after a potential step at which the run samples the current: for LSV one
// potential step's time E step / v, or the time the sweep takes to move by RT/(100 nF) when
// that is shorter (the finest time step an engine takes); tp for NPV and PDNPV;
// tp·td/(tp + td) for DPV.
double shortestSamplingTime(const AppState& state);

// "about 18.2 V / n" at 25 °C: how far from E° the potential may go before exp overflows in
// the electrode kinetics, for the run's F/RT.
std::string overflowSpan(double FoverRT);

}  // namespace ondrel
