// Speed of the disk engine: a 5 µm microdisk and a 3 mm disk, 600 points of a cyclic scan of the
// single electron transfer, each from the state a Run > Simulate of it leaves.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "simulated_state.h"
#include "simulation/disk_engine.h"
#include "simulation/implicit_engine.h"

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

const int registered = [] {
    add("BM_DiskMicro5umCyclic600Points1Vs", "7.853982e-7", "1");    // r = 5 µm
    add("BM_DiskMacro3mmCyclic600Points0.1Vs", "0.0706858", "0.1");  // r = 1.5 mm
    return 0;
}();

}  // namespace
}  // namespace ondrel
