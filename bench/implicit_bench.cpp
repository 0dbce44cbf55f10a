// Speed of the implicit LSV engine: every sweep of the theory tests, and a 2000-point cyclic run
// of mechanism 12 with fast chemistry.
#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>

#include "params/mechanism_text.h"
#include "simulated_state.h"
#include "simulation/implicit_engine.h"
#include "simulation/scheme_chemistry.h"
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

// A written mechanism on the state a Run > Simulate of mechanism 1 with `edit` leaves.
void addWritten(const std::string& name, const char* text, const testing::Edit& edit,
                const std::vector<std::pair<const char*, double>>& values = {}) {
    benchmark::RegisterBenchmark(name.c_str(), [text, edit, values](benchmark::State& b) {
        const auto state = std::make_shared<AppState>();
        if (!simulateForBenchmark(b, *state, MechanismSettings{Technique::LSV, 1, 1}, edit)) return;
        ReactionScheme scheme;
        std::vector<std::string> notes;
        bool ready = !readMechanismText(text, scheme);
        for (const auto& [parameter, value] : values) ready = ready && !setSchemeParameter(scheme, parameter, value);
        if (!ready || prepareScheme(scheme, state->FoverRT, state->scanSign, notes)) {
            b.SkipWithError("the written mechanism was refused");
            return;
        }
        const PotentialProgram program = sweepProgram(*state);
        for (auto _ : b) {
            const std::vector<double> currents = simulateSchemeImplicit(*state, scheme, program);
            benchmark::DoNotOptimize(currents.data());
            benchmark::ClobberMemory();
        }
        const ImplicitGridShape g = implicitGridShape(*state, scheme, program);
        b.counters["boxes"] = g.boxes;
        b.counters["steps_per_point"] = g.stepsPerPoint;
        b.counters["points"] = state->pointCount;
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
    // A written mechanism of seven steps and eight species, 600 points of a cyclic scan.
    addWritten("BM_ImplicitWrittenSevenSteps600PointsCyclic",
               "A + e = B; B = C; C + e = D; D = E; E + e = F; F = G; G -> H",
               [](ExperimentalSettings& d) {
                   d.scan = ScanKind::Cyclic;
                   d.Estart = "0.3";
                   d.Eend = "-0.298";
                   d.Estep = "0.002";
               },
               {{"E0.1", 0.0}, {"kf.2", 10.0}, {"E0.3", -0.1}, {"kf.4", 100.0}, {"E0.5", -0.2}, {"kf.6", 1e3},
                {"kf.7", 5.0}});
    // Mechanism 12 of the benchmark above, written as its text.
    addWritten("BM_ImplicitWrittenMechanism12Cyclic2000PointsFastChemistry", "A + e = B; B = D; C + e = D; D -> A",
               testing::mechanism12Cyclic2000Points("1e6"),
               {{"C.C", 5e-4}, {"kf.2", 1e6}, {"kb.2", 1e3}, {"E0.3", -0.1}, {"kf.4", 2.0}});
    return 0;
}();

}  // namespace
}  // namespace ondrel
