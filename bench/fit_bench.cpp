// Speed of whole fits: three parameters of a 600-point reversible cyclic curve (at a planar electrode
// and at a microdisk), two of a fast follow-up reaction (mechanism 6), and two of a written
// catalytic mechanism, each from starting values away from the truth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "fitting/fit.h"
#include "params/readers.h"
#include "simulation/run.h"
#include "support/noisy_curve.h"

namespace ondrel {
namespace {

FitTarget measured(const ExperimentalSettings& truth, const MechanismSettings& mechanism) {
    return testing::noisyCurve(truth, mechanism, 0.01, 1);
}

void runFit(benchmark::State& bench, const FitRequest& request) {
    for (auto _ : bench) {
        auto outcome = fitCurves(request);
        if (std::holds_alternative<Refusal>(outcome)) {
            bench.SkipWithError(std::get<Refusal>(outcome).message.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
}

// E° of reaction 1 and the D of A and of B fitted to a 600-point cyclic curve simulated with other
// values, on the electrode `electrode` of area `area` (cm²).
void fitThreeParametersOfCyclic600Points(benchmark::State& bench, Electrode electrode, const char* area) {
    ExperimentalSettings truth;
    truth.electrode = electrode;
    truth.ARE = area;
    truth.Estart = "-0.3";
    truth.Eend = "0.298";
    truth.Estep = "0.002";  // 300 points each way
    truth.scan = ScanKind::Cyclic;
    truth.Eze[1] = "0.02";
    truth.D[1] = "8e-6";
    truth.D[2] = "1.2e-5";
    FitTarget target = measured(truth, {});
    target.experimental.Eze[1] = "0";
    target.experimental.D[1] = "1e-5";
    target.experimental.D[2] = "1e-5";
    FitRequest request;
    request.dialog = target.experimental;
    request.targets = {target};
    request.parameters = {{"Eze1", {}, {}, {}}, {"D1", {}, {}, {}}, {"D2", {}, {}, {}}};
    runFit(bench, request);
}

void BM_FitReversibleCyclic600Points(benchmark::State& bench) {
    fitThreeParametersOfCyclic600Points(bench, Electrode::Planar, "1");
}
BENCHMARK(BM_FitReversibleCyclic600Points)->Unit(benchmark::kMillisecond);

// The same at a 5 µm disk (1 V/s), each run on the disk engine in two dimensions.
void BM_FitMicrodiskCyclic600Points(benchmark::State& bench) {
    fitThreeParametersOfCyclic600Points(bench, Electrode::Disk, "7.853982e-7");  // r = 5 µm
}
BENCHMARK(BM_FitMicrodiskCyclic600Points)->Unit(benchmark::kMillisecond);

void BM_FitFastFollowUpReaction(benchmark::State& bench) {
    const MechanismSettings ec{Technique::LSV, 6, 1};
    ExperimentalSettings truth;
    truth.Estart = "-0.4";
    truth.Eend = "0.4";
    truth.Estep = "0.002";
    truth.scan = ScanKind::Cyclic;
    truth.V = "10";
    truth.kf[1] = "1e4";  // kf·RT/(F·v) about 26: the implicit engine's ground
    FitTarget target = measured(truth, ec);
    target.experimental.kf[1] = "2e3";
    target.experimental.Eze[1] = "0.02";
    FitRequest request;
    request.dialog = target.experimental;
    request.targets = {target};
    request.parameters = {{"kf1", {}, {}, {}}, {"Eze1", {}, {}, {}}};
    runFit(bench, request);
}
BENCHMARK(BM_FitFastFollowUpReaction)->Unit(benchmark::kMillisecond);

// A written EC' mechanism on 600 points, kf·RT/(F·v) about 0.5: kf.2 and E0.1 fitted.
void BM_FitWrittenMechanismTwoParameters(benchmark::State& bench) {
    MechanismSettings catalytic;
    catalytic.written = true;
    catalytic.mechanismText = "A + e = B; B -> A";
    catalytic.mechanismValues = {{"kf.2", "2"}, {"E0.1", "0.02"}};
    ExperimentalSettings sweep;
    sweep.Estart = "-0.3";
    sweep.Eend = "0.298";
    sweep.Estep = "0.002";  // 300 points each way
    sweep.scan = ScanKind::Cyclic;
    sweep.V = "0.1";
    FitTarget target = measured(sweep, catalytic);
    target.mechanism.mechanismValues = {{"kf.2", "0.5"}, {"E0.1", "0"}};
    FitRequest request;
    request.dialog = sweep;
    request.mechanism = target.mechanism;
    request.targets = {target};
    request.parameters = {{"kf.2", {}, {}, {}}, {"E0.1", {}, {}, {}}};
    runFit(bench, request);
}
BENCHMARK(BM_FitWrittenMechanismTwoParameters)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ondrel
