// File > Save Session and Open Session as commands: what opening restores, and what a refusal leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "app/cli/cli.h"
#include "app/cli_support.h"
#include "app/commands.h"
#include "files/temp_dir.h"
#include "params/settings_fields.h"
#include "support/fakes.h"
#include "support/state_compare.h"

namespace ondrel {
namespace {

using testing::FakeDesk;
using testing::TempDir;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Curve `k` of `a` and curve `l` of `b` hold the same points, bit for bit.
::testing::AssertionResult sameCurve(const AppState& a, int k, const AppState& b, int l) {
    const CurveRecord& x = a.record(k);
    const CurveRecord& y = b.record(l);
    if (x.firstPoint != y.firstPoint || x.lastPoint != y.lastPoint)
        return ::testing::AssertionFailure() << "points " << x.firstPoint << ".." << x.lastPoint
                                             << " against " << y.firstPoint << ".." << y.lastPoint;
    for (int i = x.firstPoint; i <= x.lastPoint; ++i)
        if (!sameBits(a.X(i, k), b.X(i, l)) || !sameBits(a.Y(i, k), b.Y(i, l)))
            return ::testing::AssertionFailure()
                   << "point " << i << ": " << a.Y(i, k) << " against " << b.Y(i, l);
    return ::testing::AssertionSuccess();
}

// Two simulated curves under different mechanisms, rates, temperatures and electrodes, saved.
struct Saved {
    TempDir dir;
    FakeDesk d;
    std::string path;
    Saved() : path(dir.file("work.ondrel")) {
        d.dialogs.opt.overlap = true;
        d.dialogs.exp.scan = ScanKind::Cyclic;
        d.dialogs.exp.Eze[1] = "0.013";
        EXPECT_TRUE(simulate(d.desk));
        d.dialogs.mech.lsvMechanism = 6;
        d.dialogs.exp.V = "0.37";
        d.dialogs.exp.kf[1] = "10";
        d.dialogs.exp.txttemp = "31.7";
        d.dialogs.exp.electrode = Electrode::Spherical;
        d.dialogs.exp.Noise = "0.5";
        EXPECT_TRUE(simulate(d.desk));
        d.files.answers = {path};
        EXPECT_TRUE(saveSession(d.desk));
        EXPECT_TRUE(d.messages.messages.empty());
    }
};

TEST(SessionCommands, OpeningRestoresTheCurvesTheDialogsAndTheResultLinesAndPlots) {
    Saved s;
    FakeDesk o;
    o.files.answers = {s.path};
    ASSERT_TRUE(openSession(o.desk));
    ASSERT_TRUE(o.messages.messages.empty()) << o.messages.messages.front();
    EXPECT_EQ(o.state.curveCount, 2);
    EXPECT_EQ(o.state.currentCurve, 2);
    EXPECT_TRUE(sameCurve(s.d.state, 1, o.state, 1));
    EXPECT_TRUE(sameCurve(s.d.state, 2, o.state, 2));
    EXPECT_EQ(settingsTexts(o.dialogs.exp, o.dialogs.mech), settingsTexts(s.d.dialogs.exp, s.d.dialogs.mech));
    EXPECT_TRUE(o.dialogs.opt.overlap);
    EXPECT_EQ(o.result.lines, s.d.result.lines);
    EXPECT_EQ(o.files.patterns, std::vector<std::string>{"*.ondrel"});
    EXPECT_EQ(o.workspace.plots, 1);
    EXPECT_TRUE(o.workspace.menusEnabled);
}

// Simulate right after opening makes the last curve again; with a curve's own texts in the
// dialogs, that curve. Noise included: it is seeded by the run itself.
TEST(SessionCommands, SimulateAfterOpeningReproducesTheStoredCurvesBitForBit) {
    Saved s;
    {
        FakeDesk o;
        o.files.answers = {s.path};
        ASSERT_TRUE(openSession(o.desk));
        ASSERT_TRUE(simulate(o.desk));
        ASSERT_EQ(o.state.curveCount, 3);
        EXPECT_TRUE(sameCurve(s.d.state, 2, o.state, 3));
    }
    for (int k = 1; k <= 2; ++k) {
        FakeDesk o;
        o.files.answers = {s.path};
        ASSERT_TRUE(openSession(o.desk));
        ASSERT_FALSE(applySettingsTexts(o.state.record(k).dialogs, o.dialogs.exp, o.dialogs.mech, "curve"));
        ASSERT_TRUE(simulate(o.desk));
        EXPECT_TRUE(sameCurve(s.d.state, k, o.state, 3)) << "curve " << k;
    }
}

TEST(SessionCommands, ARefusedFileChangesNothing) {
    Saved s;
    TempDir dir;
    const std::string bad = dir.file("bad.ondrel");
    testing::writeFile(bad, testing::contentsOf(s.path).substr(0, 4000));
    const auto before = std::make_unique<AppState>(s.d.state);
    const auto lines = s.d.result.lines;
    const auto texts = settingsTexts(s.d.dialogs.exp, s.d.dialogs.mech);
    const int plots = s.d.workspace.plots;
    s.d.files.answers = {bad};
    EXPECT_FALSE(openSession(s.d.desk));
    ASSERT_EQ(s.d.messages.messages.size(), 1u);
    EXPECT_EQ(s.d.messages.messages[0].rfind(
                  "Open Session: \"" + bad + "\" is not a session file (parse error at line", 0),
              0u)
        << s.d.messages.messages[0];
    EXPECT_EQ(testing::firstDifference(*before, s.d.state), "");
    EXPECT_EQ(s.d.result.lines, lines);
    EXPECT_EQ(settingsTexts(s.d.dialogs.exp, s.d.dialogs.mech), texts);
    EXPECT_EQ(s.d.workspace.plots, plots);
}

// Saving replaces the file through the program's one way: a link stays a link, the mode stays.
TEST(SessionCommands, SavingKeepsALinkAndTheFilesMode) {
    Saved s;
    TempDir dir;
    const std::string target = dir.file("kept.ondrel");
    const std::string link = dir.file("link.ondrel");
    testing::writeFile(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink(target, link);
    s.d.files.answers = {link};
    ASSERT_TRUE(saveSession(s.d.desk));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testing::contentsOf(target), testing::contentsOf(s.path));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// ondrel-sim: a session saved by one call, opened by the next and saved again, is the same file.
TEST(SessionCommands, TheCommandLineSavesAndOpensTheSameFile) {
    TempDir dir;
    const std::string first = dir.file("first.ondrel");
    const std::string second = dir.file("second.ondrel");
    const auto saved = testing::runCommands(
        {"overlap=on", "scan=cyclic", "simulate", "V=0.2", "simulate", "find-peak", "session-save=" + first});
    ASSERT_EQ(saved.status, kCliDone) << saved.err;
    const auto opened = testing::runCommands({"session-open=" + first, "session-save=" + second});
    ASSERT_EQ(opened.status, kCliDone) << opened.err;
    EXPECT_EQ(testing::contentsOf(second), testing::contentsOf(first));
    // The Result lines of the last command before saving are printed again on opening.
    ASSERT_FALSE(opened.out.empty());
    EXPECT_EQ(opened.out.back(), saved.out.back());
}

// A Result line edited in a session file is printed with its control bytes as \xNN.
TEST(SessionCommands, AResultLineOfTheFileReachesNoTerminalRaw) {
    TempDir dir;
    const std::string file = dir.file("work.ondrel");
    ASSERT_EQ(testing::runCommands({"simulate", "session-save=" + file}).status, kCliDone);
    std::string text = testing::contentsOf(file);
    const std::string line = "\"No. of data = ";
    const auto at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 1, "\\u001b]0;owned\\u0007\\u009b2J");  // JSON escapes: ESC ... BEL, CSI
    testing::writeFile(file, text);
    const auto opened = testing::runCommands({"session-open=" + file});
    ASSERT_EQ(opened.status, kCliDone) << opened.err;
    const auto shown = std::find_if(opened.out.begin(), opened.out.end(), [](const std::string& l) {
        return l.find("owned") != std::string::npos;
    });
    ASSERT_NE(shown, opened.out.end());
    EXPECT_EQ(shown->substr(0, 32), "\\x1B]0;owned\\x07\\xC2\\x9B2JNo. of");
}

// ondrel-sim's commands on a fresh state, with the state they leave.
struct Ran {
    int status = -1;
    std::string err;
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
};
Ran ran(const std::vector<std::string>& args) {
    Ran r;
    std::ostringstream out, err;
    r.status = runCli(args, out, err, nullptr, r.state.get());
    r.err = err.str();
    return r;
}

// Every session the program writes reopens: each technique, electrode, potential program and
// kind of mechanism, and all of them side by side. Opened and saved again, the file is the same
// bytes, so everything it keeps came back exactly; Simulate after opening makes the last curve
// again bit for bit, so the dialogs came back as they were.
TEST(SessionCommands, EverySessionTheProgramWritesReopens) {
    TempDir dir;
    const std::string exported = dir.file("ca.DAT");
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"LSV, a single sweep", {"simulate"}},
        {"LSV, cyclic at a sphere, mechanism 6",
         {"scan=cyclic", "electrode=spherical", "mechanism=6", "kf1=10", "Noise=0.5", "simulate",
          "find-peak"}},
        {"LSV through vertices at a cylinder",
         {"electrode=cylindrical", "vertices=0.3,-0.3,0.2", "simulate"}},
        {"LSV through vertices, thinned",
         {"vertices=0.3,-0.3,0.3", "cycles=3", "Estep=0.0002", "thin=on", "simulate"}},
        {"LSV at a disk", {"electrode=disk", "ARE=7.853982e-7", "simulate"}},
        {"LSV, the explicit engine", {"engine=explicit", "mechanism=2", "simulate"}},
        {"LSV, the implicit engine with Ru and Cdl", {"engine=implicit", "Ru=50", "Cdl=2e-5", "simulate"}},
        {"LSV, a written mechanism", {"mechanism-text=A + e = B; B -> C", "kf.2=3", "C.A=2e-3", "simulate"}},
        {"LSV, a written mechanism through vertices",
         {"mechanism-text=A + e = B; 2B = C", "kf.2=1e3", "equilibrate=off", "vertices=0.3,-0.3,0.3",
          "simulate"}},
        {"LSV, a written mechanism at a disk",
         {"mechanism-text=A + e = B", "electrode=disk", "ARE=7.853982e-7", "simulate"}},
        {"CA, two steps", {"technique=CA", "steps=0.5@0.1,-0.2@0.1", "simulate"}},
        {"CA at a sphere, sampled",
         {"technique=CA", "electrode=spherical", "tsample=0.001", "mechanism=6", "simulate"}},
        {"CA, thinned", {"technique=CA", "steps=0.5@0.1,-0.3@0.1", "tsample=1e-5", "thin=on", "simulate"}},
        {"CA, imported from its export",
         {"technique=CA", "simulate", "export=" + exported, "import=" + exported}},
        {"SWV", {"technique=SWV", "simulate", "find-peak"}},
        {"SWV, the forward current at a cylinder",
         {"technique=SWV", "swv-current=forward", "electrode=cylindrical", "freq=40", "simulate"}},
        {"DPV", {"technique=DPV", "simulate"}},
        {"NPV, two couples", {"technique=NPV", "pulse-mechanism=2", "simulate"}},
        {"PDNPV", {"technique=PDNPV", "simulate"}},
        {"DPV on the engine, mechanism 6",
         {"technique=DPV", "pulse-mechanism=4", "mechanism=6", "kf1=10", "simulate"}},
        // The dialogs as typed, before Simulate reads them: a line break in a value too.
        {"written values that do not read, not yet run",
         {"mechanism-text=A + e = B", "kf.1=3", "E0.1=0.1\n2\n", "C.A=\n"}},
        {"every technique side by side",
         {"overlap=on", "scan=cyclic", "simulate", "technique=CA", "simulate", "technique=SWV", "simulate",
          "technique=NPV", "simulate", "technique=PDNPV", "simulate", "find-peak"}},
    };
    for (const Case& c : cases) {
        const std::string first = dir.file("first.ondrel");
        const std::string second = dir.file("second.ondrel");
        std::vector<std::string> args = c.args;
        args.push_back("session-save=" + first);
        const Ran saved = ran(args);
        ASSERT_EQ(saved.status, kCliDone) << c.name << ": " << saved.err;

        const Ran opened = ran({"session-open=" + first, "session-save=" + second});
        ASSERT_EQ(opened.status, kCliDone) << c.name << ": " << opened.err;
        EXPECT_EQ(testing::contentsOf(second), testing::contentsOf(first)) << c.name;
        const AppState& a = *saved.state;
        ASSERT_EQ(opened.state->curveCount, a.curveCount) << c.name;
        for (int k = 1; k <= a.curveCount; ++k)
            EXPECT_TRUE(sameCurve(a, k, *opened.state, k)) << c.name << ", curve " << k;

        // Simulate makes no measurement again.
        if (a.curveCount == 0 || a.record(a.currentCurve).imported) continue;
        const Ran again = ran({"session-open=" + first, "simulate"});
        ASSERT_EQ(again.status, kCliDone) << c.name << ": " << again.err;
        EXPECT_TRUE(sameCurve(a, a.currentCurve, *again.state, again.state->currentCurve)) << c.name;
    }
}

}  // namespace
}  // namespace ondrel
