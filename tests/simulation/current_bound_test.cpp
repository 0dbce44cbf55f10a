// The physical bound of a run's current: generous above every right result that theory gives.
#include "simulation/current_bound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "params/readers.h"
#include "simulation/implicit_engine.h"

namespace ondrel {
namespace {

constexpr double kF = 96484.6;
constexpr double kR = 8.31441;
constexpr double kPi = 3.141592654;

// A state as a run leaves it before the currents: parameters read, F/RT and the axis set.
std::unique_ptr<AppState> prepared(const MechanismSettings& mechanism,
                                   const std::function<void(ExperimentalSettings&)>& edit) {
    auto s = std::make_unique<AppState>();
    ExperimentalSettings dialog;
    edit(dialog);
    readTechniqueAndMechanism(mechanism, *s);
    EXPECT_FALSE(readExperimentalParameters(dialog, *s, '.'));
    s->FoverRT = (kF / kR) / s->temperatureK;
    s->scanSign = s->Eend > s->Estart ? 1.0 : -1.0;
    if (s->scanSign < 0) s->Estep = -std::fabs(s->Estep);
    const int n = static_cast<int>(std::lround(std::fabs((s->Eend - s->Estart) / s->Estep))) + 1;
    EXPECT_LE(n, kMaxPoints) << "the fixture's sweep must fit the point arrays";
    if (n > kMaxPoints) return s;
    for (int i = 1; i <= n; ++i) s->X(i) = s->Estart + (i - 1) * s->Estep;
    s->pointCount = static_cast<Int16>(n);
    return s;
}

MechanismSettings lsv(int mechanism) { return {Technique::LSV, mechanism, 1}; }

// Right results from closed-form theory, each of which the bound must leave room for: the
// largest current a right computation of these parameters can give, times at most two.
TEST(CurrentBound, LeavesRoomForEveryRightResult) {
    struct Case {
        const char* name;
        MechanismSettings mechanism;
        std::function<void(ExperimentalSettings&)> edit;
        double theory;  // A
    };
    const double C = 1e-3 * 1e-3;  // 1 mM in mol/cm³
    const double D = 1e-5;
    const double f25 = kF / (kR * 298.14);
    const Case cases[] = {
        // Randles–Sevcik peak of a reversible couple, 1 V/s.
        {"reversible peak", lsv(1), [](ExperimentalSettings&) {}, 0.4463 * kF * C * std::sqrt(f25 * 1.0 * D)},
        // Cottrell current one potential step after a step far past E°: E start beyond the wave.
        {"Cottrell at the first step", lsv(1),
         [](ExperimentalSettings& d) {
             d.Estart = "0.5";
             d.Eend = "0.9";
         },
         kF * C * std::sqrt(D / (kPi * 0.005))},
        // Catalytic plateau nFAC√(Dk) for the fastest rate the implicit engine takes, 1e10 /s.
        {"catalytic plateau k = 1e10 /s", lsv(8), [](ExperimentalSettings& d) { d.kf[1] = "1e10"; },
         kF * C * std::sqrt(D * 1e10)},
        {"catalytic plateau k = 10 /s, 0.01 V/s", lsv(8),
         [](ExperimentalSettings& d) {
             d.kf[1] = "10";
             d.V = "0.01";
         },
         kF * C * std::sqrt(D * 10.0)},
        // Dimerisation catalysis 2B = A: pseudo-first-order rate 2·k·C.
        {"second-order catalysis", lsv(9), [](ExperimentalSettings& d) { d.kf[1] = "1e12"; },
         kF * C * std::sqrt(D * 2.0 * 1e12 * 1e-3)},
        // Steady state 4πnFDCr of a sphere of radius 1 µm (area 4πr²), at 0.01 V/s.
        {"sphere of 1 um",
         {Technique::LSV, 1, 1},
         [](ExperimentalSettings& d) {
             d.electrode = Electrode::Spherical;
             d.ARE = "1.2566370616e-7";  // 4π (1e-4 cm)²
             d.V = "0.01";
         },
         4.0 * kPi * kF * D * C * 1e-4},
        // Two electrons through an ECE scheme with fast chemistry.
        {"ECE with fast chemistry", lsv(10),
         [](ExperimentalSettings& d) {
             d.kf[1] = "1e6";
             d.Keq[1] = "1e3";
         },
         2.0 * 0.4463 * kF * C * std::sqrt(f25 * D)},
        // NPV limiting current: Cottrell at tp = 0.04 s, about 8.61e-4 A.
        {"NPV limit",
         {Technique::NPV, 1, 1},
         [](ExperimentalSettings&) {},
         kF * C * std::sqrt(D / (kPi * 0.04))},
        // DPV's base difference far on the reacting side, Cottrell at t2 = tp·td/(tp + td).
        {"DPV at the short time",
         {Technique::DPV, 1, 1},
         [](ExperimentalSettings&) {},
         kF * C * std::sqrt(D / (kPi * 0.04 / 1.04))},
        // Charging current v·A·Cdl over the sweep: 1 V/s, 1 cm², 20 µF/cm², 0.6 V.
        // Charging current A·Cdl·v of a sweep: 1 cm², 20 µF/cm², 1 V/s, and far beyond any
        // faradaic current over a narrow range.
        {"charging current", lsv(1), [](ExperimentalSettings& d) { d.Cdl = "2e-5"; },
         0.4463 * kF * C * std::sqrt(f25 * D) + 1.0 * 2e-5 * 1.0},
        {"charging over a narrow range", lsv(1),
         [](ExperimentalSettings& d) {
             d.Cdl = "1";
             d.Estart = "0";
             d.Eend = "0.01";
         },
         1.0 * 1.0 * 1.0},
        // All of the current flows through Ru: at most the 0.6 V of the sweep over it.
        {"drop over 100 MOhm", lsv(1), [](ExperimentalSettings& d) { d.Ru = "1e8"; }, 0.6 / 1e8},
        {"drop over 1 MOhm at 0.1 M", lsv(1),
         [](ExperimentalSettings& d) {
             d.Ru = "1e6";
             d.C[1] = "0.1";
         },
         0.6 / 1e6},
        {"drop over 1 MOhm with a double layer", lsv(1),
         [](ExperimentalSettings& d) {
             d.Ru = "1e6";
             d.Cdl = "2e-5";
         },
         0.6 / 1e6},
        // A pulse run's charging term grows to v·A·Cdl·(E end - E start) = 0.6 mA.
        {"pulse charging",
         {Technique::NPV, 1, 1},
         [](ExperimentalSettings& d) { d.Cdl = "1e-3"; },
         kF * C * std::sqrt(D / (kPi * 0.04)) + 1.0 * 1.0 * 1e-3 * 0.6},
    };
    for (const Case& c : cases) {
        const auto s = prepared(c.mechanism, c.edit);
        const CurrentBound bound = physicalCurrentBound(*s);
        EXPECT_GE(bound.limit, 2.0 * c.theory) << c.name;
        // Yet far below what a failed computation gives (1e87 A for the explicit engine's
        // catalytic run): the fast chemistry of a non-catalytic scheme is taken as catalytic.
        EXPECT_LE(bound.limit, 1e4 * c.theory) << c.name;
    }
}

// The implicit engine's results, right also for the fastest chemistry and the smallest
// electrodes, stay well inside the bound.
TEST(CurrentBound, HoldsTheImplicitEnginesFastestResults) {
    struct Case {
        const char* name;
        int mechanism;
        std::function<void(ExperimentalSettings&)> edit;
    };
    const Case cases[] = {
        {"catalytic 1e10 /s", 8, [](ExperimentalSettings& d) { d.kf[1] = "1e10"; }},
        {"catalytic 1e7 /s at 0.01 V/s", 8,
         [](ExperimentalSettings& d) {
             d.kf[1] = "1e7";
             d.V = "0.01";
         }},
        {"dimerising catalysis 1e12 /(M s)", 9, [](ExperimentalSettings& d) { d.kf[1] = "1e12"; }},
        {"EC 1e6 /s", 6, [](ExperimentalSettings& d) { d.kf[1] = "1e6"; }},
        {"mechanism 12 at 1e6 /s", 12,
         [](ExperimentalSettings& d) {
             d.kf[1] = "1e6";
             d.kf[2] = "1e6";
             d.C[3] = "1e-3";
         }},
        {"three steps towards negative potentials", 3,
         [](ExperimentalSettings& d) {
             d.Estart = "0.3";
             d.Eend = "-0.3";
             d.Estep = "0.001";
         }},
        {"sphere of 1 um", 1,
         [](ExperimentalSettings& d) {
             d.electrode = Electrode::Spherical;
             d.ARE = "1.2566370616e-7";
             d.V = "0.01";
         }},
        {"microwire of 5 um", 1,
         [](ExperimentalSettings& d) {
             d.electrode = Electrode::Cylindrical;
             d.ARE = std::to_string(2.0 * kPi * 5e-4 * 0.2);
             d.leng = "0.2";
             d.V = "0.01";
         }},
        {"100 MOhm without a double layer", 1, [](ExperimentalSettings& d) { d.Ru = "1e8"; }},
        {"1 MOhm at 0.1 M, start far past E0", 1,
         [](ExperimentalSettings& d) {
             d.Ru = "1e6";
             d.C[1] = "0.1";
             d.Estart = "0.5";
             d.Eend = "0.9";
         }},
        {"start far past E0, fast electrode", 1,
         [](ExperimentalSettings& d) {
             d.Estart = "0.5";
             d.Eend = "0.9";
             d.ks[1] = "1e4";
         }},
    };
    // Also resolved four times finer in time, as the engine's convergence checks run it.
    for (const ImplicitAccuracy accuracy : {ImplicitAccuracy{}, ImplicitAccuracy{4.0, 0.5, 1.0}}) {
        for (const Case& c : cases) {
            const auto s = prepared(lsv(c.mechanism), c.edit);
            simulateLinearSweepImplicit(*s, accuracy);
            double largest = 0.0;
            for (int i = 1; i <= s->pointCount; ++i) largest = std::fmax(largest, std::fabs(s->I(i, 1)));
            EXPECT_GT(largest, 0.0) << c.name;
            EXPECT_LE(largest, physicalCurrentBound(*s).limit / 3.0)
                << c.name << ", steps / " << accuracy.timeStepDivision;
        }
    }
}

TEST(CurrentBound, ShortestSamplingTimes) {
    // LSV: the time to sweep RT/(100 nF) when shorter than a potential step's E step / v.
    const auto lsvRun = prepared(lsv(1), [](ExperimentalSettings& d) { d.V = "0.1"; });
    EXPECT_DOUBLE_EQ(shortestSamplingTime(*lsvRun), 0.01 * kR * 298.14 / kF / 0.1);
    const auto twoElectrons = prepared(lsv(1), [](ExperimentalSettings& d) { d.NEL[1] = "2"; });
    EXPECT_DOUBLE_EQ(shortestSamplingTime(*twoElectrons), 0.01 * kR * 298.14 / (2 * kF) / 1.0);
    const auto fineSteps = prepared(lsv(1), [](ExperimentalSettings& d) {
        d.Estep = "0.0001";
        d.Eend = "-0.2";
    });
    EXPECT_DOUBLE_EQ(shortestSamplingTime(*fineSteps), 0.0001 / 1.0);
    const auto npvRun = prepared({Technique::NPV, 1, 1}, [](ExperimentalSettings& d) { d.tp = "0.05"; });
    EXPECT_DOUBLE_EQ(shortestSamplingTime(*npvRun), 0.05);
    const auto dpvRun = prepared({Technique::DPV, 1, 1}, [](ExperimentalSettings& d) {
        d.tp = "0.05";
        d.td = "0.2";
    });
    EXPECT_DOUBLE_EQ(shortestSamplingTime(*dpvRun), 0.05 * 0.2 / 0.25);
}

TEST(CurrentBound, OverflowSpanFollowsTheTemperature) {
    // ln(DBL_MAX) · RT/F with the program's constants, to three digits.
    EXPECT_EQ(overflowSpan(kF / (kR * 298.14)), "about 18.2 V / n");
    EXPECT_EQ(overflowSpan(kF / (kR * 0.04)), "about 0.00245 V / n");
    EXPECT_EQ(overflowSpan(kF / (kR * 1000.0)), "about 61.2 V / n");
}

}  // namespace
}  // namespace ondrel
