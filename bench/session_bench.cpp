// File > Save Session and Open Session of a full store: five simulated curves of 2000 points.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/commands.h"
#include "files/temp_dir.h"
#include "support/fakes.h"

namespace {

using ondrel::testing::FakeDesk;

// Five sweeps of 2000 points, each at its own scan rate, as Run > Simulate stores them with Overlap.
bool fullStore(benchmark::State& bench, FakeDesk& d) {
    d.dialogs.opt.overlap = true;
    d.dialogs.exp.Estart = "-0.5";
    d.dialogs.exp.Eend = "0.4995";
    d.dialogs.exp.Estep = "0.0005";
    for (const char* v : {"0.1", "0.2", "0.5", "1", "2"}) {
        d.dialogs.exp.V = v;
        if (!ondrel::simulate(d.desk)) break;
    }
    if (d.state.curveCount != ondrel::kMaxCurves || d.state.record(1).pointCount != ondrel::kMaxPoints) {
        bench.SkipWithError(d.messages.messages.empty() ? "the store is not full"
                                                        : d.messages.messages[0].c_str());
        return false;
    }
    return true;
}

void BM_SaveSessionOfFiveCurves(benchmark::State& bench) {
    const auto d = std::make_unique<FakeDesk>();
    if (!fullStore(bench, *d)) return;
    ondrel::testing::TempDir dir;
    const std::string path = dir.file("five.ondrel");
    for (auto _ : bench) {
        d->files.answers = {path};
        if (!ondrel::saveSession(d->desk) || !d->messages.messages.empty()) {
            bench.SkipWithError("the session was not saved");
            return;
        }
    }
    bench.counters["bytes"] = static_cast<double>(ondrel::testing::contentsOf(path).size());
}
BENCHMARK(BM_SaveSessionOfFiveCurves)->Unit(benchmark::kMillisecond);

void BM_OpenSessionOfFiveCurves(benchmark::State& bench) {
    const auto d = std::make_unique<FakeDesk>();
    if (!fullStore(bench, *d)) return;
    ondrel::testing::TempDir dir;
    const std::string path = dir.file("five.ondrel");
    d->files.answers = {path};
    if (!ondrel::saveSession(d->desk)) {
        bench.SkipWithError("the session was not saved");
        return;
    }
    const auto o = std::make_unique<FakeDesk>();
    for (auto _ : bench) {
        o->files.answers = {path};
        if (!ondrel::openSession(o->desk) || o->state.curveCount != ondrel::kMaxCurves) {
            bench.SkipWithError(o->messages.messages.empty() ? "the session was not opened"
                                                             : o->messages.messages[0].c_str());
            return;
        }
    }
}
BENCHMARK(BM_OpenSessionOfFiveCurves)->Unit(benchmark::kMillisecond);

}  // namespace
