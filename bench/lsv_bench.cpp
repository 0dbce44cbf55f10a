// Speed of the LSV engine: the default run and a 2000-step cyclic run of mechanism 12, per box update.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "simulated_state.h"
#include "simulation/lsv_engine.h"
#include "support/sweep_theory.h"

namespace ondrel {
namespace {

using Edit = BenchEdit;

// The state as Run > Simulate leaves it, ready for the engine to be run again on it; empty
// (and the benchmark failed) when the run refuses.
std::unique_ptr<AppState> preparedState(benchmark::State& bench, int mechanism, const Edit& edit) {
    auto state = std::make_unique<AppState>();
    if (!simulateForBenchmark(bench, *state, MechanismSettings{Technique::LSV, mechanism, 1}, edit))
        return nullptr;
    return state;
}

// Box updates of one run: steps × species × active boxes.
double boxUpdates(const AppState& state) {
    const LinearSweepSetup setup = setUpLinearSweep(state);
    const int steps = std::min<int>(setup.stepCount, state.pointCount);
    double updates = 0.0;
    for (int i = 1; i <= steps; ++i) updates += static_cast<double>(state.speciesCount) * activeBoxes(i);
    return updates;
}

void engineRun(benchmark::State& bench, int mechanism, const Edit& edit) {
    const auto prepared = preparedState(bench, mechanism, edit);
    if (!prepared) return;
    AppState& state = *prepared;
    if (const Verdict refused = checkLinearSweep(state)) {
        bench.SkipWithError(refused->message.c_str());
        return;
    }
    for (auto _ : bench) {
        simulateLinearSweep(state);
        benchmark::DoNotOptimize(state.I(1, 1));
        benchmark::ClobberMemory();
    }
    const double updates = boxUpdates(state);
    bench.counters["box_updates"] = updates;
    // Seconds per box update, printed with an SI prefix (n for nanoseconds).
    bench.counters["time_per_box_update"] = benchmark::Counter(
        updates, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LinearSweepDefault(benchmark::State& bench) { engineRun(bench, 1, {}); }
BENCHMARK(BM_LinearSweepDefault);

void BM_LinearSweepMechanism12Cyclic2000Steps(benchmark::State& bench) {
    engineRun(bench, 12, testing::mechanism12Cyclic2000Points("5"));
}
BENCHMARK(BM_LinearSweepMechanism12Cyclic2000Steps);

// The whole default Run > Simulate after the dialogs are read: engine, totals, store.
void BM_SimulationRunDefault(benchmark::State& bench) {
    const auto prepared = preparedState(bench, 1, {});
    if (!prepared) return;
    AppState& state = *prepared;
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;
    for (auto _ : bench) {
        if (const Verdict refused = runSimulation(state, false, out, workspace)) {
            bench.SkipWithError(refused->message.c_str());
            break;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SimulationRunDefault);

}  // namespace
}  // namespace ondrel
