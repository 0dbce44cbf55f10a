// The implicit LSV engine against closed-form voltammetric theory, against itself on a finer grid
// and time step, between mechanisms that must coincide, and against the explicit engine.
#include "simulation/implicit_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "simulation/lsv_engine.h"
#include "support/engine_checks.h"
#include "support/near.h"
#include "support/sweep_theory.h"

namespace ondrel {
namespace {

using testing::Edit;
using testing::forwardPeak;
using testing::Near;
using testing::Peak;
using testing::peakOf;
using testing::sweepReady;
using testing::TheoryCase;

AppState implicitRun(int mechanism, const Edit& edit = {}, const ImplicitAccuracy& accuracy = {}) {
    AppState s = sweepReady(mechanism, edit);
    simulateLinearSweepImplicit(s, accuracy);
    return s;
}

Edit cyclic(const Edit& edit = {}) {
    return [edit](ExperimentalSettings& d) {
        d.scan = ScanKind::Cyclic;
        if (edit) edit(d);
    };
}

// --- Theory -------------------------------------------------------------------------------------

class SweepTheory : public ::testing::TestWithParam<TheoryCase> {};

// Within 1 % of a current and 2 mV of a potential; and a run with half the time step, half the
// first box and half the logarithm of the box growth moves a current by at most 0.2 % and a
// potential by at most 0.2 mV.
TEST_P(SweepTheory, MatchesClosedFormAndHasConverged) {
    const TheoryCase& c = GetParam();
    AppState s = sweepReady(c.mechanism, c.edit);
    simulateLinearSweepImplicit(s);
    const double value = testing::measured(s, c.measure);
    const double theory = c.theory(s.FoverRT);
    const bool potential = testing::isPotential(c.measure);
    if (potential)
        EXPECT_TRUE(Near(value, theory, 0.0, 0.002));
    else
        EXPECT_TRUE(Near(value, theory, 0.01));

    simulateLinearSweepImplicit(s, ImplicitAccuracy{2.0, 0.5, 0.5});
    const double finer = testing::measured(s, c.measure);
    if (potential)
        EXPECT_TRUE(Near(finer, value, 0.0, 2e-4));
    else
        EXPECT_TRUE(Near(finer, value, 0.002));
}

INSTANTIATE_TEST_SUITE_P(ImplicitEngine, SweepTheory, ::testing::ValuesIn(testing::sweepTheoryCases()),
                         [](const ::testing::TestParamInfo<TheoryCase>& p) {
                             return std::string(p.param.name);
                         });

// A dimerisation 2B = C after the transfer, in its kinetic zone: the peak moves by (RT/3F)·ln 10
// per decade of kf·C, here over two decades up to kf = 1e12 /(M s).
TEST(ImplicitEngineTheory, FollowUpDimerisationShiftsByOneThirdOfRTOverFPerDecade) {
    const auto peakAt = [](const char* kf) {
        return forwardPeak(implicitRun(7, [&](ExperimentalSettings& d) {
            d.Estart = "0.5";
            d.Eend = "-0.3";
            d.Estep = "0.001";
            d.kf[1] = kf;
            d.Keq[1] = "1e15";
        }));
    };
    const Peak slow = peakAt("1e10");
    const Peak fast = peakAt("1e12");
    const double f = sweepReady(7, {}).FoverRT;
    EXPECT_TRUE(Near(fast.potential - slow.potential, 2.0 * std::log(10.0) / (3.0 * f), 0.0, 0.002));
    EXPECT_TRUE(Near(fast.current, slow.current, 0.01));  // the wave moves without changing its size
}

// Here with chemistry far too fast for the explicit engine.
TEST(ImplicitEngineTheory, DimerisationDependsOnRateTimesConcentration) {
    testing::expectDimerisationDependsOnRateTimesConcentration(
        [](int mechanism, const Edit& edit) {
            const AppState s = implicitRun(mechanism, edit);
            std::vector<double> currents;
            for (int i = 1; i <= s.pointCount; ++i) currents.push_back(s.I(i, 1));
            return currents;
        },
        2e6);
}

// --- Chemistry far faster than the time step -------------------------------------------------------

// Rate constants up to 1e300 /s, where the reaction layer is hundreds of orders of magnitude
// thinner than the diffusion layer and the chemistry outweighs the time derivative and diffusion
// in a box by as much. Reductions at 1 V/s in 1 mV steps, E° 0, D 1e-5 cm²/s, 1 mM, 1 cm².
struct FastChemistryCase {
    std::string name;
    int mechanism;
    Edit edit;
    std::function<double(double)> current;    // A, of F/RT
    std::function<double(double)> potential;  // V
};

std::vector<FastChemistryCase> fastChemistryCases() {
    constexpr double F = 96484.6;
    constexpr double C = 1e-6;  // mol/cm³
    constexpr double D = 1e-5;
    const auto sweep = [](const char* from, const char* to, int mechanism, const std::string& kf,
                          const std::string& keq, const char* ks) -> Edit {
        return [=](ExperimentalSettings& d) {
            d.Estart = from;
            d.Eend = to;
            d.Estep = "0.001";
            d.kf[1] = kf;
            d.Keq[1] = keq;
            d.ks[1] = ks;
            if (mechanism == 4) d.C[2] = "0";  // the bulk falls into the equilibrium at once
        };
    };
    const auto reversible = [=](double f) { return 0.4463 * F * C * std::sqrt(f * D); };
    std::vector<FastChemistryCase> cases;
    // B -> C after a Nernstian transfer, in its kinetic zone: Ep = E° + (RT/F)(½ ln(kRT/Fv) − 0.780),
    // the current 0.4958·F·A·C·√(FvD/RT).
    for (const char* kf : {"1e10", "1e20", "1e30"}) {
        const double k = std::stod(kf);
        cases.push_back({std::string("FollowUpKineticZoneKf") + kf, 6, sweep("1.1", "-0.3", 6, kf, "1e300", "1e30"),
                         [=](double f) { return 0.4958 * F * C * std::sqrt(f * D); },
                         [=](double f) { return (0.5 * std::log(k / f) - 0.780) / f; }});
    }
    // Beyond it the back transfer cannot keep up with B's removal at ks = 1e4 cm/s: a totally
    // irreversible wave, Ep = E° − (RT/αF)(0.780 + ln(√(DαFv/RT)/ks)), 0.4958·F·A·C·√(αFvD/RT).
    for (const char* kf : {"1e40", "1e100", "1e300"})
        cases.push_back({std::string("IrreversibleTransferKf") + kf, 6, sweep("1.1", "-0.3", 6, kf, "1e300", "1e4"),
                         [=](double f) { return 0.4958 * F * C * std::sqrt(0.5 * f * D); },
                         [=](double f) { return -(0.780 + std::log(std::sqrt(D * 0.5 * f) / 1e4)) / (0.5 * f); }});
    // A fast equilibrium B = C (K = [C]/[B]) after the couple: the reversible wave of the couple,
    // shifted by (RT/F)·ln(1 + K) along the sweep (the reaction layer √(D/(kf + kb)) far below
    // the diffusion layer over K).
    for (const char* keq : {"1", "1e10"})
        for (const char* kf : {"1e30", "1e300"})
            cases.push_back({std::string("FollowUpEquilibriumK") + keq + "Kf" + kf, 6,
                             sweep("1", "-0.3", 6, kf, keq, "1e30"), reversible, [=](double f) {
                                 return (std::log(1.0 + std::stod(keq)) - 1.109) / f;
                             }});
    // A fast equilibrium A = B (K = [B]/[A]) ahead of B + ne = C: shifted by (RT/F)·ln(K/(1 + K)).
    for (const auto& [keq, label] : {std::pair{"1", "1"}, std::pair{"1e-10", "1eMinus10"}})
        for (const char* kf : {"1e30", "1e290"})
            cases.push_back({std::string("PrecedingEquilibriumK") + label + "Kf" + kf, 4,
                             sweep("0.3", "-1", 4, kf, keq, "1e30"), reversible, [K = std::stod(keq)](double f) {
                                 return (std::log(K / (1.0 + K)) - 1.109) / f;
                             }});
    return cases;
}

void PrintTo(const FastChemistryCase& c, std::ostream* os) { *os << c.name; }

class FastChemistry : public ::testing::TestWithParam<FastChemistryCase> {};

// Within 1 % of the current and 2 mV of the potential, as the theory cases.
TEST_P(FastChemistry, MatchesTheLimitOfTheory) {
    const FastChemistryCase& c = GetParam();
    const AppState s = implicitRun(c.mechanism, c.edit);
    const Peak peak = forwardPeak(s);
    EXPECT_TRUE(Near(peak.current, c.current(s.FoverRT), 0.01));
    EXPECT_TRUE(Near(peak.potential, c.potential(s.FoverRT), 0.0, 0.002));
}

INSTANTIATE_TEST_SUITE_P(ImplicitEngine, FastChemistry, ::testing::ValuesIn(fastChemistryCases()),
                         [](const ::testing::TestParamInfo<FastChemistryCase>& p) { return p.param.name; });

// The dimerisations 2A = B ahead of the couple and 2B = C after it: as kf grows the curve settles
// on that of the fast equilibrium, within 2e-4 of the peak at 1e16 /(M s) and within 1e-9 from
// 1e30 on.
TEST(ImplicitEngineFastChemistry, DimerisationsSettleOnTheFastEquilibrium) {
    for (const int mechanism : {5, 7}) {
        SCOPED_TRACE(mechanism);
        const auto run = [&](const char* kf) {
            return implicitRun(mechanism, [&](ExperimentalSettings& d) {
                d.Estart = "0.3";
                d.Eend = "-0.3";
                d.Estep = "0.002";
                d.kf[1] = kf;
            });
        };
        const AppState limit = run("1e300");
        const double peak = forwardPeak(limit).current;
        ASSERT_GT(peak, 1e-4);
        const AppState slower = run("1e16");
        for (int i = 1; i <= limit.pointCount; ++i)
            ASSERT_TRUE(Near(slower.I(i, 1), limit.I(i, 1), 0.0, 2e-4 * peak)) << "kf 1e16, point " << i;
        for (const char* kf : {"1e30", "1e100"}) {
            const AppState faster = run(kf);
            for (int i = 1; i <= limit.pointCount; ++i)
                ASSERT_TRUE(Near(faster.I(i, 1), limit.I(i, 1), 0.0, 1e-9 * peak)) << "kf " << kf << ", point " << i;
        }
    }
}

// --- Grid ---------------------------------------------------------------------------------------

struct GridCase {
    const char* name;
    int mechanism;
    Edit edit;
    double shortest;  // cm: the smallest of √(D·τ), the reaction layer and the radius
};

// The first box is a small fraction of the shortest length of the run and the grid reaches six
// diffusion lengths of the whole run and more.
TEST(ImplicitEngineGrid, FirstBoxBelowTheShortestLengthAndEdgeBeyondTheDiffusionLayer) {
    const std::vector<GridCase> cases = {
        {"default sweep", 1, {}, 0.0},
        {"fast follow-up", 6, [](ExperimentalSettings& d) { d.kf[1] = "1e10"; }, std::sqrt(1e-5 / 1e10)},
        {"fast dimerisation", 7, [](ExperimentalSettings& d) { d.kf[1] = "1e12"; },
         std::sqrt(1e-5 / (2e12 * 1e-3))},
        {"1 um sphere", 1,
         [](ExperimentalSettings& d) {
             d.electrode = Electrode::Spherical;
             d.ARE = "1.2566370614359172e-07";
             d.V = "0.01";
         },
         1e-4},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AppState s = sweepReady(c.mechanism, c.edit);
        const ImplicitGridShape g = implicitGridShape(s);
        const double dt = std::fabs(s.Estep) / s.scanRate;
        const double stepLength = std::sqrt(1e-5 * dt / g.stepsPerPoint);
        const double shortest = c.shortest > 0.0 ? std::fmin(c.shortest, stepLength) : stepLength;
        EXPECT_LT(g.firstBox, 0.1 * shortest);
        EXPECT_GT(g.outerEdge, 6.0 * std::sqrt(1e-5 * dt * (s.pointCount - 1)));
        EXPECT_GE(g.stepsPerPoint, 1);
    }
}

// --- Mechanisms against each other --------------------------------------------------------------

struct SameCurveCase {
    const char* name;
    int first;
    Edit firstEdit;
    int second;
    Edit secondEdit;
};

Edit kf1(const char* kf) {
    return [kf](ExperimentalSettings& d) { d.kf[1] = kf; };
}

class ImplicitSameCurve : public ::testing::TestWithParam<SameCurveCase> {};

// Both runs give the same current at every point of a cyclic scan.
TEST_P(ImplicitSameCurve, PointByPoint) {
    const SameCurveCase& c = GetParam();
    const AppState a = implicitRun(c.first, cyclic(c.firstEdit));
    const AppState b = implicitRun(c.second, cyclic(c.secondEdit));
    ASSERT_EQ(a.pointCount, b.pointCount);
    const double peak = forwardPeak(a).current;
    EXPECT_GT(peak, 1e-4);  // a real wave, not two empty curves
    for (int i = 1; i <= a.pointCount; ++i) ASSERT_TRUE(Near(b.I(i, 1), a.I(i, 1), 0.0, 1e-9 * peak)) << i;
}

INSTANTIATE_TEST_SUITE_P(
    ImplicitEngine, ImplicitSameCurve,
    ::testing::Values(
        // Chemistry without rate, or a transfer without ks, changes nothing.
        SameCurveCase{"BackToAWithoutRate", 8, kf1("0"), 1, {}},
        SameCurveCase{"DimerBackToAWithoutRate", 9, kf1("0"), 1, {}},
        SameCurveCase{"BToCWithoutRate", 6, kf1("0"), 1, {}},
        SameCurveCase{"SecondTransferOff", 2, [](ExperimentalSettings& d) { d.ks[2] = "0"; }, 1, {}},
        SameCurveCase{"ThirdTransferOff", 3, [](ExperimentalSettings& d) { d.ks[3] = "0"; }, 2, {}},
        SameCurveCase{"CToDOff", 10,
                      [](ExperimentalSettings& d) {
                          d.kf[1] = "1e3";
                          d.ks[2] = "0";
                      },
                      6, kf1("1e3")},
        SameCurveCase{"SecondReactionOff", 12,
                      [](ExperimentalSettings& d) {
                          d.kf[1] = "1e3";
                          d.kf[2] = "0";
                      },
                      11, kf1("1e3")},
        // B + ne = C with B at the concentration of A and no chemistry is A + ne = B.
        SameCurveCase{"PrecedingEquilibriumWithoutRate",
                      4,
                      [](ExperimentalSettings& d) {
                          d.kf[1] = "0";
                          d.C[2] = "1e-3";
                      },
                      1,
                      {}},
        // D = A in mechanism 12 with nothing else is the CE mechanism with D in the place of A.
        SameCurveCase{"SecondReactionFeedsA", 12,
                      [](ExperimentalSettings& d) {
                          d.C[4] = "1e-3";
                          d.kf[1] = "0";
                          d.kf[2] = "1e3";
                          d.Keq[2] = "1";
                          d.ks[2] = "0";
                          d.Eze[1] = "0";
                      },
                      4,
                      [](ExperimentalSettings& d) {
                          d.C[2] = "1e-3";
                          d.kf[1] = "1e3";
                          d.Keq[1] = "1";
                          d.Eze[1] = "0";
                      }},
        // A sweep downwards around E° meets the overpotentials of the sweep upwards.
        SameCurveCase{"DownwardSweepMirrorsUpward",
                      1,
                      [](ExperimentalSettings& d) {
                          d.Estart = "0.3";
                          d.Eend = "-0.3";
                      },
                      1,
                      {}}),
    [](const ::testing::TestParamInfo<SameCurveCase>& p) { return std::string(p.param.name); });

// ks = 0 on the only transfer, and B + ne = C without any B or chemistry to make it: no current.
TEST(ImplicitEngineMechanisms, NoCurrent) {
    struct Case {
        int mechanism;
        Edit edit;
    };
    for (const Case& c :
         {Case{1, [](ExperimentalSettings& d) { d.ks[1] = "0"; }}, Case{4, {}}, Case{5, {}}}) {
        SCOPED_TRACE(c.mechanism);
        const AppState s = implicitRun(c.mechanism, cyclic(c.edit));
        for (int i = 1; i <= s.pointCount; ++i) ASSERT_EQ(s.I(i, 1), 0.0) << "point " << i;
    }
}

struct ExtremeCase {
    const char* name;
    int mechanism;
    Edit edit;
};

class ImplicitExtremes : public ::testing::TestWithParam<ExtremeCase> {};

// Far from the usual values the currents stay finite and below what diffusion and the catalysis of
// the fastest step allow.
TEST_P(ImplicitExtremes, CurrentsStayFiniteAndPhysical) {
    const ExtremeCase& c = GetParam();
    const AppState s = implicitRun(c.mechanism, cyclic(c.edit));
    // The fastest rate: a hundred per time step (the steps at the start are finer), or the
    // fastest homogeneous step (a dimerisation's at 2·kf·C).
    double fastest = 100.0 * s.scanRate / std::fabs(s.Estep);
    for (int r = 1; r <= s.homogeneousCount; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const bool dimerisation = c.mechanism == 5 || c.mechanism == 7 || c.mechanism == 9;
        fastest = std::fmax(fastest, std::fmax(s.kf[i] * (dimerisation ? 2.0 * s.conc[1] : 1.0), s.kb[i]));
    }
    double total = 0.0;
    double Dmax = 0.0;
    for (int k = 1; k <= s.speciesCount; ++k) {
        total += s.conc[static_cast<std::size_t>(k)];
        Dmax = std::fmax(Dmax, s.diffCoef[static_cast<std::size_t>(k)]);
    }
    // n·F·A·C·(√(D·k) + D/r) in A, with C in mol/L, three electrons per molecule and the electrode
    // radius bounded below by 0.1 µm.
    const double bound = 3.0 * 96.4846 * s.electrodeArea * total * (std::sqrt(Dmax * fastest) + Dmax / 1e-5);
    for (int i = 1; i <= s.pointCount; ++i) {
        ASSERT_TRUE(std::isfinite(s.I(i, 1))) << "point " << i;
        ASSERT_LT(std::fabs(s.I(i, 1)), bound) << "point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ImplicitEngine, ImplicitExtremes,
    ::testing::Values(
        ExtremeCase{"E0SeventeenVoltsAway", 1, [](ExperimentalSettings& d) { d.Eze[1] = "17"; }},
        ExtremeCase{"ThreeFastCouplesOverAVolt", 3,
                    [](ExperimentalSettings& d) {
                        d.Estart = "-1";
                        d.Eend = "1";
                        d.NEL[3] = "3";
                    }},
        ExtremeCase{"NoRateAtAll", 2, [](ExperimentalSettings& d) { d.ks[1] = "1e-12"; }},
        ExtremeCase{"FastestChemistryEverywhere", 12,
                    [](ExperimentalSettings& d) {
                        d.kf[1] = "1e10";
                        d.kf[2] = "1e10";
                        d.Keq[2] = "1";
                        d.C[4] = "1e-3";
                    }},
        ExtremeCase{"FastestDimerisation", 9, [](ExperimentalSettings& d) { d.kf[1] = "1e12"; }},
        ExtremeCase{"SlowAndFastDiffusion", 6,
                    [](ExperimentalSettings& d) {
                        d.D[1] = "1e-3";
                        d.D[2] = "1e-8";
                        d.kf[1] = "1e4";
                    }},
        ExtremeCase{"TenthOfAMicrometreSphere", 1,
                    [](ExperimentalSettings& d) {
                        d.electrode = Electrode::Spherical;
                        d.ARE = "1.2566370614359172e-09";
                    }},
        ExtremeCase{"ThinWire", 8,
                    [](ExperimentalSettings& d) {
                        d.electrode = Electrode::Cylindrical;
                        d.ARE = "6.283185307179586e-05";
                        d.kf[1] = "1e7";
                    }},
        ExtremeCase{"TwoThousandPoints", 12, testing::mechanism12Cyclic2000Points("1e6")}),
    [](const ::testing::TestParamInfo<ExtremeCase>& p) { return std::string(p.param.name); });

// --- Against the explicit engine ----------------------------------------------------------------

struct AgreementCase {
    std::string name;
    int mechanism;
    Edit edit;
};

class BothEngines : public ::testing::TestWithParam<AgreementCase> {};

// The explicit engine is accurate for these runs: the two engines' peaks agree within 0.5 % of the
// forward peak and 2 mV, forward and, in a cyclic scan, back.
TEST_P(BothEngines, AgreeOnThePeaks) {
    const AgreementCase& c = GetParam();
    AppState explicitRun = sweepReady(c.mechanism, c.edit);
    ASSERT_FALSE(checkLinearSweep(explicitRun).has_value());
    AppState implicitRun = explicitRun;
    simulateLinearSweep(explicitRun);
    simulateLinearSweepImplicit(implicitRun);
    const int N = explicitRun.sweepPointCount;
    struct Span {
        int from, to;
        double sign;
    };
    std::vector<Span> spans = {{1, N, 1.0}};
    if (explicitRun.pointCount == 2 * N) spans.push_back({N + 1, 2 * N, -1.0});
    const double scale = std::fabs(forwardPeak(explicitRun).current);
    for (const Span& span : spans) {
        const testing::Peak e = peakOf(explicitRun, span.from, span.to, span.sign);
        const testing::Peak i = peakOf(implicitRun, span.from, span.to, span.sign);
        EXPECT_TRUE(Near(i.current, e.current, 0.0, 0.005 * scale + 1e-12))
            << "sweep from point " << span.from;
        if (e.current != 0.0) {
            EXPECT_TRUE(Near(i.potential, e.potential, 0.0, 0.002)) << "sweep from point " << span.from;
        }
    }
}

std::vector<AgreementCase> agreementCases() {
    std::vector<AgreementCase> cases;
    const char* names[] = {"", "Planar", "Spherical", "Cylindrical"};
    for (int geometry = 1; geometry <= 3; ++geometry) {
        for (int m = 1; m <= 12; ++m) {
            // Not 2 and 3: the explicit engine couples consecutive transfers through box 1 and
            // is low there by 4 % and 6.5 % at the default step (InvertedTwoStepCurrent and
            // InvertedThreeStepCurrent check the implicit engine on those mechanisms).
            if (m == 2 || m == 3) continue;
            cases.push_back({std::string(names[geometry]) + "Mechanism" + std::to_string(m), m,
                             [geometry](ExperimentalSettings& d) {
                                 d.electrode = geometry == 1   ? Electrode::Planar
                                               : geometry == 2 ? Electrode::Spherical
                                                               : Electrode::Cylindrical;
                             }});
        }
    }
    cases.push_back({"CyclicMechanism1", 1, cyclic()});
    cases.push_back({"CyclicMechanism6WithChemistry", 6, cyclic(kf1("10"))});
    cases.push_back({"SlowKinetics", 1, [](ExperimentalSettings& d) { d.ks[1] = "1e-3"; }});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ImplicitEngine, BothEngines, ::testing::ValuesIn(agreementCases()),
                         [](const ::testing::TestParamInfo<AgreementCase>& p) { return p.param.name; });

}  // namespace
}  // namespace ondrel
