// The LSV engine end to end through the dialogs' readers and the run: reference curves, the
// mechanisms against each other, refusals, and checks against voltammetric theory.
#include "simulation/lsv_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "params/readers.h"
#include "simulation/run.h"
#include "support/engine_checks.h"
#include "support/fakes.h"
#include "support/near.h"
#include "support/state_compare.h"

namespace ondrel {
namespace {

using testing::Near;

using Edit = std::function<void(ExperimentalSettings&)>;

// Within half a unit of the last digit quoted: 8.50e-4 quoted to 1e-6 covers 8.495e-4..8.505e-4.
::testing::AssertionResult Quoted(double actual, double quoted, double lastDigit) {
    return Near(actual, quoted, 0.0, lastDigit / 2.0);
}

struct Session {
    AppState state;
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;

    // Reads the dialogs as Run > Simulate does, then runs.
    Verdict simulate(int mechanism, const Edit& edit = {}) {
        ExperimentalSettings dialog;
        if (edit) edit(dialog);
        readTechniqueAndMechanism(MechanismSettings{Technique::LSV, mechanism, 1, LsvEngine::Explicit}, state);
        if (auto refused = readExperimentalParameters(dialog, state, '.')) return refused;
        return runSimulation(state, false, out, workspace);
    }
};

AppState simulated(int mechanism, const Edit& edit = {}) {
    Session session;
    const Verdict v = session.simulate(mechanism, edit);
    EXPECT_FALSE(v.has_value()) << v->message;
    return session.state;
}

Edit cyclic(const Edit& edit = {}) {
    return [edit](ExperimentalSettings& d) {
        d.scan = ScanKind::Cyclic;
        if (edit) edit(d);
    };
}

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

struct Extreme {
    double current = 0.0;
    double potential = 0.0;
};

// The largest (or, with sign −1, the most negative) current of the stored curve over points from..to.
Extreme extreme(const AppState& s, int from, int to, double sign = 1.0) {
    Extreme e{s.Y(from, s.currentCurve), s.X(from)};
    for (int i = from; i <= to; ++i)
        if (sign * s.Y(i, s.currentCurve) > sign * e.current) e = {s.Y(i, s.currentCurve), s.X(i)};
    return e;
}
Extreme forwardPeak(const AppState& s) { return extreme(s, 1, s.sweepPointCount); }
Extreme returnPeak(const AppState& s) { return extreme(s, s.sweepPointCount + 1, s.pointCount, -1.0); }

// --- Reference curves ---------------------------------------------------------------------------

struct Quote {
    double current;
    double digit;  // unit of the last digit quoted
    double potential;
};

struct ReferenceCase {
    const char* name;
    int mechanism;
    Edit edit;
    Quote forward;
    bool hasReturn = false;
    Quote back{};
};

class ReferenceCurves : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceCurves, PeakCurrentAndPotential) {
    const ReferenceCase& c = GetParam();
    const AppState s = simulated(c.mechanism, c.edit);
    const Extreme f = forwardPeak(s);
    EXPECT_TRUE(Quoted(f.current, c.forward.current, c.forward.digit));
    EXPECT_TRUE(Near(f.potential, c.forward.potential, 0.0, 1e-9));
    if (c.hasReturn) {
        ASSERT_EQ(s.pointCount, 2 * s.sweepPointCount);
        const Extreme r = returnPeak(s);
        EXPECT_TRUE(Quoted(r.current, c.back.current, c.back.digit));
        EXPECT_TRUE(Near(r.potential, c.back.potential, 0.0, 1e-9));
    }
}

INSTANTIATE_TEST_SUITE_P(
    LinearSweep, ReferenceCurves,
    ::testing::Values(
        ReferenceCase{"Default", 1, {}, {8.50e-4, 1e-6, 0.030}},
        // No time passes between the two points of the vertex: the return peaks agree with the
        // implicit engine's (-6.3234e-4 A here, -6.3241e-4 A at a fifth of the step).
        ReferenceCase{"Cyclic", 1, cyclic(), {8.50e-4, 1e-6, 0.030}, true, {-6.32e-4, 1e-6, -0.030}},
        ReferenceCase{"Downward",
                      1,
                      [](ExperimentalSettings& d) {
                          d.Estart = "0.3";
                          d.Eend = "-0.3";
                      },
                      {8.50e-4, 1e-6, -0.030}},
        ReferenceCase{
            "SlowKinetics", 1, [](ExperimentalSettings& d) { d.ks[1] = "1e-3"; }, {6.72e-4, 1e-6, 0.175}},
        ReferenceCase{"Spherical",
                      1,
                      [](ExperimentalSettings& d) { d.electrode = Electrode::Spherical; },
                      {8.52e-4, 1e-6, 0.030}},
        ReferenceCase{"Cylindrical",
                      1,
                      [](ExperimentalSettings& d) { d.electrode = Electrode::Cylindrical; },
                      {8.52e-4, 1e-6, 0.030}},
        ReferenceCase{"Mechanism10",
                      10,
                      [](ExperimentalSettings& d) {
                          d.kf[1] = "1";
                          d.Keq[1] = "1e3";
                          d.Eze[1] = "0";
                          d.Eze[2] = "-0.2";
                      },
                      {8.79e-4, 1e-6, 0.030}},
        ReferenceCase{
            "Mechanism6", 6, [](ExperimentalSettings& d) { d.kf[1] = "10"; }, {8.69e-4, 1e-6, 0.025}},
        ReferenceCase{"Mechanism6Cyclic",
                      6,
                      cyclic([](ExperimentalSettings& d) { d.kf[1] = "10"; }),
                      {8.69e-4, 1e-6, 0.025},
                      true,
                      {-3.57e-5, 1e-7, -0.050}}),
    caseName<ReferenceCase>);

// --- Mechanisms against each other --------------------------------------------------------------

struct Simulation {
    int mechanism;
    Edit edit;
};

struct SameCurveCase {
    const char* name;
    Simulation first;
    Simulation second;
};

class SameCurve : public ::testing::TestWithParam<SameCurveCase> {};

// Both runs give the same current at every point, to the last bit.
TEST_P(SameCurve, PointByPoint) {
    const SameCurveCase& c = GetParam();
    const AppState a = simulated(c.first.mechanism, cyclic(c.first.edit));
    const AppState b = simulated(c.second.mechanism, cyclic(c.second.edit));
    ASSERT_EQ(a.pointCount, b.pointCount);
    int differing = 0;
    for (int i = 1; i <= a.pointCount; ++i)
        if (a.Y(i, 1) != b.Y(i, 1)) ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_GT(forwardPeak(a).current, 1e-4);  // a real wave, not two empty curves
}

Edit kf1(const char* kf) {
    return [kf](ExperimentalSettings& d) { d.kf[1] = kf; };
}

INSTANTIATE_TEST_SUITE_P(
    LinearSweep, SameCurve,
    ::testing::Values(
        // A chemical step with kf = 0 (and so kb = 0) changes nothing.
        SameCurveCase{"BackToAWithoutRate", {8, kf1("0")}, {1, {}}},
        SameCurveCase{"DimerBackToAWithoutRate", {9, kf1("0")}, {1, {}}},
        SameCurveCase{"BToCWithoutRate", {6, kf1("0")}, {1, {}}},
        // Without chemistry, B + ne = C with B at the concentration of A is A + ne = B.
        SameCurveCase{"PrecedingEquilibriumWithoutRate",
                      {4,
                       [](ExperimentalSettings& d) {
                           d.kf[1] = "0";
                           d.C[2] = "1e-3";
                       }},
                      {1, {}}},
        SameCurveCase{"PrecedingDimerisationWithoutRate",
                      {5,
                       [](ExperimentalSettings& d) {
                           d.kf[1] = "0";
                           d.C[2] = "1e-3";
                       }},
                      {1, {}}},
        // D = A with kf = 0 leaves mechanism 11.
        SameCurveCase{"SecondReactionOff",
                      {12,
                       [](ExperimentalSettings& d) {
                           d.kf[1] = "5";
                           d.kf[2] = "0";
                       }},
                      {11, kf1("5")}},
        // An electron-transfer step with ks = 0 converts nothing and carries no current.
        SameCurveCase{"SecondTransferOff", {2, [](ExperimentalSettings& d) { d.ks[2] = "0"; }}, {1, {}}},
        SameCurveCase{"ThirdTransferOff", {3, [](ExperimentalSettings& d) { d.ks[3] = "0"; }}, {2, {}}},
        SameCurveCase{"CToDOff",
                      {10,
                       [](ExperimentalSettings& d) {
                           d.kf[1] = "10";
                           d.ks[2] = "0";
                       }},
                      {6, kf1("10")}},
        // Around E0 = 0 a downward sweep meets the same overpotentials as an upward one.
        SameCurveCase{"DownwardSweepMirrorsUpward",
                      {1,
                       [](ExperimentalSettings& d) {
                           d.Estart = "0.3";
                           d.Eend = "-0.3";
                       }},
                      {1, {}}}),
    caseName<SameCurveCase>);

// No current at any point without electrode kinetics (ks = 0), nor in A = B, B + ne = C and
// 2A = B, B + ne = C while no B is there and the chemical step makes none (kf = 0). Once the
// step makes B from A, B is reduced and carries a current.
TEST(LinearSweepMechanisms, NoCurrentWithoutElectroactiveSpecies) {
    const Simulation cases[] = {
        {1, [](ExperimentalSettings& d) { d.ks[1] = "0"; }}, {4, kf1("0")}, {5, kf1("0")}};
    for (const Simulation& c : cases) {
        SCOPED_TRACE(c.mechanism);
        const AppState s = simulated(c.mechanism, cyclic(c.edit));
        for (int i = 1; i <= s.pointCount; ++i) ASSERT_EQ(s.Y(i, 1), 0.0) << "point " << i;
    }
    for (int mechanism : {4, 5}) {
        SCOPED_TRACE(mechanism);
        const AppState s = simulated(mechanism, kf1("10"));
        EXPECT_GT(forwardPeak(s).current, 1e-6);
    }
}

// Butler–Volmer per step: both rates equal ks·δt/Δx₁, 1.5e5 here, at E0, and their ratio is
// the Nernst factor e^(nf(E − E0)) in the direction of the sweep, whatever alpha.
TEST(LinearSweepMechanisms, ElectrodeRatesAreButlerVolmer) {
    struct Case {
        const char* name;
        const char* alpha;
        const char* n;
        bool downward;
    };
    for (const Case& c : {Case{"symmetric", "0.5", "1", false}, Case{"skewed", "0.3", "1", false},
                          Case{"two electrons", "0.5", "2", false}, Case{"downward", "0.7", "1", true}}) {
        SCOPED_TRACE(c.name);
        const AppState s = simulated(1, [&](ExperimentalSettings& d) {
            d.alph[1] = c.alpha;
            d.NEL[1] = c.n;
            d.Eze[1] = "0.05";
            if (c.downward) std::swap(d.Estart, d.Eend);
        });
        const LinearSweepSetup setup = setUpLinearSweep(s);
        const ElectrodeRates atE0 = linearSweepRates(s, setup, 1, 0.05);
        EXPECT_TRUE(Near(atE0.forward, setup.hetRate[1], 1e-15));
        EXPECT_TRUE(Near(atE0.backward, setup.hetRate[1], 1e-15));
        EXPECT_TRUE(Quoted(atE0.forward, 1.5e5, 1e4));
        const double f = s.FoverRT;
        const double direction = c.downward ? -1.0 : 1.0;
        for (const double E : {-0.2, 0.0, 0.1, 0.25}) {
            const ElectrodeRates r = linearSweepRates(s, setup, 1, E);
            EXPECT_TRUE(
                Near(r.forward / r.backward, std::exp(direction * std::atof(c.n) * f * (E - 0.05)), 1e-12));
        }
    }
}

// With its first reaction and second electron transfer switched off, mechanism 12 is A + ne = B
// fed by D = A, which is the CE mechanism 4 with D in the place of A and A in the place of B.
// Only the order in which the species are updated differs.
TEST(LinearSweepMechanisms, SecondReactionOfMechanism12TurnsDIntoA) {
    const AppState ce = simulated(4, cyclic([](ExperimentalSettings& d) {
                                      d.C[1] = "1e-3";
                                      d.C[2] = "1e-3";
                                      d.kf[1] = "10";
                                      d.Keq[1] = "1";
                                  }));
    const AppState twelve = simulated(12, cyclic([](ExperimentalSettings& d) {
                                          d.C[1] = "1e-3";
                                          d.C[4] = "1e-3";
                                          d.kf[1] = "0";
                                          d.kf[2] = "10";
                                          d.Keq[2] = "1";
                                          d.ks[2] = "0";
                                      }));
    const AppState plain = simulated(1, cyclic());
    const double peak = forwardPeak(ce).current;
    // The chemistry matters: D feeding A lifts the wave well above the plain one.
    EXPECT_GT(peak, 1.1 * forwardPeak(plain).current);
    for (int i = 1; i <= ce.pointCount; ++i)
        ASSERT_TRUE(Near(twelve.Y(i, 1), ce.Y(i, 1), 0.0, 1e-4 * peak)) << "point " << i;
}

// The same pair of runs, started out of equilibrium (Keq 0.5 with equal concentrations) and with
// fast chemistry: the chemical terms of a species come from a grid in which the species before it
// already hold their new values. Mechanism 4 updates the feeding species first, mechanism 12 the
// electroactive one, so their curves part, by several per cent here. Were every term taken from
// the grid at the start of the step, the two runs would do the same arithmetic.
TEST(LinearSweepMechanisms, LaterSpeciesSeeTheNewValuesOfEarlierOnes) {
    const AppState ce = simulated(4, [](ExperimentalSettings& d) {
        d.C[1] = "1e-3";
        d.C[2] = "1e-3";
        d.kf[1] = "20";
        d.Keq[1] = "0.5";
    });
    const AppState twelve = simulated(12, [](ExperimentalSettings& d) {
        d.C[1] = "1e-3";
        d.C[4] = "1e-3";
        d.kf[1] = "0";
        d.kf[2] = "20";
        d.Keq[2] = "0.5";
        d.ks[2] = "0";
    });
    const double peak = forwardPeak(ce).current;
    EXPECT_FALSE(Near(forwardPeak(twelve).current, peak, 0.01));
}

TEST(LinearSweepMechanisms, DimerisationDependsOnRateTimesConcentration) {
    testing::expectDimerisationDependsOnRateTimesConcentration(
        [](int mechanism, const Edit& edit) {
            const AppState s = simulated(mechanism, edit);
            std::vector<double> currents;
            for (int i = 1; i <= s.pointCount; ++i) currents.push_back(s.Y(i, 1));
            return currents;
        },
        2e4);
}

// The work data belongs to one run: a run after a different one gives the curve of a fresh start.
TEST(LinearSweepMechanisms, RunsDoNotLeakIntoEachOther) {
    const AppState fresh = simulated(1);
    Session session;
    ASSERT_FALSE(session
                     .simulate(12, cyclic([](ExperimentalSettings& d) {
                                   d.C[3] = "2e-3";
                                   d.kf[1] = "20";
                                   d.kf[2] = "5";
                               }))
                     .has_value());
    ASSERT_FALSE(session.simulate(1).has_value());
    for (int i = 1; i <= fresh.pointCount; ++i)
        ASSERT_EQ(session.state.Y(i, 1), fresh.Y(i, 1)) << "point " << i;
}

// --- Refusals -----------------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    int mechanism;
    Edit edit;
    std::function<void(AppState&)> afterReading;  // for values the dialog reading cannot produce
    const char* field;                            // the message starts with the field's caption
    const char* alsoSays = "";
};

class Refused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, NamesTheFieldAndChangesNothing) {
    const RefusalCase& c = GetParam();
    Session session;
    ASSERT_FALSE(session.simulate(6, cyclic(kf1("10"))).has_value());  // a stored curve to keep

    ExperimentalSettings dialog;
    if (c.edit) c.edit(dialog);
    readTechniqueAndMechanism(MechanismSettings{Technique::LSV, c.mechanism, 1, LsvEngine::Explicit}, session.state);
    ASSERT_FALSE(readExperimentalParameters(dialog, session.state, '.').has_value());
    if (c.afterReading) c.afterReading(session.state);
    const AppState before = session.state;
    session.out.lines.clear();
    const int plots = session.workspace.plots;

    const Verdict v = runSimulation(session.state, false, session.out, session.workspace);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->message.rfind(c.field, 0), 0u) << v->message;
    EXPECT_NE(v->message.find(c.alsoSays), std::string::npos) << v->message;
    EXPECT_EQ(testing::firstDifference(before, session.state), "");
    EXPECT_TRUE(session.out.lines.empty());
    EXPECT_EQ(session.workspace.plots, plots);
}

INSTANTIATE_TEST_SUITE_P(
    LinearSweep, Refused,
    ::testing::Values(
        RefusalCase{"NoSpeciesA", 1, [](ExperimentalSettings& d) { d.C[1] = "0"; }, {}, "C (M) of species A"},
        RefusalCase{"ZeroDOfB",
                    1,
                    [](ExperimentalSettings& d) { d.D[2] = "0"; },
                    {},
                    "D (cm \xC2\xB2/s) of species B"},
        RefusalCase{"NegativeDOfD",
                    3,
                    [](ExperimentalSettings& d) { d.D[4] = "-1e-5"; },
                    {},
                    "D (cm \xC2\xB2/s) of species D"},
        RefusalCase{"ZeroScanRate", 1, [](ExperimentalSettings& d) { d.V = "0"; }, {}, "v (V/s)"},
        RefusalCase{"NoElectronsInSecondStep",
                    2,
                    [](ExperimentalSettings& d) { d.NEL[2] = "0"; },
                    {},
                    "n of reaction 2"},
        RefusalCase{
            "NegativeElectrons", 1, [](ExperimentalSettings& d) { d.NEL[1] = "-1"; }, {}, "n of reaction 1"},
        // 2402 time steps; at 0.0005 V a step E start and E end may lie 999 steps apart.
        RefusalCase{"TooManySteps",
                    1,
                    [](ExperimentalSettings& d) { d.Estep = "0.0005"; },
                    {},
                    "E step (V)",
                    "0.4995 V"},
        RefusalCase{"CylinderWithoutLength",
                    1,
                    [](ExperimentalSettings& d) {
                        d.electrode = Electrode::Cylindrical;
                        d.leng = "0";
                    },
                    {},
                    "Length (cm)"},
        RefusalCase{"CylinderOfNegativeLength",
                    1,
                    [](ExperimentalSettings& d) {
                        d.electrode = Electrode::Cylindrical;
                        d.leng = "-1";
                    },
                    {},
                    "Length (cm)"},
        RefusalCase{"SphereWithoutArea",
                    1,
                    [](ExperimentalSettings& d) {
                        d.electrode = Electrode::Spherical;
                        d.ARE = "0";
                    },
                    {},
                    "Area (cm \xC2\xB2)"},
        RefusalCase{"CylinderOfNegativeArea",
                    1,
                    [](ExperimentalSettings& d) {
                        d.electrode = Electrode::Cylindrical;
                        d.ARE = "-1";
                    },
                    {},
                    "Area (cm \xC2\xB2)"},
        RefusalCase{"UndefinedBackwardRate", 6, kf1("10"),
                    [](AppState& s) { s.kb[1] = std::numeric_limits<double>::infinity(); },
                    "Keq of homogeneous reaction 1"},
        // The message names the first potential of the sweep at which the kinetics overflow.
        RefusalCase{"FirstE0FarFromTheSweep",
                    1,
                    [](ExperimentalSettings& d) { d.Eze[1] = "40"; },
                    {},
                    "E\xC2\xB0 (V) of reaction 1",
                    "at -0.3 V"},
        RefusalCase{"FirstE0FarFromADownwardSweep",
                    1,
                    [](ExperimentalSettings& d) {
                        d.Eze[1] = "-40";
                        d.Estart = "0.3";
                        d.Eend = "-0.3";
                    },
                    {},
                    "E\xC2\xB0 (V) of reaction 1",
                    "at 0.3 V"},
        RefusalCase{"SecondE0FarFromTheSweep",
                    10,
                    [](ExperimentalSettings& d) { d.Eze[2] = "-40"; },
                    {},
                    "E\xC2\xB0 (V) of reaction 2"},
        RefusalCase{"NegativeRateConstant",
                    2,
                    [](ExperimentalSettings& d) { d.ks[2] = "-1"; },
                    {},
                    "ks (cm/s) of reaction 2"},
        RefusalCase{"RateBeyondRange",
                    1,
                    [](ExperimentalSettings& d) { d.ks[1] = "1e305"; },
                    {},
                    "ks (cm/s) of reaction 1"}),
    caseName<RefusalCase>);

struct AcceptedCase {
    const char* name;
    int mechanism;
    Edit edit;
};

class Accepted : public ::testing::TestWithParam<AcceptedCase> {};

// Inputs next to a refusal, or outside what the mechanism uses, run and store finite currents.
TEST_P(Accepted, RunsWithFiniteCurrents) {
    const AcceptedCase& c = GetParam();
    Session session;
    const Verdict v = session.simulate(c.mechanism, c.edit);
    ASSERT_FALSE(v.has_value()) << v->message;
    for (int i = 1; i <= session.state.pointCount; ++i)
        ASSERT_TRUE(std::isfinite(session.state.Y(i, 1))) << i;
}

INSTANTIATE_TEST_SUITE_P(
    LinearSweep, Accepted,
    ::testing::Values(
        AcceptedCase{"OneMillivoltSteps", 1, [](ExperimentalSettings& d) { d.Estep = "0.001"; }},
        AcceptedCase{"TwoThousandSteps", 12, cyclic([](ExperimentalSettings& d) {
                         d.Estart = "-0.5";
                         d.Eend = "0.499";
                         d.Estep = "0.001";
                     })},
        AcceptedCase{"StartEqualsEnd", 1,
                     [](ExperimentalSettings& d) {
                         d.Estart = "0.1";
                         d.Eend = "0.1";
                     }},
        AcceptedCase{"UnusedSpeciesWithoutD", 1, [](ExperimentalSettings& d) { d.D[3] = "0"; }},
        AcceptedCase{"UnusedReactionWithoutElectrons", 1, [](ExperimentalSettings& d) { d.NEL[2] = "0"; }},
        AcceptedCase{"PlanarWithoutArea", 1, [](ExperimentalSettings& d) { d.ARE = "0"; }},
        AcceptedCase{"PlanarWithoutLength", 1, [](ExperimentalSettings& d) { d.leng = "0"; }},
        AcceptedCase{"E0SeventeenVoltsAway", 1, [](ExperimentalSettings& d) { d.Eze[1] = "17"; }}),
    caseName<AcceptedCase>);

// A chemical step far faster than one per time step makes the explicit scheme overshoot; the
// curve that results is stored only if every current is a number.
TEST(LinearSweepRefusals, OvershootingChemistryNeverStoresNonFiniteCurrents) {
    Session session;
    ASSERT_FALSE(session.simulate(1).has_value());
    const AppState before = session.state;
    if (session.simulate(6, kf1("1e9")).has_value()) {
        for (int i = 1; i <= before.pointCount; ++i) ASSERT_EQ(session.state.Y(i, 1), before.Y(i, 1));
    } else {
        for (int i = 1; i <= session.state.pointCount; ++i) ASSERT_TRUE(std::isfinite(session.state.Y(i, 1)));
    }
}

// --- Theory -------------------------------------------------------------------------------------

constexpr double kFaraday = 96485.33;  // C/mol
constexpr double kGas = 8.314463;      // J/(mol K)
constexpr double k25C = 298.15;        // K

// Randles–Sevcik: the peak of a reversible wave at a planar electrode, in A, with C in mol/L.
double randlesSevcik(int n, double area, double C, double v, double D) {
    return 0.4463 * n * kFaraday * area * (C / 1000.0) * std::sqrt(n * kFaraday * v * D / (kGas * k25C));
}

std::string text(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

struct PeakCase {
    double v;  // V/s
    double C;  // mol/L
    int n = 1;
    double D = 1e-5;  // cm²/s
};

TEST(LinearSweepTheory, ReversiblePeakIsRandlesSevcik) {
    std::vector<PeakCase> cases;
    for (const double v : {0.01, 0.1, 1.0, 10.0, 100.0})
        for (const double C : {1e-4, 1e-3, 2e-2}) cases.push_back({v, C});
    cases.push_back({1.0, 1e-3, 2});
    cases.push_back({0.05, 5e-3, 2, 2e-6});
    cases.push_back({5.0, 1e-3, 1, 7e-6});
    for (const PeakCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "v " << c.v << " C " << c.C << " n " << c.n << " D " << c.D);
        const AppState s = simulated(1, [&](ExperimentalSettings& d) {
            d.V = text(c.v);
            d.C[1] = text(c.C);
            d.NEL[1] = std::to_string(c.n);
            d.D[1] = text(c.D);
            d.D[2] = text(c.D);
        });
        EXPECT_TRUE(Near(forwardPeak(s).current, randlesSevcik(c.n, 1.0, c.C, c.v, c.D), 0.005));
    }
}

TEST(LinearSweepTheory, PeakScalesWithRootScanRateAndWithConcentration) {
    auto peak = [](const char* v, const char* C) {
        return forwardPeak(simulated(1,
                                     [&](ExperimentalSettings& d) {
                                         d.V = v;
                                         d.C[1] = C;
                                     }))
            .current;
    };
    const double base = peak("1", "1e-3");
    EXPECT_TRUE(Near(peak("100", "1e-3") / base, 10.0, 1e-4));
    EXPECT_TRUE(Near(peak("0.01", "1e-3") / base, 0.1, 1e-4));
    EXPECT_TRUE(Near(peak("1", "3e-2") / base, 30.0, 1e-12));
}

// With unequal diffusion coefficients the reversible wave sits at E1/2 = E0 + (RT/2nF)·ln(D_A/D_B)
// measured in the direction of the sweep, with the peak of species A alone. Species A is the
// fastest in one case and the slowest in the other, so that the grid is set by either.
TEST(LinearSweepTheory, UnequalDiffusionMovesTheHalfWavePotential) {
    struct Case {
        double DA, DB;
        bool downward;
    };
    const double f = kFaraday / (kGas * k25C);
    for (const Case& c : {Case{1e-5, 2.5e-6, false}, Case{1e-5, 2.5e-6, true}, Case{2.5e-6, 1e-5, false},
                          Case{2.5e-6, 1e-5, true}}) {
        SCOPED_TRACE(::testing::Message()
                     << "D_A " << c.DA << " D_B " << c.DB << (c.downward ? " down" : " up"));
        auto peak = [&](double DA, double DB) {
            return forwardPeak(simulated(1, [&](ExperimentalSettings& d) {
                d.Estep = "0.001";
                d.D[1] = text(DA);
                d.D[2] = text(DB);
                if (c.downward) std::swap(d.Estart, d.Eend);
            }));
        };
        const double direction = c.downward ? -1.0 : 1.0;
        const Extreme equal = peak(c.DA, c.DA);
        const Extreme unequal = peak(c.DA, c.DB);
        EXPECT_TRUE(Near(direction * (unequal.potential - equal.potential), std::log(c.DA / c.DB) / (2.0 * f),
                         0.0, 0.001 + 1e-9));
        EXPECT_TRUE(Near(unequal.current, randlesSevcik(1, 1.0, 1e-3, 1.0, c.DA), 0.005));
    }
}

// A reversible couple's cyclic peaks lie 2.218·RT/nF apart, 57/n mV at 25 °C, measurable to one step.
TEST(LinearSweepTheory, ReversiblePeakSeparation) {
    struct Case {
        int n;
        const char* step;
    };
    for (const Case& c : {Case{1, "0.005"}, Case{1, "0.002"}, Case{2, "0.005"}, Case{2, "0.002"}}) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " step " << c.step);
        const AppState s = simulated(1, cyclic([&](ExperimentalSettings& d) {
                                         d.NEL[1] = std::to_string(c.n);
                                         d.Estep = c.step;
                                     }));
        const double separation = forwardPeak(s).potential - returnPeak(s).potential;
        EXPECT_TRUE(Near(separation, 0.057 / c.n, 0.0, std::atof(c.step) + 1e-9)) << separation;
    }
}

// Two well separated one-electron steps, A → B → C: once A is used up at the surface, A + B
// diffuses like a single species, so the second wave is a one-electron wave of its own riding
// on the tail of the first, and as high as the first. The grid holds A's remnant in box 1 against
// B, which lowers the second wave in proportion to the box width, √h.
TEST(LinearSweepTheory, SeparatedTwoStepWavesAreEquallyHigh) {
    auto deficit = [](const char* step) {
        const Edit sweep = [&](ExperimentalSettings& d) {
            d.Estart = "-0.45";
            d.Eend = "0.45";
            d.Estep = step;
            d.Eze[1] = "-0.2";
            d.Eze[2] = "0.2";
        };
        const AppState twoSteps = simulated(2, sweep);
        const AppState firstOnly = simulated(1, sweep);  // the tail of the first wave
        int middle = 1;
        while (twoSteps.X(middle) < 0.0) ++middle;
        const double first = extreme(twoSteps, 1, middle).current;
        double second = 0.0;
        for (int i = middle; i <= twoSteps.pointCount; ++i)
            second = std::fmax(second, twoSteps.Y(i, 1) - firstOnly.Y(i, 1));
        EXPECT_TRUE(Near(first, randlesSevcik(1, 1.0, 1e-3, 1.0, 1e-5), 0.005));
        EXPECT_GT(extreme(twoSteps, middle, twoSteps.pointCount).current, 1.2 * first);  // the total grows on
        return 1.0 - second / first;
    };
    const double coarse = deficit("0.005");
    const double fine = deficit("0.001");
    EXPECT_LT(std::fabs(coarse), 0.05);
    EXPECT_LT(std::fabs(fine), 0.02);
    EXPECT_TRUE(Near(fine / coarse, 1.0 / std::sqrt(5.0), 0.1));
}

// A fast irreversible dimerisation of the product, A + ne = B, 2B = C, moves the peak ahead of
// the sweep by RT/3F per e-fold of kf·C, 19.7 mV a decade (Nadjo and Savéant); a first-order
// follow-up would move it by RT/2F. Measured here from λ = kf·C/(f·v) = 5 to 20, where the
// chemistry is fast but still resolved by the grid of 0.5 mV steps.
TEST(LinearSweepTheory, DimerisationMovesThePeakByRTOver3FPerEFold) {
    const double f = kFaraday / (kGas * k25C);
    auto peakPotential = [&](double lambda) {
        const std::string kf = text(lambda * f / 1e-3);
        return forwardPeak(simulated(7,
                                     [&](ExperimentalSettings& d) {
                                         d.Estart = "-0.25";
                                         d.Eend = "0.15";
                                         d.Estep = "0.0005";
                                         d.kf[1] = kf;
                                         d.Keq[1] = "1e12";
                                     }))
            .potential;
    };
    const double shift = peakPotential(5.0) - peakPotential(20.0);
    EXPECT_TRUE(Near(shift, std::log(4.0) / (3.0 * f), 0.1)) << shift;
}

// Nicholson and Shain: at a sphere of radius r0 the reversible peak exceeds the planar one by
// 0.7516·nFADC/r0 (Bard and Faulkner write 0.725e5·nADC/r0 at 25 °C).
TEST(LinearSweepTheory, SphericalPeakExceedsPlanarByTheCurvatureTerm) {
    for (const char* area : {"0.1", "0.01", "0.001"}) {
        SCOPED_TRACE(area);
        const Edit size = [&](ExperimentalSettings& d) { d.ARE = area; };
        const Edit sphere = [&](ExperimentalSettings& d) {
            d.ARE = area;
            d.electrode = Electrode::Spherical;
        };
        const double A = std::atof(area);
        const double r0 = std::sqrt(A / (4.0 * 3.14159265358979));
        const double excess =
            forwardPeak(simulated(1, sphere)).current - forwardPeak(simulated(1, size)).current;
        EXPECT_TRUE(Near(excess / (kFaraday * A * 1e-5 * 1e-6 / r0), 0.7516, 0.01));
    }
}

}  // namespace
}  // namespace ondrel
