// Written mechanisms: the steps read from text, the parameters by name, the mechanism file and the
// built-in mechanisms as texts.
#include "params/mechanism_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel {
namespace {

// Species are listed in the order the text first names them, and electronTransfers counts the
// steps of that kind.
struct GoodText {
    const char* text;
    std::vector<std::string> species;
    int electronTransfers;
    const char* asWritten;  // mechanismText of the result
};

class GoodMechanismText : public ::testing::TestWithParam<GoodText> {};

TEST_P(GoodMechanismText, ReadsSpeciesStepsAndWritesTheSameSteps) {
    const GoodText& c = GetParam();
    ReactionScheme scheme;
    // A false result from readMechanismText means the text was read; a refusal would come back as
    // a true value.
    ASSERT_FALSE(readMechanismText(c.text, scheme)) << c.text;
    std::vector<std::string> names;
    for (const SchemeSpecies& s : scheme.species) names.push_back(s.name);
    EXPECT_EQ(names, c.species);
    int transfers = 0;
    // Each electron-transfer step adds one, as the comparison converts to 0 or 1.
    for (const SchemeStep& s : scheme.steps) transfers += s.kind == StepKind::ElectronTransfer;
    EXPECT_EQ(transfers, c.electronTransfers);
    EXPECT_EQ(mechanismText(scheme), c.asWritten);
    // Reading the written text back must give the same text again, so mechanismText's output is
    // itself a valid input that reads to the same steps.
    ReactionScheme again;
    ASSERT_FALSE(readMechanismText(mechanismText(scheme), again));
    EXPECT_EQ(mechanismText(again), c.asWritten);
}

// The cases trace the normal form: spacing is added around '+', '=' and '->'; a line break
// separates steps as ';' does; "2 Fc_red" is written "2Fc_red"; "B + B" becomes "2B"; an empty
// step between ";;" is dropped; "Fc=2e+Fc_ox" moves the electrons after the species.
INSTANTIATE_TEST_SUITE_P(
    MechanismText, GoodMechanismText,
    ::testing::Values(GoodText{"A + e = B", {"A", "B"}, 1, "A + e = B"},
                      GoodText{"A+2e=B;B->C", {"A", "B", "C"}, 1, "A + 2e = B; B -> C"},
                      GoodText{"A + e = B\nB + Z -> A + Y", {"A", "B", "Z", "Y"}, 1, "A + e = B; B + Z -> A + Y"},
                      GoodText{"Fc + e = Fc_red; 2 Fc_red = H2O2", {"Fc", "Fc_red", "H2O2"}, 1,
                               "Fc + e = Fc_red; 2Fc_red = H2O2"},
                      GoodText{"A + e = B; A = C; B = D; C + e = D", {"A", "B", "C", "D"}, 2,
                               "A + e = B; A = C; B = D; C + e = D"},
                      GoodText{"  A + e = B ;; B + B -> C  ", {"A", "B", "C"}, 1, "A + e = B; 2B -> C"},
                      GoodText{"A = B + e", {"A", "B"}, 1, "A = B + e"},
                      GoodText{"Fc=2e+Fc_ox; Fc_ox + e = X", {"Fc", "Fc_ox", "X"}, 2,
                               "Fc = Fc_ox + 2e; Fc_ox + e = X"}));

// An electron transfer reads as written: electrons on the left, a reduction; on the right, an
// oxidation.
TEST(MechanismText, ElectronsOnTheRightWriteAnOxidation) {
    ReactionScheme scheme;
    // Step 2 has its electrons on the right, so it reads as an oxidation of C giving D with two
    // electrons.
    ASSERT_FALSE(readMechanismText("A + e = B; C = D + 2e", scheme));
    EXPECT_FALSE(scheme.steps[0].oxidation);
    EXPECT_TRUE(scheme.steps[1].oxidation);
    EXPECT_EQ(scheme.steps[1].electrons, 2);
    // The species entries of a side are indices into scheme.species, converted to size_t before
    // indexing.
    EXPECT_EQ(scheme.species[static_cast<std::size_t>(scheme.steps[1].left[0].species)].name, "C");
    EXPECT_EQ(scheme.species[static_cast<std::size_t>(scheme.steps[1].right[0].species)].name, "D");
}

TEST(MechanismText, RateLawCountsAndDefaults) {
    ReactionScheme scheme;
    // Species are A, B, C, Z, Y in order of first appearance, and step 2 is the dimerisation of B.
    ASSERT_FALSE(readMechanismText("A + e = B; 2B = C; B + Z -> A + Y", scheme));
    // Only the first species written gets a bulk concentration by default, 1e-3; the others start
    // at zero, and every species gets the same D.
    EXPECT_EQ(scheme.species[0].bulk, 1e-3);  // the first species written
    EXPECT_EQ(scheme.species[1].bulk, 0.0);
    EXPECT_EQ(scheme.species[2].D, 1e-5);
    const SchemeStep& dimer = scheme.steps[1];
    ASSERT_EQ(dimer.left.size(), 1u);
    // "2B" is stored as one reactant with a count of 2, not as two entries.
    EXPECT_EQ(dimer.left[0].count, 2);
    EXPECT_TRUE(dimer.reversible);
    EXPECT_FALSE(scheme.steps[2].reversible);
    EXPECT_EQ(scheme.steps[2].left.size(), 2u);
    // A reversible step keeps K = kf/kb when kf changes; kb typed keeps kb.
    ASSERT_FALSE(setSchemeParameter(scheme, "K.2", 4.0));
    // With K.2 set to 4, setting kf.2 to 8 gives kb = 8 / 4 = 2.
    ASSERT_FALSE(setSchemeParameter(scheme, "kf.2", 8.0));
    EXPECT_EQ(scheme.steps[1].kb, 2.0);
    ASSERT_FALSE(setSchemeParameter(scheme, "kb.2", 1.0));
    // Once kb.2 has been typed as 1, the new kf.2 of 5 leaves kb alone and K becomes 5 / 1 = 5.
    ASSERT_FALSE(setSchemeParameter(scheme, "kf.2", 5.0));
    EXPECT_EQ(scheme.steps[1].kb, 1.0);
    EXPECT_EQ(*schemeParameter(scheme, "K.2"), 5.0);
    // The forward-only step 3 keeps a kb of zero.
    EXPECT_EQ(scheme.steps[2].kb, 0.0);
}

TEST(MechanismText, ParametersCarryUnitsOfTheirOrder) {
    ReactionScheme scheme;
    // Step 1 is an electron transfer, step 2 a forward-only first-order step and step 3 a
    // reversible dimerisation.
    ASSERT_FALSE(readMechanismText("A + e = B; B -> C; 2B = D", scheme));
    std::vector<std::string> names, units;
    for (const SchemeParameter& p : schemeParameters(scheme)) {
        names.push_back(p.name);
        units.push_back(p.unit);
    }
    // For each species in order, D then C; then per step, E0, ks and alpha for the electron
    // transfer, kf alone for the forward-only step, and kf with K, not kb, for the reversible one.
    EXPECT_EQ(names, (std::vector<std::string>{"D.A", "C.A", "D.B", "C.B", "D.C", "C.C", "D.D", "C.D", "E0.1", "ks.1",
                                               "alpha.1", "kf.2", "kf.3", "K.3"}));
    // Index 11 is kf.2, a first-order rate; index 12 is kf.3, the second-order dimerisation rate,
    // in its per-molar unit.
    EXPECT_EQ(units[11], "1/s");
    EXPECT_EQ(units[12], "1/(M\xC2\xB7s)");
}

// name becomes the test's suffix, so each refusal is reported under its own name.
struct BadText {
    const char* name;
    const char* text;
    const char* message;
};

class BadMechanismText : public ::testing::TestWithParam<BadText> {};

// The scheme is first read from a valid text, so the test can show that a refused text leaves it
// exactly as it was.
TEST_P(BadMechanismText, RefusesNamingStepAndReasonAndKeepsTheScheme) {
    const BadText& c = GetParam();
    ReactionScheme scheme;
    ASSERT_FALSE(readMechanismText("X + e = Y", scheme));
    const auto refusal = readMechanismText(c.text, scheme);
    ASSERT_TRUE(refusal) << c.text;
    EXPECT_EQ(refusal->message, c.message);
    EXPECT_EQ(mechanismText(scheme), "X + e = Y");
}

// Steps are numbered from 1 and quoted trimmed, so "A + e = " is quoted "A + e ="; in
// TooManySpecies step k brings in the (k+1)th letter, so the 17th species, Q, arrives at step 16;
// TooManySteps has 17 steps and is refused for the whole mechanism, not at one step.
INSTANTIATE_TEST_SUITE_P(
    MechanismText, BadMechanismText,
    ::testing::Values(
        BadText{"NoArrow", "A + e = B; B C", "Step 2 (B C): no '=' or '->' between the reactants and the products."},
        BadText{"BadName", "A + e = B; B -> 3$", "Step 2 (B -> 3$): \"3$\" is not a species: a name is a letter "
                                                   "followed by letters, digits or _, after an optional count."},
        BadText{"BothSides", "A + e = B; B + C -> B + D", "Step 2 (B + C -> B + D): B stands on both sides."},
        BadText{"ChangesNothing", "A + e = B; B + C = C + B",
                "Step 2 (B + C = C + B): the step changes nothing; its two sides are the same."},
        BadText{"ThreeReactants", "A + e = B; B + C + D -> E",
                "Step 2 (B + C + D -> E): more than two reactants; a step takes at most two molecules a side."},
        BadText{"TwoDimers", "A + e = B; 2B + C -> E",
                "Step 2 (2B + C -> E): more than two reactants; a step takes at most two molecules a side."},
        BadText{"TransferTwice", "A + e = B; B = C; B + e = A",
                "Step 3 (B + e = A): an electron transfer between B and A is already Step 1 (A + e = B)."},
        BadText{"ElectronsOnBothSides", "A + e = B + e",
                "Step 1 (A + e = B + e): electrons stand on both sides; write them on one, as in A + e = B (a "
                "reduction) or B = A + e (an oxidation)."},
        BadText{"OxidationTwice", "A = B + e; B + e = A",
                "Step 2 (B + e = A): an electron transfer between B and A is already Step 1 (A = B + e)."},
        BadText{"TransferForwardOnly", "A + e -> B",
                "Step 1 (A + e -> B): an electron transfer is written with '=', as in A + e = B."},
        BadText{"TransferOfTwo", "A + B + e = C",
                "Step 1 (A + B + e = C): an electron transfer takes one species a side, as in A + 2e = B."},
        BadText{"EmptySide", "A + e = ", "Step 1 (A + e =): a side lacks a species (write e.g. A + e = B, B -> C)."},
        BadText{"TwoArrows", "A = B = C", "Step 1 (A = B = C): more than one '=' or '->'."},
        BadText{"Nothing", " ; ", "Mechanism: no step is written (write e.g. A + e = B; B -> C)."},
        BadText{"TooManySpecies",
                "A + e = B; B -> C; C -> D; D -> E; E -> F; F -> G; G -> H; H -> I; I -> J; J -> K; K -> L; L -> M; "
                "M -> N; N -> O; O -> P; P -> Q",
                "Step 16 (P -> Q): the mechanism has more than 16 species, the most the engine takes."},
        BadText{"TooManySteps",
                "A + e = B; B = A1; B = A2; B = A3; B = A4; B = A5; B = A6; B = A7; B = A8; B = A9; B = A10; "
                "B = A11; B = A12; B = A13; B = A14; B = A15; B = A16",
                "Mechanism: 17 steps; the engine takes at most 16."}),
    [](const ::testing::TestParamInfo<BadText>& p) { return std::string(p.param.name); });

struct BadParameter {
    const char* name;
    double value;
    const char* message;
};

class BadSchemeParameter : public ::testing::TestWithParam<BadParameter> {};

// The scheme has an electron transfer as step 1, a forward-only step 2 and a reversible step 3,
// which the parameter names below refer to.
TEST_P(BadSchemeParameter, RefusesNamingTheParameterAndKeepsTheValues) {
    const BadParameter& c = GetParam();
    ReactionScheme scheme;
    ASSERT_FALSE(readMechanismText("A + e = B; B -> C; C = D", scheme));
    // Every value is taken before the refused set, so the loop at the end can show that none
    // changed.
    const std::vector<SchemeParameter> before = schemeParameters(scheme);
    const auto refusal = setSchemeParameter(scheme, c.name, c.value);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, c.message);
    const std::vector<SchemeParameter> after = schemeParameters(scheme);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].value, before[i].value) << after[i].name;
}

// alpha.1 = 1 is refused, so 1 itself lies outside the allowed range; kb.2 is refused because step
// 2 runs forward only, and kf.4 because the mechanism has three steps.
INSTANTIATE_TEST_SUITE_P(
    MechanismText, BadSchemeParameter,
    ::testing::Values(
        BadParameter{"D.A", 0.0, "D.A: must be greater than 0; every species diffuses."},
        BadParameter{"C.B", -1e-3, "C.B: must not be negative."},
        BadParameter{"C.Q", 1e-3, "C.Q: the mechanism has no species Q."},
        BadParameter{"kf.2", -1.0, "kf.2: must not be negative."},
        BadParameter{"kb.3", -1.0, "kb.3: must not be negative."},
        BadParameter{"K.3", 0.0, "K.3: must be greater than 0."},
        BadParameter{"ks.1", -1.0, "ks.1: must not be negative."},
        BadParameter{"alpha.1", 1.0, "alpha.1: must lie between 0 and 1."},
        BadParameter{"kf.1", 1.0, "kf.1: Step 1 (A + e = B) is an electron transfer; it takes E0.1, ks.1 and alpha.1."},
        BadParameter{"E0.2", 0.1, "E0.2: Step 2 (B -> C) is a chemical step; it takes kf.2."},
        BadParameter{"kb.2", 1.0, "kb.2: Step 2 (B -> C) runs forward only; write '=' for a reversible step."},
        BadParameter{"kf.4", 1.0, "kf.4: the mechanism has no step 4 (it has 3)."},
        BadParameter{"Kq.1", 1.0,
                     "Kq.1: not a parameter of a written mechanism (D.X, C.X, E0.k, ks.k, alpha.k, kf.k, kb.k, K.k)."}));

TEST(MechanismText, NewTextKeepsTheParametersThatStillMeanTheSame) {
    ReactionScheme scheme;
    ASSERT_FALSE(readMechanismText("A + e = B; B -> C", scheme));
    ASSERT_FALSE(setSchemeParameter(scheme, "D.B", 2e-5));
    ASSERT_FALSE(setSchemeParameter(scheme, "kf.2", 30.0));
    ASSERT_FALSE(setSchemeParameter(scheme, "E0.1", 0.2));
    ReactionScheme next;
    // The old scheme, passed as the third argument, supplies the values of names the new text
    // still has.
    ASSERT_FALSE(readMechanismText("A + e = B; B -> D; D + e = E", next, &scheme));
    EXPECT_EQ(*schemeParameter(next, "D.B"), 2e-5);
    // kf.2 is kept although step 2 now gives D instead of C.
    EXPECT_EQ(*schemeParameter(next, "kf.2"), 30.0);
    EXPECT_EQ(*schemeParameter(next, "E0.1"), 0.2);
    // E0.3 belongs to a step that did not exist before, so it gets 0.0.
    EXPECT_EQ(*schemeParameter(next, "E0.3"), 0.0);
}

TEST(MechanismFile, WritesEveryParameterAndReadsItBack) {
    ReactionScheme scheme;
    ASSERT_FALSE(readMechanismText("A + e = B; A = C; B = D; C + e = D", scheme));
    // A value with nine significant digits must come back equal, so the file must keep every digit
    // of the value.
    ASSERT_FALSE(setSchemeParameter(scheme, "E0.1", -0.123456789));
    ASSERT_FALSE(setSchemeParameter(scheme, "kb.2", 7e-3));
    ASSERT_FALSE(setSchemeParameter(scheme, "C.D", 2.5e-4));
    // The flag is set to false so the round trip shows the file carries it.
    scheme.equilibrate = false;
    ReactionScheme back;
    ASSERT_FALSE(readMechanismFile(writeMechanismFile(scheme), back));
    EXPECT_EQ(mechanismText(back), mechanismText(scheme));
    EXPECT_FALSE(back.equilibrate);
    const auto a = schemeParameters(scheme);
    const auto b = schemeParameters(back);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].value, b[i].value) << a[i].name;
        EXPECT_EQ(a[i].untypedConstant, b[i].untypedConstant) << a[i].name;
    }
}

// Lines are counted from 1, with comment and blank lines included, and each parameter line must
// come after all the step lines.
TEST(MechanismFile, RefusesMalformedLinesWithTheLineAndReason) {
    const struct {
        const char* content;
        const char* message;
    } cases[] = {
        {"step A + e = B\nE0.1 = zero\n", "Line 2: E0.1: \"zero\" is not a number."},
        {"# mine\nstep A + e = B\nstep B => C\n",
         "Line 3: Step 2 (B => C): \"> C\" is not a species: a name is a letter followed by letters, digits or _, "
         "after an optional count."},
        {"step A + e = B\nkf.1 = 3\n",
         "Line 2: kf.1: Step 1 (A + e = B) is an electron transfer; it takes E0.1, ks.1 and alpha.1."},
        {"step A + e = B\nD.A 3\n", "Line 2: neither a step (\"step A + e = B\") nor a setting (\"NAME = VALUE\")."},
        {"step A + e = B\nC.A = 1e-3\nstep B -> C\n", "Line 3: the steps come before the parameters."},
        {"step A + e = B\nequilibrate = maybe\n", "Line 2: equilibrate is on or off."},
        // The line feed that ends the last line starts no line of its own.
        {"# nothing\n", "Line 1: the file has no step (\"step A + e = B\")."},
        {"# nothing", "Line 1: the file has no step (\"step A + e = B\")."},
        {"", "Line 1: the file has no step (\"step A + e = B\")."},
        {"step A + e = B\n\nD.A = -1\n\n", "Line 3: D.A: must be greater than 0; every species diffuses."},
        // A step that reads alone but not beside the others: its line, and no second prefix.
        {"# two\nstep A + e = B\n\nstep B + e = A\n",
         "Line 4: Step 2 (B + e = A): an electron transfer between B and A is already Step 1 (A + e = B)."},
        {"step A1 -> A2\nstep A2 -> A3\nstep A3 -> A4\nstep A4 -> A5\nstep A5 -> A6\nstep A6 -> A7\n"
         "step A7 -> A8\nstep A8 -> A9\nstep A9 -> A10\nstep A10 -> A11\nstep A11 -> A12\nstep A12 -> A13\n"
         "step A13 -> A14\nstep A14 -> A15\nstep A15 -> A16\nstep A16 -> A17\nstep A17 -> A18\n",
         "Line 17: Step 17 (A17 -> A18): the engine takes at most 16 steps."},
    };
    // Each case starts from a read scheme so that a refused file can be shown to leave it
    // unchanged.
    for (const auto& c : cases) {
        ReactionScheme scheme;
        ASSERT_FALSE(readMechanismText("X + e = Y", scheme));
        const auto refusal = readMechanismFile(c.content, scheme);
        ASSERT_TRUE(refusal) << c.content;
        EXPECT_EQ(refusal->message, c.message);
        EXPECT_EQ(mechanismText(scheme), "X + e = Y");
    }
}

// A byte-order mark, as editors on Windows write before UTF-8 text, is no part of the first line.
TEST(MechanismFile, ReadsAFileThatBeginsWithAByteOrderMark) {
    for (const char* content :
         {"\xEF\xBB\xBFstep A + e = B\nE0.1 = 0.2\n", "\xEF\xBB\xBF# mine\nstep A + e = B\nE0.1 = 0.2"}) {
        ReactionScheme scheme;
        const Verdict v = readMechanismFile(content, scheme);
        // The streamed message is evaluated only when the assertion fails, and only then does v
        // hold a refusal to read from.
        ASSERT_FALSE(v) << v->message;
        EXPECT_EQ(mechanismText(scheme), "A + e = B");
        EXPECT_EQ(*schemeParameter(scheme, "E0.1"), 0.2);
    }
    // Only at the start: elsewhere it is text like any other.
    ReactionScheme scheme;
    // The literal is split after the mark's last escape because a hex escape takes every hex digit
    // that follows, and 'E' would otherwise be read into it.
    const Verdict v = readMechanismFile("step A + e = B\n\xEF\xBB\xBF" "E0.1 = 0.2\n", scheme);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->message.rfind("Line 2: ", 0), 0u) << v->message;
}

// Each built-in "A + ne = B" runs the way the run drives it: written as the reduction for a run
// towards negative potentials, as the oxidation of A for one towards positive potentials.
TEST(BuiltinMechanismText, EachBuiltinIsItsTextForTheRunsDirection) {
    // The arrays are indexed by mechanism number from 1 to 12; index 0 is unused.
    const char* const upwards[13] = {"",
                                     "A = B + 2e",
                                     "A = B + 2e; B = C + e",
                                     "A = B + 2e; B = C + e; C = D + e",
                                     "A = B; B = C + 2e",
                                     "2A = B; B = C + 2e",
                                     "A = B + 2e; B = C",
                                     "A = B + 2e; 2B = C",
                                     "A = B + 2e; B -> A",
                                     "A = B + 2e; 2B -> A",
                                     "A = B + 2e; B = C; C = D + e",
                                     "A = B + 2e; B = D; C = D + e",
                                     "A = B + 2e; B = D; C = D + e; D -> A"};
    // Each text is the same mechanism as its upward counterpart, with every electron transfer
    // written as a reduction.
    const char* const downwards[13] = {"",
                                      "A + 2e = B",
                                      "A + 2e = B; B + e = C",
                                      "A + 2e = B; B + e = C; C + e = D",
                                      "A = B; B + 2e = C",
                                      "2A = B; B + 2e = C",
                                      "A + 2e = B; B = C",
                                      "A + 2e = B; 2B = C",
                                      "A + 2e = B; B -> A",
                                      "A + 2e = B; 2B -> A",
                                      "A + 2e = B; B = C; C + e = D",
                                      "A + 2e = B; B = D; C + e = D",
                                      "A + 2e = B; B = D; C + e = D; D -> A"};
    for (int m = 1; m <= 12; ++m) {
        RunParameters p;
        p.mechanismIndex = static_cast<Int16>(m);
        // These arrays are indexed from 1, so nElectrons[1] = 2 gives the "2e" of each first step.
        p.nElectrons = {0, 2, 1, 1, 1, 1};
        p.kf = {0, 10, 20, 0, 0};
        // kb entries are zeroed for mechanisms 8, 9 and 12, the ones whose texts carry a
        // forward-only '->' step.
        p.kb = {0, 4, (m == 8 || m == 9 || m == 12) ? 0.0 : 6.0, 0, 0};
        if (m == 8 || m == 9) p.kb[1] = 0.0;
        p.diffCoef = {0, 1e-5, 2e-5, 3e-5, 4e-5, 0};
        p.conc = {0, 1e-3, 2e-3, 3e-3, 4e-3, 0};
        p.E0 = {0, 0.1, 0.2, 0.3, 0, 0};
        // A negative second argument gives the downward run; the call below with 1.0 gives the
        // upward one.
        const ReactionScheme s = builtinScheme(p, -1.0);
        EXPECT_EQ(mechanismText(s), downwards[m]) << m;
        EXPECT_FALSE(s.equilibrate);
        const ReactionScheme up = builtinScheme(p, 1.0);
        EXPECT_EQ(mechanismText(up), upwards[m]) << m;
        // The same names and values either way.
        const std::vector<SchemeParameter> a = schemeParameters(s);
        const std::vector<SchemeParameter> b = schemeParameters(up);
        ASSERT_EQ(a.size(), b.size()) << m;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].name, b[i].name) << m;
            EXPECT_EQ(a[i].value, b[i].value) << m << " " << a[i].name;
        }
        for (const SchemeSpecies& x : s.species) {
            // The species' first letter picks its array entry, 'A' giving index 1; so C takes
            // diffCoef[3] = 3e-5 and conc[3] = 3e-3.
            EXPECT_EQ(x.D, p.diffCoef[static_cast<std::size_t>(x.name[0] - 'A' + 1)]) << m << x.name;
            EXPECT_EQ(x.bulk, p.conc[static_cast<std::size_t>(x.name[0] - 'A' + 1)]) << m << x.name;
        }
    }
    // The dimerisation's back reaction: the built-in one splits the dimer at kb·[Y]/2.
    RunParameters p;
    // Mechanism 7 ends in the reversible dimerisation 2B = C, so steps[1] is that step.
    p.mechanismIndex = 7;
    p.nElectrons = {0, 1, 1, 1, 1, 1};
    p.kf = {0, 10, 0, 0, 0};
    p.kb = {0, 4, 0, 0, 0};
    const ReactionScheme s = builtinScheme(p, -1.0);
    EXPECT_EQ(s.steps[1].kf, 10.0);
    // The built-in kb of 4 appears in the scheme halved, as 2.0.
    EXPECT_EQ(s.steps[1].kb, 2.0);
}

}  // namespace
}  // namespace ondrel
