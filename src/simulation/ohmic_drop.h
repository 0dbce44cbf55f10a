// The electrode's own potential behind an uncompensated resistance, solved with the time level of
// an implicit engine.
#pragma once

#include <algorithm>
#include <cmath>

namespace ondrel {

inline constexpr double kElectrodeTolerance = 1e-12;  // V, of the electrode's own potential

// Finds the electrode's own potential e behind an uncompensated resistance, e − E + sRu·total(e) = 0
// with sRu = scanSign·Ru, where total(e) solves the time level at e and returns the total current
// (faradaic and charging), leaving its solution at e; at the end the solution and lastTotal are
// those of the root returned.
// The current grows with e in the direction of the sweep and the charging current with the
// rate of e, so the residual g rises with a slope of at least 1: the root lies between any e
// and e − g(e). Within that bracket secant steps, with a bisection whenever they leave the
// bracket or stop halving it, converge however steeply the kinetics make g rise: with Cdl = 0 the
// drop is algebraic and g can rise by Ru·dI/de, many decades, within a few millivolts.
template <typename Total>
double solveElectrodePotential(double E, double sRu, const Total& total, double start, double& lastTotal) {
    double current = 0.0;
    double at = start;  // the potential whose solution and current are held
    const auto residual = [&](double e) {
        at = e;
        current = total(e);
        return e - E + sRu * current;
    };
    const auto done = [&](double e) {
        if (e != at) residual(e);
        lastTotal = current;
        return e;
    };
    const double g0 = residual(start);
    if (std::fabs(g0) < kElectrodeTolerance || !std::isfinite(g0)) return done(start);

    // The far end of the bracket; should the slope fall short of 1 (a nonlinear chemistry
    // solved only to its tolerance), the bracket widens until the sign changes.
    double far = start - g0;
    double gFar = residual(far);
    for (int widen = 0; std::isfinite(gFar) && (gFar > 0.0) == (g0 > 0.0) && widen < 30; ++widen) {
        far = start - std::ldexp(g0, widen + 1);
        gFar = residual(far);
    }
    if (std::fabs(gFar) < kElectrodeTolerance || !std::isfinite(gFar) || (gFar > 0.0) == (g0 > 0.0))
        return done(std::fabs(gFar) < std::fabs(g0) ? far : start);

    double lo = g0 < 0.0 ? start : far, gLo = g0 < 0.0 ? g0 : gFar;
    double hi = g0 < 0.0 ? far : start, gHi = g0 < 0.0 ? gFar : g0;
    double previous = start, gPrevious = g0;  // the two latest iterates, for the secant
    double latest = far, gLatest = gFar;
    double width = hi - lo;
    for (int iteration = 0; iteration < 200; ++iteration) {
        double e = latest - gLatest * (latest - previous) / (gLatest - gPrevious);
        // Bisect when the secant leaves the bracket or three steps did not halve it.
        bool slow = false;
        if (iteration % 3 == 2) {
            slow = hi - lo > 0.5 * width;
            width = hi - lo;
        }
        if (!(e > lo && e < hi) || slow) e = lo + 0.5 * (hi - lo);
        if (!(e > lo && e < hi)) break;  // the bracket holds no other number
        const double g = residual(e);
        previous = latest;
        gPrevious = gLatest;
        latest = e;
        gLatest = g;
        if (std::fabs(g) < kElectrodeTolerance || !std::isfinite(g)) break;
        if (g < 0.0) {
            lo = e;
            gLo = g;
        } else {
            hi = e;
            gHi = g;
        }
    }
    const double best = std::fabs(gLo) < std::fabs(gHi) ? lo : hi;
    return done(std::fabs(gLatest) <= std::min(std::fabs(gLo), std::fabs(gHi)) ? latest : best);
}

}  // namespace ondrel
