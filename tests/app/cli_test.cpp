// ondrel-sim: usage, refusals, the streams, and whole series of commands end to end.
#include "app/cli/cli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "files/temp_dir.h"
#include "support/potentiostat_export.h"

namespace ondrel {
namespace {

using testing::Call;
using testing::countStarting;
using testing::TempDir;

Call run(std::vector<std::string> args) { return testing::runCommands(std::move(args)); }

TEST(Cli, HelpListsEveryCommandWithAnExample) {
    const Call c = run({"--help"});
    EXPECT_EQ(c.status, kCliDone);
    std::string help;
    for (const auto& l : c.out) help += l + "\n";
    const char* commands[] = {"scan=",
                              "electrode=",
                              "technique=",
                              "mechanism=",
                              "pulse-mechanism=",
                              "overlap=",
                              "linestyle=",
                              "xaxis=",
                              "yaxis=",
                              "simulate",
                              "plot",
                              "next-curve",
                              "find-peak",
                              "derivative",
                              "integral",
                              "semi-derivative",
                              "semi-integral",
                              "export=",
                              "import=",
                              "save=",
                              "columns=",
                              "cycle=",
                              "current=",
                              "NAME=TEXT"};
    for (const char* command : commands) {
        const auto at = help.find(std::string("\n  ") + command);
        ASSERT_NE(at, std::string::npos) << command;
        EXPECT_NE(help.find("example: ondrel-sim ", at), std::string::npos) << command;
    }
    for (const char* name :
         {"Estart", "Eend", "Estep", "V",     "Epulse", "txttemp", "tp",   "td",  "ARE", "leng", "Noise",
          "Cdl",    "Ru",   "ks3",   "alph2", "NEL1",   "Eze3",    "Keq2", "kf1", "D4",  "C4"})
        EXPECT_TRUE(help.find(std::string(" ") + name + " ") != std::string::npos ||
                    help.find(std::string(" ") + name + "\n") != std::string::npos)
            << name;
}

TEST(Cli, EveryHelpExampleRuns) {
    TempDir dir;
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir.file(""));  // the examples write their files here
    testing::writeFile("scan.txt", testing::potentiostatExport(2, 200));  // the text-export examples read it
    int examples = 0;
    for (const auto& line : run({"--help"}).out) {
        const auto at = line.find("ondrel-sim ");
        if (at == std::string::npos || line.find("xample") == std::string::npos) continue;
        std::istringstream words(line.substr(at + 11));
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        const Call c = run(args);
        // The import example reads the file that the export example wrote, session-open the one of session-save.
        EXPECT_EQ(c.status, kCliDone) << line << "\n" << c.err;
        ++examples;
    }
    std::filesystem::current_path(home);
    EXPECT_EQ(examples, 39);
}

TEST(Cli, BadUsageRunsNothing) {
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"technique=DPV", "simulate", "bogus"},
        {"simulate=1"},
        {"export"},
        {"export="},
        {"scan=round"},
        {"mechanism=13"},
        {"mechanism=1x"},
        {"pulse-mechanism=0"},
        {"linestyle=6:line"},
        {"linestyle=1:dots"},
        {"xaxis=0.5"},
        {"ks4=1"},
        {"estep=0.01"},
    };
    for (const auto& args : calls) {
        const Call c = run(args);
        const std::string shown = args.empty() ? "(none)" : args.back();
        EXPECT_EQ(c.status, kCliBadUsage) << shown;
        EXPECT_TRUE(c.out.empty()) << shown;
        EXPECT_NE(c.err.find("usage: ondrel-sim COMMAND..."), std::string::npos) << shown;
    }
    EXPECT_NE(run({"mechanism=13"}).err.find("\"mechanism=13\": a whole number from 1 to 12 is needed"),
              std::string::npos);
}

TEST(Cli, ARefusedCommandEndsTheCallWithItsMessage) {
    Call c = run({"technique=DPV", "Estep=0", "simulate", "find-peak"});
    EXPECT_EQ(c.status, kCliRefused);
    EXPECT_TRUE(c.out.empty());
    EXPECT_EQ(c.err, "E step (V): must not be 0.\n");

    TempDir dir;
    testing::writeFile(dir.file("short.DAT"), "0.1 1E-06\r\n0.2 2E-06\r\n");
    c = run({"import=" + dir.file("short.DAT"), "derivative", "find-peak"});
    EXPECT_EQ(c.status, kCliRefused);
    EXPECT_EQ(c.out, (std::vector<std::string>{"No. of Curve =               1 ",
                                               "Number of data point =       2 "}));
    EXPECT_EQ(c.err, "Derivative: the current curve has 2 points; it needs at least 3.\n");

    c = run({"import=" + dir.file("none.DAT"), "find-peak"});
    EXPECT_EQ(c.status, kCliRefused);
    EXPECT_TRUE(c.out.empty());
    EXPECT_EQ(c.err.rfind("Import Data: cannot read \"" + dir.file("none.DAT") + "\": ", 0), 0u);
    // The refusal alone: no plot after it to add "Error: No data!".
    EXPECT_EQ(std::count(c.err.begin(), c.err.end(), '\n'), 1) << c.err;
    EXPECT_EQ(c.err.find("Error: No data!"), std::string::npos) << c.err;
}

TEST(Cli, APlotThatCannotReadItsLimitsEndsTheCall) {
    const Call c = run({"technique=DPV", "yaxis=1e999:1", "simulate", "find-peak"});
    EXPECT_EQ(c.status, kCliRefused);
    EXPECT_EQ(c.out.size(), 2u);  // the run's lines; Find Peak did not run
    EXPECT_EQ(c.err, "Y min: \"1e999\" lies beyond the range of a number.\n");
}

TEST(Cli, NoDataIsReportedWithoutFailing) {
    const Call c = run({"plot", "find-peak", "next-curve"});
    EXPECT_EQ(c.status, kCliDone);
    EXPECT_EQ(c.err, "Error: No data!\n");
    EXPECT_TRUE(c.out.empty());
}

TEST(Cli, PulseRunPrintsTheResultWindowLines) {
    const Call c = run({"technique=DPV", "simulate", "find-peak"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    EXPECT_TRUE(c.err.empty());
    ASSERT_EQ(c.out.size(), 5u);
    EXPECT_EQ(c.out[0], "No. of curve=  1 ");
    EXPECT_EQ(c.out[1], "No. of data =                121 ");
    EXPECT_EQ(c.out[2], "Curve  1 :");
    EXPECT_EQ(c.out[3].rfind("Peak  1 :     Ep =  0       Ip =  ", 0), 0u);
    EXPECT_EQ(c.out[4].rfind("Peak Area =    ", 0), 0u);
}

TEST(Cli, AFixedCurrentAxisSetsTheThresholdOfFindPeak) {
    // The DPV peak is about 9E-05 A: 2 % of a 0..1 A axis is far above it.
    const Call c =
        run({"technique=DPV", "yaxis=0:1", "simulate", "find-peak", "yaxis=auto", "plot", "find-peak"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    EXPECT_EQ(countStarting(c.out, "Curve "), 2);
    EXPECT_EQ(countStarting(c.out, "Peak  1 :"), 1);
    EXPECT_EQ(c.out[3].rfind("Peak Area = ", 0), 0u);  // the first block has no peak line
}

TEST(Cli, AForwardPeakCarriedBeyondTheVertexIsNoPeak) {
    // The drop across 500 ohms at 2e-5 F/cm^2 moves the forward peak past the vertex at 0.3 V:
    // the forward current is largest at the switching point, which ends the sweep.
    const Call c = run({"scan=cyclic", "Ru=500", "Cdl=2e-5", "simulate", "find-peak"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    EXPECT_EQ(countStarting(c.out, "Peak  1 :"), 1);
    EXPECT_EQ(countStarting(c.out, "Peak  2 :"), 0);
    EXPECT_EQ(countStarting(c.out, "Ipc/Ipa = "), 0);
    for (const auto& line : c.out) {
        if (line.rfind("Peak  1 :", 0) == 0) {
            EXPECT_NE(line.find("Ip = -"), std::string::npos) << line;  // the return sweep's
        }
    }
}

TEST(Cli, ExportedCurveImportsBackToTheSamePeaks) {
    TempDir dir;
    const std::string file = dir.file("dpv.DAT");
    const Call first = run({"technique=DPV", "scan=cyclic", "simulate", "export=" + file, "find-peak"});
    ASSERT_EQ(first.status, kCliDone) << first.err;
    // A run of twice the concentration first, for the switching point that the cyclic area uses;
    // the import then replaces its curve.
    const Call second =
        run({"technique=DPV", "scan=cyclic", "C1=2e-3", "simulate", "import=" + file, "find-peak"});
    ASSERT_EQ(second.status, kCliDone) << second.err;
    ASSERT_EQ(second.out.size(), 2u + first.out.size());
    EXPECT_EQ(second.out[3], "Number of data point =       242 ");
    // Same peaks and area: the numbers came back to 15 digits and the plot left the same limits.
    const std::vector<std::string> firstBlock(first.out.begin() + 2, first.out.end());
    const std::vector<std::string> secondBlock(second.out.begin() + 4, second.out.end());
    EXPECT_EQ(secondBlock, firstBlock);
}

// A chronoamperogram exported is time and current; imported back under the technique CA it is a
// current against time again (X the time, the plot's axis "t /s"), and a text export that names a
// time and a current column is one under any technique. Both follow Cottrell, nFAC√(D/πt).
TEST(CliChronoamperometry, AnExportedCurveImportsBackAgainstTime) {
    TempDir dir;
    const std::string data = dir.file("ca.DAT");
    const Call made = run({"technique=CA", "steps=0.5@0.1", "simulate", "export=" + data});
    ASSERT_EQ(made.status, kCliDone) << made.err;
    const auto cottrell = [](double t) { return 96484.6 * 1e-6 * std::sqrt(1e-5 / (M_PI * t)); };

    std::ostringstream out, err;
    AppState back;
    ASSERT_EQ(runCli({"technique=CA", "import=" + data, "plot"}, out, err, nullptr, &back), kCliDone) << err.str();
    EXPECT_NE(out.str().find("Time (s): column 1, current (A): column 2, a chronoamperogram as the technique is CA"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("Number of data point =       1000 "), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("Vertices"), std::string::npos) << out.str();
    ASSERT_EQ(back.curveCount, 1);
    EXPECT_EQ(back.record(1).settings.methodCode, kMethodCA);
    ASSERT_EQ(back.record(1).lastPoint, 1000);
    EXPECT_NEAR(back.X(1, 1), 1e-4, 1e-15);
    EXPECT_NEAR(back.X(1000, 1), 0.1, 1e-14);
    for (int i = 10; i <= 1000; i += 10) EXPECT_NEAR(back.Y(i, 1) / cottrell(back.X(i, 1)), 1.0, 0.01) << i;

    // A potentiostat's text export of the same curve, in mA under a header, read under LSV.
    const std::string text = dir.file("ca.txt");
    {
        std::ofstream f(text);
        f << "Time (s)\tCurrent (mA)\n";
        for (int i = 1; i <= 500; ++i) f << 2e-4 * i << "\t" << 1e3 * cottrell(2e-4 * i) << "\n";
    }
    std::ostringstream out2, err2;
    AppState measured;
    ASSERT_EQ(runCli({"import=" + text}, out2, err2, nullptr, &measured), kCliDone) << err2.str();
    EXPECT_NE(out2.str().find("Time (s): column 1, current (A): column 2, a chronoamperogram"), std::string::npos)
        << out2.str();
    ASSERT_EQ(measured.record(1).settings.methodCode, kMethodCA);
    ASSERT_EQ(measured.record(1).lastPoint, 500);
    for (int i = 1; i <= 500; i += 7) {
        EXPECT_NEAR(measured.X(i, 1), 2e-4 * i, 1e-12) << i;
        EXPECT_NEAR(measured.Y(i, 1) / cottrell(2e-4 * i), 1.0, 1e-5) << i;
    }

    // A curve against potential stays one whatever the technique: no "t /s" for a voltammogram.
    const std::string cv = dir.file("cv.DAT");
    ASSERT_EQ(run({"scan=cyclic", "simulate", "export=" + cv}).status, kCliDone);
    std::ostringstream out3, err3;
    AppState voltammogram;
    ASSERT_EQ(runCli({"technique=CA", "import=" + text, "import=" + cv}, out3, err3, nullptr, &voltammogram),
              kCliDone)
        << err3.str();
    EXPECT_NE(voltammogram.record(1).settings.methodCode, kMethodCA);
}

TEST(Cli, ExperimentalTextsGoThroughTheDialogsReadings) {
    // A lenient field takes the leading number; the strict E step refuses trailing text.
    Call c = run({"technique=DPV", "Eend=0.3 V", "simulate"});
    EXPECT_EQ(c.status, kCliDone) << c.err;
    c = run({"technique=DPV", "Estep=0.005 V", "simulate"});
    EXPECT_EQ(c.status, kCliRefused);
    EXPECT_EQ(c.err, "E step (V): \"0.005 V\" is not a number.\n");
}

// ---- The program itself --------------------------------------------------------------------

TEST(CliProgram, ExitStatusAndStreams) {
    TempDir dir;
    const std::string out = dir.file("out.txt");
    const std::string err = dir.file("err.txt");
    const auto status = [&](const std::string& args) {
        const int raw = std::system(
            (std::string("'") + ONDREL_SIM_PATH + "' " + args + " >'" + out + "' 2>'" + err + "'").c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(status("technique=DPV simulate find-peak"), 0);
    EXPECT_EQ(testing::contentsOf(out).rfind(
                  "No. of curve=  1 \nNo. of data =                121 \nCurve  1 :\n", 0),
              0u);
    EXPECT_EQ(testing::contentsOf(err), "");
    EXPECT_EQ(status("technique=DPV Estep=0 simulate"), 1);
    EXPECT_EQ(testing::contentsOf(err), "E step (V): must not be 0.\n");
    EXPECT_EQ(status("simulate nonsense"), 2);
    EXPECT_EQ(testing::contentsOf(out), "");
    EXPECT_EQ(status("--help"), 0);
    EXPECT_NE(testing::contentsOf(out).find("semi-integral"), std::string::npos);
}

}  // namespace
}  // namespace ondrel

namespace ondrel {
namespace {

// /dev/stdout is a pipe, a file or a terminal: the data go there, in order with the lines.
TEST(Cli, ExportsToStandardOutputWhateverItIs) {
    testing::TempDir dir;
    const std::string file = dir.file("out.txt");
    const std::string sim =
        std::string("'") + ONDREL_SIM_PATH + "' Estart=0 Eend=0.01 simulate export=/dev/stdout ";
    // The sweep starts at E°, away from rest with the bulk: Automatic runs the implicit engine.
    const std::string expected =
        "No. of curve=  1 \nNo. of data =                3 \nEngine = implicit\n 0             ";
    for (const std::string& redirect : {"| cat >'" + file + "'", ">'" + file + "'", ">>'" + file + "'"}) {
        std::filesystem::remove(file);
        const int raw = std::system((sim + "find-peak " + redirect).c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << redirect;
        const std::string written = testing::contentsOf(file);
        EXPECT_EQ(written.rfind(expected, 0), 0u) << redirect << ":\n" << written;
        EXPECT_NE(written.find("Curve  1 :"), std::string::npos) << "Find Peak's lines follow:\n" << written;
        EXPECT_EQ(std::count(written.begin(), written.end(), '\r'), 3) << written;
    }
}

TEST(Cli, VersionComesFromTheBuild) {
    std::ostringstream out, err;
    EXPECT_EQ(runCli({"--version"}, out, err), kCliDone);
    EXPECT_EQ(out.str(), std::string("ondrel-sim ") + ONDREL_VERSION + "\n");
    EXPECT_NE(std::string(ONDREL_VERSION), "");
}

// The calls that front ends reading results as values (the Python module) make.
TEST(CliForFrontEnds, SettingsAreTheNameValueArgumentsAndNoCommand) {
    std::vector<std::string> names;
    for (const auto& s : cliSettings()) {
        names.push_back(s.name);
        EXPECT_FALSE(s.syntax.empty()) << s.name;
        // Each takes a value: a field is no command without one, a choice says what it needs.
        const std::string expected = s.syntax == "TEXT"
                                         ? "unknown command \"" + s.name + "\""
                                         : "\"" + s.name + "\" needs a value: " + s.name + "=" + s.syntax;
        EXPECT_EQ(cliUsageError(s.name), std::optional<std::string>(expected));
    }
    for (const char* setting : {"Estart", "Eze1", "D4", "Ru", "scan", "mechanism", "engine", "fit-window"})
        EXPECT_NE(std::find(names.begin(), names.end(), setting), names.end()) << setting;
    for (const char* command : {"simulate", "find-peak", "export", "import", "fit", "plot-image"})
        EXPECT_EQ(std::find(names.begin(), names.end(), command), names.end()) << command;
}

TEST(CliForFrontEnds, UsageErrorsAreOndrelSimsOwn) {
    EXPECT_EQ(cliUsageError("scan=cyclic"), std::nullopt);
    EXPECT_EQ(cliUsageError("simulate"), std::nullopt);
    EXPECT_EQ(cliUsageError("scan=sideways"),
              std::optional<std::string>(
                  "\"scan=sideways\": \"sideways\" is not one of the choices (scan=single|cyclic)"));
    EXPECT_EQ(cliUsageError("plot-image=cv.png"),
              std::optional<std::string>("unknown command \"plot-image=cv.png\""));
}

TEST(CliForFrontEnds, RunCommandsLeavesWhatRunCliLeaves) {
    const std::vector<std::string> args = {"scan=cyclic",          "V=0.1",    "mechanism=6", "kf1=1e3",
                                           "fit-max-iterations=7", "simulate", "find-peak"};
    const auto expected = std::make_unique<AppState>();
    std::ostringstream cliOut, cliErr, out, err;
    ASSERT_EQ(runCli(args, cliOut, cliErr, nullptr, expected.get()), kCliDone);
    int seen = 0;
    EXPECT_EQ(runCliCommands(args, out, err,
                             [&](const CliLeft& left) {
                                 ++seen;
                                 EXPECT_EQ(left.dialogs.exp.V, "0.1");
                                 EXPECT_EQ(left.dialogs.mech.lsvMechanism, 6);
                                 EXPECT_EQ(left.fitChoice.maxIterations, 7);
                                 const AppState& s = left.state;
                                 ASSERT_EQ(s.curveCount, 1);
                                 ASSERT_EQ(s.record(1).lastPoint, expected->record(1).lastPoint);
                                 for (int i = s.record(1).firstPoint; i <= s.record(1).lastPoint; ++i) {
                                     EXPECT_EQ(s.X(i, 1), expected->X(i, 1)) << i;
                                     EXPECT_EQ(s.Y(i, 1), expected->Y(i, 1)) << i;
                                 }
                                 EXPECT_EQ(s.peakCount, expected->peakCount);
                             }),
              kCliDone);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(out.str(), cliOut.str());
}

TEST(CliForFrontEnds, RefusalsAndBadUsage) {
    std::ostringstream out, err;
    bool inspected = false;
    EXPECT_EQ(runCliCommands({"Estep=0", "simulate"}, out, err, [&](const CliLeft&) { inspected = true; }),
              kCliRefused);
    EXPECT_TRUE(inspected);  // what a refused call left can be read too
    EXPECT_EQ(err.str(), "E step (V): must not be 0.\n");
    std::ostringstream out2, err2;
    inspected = false;
    EXPECT_EQ(
        runCliCommands({"simulate", "mechanism=13"}, out2, err2, [&](const CliLeft&) { inspected = true; }),
        kCliBadUsage);
    EXPECT_FALSE(inspected);
    EXPECT_EQ(out2.str(), "");  // nothing ran
    EXPECT_NE(err2.str().find("mechanism=13"), std::string::npos);
}

}  // namespace
}  // namespace ondrel
