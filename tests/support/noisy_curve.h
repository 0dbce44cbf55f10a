// A "measured" curve for the fitting tests and benchmarks: the program's own, with seeded noise.
#pragma once

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "fitting/fit.h"
#include "params/mechanism_text.h"
#include "params/readers.h"
#include "simulation/run.h"
#include "support/fakes.h"

namespace ondrel::testing {

// The curve simulated by the program under these settings, with Gaussian noise of standard
// deviation `noise` times the peak current from a generator seeded with `seed`.
inline FitTarget noisyCurve(const ExperimentalSettings& truth, const MechanismSettings& mechanism,
                            double noise, unsigned seed, std::string name = "curve 1") {
    const auto state = std::make_unique<AppState>();
    FakeTextOutput out;
    FakeWorkspace workspace;
    readTechniqueAndMechanism(mechanism, *state);
    const bool refused = readWrittenMechanism(mechanism, *state).has_value() ||
                         readExperimentalParameters(truth, *state, '.').has_value() ||
                         runSimulation(*state, false, out, workspace).has_value();
    FitTarget t{std::move(name), {}, {}, truth, mechanism};
    if (refused) return t;  // no points: every fit of it is refused
    double peak = 0.0;
    for (int i = 1; i <= state->pointCount; ++i) peak = std::fmax(peak, std::fabs(state->Y(i, 1)));
    std::mt19937 generator(seed);
    std::normal_distribution<double> gauss(0.0, noise * peak);
    for (int i = 1; i <= state->pointCount; ++i) {
        t.potentials.push_back(state->X(i));
        t.currents.push_back(state->Y(i, 1) + (noise > 0.0 ? gauss(generator) : 0.0));
    }
    return t;
}

}  // namespace ondrel::testing
