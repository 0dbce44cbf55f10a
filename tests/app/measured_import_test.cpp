// A measurement read in from a potentiostat's text export: from ondrel-sim and through the commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "cli_support.h"
#include "files/temp_dir.h"
#include "state/printed_line.h"
#include "support/fakes.h"
#include "support/maker_exports.h"
#include "support/potentiostat_export.h"
#include "support/state_compare.h"

namespace ondrel {
namespace {

using testing::FakeDesk;
using testing::TempDir;

// The number after `label` in a Result line.
double numberAfter(const std::string& line, const std::string& label) {
    const auto at = line.find(label);
    EXPECT_NE(at, std::string::npos) << line;
    return at == std::string::npos ? 0.0 : std::stod(line.substr(at + label.size()));
}

TEST(MeasuredImport, OndrelSimMeasuresTheChosenCycleOfAFourteenColumnExport) {
    TempDir dir;
    // 201 points per sweep from -0.2 V to 0.4 V: the peaks fall on the points at 0.1 V (up)
    // and 0.04 V (down), 1E-05 A times 1.1 in cycle 2.
    const std::string file = dir.file("scan.txt");
    testing::writeFile(file, testing::potentiostatExport(3, 201));

    const testing::Call refused = testing::runCommands({"import=" + file, "find-peak"});
    EXPECT_EQ(refused.status, kCliRefused);
    EXPECT_NE(refused.err.find("more than one potential column"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("columns=P,C"), std::string::npos) << refused.err;
    EXPECT_EQ(testing::countStarting(refused.out, "Peak"), 0);

    const testing::Call c = testing::runCommands({"columns=13,12", "cycle=2", "import=" + file, "find-peak"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    std::vector<std::string> peaks;
    for (const auto& line : c.out)
        if (line.rfind("Peak ", 0) == 0 && line.find("Ep =") != std::string::npos) peaks.push_back(line);
    ASSERT_EQ(peaks.size(), 2u) << c.out.size();
    EXPECT_NEAR(numberAfter(peaks[0], "Ep ="), 0.1, 1e-12);
    EXPECT_NEAR(numberAfter(peaks[0], "Ip ="), 1.1e-5, 1e-17);
    EXPECT_NEAR(numberAfter(peaks[1], "Ep ="), 0.04, 1e-12);
    EXPECT_NEAR(numberAfter(peaks[1], "Ip ="), -1.1e-5, 1e-17);
    EXPECT_EQ(testing::countStarting(c.out, "Ipc/Ipa = "), 1);  // a cyclic scan with two peaks
    EXPECT_EQ(testing::countStarting(c.out, "Potential: column 13, current: column 12, cycle 2"), 1);
    EXPECT_EQ(
        testing::countStarting(c.out, PrintedLine().text("Number of data point = ").zone().integer(402)), 1);

    // Named columns, the sign as written: the same points, the peaks negated.
    const testing::Call named =
        testing::runCommands({"columns=WE(1).Potential (V),WE(1).Current", "cycle=2",
                              "current=cathodic-positive", "import=" + file, "find-peak"});
    ASSERT_EQ(named.status, kCliDone) << named.err;
    int firstPeaks = 0;
    for (const auto& line : named.out) {
        if (line.rfind("Peak  1 :", 0) != 0) continue;
        ++firstPeaks;
        EXPECT_NEAR(numberAfter(line, "Ip ="), -1.1e-5, 1e-17);
    }
    EXPECT_EQ(firstPeaks, 1);
}

// The peaks "Ep =" and "Ip =" of the lines Find Peak printed.
std::vector<std::pair<double, double>> peaksIn(const std::vector<std::string>& out) {
    std::vector<std::pair<double, double>> peaks;
    for (const auto& line : out)
        if (line.rfind("Peak ", 0) == 0 && line.find("Ep =") != std::string::npos)
            peaks.emplace_back(numberAfter(line, "Ep ="), numberAfter(line, "Ip ="));
    return peaks;
}

// The peaks of one cyclic scan (1E-05 A at 0.1 V up, its mirror at 0.04 V down) however its
// header writes the units: never read as V and A when it names others.
TEST(MeasuredImport, OndrelSimReadsTheUnitsTheHeaderNames) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"units alone on their own line", testing::twoColumnExport("V,\xC2\xB5"
                                                                   "A",
                                                                   ',', 1.0, 1e6)},
        {"a unit after a comma", testing::twoColumnExport("Potential, mV\tCurrent, uA", '\t', 1e3, 1e6)},
        {"a line of units under the names", testing::twoColumnExport("Potential,Current\r\nmV,\xCE\xBC"
                                                                     "A",
                                                                     ',', 1e3, 1e6)},
        {"a reference electrode",
         testing::twoColumnExport("Potential (V vs. Ag/AgCl);Current (nA)", ';', 1.0, 1e9)},
        {"the micro sign of Latin-1 in brackets", testing::twoColumnExport("E [mV]\tI [\xB5"
                                                                           "A]",
                                                                           '\t', 1e3, 1e6)},
        {"UTF-16", testing::utf16(testing::twoColumnExport("E (mV)\tI (uA)", '\t', 1e3, 1e6), true, true)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string file = dir.file("scan.txt");
        testing::writeFile(file, c.text);
        const testing::Call call = testing::runCommands({"import=" + file, "find-peak"});
        ASSERT_EQ(call.status, kCliDone) << c.name << ": " << call.err;
        const auto peaks = peaksIn(call.out);
        ASSERT_EQ(peaks.size(), 2u) << c.name;
        EXPECT_NEAR(peaks[0].first, 0.1, 1e-12) << c.name;
        EXPECT_NEAR(peaks[0].second, 1e-5, 1e-17) << c.name;
        EXPECT_NEAR(peaks[1].first, 0.04, 1e-12) << c.name;
        EXPECT_NEAR(peaks[1].second, -1e-5, 1e-17) << c.name;
    }

    // A unit the reading does not know is refused, naming the column.
    testing::writeFile(dir.file("kilo.txt"), testing::twoColumnExport("E (kV)\tI (A)", '\t', 1e-3, 1.0));
    const testing::Call kilo = testing::runCommands({"import=" + dir.file("kilo.txt"), "find-peak"});
    EXPECT_EQ(kilo.status, kCliRefused);
    EXPECT_NE(kilo.err.find("gives column 1 \"E (kV)\" in a unit that is not V"), std::string::npos)
        << kilo.err;
    EXPECT_EQ(testing::countStarting(kilo.out, "Peak"), 0);
}

// Cycles numbered from 0 are chosen by their own numbers.
TEST(MeasuredImport, OndrelSimTakesCycleZeroWhereTheFileCountsFromZero) {
    TempDir dir;
    const std::string file = dir.file("scan.txt");
    testing::writeFile(file, testing::potentiostatExport(2, 201, -0.2, 0.4, 0.1, 1e-5, 0));
    const testing::Call c = testing::runCommands({"columns=13,12", "cycle=0", "import=" + file, "find-peak"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    EXPECT_EQ(testing::countStarting(c.out, "Potential: column 13, current: column 12, cycle 0"), 1);
    const auto peaks = peaksIn(c.out);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0].second, 1e-5, 1e-17);  // cycle 0, not cycle 1's 1.1E-05
}

TEST(MeasuredImport, BadChoicesAreBadUsage) {
    for (const char* arg : {"columns=13", "columns=,12", "cycle=-1", "cycle=two", "current=positive"}) {
        const testing::Call c = testing::runCommands({arg, "import=x.txt"});
        EXPECT_EQ(c.status, kCliBadUsage) << arg;
        EXPECT_NE(c.err.find(arg), std::string::npos) << c.err;
    }
}

TEST(MeasuredImport, AReductionSweepWrittenAnodicPositiveOverlaysItsSimulation) {
    FakeDesk d;
    d.dialogs.exp.Estart = "0.3";
    d.dialogs.exp.Eend = "-0.3";
    ASSERT_TRUE(simulate(d.desk));

    // The same sweep as a potentiostat writes it: a header with units, the cathodic current negative.
    std::string text =
        "Potential (mV);Current (\xC2\xB5"
        "A)\r\n";
    for (int i = 1; i <= d.state.pointCount; ++i) {
        std::string e = formatNumber(1000 * d.state.X(i, 1));
        std::string current = formatNumber(-1e6 * d.state.Y(i, 1));
        for (std::string* s : {&e, &current})
            for (char& ch : *s)
                if (ch == '.') ch = ',';  // a decimal comma as well
        text += e + ";" + current + "\r\n";
    }
    TempDir dir;
    testing::writeFile(dir.file("measured.csv"), text);
    d.dialogs.opt.overlap = true;
    d.files.answers.push_back(dir.file("measured.csv"));
    ASSERT_TRUE(importData(d.desk)) << (d.messages.messages.empty() ? "" : d.messages.messages[0]);
    ASSERT_EQ(d.state.curveCount, 2);
    ASSERT_EQ(d.state.record(2).lastPoint, d.state.record(1).lastPoint);
    for (int i = 1; i <= d.state.record(1).lastPoint; ++i) {
        ASSERT_NEAR(d.state.X(i, 2), d.state.X(i, 1), 1e-15) << i;
        ASSERT_NEAR(d.state.Y(i, 2), d.state.Y(i, 1), 1e-12 * std::fabs(d.state.Y(i, 1)) + 1e-20) << i;
    }

    d.state.plotYmin = 0.0;
    d.state.plotYmax = 1e-3;
    ASSERT_TRUE(findPeak(d.desk));
    EXPECT_NEAR(d.state.peakPotential(1, 2), d.state.peakPotential(1, 1), 1e-15);
    EXPECT_NEAR(d.state.peakCurrent(1, 2), d.state.peakCurrent(1, 1), 1e-15);
    EXPECT_GT(d.state.peakCurrent(1, 1), 0.0);  // the reduction peak shown positive in both
}

TEST(MeasuredImport, JunkIsRefusedWithNothingChanged) {
    TempDir dir;
    testing::writeFile(dir.file("junk.txt"), std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR 1 2 3\n", 23));
    FakeDesk d;
    ASSERT_TRUE(simulate(d.desk));
    d.dialogs.opt.overlap = true;
    ASSERT_TRUE(readOptionDialog(d.desk));  // as the import reads it before its plot
    d.result.lines.clear();
    const AppState before = d.state;
    d.files.answers.push_back(dir.file("junk.txt"));
    EXPECT_FALSE(importData(d.desk));
    ASSERT_EQ(d.messages.messages.size(), 1u);
    EXPECT_NE(d.messages.messages[0].find("which is not a number"), std::string::npos)
        << d.messages.messages[0];
    EXPECT_TRUE(d.result.lines.empty());
    EXPECT_EQ(testing::firstDifference(d.state, before), "");
}

// The makers' own formats through ondrel-sim: the Result window's lines, word for word.
TEST(MeasuredImport, OndrelSimReadsGamryAndPalmSensExports) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> arguments;  // before import=
        std::vector<std::string> out;        // the Result window's lines
    };
    const std::string scanRate = PrintedLine().text("Scan rate (V/s) from the file =").zone().number(0.1);
    const std::string eleven = PrintedLine().text("Number of data point = ").zone().integer(11);
    const std::string first = PrintedLine().text("No. of Curve =").zone().integer(1);
    // Gamry's column T is the time: the scan rate follows from it as well.
    const std::string timed = PrintedLine().text("Scan rate (V/s) from the times =").zone().number(0.1);
    const Case cases[] = {
        {"Gamry, two CURVE tables",
         testing::gamryDta({{"CURVE1", 1, 11}, {"CURVE2", 2, 11}}),
         {},
         {first, "Potential: column 3, current: column 4, cycle 2, time: column 2", scanRate, eleven, timed}},
        {"Gamry, a CURVE table broken off, chosen",
         testing::gamryDta({{"CURVE1", 1, 11}, {"CURVE2", 2, 6}}, ','),
         {"cycle=2"},
         {first, "Potential: column 3, current: column 4, cycle 2, time: column 2", scanRate,
          "Cycle 2 is incomplete: it holds 6 points where the longest holds 11.",
          PrintedLine().text("Number of data point = ").zone().integer(6), timed}},
        {"PalmSens, one scan in UTF-16",
         testing::utf16Text(testing::palmSensCsv({11}), true),
         {},
         {first, "Potential: column 1, current: column 2", eleven}},
        {"PalmSens, one scan broken off",
         testing::utf16Text(testing::palmSensCsv({8}), false),
         {},
         {first, "Potential: column 1, current: column 2",
          "The scan is incomplete: it ends at 0.3 V, short of its start at 0 V.",
          PrintedLine().text("Number of data point = ").zone().integer(8)}},
        {"PalmSens, scans side by side, one chosen",
         testing::utf16Text(testing::palmSensCsv({11, 11, 11}), true),
         {"cycle=1"},
         {first, "Potential: column 1, current: column 2, scan 1", eleven}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string file = dir.file("export.txt");
        testing::writeFile(file, c.bytes);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("import=" + file);
        const testing::Call call = testing::runCommands(arguments);
        ASSERT_EQ(call.status, kCliDone) << c.name << ": " << call.err;
        EXPECT_EQ(call.out, c.out) << c.name;
        EXPECT_EQ(call.err, "") << c.name;
    }
}

// The scan rate a file gives is the curve's v; a refused file is the only message.
TEST(MeasuredImport, AGamryFilesScanRateIsTheCurvesAndARefusalStandsAlone) {
    TempDir dir;
    testing::writeFile(dir.file("cv.DTA"), testing::gamryDta({{"CURVE", 1, 11}}, '.', true, false, 250.0));
    FakeDesk d;
    d.dialogs.exp.V = "0.1";
    d.files.answers.push_back(dir.file("cv.DTA"));
    ASSERT_TRUE(importData(d.desk)) << (d.messages.messages.empty() ? "" : d.messages.messages[0]);
    EXPECT_EQ(d.state.record(1).settings.scanRate, 0.25);
    EXPECT_EQ(d.state.record(1).settings.sweepPointCount, 6);  // up to 0.5 V, then back

    testing::writeFile(dir.file("three.txt"), "E (V)\tI (A)\tCharge (C)\n0.1\t1e-6\t0\n0.2\t2e-6\t0\n");
    const testing::Call refused =
        testing::runCommands({"columns=1,3", "import=" + dir.file("three.txt"), "find-peak"});
    EXPECT_EQ(refused.status, kCliRefused);
    EXPECT_EQ(refused.err, "Import Data: \"" + dir.file("three.txt") +
                               "\" gives column 3 \"Charge (C)\" in a unit that is not A, mA, \xC2\xB5"
                               "A, nA or pA, so it cannot be the current.\n");
}

}  // namespace
}  // namespace ondrel
