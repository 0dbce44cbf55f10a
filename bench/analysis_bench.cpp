// Semi-Derivative of the largest single-sweep curve the store holds.
#include <benchmark/benchmark.h>

#include <memory>

#include "analysis/transforms.h"
#include "simulated_state.h"

namespace {

void BM_SemiDerivative2000(benchmark::State& bench) {
    // A simulated sweep of 2000 points, stored by the run with its own record and scan rate.
    const auto base = std::make_unique<ondrel::AppState>();
    const auto sweep = [](ondrel::ExperimentalSettings& d) {
        d.Estart = "-0.5";
        d.Eend = "0.4995";
        d.Estep = "0.0005";
    };
    if (!ondrel::simulateForBenchmark(bench, *base, {}, sweep)) return;
    if (base->record(base->currentCurve).pointCount != ondrel::kMaxPoints) {
        bench.SkipWithError("the sweep is not of 2000 points");
        return;
    }
    const auto s = std::make_unique<ondrel::AppState>(*base);
    for (auto _ : bench) {
        bench.PauseTiming();
        *s = *base;
        bench.ResumeTiming();
        if (const ondrel::Verdict refused = ondrel::semiDifferentiateCurve(*s)) {
            bench.SkipWithError(refused->message.c_str());
            break;
        }
        benchmark::DoNotOptimize(s->Y(ondrel::kMaxPoints, s->currentCurve));
    }
}
BENCHMARK(BM_SemiDerivative2000)->Unit(benchmark::kMillisecond);

}  // namespace
