// A 2000-point differential pulse run of three couples, from the readers to the stored curve.
#include <benchmark/benchmark.h>

#include "params/readers.h"
#include "simulation/run.h"
#include "support/fakes.h"

namespace {

void DpvThreeCouples2000Points(benchmark::State& bench) {
    ondrel::ExperimentalSettings d;
    d.Estart = "-0.9995";
    d.Eend = "0.9995";
    d.Estep = "0.001";
    d.C = {"", "1e-3", "1e-3", "1e-3", "0"};
    ondrel::AppState state;
    ondrel::readTechniqueAndMechanism({ondrel::Technique::DPV, 1, 3}, state);
    if (ondrel::readExperimentalParameters(d, state, '.')) bench.SkipWithError("refused");
    ondrel::testing::FakeTextOutput out;
    ondrel::testing::FakeWorkspace workspace;
    for (auto _ : bench) {
        if (ondrel::runSimulation(state, false, out, workspace)) bench.SkipWithError("refused");
        benchmark::DoNotOptimize(state.curveTable(2000, 1));
    }
    bench.counters["points"] = state.pointCount;
}
BENCHMARK(DpvThreeCouples2000Points)->Unit(benchmark::kMillisecond);

}  // namespace
