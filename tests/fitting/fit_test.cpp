// Fitting: recovery of known parameters from the program's own curves with 1 % noise, honest
// standard errors, not-determined flags, refusals, measured sweeps and cancelling.
#include "fitting/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "params/mechanism_text.h"
#include "params/number_reading.h"
#include "params/readers.h"
#include "simulation/run.h"
#include "support/fakes.h"
#include "support/near.h"
#include "support/noisy_curve.h"

namespace ondrel {
namespace {

using testing::Near;

FitTarget synthetic(const ExperimentalSettings& truth, const MechanismSettings& mechanism, double noise,
                    unsigned seed, std::string name = "curve 1") {
    FitTarget t = testing::noisyCurve(truth, mechanism, noise, seed, std::move(name));
    EXPECT_FALSE(t.potentials.empty()) << "the truth itself does not run";
    return t;
}

ExperimentalSettings cyclicSweep(const char* start, const char* end, const char* step, const char* v) {
    ExperimentalSettings e;
    e.Estart = start;
    e.Eend = end;
    e.Estep = step;
    e.V = v;
    e.scan = ScanKind::Cyclic;
    return e;
}

FitOutcome mustFit(const std::variant<FitOutcome, Refusal>& result) {
    if (const auto* refusal = std::get_if<Refusal>(&result)) {
        ADD_FAILURE() << refusal->message;
        return {};
    }
    return std::get<FitOutcome>(result);
}

const FittedParameter& parameter(const FitOutcome& o, const std::string& name) {
    for (const auto& p : o.parameters)
        if (p.name == name) return p;
    ADD_FAILURE() << name << " not in the outcome";
    static const FittedParameter missing{"", 0.0, 0.0, false, true};
    return missing;
}

::testing::AssertionResult WithinTwoSigma(const FittedParameter& p, double truth) {
    if (!p.notDetermined && std::fabs(p.value - truth) <= 2.0 * p.sigma) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << p.name << " = " << p.value << " +- " << p.sigma << " misses "
                                         << truth << (p.notDetermined ? " (not determined)" : "");
}

TEST(FitRecovery, QuasiReversibleEzeroKsAlphaWithinTwoSigma) {
    ExperimentalSettings truth = cyclicSweep("-0.5", "0.5", "0.005", "1");
    truth.Eze[1] = "0.05";
    truth.ks[1] = "0.01";
    truth.alph[1] = "0.4";
    const FitTarget target = synthetic(truth, {}, 0.01, 7);

    FitRequest request;
    request.dialog = target.experimental;
    request.dialog.Eze[1] = "0";
    request.dialog.ks[1] = "0.1";
    request.dialog.alph[1] = "0.5";
    request.targets = {target};
    request.targets[0].experimental = request.dialog;
    request.parameters = {{"Eze1", {}, {}, {}}, {"ks1", {}, {}, {}}, {"alph1", {}, {}, {}}};
    const FitOutcome o = mustFit(fitCurves(request));

    EXPECT_TRUE(WithinTwoSigma(parameter(o, "Eze1"), 0.05));
    EXPECT_TRUE(WithinTwoSigma(parameter(o, "ks1"), 0.01));
    EXPECT_TRUE(WithinTwoSigma(parameter(o, "alph1"), 0.4));
    // The errors are those of a well-determined fit, not wide enough to contain anything.
    EXPECT_LT(parameter(o, "Eze1").sigma, 0.005);
    EXPECT_LT(parameter(o, "ks1").sigma, 0.002);
    EXPECT_LT(parameter(o, "alph1").sigma, 0.05);
    ASSERT_TRUE(o.r2.has_value());
    EXPECT_GT(*o.r2, 0.99);
}

TEST(FitRecovery, DiffusionAndKsFromThreeScanRatesAtOnce) {
    FitRequest request;
    for (const char* v : {"0.1", "1", "10"}) {
        ExperimentalSettings truth = cyclicSweep("-0.5", "0.5", "0.005", v);
        truth.D[1] = "7e-6";
        truth.ks[1] = "0.02";
        FitTarget t = synthetic(truth, {}, 0.01, 11, std::string("v = ") + v);
        t.experimental.D[1] = "1e-5";
        t.experimental.ks[1] = "0.1";
        request.targets.push_back(t);
    }
    request.dialog = request.targets[0].experimental;
    request.parameters = {{"D1", {}, {}, {}}, {"ks1", {}, {}, {}}};
    const FitOutcome o = mustFit(fitCurves(request));
    ASSERT_EQ(o.fittedCurrents.size(), 3u);
    EXPECT_TRUE(WithinTwoSigma(parameter(o, "D1"), 7e-6));
    EXPECT_TRUE(WithinTwoSigma(parameter(o, "ks1"), 0.02));
    EXPECT_TRUE(Near(parameter(o, "D1").value, 7e-6, 0.02));
    EXPECT_TRUE(Near(parameter(o, "ks1").value, 0.02, 0.05));
}

TEST(FitRecovery, FollowUpRateOfMechanismSixWithinTenPercent) {
    const MechanismSettings ec{Technique::LSV, 6, 1};
    ExperimentalSettings truth = cyclicSweep("-0.4", "0.4", "0.005", "0.1");
    truth.kf[1] = "2";
    FitTarget target = synthetic(truth, ec, 0.01, 3);
    target.experimental.kf[1] = "0.5";
    FitRequest request;
    request.dialog = target.experimental;
    request.targets = {target};
    request.parameters = {{"kf1", {}, {}, {}}};
    const FitOutcome o = mustFit(fitCurves(request));
    EXPECT_TRUE(Near(parameter(o, "kf1").value, 2.0, 0.10));
    EXPECT_FALSE(parameter(o, "kf1").notDetermined);
}

// The trial runs of a Jacobian are shared among threads; what each computes depends on its
// parameters alone, so the fit ends with the same numbers to the last bit on one thread or many.
TEST(FitThreads, SameNumbersToTheLastBitOnAnyNumberOfThreads) {
    FitRequest request;
    for (const char* v : {"0.1", "1"}) {
        ExperimentalSettings truth = cyclicSweep("-0.3", "0.3", "0.005", v);
        truth.Eze[1] = "0.02";
        truth.ks[1] = "0.01";
        FitTarget t = synthetic(truth, {}, 0.01, 5, std::string("v = ") + v);
        t.experimental.ks[1] = "0.05";
        request.targets.push_back(t);
    }
    request.dialog = request.targets[0].experimental;
    request.parameters = {{"Eze1", {}, {}, {}}, {"ks1", {}, {}, {}}, {"D1", {}, {}, {}}};
    const auto bits = [](double x) {
        std::uint64_t u = 0;
        std::memcpy(&u, &x, sizeof u);
        return u;
    };
    std::vector<std::vector<std::uint64_t>> results;
    for (const int threads : {1, 2, 3}) {
        request.threads = threads;
        const FitOutcome o = mustFit(fitCurves(request));
        std::vector<std::uint64_t> numbers{static_cast<std::uint64_t>(o.iterations), bits(o.rms), bits(o.r2.value_or(0.0))};
        for (const auto& p : o.parameters) {
            numbers.push_back(bits(p.value));
            numbers.push_back(bits(p.sigma));
        }
        for (const auto& curve : o.fittedCurrents)
            for (double i : curve) numbers.push_back(bits(i));
        results.push_back(numbers);
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

// A 3 mm disc at 1 V/s in a cell of 200 ohm and 20 uF/cm2: the ohmic drop at the peaks is
// about 25 mV, as large as the kinetic widening of the quasi-reversible couple. Recorded every
// millivolt: from one curve the two are told apart only to about 4 % (they correlate at 0.97).
ExperimentalSettings ohmicCell() {
    ExperimentalSettings e = cyclicSweep("-0.4", "0.5", "0.001", "1");
    e.ARE = "0.0707";
    e.Eze[1] = "0.05";
    e.ks[1] = "0.05";
    e.Ru = "200";
    e.Cdl = "2e-5";
    return e;
}

TEST(FitRecovery, OhmicDropAndKsTogetherWithEzero) {
    FitTarget target = synthetic(ohmicCell(), {}, 0.01, 17);
    // Started as a user would: no resistance and no capacitance typed, a slower couple guessed.
    target.experimental.Ru = "0";
    target.experimental.Cdl = "0";
    target.experimental.Eze[1] = "0";
    target.experimental.ks[1] = "0.2";
    FitRequest request;
    request.dialog = target.experimental;
    request.targets = {target};
    request.parameters = {{"Eze1", {}, {}, {}}, {"ks1", {}, {}, {}}, {"Ru", {}, {}, {}}, {"Cdl", {}, {}, {}}};
    const FitOutcome o = mustFit(fitCurves(request));
    EXPECT_TRUE(Near(parameter(o, "Ru").value, 200.0, 0.10));
    EXPECT_TRUE(Near(parameter(o, "ks1").value, 0.05, 0.25));
    EXPECT_NEAR(parameter(o, "Eze1").value, 0.05, 0.002);
    EXPECT_TRUE(Near(parameter(o, "Cdl").value, 2e-5, 0.25));
    for (const char* name : {"Eze1", "ks1", "Ru", "Cdl"}) {
        EXPECT_FALSE(parameter(o, name).atBound) << name;
        EXPECT_FALSE(parameter(o, name).notDetermined) << name;
    }
}

// A cell without resistance: the fit of Ru runs down to its lower bound and says so.
TEST(FitRecovery, NoOhmicDropEndsAtTheLowerBound) {
    ExperimentalSettings truth = ohmicCell();
    truth.Ru = "0";
    FitTarget target = synthetic(truth, {}, 0.01, 23);
    target.experimental.Ru = "0";
    FitRequest request;
    request.dialog = target.experimental;
    request.targets = {target};
    // A start of 0, as the Fit dialog's start box shows it, starts from a typical cell too.
    request.parameters = {{"Eze1", {}, {}, {}}, {"Ru", 0.0, {}, {}}};
    const FitOutcome o = mustFit(fitCurves(request));
    EXPECT_TRUE(parameter(o, "Ru").atLowerBound) << parameter(o, "Ru").value;
    EXPECT_TRUE(parameter(o, "Ru").atBound);
    EXPECT_LE(parameter(o, "Ru").value, defaultFitBounds("Ru", 0.0).first * (1.0 + 1e-6));
    EXPECT_NEAR(parameter(o, "Eze1").value, 0.05, 0.002);
}

// A parameter the curves cannot see is flagged, and so are two that only act as a product.
struct UndeterminedCase {
    const char* name;
    MechanismSettings mechanism;
    std::vector<std::string> fitted;
    std::vector<std::string> undetermined;
    std::vector<std::string> determined;
};

class FitUndetermined : public ::testing::TestWithParam<UndeterminedCase> {};

TEST_P(FitUndetermined, FlagsWhatTheCurvesDoNotFix) {
    const UndeterminedCase& c = GetParam();
    ExperimentalSettings truth = cyclicSweep("-0.3", "0.3", "0.005", "1");
    truth.Eze[1] = "0.02";
    FitTarget target = synthetic(truth, c.mechanism, 0.01, 5);
    target.experimental.Eze[1] = "0";
    FitRequest request;
    request.dialog = target.experimental;
    request.targets = {target};
    for (const auto& name : c.fitted) request.parameters.push_back({name, {}, {}, {}});
    const FitOutcome o = mustFit(fitCurves(request));
    for (const auto& name : c.undetermined) {
        EXPECT_TRUE(parameter(o, name).notDetermined) << name;
        EXPECT_TRUE(std::isinf(parameter(o, name).sigma)) << name;
    }
    for (const auto& name : c.determined) {
        EXPECT_FALSE(parameter(o, name).notDetermined) << name;
        EXPECT_TRUE(WithinTwoSigma(parameter(o, name), 0.02));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitUndetermined,
    ::testing::Values(
        // kf 0: the equilibrium constant enters only through kb = kf / Keq.
        UndeterminedCase{"KeqWithoutReaction", {Technique::LSV, 6, 1}, {"Eze1", "Keq1"}, {"Keq1"}, {"Eze1"}},
        // The current scales with C1 times the area: only their product is fixed.
        UndeterminedCase{"AreaTimesConcentration", {}, {"Eze1", "C1", "ARE"}, {"C1", "ARE"}, {"Eze1"}}),
    [](const auto& c) { return std::string(c.param.name); });

// A reversible couple: ks 1e4 cm/s against the some 0.02 cm/s that a scan at 1 V/s probes
// (sqrt(D F v / RT)). Beyond a few tenths of a cm/s the curve no longer changes, so noisy curves
// fix only a lower limit of ks, and a fit from a slow start settles wherever the noise puts a
// shallow minimum on that plateau. Such a ks is not determined; were it reported as determined,
// its two-sigma interval would have to hold the truth.
TEST(FitUndeterminedKs, AReversibleCouplesKsFromSlowStartsIsNeverAFalseFiniteValue) {
    ExperimentalSettings truth = cyclicSweep("-0.3", "0.3", "0.005", "1");
    truth.Eze[1] = "0.02";  // ks1 keeps its 1e4
    int undetermined = 0;
    for (unsigned seed = 1; seed <= 4; ++seed)
        for (const char* start : {"0.1", "1"}) {
            FitTarget target = synthetic(truth, {}, 0.02, seed);
            target.experimental.Eze[1] = "0";
            target.experimental.ks[1] = start;
            FitRequest request;
            request.dialog = target.experimental;
            request.targets = {target};
            request.parameters = {{"Eze1", {}, {}, {}}, {"ks1", {}, {}, {}}};
            const FitOutcome o = mustFit(fitCurves(request));
            const FittedParameter& ks = parameter(o, "ks1");
            if (ks.notDetermined) {
                EXPECT_TRUE(std::isinf(ks.sigma));
                ++undetermined;
            } else {
                EXPECT_TRUE(WithinTwoSigma(ks, 1e4)) << "seed " << seed << ", start " << start;
            }
            EXPECT_TRUE(WithinTwoSigma(parameter(o, "Eze1"), 0.02)) << "seed " << seed << ", start " << start;
        }
    EXPECT_GT(undetermined, 0);
}

// Over 50 noise seeds about 95 % of the 2-sigma intervals hold the true value, and the
// standardised errors have unit variance.
TEST(FitHonesty, TwoSigmaIntervalsCoverTheTruthOverFiftySeeds) {
    ExperimentalSettings truth;  // the default single sweep, 121 points
    truth.Eze[1] = "0.01";
    truth.ks[1] = "0.03";
    int covered = 0;
    int intervals = 0;
    double sumSquares = 0.0;
    for (unsigned seed = 1; seed <= 50; ++seed) {
        FitTarget target = synthetic(truth, {}, 0.01, seed);
        target.experimental.Eze[1] = "0";
        target.experimental.ks[1] = "0.1";
        FitRequest request;
        request.dialog = target.experimental;
        request.targets = {target};
        request.parameters = {{"Eze1", {}, {}, {}}, {"ks1", {}, {}, {}}};
        const FitOutcome o = mustFit(fitCurves(request));
        for (const auto& [name, value] : {std::pair{"Eze1", 0.01}, std::pair{"ks1", 0.03}}) {
            const FittedParameter& p = parameter(o, name);
            ASSERT_FALSE(p.notDetermined) << name << " seed " << seed;
            const double z = (p.value - value) / p.sigma;
            sumSquares += z * z;
            covered += std::fabs(z) <= 2.0 ? 1 : 0;
            ++intervals;
        }
    }
    const double coverage = static_cast<double>(covered) / intervals;
    EXPECT_GE(coverage, 0.88);
    EXPECT_LE(coverage, 0.995);
    EXPECT_TRUE(Near(sumSquares / intervals, 1.0, 0.5));
}

TEST(FitOutcomeTexts, FittedValuesWrittenIntoTheDialogReproduceTheFittedCurve) {
    ExperimentalSettings truth = cyclicSweep("-0.3", "0.3", "0.005", "1");
    truth.Eze[1] = "0.0312";
    truth.ks[1] = "0.05";
    FitTarget target = synthetic(truth, {}, 0.01, 2);
    target.experimental.Eze[1] = "0";
    target.experimental.ks[1] = "1";
    FitRequest request;
    request.dialog = target.experimental;
    request.targets = {target};
    request.parameters = {{"Eze1", {}, {}, {}}, {"ks1", {}, {}, {}}};
    const FitOutcome o = mustFit(fitCurves(request));
    EXPECT_EQ(readLeadingNumber(o.dialog.Eze[1]), parameter(o, "Eze1").value);
    EXPECT_EQ(readLeadingNumber(o.dialog.ks[1]), parameter(o, "ks1").value);
    EXPECT_EQ(o.dialog.alph[1], request.dialog.alph[1]);  // not fitted, not touched

    auto again = simulateAtMeasured(target, o.dialog);
    ASSERT_TRUE(std::holds_alternative<std::vector<double>>(again));
    const auto& currents = std::get<std::vector<double>>(again);
    ASSERT_EQ(currents.size(), o.fittedCurrents[0].size());
    for (std::size_t j = 0; j < currents.size(); ++j) EXPECT_EQ(currents[j], o.fittedCurrents[0][j]) << j;

    // The RMS residual is the noise put in: 1 % of the peak.
    double peak = 0.0;
    for (double i : target.currents) peak = std::fmax(peak, std::fabs(i));
    EXPECT_TRUE(Near(o.rms, 0.01 * peak, 0.15));
}

TEST(FitWindow, OnlyPointsInsideTheWindowCount) {
    ExperimentalSettings truth = cyclicSweep("-0.3", "0.3", "0.005", "1");
    FitTarget target = synthetic(truth, {}, 0.0, 1);
    // Spoil the far end of the forward sweep: outside the window it must not pull the fit.
    for (std::size_t j = 0; j < target.potentials.size(); ++j)
        if (target.potentials[j] > 0.2) target.currents[j] *= 3.0;
    target.experimental.Eze[1] = "0.03";
    FitRequest request;
    request.dialog = target.experimental;
    request.targets = {target};
    request.parameters = {{"Eze1", {}, {}, {}}};
    request.window = std::pair{-0.3, 0.2};
    const FitOutcome o = mustFit(fitCurves(request));
    EXPECT_TRUE(Near(parameter(o, "Eze1").value, 0.0, 0.0, 1e-6));
    EXPECT_LT(o.points, static_cast<int>(target.potentials.size()));
}

// Measured potentials: the sweep the program simulates them along.
struct SweepCase {
    const char* name;
    std::vector<double> potentials;
    double start, vertex, step;
    bool cyclic;
    std::size_t vertexIndex;
};

class MeasuredSweeps : public ::testing::TestWithParam<SweepCase> {};

TEST_P(MeasuredSweeps, StartVertexStepAndKindFromThePotentials) {
    const SweepCase& c = GetParam();
    FitTarget t{"curve 1", c.potentials, std::vector<double>(c.potentials.size(), 1e-6), {}, {}};
    const auto sweep = measuredSweep(t);
    ASSERT_TRUE(std::holds_alternative<MeasuredSweep>(sweep)) << std::get<Refusal>(sweep).message;
    const auto& s = std::get<MeasuredSweep>(sweep);
    EXPECT_DOUBLE_EQ(s.start, c.start);
    EXPECT_DOUBLE_EQ(s.vertex, c.vertex);
    EXPECT_DOUBLE_EQ(s.step, c.step);
    EXPECT_EQ(s.cyclic, c.cyclic);
    EXPECT_EQ(s.vertexIndex, c.vertexIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasuredSweeps,
    ::testing::Values(SweepCase{"SingleUp", {-0.2, -0.1, 0.0, 0.1, 0.2}, -0.2, 0.2, 0.1, false, 4},
                      SweepCase{"SingleDown", {0.3, 0.2, 0.1, 0.0, -0.1}, 0.3, -0.1, 0.1, false, 4},
                      // Uneven spacing: the mean step of the forward sweep.
                      SweepCase{"Uneven", {0.0, 0.05, 0.2, 0.25, 0.4}, 0.0, 0.4, 0.1, false, 4},
                      // The vertex written twice, as the program's own cyclic axis has it.
                      SweepCase{"CyclicDoubleVertex", {0.0, 0.1, 0.2, 0.2, 0.1, 0.0}, 0.0, 0.2, 0.1, true, 2},
                      // A return that stops short of the start.
                      SweepCase{
                          "CyclicShortReturn", {0.0, -0.1, -0.2, -0.3, -0.2, -0.1}, 0.0, -0.3, 0.1, true, 3}),
    [](const auto& c) { return std::string(c.param.name); });

// Finer measured spacing than a run can hold is simulated at the finest step that fits: 1990
// points for a single sweep, 990 per sweep of a cyclic scan or for the explicit engine.
TEST(MeasuredSweeps, FineSpacingIsSimulatedAsFineAsARunHolds) {
    const auto sweepOf = [](int points, bool cyclic, LsvEngine engine) {
        FitTarget t{"curve 1", {}, {}, {}, {Technique::LSV, 1, 1, engine}};
        for (int i = 0; i < points; ++i) t.potentials.push_back(0.6 * i / (points - 1));
        for (int i = cyclic ? points - 2 : -1; i >= 0; --i) t.potentials.push_back(0.6 * i / (points - 1));
        t.currents.assign(t.potentials.size(), 1e-6);
        const auto sweep = measuredSweep(t);
        EXPECT_TRUE(std::holds_alternative<MeasuredSweep>(sweep));
        return std::get<MeasuredSweep>(sweep).step;
    };
    EXPECT_DOUBLE_EQ(sweepOf(1501, false, LsvEngine::Automatic), 0.6 / 1500);
    EXPECT_DOUBLE_EQ(sweepOf(3001, false, LsvEngine::Automatic), 0.6 / 1989);
    EXPECT_DOUBLE_EQ(sweepOf(1501, true, LsvEngine::Automatic), 0.6 / 989);
    EXPECT_DOUBLE_EQ(sweepOf(1501, false, LsvEngine::Explicit), 0.6 / 989);
}

// The program of measured potentials that are not one sweep out and back: the start, each turn
// and the stop; the small wiggles of measured potentials are no turns. Empty: one sweep out and
// (part of the way) back, which the program runs as a single or cyclic scan.
struct ProgramCase {
    const char* name;
    std::vector<double> potentials;
    std::vector<double> vertices;
};

std::vector<double> ramp(double from, double to, int steps) {
    std::vector<double> e;
    for (int i = 0; i <= steps; ++i) e.push_back(from + (to - from) * i / steps);
    return e;
}

std::vector<double> joined(std::initializer_list<std::vector<double>> parts) {
    std::vector<double> e;
    for (const auto& p : parts) e.insert(e.end(), p.begin(), p.end());
    return e;
}

// A cycle from 0 to 0.5 V and back in 10 mV steps, measured with an error of up to ±8 mV.
std::vector<double> wigglingCycle() {
    std::vector<double> e = joined({ramp(0.0, 0.5, 50), ramp(0.49, 0.0, 49)});
    for (std::size_t j = 1; j + 1 < e.size(); ++j) e[j] += (j % 2 ? 0.008 : -0.008);
    return e;
}

class MeasuredPrograms : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(MeasuredPrograms, TheVerticesAreWhereThePotentialsTurn) {
    const ProgramCase& c = GetParam();
    FitTarget t{"curve 1", c.potentials, std::vector<double>(c.potentials.size(), 1e-6), {}, {}};
    const auto sweep = measuredSweep(t);
    ASSERT_TRUE(std::holds_alternative<MeasuredSweep>(sweep)) << std::get<Refusal>(sweep).message;
    const auto& found = std::get<MeasuredSweep>(sweep).vertices;
    ASSERT_EQ(found.size(), c.vertices.size());
    for (std::size_t k = 0; k < found.size(); ++k) EXPECT_NEAR(found[k], c.vertices[k], 1e-12) << k;
}

// A scan from 0.68 V down to -0.1 V, up to 0.69 V, stopping at 0.685 V in 1 mV steps, as
// potentiostats run a CV.
std::vector<double> instrumentScan() {
    return joined({ramp(0.68, -0.1, 780), ramp(-0.099, 0.69, 789), ramp(0.689, 0.685, 4)});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasuredPrograms,
    ::testing::Values(
        // One file's cycle written twice: the second starts where the first ended, at 0 V.
        ProgramCase{"TwoEqualCycles",
                    joined({ramp(0.0, 0.5, 50), ramp(0.5, 0.0, 50), ramp(0.0, 0.5, 50), ramp(0.5, 0.0, 50)}),
                    {0.0, 0.5, 0.0, 0.5, 0.0}},
        // An instrument's record: the return ends a step short, the next cycle runs on from it.
        ProgramCase{"ThreeCyclesRunOn",
                    joined({ramp(-0.2, 0.3, 25), ramp(0.28, -0.2, 24), ramp(-0.18, 0.3, 24), ramp(0.28, -0.2, 24),
                            ramp(-0.18, 0.3, 24)}),
                    {-0.2, 0.3, -0.2, 0.3, -0.2, 0.3}},
        ProgramCase{"SecondCycleWider", joined({ramp(0.0, 0.4, 40), ramp(0.39, 0.0, 39), ramp(0.01, 0.5, 49)}),
                    {0.0, 0.4, 0.0, 0.5}},
        ProgramCase{"SecondCycleCutShort", joined({ramp(0.0, 0.5, 50), ramp(0.5, 0.0, 50), ramp(0.02, 0.06, 2)}),
                    {0.0, 0.5, 0.0, 0.06}},
        ProgramCase{"StartAndStopAreNoVertices", instrumentScan(), {0.68, -0.1, 0.69, 0.685}},
        // First up to 0.1 V, then down to -0.3 V: the start lies between the vertices.
        ProgramCase{"AwayFromTheFarVertexFirst", joined({ramp(0.0, 0.1, 10), ramp(0.09, -0.3, 39)}), {0.0, 0.1, -0.3}},
        ProgramCase{"ReturnBeyondTheStart", joined({ramp(-0.3, 0.3, 60), ramp(0.29, -0.5, 79)}), {-0.3, 0.3, -0.5}},
        ProgramCase{"OneCycle", joined({ramp(0.0, 0.5, 50), ramp(0.5, 0.0, 50)}), {}},
        ProgramCase{"OneWigglingCycle", wigglingCycle(), {}},
        ProgramCase{"SingleSweep", ramp(0.3, -0.3, 60), {}}),
    [](const auto& c) { return std::string(c.param.name); });

// A measured scan through several vertices with a few mV of noise in its potentials: the
// simulation along the program found from them recovers E° and ks.
TEST(FitRecovery, AnInstrumentsScanThroughItsVerticesWithNoisyPotentials) {
    ExperimentalSettings truth;
    truth.vertices = "0.68,-0.1,0.69,0.685";
    truth.Estep = "0.002";
    truth.V = "0.1";
    truth.Eze[1] = "0.3";
    truth.ks[1] = "0.003";
    FitTarget target = synthetic(truth, {}, 0.0, 1);
    ASSERT_GT(target.potentials.size(), 700u);
    // What the instrument reports: each potential off by up to 3 mV, the turns written once.
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> error(-0.003, 0.003);
    FitTarget measured{"curve 1", {}, {}, truth, {}};
    for (std::size_t j = 0; j < target.potentials.size(); ++j) {
        if (j > 0 && target.potentials[j] == target.potentials[j - 1]) continue;
        measured.potentials.push_back(target.potentials[j] + error(generator));
        measured.currents.push_back(target.currents[j]);
    }
    measured.experimental.vertices.clear();  // the dialog knows nothing of the instrument's program

    FitRequest request;
    request.dialog = measured.experimental;
    request.dialog.Eze[1] = "0.25";
    request.dialog.ks[1] = "0.03";
    measured.experimental = request.dialog;
    request.targets = {measured};
    request.parameters = {{"Eze1", {}, {}, {}}, {"ks1", {}, {}, {}}};
    const FitOutcome o = mustFit(fitCurves(request));
    EXPECT_TRUE(o.converged);
    EXPECT_NEAR(parameter(o, "Eze1").value, 0.3, 0.002);
    EXPECT_NEAR(std::log10(parameter(o, "ks1").value), std::log10(0.003), 0.05);
}

// The measured times set the scan rate, whatever v the dialog holds. (A scan that returns part of
// the way runs as a cyclic scan, which Automatic may give to the other engine: within 0.5 %.)
TEST(MeasuredSweeps, TheTimesOfAMeasurementSetTheScanRate) {
    for (const char* vertices : {"", "0.4,-0.3,0.35"}) {
        ExperimentalSettings truth;
        truth.vertices = vertices;
        truth.scan = ScanKind::Cyclic;
        truth.V = "0.05";
        truth.ks[1] = "0.01";
        FitTarget measured = synthetic(truth, {}, 0.0, 1);
        measured.experimental.vertices.clear();
        measured.experimental.V = "1";  // typed wrongly
        measured.times.push_back(0.0);
        for (std::size_t j = 1; j < measured.potentials.size(); ++j)
            measured.times.push_back(measured.times.back() +
                                     std::fabs(measured.potentials[j] - measured.potentials[j - 1]) / 0.05);
        double peak = 0.0;
        for (double i : measured.currents) peak = std::fmax(peak, std::fabs(i));
        const auto timed = simulateAtMeasured(measured, measured.experimental);
        ASSERT_TRUE(std::holds_alternative<std::vector<double>>(timed)) << std::get<Refusal>(timed).message;
        for (std::size_t j = 0; j < measured.currents.size(); ++j)
            ASSERT_NEAR(std::get<std::vector<double>>(timed)[j], measured.currents[j], 5e-3 * peak) << vertices << j;
        measured.times.clear();  // without them, v = 1 V/s: four times the peak current at least
        const auto typed = simulateAtMeasured(measured, measured.experimental);
        ASSERT_TRUE(std::holds_alternative<std::vector<double>>(typed));
        double typedPeak = 0.0;
        for (double i : std::get<std::vector<double>>(typed)) typedPeak = std::fmax(typedPeak, std::fabs(i));
        EXPECT_GT(typedPeak, 3.0 * peak) << vertices;
    }
}

TEST(MeasuredSweeps, UnevenPotentialsAreInterpolatedOnTheRightBranch) {
    // The program's cyclic curve, then resampled at potentials between its own points: the
    // simulation along the measured sweep must match on both branches.
    ExperimentalSettings truth = cyclicSweep("-0.3", "0.3", "0.005", "1");
    const FitTarget grid = synthetic(truth, {}, 0.0, 1);
    FitTarget shifted{"curve 1", {}, {}, truth, {}};
    const std::size_t n = grid.potentials.size();
    for (std::size_t j = 0; j + 1 < n; ++j) {
        if (j + 1 == n / 2) continue;  // the two vertex points
        shifted.potentials.push_back(0.5 * (grid.potentials[j] + grid.potentials[j + 1]));
        shifted.currents.push_back(0.5 * (grid.currents[j] + grid.currents[j + 1]));
    }
    shifted.potentials.front() = grid.potentials.front();  // keep start and vertex as measured
    shifted.currents.front() = grid.currents.front();
    const auto sim = simulateAtMeasured(shifted, truth);
    ASSERT_TRUE(std::holds_alternative<std::vector<double>>(sim));
    const auto& currents = std::get<std::vector<double>>(sim);
    double peak = 0.0;
    for (double i : grid.currents) peak = std::fmax(peak, std::fabs(i));
    // The step is a little coarser than the grid's, so allow a small share of the peak.
    for (std::size_t j = 0; j < currents.size(); ++j)
        EXPECT_TRUE(Near(currents[j], shifted.currents[j], 0.0, 0.02 * peak)) << j;
}

// Every bad request is refused before anything runs, naming the field.
struct RefusalCase {
    const char* name;
    std::function<void(FitRequest&)> spoil;
    const char* mentions;
};

class FitRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FitRefusals, NamesTheField) {
    const RefusalCase& c = GetParam();
    FitRequest request;
    request.targets = {synthetic(ExperimentalSettings{}, {}, 0.0, 1)};
    request.dialog = request.targets[0].experimental;
    request.parameters = {{"Eze1", {}, {}, {}}};
    c.spoil(request);
    const auto result = fitCurves(request);
    ASSERT_TRUE(std::holds_alternative<Refusal>(result));
    EXPECT_NE(std::get<Refusal>(result).message.find(c.mentions), std::string::npos)
        << std::get<Refusal>(result).message;
    EXPECT_TRUE(checkFitRequest(request).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitRefusals,
    ::testing::Values(
        RefusalCase{"NoCurve", [](FitRequest& r) { r.targets.clear(); }, "no curve"},
        RefusalCase{"NothingToFit", [](FitRequest& r) { r.parameters.clear(); }, "nothing to fit"},
        RefusalCase{"UnknownName", [](FitRequest& r) { r.parameters[0].name = "Estep"; }, "\"Estep\""},
        RefusalCase{"NamedTwice",
                    [](FitRequest& r) {
                        r.parameters.push_back({"Eze1", {}, {}, {}});
                    },
                    "Eze1"},
        RefusalCase{"BoundExcludesStart", [](FitRequest& r) { r.parameters[0].lower = 0.1; },
                    "outside the bounds"},
        RefusalCase{"BoundsCross",
                    [](FitRequest& r) {
                        r.parameters[0].lower = 0.2;
                        r.parameters[0].upper = -0.2;
                    },
                    "must lie below"},
        RefusalCase{"UnusedByMechanism", [](FitRequest& r) { r.parameters[0].name = "kf1"; },
                    "does not use it"},
        RefusalCase{"LogScaleNeedsPositiveStart",
                    [](FitRequest& r) {
                        r.parameters[0].name = "ks1";
                        r.parameters[0].start = 0.0;
                    },
                    "logarithmic"},
        RefusalCase{"CurveTooShort",
                    [](FitRequest& r) {
                        r.targets[0].potentials.resize(4);
                        r.targets[0].currents.resize(4);
                    },
                    "at least 5"},
        RefusalCase{"WindowTooNarrow",
                    [](FitRequest& r) {
                        r.window = std::pair{0.0, 0.01};
                    },
                    "fit window"},
        RefusalCase{"StartDoesNotRun", [](FitRequest& r) { r.targets[0].experimental.txttemp = "-300"; },
                    "starting values"},
        // Currents some 1e300 times the measured ones: their squared differences overflow.
        RefusalCase{"StartCostNotFinite",
                    [](FitRequest& r) {
                        r.parameters.push_back({"ARE", 1e300, {}, {}});
                    },
                    "at the starting values (Eze1 = 0, ARE = 1e+300) the simulated currents lie so far"},
        RefusalCase{"NotASweep",
                    [](FitRequest& r) {
                        std::fill(r.targets[0].potentials.begin(), r.targets[0].potentials.end(), 0.1);
                    },
                    "do not sweep"},
        RefusalCase{"CountsDiffer", [](FitRequest& r) { r.targets[0].currents.pop_back(); }, "currents"},
        RefusalCase{
            "PointNotANumber",
            [](FitRequest& r) { r.targets[0].currents[7] = std::numeric_limits<double>::quiet_NaN(); },
            "point 8 of curve 1 is not a number"},
        RefusalCase{
            "NoCurrentAtAll",
            [](FitRequest& r) { std::fill(r.targets[0].currents.begin(), r.targets[0].currents.end(), 0.0); },
            "every measured current is 0"},
        // A constant current has no variance: nothing to fit, and no R2.
        RefusalCase{"ConstantCurrent",
                    [](FitRequest& r) {
                        std::fill(r.targets[0].currents.begin(), r.targets[0].currents.end(), 1e-6);
                    },
                    "every measured current is 1e-06 A"},
        // ... nor one whose only changes are the rounding of its last digit.
        RefusalCase{"ConstantButForRounding",
                    [](FitRequest& r) {
                        std::fill(r.targets[0].currents.begin(), r.targets[0].currents.end(), 1e-6);
                        r.targets[0].currents[5] = std::nextafter(1e-6, 1.0);
                    },
                    "does not change"},
        // Default bounds of a start near the largest numbers, or of one that rounds to 0: the
        // start is at fault, not bounds the user never typed.
        RefusalCase{"StartBeyondTheDefaultBoundsLinear", [](FitRequest& r) { r.parameters[0].start = 1e300; },
                    "starting value 1e+300 lies too far out"},
        RefusalCase{"StartBeyondTheDefaultBoundsLogarithmic",
                    [](FitRequest& r) {
                        r.parameters[0] = {"ks1", 1e305, {}, {}};
                    },
                    "starting value 1e+305 lies too far out"},
        RefusalCase{"StartBelowTheDefaultBoundsLogarithmic",
                    [](FitRequest& r) {
                        r.parameters[0] = {"ks1", 1e-320, {}, {}};
                    },
                    "lies too far out"},
        RefusalCase{"NoIterations", [](FitRequest& r) { r.maxIterations = 0; }, "iteration limit 0"},
        RefusalCase{"NoTime", [](FitRequest& r) { r.maxSeconds = 0.0; }, "time limit 0 s"},
        RefusalCase{"TimeNotANumber",
                    [](FitRequest& r) { r.maxSeconds = std::numeric_limits<double>::quiet_NaN(); },
                    "time limit"},
        // 0.3 V down to 0.2 V, then at once 0.6 V and down again.
        RefusalCase{"PotentialJumps",
                    [](FitRequest& r) {
                        auto& target = r.targets[0];
                        target.potentials = joined({ramp(0.3, 0.2, 10), ramp(0.6, 0.0, 60)});
                        target.currents.assign(target.potentials.size(), 1e-6);
                        target.currents[3] = 2e-6;
                    },
                    "jumps from 0.2 V to 0.6 V at point 12"},
        RefusalCase{"TimeRunsBackwards",
                    [](FitRequest& r) {
                        auto& target = r.targets[0];
                        for (std::size_t j = 0; j < target.potentials.size(); ++j)
                            target.times.push_back(0.005 * static_cast<double>(j));
                        target.times[40] = 0.1;
                    },
                    "runs backwards at point 41 (from 0.195 s to 0.1 s)"},
        RefusalCase{"TimesCountDiffers", [](FitRequest& r) { r.targets[0].times = {0.0, 1.0}; }, "but 2 times"},
        RefusalCase{"TimesStandStill",
                    [](FitRequest& r) { r.targets[0].times.assign(r.targets[0].potentials.size(), 3.0); },
                    "do not advance"}),
    [](const auto& c) { return std::string(c.param.name); });

// The default single sweep (121 points) of E° 0.02 V without noise, E° fitted from 0.
FitRequest quickFit() {
    ExperimentalSettings truth;
    truth.Eze[1] = "0.02";
    FitRequest request;
    request.targets = {synthetic(truth, {}, 0.0, 1)};
    request.targets[0].experimental.Eze[1] = "0";
    request.dialog = request.targets[0].experimental;
    request.parameters = {{"Eze1", {}, {}, {}}};
    return request;
}

TEST(FitLimits, TheIterationLimitEndsTheFitWithItsBestValuesSoFar) {
    FitRequest request = quickFit();
    const FitOutcome free = mustFit(fitCurves(request));
    ASSERT_TRUE(free.converged);
    EXPECT_EQ(free.limit, FitLimit::None);
    ASSERT_GT(free.iterations, 2);

    request.maxIterations = 2;
    std::vector<FitProgress> reports;
    FitCallbacks callbacks;
    callbacks.progress = [&reports](const FitProgress& p) { reports.push_back(p); };
    const FitOutcome o = mustFit(fitCurves(request, callbacks));
    EXPECT_FALSE(o.converged);
    EXPECT_EQ(o.limit, FitLimit::Iterations);
    EXPECT_EQ(o.iterations, 2);
    ASSERT_EQ(reports.size(), 3u);
    for (std::size_t k = 1; k < reports.size(); ++k) EXPECT_GE(reports[k].seconds, reports[k - 1].seconds);
    EXPECT_GE(reports[0].seconds, 0.0);
    // The values kept are those of the lowest cost reported: cost = m (RMS / largest current)² / 2.
    double largest = 0.0;
    for (double i : request.targets[0].currents) largest = std::fmax(largest, std::fabs(i));
    const double cost = 0.5 * o.points * (o.rms / largest) * (o.rms / largest);
    double lowest = reports[0].cost;
    for (const auto& r : reports) lowest = std::fmin(lowest, r.cost);
    EXPECT_TRUE(Near(cost, lowest, 1e-6));
    EXPECT_LT(lowest, reports[0].cost);
    ASSERT_EQ(o.parameters.size(), 1u);
    EXPECT_NE(o.parameters[0].value, 0.0);
    EXPECT_EQ(o.fittedCurrents.size(), 1u);
}

TEST(FitLimits, TheTimeLimitEndsTheFitAfterTheIterationThatPassesIt) {
    FitRequest request = quickFit();
    request.maxSeconds = 1e-9;  // passed before the first iteration ends
    const FitOutcome o = mustFit(fitCurves(request));
    EXPECT_FALSE(o.converged);
    EXPECT_EQ(o.limit, FitLimit::Seconds);
    EXPECT_EQ(o.iterations, 0);
    EXPECT_GE(o.seconds, 1e-9);
    ASSERT_EQ(o.parameters.size(), 1u);
    EXPECT_EQ(o.parameters[0].value, 0.0);  // the start is the best so far
}

// Measured currents near the largest numbers: R2 of residuals that stay in range. The fitted
// current is negligible beside ±1e300, so R2 = 1 - m / Σ(i - mean)² in units of 1e300, which
// is 1 - 1 / (1 - mean²).
TEST(FitOutcomeFigures, RSquaredOfCurrentsNearTheLargestNumbers) {
    FitRequest request = quickFit();
    auto& currents = request.targets[0].currents;
    double mean = 0.0;
    for (std::size_t j = 0; j < currents.size(); ++j) {
        currents[j] = j % 2 == 0 ? 1e300 : -1e300;
        mean += (j % 2 == 0 ? 1.0 : -1.0) / static_cast<double>(currents.size());
    }
    const FitOutcome o = mustFit(fitCurves(request));
    ASSERT_TRUE(o.r2.has_value());
    EXPECT_TRUE(Near(*o.r2, 1.0 - 1.0 / (1.0 - mean * mean), 0.0, 1e-9)) << *o.r2;
    EXPECT_TRUE(Near(o.rms, 1e300, 1e-9));
}

// Bounds near the largest numbers are not reached by a value near 0: their width overflows,
// half of it does not.
TEST(FitOutcomeFigures, BoundsNearTheLargestNumbersAreNotReached) {
    FitRequest request = quickFit();
    request.parameters[0].lower = -1e308;
    request.parameters[0].upper = 1e308;
    const FitOutcome o = mustFit(fitCurves(request));
    ASSERT_EQ(o.parameters.size(), 1u);
    EXPECT_NEAR(o.parameters[0].value, 0.02, 1e-6);
    EXPECT_FALSE(o.parameters[0].atBound);
    EXPECT_FALSE(o.parameters[0].atLowerBound);
    EXPECT_FALSE(o.parameters[0].notDetermined);
}

TEST(FitCancel, ACancelledFitReturnsNothingToUse) {
    ExperimentalSettings truth = cyclicSweep("-0.3", "0.3", "0.005", "1");
    truth.Eze[1] = "0.05";
    FitTarget target = synthetic(truth, {}, 0.01, 4);
    target.experimental.Eze[1] = "-0.1";
    FitRequest request;
    request.dialog = target.experimental;
    request.targets = {target};
    request.parameters = {{"Eze1", {}, {}, {}}, {"ks1", {}, {}, {}}};
    int reports = 0;
    FitCallbacks callbacks;
    callbacks.progress = [&reports](const FitProgress& p) {
        EXPECT_EQ(p.iteration, reports);
        EXPECT_GE(p.cost, 0.0);
        ++reports;
    };
    callbacks.cancelled = [&reports] { return reports >= 1; };
    const FitOutcome o = mustFit(fitCurves(request, callbacks));
    EXPECT_TRUE(o.cancelled);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(o.parameters.empty());
    EXPECT_TRUE(o.fittedCurrents.empty());
}

// Cancel pressed after the solver's last iteration, while the errors and the fitted curves are
// worked out: the fit still returns nothing to use. The fit is repeatable, so a first run tells
// how often the cancel is asked until the last iteration has been reported.
TEST(FitCancel, ACancelAfterTheLastIterationStillCancels) {
    ExperimentalSettings truth = cyclicSweep("-0.3", "0.3", "0.005", "1");
    truth.Eze[1] = "0.05";
    FitTarget target = synthetic(truth, {}, 0.01, 4);
    target.experimental.Eze[1] = "0";
    FitRequest request;
    request.dialog = target.experimental;
    request.targets = {target};
    request.parameters = {{"Eze1", {}, {}, {}}};
    int asked = 0;
    int askedByLastReport = 0;
    FitCallbacks counting;
    counting.progress = [&](const FitProgress&) { askedByLastReport = asked + 1; };  // the report's own ask
    counting.cancelled = [&asked] { return ++asked < 0; };
    ASSERT_FALSE(mustFit(fitCurves(request, counting)).cancelled);
    ASSERT_GT(asked, askedByLastReport) << "the fit asked nothing after its last iteration";

    asked = 0;
    FitCallbacks late;
    late.cancelled = [&asked, askedByLastReport] { return ++asked > askedByLastReport; };
    const FitOutcome o = mustFit(fitCurves(request, late));
    EXPECT_TRUE(o.cancelled);
    EXPECT_TRUE(o.parameters.empty());
    EXPECT_TRUE(o.fittedCurrents.empty());
}

// ---- A written mechanism's parameters ----------------------------------------------------------

MechanismSettings writtenMechanism(const char* text,
                                   std::vector<std::pair<std::string, std::string>> values) {
    MechanismSettings m;
    m.written = true;
    m.mechanismText = text;
    m.mechanismValues = std::move(values);
    return m;
}

using TypedValues = std::vector<std::pair<std::string, std::string>>;

// A fit of the written parameters named in `start` to the noise-free curve of `truth`, from
// the mechanism with those starting values typed instead.
FitRequest writtenFit(const ExperimentalSettings& sweep, const MechanismSettings& truth,
                      const TypedValues& start) {
    FitRequest request;
    request.targets = {synthetic(sweep, truth, 0.0, 1)};
    request.dialog = sweep;
    request.mechanism = truth;
    for (const auto& [name, text] : start) {
        EXPECT_TRUE(setFitParameterText(request.dialog, request.mechanism, name, text)) << name;
        request.parameters.push_back({name, {}, {}, {}});
    }
    request.targets[0].mechanism = request.mechanism;
    return request;
}

struct WrittenRecoveryCase {
    const char* name;
    const char* text;
    TypedValues truth;  // the typed values the curve is simulated with
    TypedValues start;  // the fitted parameters and their starting values, away from the truth
    ExperimentalSettings sweep;
    const char* derived;  // a constant a cycle derives, which stays untyped; or null
};

class WrittenRecovery : public ::testing::TestWithParam<WrittenRecoveryCase> {};

// Without noise the values the curve was simulated with come back to a few parts in 1e9,
// and become the mechanism's typed values; the Experimental dialog's texts stay as they were.
TEST_P(WrittenRecovery, FitsTheNamedParametersBackToTheTruth) {
    const WrittenRecoveryCase& c = GetParam();
    const FitRequest request = writtenFit(c.sweep, writtenMechanism(c.text, c.truth), c.start);
    const FitOutcome o = mustFit(fitCurves(request));
    EXPECT_TRUE(o.converged);
    ReactionScheme fitted;
    ASSERT_FALSE(writtenScheme(o.mechanism, fitted).has_value());
    for (const auto& [name, ignored] : c.start) {
        double truth = 0.0;
        for (const auto& [n, text] : c.truth)
            if (n == name) truth = std::stod(text);
        const FittedParameter& p = parameter(o, name);
        EXPECT_TRUE(Near(p.value, truth, 1e-8, 1e-10)) << name << " = " << p.value;
        EXPECT_FALSE(p.notDetermined) << name;
        EXPECT_EQ(schemeParameter(fitted, name), p.value) << name;
    }
    EXPECT_EQ(o.dialog.Eze, request.dialog.Eze);
    EXPECT_EQ(o.dialog.kf, request.dialog.kf);
    if (c.derived) {
        for (const auto& [name, text] : o.mechanism.mechanismValues) EXPECT_NE(name, c.derived);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenRecovery,
    ::testing::Values(WrittenRecoveryCase{"QuasiReversible",
                                          "A + e = B",
                                          {{"E0.1", "0.05"}, {"ks.1", "0.01"}},
                                          {{"E0.1", "0"}, {"ks.1", "0.1"}},
                                          cyclicSweep("-0.5", "0.5", "0.005", "1"),
                                          nullptr},
                      // Catalysis of the partly regenerating kind: kf·RT/(F·v) about 0.5.
                      WrittenRecoveryCase{"CatalyticRegeneration",
                                          "A + e = B; B -> A",
                                          {{"E0.1", "0.02"}, {"kf.2", "2"}},
                                          {{"E0.1", "0"}, {"kf.2", "0.5"}},
                                          cyclicSweep("-0.4", "0.4", "0.005", "0.1"),
                                          nullptr},
                      // A square scheme: E0.4 follows from E0.1, K.2 and K.3 on every trial.
                      WrittenRecoveryCase{
                          "SquareSchemeWithItsDerivedConstant",
                          "A + e = B; A = C; B = D; C + e = D",
                          {{"E0.1", "0.05"}, {"K.2", "1"}, {"K.3", "100"}, {"kf.2", "10"}, {"kf.3", "10"}},
                          {{"E0.1", "-0.05"}},
                          cyclicSweep("0.5", "-0.3", "0.005", "1"),
                          "E0.4"}),
    [](const auto& c) { return std::string(c.param.name); });

class WrittenFitRefusals : public ::testing::TestWithParam<RefusalCase> {};

// A written EC mechanism's curve, E0.1 fitted: each spoilt request is refused naming the parameter.
TEST_P(WrittenFitRefusals, NamesTheParameterAndTheReason) {
    const RefusalCase& c = GetParam();
    ExperimentalSettings sweep = cyclicSweep("-0.3", "0.3", "0.01", "1");
    FitRequest request =
        writtenFit(sweep, writtenMechanism("A + e = B; B -> C", {{"kf.2", "1"}}), {{"E0.1", "0"}});
    c.spoil(request);
    const auto result = fitCurves(request);
    ASSERT_TRUE(std::holds_alternative<Refusal>(result));
    EXPECT_NE(std::get<Refusal>(result).message.find(c.mentions), std::string::npos)
        << std::get<Refusal>(result).message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenFitRefusals,
    ::testing::Values(
        RefusalCase{
            "NoSuchStep", [](FitRequest& r) { r.parameters[0].name = "kf.3"; },
            "Fit kf.3 (kf of step 3): the mechanism of curve 1 does not have it: the mechanism has no "
            "step 3 (it has 2)."},
        RefusalCase{"OtherKindOfStep", [](FitRequest& r) { r.parameters[0].name = "kf.1"; },
                    "Step 1 (A + e = B) is an electron transfer; it takes E0.1, ks.1 and alpha.1."},
        RefusalCase{
            "NoSuchSpecies", [](FitRequest& r) { r.parameters[0].name = "D.Q"; },
            "Fit D.Q (D of Q (cm\xC2\xB2/s)): the mechanism of curve 1 does not have it: the mechanism "
            "has no species Q."},
        RefusalCase{"ForwardOnlyStepHasNoK", [](FitRequest& r) { r.parameters[0].name = "K.2"; },
                    "Step 2 (B -> C) runs forward only"},
        RefusalCase{"NameOfTheTwelve", [](FitRequest& r) { r.parameters[0].name = "Eze1"; },
                    "does not use it; a written mechanism's parameters go by its own names"},
        RefusalCase{"CurveOfABuiltInMechanism", [](FitRequest& r) { r.targets[0].mechanism = {}; },
                    "Fit E0.1 (E\xC2\xB0 of step 1 (V)): the mechanism of curve 1 is not a written one."},
        RefusalCase{"MechanismThatDoesNotRead",
                    [](FitRequest& r) {
                        r.targets[0].mechanism.mechanismValues.push_back({"kf.2", "fast"});
                    },
                    "the written mechanism of curve 1 does not read: kf.2: \"fast\" is not a number"},
        RefusalCase{"StartNotANumber",
                    [](FitRequest& r) { setFitParameterText(r.dialog, r.mechanism, "E0.1", "zero"); },
                    "Fit E0.1 (E\xC2\xB0 of step 1 (V)): the starting value is not a number."},
        RefusalCase{"LogScaleNeedsPositiveStart",
                    [](FitRequest& r) {
                        r.parameters[0] = {"kf.2", 0.0, {}, {}};
                    },
                    "Fit kf.2 (kf of step 2 (1/s)): the starting value 0 must be greater than 0"},
        RefusalCase{"NamedTwice",
                    [](FitRequest& r) {
                        r.parameters.push_back({"E0.1", {}, {}, {}});
                    },
                    "Fit E0.1: named twice."},
        // Every other constant of the square scheme's cycle typed: E0.4 is the one it derives.
        RefusalCase{
            "ConstantTheCycleDerives",
            [](FitRequest& r) {
                r.mechanism = writtenMechanism("A + e = B; A = C; B = D; C + e = D",
                                               {{"E0.1", "0"}, {"K.2", "1"}, {"K.3", "100"}});
                r.targets[0].mechanism = r.mechanism;
                r.parameters[0].name = "E0.4";
            },
            "Fit E0.4 (E\xC2\xB0 of step 4 (V)): the cycle of steps 1, 2, 3, 4 fixes it from the other "
            "constants around it"}),
    [](const auto& c) { return std::string(c.param.name); });

// With E0.1 left untyped, the cycle derives E0.1 instead, and E0.4 can be fitted.
TEST(WrittenFitCycles, AnotherUntypedConstantOfTheCycleLetsTheLastOneBeFitted) {
    FitRequest request = writtenFit(cyclicSweep("0.5", "-0.3", "0.01", "1"),
                                    writtenMechanism("A + e = B; A = C; B = D; C + e = D",
                                                     {{"K.2", "1"}, {"K.3", "100"}, {"E0.4", "0.1"}}),
                                    {{"E0.4", "0.12"}});
    EXPECT_EQ(checkFitRequest(request), std::nullopt);
}

// The captions of the written mechanism's table, and its rows as the Fit dialog shows them.
TEST(WrittenFitNames, CaptionsStartsAndBoundsOfTheTable) {
    const MechanismSettings m = writtenMechanism("A + e = B; 2B = C", {{"kf.2", "1e3"}, {"E0.1", "0.1"}});
    EXPECT_EQ(fitParameterKind("kf.2", m)->label, "kf of step 2 (1/(M\xC2\xB7s))");
    EXPECT_EQ(fitParameterKind("K.2", m)->label, "K of step 2");
    EXPECT_TRUE(fitParameterKind("kf.2", m)->logarithmic);
    EXPECT_FALSE(fitParameterKind("alpha.1", m)->logarithmic);
    EXPECT_FALSE(fitParameterKind("kf.3", m).has_value());
    EXPECT_EQ(fitParameterText({}, m, "E0.1"), "0.1");   // typed
    EXPECT_EQ(fitParameterText({}, m, "D.C"), "1e-05");  // its default
    EXPECT_TRUE(mechanismUses(m, "C.C"));
    EXPECT_TRUE(mechanismUses(m, "Cdl"));
    EXPECT_FALSE(mechanismUses(m, "Eze1"));
    EXPECT_FALSE(mechanismUses(MechanismSettings{}, "E0.1"));
    EXPECT_EQ(defaultFitBounds("E0.1", 0.1), (std::pair{0.1 - 0.5, 0.1 + 0.5}));
    EXPECT_EQ(defaultFitBounds("kf.2", 1e3), (std::pair{1e-3, 1e9}));
    EXPECT_EQ(defaultFitBounds("D.A", 1e-5), (std::pair{1e-8, 1e-2}));
}

}  // namespace
}  // namespace ondrel
