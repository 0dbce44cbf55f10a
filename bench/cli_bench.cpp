// The whole of one ondrel-sim call as the Python module makes it: the arguments read, a fresh
// state, Simulate and Find Peak, the Result window's lines. Python's ondrel.simulate() adds only
// the conversion of the arrays to this.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"

namespace {

void runCalls(benchmark::State& bench, const std::vector<std::string>& args) {
    for (auto _ : bench) {
        std::ostringstream out, err;
        const int status = ondrel::runCliCommands(args, out, err, {});
        if (status != ondrel::kCliDone) {
            bench.SkipWithError(("refused: " + err.str()).c_str());
            break;
        }
        benchmark::DoNotOptimize(out.str().size());
    }
}

void BM_CliSimulateDefaultsFindPeak(benchmark::State& bench) { runCalls(bench, {"simulate", "find-peak"}); }
BENCHMARK(BM_CliSimulateDefaultsFindPeak)->Unit(benchmark::kMicrosecond);

void BM_CliSimulateDefaults(benchmark::State& bench) { runCalls(bench, {"simulate"}); }
BENCHMARK(BM_CliSimulateDefaults)->Unit(benchmark::kMicrosecond);

}  // namespace
