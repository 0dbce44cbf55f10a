// ondrel-sim with a written mechanism: the text, its parameters by name, the mechanism file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

TEST(CliMechanism, BuiltinMechanismAfterAWrittenOneIsTheBuiltin) {
    const Call builtin = run({"mechanism=1", "simulate", "find-peak"});
    const Call after = run({"mechanism-text=A + e = B; B -> C", "kf.2=100", "mechanism=1", "simulate", "find-peak"});
    ASSERT_EQ(after.status, kCliDone);
    EXPECT_EQ(after.out, builtin.out);
}

}  // namespace
}  // namespace ondrel
