// The simulation run: slots, axis, pulse currents, total, charging, noise, status lines, refusals.
#include "simulation/run.h"

#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "params/readers.h"
#include "simulation/noise.h"
#include "simulation/pulse_currents.h"
#include "support/fakes.h"
#include "support/near.h"
#include "support/state_compare.h"

namespace ondrel {
namespace {

using testing::Near;

MechanismSettings npv(int couples = 1) { return {Technique::NPV, 1, couples}; }

struct Runner {
    AppState state;
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;

    Verdict run(const ExperimentalSettings& dialog, const MechanismSettings& mechanism = npv(),
                bool overlap = false) {
        readTechniqueAndMechanism(mechanism, state);
        if (auto refused = readExperimentalParameters(dialog, state, '.')) return refused;
        return runSimulation(state, overlap, out, workspace);
    }
    void mustRun(const ExperimentalSettings& dialog, const MechanismSettings& mechanism = npv(),
                 bool overlap = false) {
        const Verdict v = run(dialog, mechanism, overlap);
        ASSERT_FALSE(v.has_value()) << v->message;
    }
};

ExperimentalSettings sweep(const char* start, const char* end, const char* step, bool cyclic = false) {
    ExperimentalSettings d;
    d.Estart = start;
    d.Eend = end;
    d.Estep = step;
    d.scan = cyclic ? ScanKind::Cyclic : ScanKind::Single;
    return d;
}

struct AxisCase {
    const char* name;
    ExperimentalSettings dialog;
    int N;
    int pointCount;
    double scanSign;
    double lastOfSweep;  // X(N)
};

class PotentialAxis : public ::testing::TestWithParam<AxisCase> {};

TEST_P(PotentialAxis, CountsAndPotentials) {
    const AxisCase& c = GetParam();
    Runner r;
    r.mustRun(c.dialog);
    const AppState& s = r.state;
    EXPECT_EQ(s.sweepPointCount, c.N);
    EXPECT_EQ(s.pointCount, c.pointCount);
    EXPECT_EQ(s.firstPoint, 1);
    EXPECT_EQ(s.lastPoint, c.pointCount);
    EXPECT_EQ(s.Estep, c.scanSign * std::fabs(s.Estep));
    // A cyclic pulse run leaves the sign of its return pass behind.
    EXPECT_EQ(s.scanSign, c.pointCount == 2 * c.N ? -c.scanSign : c.scanSign);
    EXPECT_EQ(s.X(1), s.Estart);
    EXPECT_TRUE(Near(s.X(c.N), c.lastOfSweep, 1e-12, 1e-15));
    for (int i = 1; i <= c.N; ++i) EXPECT_EQ(s.X(i), s.Estart + (i - 1) * s.Estep);
    if (c.pointCount == 2 * c.N) {
        for (int i = 1; i <= c.N; ++i) EXPECT_EQ(s.X(c.N + i), s.X(c.N + 1 - i));
        EXPECT_EQ(s.X(c.N), s.X(c.N + 1));
        EXPECT_EQ(s.X(2 * c.N), s.X(1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, PotentialAxis,
    ::testing::Values(AxisCase{"single", sweep("-0.3", "0.3", "0.005"), 121, 121, 1.0, 0.3},
                      AxisCase{"cyclic", sweep("-0.3", "0.3", "0.005", true), 121, 242, 1.0, 0.3},
                      AxisCase{"downward", sweep("0.3", "-0.3", "0.005"), 121, 121, -1.0, -0.3},
                      AxisCase{"downwardCyclicNegativeStep", sweep("0.3", "-0.3", "-0.005", true), 121, 242, -1.0, -0.3},
                      AxisCase{"endEqualsStart", sweep("0.1", "0.1", "0.005"), 1, 1, -1.0, 0.1},
                      AxisCase{"halfStepRoundsDownToEven", sweep("0", "2.5", "1"), 3, 3, 1.0, 2.0},
                      AxisCase{"halfStepRoundsUpToEven", sweep("0", "3.5", "1"), 5, 5, 1.0, 4.0},
                      AxisCase{"notWholeSteps", sweep("-0.3", "0.3", "0.007"), 87, 87, 1.0, 0.302},
                      AxisCase{"largestSingle", sweep("-0.9995", "0.9995", "0.001"), 2000, 2000, 1.0, 0.9995},
                      AxisCase{"largestCyclic", sweep("0", "0.999", "0.001", true), 1000, 2000, 1.0, 0.999}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Run, StatusLinesAndFollowUps) {
    Runner r;
    r.out.lines = {"old line"};
    r.mustRun(ExperimentalSettings{});
    EXPECT_EQ(r.out.clears, 1);
    ASSERT_EQ(r.out.lines.size(), 2u);
    EXPECT_EQ(r.out.lines[0], "No. of curve=  1 ");
    EXPECT_EQ(r.out.lines[1], "No. of data = " + std::string(14, ' ') + " 121 ");
    EXPECT_EQ(r.workspace.plots, 1);
    EXPECT_TRUE(r.workspace.menusEnabled);
    EXPECT_EQ(r.state.FoverRT, (96484.6 / 8.31441) / 298.14);
    EXPECT_EQ(r.state.totalColumn, 2);
}

TEST(Run, OverlapFillsFiveSlotsThenStartsAgain) {
    Runner overlapping;
    Runner replacing;
    const int expected[] = {1, 2, 3, 4, 5, 1};
    for (int run = 0; run < 6; ++run) {
        ExperimentalSettings d;
        d.C[1] = std::to_string(run + 1) + "e-3";
        overlapping.mustRun(d, npv(), true);
        replacing.mustRun(d, npv(), false);
        EXPECT_EQ(overlapping.state.curveCount, expected[run]);
        EXPECT_EQ(overlapping.state.currentCurve, expected[run]);
        EXPECT_EQ(replacing.state.curveCount, 1);
        EXPECT_EQ(replacing.state.currentCurve, 1);
    }
    // The sixth run took slot 1; slot 5 keeps the fifth curve.
    const AppState& s = overlapping.state;
    EXPECT_TRUE(Near(s.Y(121, 1) / s.Y(121, 5), 6.0 / 5.0, 1e-12));
    EXPECT_EQ(overlapping.out.lines[0], "No. of curve=  1 ");
}

TEST(Run, PulseCurrentsAreScaledAndSummedOverTheCouples) {
    Runner r;
    ExperimentalSettings d;
    d.C = {"", "1e-3", "2e-3", "0", "0"};
    d.ARE = "0.5";
    r.mustRun(d, {Technique::DPV, 1, 2});
    const AppState& s = r.state;
    EXPECT_EQ(s.totalColumn, 3);
    const double f = s.FoverRT;
    const double scale = (96484.6 * 0.5) * 0.001;
    for (int j : {1, 40, 61, 90, 121}) {
        const double E = s.X(j);
        const double a = scale * dpvCurrent(E, 1e4, 0.5, 1, 0.0, 1e-3, 1e-5, 0.04, 1.0, 0.01, f, 1.0);
        const double b = scale * dpvCurrent(E, 1e4, 0.5, 1, 0.15, 2e-3, 1e-5, 0.04, 1.0, 0.01, f, 1.0);
        EXPECT_EQ(s.I(j, 1), a);
        EXPECT_EQ(s.I(j, 2), b);
        EXPECT_EQ(s.Y(j, 1), (0.0 + a) + b);
    }
    EXPECT_EQ(s.plotYmin, 0.0);
    double largest = 0.0;
    for (int j = 1; j <= 121; ++j) largest = std::fmax(largest, s.Y(j, 1));
    EXPECT_EQ(s.plotYmax, largest);
}

TEST(Run, CyclicPulseRunReturnsFromTheSwitchingCurrentWithTheSignNegated) {
    Runner r;
    r.mustRun(sweep("-0.3", "0.3", "0.005", true));
    const AppState& s = r.state;
    const double f = s.FoverRT;
    const double scale = (96484.6 * 1.0) * 0.001;
    const double atSwitch = npvCurrent(s.X(121), 1e4, 0.5, 1, 0.0, 1e-3, 1e-5, 0.04, f, 1.0);
    for (int j : {1, 60, 121}) {
        EXPECT_EQ(s.Y(j, 1), scale * npvCurrent(s.X(j), 1e4, 0.5, 1, 0.0, 1e-3, 1e-5, 0.04, f, 1.0));
    }
    for (int j : {122, 180, 242}) {
        const double back = npvCurrent(s.X(j), 1e4, 0.5, 1, 0.0, 1e-3, 1e-5, 0.04, f, -1.0);
        EXPECT_EQ(s.Y(j, 1), scale * (back + atSwitch));
    }
    EXPECT_EQ(s.scanSign, -1.0);
    // The next run takes its sign from the sweep again.
    r.mustRun(ExperimentalSettings{});
    EXPECT_EQ(r.state.scanSign, 1.0);
}

TEST(Run, ChargingCurrentGrowsWithTheDistanceFromTheStart) {
    ExperimentalSettings d;
    d.C[1] = "0";
    d.Cdl = "1e-6";
    d.V = "2";
    Runner single;
    single.mustRun(d);
    EXPECT_EQ(single.state.Y(1, 1), 0.0);
    EXPECT_TRUE(Near(single.state.Y(121, 1), 2.0 * 1e-6 * 0.6, 1e-12));
    EXPECT_EQ(single.state.plotYmin, 0.0);

    d.scan = ScanKind::Cyclic;
    Runner cyclic;
    cyclic.mustRun(d);  // a cyclic pulse run charges with the negated sign
    EXPECT_TRUE(Near(cyclic.state.Y(121, 1), -2.0 * 1e-6 * 0.6, 1e-12));
    EXPECT_EQ(cyclic.state.Y(242, 1), 0.0);
    EXPECT_EQ(cyclic.state.plotYmax, 0.0);

    d.Cdl = "0";
    Runner none;
    none.mustRun(d);
    for (int i = 1; i <= 242; ++i) ASSERT_EQ(none.state.Y(i, 1), 0.0);
}

// An LSV run's double layer, Cdl per unit area charged at the constant sweep rate, adds the
// box-shaped current A·Cdl·v: positive on the first sweep, negative on the return, in either
// direction of the sweep, on top of the faradaic current.
TEST(Run, LinearSweepChargingCurrentIsAreaTimesCdlTimesRate) {
    for (const bool downward : {false, true}) {
        SCOPED_TRACE(downward ? "downward" : "upward");
        ExperimentalSettings d =
            downward ? sweep("0.3", "-0.3", "0.005", true) : sweep("-0.3", "0.3", "0.005", true);
        d.V = "2";
        d.ARE = "0.5";
        Runner bare;
        bare.mustRun(d, MechanismSettings{});
        d.Cdl = "2e-5";
        Runner charged;
        charged.mustRun(d, MechanismSettings{});
        const double boxHeight = 0.5 * 2e-5 * 2.0;
        ASSERT_EQ(charged.state.pointCount, 242);
        for (int i = 1; i <= 242; ++i) {
            const double expected = i <= 121 ? boxHeight : -boxHeight;
            ASSERT_TRUE(Near(charged.state.Y(i, 1) - bare.state.Y(i, 1), expected, 1e-12)) << "point " << i;
        }
    }
}

TEST(NoiseGenerator, FirstDeviatesWorkedOutByHand) {
    // pointCount 1: s = 2, then 2·24298 + 99991 = 148587, +1 → 148588 (radius draw);
    // 148588·24298 + 99991 = 3610491615, mod 199017 = 123818, +1 → 123819 (angle draw).
    const double m = 199017.0;
    NoiseGenerator one(1);
    EXPECT_DOUBLE_EQ(one.nextDeviate(), std::sqrt(2.0 * std::log(m / 148588.0)) * std::cos(123819.0 * 6.283185308 / m));
    // pointCount 2: s = 4 → 197184, 141566, 60832, 96669.
    NoiseGenerator two(2);
    EXPECT_DOUBLE_EQ(two.nextDeviate(), std::sqrt(2.0 * std::log(m / 197184.0)) * std::cos(141566.0 * 6.283185308 / m));
    EXPECT_DOUBLE_EQ(two.nextDeviate(), std::sqrt(2.0 * std::log(m / 60832.0)) * std::cos(96669.0 * 6.283185308 / m));
}

TEST(Run, NoiseScalesWithThePeakAndDependsOnlyOnThePointCount) {
    ExperimentalSettings clean = sweep("0", "0.005", "0.005");  // two points
    ExperimentalSettings noisy = clean;
    noisy.Noise = "4";
    Runner a, b;
    a.mustRun(clean);
    b.mustRun(noisy);
    ASSERT_EQ(b.out.lines.size(), 3u);
    EXPECT_EQ(b.out.lines[2], "RAP=           4 ");
    const double peak = a.state.plotYmax;
    NoiseGenerator z(2);
    for (int i = 1; i <= 2; ++i)
        EXPECT_EQ(b.state.Y(i, 1), a.state.Y(i, 1) + 0.0025 * (peak * (z.nextDeviate() * 4.0)));

    // Another couple, the same number of points: the same pattern relative to its own peak.
    ExperimentalSettings other = noisy;
    other.C[1] = "5e-3";
    Runner c, d;
    other.Noise = "0";
    c.mustRun(other);
    other.Noise = "4";
    d.mustRun(other);
    for (int i = 1; i <= 2; ++i) {
        const double relativeB = (b.state.Y(i, 1) - a.state.Y(i, 1)) / a.state.plotYmax;
        const double relativeD = (d.state.Y(i, 1) - c.state.Y(i, 1)) / c.state.plotYmax;
        EXPECT_TRUE(Near(relativeD, relativeB, 1e-9));
    }
}

struct RefusalCase {
    const char* name;
    ExperimentalSettings dialog;
    MechanismSettings mechanism;
    const char* field;
};

ExperimentalSettings edited(void (*edit)(ExperimentalSettings&)) {
    ExperimentalSettings d;
    edit(d);
    return d;
}

class RunRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RunRefusal, NamesTheFieldAndChangesNothing) {
    Runner r;
    ExperimentalSettings first;
    first.Noise = "1";
    r.mustRun(first, npv(), true);
    const AppState before = r.state;
    const auto lines = r.out.lines;
    const int clears = r.out.clears;

    const Verdict v = r.run(GetParam().dialog, GetParam().mechanism, true);
    ASSERT_TRUE(v.has_value());
    EXPECT_NE(v->message.find(GetParam().field), std::string::npos) << v->message;
    // The readers changed the parameters; the run itself must change nothing further.
    AppState expected = before;
    readTechniqueAndMechanism(GetParam().mechanism, expected);
    if (readExperimentalParameters(GetParam().dialog, expected, '.')) expected = before;
    EXPECT_EQ(testing::firstDifference(r.state, expected), "");
    EXPECT_EQ(r.out.lines, lines);
    EXPECT_EQ(r.out.clears, clears);
    EXPECT_EQ(r.workspace.plots, 1);
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, RunRefusal,
    ::testing::Values(
        RefusalCase{"zeroStep", edited([](auto& d) { d.Estep = "0"; }), npv(), "E step (V)"},
        RefusalCase{"stepNotANumber", edited([](auto& d) { d.Estep = "five"; }), npv(), "E step (V)"},
        RefusalCase{"rateNotANumber", edited([](auto& d) { d.V = "1 V/s"; }), npv(), "v (V/s)"},
        RefusalCase{"absoluteZero", edited([](auto& d) { d.txttemp = "-273.14"; }), npv(), "T ("},
        RefusalCase{"belowAbsoluteZero", edited([](auto& d) { d.txttemp = "-300"; }), npv(), "T ("},
        RefusalCase{"tooManyPoints", edited([](auto& d) { d.Estep = "0.0001"; }), npv(), "1999"},
        RefusalCase{"tooManyCyclicPoints", edited([](auto& d) {
                        d.Estep = "0.0005";
                        d.scan = ScanKind::Cyclic;
                    }),
                    npv(), "0.4995 V apart"},
        RefusalCase{"pointsBeyond16Bits", edited([](auto& d) { d.Estep = "1e-300"; }), npv(), "E step (V)"},
        RefusalCase{"electronsBeyond16Bits", edited([](auto& d) { d.NEL[1] = "1e6"; }), npv(),
                    "n of reaction 1"},
        RefusalCase{"zeroDiffusion", edited([](auto& d) { d.D[1] = "0"; }), npv(),
                    "D (cm \xC2\xB2/s) of species A"},
        RefusalCase{"negativeDiffusionOfSecondCouple", edited([](auto& d) { d.D[2] = "-1e-5"; }), npv(2),
                    "of species B"},
        RefusalCase{"negativePulseTime", edited([](auto& d) { d.tp = "-0.04"; }), npv(), "tp (s)"},
        RefusalCase{"pulseAndDropTimeCancel", edited([](auto& d) { d.td = "-0.04"; }),
                    MechanismSettings{Technique::DPV, 1, 1}, "td (s)"},
        RefusalCase{"sweepFarFromE0", edited([](auto& d) {
                        d.Estart = "-30";
                        d.Eend = "30";
                        d.Estep = "0.1";
                    }),
                    npv(), "E\xC2\xB0 (V) of reaction 1"},
        RefusalCase{"pulseFarFromE0", edited([](auto& d) { d.Epulse = "100"; }),
                    MechanismSettings{Technique::PDNPV, 1, 1}, "E\xC2\xB0 (V) of reaction 1"},
        RefusalCase{"alphaBeyondOne", edited([](auto& d) {
                        d.Estart = "10";
                        d.Eend = "11";
                        d.Estep = "0.01";
                        d.scan = ScanKind::Cyclic;
                        d.alph[1] = "2";
                    }),
                    npv(), "alpha of reaction 1"},
        RefusalCase{"sphereOfTooLargeAnArea", edited([](auto& d) {
                        d.electrode = Electrode::Spherical;
                        d.ARE = "1e300";
                    }),
                    MechanismSettings{Technique::LSV, 1, 1}, "Area (cm \xC2\xB2), v (V/s)"},
        RefusalCase{"cylinderOfTooShortALength", edited([](auto& d) {
                        d.electrode = Electrode::Cylindrical;
                        d.leng = "1e-300";
                    }),
                    MechanismSettings{Technique::LSV, 1, 1}, "Area (cm \xC2\xB2), Length (cm), v (V/s)"},
        RefusalCase{"currentsBeyondRange", edited([](auto& d) { d.ks[1] = "1e308"; }), npv(), "currents"}),
    [](const auto& p) { return std::string(p.param.name); });

// The run computes in a scratch state that each thread keeps from run to run: whatever ran
// before on the thread (here a 2000-point cyclic pulse run of two couples with noise), a run
// leaves the same state as on a thread that never ran one.
TEST(Run, SameStateWhateverRanBeforeOnTheThread) {
    ExperimentalSettings shortSweep = sweep("0.2", "-0.2", "0.004");
    shortSweep.Cdl = "1e-5";
    struct Case {
        const char* name;
        MechanismSettings mechanism;
        ExperimentalSettings dialog;
    };
    const Case cases[] = {
        {"explicit LSV", {Technique::LSV, 1, 1}, shortSweep},
        {"implicit LSV", {Technique::LSV, 7, 1, LsvEngine::Implicit}, shortSweep},
        {"DPV", {Technique::DPV, 1, 1}, shortSweep},
    };
    ExperimentalSettings longNoisy = sweep("0.5", "-0.499", "0.001", true);
    longNoisy.Noise = "1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = std::make_unique<Runner>();
        before->mustRun(longNoisy, npv(2), false);
        before->mustRun(c.dialog, c.mechanism, true);

        const auto fresh = std::make_unique<Runner>();
        fresh->mustRun(longNoisy, npv(2), false);
        const auto afterwards = std::make_unique<Runner>(*fresh);
        afterwards->mustRun(c.dialog, c.mechanism, true);
        std::thread([&] { fresh->mustRun(c.dialog, c.mechanism, true); }).join();
        EXPECT_EQ(testing::firstDifference(afterwards->state, fresh->state), "");
        EXPECT_EQ(testing::firstDifference(before->state, fresh->state), "");
    }
}

TEST(Run, UnusedCoupleMayHoldAnything) {
    Runner r;
    ExperimentalSettings d;
    d.D[3] = "0";
    r.mustRun(d, npv(2));
    EXPECT_EQ(r.state.pointCount, 121);
}

}  // namespace
}  // namespace ondrel
