// Written mechanisms on the implicit engine against closed-form theory, against the built-in
// mechanisms they spell out, and for their thermodynamics: closed cycles, the bulk at
// equilibrium, conserved amounts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "params/mechanism_text.h"
#include "simulation/implicit_engine.h"
#include "simulation/scheme_chemistry.h"
#include "support/near.h"
#include "support/sweep_theory.h"

namespace ondrel {
namespace {

using testing::Edit;
using testing::forwardPeak;
using testing::Near;
using testing::sweepReady;

using Settings = std::vector<std::pair<std::string, double>>;

ReactionScheme scheme(const char* text, const Settings& settings, bool equilibrate = false) {
    ReactionScheme s;
    EXPECT_FALSE(readMechanismText(text, s)) << text;
    for (const auto& [name, value] : settings) EXPECT_FALSE(setSchemeParameter(s, name, value)) << name;
    s.equilibrate = equilibrate;
    return s;
}

// The sweep of `edit` (mechanism 1's dialog otherwise), with the written mechanism's currents
// in I(·, 1).
AppState writtenRun(ReactionScheme written, const Edit& edit = {}) {
    AppState s = sweepReady(1, edit);
    std::vector<std::string> notes;
    EXPECT_FALSE(prepareScheme(written, s.FoverRT, s.scanSign, notes));
    const std::vector<double> currents = simulateSchemeImplicit(s, written, sweepProgram(s));
    EXPECT_EQ(currents.size(), static_cast<std::size_t>(s.pointCount));
    for (std::size_t i = 0; i < currents.size(); ++i) s.I(static_cast<int>(i) + 1, 1) = currents[i];
    return s;
}

Edit reduction(const char* from, const char* to, const char* v = "1") {
    return [=](ExperimentalSettings& d) {
        d.Estart = from;
        d.Eend = to;
        d.Estep = "0.001";
        d.V = v;
    };
}

constexpr double kF = 96484.6;

// --- Theory ---------------------------------------------------------------------------------------

// EC in its kinetic zone: the peak moves by (RT/2F)·ln 10 per decade of k, against the sweep.
TEST(WrittenMechanismTheory, FollowUpReactionShiftsByHalfRTOverFPerDecade) {
    const auto peakAt = [](double kf) {
        return forwardPeak(writtenRun(scheme("A + e = B; B -> C", {{"kf.2", kf}}), reduction("0.5", "-0.3")))
            .potential;
    };
    const AppState s = sweepReady(1, {});
    const double decade = std::log(10.0) / (2.0 * s.FoverRT);
    EXPECT_TRUE(Near(peakAt(1e5) - peakAt(1e4), decade, 0.0, 0.002));
    EXPECT_NEAR(decade, 0.0296, 0.0001);
}

// EC': the catalytic plateau n·F·A·C·√(D·k), independent of the sweep rate.
TEST(WrittenMechanismTheory, CatalyticPlateauIsFACRootDk) {
    for (double k : {1e3, 1e5}) {
        const AppState s = writtenRun(scheme("A + e = B; B -> A", {{"kf.2", k}}), reduction("0.3", "-0.5", "0.1"));
        const double plateau = kF * 1.0 * 1e-6 * std::sqrt(1e-5 * k);
        EXPECT_TRUE(Near(s.I(s.sweepPointCount, 1), plateau, 0.01)) << k;
    }
}

// EC2 (2B -> C) in its kinetic zone: the peak moves by (RT/3F)·ln 10 per decade of kf·C.
TEST(WrittenMechanismTheory, FollowUpDimerisationShiftsByOneThirdOfRTOverFPerDecade) {
    const auto peakAt = [](double kf) {
        return forwardPeak(writtenRun(scheme("A + e = B; 2B -> C", {{"kf.2", kf}}), reduction("0.5", "-0.3")))
            .potential;
    };
    const AppState s = sweepReady(1, {});
    const double decade = std::log(10.0) / (3.0 * s.FoverRT);
    EXPECT_TRUE(Near(peakAt(1e11) - peakAt(1e10), decade, 0.0, 0.002));
    EXPECT_NEAR(decade, 0.0197, 0.0001);
}

// B + Z -> A + Y with Z in large excess is the first-order catalysis with k' = kf·[Z].
TEST(WrittenMechanismTheory, SecondOrderCatalysisWithSubstrateInExcessIsPseudoFirstOrder) {
    const Edit sweep = reduction("0.3", "-0.4");
    const AppState second = writtenRun(
        scheme("A + e = B; B + Z -> A + Y", {{"kf.2", 1e4}, {"C.A", 1e-5}, {"C.Z", 0.1}}), sweep);
    const AppState first = writtenRun(scheme("A + e = B; B -> A", {{"kf.2", 1e4 * 0.1}, {"C.A", 1e-5}}), sweep);
    const double scale = forwardPeak(first).current;
    for (int i = 1; i <= first.pointCount; i += 25)
        EXPECT_TRUE(Near(second.I(i, 1), first.I(i, 1), 0.0, 0.01 * scale)) << first.X(i);
    EXPECT_TRUE(Near(second.I(second.sweepPointCount, 1), first.I(first.sweepPointCount, 1), 0.01));
}

// A square scheme with fast equilibria: one reversible wave of the whole concentration at
// E0' = E0 + (RT/F)·ln((1 + K_B)/(1 + K_A)); its fourth constant derived from the cycle.
TEST(WrittenMechanismTheory, SquareSchemeWithFastEquilibriaGivesOneShiftedWave) {
    const double KA = 1.0;
    const double KB = 100.0;
    const ReactionScheme square = scheme("A + e = B; A = C; B = D; C + e = D",
                                         {{"K.2", KA}, {"K.3", KB}, {"kf.2", 1e6}, {"kf.3", 1e6}}, true);
    const AppState s = writtenRun(square, reduction("0.5", "-0.3", "0.1"));
    const double f = s.FoverRT;
    const double shifted = std::log((1.0 + KB) / (1.0 + KA)) / f;
    const testing::Peak peak = forwardPeak(s);
    // The reversible reduction peak lies 1.109 RT/F beyond E0', at 0.4463·F·A·C·√(F·v·D/RT).
    EXPECT_TRUE(Near(peak.potential, shifted - 1.109 / f, 0.0, 0.002));
    EXPECT_TRUE(Near(peak.current, 0.4463 * kF * 1e-6 * std::sqrt(f * 0.1 * 1e-5), 0.01));
}

// B = C far faster both ways than the time step: with kb.2 up to 1e300 and K.2 = kf.2/kb.2 far
// below 1 the couple's own wave; with both at 1e30 and K.2 = 1 the wave shifted by (RT/F)·ln 2.
TEST(WrittenMechanismTheory, FastEquilibriumAfterTheCoupleShiftsByLnOnePlusK) {
    struct Case {
        double kf, kb;
    };
    for (const Case& c : {Case{1e3, 1e24}, Case{1e3, 1e30}, Case{1e3, 1e300}, Case{1e30, 1e30}, Case{1e300, 1e300}}) {
        SCOPED_TRACE(std::to_string(c.kf) + " " + std::to_string(c.kb));
        const AppState s = writtenRun(scheme("A + e = B; B = C", {{"kf.2", c.kf}, {"kb.2", c.kb}, {"ks.1", 1e30}}),
                                      reduction("0.3", "-0.3"));
        const double f = s.FoverRT;
        const testing::Peak peak = forwardPeak(s);
        EXPECT_TRUE(Near(peak.potential, (std::log1p(c.kf / c.kb) - 1.109) / f, 0.0, 0.002));
        EXPECT_TRUE(Near(peak.current, 0.4463 * kF * 1e-6 * std::sqrt(f * 1e-5), 0.01));
    }
}

// --- The built-ins as texts ------------------------------------------------------------------------

struct BuiltinCase {
    const char* name;
    int mechanism;
    Edit edit;
};

class BuiltinAsText : public ::testing::TestWithParam<BuiltinCase> {};

// The written machinery gives the built-in curve: the same grid, the same time steps.
TEST_P(BuiltinAsText, GivesTheBuiltinCurve) {
    const BuiltinCase& c = GetParam();
    AppState builtin = sweepReady(c.mechanism, c.edit);
    simulateLinearSweepImplicit(builtin);
    ReactionScheme text = builtinScheme(builtin, builtin.scanSign);
    orientForSweep(text, builtin.scanSign);
    const std::vector<double> written = simulateSchemeImplicit(builtin, text, sweepProgram(builtin));
    ASSERT_EQ(written.size(), static_cast<std::size_t>(builtin.pointCount));
    double largest = 0.0;
    for (int i = 1; i <= builtin.pointCount; ++i) largest = std::fmax(largest, std::fabs(builtin.I(i, 1)));
    ASSERT_GT(largest, 0.0);
    for (int i = 1; i <= builtin.pointCount; ++i)
        ASSERT_TRUE(Near(written[static_cast<std::size_t>(i - 1)], builtin.I(i, 1), 0.0, 1e-9 * largest))
            << "point " << i;
}

Edit chemistry(const char* kf1, const char* keq1, const char* kf2 = "0", const char* keq2 = "1e3") {
    return [=](ExperimentalSettings& d) {
        d.scan = ScanKind::Cyclic;
        d.Estart = "0.4";
        d.Eend = "-0.4";
        d.Estep = "0.002";
        d.kf[1] = kf1;
        d.Keq[1] = keq1;
        d.kf[2] = kf2;
        d.Keq[2] = keq2;
        d.D[2] = "7e-6";
        d.NEL[2] = "2";
        d.Eze[2] = "-0.15";
        d.ks[1] = "0.01";
    };
}

// The same scan run the other way: from −0.4 V up to 0.4 V and back.
Edit upwards(const Edit& edit) {
    return [=](ExperimentalSettings& d) {
        edit(d);
        d.Estart = "-0.4";
        d.Eend = "0.4";
    };
}

INSTANTIATE_TEST_SUITE_P(
    WrittenMechanism, BuiltinAsText,
    ::testing::Values(
        BuiltinCase{"M1", 1, chemistry("0", "1e3")}, BuiltinCase{"M2", 2, chemistry("0", "1e3")},
        BuiltinCase{"M3", 3, chemistry("0", "1e3")},
        BuiltinCase{"M4", 4, [](ExperimentalSettings& d) {
                        chemistry("10", "3")(d);
                        d.C[1] = "2.5e-4";
                        d.C[2] = "7.5e-4";
                    }},
        BuiltinCase{"M5", 5, chemistry("1e3", "1e4")}, BuiltinCase{"M6", 6, chemistry("50", "2")},
        BuiltinCase{"M7", 7, chemistry("1e6", "1e5")}, BuiltinCase{"M8", 8, chemistry("30", "1e300")},
        BuiltinCase{"M9", 9, chemistry("1e5", "1e300")}, BuiltinCase{"M10", 10, chemistry("20", "5")},
        BuiltinCase{"M11", 11, chemistry("20", "5")},
        BuiltinCase{"M12", 12, chemistry("40", "5", "3", "1e300")},
        BuiltinCase{"M7Spherical", 7,
                    [](ExperimentalSettings& d) {
                        chemistry("1e6", "1e5")(d);
                        d.electrode = Electrode::Spherical;
                        d.ARE = "1e-3";
                    }},
        // Chemistry that runs up to 1e300 times a time step, its equilibria fast both ways.
        BuiltinCase{"M5FastEquilibrium", 5, chemistry("1e30", "1e4")},
        BuiltinCase{"M6FastEquilibrium", 6, chemistry("1e100", "2")},
        BuiltinCase{"M7FastEquilibrium", 7, chemistry("1e100", "1e5")},
        BuiltinCase{"M12FastEquilibria", 12, chemistry("1e30", "5", "1e30", "0.5")},
        BuiltinCase{"M6CylindricalOhmicDrop", 6,
                    [](ExperimentalSettings& d) {
                        chemistry("50", "2")(d);
                        d.electrode = Electrode::Cylindrical;
                        d.ARE = "0.01";
                        d.leng = "0.1";
                        d.Ru = "100";
                        d.Cdl = "2e-5";
                    }},
        // Towards positive potentials the built-ins oxidise: their texts are oxidations.
        BuiltinCase{"M1UpwardsSlowAlpha03", 1,
                    [](ExperimentalSettings& d) {
                        upwards(chemistry("0", "1e3"))(d);
                        d.ks[1] = "0.001";
                        d.alph[1] = "0.3";
                    }},
        BuiltinCase{"M3Upwards", 3, upwards(chemistry("0", "1e3"))},
        BuiltinCase{"M7Upwards", 7, upwards(chemistry("1e6", "1e5"))},
        BuiltinCase{"M11UpwardsOhmicDrop", 11,
                    [](ExperimentalSettings& d) {
                        upwards(chemistry("20", "5"))(d);
                        d.Ru = "50";
                        d.Cdl = "2e-5";
                    }}),
    [](const ::testing::TestParamInfo<BuiltinCase>& p) { return std::string(p.param.name); });

// --- Thermodynamics --------------------------------------------------------------------------------

// A + e = B (E0.1), A = C (K.2 = [C]/[A]), B = D (K.3 = [D]/[B]), C + e = D (E0.4): from A to D
// through B and through C, exp(f·E0.1)·K.3 = K.2·exp(f·E0.4), so E0.4 = E0.1 + (RT/F)·ln(K.3/K.2).
// The steps count as written: the couples written as oxidations give the same E0.4.
TEST(SchemeCycles, SquareSchemeDerivesTheLastConstantAsWritten) {
    const Settings values = {{"E0.1", 0.1}, {"K.2", 2.0}, {"K.3", 50.0}};
    const double f = 38.92;
    for (const char* text : {"A + e = B; A = C; B = D; C + e = D", "B = A + e; A = C; B = D; D = C + e"}) {
        ReactionScheme s = scheme(text, values);
        std::vector<DerivedConstant> derived;
        ASSERT_FALSE(closeCycles(s, f, derived));
        ASSERT_EQ(derived.size(), 1u);
        EXPECT_EQ(derived[0].step, 3);
        EXPECT_EQ(derived[0].cycle, (std::vector<int>{0, 1, 2, 3}));
        EXPECT_TRUE(Near(s.steps[3].E0, 0.1 + std::log(50.0 / 2.0) / f, 1e-12)) << text;
        EXPECT_EQ(derivedConstantLine(s, derived[0]), "E0.4 = 0.182705 V, from the cycle of steps 1, 2, 3, 4");
    }
}

// The run turns each couple to the direction it drives, as the same couple with 1 − α; prepared
// for either direction the scheme keeps its derived constant, and turned twice it is as it was.
TEST(SchemeCycles, OrientingForTheSweepKeepsTheCoupleAndItsCycle) {
    const ReactionScheme square =
        scheme("A + e = B; A = C; B = D; D = C + e", {{"K.2", 1.0}, {"K.3", 100.0}, {"alpha.1", 0.3}});
    for (double scanSign : {-1.0, 1.0}) {
        ReactionScheme s = square;
        std::vector<std::string> notes;
        ASSERT_FALSE(prepareScheme(s, 38.92, scanSign, notes));
        EXPECT_EQ(notes.size(), 1u);
        EXPECT_TRUE(Near(s.steps[3].E0, std::log(100.0) / 38.92, 1e-12));
        for (const SchemeStep& step : {s.steps[0], s.steps[3]}) EXPECT_EQ(step.oxidation, scanSign > 0.0);
        // Step 1 runs B -> A + e towards positive potentials, with the oxidation's coefficient.
        EXPECT_EQ(s.steps[0].left[0].species, scanSign > 0.0 ? 1 : 0);
        EXPECT_TRUE(Near(s.steps[0].alpha, scanSign > 0.0 ? 0.7 : 0.3, 1e-15));
        ReactionScheme back = s;
        orientForSweep(back, -scanSign);
        orientForSweep(back, scanSign);
        EXPECT_EQ(mechanismText(back), mechanismText(s));
        EXPECT_TRUE(Near(back.steps[0].alpha, s.steps[0].alpha, 1e-15));
    }
}

TEST(SchemeCycles, ChemicalCycleDerivesKAndRefusesATypedContradiction) {
    // A = B, B = C, C = A: K3 = 1/(K1·K2).
    ReactionScheme triangle = scheme("A + e = D; A = B; B = C; C = A", {{"K.2", 4.0}, {"K.3", 5.0}, {"kf.4", 2.0}});
    std::vector<DerivedConstant> derived;
    ReactionScheme s = triangle;
    ASSERT_FALSE(closeCycles(s, 38.92, derived));
    ASSERT_EQ(derived.size(), 1u);
    EXPECT_TRUE(Near(s.steps[3].K, 1.0 / 20.0, 1e-12));
    EXPECT_TRUE(Near(s.steps[3].kb, 2.0 * 20.0, 1e-12));

    ReactionScheme typed = triangle;
    ASSERT_FALSE(setSchemeParameter(typed, "K.4", 0.1));
    const auto refusal = closeCycles(typed, 38.92, derived);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message,
              "K.4: 0.1 contradicts the cycle of steps 2, 3, 4, whose other constants fix K.4 at 0.05; leave it "
              "out to have it derived, or change the others.");
    EXPECT_EQ(typed.steps[3].K, 0.1);  // untouched

    // Typed consistently, it is kept.
    ReactionScheme consistent = triangle;
    ASSERT_FALSE(setSchemeParameter(consistent, "K.4", 0.05));
    EXPECT_FALSE(closeCycles(consistent, 38.92, derived));
}

TEST(SchemeCycles, ForwardOnlyStepsCloseNoCycle) {
    ReactionScheme s = scheme("A + e = B; B -> A", {{"kf.2", 5.0}});
    std::vector<DerivedConstant> derived;
    ASSERT_FALSE(closeCycles(s, 38.92, derived));
    EXPECT_TRUE(derived.empty());
}

// Steps that return to where they began but take electrons from the electrode on the way are no
// equilibrium: their chemical steps stand for reactions with what the text leaves out (the
// substrate of a catalyst), and fix nothing. Taken and given back, the electrons do close a cycle.
TEST(SchemeCycles, OnlyCyclesThatGiveBackTheirElectronsClose) {
    ReactionScheme catalytic = scheme("A + e = B; B = A", {{"E0.1", 0.1}, {"kf.2", 5.0}, {"K.2", 7.0}});
    std::vector<DerivedConstant> derived;
    ASSERT_FALSE(closeCycles(catalytic, 38.92, derived));
    EXPECT_TRUE(derived.empty());
    EXPECT_EQ(catalytic.steps[1].K, 7.0);

    // A + e = B, B = C (K), C = A + e: E° of the couple A/C is E0.1 + (RT/F)·ln K.
    ReactionScheme triangle = scheme("A + e = B; B = C; C = A + e", {{"E0.1", 0.1}, {"K.2", 7.0}});
    ASSERT_FALSE(closeCycles(triangle, 38.92, derived));
    ASSERT_EQ(derived.size(), 1u);
    EXPECT_EQ(derived[0].step, 2);
    EXPECT_TRUE(Near(triangle.steps[2].E0, 0.1 + std::log(7.0) / 38.92, 1e-12));
}

TEST(SchemeBulk, EquilibriumKeepsTheTotals) {
    // A = B with K = 3: [B]/[A] = 3 of the total 1 mM.
    const std::vector<double> first = equilibratedBulk(scheme("A = B; B + e = C", {{"kf.1", 10.0}, {"K.1", 3.0}}));
    EXPECT_TRUE(Near(first[0], 0.25e-3, 1e-9));
    EXPECT_TRUE(Near(first[1], 0.75e-3, 1e-9));
    // 2A = B, kf·[A]² = kb·[B], [A] + 2[B] = 1 mM: [A] = (−1 + √(1 + 8·K·C))/(4·K).
    const double K = 2e3;
    const std::vector<double> dimer =
        equilibratedBulk(scheme("2A = B; B + e = C", {{"kf.1", 1e4}, {"K.1", K}}));
    const double a = (-1.0 + std::sqrt(1.0 + 8.0 * K * 1e-3)) / (4.0 * K);
    EXPECT_TRUE(Near(dimer[0], a, 1e-9));
    EXPECT_TRUE(Near(dimer[1], a * a * K, 1e-9));
    // Forward only: used up.
    const std::vector<double> gone = equilibratedBulk(scheme("A -> B; B + e = C", {{"kf.1", 1e-3}}));
    EXPECT_LT(gone[0], 1e-15);
    EXPECT_TRUE(Near(gone[1], 1e-3, 1e-9));
}

TEST(SchemeBulk, RunSaysWhenTheBulkWasEquilibrated) {
    ReactionScheme s = scheme("A = B; B + e = C", {{"kf.1", 10.0}, {"K.1", 3.0}}, true);
    std::vector<std::string> notes;
    ASSERT_FALSE(prepareScheme(s, 38.92, -1.0, notes));
    EXPECT_EQ(notes, (std::vector<std::string>{"Equilibrated bulk (M): A = 0.00025, B = 0.00075, C = 0"}));
    s.equilibrate = false;
    s.species[0].bulk = 1e-3;
    s.species[1].bulk = 0.0;
    notes.clear();
    ASSERT_FALSE(prepareScheme(s, 38.92, -1.0, notes));
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(s.species[0].bulk, 1e-3);
}

// With no electron transfer (ks = 0) and a bulk out of equilibrium, the chemistry runs during
// the sweep, and every amount it conserves stays as it was to 1e-9.
TEST(SchemeMassBalance, ChemistryConservesItsTotalsOverARun) {
    for (const Electrode electrode : {Electrode::Planar, Electrode::Spherical}) {
        ReactionScheme s = scheme("A + e = B; 2B = C; C -> D + A; E + e = F",
                                  {{"ks.1", 0.0}, {"ks.4", 0.0}, {"kf.2", 1e5}, {"K.2", 10.0}, {"kf.3", 3.0},
                                   {"C.B", 2e-3}, {"C.E", 1e-3}});
        AppState run = sweepReady(1, [&](ExperimentalSettings& d) {
            reduction("0.3", "-0.3")(d);
            d.electrode = electrode;
        });
        std::vector<double> amounts;
        simulateSchemeImplicit(run, s, sweepProgram(run), {}, &amounts);
        ASSERT_EQ(amounts.size(), 6u);
        const double length = amounts[4] / 1e-3;  // E takes no part: its amount is the bulk's
        ASSERT_GT(length, 0.0);
        EXPECT_LT(amounts[1], 0.999 * 2e-3 * length);  // the chemistry did run
        for (const std::vector<double>& w : conservedCombinations(s)) {
            double now = 0.0, before = 0.0, scale = 0.0;
            for (std::size_t i = 0; i < w.size(); ++i) {
                now += w[i] * amounts[i];
                before += w[i] * s.species[i].bulk * length;
                scale += std::fabs(w[i]) * 3e-3 * length;
            }
            EXPECT_TRUE(Near(now, before, 0.0, 1e-9 * scale));
        }
    }
}

TEST(SchemeValues, RefusesWhatNoRunCanTake) {
    ReactionScheme s = scheme("A + e = B", {{"C.A", 0.0}});
    auto refusal = checkSchemeValues(s);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "C.A, C.B: no species is in the bulk; give at least one a concentration above 0.");
    s.species[0].bulk = 1e-3;
    s.species[1].D = 0.0;
    refusal = checkSchemeValues(s);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "D.B: must be greater than 0; every species diffuses.");
}

}  // namespace
}  // namespace ondrel
