// Semi-Derivative of the largest curve the store holds.
#include <benchmark/benchmark.h>

#include <cmath>

#include "analysis/transforms.h"

namespace {

void BM_SemiDerivative2000(benchmark::State& bench) {
    ondrel::AppState base;
    for (int i = 1; i <= ondrel::kMaxPoints; ++i) {
        base.X(i) = -0.5 + (i - 1) * 0.0005;
        base.Y(i, 1) = 1e-4 / (1.0 + std::exp(-40.0 * base.X(i)));
    }
    base.pointCount = base.lastPoint = ondrel::kMaxPoints;
    base.firstPoint = 1;
    base.curveCount = base.currentCurve = 1;
    base.scanRate = 1.0;
    ondrel::AppState s = base;
    for (auto _ : bench) {
        bench.PauseTiming();
        s = base;
        bench.ResumeTiming();
        benchmark::DoNotOptimize(ondrel::semiDifferentiateCurve(s));
    }
}
BENCHMARK(BM_SemiDerivative2000)->Unit(benchmark::kMillisecond);

}  // namespace
