// The automatic choice of the LSV engine: the explicit engine only where its peaks agree with the
// implicit engine's, and the implicit engine on the other side of every limit.
#include "simulation/engine_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "analysis/peaks.h"
#include "params/readers.h"
#include "simulation/run.h"
#include "support/fakes.h"
#include "support/near.h"

namespace ondrel {
namespace {

using Edit = std::function<void(ExperimentalSettings&)>;

struct Ran {
    AppState state;
    std::vector<std::string> lines;
};

Ran run(int mechanism, const Edit& edit, LsvEngine engine) {
    Ran r;
    ExperimentalSettings dialog;
    dialog.scan = ScanKind::Cyclic;
    if (edit) edit(dialog);
    readTechniqueAndMechanism(MechanismSettings{Technique::LSV, mechanism, 1, engine}, r.state);
    EXPECT_FALSE(readExperimentalParameters(dialog, r.state, '.').has_value());
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;
    const Verdict v = runSimulation(r.state, false, out, workspace);
    EXPECT_FALSE(v.has_value()) << v->message;
    r.lines = out.lines;
    return r;
}

struct Peaks {
    double forward = 0.0, forwardE = 0.0, back = 0.0;
};

Peaks peaks(const AppState& s) {
    Peaks p{s.Y(1, 1), s.X(1), s.Y(s.sweepPointCount + 1, 1)};
    for (int i = 1; i <= s.sweepPointCount; ++i)
        if (s.Y(i, 1) > p.forward) p = {s.Y(i, 1), s.X(i), p.back};
    for (int i = s.sweepPointCount + 1; i <= s.pointCount; ++i) p.back = std::fmin(p.back, s.Y(i, 1));
    return p;
}

std::string text(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// kf for a rate per time step of x at the default 0.005 V steps and 1 V/s.
Edit rate(double x, Edit more = {}) {
    return [=](ExperimentalSettings& d) {
        d.kf[1] = text(x / 0.005);
        if (more) more(d);
    };
}

// The area of an electrode whose radius is rho widths of box 1 (1e-5 cm²/s, 0.005 V, 1 V/s).
Edit radius(Electrode e, double rho) {
    return [=](ExperimentalSettings& d) {
        const double r = rho * std::sqrt(1e-5 * 0.005 / 0.45);
        d.electrode = e;
        d.ARE = text(e == Electrode::Spherical ? 4.0 * std::numbers::pi * r * r : 2.0 * std::numbers::pi * r);
    };
}

struct Side {
    const char* name;
    int mechanism;
    Edit edit;
    Int16 expected;
};

class AutomaticChoice : public ::testing::TestWithParam<Side> {};

// On the explicit side of each limit the explicit peaks lie within 0.5 % (and one potential step)
// of the implicit ones; on the other side the implicit engine runs and says so.
TEST_P(AutomaticChoice, ExplicitOnlyWhereItAgrees) {
    const Side& c = GetParam();
    const Ran automatic = run(c.mechanism, c.edit, LsvEngine::Automatic);
    ASSERT_EQ(automatic.state.engineUsed, c.expected);
    const bool saysImplicit = std::find(automatic.lines.begin(), automatic.lines.end(),
                                        "Engine = implicit") != automatic.lines.end();
    EXPECT_EQ(saysImplicit, c.expected == kEngineImplicit);
    if (c.expected == kEngineImplicit) return;

    const Peaks e = peaks(automatic.state);
    const Peaks i = peaks(run(c.mechanism, c.edit, LsvEngine::Implicit).state);
    EXPECT_TRUE(testing::Near(e.forward, i.forward, 0.005)) << e.forward << " against " << i.forward;
    EXPECT_LE(std::fabs(e.back - i.back), 0.005 * std::fabs(i.forward)) << e.back << " against " << i.back;
    EXPECT_LE(std::fabs(e.forwardE - i.forwardE), 0.0051);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, AutomaticChoice,
    ::testing::Values(
        Side{"Defaults", 1, {}, kEngineExplicit},
        Side{"CatalyticBelow", 8, rate(0.007), kEngineExplicit},
        Side{"CatalyticAbove", 8, rate(0.009), kEngineImplicit},
        Side{"PrecedingBelow", 4, rate(0.007, [](ExperimentalSettings& d) {
                 d.Keq[1] = "1";
                 d.C[2] = "1e-3";
             }),
             kEngineExplicit},
        Side{"PrecedingBackwardAbove", 4, rate(0.003, [](ExperimentalSettings& d) {
                 d.Keq[1] = "0.25";  // kb = 4 kf
                 d.C[2] = "2.5e-4";
             }),
             kEngineImplicit},
        Side{"FollowingBelow", 6, rate(0.09), kEngineExplicit},
        Side{"FollowingAbove", 6, rate(0.11), kEngineImplicit},
        Side{"DimerisationBelow", 7, rate(0.14 / 2e-3), kEngineExplicit},
        Side{"DimerisationAbove", 7, rate(0.16 / 2e-3), kEngineImplicit},
        Side{"EceBelow", 10, rate(0.045), kEngineExplicit},
        Side{"EceAbove", 10, rate(0.055), kEngineImplicit},
        // 2A = B and 2B = A: the rate per step is 2·kf·C of A·δt.
        // At rest in the bulk where 2·kf·[A]² = kb·[B]: Keq = 500 with C of B = C of A.
        Side{"DimerisingABelow", 5, rate(0.013 / 2e-3, [](ExperimentalSettings& d) {
                 d.Keq[1] = "500";
                 d.C[2] = "1e-3";
             }),
             kEngineExplicit},
        Side{"DimerisingAAbove", 5, rate(0.017 / 2e-3), kEngineImplicit},
        // A trace of B, 1e-4 of A, so that the sweep starts at rest: at rest where 2·kf·[B]² =
        // kb·[A], Keq = 1 / (2·1e-3·1e-8).
        Side{"DimerisingToABelow", 9, rate(0.007 / 2e-3, [](ExperimentalSettings& d) {
                 d.C[2] = "1e-7";
                 d.Keq[1] = "5e10";
             }),
             kEngineExplicit},
        // The same bulk with Keq 1e3 is out of rest: B turns into A at kb per step.
        Side{"DimerisingToAOutOfRest", 9, rate(0.007 / 2e-3, [](ExperimentalSettings& d) { d.C[2] = "1e-7"; }),
             kEngineImplicit},
        Side{"DimerisingToAAbove", 9, rate(0.009 / 2e-3), kEngineImplicit},
        Side{"SquareBelow", 11, rate(0.014), kEngineExplicit},
        Side{"SquareAbove", 11, rate(0.016), kEngineImplicit},
        // B made from A in the bulk itself: a solution out of equilibrium changes over the run.
        Side{"BulkOutOfEquilibrium", 4, rate(0.001, [](ExperimentalSettings& d) { d.C[2] = "1e-4"; }),
             kEngineImplicit},
        // 2A = B with little or no B typed: the current comes from the B the bulk makes.
        Side{"DimerisingIntoLittleB", 5, [](ExperimentalSettings& d) {
                 d.kf[1] = "1";
                 d.C[2] = "1e-4";
             },
             kEngineExplicit},
        Side{"DimerisingIntoNoB", 5, [](ExperimentalSettings& d) { d.kf[1] = "1"; }, kEngineImplicit},
        Side{"DimerisingIntoATraceOfB", 5, [](ExperimentalSettings& d) {
                 d.kf[1] = "1";
                 d.C[2] = "1e-6";
             },
             kEngineImplicit},
        Side{"SphereBelow", 1, radius(Electrode::Spherical, 21.0), kEngineExplicit},
        Side{"SphereAbove", 1, radius(Electrode::Spherical, 19.0), kEngineImplicit},
        Side{"CylinderBelow", 1, radius(Electrode::Cylindrical, 11.0), kEngineExplicit},
        Side{"CylinderAbove", 1, radius(Electrode::Cylindrical, 9.0), kEngineImplicit},
        // A second step whose E° lies beyond the sweep takes no part in it.
        Side{"SecondStepOutOfReach", 2,
             [](ExperimentalSettings& d) {
                 d.Eze[2] = "0.6";
                 d.ks[2] = "1e-2";
             },
             kEngineExplicit},
        Side{"SecondStepReached", 2, {}, kEngineImplicit},
        Side{"SecondStepReachedDownward", 2,
             [](ExperimentalSettings& d) {
                 d.Estart = "0.3";
                 d.Eend = "-0.3";
             },
             kEngineImplicit},
        Side{"ThirdStepReached", 3, [](ExperimentalSettings& d) { d.Eze[2] = "0.6"; }, kEngineImplicit}),
    [](const ::testing::TestParamInfo<Side>& p) { return std::string(p.param.name); });

// The user's choice overrides the automatic one either way.
TEST(EngineChoice, ChosenEngineRuns) {
    EXPECT_EQ(run(1, {}, LsvEngine::Implicit).state.engineUsed, kEngineImplicit);
    EXPECT_EQ(run(8, rate(0.05), LsvEngine::Explicit).state.engineUsed, kEngineExplicit);
    EXPECT_EQ(run(8, rate(0.05), LsvEngine::Automatic).state.engineUsed, kEngineImplicit);
}

// A single sweep of more points than the explicit engine's two sweeps' worth of time steps
// holds: Automatic runs it on the implicit engine, and the peak is the reversible one; chosen,
// the explicit engine refuses it, naming E step.
TEST(EngineChoice, ALongSingleSweepRunsOnTheImplicitEngine) {
    const Edit fine = [](ExperimentalSettings& d) {
        d.scan = ScanKind::Single;
        d.Estep = "0.0004";
    };
    const Ran automatic = run(1, fine, LsvEngine::Automatic);
    ASSERT_EQ(automatic.state.pointCount, 1501);
    EXPECT_EQ(automatic.state.engineUsed, kEngineImplicit);
    // Randles-Sevcik at 1 V/s, 1 mM, 1 cm2, D 1e-5 cm2/s and the program's 298.14 K.
    const double f = 96484.6 / (8.31441 * 298.14);
    const double theory = 0.4463 * 96484.6 * 1e-6 * std::sqrt(f * 1.0 * 1e-5);
    EXPECT_TRUE(testing::Near(peaks(automatic.state).forward, theory, 0.003))
        << peaks(automatic.state).forward;

    AppState forced;
    ExperimentalSettings dialog;
    fine(dialog);
    readTechniqueAndMechanism(MechanismSettings{Technique::LSV, 1, 1, LsvEngine::Explicit}, forced);
    ASSERT_FALSE(readExperimentalParameters(dialog, forced, '.').has_value());
    testing::FakeTextOutput out;
    testing::FakeWorkspace workspace;
    const Verdict v = runSimulation(forced, false, out, workspace);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->message.rfind("E step (V): the simulation always runs two sweeps' worth of steps", 0), 0u)
        << v->message;
}

// Find Peak's peaks of curve 1, each with its point index.
struct FoundPeak {
    int point = 0;
    double E = 0.0, I = 0.0;
};

std::vector<FoundPeak> findPeaksOf(AppState& s) {
    testing::FakeTextOutput out;
    EXPECT_FALSE(findPeaks(s, out).has_value());
    std::vector<FoundPeak> found;
    for (int p = 1; p <= s.peakCount; ++p) {
        FoundPeak f{0, s.peakPotential(p, 1), s.peakCurrent(p, 1)};
        for (int i = 1; i <= s.pointCount && f.point == 0; ++i)
            if (s.X(i) == f.E && s.Y(i, 1) == f.I) f.point = i;
        found.push_back(f);
    }
    return found;
}

// Every peak of one curve against the other: a peak there within one potential step whose current
// lies within 0.5 % of the largest peak current. Where Find Peak's four-sample rise and fall
// tips one way on one curve and the other way on the other (a shoulder), the other curve's current
// at the same point must lie as close.
::testing::AssertionResult samePeaks(const AppState& a, const std::vector<FoundPeak>& pa, const AppState& b,
                                     const std::vector<FoundPeak>& pb) {
    double largest = 0.0;
    for (const auto& p : pb) largest = std::fmax(largest, std::fabs(p.I));
    const double step = std::fabs(a.X(2) - a.X(1)) * (1.0 + 1e-9);
    for (const auto& p : pa) {
        // A sweep's first or last point is no peak: there the current only stops.
        const int M = a.sweepPointCount;
        if (p.point == 1 || p.point == M || p.point == M + 1 || p.point == a.pointCount) continue;
        const FoundPeak* match = nullptr;
        for (const auto& q : pb)
            if (std::fabs(q.E - p.E) <= step && std::fabs(q.point - p.point) <= 1) match = &q;
        const double other = match ? match->I : static_cast<double>(b.Y(p.point, 1));
        if (!(std::fabs(other - p.I) <= 0.005 * largest))
            return ::testing::AssertionFailure()
                   << "peak at " << p.E << " V, " << p.I << " A against " << other << " A"
                   << (match ? "" : " (no peak there)") << ", largest peak " << largest << " A";
    }
    return ::testing::AssertionSuccess();
}

std::string randomText(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", x);
    return buf;
}

// A run drawn at random: any mechanism and geometry, diffusion coefficients equal or apart by
// up to a factor of 100, products in the bulk or not, E° anywhere from before the start to past
// the end, kinetics from irreversible to reversible, chemistry slow to fast, E step 0.001 to
// 0.01 V and v 0.01 to 100 V/s.
struct RandomRun {
    int mechanism = 1;
    ExperimentalSettings dialog;
};

RandomRun randomRun(std::mt19937_64& g) {
    std::uniform_real_distribution<double> U(0.0, 1.0);
    const auto decades = [&](double lo, double hi) { return std::pow(10.0, lo + (hi - lo) * U(g)); };
    RandomRun r;
    r.mechanism = 1 + static_cast<int>(U(g) * 12);
    ExperimentalSettings& d = r.dialog;
    if (const double u = U(g); u < 0.5) {
        const double radius = decades(-3.5, -0.5);  // cm
        d.electrode = u < 0.25 ? Electrode::Spherical : Electrode::Cylindrical;
        d.ARE =
            randomText(u < 0.25 ? 4.0 * std::numbers::pi * radius * radius : 2.0 * std::numbers::pi * radius);
    }
    const double sign = U(g) < 0.3 ? -1.0 : 1.0;
    d.Estart = randomText(-0.3 * sign);
    d.Eend = randomText(0.3 * sign);
    d.scan = U(g) < 0.7 ? ScanKind::Cyclic : ScanKind::Single;
    const char* const steps[] = {"0.001", "0.002", "0.005", "0.01"};
    d.Estep = steps[static_cast<int>(U(g) * 4) % 4];
    d.V = randomText(decades(-2.0, 2.0));
    for (int k = 2; k <= 4; ++k) {
        const double u = U(g);
        d.D[k] = u < 0.7 ? "1e-5" : randomText(1e-5 * (u < 0.9 ? decades(-0.25, 0.25) : decades(-2.0, 2.0)));
        d.C[k] = U(g) < 0.8 ? "0" : randomText(1e-3 * decades(-6.0, 0.5));
    }
    for (int j = 1; j <= 3; ++j) {
        const double u = U(g);
        d.Eze[j] = randomText(sign * (j > 1 ? -0.45 + 1.05 * U(g) : u < 0.8 ? -0.05 + 0.3 * U(g) : -0.45 + 0.7 * U(g)));
        d.ks[j] = randomText(decades(-3.0, 4.0));
        d.alph[j] = randomText(0.3 + 0.4 * U(g));
        d.NEL[j] = U(g) < 0.1 ? "2" : "1";
    }
    for (int k = 1; k <= 2; ++k) {
        d.kf[k] = randomText(decades(-3.0, 1.5));
        d.Keq[k] = randomText(decades(-3.0, 3.0));
    }
    return r;
}

// Randles-Sevcik at 1 V/s, 1 mM, 1 cm2, D 1e-5 cm2/s and the program's 298.14 K.
double randlesSevcik() {
    const double f = 96484.6 / (8.31441 * 298.14);
    return 0.4463 * 96484.6 * 1e-6 * std::sqrt(f * 1.0 * 1e-5);
}

// A sweep that starts 50 mV past E°: the electrode converts 87.5 % of A at once, and the current
// falls from the first point on. The explicit engine's first currents swing (5.8, -0.03, 2.2 mA);
// Automatic runs the implicit engine, and the explicit engine chosen by hand says why it errs.
TEST(EngineChoice, AStartPastTheStandardPotentialRunsImplicit) {
    const Edit pastE0 = [](ExperimentalSettings& d) {
        d.scan = ScanKind::Single;
        d.Eze[1] = "-0.35";
    };
    const Ran automatic = run(1, pastE0, LsvEngine::Automatic);
    ASSERT_EQ(automatic.state.engineUsed, kEngineImplicit);
    for (int i = 2; i <= 20; ++i)
        EXPECT_LT(automatic.state.Y(i, 1), automatic.state.Y(i - 1, 1)) << "point " << i;

    const Ran chosen = run(1, pastE0, LsvEngine::Explicit);
    EXPECT_EQ(chosen.state.engineUsed, kEngineExplicit);
    const auto says = [](const Ran& r) {
        for (const auto& line : r.lines)
            if (line.rfind("Explicit engine outside its accurate range: E start (V)", 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(says(chosen));
    EXPECT_FALSE(says(run(1, {}, LsvEngine::Explicit)));  // the default run starts at rest
}

// Unequal diffusion coefficients: the forward peak of a reversible couple depends on D of A only
// (Randles-Sevcik), and the reverse peak returns what diffused away, Ipc/Ipa 1 by Nicholson's
// rule. The explicit engine gave 8.797e-4 A and 0.948 with D of B 1e-6, and half the reverse
// peak with 1e-7.
TEST(EngineChoice, UnequalDiffusionCoefficientsRunImplicit) {
    for (const char* D2 : {"1e-6", "1e-7", "1e-4"}) {
        const Ran r = run(
            1, [D2](ExperimentalSettings& d) { d.D[2] = D2; }, LsvEngine::Automatic);
        ASSERT_EQ(r.state.engineUsed, kEngineImplicit) << D2;
        AppState s = r.state;
        const auto found = findPeaksOf(s);
        ASSERT_EQ(found.size(), 2u) << D2;
        EXPECT_TRUE(testing::Near(found[0].I, randlesSevcik(), 0.003)) << D2;
        const double Isp = s.Y(s.sweepPointCount, 1);
        const double ratio = std::fabs(found[1].I / found[0].I) + 0.485 * std::fabs(Isp / found[0].I) + 0.086;
        EXPECT_TRUE(testing::Near(ratio, 1.0, 0.02)) << D2;
    }
}

// B in the bulk as much as A, with the sweep starting 0.3 V below E°: the electrode turns the B
// at its surface into A at once, and until the wave of A the current is Cottrell's for B,
// -n·F·A·C·√(D / (π·t)) at t = (i - 1)·δt. The explicit engine's second point was +1.8e-4 A.
TEST(EngineChoice, AProductInTheBulkRunsImplicit) {
    const Ran r = run(
        1,
        [](ExperimentalSettings& d) {
            d.scan = ScanKind::Single;
            d.C[2] = "1e-3";
        },
        LsvEngine::Automatic);
    ASSERT_EQ(r.state.engineUsed, kEngineImplicit);
    const double dt = 0.005;  // E step / v
    for (int i = 2; i <= 10; ++i) {
        const double cottrell = -96484.6 * 1e-6 * std::sqrt(1e-5 / (std::numbers::pi * (i - 1) * dt));
        // The first step after the jump resolves the t^(-1/2) singularity less closely.
        EXPECT_TRUE(testing::Near(r.state.Y(i, 1), cottrell, i == 2 ? 0.05 : 0.01)) << "point " << i;
    }
}

#ifndef ONDREL_AUTOMATIC_ACCEPTANCE_RUNS
#define ONDREL_AUTOMATIC_ACCEPTANCE_RUNS 6000
#endif

// Wherever Automatic runs the explicit engine, over runs drawn at random from a fixed seed, Find
// Peak gives the implicit engine's peaks: within 0.5 % of the largest and one potential step.
TEST(EngineChoice, ExplicitPeaksAgreeWhereverAutomaticChoosesIt) {
    std::mt19937_64 g(25);
    const auto automatic = std::make_unique<AppState>();
    const auto implicit = std::make_unique<AppState>();
    int explicitRuns = 0, implicitRuns = 0, failures = 0;
    for (int n = 0; n < ONDREL_AUTOMATIC_ACCEPTANCE_RUNS; ++n) {
        const RandomRun r = randomRun(g);
        const auto simulate = [&r](AppState& s, LsvEngine engine) {
            s = AppState{};
            readTechniqueAndMechanism(MechanismSettings{Technique::LSV, r.mechanism, 1, engine}, s);
            if (readExperimentalParameters(r.dialog, s, '.')) return false;
            testing::FakeTextOutput out;
            testing::FakeWorkspace workspace;
            return !runSimulation(s, false, out, workspace).has_value();
        };
        // The explicit run first, as it is cheap: where the limits send Automatic to the implicit
        // engine, nothing needs comparing.
        if (!simulate(*automatic, LsvEngine::Explicit)) continue;  // refused: nothing to compare
        if (!explicitEngineLimit(*automatic).empty()) {
            ++implicitRuns;
            continue;
        }
        ++explicitRuns;
        ASSERT_TRUE(simulate(*automatic, LsvEngine::Automatic)) << "run " << n;
        ASSERT_EQ(automatic->engineUsed, kEngineExplicit) << "run " << n;
        ASSERT_TRUE(simulate(*implicit, LsvEngine::Implicit)) << "run " << n;
        const auto pe = findPeaksOf(*automatic);
        const auto pi = findPeaksOf(*implicit);
        const auto forward = samePeaks(*automatic, pe, *implicit, pi);
        const auto back = samePeaks(*implicit, pi, *automatic, pe);
        if (!forward || !back) {
            const LinearSweepSetup setup = setUpLinearSweep(*automatic);
            ADD_FAILURE() << "run " << n << ", mechanism " << r.mechanism << ", electrode radius "
                          << setup.electrodeRadius << " boxes, E step " << r.dialog.Estep << " V, v " << r.dialog.V
                          << " V/s, D " << r.dialog.D[2] << " " << r.dialog.D[3] << " " << r.dialog.D[4]
                          << ", C " << r.dialog.C[2] << " " << r.dialog.C[3] << " " << r.dialog.C[4] << ", n "
                          << r.dialog.NEL[1] << ", ks " << r.dialog.ks[1] << ", kf " << r.dialog.kf[1]
                          << ", start share " << startFractionReacted(*automatic, setup) << ": "
                          << (forward ? back.message() : forward.message());
            if (++failures == 10) break;
        }
    }
    // Both engines must have been chosen often enough for the comparison to mean something.
    EXPECT_GE(explicitRuns, ONDREL_AUTOMATIC_ACCEPTANCE_RUNS / 10);
    EXPECT_GE(implicitRuns, ONDREL_AUTOMATIC_ACCEPTANCE_RUNS / 10);
    std::printf("%d explicit and %d implicit runs\n", explicitRuns, implicitRuns);
}

}  // namespace
}  // namespace ondrel
