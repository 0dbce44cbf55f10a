// Speed of the potential programs on the implicit engine: square-wave voltammetry of 121 levels
// at 25 Hz, chronoamperometry of 1000 samples, and a scan through four vertices of 2000 points
// beside the cyclic run of 2000 points it is measured against, and differential pulses simulated.
#include <benchmark/benchmark.h>

#include <memory>
#include <variant>
#include <vector>

#include "simulated_state.h"
#include "simulation/implicit_engine.h"
#include "simulation/programs.h"

namespace ondrel {
namespace {

// The engine run again on the program a Run > Simulate of `technique` built.
template <typename Build>
void programRun(benchmark::State& bench, Technique technique, const BenchEdit& edit, const Build& build,
                int pulseMechanism = 1) {
    AppState state;
    if (!simulateForBenchmark(bench, state, MechanismSettings{technique, 1, pulseMechanism}, edit)) return;
    const PotentialProgram program = build(state);
    for (auto _ : bench) {
        const std::vector<double> currents = simulateProgramImplicit(state, program);
        benchmark::DoNotOptimize(currents.data());
        benchmark::ClobberMemory();
    }
    const ImplicitGridShape g = implicitGridShape(state, program);
    bench.counters["boxes"] = g.boxes;
    bench.counters["knots"] = static_cast<double>(program.time.size());
}

PotentialProgram sampled(const std::variant<SampledProgram, Refusal>& built) {
    return std::holds_alternative<SampledProgram>(built) ? std::get<SampledProgram>(built).program
                                                         : PotentialProgram{};
}

// Staircase from −0.3 V to 0.3 V in 5 mV steps, 25 mV amplitude, 25 Hz: 242 half periods.
void BM_SquareWave121LevelsAt25Hz(benchmark::State& bench) {
    programRun(bench, Technique::SWV, [](ExperimentalSettings& d) {
        d.Epulse = "0.025";
        d.freq = "25";
    }, [](const AppState& s) { return sampled(squareWaveProgram(s)); });
}
BENCHMARK(BM_SquareWave121LevelsAt25Hz)->Unit(benchmark::kMillisecond);

void BM_Chronoamperometry1000Samples(benchmark::State& bench) {
    programRun(bench, Technique::CA, [](ExperimentalSettings& d) { d.steps = "0.5@0.1"; },
               [](const AppState& s) { return sampled(stepProgram(s)); });
}
BENCHMARK(BM_Chronoamperometry1000Samples)->Unit(benchmark::kMillisecond);

// 0.5 → −0.3 → 0.5 → 0.103 V in 1 mV steps: 2000 knots with the two turns.
void BM_FourVertexScan2000Points(benchmark::State& bench) {
    programRun(bench, Technique::LSV, [](ExperimentalSettings& d) {
        d.vertices = "0.5, -0.3, 0.5, 0.103";
        d.Estep = "0.001";
    }, [](const AppState& s) { return sampled(vertexProgram(s)); });
}
BENCHMARK(BM_FourVertexScan2000Points)->Unit(benchmark::kMillisecond);

// 0.5 → −0.499 → 0.5 V in 1 mV steps: 2000 points, the reference of the scan above.
void BM_Cyclic2000Points(benchmark::State& bench) {
    programRun(bench, Technique::LSV, [](ExperimentalSettings& d) {
        d.scan = ScanKind::Cyclic;
        d.Estart = "0.5";
        d.Eend = "-0.499";
        d.Estep = "0.001";
    }, [](const AppState& s) { return sweepProgram(s); });
}
BENCHMARK(BM_Cyclic2000Points)->Unit(benchmark::kMillisecond);

// Differential pulses of 121 potentials simulated on the engine: 242 pulses of 24 steps.
void BM_DifferentialPulses121Simulated(benchmark::State& bench) {
    programRun(bench, Technique::DPV, {}, [](const AppState& s) {
        std::vector<double> axis;
        for (int i = 1; i <= s.pointCount; ++i) axis.push_back(s.X(i));
        return pulseProgram(s, axis).program;
    }, kPulseLsvMechanism);
}
BENCHMARK(BM_DifferentialPulses121Simulated)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ondrel
