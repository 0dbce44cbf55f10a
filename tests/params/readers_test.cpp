// Reading the Mechanism and Experimental dialogs into the state.
#include "params/readers.h"

#include <gtest/gtest.h>

#include "support/state_compare.h"

namespace ondrel {
namespace {

TEST(ReadTechniqueAndMechanism, DefaultsAreLsvMechanismOne) {
    AppState s;
    readTechniqueAndMechanism(MechanismSettings{}, s);
    EXPECT_EQ(s.methodCode, 10);
    EXPECT_EQ(s.mechanismIndex, 1);
    EXPECT_EQ(s.speciesCount, 2);
    EXPECT_EQ(s.electronTransferCount, 1);
    EXPECT_EQ(s.homogeneousCount, 0);
    EXPECT_EQ(s.partialCount, 2);
}

TEST(ReadTechniqueAndMechanism, EveryLsvMechanismTakesItsCounts) {
    const int expected[13][3] = {{0, 0, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {3, 1, 1}, {3, 1, 1}, {3, 1, 1},
                                 {3, 1, 1}, {2, 1, 1}, {2, 1, 1}, {4, 2, 1}, {4, 2, 1}, {4, 2, 2}};
    for (int i = 1; i <= 12; ++i) {
        AppState s;
        readTechniqueAndMechanism(MechanismSettings{Technique::LSV, i, 1}, s);
        EXPECT_EQ(s.mechanismIndex, i);
        EXPECT_EQ(s.speciesCount, expected[i][0]) << "mechanism " << i;
        EXPECT_EQ(s.electronTransferCount, expected[i][1]) << "mechanism " << i;
        EXPECT_EQ(s.homogeneousCount, expected[i][2]) << "mechanism " << i;
        EXPECT_EQ(s.partialCount, s.speciesCount);
    }
}

TEST(ReadTechniqueAndMechanism, PulseTechniquesKeepTheLsvIndex) {
    struct Case {
        Technique technique;
        Int16 code;
    };
    for (const Case c : {Case{Technique::NPV, 2}, Case{Technique::PDNPV, 4}, Case{Technique::DPV, 6}}) {
        AppState s;
        readTechniqueAndMechanism(MechanismSettings{Technique::LSV, 12, 1}, s);
        readTechniqueAndMechanism(MechanismSettings{c.technique, 12, 2}, s);
        EXPECT_EQ(s.methodCode, c.code);
        EXPECT_EQ(s.mechanismIndex, 12);
        EXPECT_EQ(s.speciesCount, 2);
        EXPECT_EQ(s.electronTransferCount, 2);
        EXPECT_EQ(s.homogeneousCount, 0);
        EXPECT_EQ(s.partialCount, 2);
    }
}

// The fourth pulse choice simulates the mechanism chosen for LSV, with its counts; the couples
// of the closed forms do not.
TEST(ReadTechniqueAndMechanism, PulseTechniquesMaySimulateTheLsvMechanism) {
    for (const Technique technique : {Technique::NPV, Technique::PDNPV, Technique::DPV}) {
        AppState s;
        readTechniqueAndMechanism(MechanismSettings{technique, 12, kPulseLsvMechanism}, s);
        EXPECT_TRUE(s.pulseOnEngine);
        EXPECT_EQ(s.mechanismIndex, 12);
        EXPECT_EQ(s.speciesCount, 4);
        EXPECT_EQ(s.electronTransferCount, 2);
        EXPECT_EQ(s.homogeneousCount, 2);
        EXPECT_EQ(s.partialCount, 4);
        readTechniqueAndMechanism(MechanismSettings{technique, 12, 1}, s);
        EXPECT_FALSE(s.pulseOnEngine);
        EXPECT_EQ(s.speciesCount, 1);
        readTechniqueAndMechanism(MechanismSettings{Technique::LSV, 12, kPulseLsvMechanism}, s);
        EXPECT_FALSE(s.pulseOnEngine);
    }
}

AppState readDialog(const ExperimentalSettings& dialog) {
    AppState s;
    readTechniqueAndMechanism(MechanismSettings{}, s);
    EXPECT_FALSE(readExperimentalParameters(dialog, s, '.').has_value());
    return s;
}

TEST(ReadExperimentalParameters, UntouchedDialogStoresTheDefaults) {
    const AppState s = readDialog(ExperimentalSettings{});
    EXPECT_EQ(s.Estart, -0.3);
    EXPECT_EQ(s.Eend, 0.3);
    EXPECT_EQ(s.Estep, 0.005);
    EXPECT_EQ(s.scanRate, 1.0);
    EXPECT_EQ(s.pulseAmplitude, 0.01);
    EXPECT_EQ(s.temperatureK, 25.0 + 273.14);
    EXPECT_EQ(s.pulseTime, 0.04);
    EXPECT_EQ(s.dropTime, 1.0);
    EXPECT_EQ(s.electrodeArea, 1.0);
    EXPECT_EQ(s.electrodeLength, 1.0);
    EXPECT_EQ(s.noisePercent, 0.0);
    EXPECT_EQ(s.doubleLayerCapacitance, 0.0);
    EXPECT_EQ(s.geometry, 1);
    EXPECT_EQ(s.scanCycles, 0.5);
    const double e0[] = {0.0, 0.0, 0.15, 0.3};
    for (std::size_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(s.ks[k], 10000.0);
        EXPECT_EQ(s.alpha[k], 0.5);
        EXPECT_EQ(s.nElectrons[k], 1);
        EXPECT_EQ(s.kf[k], 0.0);
        EXPECT_EQ(s.kb[k], 0.0);
        EXPECT_EQ(s.E0[k], e0[k]);
    }
    const double conc[] = {0.0, 0.001, 0.0, 0.0, 0.0};
    for (std::size_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(s.conc[i], conc[i]);
        EXPECT_EQ(s.diffCoef[i], 1e-5);
    }
}

TEST(ReadExperimentalParameters, SignsOfStepAndRateAreDroppedButPulseKeepsItsSign) {
    ExperimentalSettings d;
    d.Estep = "-0.005";
    d.V = "-2";
    d.Epulse = "-0.05";
    const AppState s = readDialog(d);
    EXPECT_EQ(s.Estep, 0.005);
    EXPECT_EQ(s.scanRate, 2.0);
    EXPECT_EQ(s.pulseAmplitude, -0.05);
}

TEST(ReadExperimentalParameters, ADecimalCommaReadsAsThePointInEveryFieldWhateverTheLocale) {
    struct Case {
        const char* name;
        std::string ExperimentalSettings::*field;
        const char* typed;
        Real AppState::*stored;
        double value;
    };
    const Case cases[] = {
        {"E start, lenient", &ExperimentalSettings::Estart, "-0,3", &AppState::Estart, -0.3},
        {"E step, strict", &ExperimentalSettings::Estep, "0,002", &AppState::Estep, 0.002},
        {"v, strict", &ExperimentalSettings::V, "0,5", &AppState::scanRate, 0.5},
        {"Cdl, lenient with exponent", &ExperimentalSettings::Cdl, "2,5e-5", &AppState::doubleLayerCapacitance,
         2.5e-5},
    };
    for (const char decimalPoint : {'.', ','}) {
        for (const Case& c : cases) {
            ExperimentalSettings e;
            e.*c.field = c.typed;
            e.alph[2] = "0,5";
            AppState s;
            ASSERT_FALSE(readExperimentalParameters(e, s, decimalPoint)) << c.name;
            EXPECT_EQ(s.*c.stored, c.value) << c.name << " with the user's separator " << decimalPoint;
            EXPECT_EQ(s.alpha[2], 0.5) << c.name;
        }
    }
}

TEST(ReadExperimentalParameters, ElectronNumbersRoundHalfToEven) {
    ExperimentalSettings d;
    d.NEL = {"", "1.5", "2.5", "0.4"};
    const AppState s = readDialog(d);
    EXPECT_EQ(s.nElectrons[1], 2);
    EXPECT_EQ(s.nElectrons[2], 2);
    EXPECT_EQ(s.nElectrons[3], 0);
}

TEST(ReadExperimentalParameters, HiddenRowsAndBackwardRates) {
    ExperimentalSettings d;
    d.kf = {"", "50", "3", "7"};
    d.Keq = {"", "1e3", "2", "0.5"};
    d.C = {"", "1e-3", "2e-3", "3e-3", "4e-3"};
    d.ks = {"", "1", "2", "3 cm/s"};
    const AppState s = readDialog(d);  // mechanism 1: one reaction, no homogeneous step, two species
    EXPECT_DOUBLE_EQ(s.kb[1], 0.05);
    EXPECT_DOUBLE_EQ(s.kb[2], 1.5);
    EXPECT_DOUBLE_EQ(s.kb[3], 14.0);
    EXPECT_EQ(s.conc[4], 4e-3);
    EXPECT_EQ(s.ks[3], 3.0);
}

TEST(ReadExperimentalParameters, ScanAndElectrodeOptions) {
    ExperimentalSettings d;
    d.scan = ScanKind::Cyclic;
    d.electrode = Electrode::Cylindrical;
    AppState s = readDialog(d);
    EXPECT_EQ(s.scanCycles, 1.0);
    EXPECT_EQ(s.geometry, 3);
    d.electrode = Electrode::Spherical;
    s = readDialog(d);
    EXPECT_EQ(s.geometry, 2);
    d.electrode = Electrode::Disk;
    s = readDialog(d);
    EXPECT_EQ(s.geometry, 4);
}

TEST(ReadExperimentalParameters, UnusedRowWithZeroKeqIsNoFault) {
    ExperimentalSettings d;
    d.Keq = {"", "0", "0", "abc"};
    const AppState s = readDialog(d);  // mechanism 1 uses no homogeneous reaction
    EXPECT_EQ(s.kb[1], 0.0);
    EXPECT_EQ(s.kb[3], 0.0);
}

struct RefusalCase {
    const char* name;
    ExperimentalSettings dialog;
    int mechanism;
    const char* field;  // the message must name it
};

ExperimentalSettings with(void (*edit)(ExperimentalSettings&)) {
    ExperimentalSettings d;
    edit(d);
    return d;
}

class ExperimentalRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ExperimentalRefusal, NamesTheFieldAndLeavesTheStateAlone) {
    AppState s;
    readTechniqueAndMechanism(MechanismSettings{Technique::LSV, GetParam().mechanism, 1}, s);
    ASSERT_FALSE(readExperimentalParameters(ExperimentalSettings{}, s, '.').has_value());
    const AppState before = s;
    const Verdict verdict = readExperimentalParameters(GetParam().dialog, s, '.');
    ASSERT_TRUE(verdict.has_value());
    EXPECT_NE(verdict->message.find(GetParam().field), std::string::npos) << verdict->message;
    EXPECT_EQ(testing::firstDifference(s, before), "");
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ExperimentalRefusal,
    ::testing::Values(
        RefusalCase{"stepNotANumber", with([](auto& d) { d.Estep = "abc"; }), 1, "E step (V)"},
        RefusalCase{"stepEmpty", with([](auto& d) { d.Estep = ""; }), 1, "E step (V)"},
        RefusalCase{"stepWithUnit", with([](auto& d) { d.Estep = "0.005 V"; }), 1, "E step (V)"},
        RefusalCase{"rateNotANumber", with([](auto& d) { d.V = "fast"; }), 1, "v (V/s)"},
        RefusalCase{"electronsBeyond16Bits", with([](auto& d) { d.NEL[2] = "40000"; }), 1, "n of reaction 2"},
        RefusalCase{"startOverflows", with([](auto& d) { d.Estart = "1e999"; }), 1, "E start (V)"},
        RefusalCase{"concentrationOverflows", with([](auto& d) { d.C[3] = "-1e400"; }), 1,
                    "C (M) of species C"},
        RefusalCase{"usedKeqZero", with([](auto& d) { d.Keq[1] = "0"; }), 6, "Keq of homogeneous reaction 1"},
        RefusalCase{"secondKeqOfMechanism12", with([](auto& d) { d.Keq[2] = "x"; }), 12,
                    "Keq of homogeneous reaction 2"},
        RefusalCase{"keqTooSmall", with([](auto& d) {
                        d.kf[1] = "1e10";
                        d.Keq[1] = "1e-300";
                    }),
                    4, "Keq of homogeneous reaction 1"},
        RefusalCase{"alphaAboveOne", with([](auto& d) { d.alph[1] = "5"; }), 1, "alpha of reaction 1"},
        RefusalCase{"alphaNegative", with([](auto& d) { d.alph[1] = "-5"; }), 1, "alpha of reaction 1"},
        RefusalCase{"alphaOfTheSecondTransfer", with([](auto& d) { d.alph[2] = "1.01"; }), 2,
                    "alpha of reaction 2"}),
    [](const auto& p) { return std::string(p.param.name); });

// A transfer coefficient is a share from 0 to 1, both ends included; a row the mechanism does
// not use is not read for the run.
TEST(ReadExperimentalParameters, AlphaFromZeroToOneAndUnusedRowsAreNoFault) {
    ExperimentalSettings d;
    d.alph = {"", "0", "1", "7"};
    AppState s;
    readTechniqueAndMechanism(MechanismSettings{Technique::LSV, 2, 1}, s);
    ASSERT_FALSE(readExperimentalParameters(d, s, '.').has_value());
    EXPECT_EQ(s.alpha[1], 0.0);
    EXPECT_EQ(s.alpha[2], 1.0);
}

}  // namespace
}  // namespace ondrel
