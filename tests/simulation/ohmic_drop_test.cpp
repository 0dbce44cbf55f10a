// The uncompensated resistance: the electrode's own potential E − i·Ru solved with the
// concentrations and the charging of the double layer, against closed-form theory.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "params/readers.h"
#include "simulation/implicit_engine.h"
#include "simulation/run.h"
#include "support/fakes.h"
#include "support/sweep_theory.h"

namespace ondrel {
namespace {

struct Runner {
    AppState state;
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;

    Verdict run(const ExperimentalSettings& dialog, const MechanismSettings& mechanism = {}) {
        readTechniqueAndMechanism(mechanism, state);
        if (auto refused = readExperimentalParameters(dialog, state, '.')) return refused;
        return runSimulation(state, false, out, workspace);
    }
};

// An ideal capacitor C behind a resistor R, driven at the sweep rate v from rest, carries
// C·v·(1 − e^(−t/RC)) on the first sweep; the sweep turns at the vertex, after t_v, and t' later
// the current is −C·v·(1 − 2·e^(−t'/RC) + e^(−(t' + t_v)/RC)) (superposed responses to ramps).
// The axis lists the vertex potential twice, for the instants before and after the turn: point
// i of the first sweep lies at t = (i − 1)·ΔE/v, point N + k at t' = (k − 1)·ΔE/v. The sign is
// this program's: positive while the first sweep charges.
double rcCurrent(const AppState& s, int point, double R, double C) {
    const double dt = std::fabs(s.Estep) / std::fabs(s.scanRate);
    const double tau = R * C;
    const double v = std::fabs(s.scanRate);
    const int N = s.sweepPointCount;
    if (point <= N) return -C * v * std::expm1(-(point - 1) * dt / tau);
    const double since = (point - N - 1) * dt;
    const double tv = (N - 1) * dt;
    return -C * v * (1.0 - 2.0 * std::exp(-since / tau) + std::exp(-(since + tv) / tau));
}

struct ChargingCase {
    const char* name;
    const char* Estart;
    const char* Eend;
    const char* v;
    const char* area;
    const char* Cdl;
    const char* Ru;
    const char* Estep;
    int mechanism;
    const char* kf;  // of the mechanism's homogeneous reaction: a dimerisation's makes it nonlinear
    Electrode electrode = Electrode::Planar;
};

class OhmicCharging : public ::testing::TestWithParam<ChargingCase> {};

// With no electroactive species the cell is a resistor and a capacitor in series: the current
// rises with the time constant Ru·Cdl·A after the start and turns with it at the vertex, at
// every point within 0.5 % of the box A·Cdl·v.
TEST_P(OhmicCharging, CyclicCurrentIsTheSeriesRcResponse) {
    const ChargingCase& c = GetParam();
    ExperimentalSettings d;
    d.scan = ScanKind::Cyclic;
    d.Estart = c.Estart;
    d.Eend = c.Eend;
    d.Estep = c.Estep;
    d.V = c.v;
    d.ARE = c.area;
    d.Cdl = c.Cdl;
    d.Ru = c.Ru;
    d.C[1] = "1e-12";
    d.kf[1] = c.kf;
    d.electrode = c.electrode;
    Runner r;
    const Verdict v = r.run(d, MechanismSettings{Technique::LSV, c.mechanism, 1});
    ASSERT_FALSE(v.has_value()) << v->message;
    const AppState& s = r.state;
    ASSERT_EQ(s.engineUsed, kEngineImplicit);
    const double C = std::stod(c.Cdl) * std::stod(c.area);
    const double R = std::stod(c.Ru);
    const double box = s.scanRate * C;
    for (int i = 1; i <= s.pointCount; ++i)
        ASSERT_NEAR(s.Y(i, 1), rcCurrent(s, i, R, C), 0.005 * box) << "point " << i;
}

// The cell of the cyclic scan from E step 2 mV on, whose current after the vertex lagged by
// half a time step, at two steps; through a dimerisation, whose time steps the engine solves
// by Newton iterations; and at a disk, whose engine solves the drop on its own surface.
INSTANTIATE_TEST_SUITE_P(
    Cells, OhmicCharging,
    ::testing::Values(
        ChargingCase{"Upward", "-0.3", "0.3", "1", "1", "2e-5", "200", "0.005", 1, "0"},
        ChargingCase{"Downward", "0.3", "-0.3", "1", "1", "2e-5", "200", "0.005", 1, "0"},
        ChargingCase{"FastSmallElectrode", "-0.2", "0.2", "20", "0.07", "3e-5", "2000", "0.005", 1, "0"},
        ChargingCase{"TimeConstantOfManySteps", "-0.2", "0.2", "0.5", "2", "5e-5", "500", "0.005", 1, "0"},
        ChargingCase{"TimeConstantOfAFifthOfAStep", "-0.3", "0.3", "1", "1", "2e-5", "50", "0.005", 1, "0"},
        ChargingCase{"TimeConstantOfATwelfthOfAStep", "-0.3", "0.3", "1", "1", "2e-5", "20", "0.005", 1, "0"},
        ChargingCase{"TimeConstantOfAFiftiethOfAStep", "0.3", "-0.3", "1", "1", "2e-5", "5", "0.005", 1, "0"},
        ChargingCase{"TenStepsAt2mV", "-0.3", "0.3", "1", "1", "2e-5", "1000", "0.002", 1, "0"},
        ChargingCase{"TwentyStepsAt1mV", "-0.3", "0.3", "1", "1", "2e-5", "1000", "0.001", 1, "0"},
        ChargingCase{"DimerisationAt2mV", "-0.3", "0.3", "1", "1", "2e-5", "1000", "0.002", 7, "1e3"},
        ChargingCase{"DimerisationAt1mV", "0.3", "-0.3", "1", "1", "2e-5", "1000", "0.001", 7, "1e3"},
        ChargingCase{"DiskUpward", "-0.3", "0.3", "1", "1", "2e-5", "200", "0.005", 1, "0", Electrode::Disk},
        ChargingCase{"DiskDownward", "0.3", "-0.3", "1", "1", "2e-5", "200", "0.005", 1, "0", Electrode::Disk},
        ChargingCase{"DiskTimeConstantOfManySteps", "-0.2", "0.2", "0.5", "2", "5e-5", "500", "0.005", 1, "0",
                     Electrode::Disk},
        ChargingCase{"DiskTimeConstantOfAFifthOfAStep", "-0.3", "0.3", "1", "1", "2e-5", "50", "0.005", 1, "0",
                     Electrode::Disk},
        ChargingCase{"DiskTimeConstantOfAFiftiethOfAStep", "0.3", "-0.3", "1", "1", "2e-5", "5", "0.005", 1,
                     "0", Electrode::Disk},
        ChargingCase{"DiskTwentyStepsAt1mV", "-0.3", "0.3", "1", "1", "2e-5", "1000", "0.001", 1, "0",
                     Electrode::Disk}),
    [](const auto& p) { return std::string(p.param.name); });

// The peak of the first sweep, by a parabola through the largest point and its neighbours.
struct Peak {
    double E = 0.0;
    double I = 0.0;
};

Peak peakOf(const AppState& s, int from, int to, double sign) {
    int best = from + 1;
    for (int i = from + 1; i < to; ++i)
        if (sign * s.I(i, 1) > sign * s.I(best, 1)) best = i;
    const double a = s.I(best - 1, 1), b = s.I(best, 1), c = s.I(best + 1, 1);
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    const double h = s.X(best + 1) - s.X(best);
    return {s.X(best) + shift * h, b - 0.25 * (a - c) * shift};
}

AppState reversibleCouple(const char* Ru, const char* v, const char* Cdl = "0") {
    return testing::sweepReady(1, [=](ExperimentalSettings& d) {
        d.scan = ScanKind::Cyclic;
        d.Estart = "-0.4";
        d.Eend = "0.4";
        d.Estep = "0.001";
        d.V = v;
        d.Ru = Ru;
        d.Cdl = Cdl;
    });
}

double separation(AppState& s) {
    simulateLinearSweepImplicit(s);
    const int N = s.sweepPointCount;
    return peakOf(s, 1, N, 1.0).E - peakOf(s, N + 1, s.pointCount, -1.0).E;
}

// A small resistance moves the peak by about its drop Ip·Ru, and by more: before the peak the
// rising current slows the electrode's own sweep. Solving the integral equation of a reversible
// wave, ∫ i(u)/√(π(t − u)) du = nFAC√D / (1 + exp(−nf(E − i·Ru − E°))), by quadrature on its own
// gives the first-order shift 1.378·Ip·Ru (1.367·Ip·Ru at Ru = 3 Ω for this couple, Ip = 0.85 mA)
// and a peak lowered by 0.19 % per ohm.
TEST(OhmicDrop, SmallResistanceMovesThePeakBeyondItsDrop) {
    AppState bare = reversibleCouple("0", "1");
    simulateLinearSweepImplicit(bare);
    const Peak before = peakOf(bare, 1, bare.sweepPointCount, 1.0);
    struct Case {
        const char* Ru;
        double shiftOverDrop;
    };
    for (const Case& c : {Case{"1", 1.378}, Case{"3", 1.367}}) {
        SCOPED_TRACE(c.Ru);
        AppState s = reversibleCouple(c.Ru, "1");
        simulateLinearSweepImplicit(s);
        const Peak after = peakOf(s, 1, s.sweepPointCount, 1.0);
        const double drop = before.I * std::stod(c.Ru);
        EXPECT_NEAR(after.E - before.E, c.shiftOverDrop * drop, 0.02 * drop);
        EXPECT_NEAR(after.I / before.I - 1.0, -0.0019 * std::stod(c.Ru), 0.0003 * std::stod(c.Ru));
    }
}

// For a reversible couple without charging, the drop enters only through the dimensionless
// product of Ru and the peak current, Ru·√v: the distortion of the voltammogram depends on
// Ru·√v alone (the single parameter through which Nicholson, Anal. Chem. 37 (1965) 667,
// presented the ohmic distortion of stationary-electrode voltammograms). So the separation of
// the peaks grows with Ru and with √v, and equal Ru·√v give equal separations.
TEST(OhmicDrop, PeakSeparationGrowsWithRuTimesRootOfSweepRate) {
    struct Case {
        const char* Ru;
        const char* v;
    };
    const Case lower[] = {{"0", "1"}, {"20", "1"}, {"50", "1"}, {"100", "1"}};
    double previous = 0.0;
    for (const Case& c : lower) {
        SCOPED_TRACE(c.Ru);
        AppState s = reversibleCouple(c.Ru, c.v);
        const double dEp = separation(s);
        if (std::string(c.Ru) == "0") {
            // Reversible: 2.22·RT/F plus the small dependence on how far the turn lies beyond.
            EXPECT_NEAR(dEp, 0.0585, 0.002);
        } else {
            EXPECT_GT(dEp, previous + 0.005);
        }
        previous = dEp;
        // The same Ru·√v at a quarter of the sweep rate and twice the resistance.
        AppState slow = reversibleCouple(testing::text(2.0 * std::stod(c.Ru)).c_str(), "0.25");
        EXPECT_NEAR(separation(slow), dEp, 2e-4);
        // A faster sweep with the same resistance separates the peaks further.
        if (std::string(c.Ru) != "0") {
            AppState fast = reversibleCouple(c.Ru, "4");
            EXPECT_GT(separation(fast), dEp + 0.005);
        }
    }
}

// The time steps resolve the coupled drop and charging: halving them moves the peak by less
// than 0.2 % of its current and its potential by less than 0.5 mV.
TEST(OhmicDrop, HalvingTheTimeStepKeepsThePeak) {
    for (const char* Cdl : {"0", "2e-5"}) {
        SCOPED_TRACE(Cdl);
        AppState coarse = reversibleCouple("200", "1", Cdl);
        AppState fine = coarse;
        simulateLinearSweepImplicit(coarse);
        simulateLinearSweepImplicit(fine, ImplicitAccuracy{2.0, 1.0, 1.0});
        const Peak a = peakOf(coarse, 1, coarse.sweepPointCount, 1.0);
        const Peak b = peakOf(fine, 1, fine.sweepPointCount, 1.0);
        EXPECT_NEAR(a.I, b.I, 0.002 * std::fabs(b.I));
        EXPECT_NEAR(a.E, b.E, 5e-4);
    }
}

// Ru → 0 tends to the run without resistance: the faradaic current plus the box A·Cdl·v, on the
// same time steps.
TEST(OhmicDrop, VanishingResistanceTendsToTheBoxOfCharging) {
    const auto cell = [](const char* Ru) {
        return testing::sweepReady(1, [=](ExperimentalSettings& d) {
            d.scan = ScanKind::Cyclic;
            d.Cdl = "2e-5";
            d.ARE = "0.5";
            d.V = "2";
            d.Ru = Ru;
        });
    };
    AppState with = cell("1e-4");
    simulateLinearSweepImplicit(with);
    AppState without = cell("0");
    const int steps = implicitGridShape(with).stepsPerPoint;
    const ImplicitAccuracy same{static_cast<double>(steps) / implicitGridShape(without).stepsPerPoint, 1.0, 1.0};
    ASSERT_EQ(implicitGridShape(without, same).stepsPerPoint, steps);
    simulateLinearSweepImplicit(without, same);
    const double box = 0.5 * 2e-5 * 2.0;
    for (int i = 2; i <= without.pointCount; ++i) {
        if (i == without.sweepPointCount + 1) continue;  // the turn itself: the box jumps there
        const double expected = without.I(i, 1) + (i <= without.sweepPointCount ? box : -box);
        ASSERT_NEAR(with.I(i, 1), expected, 1e-3 * box) << "point " << i;
    }
}

// Without a double layer the drop is algebraic, e = E − i·Ru at every instant. All of the
// current flows through Ru, so a resistance of 100 MΩ lets through no more than the 0.6 V of
// the sweep over Ru, 6 nA (7.8 nA where follow-up chemistry moves the couple's equilibrium
// potential beyond the sweep), where the couple alone would carry 0.85 mA; a double layer of 1 pF/cm²
// (1 pA of charging) changes nothing visible. And the drop enters only through Ru·i: with
// C of A a hundred times larger and Ru a hundred times smaller (a dimerisation's constants
// scaled to keep its rates), every current is a hundred times larger.
struct AlgebraicDrop {
    std::string name;
    int mechanism;
    Electrode electrode;
};

class OhmicDropWithoutDoubleLayer : public ::testing::TestWithParam<AlgebraicDrop> {};

TEST_P(OhmicDropWithoutDoubleLayer, StaysWithinTheDropOverRu) {
    const AlgebraicDrop& c = GetParam();
    // Chemistry that forms the species the electrode converts in mechanisms 4 and 5. A
    // dimerisation's rate grows with C of A and its Keq is in 1/M: both fall as C of A rises.
    const bool dimerises = c.mechanism == 5 || c.mechanism == 7 || c.mechanism == 9;
    const auto run = [&](const char* Ru, const char* C1, const char* Cdl) {
        ExperimentalSettings d;
        d.electrode = c.electrode;
        d.Ru = Ru;
        d.C[1] = C1;
        d.Cdl = Cdl;
        const bool concentrated = std::string(C1) != "1e-3";
        d.kf = {"", dimerises && concentrated ? "0.1" : "10", "10", "0"};
        d.Keq = {"", dimerises && concentrated ? "10" : "1e3", "1e3", "1e3"};
        Runner r;
        const Verdict v = r.run(d, MechanismSettings{Technique::LSV, c.mechanism, 1});
        EXPECT_FALSE(v.has_value()) << Ru << " ohm: " << v->message;
        return r.state;
    };
    const AppState bare = run("1e8", "1e-3", "0");
    const AppState layer = run("1e8", "1e-3", "1e-12");
    const AppState concentrated = run("1e6", "0.1", "0");
    // V: from E start to E end, and beyond by as much as the follow-up chemistry (Keq 1e3)
    // moves a couple's equilibrium potential, RT/F·ln Keq.
    const double span = 0.6 + std::log(1e3) * 8.31441 * 298.14 / 96484.6;
    double largest = 0.0;
    for (int i = 1; i <= bare.pointCount; ++i) largest = std::max(largest, std::fabs(bare.Y(i, 1)));
    ASSERT_LE(largest, span / 1e8);
    ASSERT_GT(largest, 0.0);
    for (int i = 1; i <= bare.pointCount; ++i) {
        ASSERT_LE(std::fabs(concentrated.Y(i, 1)), span / 1e6) << "point " << i;
        ASSERT_NEAR(bare.Y(i, 1), layer.Y(i, 1), 0.005 * largest) << "point " << i;
        ASSERT_NEAR(concentrated.Y(i, 1), 100.0 * bare.Y(i, 1), 1e-6 * 100.0 * largest) << "point " << i;
    }
}

std::vector<AlgebraicDrop> algebraicDropCases() {
    std::vector<AlgebraicDrop> cases;
    const struct {
        const char* name;
        Electrode electrode;
    } electrodes[] = {{"Planar", Electrode::Planar},
                      {"Spherical", Electrode::Spherical},
                      {"Cylindrical", Electrode::Cylindrical}};
    for (const auto& e : electrodes)
        for (int m = 1; m <= 12; ++m)
            cases.push_back({e.name + std::string("Mechanism") + std::to_string(m), m, e.electrode});
    cases.push_back({"DiskMechanism1", 1, Electrode::Disk});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryMechanismAndElectrode, OhmicDropWithoutDoubleLayer,
                         ::testing::ValuesIn(algebraicDropCases()),
                         [](const auto& p) { return p.param.name; });

struct Refused {
    const char* name;
    MechanismSettings mechanism;
    const char* Ru;
    const char* words;
};

class OhmicRefusal : public ::testing::TestWithParam<Refused> {};

TEST_P(OhmicRefusal, NamesTheField) {
    const Refused& c = GetParam();
    ExperimentalSettings d;
    d.Ru = c.Ru;
    Runner r;
    r.state.curveCount = 0;
    const Verdict v = r.run(d, c.mechanism);
    ASSERT_TRUE(v.has_value());
    EXPECT_NE(v->message.find("Ru (\xCE\xA9)"), std::string::npos) << v->message;
    EXPECT_NE(v->message.find(c.words), std::string::npos) << v->message;
    EXPECT_EQ(r.state.curveCount, 0);  // nothing stored
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OhmicRefusal,
    ::testing::Values(
        Refused{"Negative", MechanismSettings{}, "-5", "must not be negative"},
        Refused{"Dpv", MechanismSettings{Technique::DPV, 1, 1}, "10", "pulse techniques"},
        Refused{"Npv", MechanismSettings{Technique::NPV, 1, 1}, "10", "pulse techniques"},
        Refused{"Pdnpv", MechanismSettings{Technique::PDNPV, 1, 1}, "10", "pulse techniques"},
        Refused{"ExplicitEngine", MechanismSettings{Technique::LSV, 1, 1, LsvEngine::Explicit}, "10", "implicit"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ondrel
