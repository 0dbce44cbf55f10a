// Potential programs: scans through typed vertices, against theory, against the cyclic scan they
// generalise, converged, with their charging current and their refusals.
#include "simulation/programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/peaks.h"
#include "params/readers.h"
#include "simulation/implicit_engine.h"
#include "simulation/run.h"
#include "support/fakes.h"
#include "support/near.h"

namespace ondrel {
namespace {

using testing::Near;

constexpr double kFaraday = 96484.6;
constexpr double kGas = 8.31441;

MechanismSettings lsv(int mechanism = 1, LsvEngine engine = LsvEngine::Automatic) {
    MechanismSettings m;
    m.technique = Technique::LSV;
    m.lsvMechanism = mechanism;
    m.engine = engine;
    return m;
}

struct Runner {
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;

    Verdict run(const ExperimentalSettings& dialog, const MechanismSettings& mechanism = lsv()) {
        readTechniqueAndMechanism(mechanism, *state);
        if (auto refused = readExperimentalParameters(dialog, *state, '.')) return refused;
        return runSimulation(*state, false, out, workspace);
    }
    std::vector<double> potentials() const {
        std::vector<double> x;
        for (int i = 1; i <= state->pointCount; ++i) x.push_back(state->X(i));
        return x;
    }
    std::vector<double> currents() const {
        std::vector<double> y;
        for (int i = 1; i <= state->pointCount; ++i) y.push_back(state->Y(i, 1));
        return y;
    }
};

// The extreme current between two points (0-based, inclusive) and its potential.
struct Extreme {
    double E = 0.0;
    double I = 0.0;
};
Extreme extreme(const Runner& r, std::size_t from, std::size_t to, bool largest) {
    const auto x = r.potentials();
    const auto y = r.currents();
    Extreme e{x[from], y[from]};
    for (std::size_t i = from; i <= to; ++i)
        if (largest ? y[i] > e.I : y[i] < e.I) e = {x[i], y[i]};
    return e;
}

ExperimentalSettings fourVertices() {
    ExperimentalSettings d;
    d.vertices = "0.68, -0.1, 0.69, 0.685";
    d.Eze[1] = "0.3";
    d.Estep = "0.001";
    d.V = "0.1";
    return d;
}

// The scan of a potentiostat: start, two vertices, a stop short of the last. The knots follow
// the path in steps of E step with each vertex twice; the reduction peak is Randles–Sevcik's and
// lies 1.109 RT/F before E°, the oxidation peak of the way back 57 mV after it.
TEST(VertexScan, FollowsThePathAndTheReversibleTheory) {
    Runner r;
    const Verdict v = r.run(fourVertices());
    ASSERT_FALSE(v) << v->message;
    const auto x = r.potentials();
    ASSERT_EQ(x.size(), 1u + 780u + 1u + 790u + 1u + 5u);
    EXPECT_DOUBLE_EQ(x.front(), 0.68);
    EXPECT_DOUBLE_EQ(x[780], -0.1);
    EXPECT_DOUBLE_EQ(x[781], -0.1);
    EXPECT_DOUBLE_EQ(x[1571], 0.69);
    EXPECT_DOUBLE_EQ(x[1572], 0.69);
    EXPECT_DOUBLE_EQ(x.back(), 0.685);
    EXPECT_EQ(r.state->sweepPointCount, 781);
    EXPECT_NE(std::find(r.out.lines.begin(), r.out.lines.end(), "Vertices: 0.68, -0.1, 0.69, 0.685 V"),
              r.out.lines.end());

    const double f = kFaraday / (kGas * 298.14);
    const double randlesSevcik = 0.4463 * kFaraday * 1.0 * 1e-6 * std::sqrt(f * 0.1 * 1e-5);
    const Extreme forward = extreme(r, 0, 780, true);
    EXPECT_TRUE(Near(forward.I, randlesSevcik, 0.01));
    EXPECT_TRUE(Near(forward.E, 0.3 - 1.109 / f, 0.0, 0.002));
    const Extreme back = extreme(r, 781, 1571, false);
    EXPECT_TRUE(Near(back.E, 0.3 - 1.109 / f + 0.057, 0.0, 0.002));
}

// Start, vertex, start is the cyclic scan of E start and E end.
TEST(VertexScan, ThereAndBackIsTheCyclicScan) {
    ExperimentalSettings cyclic;
    cyclic.scan = ScanKind::Cyclic;
    cyclic.Estart = "0.5";
    cyclic.Eend = "-0.2";
    cyclic.Eze[1] = "0.15";
    ExperimentalSettings vertices = cyclic;
    vertices.scan = ScanKind::Single;
    vertices.vertices = "0.5,-0.2,0.5";
    Runner a, b;
    const Verdict refusedA = a.run(cyclic, lsv(1, LsvEngine::Implicit));
    ASSERT_FALSE(refusedA) << refusedA->message;
    const Verdict refusedB = b.run(vertices);
    ASSERT_FALSE(refusedB) << refusedB->message;
    ASSERT_EQ(a.potentials().size(), b.potentials().size());
    EXPECT_EQ(a.state->sweepPointCount, b.state->sweepPointCount);
    const auto ya = a.currents();
    const auto yb = b.currents();
    const double peak = std::fabs(*std::max_element(ya.begin(), ya.end()));
    for (std::size_t i = 0; i < ya.size(); ++i) {
        EXPECT_NEAR(a.potentials()[i], b.potentials()[i], 1e-12);
        EXPECT_TRUE(Near(yb[i], ya[i], 0.0, 1e-9 * peak)) << "point " << i + 1;
    }
}

// Three cycles of a following chemical reaction: the path repeats, every point converged (half
// the time step, box and growth move no current by 0.2 % of the largest).
TEST(VertexScan, CyclesRepeatThePathAndHaveConverged) {
    ExperimentalSettings d;
    d.vertices = "0,3; -0,3; 0,3";  // decimal commas
    d.cycles = "3";
    d.kf[1] = "1";
    Runner r;
    const MechanismSettings ec = lsv(6);
    ASSERT_FALSE(r.run(d, ec));
    const auto x = r.potentials();
    ASSERT_EQ(x.size(), 1u + 3u * (120u + 1u + 120u) + 2u);
    EXPECT_DOUBLE_EQ(x[241], 0.3);
    EXPECT_DOUBLE_EQ(x[242], 0.3);
    EXPECT_DOUBLE_EQ(x.back(), 0.3);

    const std::vector<double> coarse = r.currents();
    auto built = vertexProgram(*r.state);
    ASSERT_TRUE(std::holds_alternative<SampledProgram>(built));
    const std::vector<double> fine =
        simulateProgramImplicit(*r.state, std::get<SampledProgram>(built).program, ImplicitAccuracy{2.0, 0.5, 0.5});
    double largest = 0.0;
    for (double y : coarse) largest = std::max(largest, std::fabs(y));
    ASSERT_EQ(fine.size(), coarse.size());
    for (std::size_t i = 0; i < fine.size(); ++i) EXPECT_TRUE(Near(fine[i], coarse[i], 0.0, 0.002 * largest)) << i;
    // Some B is lost to C in each cycle: each cycle's reduction peak is lower than the one before.
    const Extreme first = extreme(r, 0, 120, true);
    const Extreme second = extreme(r, 242, 362, true);
    const Extreme third = extreme(r, 483, 603, true);
    EXPECT_LT(second.I, first.I);
    EXPECT_LT(third.I, second.I);
}

// Without Ru the charging current A·Cdl·v is added with the sign of the way each point moves.
TEST(VertexScan, ChargingFollowsTheDirectionOfEachLeg) {
    ExperimentalSettings d;
    d.vertices = "0,0.4,-0.2,0.1";
    d.Eze[1] = "0.1";
    Runner bare, charged;
    ASSERT_FALSE(bare.run(d));
    d.Cdl = "2e-5";
    ASSERT_FALSE(charged.run(d));
    const double charging = 1.0 * 2e-5 * 1.0;
    const auto x = bare.potentials();
    const auto y0 = bare.currents();
    const auto y1 = charged.currents();
    // Legs: up to point 81, down from 82 to 202, up from 203.
    for (std::size_t i : {std::size_t{0}, std::size_t{40}, std::size_t{80}})
        EXPECT_TRUE(Near(y1[i] - y0[i], charging, 1e-9));
    for (std::size_t i : {std::size_t{81}, std::size_t{150}, std::size_t{201}})
        EXPECT_TRUE(Near(y1[i] - y0[i], -charging, 1e-9)) << x[i];
    for (std::size_t i : {std::size_t{202}, std::size_t{230}, x.size() - 1})
        EXPECT_TRUE(Near(y1[i] - y0[i], charging, 1e-9)) << x[i];
}

// Every turn ends a sweep: a current cut off by a vertex is no peak, at the second turn as at the
// first.
TEST(VertexScan, FindPeakSeesNoPeakAtAnyTurn) {
    ExperimentalSettings d;
    d.vertices = "-0.3, 0, -0.3, 0, -0.3";
    d.Eze[1] = "0.05";
    Runner r;
    ASSERT_FALSE(r.run(d));
    testing::FakeTextOutput out;
    ASSERT_FALSE(findPeaks(*r.state, out));
    for (int p = 1; p <= r.state->peakCount; ++p) EXPECT_NE(r.state->peakPotential(p, 1), 0.0) << "peak " << p;
}

// Thinned to fit, a scan runs through every knot and keeps one in k, the least k that fits: here
// 3204 points (four legs of 800 steps, three turns listed twice) keep every second knot of each
// leg and each vertex, 1604 points, whose currents are those of the whole program.
TEST(VertexScan, ThinnedToFitKeepsEveryKthPointOfEachLeg) {
    ExperimentalSettings d;
    d.vertices = "0.5, -0.3, 0.5";
    d.cycles = "2";
    d.Estep = "0.001";
    d.Eze[1] = "0.1";
    Runner refused;
    const Verdict v = refused.run(d);
    ASSERT_TRUE(v);
    EXPECT_NE(v->message.find("has 3204 points"), std::string::npos) << v->message;
    EXPECT_NE(v->message.find("tick Thin to fit (thin=on) to keep one point in 2."), std::string::npos) << v->message;

    d.thin = true;
    Runner r;
    const Verdict ok = r.run(d);
    ASSERT_FALSE(ok) << ok->message;
    ASSERT_EQ(r.state->pointCount, 1604);
    EXPECT_NE(std::find(r.out.lines.begin(), r.out.lines.end(), "Thinned to fit: 1604 of 3204 points kept"),
              r.out.lines.end());
    // The legs: 401 points from 0.5 V down to the vertex, then the vertex again going up, ...
    EXPECT_EQ(r.state->sweepPointCount, 401);
    const auto x = r.potentials();
    for (std::size_t leg = 0; leg < 4; ++leg) {
        const double from = leg % 2 == 0 ? 0.5 : -0.3;
        const double sign = leg % 2 == 0 ? -1.0 : 1.0;
        const std::size_t first = leg == 0 ? 0 : 401 * leg;  // the leg's start: the vertex listed again
        for (std::size_t j = 0; j <= 400; ++j)
            ASSERT_NEAR(x[first + j], from + sign * 0.002 * static_cast<double>(j), 1e-12) << "leg " << leg;
    }
    auto built = vertexProgram(*r.state);
    ASSERT_TRUE(std::holds_alternative<SampledProgram>(built));
    const SampledProgram& sampled = std::get<SampledProgram>(built);
    ASSERT_EQ(sampled.program.time.size(), 3204u);
    ASSERT_EQ(sampled.samples.size(), 1604u);
    const std::vector<double> all = simulateProgramImplicit(*r.state, sampled.program);
    const auto y = r.currents();
    for (std::size_t i = 0; i < y.size(); ++i) {
        ASSERT_EQ(sampled.program.potential[sampled.samples[i]], x[i]) << i;
        EXPECT_DOUBLE_EQ(y[i], all[sampled.samples[i]]) << i;
    }
    // Thinning takes no program whose steps alone the simulation could not take.
    d.Estep = "1e-7";
    Runner tooFine;
    const Verdict fine = tooFine.run(d);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->message,
              "Vertices (V): the scan through them in steps of 1e-07 V, 2 cycles, has 32000004 points; a curve "
              "holds at most 2000, and even thinned to fit, the simulation would take more than 2000000 time "
              "steps. Take a larger E step (V), fewer cycles or fewer vertices.");
    EXPECT_EQ(tooFine.state->curveCount, 0);
    // The first sweep's reversible peak, 2 mV apart, still within 1 % of Randles–Sevcik:
    // 0.4463·nFAC·√(nFvD/RT).
    const double f = kFaraday / (kGas * (25.0 + 273.14));
    const double randlesSevcik = 0.4463 * kFaraday * 1e-6 * std::sqrt(f * 1.0 * 1e-5);
    EXPECT_TRUE(Near(extreme(r, 0, 400, true).I, randlesSevcik, 0.01)) << extreme(r, 0, 400, true).I;
}

// The least k that fits, by the count ⌈m/k⌉ of each stretch; none where the fixed points or the
// stretches alone leave no room.
TEST(Thinning, TheLeastFactorThatFits) {
    struct Case {
        const char* name;
        std::vector<double> stretches;
        double fixed;
        double capacity;
        long long factor;
    };
    const Case cases[] = {
        {"FitsAlready", {500, 500}, 1, 2000, 1},
        {"OneLongStretch", {5999}, 1, 2000, 4},               // ⌈5999/3⌉ = 2000 > 1999; 4: 1500
        {"Legs", {800, 800, 800, 800}, 4, 2000, 2},           // 4·400 + 4 = 1604
        {"Steps", {10000, 10000}, 0, 2000, 10},               // 2·1000
        {"JustOver", {1001, 1000}, 0, 2000, 2},
        {"TurnsFillTheCurve", {10, 10, 10}, 2000, 2000, 0},
        {"MoreStretchesThanRoom", {5, 5, 5, 5}, 7, 10, 0},    // each keeps its last point: 4 > 3
    };
    for (const Case& c : cases) EXPECT_EQ(thinningFactor(c.stretches, c.fixed, c.capacity), c.factor) << c.name;
    // Against the count itself: k fits and k − 1 does not.
    const std::vector<double> legs{1234, 77, 4321, 9, 1000};
    const long long k = thinningFactor(legs, 5, 2000);
    const auto kept = [&](double by) {
        double n = 5;
        for (double m : legs) n += std::ceil(m / by);
        return n;
    };
    ASSERT_GT(k, 1);
    EXPECT_LE(kept(static_cast<double>(k)), 2000);
    EXPECT_GT(kept(static_cast<double>(k - 1)), 2000);
}

// Stretches beyond 2^53 points, where doubles no longer count whole points, have no factor: the
// search ends at once instead of halving an interval it can no longer split.
TEST(Thinning, NoFactorBeyondTheWholeNumbersOfADouble) {
    for (const double m : {0x1p53 + 2.0, 1e17, 1e300}) {
        EXPECT_EQ(thinningFactor({m}, 1.0), 0) << m;
        EXPECT_EQ(thinningFactor({m, 10.0}, 0.0), 0) << m;
    }
    // Below, one stretch of m keeps ⌈m/k⌉ points: the least k is ⌈m/2000⌉.
    EXPECT_EQ(thinningFactor({0x1p52}, 0.0), static_cast<long long>(std::ceil(0x1p52 / 2000.0)));
}

// --- Chronoamperometry ---------------------------------------------------------------------------

MechanismSettings ca(int mechanism = 1) {
    MechanismSettings m = lsv(mechanism);
    m.technique = Technique::CA;
    return m;
}

// Every sample from the first 1 % of its step on within 1 % of the closed form i(t since the
// step's start, the step).
template <typename Theory>
void expectTheory(const Runner& r, const std::vector<double>& starts, const std::vector<double>& lengths,
                  const Theory& theory) {
    const auto t = r.potentials();
    const auto y = r.currents();
    int checked = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::size_t k = 0;
        while (k + 1 < starts.size() && t[i] > starts[k + 1] + 1e-12) ++k;
        const double since = t[i] - starts[k];
        if (since < 0.01 * lengths[k]) continue;
        EXPECT_TRUE(Near(y[i], theory(since, k), 0.01)) << "t = " << t[i];
        ++checked;
    }
    EXPECT_GT(checked, 900);
}

// Cottrell at a plane: nFAC√(D/πt), and the axis holds the time of each sample.
TEST(Chronoamperometry, PlaneFollowsCottrell) {
    ExperimentalSettings d;
    d.steps = "0.5@0.1";
    Runner r;
    const Verdict v = r.run(d, ca());
    ASSERT_FALSE(v) << v->message;
    ASSERT_EQ(r.state->pointCount, 1000);
    EXPECT_DOUBLE_EQ(r.state->X(1), 1e-4);
    EXPECT_DOUBLE_EQ(r.state->X(1000), 0.1);
    EXPECT_NE(std::find(r.out.lines.begin(), r.out.lines.end(), "Steps: 0.5 V for 0.1 s"), r.out.lines.end());
    const double nFAC = kFaraday * 1.0 * 1e-6;
    expectTheory(r, {0.0}, {0.1}, [&](double t, std::size_t) { return nFAC * std::sqrt(1e-5 / (M_PI * t)); });
}

// At a sphere the current tends to its steady state: nFADC(1/√(πDt) + 1/r).
TEST(Chronoamperometry, SphereAddsItsSteadyState) {
    ExperimentalSettings d;
    d.steps = "-0.5@1";
    d.electrode = Electrode::Spherical;
    d.ARE = "1e-4";
    Runner r;
    const Verdict v = r.run(d, ca());
    ASSERT_FALSE(v) << v->message;
    const double radius = std::sqrt(1e-4 / (4.0 * M_PI));
    const double nFADC = kFaraday * 1e-4 * 1e-5 * 1e-6;
    expectTheory(r, {0.0}, {1.0},
                 [&](double t, std::size_t) { return nFADC * (1.0 / std::sqrt(M_PI * 1e-5 * t) + 1.0 / radius); });
}

// Schwarz and Shain's double step: after the product formed over τ is taken back for τ,
// −i(2τ)/i(τ) = 1 − 1/√2; the whole second step follows i(t) = nFAC√(D/π)(1/√(t) − 1/√(t − τ))
// in the sign of the first.
TEST(Chronoamperometry, DoubleStepFollowsSchwarzAndShain) {
    ExperimentalSettings d;
    d.steps = "0.5@0.05, -0.5@0.05";
    Runner r;
    const Verdict v = r.run(d, ca());
    ASSERT_FALSE(v) << v->message;
    ASSERT_EQ(r.state->pointCount, 2000);
    const double first = r.state->Y(1000, 1);
    const double second = r.state->Y(2000, 1);
    EXPECT_TRUE(Near(-second / first, 1.0 - 1.0 / std::sqrt(2.0), 0.01));
    const double nFAC = kFaraday * 1e-6 * std::sqrt(1e-5 / M_PI);
    expectTheory(r, {0.0, 0.05}, {0.05, 0.05}, [&](double since, std::size_t k) {
        const double t = since + 0.05 * static_cast<double>(k);
        return nFAC * (1.0 / std::sqrt(t) - (k == 1 ? 1.0 / std::sqrt(t - 0.05) : 0.0));
    });
}

// A long hold runs: its times are no potentials to check the electrode kinetics at. Every sample
// from 1 % of the step on within 1 % of Cottrell, nFAC√(D/πt), at times from seconds to 1e300 s.
TEST(Chronoamperometry, LongHoldsFollowCottrell) {
    const std::pair<const char*, const char*> holds[] = {{"0.5@20000", ""}, {"0.5@1000", "20"}, {"0.5@1e300", ""}};
    for (const auto& [steps, tsample] : holds) {
        SCOPED_TRACE(steps);
        ExperimentalSettings d;
        d.steps = steps;
        d.tsample = tsample;
        Runner r;
        const Verdict v = r.run(d, ca());
        ASSERT_FALSE(v) << v->message;
        const auto t = r.potentials();
        const auto y = r.currents();
        ASSERT_GE(t.size(), 50u);
        const double nFAC = kFaraday * 1.0 * 1e-6;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] < 0.01 * t.back()) continue;
            EXPECT_TRUE(Near(y[i], nFAC * std::sqrt(1e-5 / (M_PI * t[i])), 0.01)) << "t = " << t[i];
        }
    }
}

// Half the time step, half the first box and half the growth's logarithm move no sample past the
// first 1 % of its step by more than 0.2 % of the step's largest current from there on; with a
// following reaction, whose current the steps must resolve too.
TEST(Chronoamperometry, HasConverged) {
    ExperimentalSettings d;
    d.steps = "0.3@0.2, -0.3@0.2";
    d.tsample = "0.001";
    d.kf[1] = "10";
    Runner r;
    const Verdict v = r.run(d, ca(6));
    ASSERT_FALSE(v) << v->message;
    auto built = stepProgram(*r.state);
    ASSERT_TRUE(std::holds_alternative<SampledProgram>(built));
    const SampledProgram& sampled = std::get<SampledProgram>(built);
    const std::vector<double> fine =
        simulateProgramImplicit(*r.state, sampled.program, ImplicitAccuracy{2.0, 0.5, 0.5});
    const auto y = r.currents();
    ASSERT_EQ(y.size(), 400u);
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (i % 200 < 2) continue;  // the first 1 % of each step
        const double largest = std::fabs(y[i - i % 200 + 2]);  // of its step, from its first 1 % on
        EXPECT_TRUE(Near(fine[sampled.samples[i]], y[i], 0.0, 0.002 * largest)) << "sample " << i + 1;
    }
}

// Thinned to fit, 20000 samples of 0.1 ms keep one in 10 of each step, the last among them: the
// axis runs in 1 ms to the end of each step, and the double step still follows its theory.
TEST(Chronoamperometry, ThinnedToFitKeepsEveryKthSample) {
    ExperimentalSettings d;
    d.steps = "0.5@1, -0.5@1";
    d.tsample = "0.0001";
    d.thin = true;
    Runner r;
    const Verdict v = r.run(d, ca());
    ASSERT_FALSE(v) << v->message;
    ASSERT_EQ(r.state->pointCount, 2000);
    EXPECT_NE(std::find(r.out.lines.begin(), r.out.lines.end(), "Thinned to fit: 2000 of 20000 samples kept"),
              r.out.lines.end());
    for (int i = 1; i <= 2000; ++i) ASSERT_NEAR(r.state->X(i), 0.001 * i, 1e-12) << i;
    const double nFAC = kFaraday * 1e-6 * std::sqrt(1e-5 / M_PI);
    expectTheory(r, {0.0, 1.0}, {1.0, 1.0}, [&](double since, std::size_t k) {
        const double t = since + 1.0 * static_cast<double>(k);
        return nFAC * (1.0 / std::sqrt(t) - (k == 1 ? 1.0 / std::sqrt(t - 1.0) : 0.0));
    });
}

// --- Square-wave voltammetry -----------------------------------------------------------------------

MechanismSettings swv() {
    MechanismSettings m = lsv(1);
    m.technique = Technique::SWV;
    return m;
}

// A reversible couple's current after a train of potential steps is the superposition of
// Cottrell currents: i(t) = nFAC√(D/π)·Σ (P(l) − P(l − 1))/√(t − t(l − 1)), P the share of A
// turned into B at the surface at the potential of step l, P(0) = 0 (Bard and Faulkner 7.3.5).
// The forward and reverse samples end each half period; the net current is their difference,
// within 1 % of the net peak at every level, the peak at E°.
TEST(SquareWave, ReversibleCoupleFollowsTheSuperpositionOfCottrellCurrents) {
    ExperimentalSettings d;
    d.Epulse = "0.025";
    d.freq = "25";
    const double f = kFaraday / (kGas * 298.14);
    std::vector<double> potentials;  // of each half period in turn
    for (int k = 0; k < 121; ++k)
        for (double pulse : {0.025, -0.025}) potentials.push_back(-0.3 + 0.005 * k + pulse);
    const double half = 0.02;
    const double scale = kFaraday * 1e-6 * std::sqrt(1e-5 / M_PI);
    std::vector<double> theory;  // at the end of each half period
    for (std::size_t j = 0; j < potentials.size(); ++j) {
        double sum = 0.0;
        double before = 0.0;
        for (std::size_t l = 0; l <= j; ++l) {
            const double P = 1.0 / (1.0 + std::exp(-f * potentials[l]));
            sum += (P - before) / std::sqrt(static_cast<double>(j - l + 1) * half);
            before = P;
        }
        theory.push_back(scale * sum);
    }

    std::vector<std::vector<double>> shown;
    for (SwvCurrent which : {SwvCurrent::Net, SwvCurrent::Forward, SwvCurrent::Reverse}) {
        d.swvCurrent = which;
        Runner r;
        const Verdict v = r.run(d, swv());
        ASSERT_FALSE(v) << v->message;
        ASSERT_EQ(r.state->pointCount, 121);
        shown.push_back(r.currents());
    }
    double peak = 0.0;
    std::size_t at = 0;
    for (std::size_t k = 0; k < 121; ++k) {
        const double net = theory[2 * k] - theory[2 * k + 1];
        if (net > peak) {
            peak = net;
            at = k;
        }
    }
    for (std::size_t k = 0; k < 121; ++k) {
        EXPECT_TRUE(Near(shown[0][k], theory[2 * k] - theory[2 * k + 1], 0.0, 0.01 * peak)) << "level " << k + 1;
        EXPECT_TRUE(Near(shown[1][k], theory[2 * k], 0.0, 0.01 * peak)) << "level " << k + 1;
        EXPECT_TRUE(Near(shown[2][k], theory[2 * k + 1], 0.0, 0.01 * peak)) << "level " << k + 1;
        EXPECT_DOUBLE_EQ(shown[0][k], shown[1][k] - shown[2][k]);
    }
    const auto simulatedPeak = std::max_element(shown[0].begin(), shown[0].end());
    EXPECT_TRUE(Near(*simulatedPeak, peak, 0.01));
    EXPECT_EQ(static_cast<std::size_t>(simulatedPeak - shown[0].begin()), at);
    EXPECT_NEAR(-0.3 + 0.005 * static_cast<double>(at), 0.0, 0.002);
}

// Half the time step, half the first box and half the growth's logarithm move no current of a
// square wave by more than 0.2 % of its net peak: the whole steps it takes from each jump on have
// converged, with a follow-up reaction and a quasi-reversible couple as with a reversible one.
TEST(SquareWave, HasConverged) {
    struct Case {
        int mechanism;
        const char* ks;
        const char* kf;
    };
    for (const Case& c : {Case{1, "1e4", "0"}, Case{1, "0.01", "0"}, Case{6, "1e4", "20"}}) {
        ExperimentalSettings d;
        d.Epulse = "0.025";
        d.freq = "25";
        d.ks[1] = c.ks;
        d.kf[1] = c.kf;
        MechanismSettings m = swv();
        m.lsvMechanism = c.mechanism;
        Runner r;
        const Verdict v = r.run(d, m);
        ASSERT_FALSE(v) << v->message;
        auto built = squareWaveProgram(*r.state);
        ASSERT_TRUE(std::holds_alternative<SampledProgram>(built));
        const SampledProgram& sampled = std::get<SampledProgram>(built);
        const std::vector<double> coarse = simulateProgramImplicit(*r.state, sampled.program);
        const std::vector<double> fine =
            simulateProgramImplicit(*r.state, sampled.program, ImplicitAccuracy{2.0, 0.5, 0.5});
        const auto net = [&](const std::vector<double>& i, std::size_t k) {
            return i[sampled.samples[2 * k]] - i[sampled.samples[2 * k + 1]];
        };
        double peak = 0.0;
        for (std::size_t k = 0; 2 * k < sampled.samples.size(); ++k) peak = std::max(peak, std::fabs(net(fine, k)));
        ASSERT_GT(peak, 0.0);
        for (std::size_t j = 0; j < sampled.samples.size(); ++j)
            EXPECT_TRUE(Near(coarse[sampled.samples[j]], fine[sampled.samples[j]], 0.0, 0.002 * peak))
                << "mechanism " << c.mechanism << ", ks " << c.ks << ", sample " << j + 1;
    }
}

// --- The pulse techniques on the engine ---------------------------------------------------------

MechanismSettings pulses(Technique technique, int pulseMechanism, int lsvMechanism = 1) {
    MechanismSettings m = lsv(lsvMechanism);
    m.technique = technique;
    m.pulseMechanism = pulseMechanism;
    return m;
}

struct PulseAgreement {
    const char* name;
    Technique technique;
    const char* ks;
};

class PulsesOnTheEngine : public ::testing::TestWithParam<PulseAgreement> {};

// Where both apply, the couple A + ne = X in closed form and the LSV mechanism A + ne = B (no B
// in the bulk, equal D) simulated pulse by pulse agree within 0.5 % of the largest current at
// every potential, for a reversible and a quasi-reversible couple.
TEST_P(PulsesOnTheEngine, AgreeWithTheClosedForm) {
    ExperimentalSettings d;
    d.ks[1] = GetParam().ks;
    Runner closed;
    const Verdict refusedClosed = closed.run(d, pulses(GetParam().technique, 1));
    ASSERT_FALSE(refusedClosed) << refusedClosed->message;
    Runner engine;
    const Verdict refusedEngine = engine.run(d, pulses(GetParam().technique, kPulseLsvMechanism));
    ASSERT_FALSE(refusedEngine) << refusedEngine->message;
    EXPECT_NE(std::find(engine.out.lines.begin(), engine.out.lines.end(), "Engine = implicit"), engine.out.lines.end());
    EXPECT_EQ(std::find(closed.out.lines.begin(), closed.out.lines.end(), "Engine = implicit"), closed.out.lines.end());
    const auto expected = closed.currents();
    const auto simulated = engine.currents();
    ASSERT_EQ(simulated.size(), expected.size());
    ASSERT_EQ(engine.potentials(), closed.potentials());
    double largest = 0.0;
    for (double i : expected) largest = std::max(largest, std::fabs(i));
    ASSERT_GT(largest, 0.0);
    for (std::size_t j = 0; j < expected.size(); ++j)
        EXPECT_TRUE(Near(simulated[j], expected[j], 0.0, 0.005 * largest)) << "point " << j + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Techniques, PulsesOnTheEngine,
    ::testing::Values(PulseAgreement{"NpvReversible", Technique::NPV, "1e4"},
                      PulseAgreement{"NpvQuasiReversible", Technique::NPV, "0.01"},
                      PulseAgreement{"DpvReversible", Technique::DPV, "1e4"},
                      PulseAgreement{"DpvQuasiReversible", Technique::DPV, "0.01"},
                      PulseAgreement{"PdnpvReversible", Technique::PDNPV, "1e4"},
                      PulseAgreement{"PdnpvQuasiReversible", Technique::PDNPV, "0.01"}),
    [](const ::testing::TestParamInfo<PulseAgreement>& c) { return std::string(c.param.name); });

// A catalytic mechanism, A + ne = B, B = A at k, under normal pulses: with equal D, A + B stays
// at its bulk value and Nernst fixes the surface share of B, 1/(1 + exp(−nf(E − E°))); B then
// diffuses and reacts at k from that fixed surface value, so the current at tp is
// nFAC√(Dk)·(erf√(ktp) + exp(−ktp)/√(πktp)) times that share (Delahay and Stiehl): beyond the
// Cottrell plateau, a catalytic plateau that grows as √k.
TEST(PulsesOnTheEngine, CatalyticPlateauFollowsTheory) {
    for (const char* kf : {"100", "1000"}) {
        ExperimentalSettings d;
        d.kf[1] = kf;
        d.Keq[1] = "1e12";  // no way back from A to B
        Runner r;
        const Verdict v = r.run(d, pulses(Technique::NPV, kPulseLsvMechanism, 8));
        ASSERT_FALSE(v) << v->message;
        const double k = std::stod(kf);
        const double tp = 0.04;
        const double f = kFaraday / (kGas * 298.14);
        const double plateau = kFaraday * 1e-6 * std::sqrt(1e-5 * k) *
                               (std::erf(std::sqrt(k * tp)) + std::exp(-k * tp) / std::sqrt(M_PI * k * tp));
        const auto x = r.potentials();
        const auto y = r.currents();
        for (std::size_t j = 0; j < y.size(); ++j)
            EXPECT_TRUE(Near(y[j], plateau / (1.0 + std::exp(-f * x[j])), 0.0, 0.005 * plateau))
                << "kf " << kf << ", E = " << x[j];
        EXPECT_GT(y.back(), 1.5 * kFaraday * 1e-6 * std::sqrt(1e-5 / (M_PI * tp)));  // beyond Cottrell
    }
}

struct BadPulses {
    const char* name;
    const char* field;  // of the dialog, set to value
    const char* value;
    LsvEngine engine;
    const char* message;
};

class PulsesOnTheEngineRefusal : public ::testing::TestWithParam<BadPulses> {};

TEST_P(PulsesOnTheEngineRefusal, NamesTheFieldAndTheReason) {
    const BadPulses& c = GetParam();
    ExperimentalSettings d;
    if (std::string(c.field) == "Ru") d.Ru = c.value;
    if (std::string(c.field) == "scan") d.scan = ScanKind::Cyclic;
    MechanismSettings m = pulses(Technique::DPV, kPulseLsvMechanism, 6);
    m.engine = c.engine;
    Runner r;
    const Verdict v = r.run(d, m);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PulsesOnTheEngineRefusal,
    ::testing::Values(
        BadPulses{"Resistance", "Ru", "100", LsvEngine::Automatic,
                  "Ru (\xCE\xA9): the pulse techniques do not take an uncompensated resistance; set Ru (\xCE\xA9) to 0 "
                  "for DPV, NPV and PDNPV."},
        BadPulses{"CyclicScan", "scan", "", LsvEngine::Automatic,
                  "Cyclic: the pulse techniques simulate the mechanism for LSV over a single sweep; choose Single, "
                  "or one of the couples A + ne = X in the Mechanism dialog."},
        BadPulses{"ExplicitEngine", "", "", LsvEngine::Explicit,
                  "Engine: the pulse techniques simulate the mechanism for LSV on the implicit engine; choose "
                  "Automatic or Implicit in the Mechanism dialog."}),
    [](const ::testing::TestParamInfo<BadPulses>& c) { return std::string(c.param.name); });

struct BadSquareWave {
    const char* name;
    const char* Epulse;
    const char* freq;
    const char* Estep;
    const char* message;
};

class SquareWaveRefusal : public ::testing::TestWithParam<BadSquareWave> {};

TEST_P(SquareWaveRefusal, NamesTheFieldAndTheReason) {
    const BadSquareWave& c = GetParam();
    ExperimentalSettings d;
    d.Epulse = c.Epulse;
    d.freq = c.freq;
    d.Estep = c.Estep;
    Runner r;
    const Verdict v = r.run(d, swv());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->message, c.message);
    EXPECT_EQ(r.state->curveCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    SquareWave, SquareWaveRefusal,
    ::testing::Values(
        BadSquareWave{"NoAmplitude", "0", "25", "0.005", "E pluse (V): the amplitude of the square wave must not be 0."},
        BadSquareWave{"FrequencyZero", "0.025", "0", "0.005", "Frequency (Hz): must be greater than 0."},
        BadSquareWave{"FrequencyNotANumber", "0.025", "fast", "0.005", "Frequency (Hz): \"fast\" is not a number."},
        BadSquareWave{"TooManyLevels", "0.025", "25", "0.0001",
                      "E step (V): a staircase from E start to E end in steps of 0.0001 V has 6001 levels; a curve "
                      "holds at most 2000."},
        BadSquareWave{"LevelsBeyondCounting", "0.025", "25", "1e-300",
                      "E step (V): a staircase from E start to E end in steps of 1e-300 V has 6e+299 levels; a curve "
                      "holds at most 2000."},
        BadSquareWave{"TimeStepsBelowAPicosecond", "0.025", "1e300", "0.005",
                      "Frequency (Hz): at 1e+300 Hz the 12 time steps of each half period would last 4.16667e-302 s, "
                      "less than 1e-12 s, within which diffusion and electrode kinetics as the simulation models "
                      "them lose their meaning; take a frequency of at most 4.16667e+10 Hz."},
        // The kinetics are checked at the potentials the square wave reaches, its levels ± E pluse.
        BadSquareWave{"PulseBeyondTheExponentials", "40", "25", "0.005",
                      "E\xC2\xB0 (V) of reaction 1, alpha of reaction 1, n of reaction 1 and T (\xC2\xB0" "C): at "
                      "-40.3 V an exponential of the electrode kinetics overflows; at this temperature keep E start "
                      "and E end within about 18.2 V / n of E\xC2\xB0, and alpha near 0.5."}),
    [](const ::testing::TestParamInfo<BadSquareWave>& p) { return std::string(p.param.name); });

struct BadSteps {
    const char* name;
    const char* steps;
    const char* tsample;
    const char* message;
    bool thin = false;
};

class StepsRefusal : public ::testing::TestWithParam<BadSteps> {};

TEST_P(StepsRefusal, NamesTheFieldAndTheReason) {
    const BadSteps& c = GetParam();
    ExperimentalSettings d;
    d.steps = c.steps;
    d.tsample = c.tsample;
    d.thin = c.thin;
    Runner r;
    const Verdict v = r.run(d, ca());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->message, c.message);
    EXPECT_EQ(r.state->curveCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StepsRefusal,
    ::testing::Values(
        BadSteps{"Empty", " ", "",
                 "Steps: give the potentials and how long each is held, as E@t in V and s, e.g. 0.5@0.1, -0.2@0.1."},
        BadSteps{"NoAt", "0.5@1, -0.2", "",
                 "Steps: \" -0.2\", step 2, has no @; write each step as E@t, the potential in V and how long it "
                 "is held in s."},
        BadSteps{"PotentialNotANumber", "x@1", "", "Steps: the potential of step 1, \"x\", is not a number."},
        BadSteps{"TimeNotANumber", "0.5@", "", "Steps: the time of step 1, \"\", is not a number."},
        BadSteps{"TimeZero", "0.5@1, 0@0", "", "Steps: the time of step 2 must be greater than 0 s."},
        BadSteps{"SampleZero", "0.5@1", "0", "t sample (s): must be greater than 0, or empty for 1000 samples a step."},
        BadSteps{"TooManySamples", "0.5@1, 0@1", "0.0001",
                 "t sample (s): sampled every 0.0001 s the steps give 20000 samples; a curve holds at most 2000. "
                 "Take a longer t sample (s), leave it empty, or tick Thin to fit (thin=on) to keep one sample "
                 "in 10."},
        BadSteps{"TooManySamplesEvenThinned", "0.5@1, 0@2", "0.000001",
                 "t sample (s): sampled every 1e-06 s the steps give 3000000 samples; a curve holds at most "
                 "2000, and even thinned to fit, the simulation would take more than 2000000 time steps. Take a "
                 "longer t sample (s), or leave it empty."},
        BadSteps{"SamplesBeyondCounting", "0.5@1e10", "1e-12",
                 "t sample (s): sampled every 1e-12 s the steps give 1e+22 samples; a curve holds at most 2000, and "
                 "even thinned to fit, the simulation would take more than 2000000 time steps. Take a longer t "
                 "sample (s), or leave it empty."},
        BadSteps{"SamplesWithinAPicosecond", "0.5@0.1", "1e-300",
                 "t sample (s): samples 1e-300 s apart, less than 1e-12 s, within which diffusion and electrode "
                 "kinetics as the simulation models them lose their meaning; take a t sample (s) of at least "
                 "1e-12 s."},
        BadSteps{"StepWithinAPicosecond", "0.5@0.1, 0@1e-300", "",
                 "Steps: step 2, held 1e-300 s, gives samples 1e-303 s apart, less than 1e-12 s, within which "
                 "diffusion and electrode kinetics as the simulation models them lose their meaning; hold it at "
                 "least 1e-09 s."},
        // Thinned, two million samples fit, but with the start they take the implicit engine past its
        // two million time steps.
        BadSteps{"TooManyTimeStepsThinned", "0.5@1", "5e-7",
                 "t sample (s): sampled every 5e-07 s the steps give 2000000 samples, and the implicit simulation "
                 "would take more than 2000000 time steps; take a longer t sample (s), or leave it empty.",
                 true},
        // The kinetics are checked at the potentials of the steps, not at their times.
        BadSteps{"PotentialBeyondTheExponentials", "40@0.1", "",
                 "E\xC2\xB0 (V) of reaction 1, alpha of reaction 1, n of reaction 1 and T (\xC2\xB0" "C): at 40 V "
                 "an exponential of the electrode kinetics overflows; at this temperature keep E start and E end "
                 "within about 18.2 V / n of E\xC2\xB0, and alpha near 0.5."}),
    [](const ::testing::TestParamInfo<BadSteps>& p) { return std::string(p.param.name); });

struct BadProgram {
    const char* name;
    const char* vertices;
    const char* cycles;
    LsvEngine engine;
    const char* message;
};

class VertexRefusal : public ::testing::TestWithParam<BadProgram> {};

TEST_P(VertexRefusal, NamesTheFieldAndTheReason) {
    const BadProgram& c = GetParam();
    ExperimentalSettings d;
    d.vertices = c.vertices;
    d.cycles = c.cycles;
    Runner r;
    const int before = r.state->curveCount;
    const Verdict v = r.run(d, lsv(1, c.engine));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->message, c.message);
    EXPECT_EQ(r.state->curveCount, before);
}

INSTANTIATE_TEST_SUITE_P(
    Vertices, VertexRefusal,
    ::testing::Values(
        BadProgram{"NotANumber", "0.5, x, 0", "1", LsvEngine::Automatic,
                   "Vertices (V): \" x\", vertex 2, is not a number; give the potentials separated by commas, or by "
                   "semicolons with decimal commas."},
        BadProgram{"OneVertex", "0.5", "1", LsvEngine::Automatic,
                   "Vertices (V): give at least two potentials, the start and the first vertex."},
        BadProgram{"EqualNeighbours", "0.5,-0.2,-0.2", "1", LsvEngine::Automatic,
                   "Vertices (V): vertices 2 and 3 are the same potential, -0.2 V; the scan has nowhere to go."},
        BadProgram{"CyclesNotWhole", "0.5,-0.2,0.5", "1.5", LsvEngine::Automatic,
                   "Cycles: \"1.5\" must be a whole number from 1 to 1000."},
        BadProgram{"OpenPathRepeated", "0.5,-0.2,0.4", "2", LsvEngine::Automatic,
                   "Cycles: a scan repeats only a path that ends where it began; make the last of the Vertices "
                   "(V) 0.5 V, or set Cycles to 1."},
        BadProgram{"TooManyPoints", "0.5,-0.5,0.5", "10", LsvEngine::Automatic,
                   "Vertices (V): the scan through them in steps of 0.005 V, 10 cycles, has 4020 points; a curve "
                   "holds at most 2000. Take a larger E step (V), fewer cycles or fewer vertices, or tick Thin to "
                   "fit (thin=on) to keep one point in 3."},
        BadProgram{"MoreTurnsThanACurveHolds", "0.5,-0.5,0.5", "1000", LsvEngine::Automatic,
                   "Vertices (V): the scan through them in steps of 0.005 V, 1000 cycles, has 402000 points; a "
                   "curve holds at most 2000, fewer than its turns need even thinned. Take fewer cycles or fewer "
                   "vertices."},
        // Legs of more points than a double counts: refused at once, the count as a number.
        BadProgram{"LegsBeyondCounting", "1e14,-1e14", "1", LsvEngine::Automatic,
                   "Vertices (V): the scan through them in steps of 0.005 V has 4e+16 points; a curve holds at most "
                   "2000, and even thinned to fit, the simulation would take more than 2000000 time steps. Take a "
                   "larger E step (V), fewer cycles or fewer vertices."},
        BadProgram{"LegsNearTheRangeOfANumber", "1e300,-1e300", "1", LsvEngine::Automatic,
                   "Vertices (V): the scan through them in steps of 0.005 V has 4e+302 points; a curve holds at most "
                   "2000, and even thinned to fit, the simulation would take more than 2000000 time steps. Take a "
                   "larger E step (V), fewer cycles or fewer vertices."},
        BadProgram{"ExplicitEngine", "0.5,-0.2", "1", LsvEngine::Explicit,
                   "Vertices (V): only the implicit engine runs a scan through typed vertices; choose Automatic "
                   "or Implicit in the Mechanism dialog, or clear Vertices (V)."}),
    [](const ::testing::TestParamInfo<BadProgram>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ondrel
