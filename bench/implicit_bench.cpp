// Speed of the implicit LSV engine: every sweep of the theory tests, and a 2000-point cyclic run
// of mechanism 12 with fast chemistry.
#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>

#include "simulated_state.h"
#include "simulation/implicit_engine.h"
#include "support/sweep_theory.h"

namespace ondrel {
namespace {

void implicitRun(benchmark::State& bench, const std::shared_ptr<AppState>& prepared) {
    AppState& state = *prepared;
    for (auto _ : bench) {
        simulateLinearSweepImplicit(state);
        benchmark::DoNotOptimize(state.I(1, 1));
        benchmark::ClobberMemory();
    }
    const ImplicitGridShape g = implicitGridShape(state);
    bench.counters["boxes"] = g.boxes;
    bench.counters["steps_per_point"] = g.stepsPerPoint;
    bench.counters["points"] = state.pointCount;
}

// Each benchmark starts from the state a Run > Simulate of the sweep leaves (a refused run fails
// it), and times the implicit engine run again on it.
void add(const std::string& name, int mechanism, const testing::Edit& edit) {
    benchmark::RegisterBenchmark(name.c_str(), [mechanism, edit](benchmark::State& b) {
        const auto state = std::make_shared<AppState>();
        if (simulateForBenchmark(b, *state, MechanismSettings{Technique::LSV, mechanism, 1}, edit))
            implicitRun(b, state);
    })->Unit(benchmark::kMillisecond);
}

// One benchmark per sweep: a peak's current and potential come from the same run.
const int registered = [] {
    std::set<std::string> sweeps;
    for (const testing::TheoryCase& c : testing::sweepTheoryCases()) {
        std::string sweep = c.name;
        for (const char* suffix : {"Current", "Potential"})
            if (sweep.ends_with(suffix)) sweep.resize(sweep.size() - std::string(suffix).size());
        if (sweeps.insert(sweep).second) add("BM_ImplicitTheory/" + sweep, c.mechanism, c.edit);
    }
    // The follow-up dimerisation 2B = C of the theory tests, nonlinear in B, in its kinetic zone.
    for (const char* kf : {"1e6", "1e8"})
        add(std::string("BM_ImplicitTheory/FollowUpDimerisationKf") + kf, 7, [kf](ExperimentalSettings& d) {
            d.Estart = "0.5";
            d.Eend = "-0.3";
            d.Estep = "0.001";
            d.kf[1] = kf;
            d.Keq[1] = "1e15";
        });
    add("BM_ImplicitMechanism12Cyclic2000PointsFastChemistry", 12,
        testing::mechanism12Cyclic2000Points("1e6"));
    // 600 points of a cyclic sweep with the drop across 200 Ω and a charged double layer.
    add("BM_ImplicitCyclic600PointsOhmicDrop", 1, [](ExperimentalSettings& d) {
        d.scan = ScanKind::Cyclic;
        d.Estart = "-0.3";
        d.Eend = "0.298";
        d.Estep = "0.002";
        d.V = "0.5";
        d.ARE = "0.07";
        d.Cdl = "2e-5";
        d.Ru = "200";
    });
    return 0;
}();

}  // namespace
}  // namespace ondrel
