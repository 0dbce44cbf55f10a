// Speed of the disk engine: a 5 µm microdisk and a 3 mm disk, 600 points of a cyclic scan of the
// single electron transfer, and the square wave of the Experimental dialog's defaults at a disk of
// 1e-6 cm², each from the state a Run > Simulate of it leaves.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "simulated_state.h"
#include "simulation/disk_engine.h"
#include "simulation/implicit_engine.h"
#include "simulation/programs.h"

namespace ondrel {
namespace {

void add(const std::string& name, const char* area, const char* v) {
    benchmark::RegisterBenchmark(name.c_str(), [area, v](benchmark::State& b) {
        const auto state = std::make_shared<AppState>();
        const auto edit = [area, v](ExperimentalSettings& d) {
            d.electrode = Electrode::Disk;
            d.scan = ScanKind::Cyclic;
            d.Estart = "-0.3";
            d.Eend = "0.298";
            d.Estep = "0.002";
            d.V = v;
            d.ARE = area;
        };
        if (!simulateForBenchmark(b, *state, MechanismSettings{Technique::LSV, 1, 1}, edit)) return;
        const PotentialProgram program = sweepProgram(*state);
        for (auto _ : b) {
            const std::vector<double> currents = simulateProgramDisk(*state, program);
            benchmark::DoNotOptimize(currents.data());
            benchmark::ClobberMemory();
        }
        const DiskGridShape g = diskGridShape(*state, program);
        b.counters["radial_cells"] = g.radialCells;
        b.counters["disk_cells"] = g.diskCells;
        b.counters["axial_points"] = g.axialPoints;
        b.counters["steps_per_point"] = g.stepsPerPoint;
        b.counters["estimated_MB"] = g.megabytes;
        b.counters["points"] = state->pointCount;
    })->Unit(benchmark::kMillisecond);
}

// The square wave at its defaults (121 levels, 25 Hz, 12 time steps a half period) at a disk of
// 1e-6 cm², r = 5.6 µm: 2904 whole time steps from the jumps on.
void BM_DiskSquareWaveDefaults(benchmark::State& b) {
    const auto state = std::make_shared<AppState>();
    const auto edit = [](ExperimentalSettings& d) {
        d.electrode = Electrode::Disk;
        d.ARE = "1e-6";
    };
    if (!simulateForBenchmark(b, *state, MechanismSettings{Technique::SWV, 1, 1}, edit)) return;
    const auto built = squareWaveProgram(*state);
    const PotentialProgram program = std::get<SampledProgram>(built).program;
    for (auto _ : b) {
        const std::vector<double> currents = simulateProgramDisk(*state, program);
        benchmark::DoNotOptimize(currents.data());
        benchmark::ClobberMemory();
    }
    const DiskGridShape g = diskGridShape(*state, program);
    b.counters["radial_cells"] = g.radialCells;
    b.counters["axial_points"] = g.axialPoints;
    b.counters["time_steps"] = g.timeSteps;
}
BENCHMARK(BM_DiskSquareWaveDefaults)->Unit(benchmark::kMillisecond);

const int registered = [] {
    add("BM_DiskMicro5umCyclic600Points1Vs", "7.853982e-7", "1");    // r = 5 µm
    add("BM_DiskMacro3mmCyclic600Points0.1Vs", "0.0706858", "0.1");  // r = 1.5 mm
    return 0;
}();

}  // namespace
}  // namespace ondrel
