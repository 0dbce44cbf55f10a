// The states the benchmarks time, made the way the program makes them: the dialogs read, then
// Run > Simulate (which stores each curve with its own axis and record).
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "params/readers.h"
#include "simulation/run.h"
#include "support/fakes.h"

namespace ondrel {

using BenchEdit = std::function<void(ExperimentalSettings&)>;

// Reads the dialogs and runs the simulation on `state`, keeping its curves when `overlap` is
// set. A refusal marks the benchmark failed with its message and returns false.
inline bool simulateForBenchmark(benchmark::State& bench, AppState& state, const MechanismSettings& mechanism,
                                 const BenchEdit& edit, bool overlap = false) {
    ExperimentalSettings dialog;
    if (edit) edit(dialog);
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;
    readTechniqueAndMechanism(mechanism, state);
    Verdict refused = readExperimentalParameters(dialog, state, '.');
    if (!refused) refused = runSimulation(state, overlap, out, workspace);
    if (refused) bench.SkipWithError(refused->message.c_str());
    return !refused;
}

}  // namespace ondrel
