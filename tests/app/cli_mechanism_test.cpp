// ondrel-sim with a written mechanism: the text, its parameters by name, the mechanism file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/cli.h"
#include "cli_support.h"
#include "files/temp_dir.h"

namespace ondrel {
namespace {

using testing::Call;
using testing::TempDir;

Call run(std::vector<std::string> args) { return testing::runCommands(std::move(args)); }

bool printed(const Call& c, const std::string& line) {
    return std::any_of(c.out.begin(), c.out.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; });
}

TEST(CliMechanism, WrittenMechanismRunsWithItsParametersAndSaysWhatItDerived) {
    const Call c = run({"mechanism-text=A + e = B; A = C; B = D; C + e = D", "K.2=1", "K.3=100", "kf.2=1e6",
                        "kf.3=1e6", "Estart=0.5", "Eend=-0.3", "simulate"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    EXPECT_TRUE(printed(c, "Engine = implicit"));
    EXPECT_TRUE(printed(c, "Derived: E0.4 = 0.118315 V, from the cycle of steps 1, 2, 3, 4"));
    EXPECT_TRUE(printed(c, "Equilibrated bulk (M): A = 0.0005, B = 0, C = 0.0005, D = 0"));
    // The bulk kept as typed: no line for it.
    const Call off = run({"mechanism-text=A + e = B; A = C; B = D; C + e = D", "equilibrate=off", "simulate"});
    ASSERT_EQ(off.status, kCliDone) << off.err;
    EXPECT_FALSE(printed(off, "Equilibrated bulk"));
}

// A written step means what it says whichever way the scan runs: the square scheme derives one
// E0.4 = E0.1 + (RT/F)·ln(K.3/K.2) swept either way, and A + e = B with only A in the bulk is
// reduced on the way down and gives no current going up from where A is stable (the first
// sweep's current positive as always).
TEST(CliMechanism, WrittenStepsMeanWhatTheySayEitherWay) {
    for (const auto& [from, to] : {std::pair{"-0.5", "0.3"}, std::pair{"0.5", "-0.3"}}) {
        const Call c = run({"mechanism-text=A + e = B; A = C; B = D; C + e = D", "K.2=1", "K.3=100",
                            std::string("Estart=") + from, std::string("Eend=") + to, "scan=cyclic",
                            "simulate"});
        ASSERT_EQ(c.status, kCliDone) << c.err;
        EXPECT_TRUE(printed(c, "Derived: E0.4 = 0.118315 V, from the cycle of steps 1, 2, 3, 4")) << from;
    }
    // The reversible peak: 0.4463·F·A·C·√(F·v·D/RT) at 1.109 RT/F beyond E°, on the 5 mV grid.
    const double f = 96484.6 / (8.31441 * 298.14);
    const double randlesSevcik = 0.4463 * 96484.6 * 1e-6 * std::sqrt(f * 1e-5);
    const auto peak = [](const Call& c) {
        const auto line = std::find_if(c.out.begin(), c.out.end(),
                                       [](const std::string& l) { return l.rfind("Peak  1 :", 0) == 0; });
        if (line == c.out.end()) return std::pair{0.0, 0.0};
        std::string rest = line->substr(line->find("Ep =") + 4);
        const double E = std::stod(rest);
        return std::pair{E, std::stod(rest.substr(rest.find("Ip =") + 4))};
    };
    const Call down = run({"mechanism-text=A + e = B", "Estart=0.4", "Eend=-0.4", "simulate", "find-peak"});
    ASSERT_EQ(down.status, kCliDone) << down.err;
    EXPECT_NEAR(peak(down).first, -1.109 / f, 0.0026);
    EXPECT_NEAR(peak(down).second, randlesSevcik, 0.01 * randlesSevcik);
    // Going up from 0.3 V, where A is stable: no current worth the name.
    std::ostringstream out, err;
    double largest = -1.0;
    ASSERT_EQ(runCliCommands({"mechanism-text=A + e = B", "Estart=0.3", "Eend=0.7", "simulate"}, out, err,
                             [&](const CliLeft& left) {
                                 largest = 0.0;
                                 for (int i = 1; i <= left.state.pointCount; ++i)
                                     largest = std::max(largest, std::fabs(left.state.Y(i, 1)));
                             }),
              kCliDone)
        << err.str();
    EXPECT_GE(largest, 0.0);
    EXPECT_LT(largest, 1e-3 * randlesSevcik);
    // Written as the oxidation it is going up, the same couple gives the mirror of the way down.
    const Call oxidation = run({"mechanism-text=A = B + e", "Estart=-0.4", "Eend=0.4", "simulate", "find-peak"});
    ASSERT_EQ(oxidation.status, kCliDone) << oxidation.err;
    EXPECT_NEAR(peak(oxidation).first, 1.109 / f, 0.0026);
    EXPECT_NEAR(peak(oxidation).second, randlesSevcik, 0.01 * randlesSevcik);
}

TEST(CliMechanism, BadTextIsBadUsageAndAWrongParameterIsRefused) {
    const Call text = run({"mechanism-text=A + e = B; B + B + C -> D", "simulate"});
    EXPECT_EQ(text.status, kCliBadUsage);
    EXPECT_NE(text.err.find("Step 2 (B + B + C -> D): more than two reactants"), std::string::npos) << text.err;

    const Call step = run({"mechanism-text=A + e = B; B -> C", "kf.3=1", "simulate"});
    EXPECT_EQ(step.status, kCliRefused);
    EXPECT_NE(step.err.find("kf.3: the mechanism has no step 3 (it has 2)."), std::string::npos) << step.err;
    EXPECT_TRUE(step.out.empty());

    // Every constant of the cycle typed: the last one is checked against the others.
    const Call cycle = run({"mechanism-text=A + e = B; A = C; B = D; C + e = D", "E0.1=0", "K.2=1", "K.3=100", "E0.4=0.3",
                            "Estart=0.5", "Eend=-0.3", "simulate"});
    EXPECT_EQ(cycle.status, kCliRefused);
    EXPECT_NE(cycle.err.find("E0.4: 0.3 V contradicts the cycle of steps 1, 2, 3, 4"), std::string::npos)
        << cycle.err;
}

TEST(CliMechanism, MechanismFileGivesTheSameCurve) {
    TempDir dir;
    const std::string file = dir.file("ec.txt");
    const Call written = run({"mechanism-text=A + 2e = B; 2B -> C", "kf.2=1e7", "D.B=7e-6", "save-mechanism=" + file,
                              "simulate", "export=" + dir.file("a.DAT")});
    ASSERT_EQ(written.status, kCliDone) << written.err;
    const Call read = run({"mechanism-file=" + file, "simulate", "export=" + dir.file("b.DAT")});
    ASSERT_EQ(read.status, kCliDone) << read.err;
    EXPECT_EQ(testing::contentsOf(dir.file("a.DAT")), testing::contentsOf(dir.file("b.DAT")));

    testing::writeFile(dir.file("bad.txt"), "step A + e = B\nkf.1 = 2\n");
    const Call bad = run({"mechanism-file=" + dir.file("bad.txt"), "simulate"});
    EXPECT_EQ(bad.status, kCliRefused);
    EXPECT_NE(bad.err.find("Line 2: kf.1: Step 1 (A + e = B) is an electron transfer"), std::string::npos) << bad.err;
}

// Whether any byte that a terminal takes as a control (other than the line feeds that end the
// lines) stands in the text.
bool holdsControlBytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\n') || u == 0x7F;
    });
}

// A step, a name, a value or a path with an escape sequence in it is shown with its control
// bytes as \xNN, wherever it comes from.
TEST(CliMechanism, ControlBytesInAMechanismReachNoTerminal) {
    TempDir dir;
    const std::string title = "\x1B]0;owned\x07";
    const std::string stepFile = dir.file("step.txt");
    testing::writeFile(stepFile, "step A + e = B\x1B[2J\n");
    const std::string nameFile = dir.file("name.txt");
    testing::writeFile(nameFile, "step A + e = B\nkf\x1B[2J.1 = 3\n");
    const std::string valueFile = dir.file("value.txt");
    testing::writeFile(valueFile, "step A + e = B\nE0.1 = \x1B[2J\n");
    const std::string badPath = dir.file("evil" + title + ".txt");
    testing::writeFile(badPath, "E0.1 = 0\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"a written step",
         {"mechanism-text=A + e = B" + title, "simulate"},
         "Step 1 (A + e = B\\x1B]0): \"B\\x1B]0\" is not a species"},
        {"a count",
         {"mechanism-text=0\x1B[2J + e = B", "simulate"},
         "the count of \"0\\x1B[2J\" must be at least 1"},
        {"a step in a file",
         {"mechanism-file=" + stepFile, "simulate"},
         ": Line 1: Step 1 (A + e = B\\x1B[2J): \"B\\x1B[2J\" is not a species"},
        {"a name in a file",
         {"mechanism-file=" + nameFile, "simulate"},
         ": Line 2: kf\\x1B[2J.1: not a parameter of a written mechanism"},
        {"a value in a file",
         {"mechanism-file=" + valueFile, "simulate"},
         ": Line 2: E0.1: \"\\x1B[2J\" is not a number."},
        {"a typed value",
         {"mechanism-text=A + e = B", "E0.1=\x1B[2J", "simulate"},
         "E0.1: \"\\x1B[2J\" is not a number."},
        {"the path of a file",
         {"mechanism-file=" + badPath, "simulate"},
         "Open Mechanism: \"" + dir.file("evil\\x1B]0;owned\\x07.txt") + "\": Line 1: the file has no step"},
    };
    for (const auto& c : cases) {
        const Call call = run(c.args);
        EXPECT_NE(call.status, kCliDone) << c.name;
        EXPECT_FALSE(holdsControlBytes(call.err)) << c.name << ": " << call.err;
        for (const std::string& line : call.out)
            EXPECT_FALSE(holdsControlBytes(line)) << c.name << ": " << line;
        EXPECT_NE(call.err.find(c.says), std::string::npos) << c.name << ": " << call.err;
    }
}

TEST(CliMechanism, BuiltinMechanismAfterAWrittenOneIsTheBuiltin) {
    const Call builtin = run({"mechanism=1", "simulate", "find-peak"});
    const Call after = run({"mechanism-text=A + e = B; B -> C", "kf.2=100", "mechanism=1", "simulate", "find-peak"});
    ASSERT_EQ(after.status, kCliDone);
    EXPECT_EQ(after.out, builtin.out);
}

// fit= takes the written mechanism's names; the fitted values become its typed ones, which
// save-mechanism then writes.
TEST(CliMechanism, FitsAWrittenMechanismsParametersByName) {
    TempDir dir;
    const std::string file = dir.file("fitted.txt");
    const Call c = run({"mechanism-text=A + e = B; B -> C", "kf.2=2", "E0.1=0.02", "scan=cyclic",
                        "Estart=-0.3", "Eend=0.3", "Estep=0.005", "V=0.1", "simulate", "kf.2=0.5", "E0.1=0",
                        "fit=kf.2,E0.1", "save-mechanism=" + file});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    const std::pair<const char*, double> truths[] = {{"kf.2", 2.0}, {"E0.1", 0.02}};
    for (const auto& [name, truth] : truths) {
        const std::string prefix = std::string("Fit ") + name + " = ";
        const auto line = std::find_if(c.out.begin(), c.out.end(),
                                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        ASSERT_NE(line, c.out.end()) << name;
        EXPECT_NEAR(std::stod(line->substr(prefix.size())), truth, 1e-6 * truth) << *line;
    }
    const std::string saved = testing::contentsOf(file);
    EXPECT_NE(saved.find("\nkf.2 = 2  # 1/s\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nE0.1 = 0.02  # V\n"), std::string::npos) << saved;

    const Call unknown = run({"mechanism-text=A + e = B", "simulate", "fit=E0.one"});
    EXPECT_EQ(unknown.status, kCliBadUsage);
    EXPECT_NE(unknown.err.find("or of a written mechanism: D.X, C.X, E0.k"), std::string::npos)
        << unknown.err;
    const Call missing = run({"mechanism-text=A + e = B", "simulate", "fit=kf.2"});
    EXPECT_EQ(missing.status, kCliRefused);
    EXPECT_NE(missing.err.find("Fit kf.2 (kf of step 2): the mechanism of curve 1 does not have it: the "
                               "mechanism has no step 2 (it has 1)."),
              std::string::npos)
        << missing.err;
}

}  // namespace
}  // namespace ondrel
