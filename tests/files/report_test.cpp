// The *.PAR report: its lines, the empty Result-window line, cancel and failure.
#include "files/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "files/temp_dir.h"
#include "params/readers.h"
#include "support/curve_store.h"
#include "support/fakes.h"

namespace ondrel {
namespace {

using testing::FakeFileDialogs;
using testing::FakeTextOutput;
using testing::TempDir;

// The dialogs' defaults read for the given technique, and a 121-point curve 1 as a run leaves it.
AppState afterReading(Technique technique, int lsvMechanism) {
    AppState s;
    MechanismSettings mechanism;
    mechanism.technique = technique;
    mechanism.lsvMechanism = lsvMechanism;
    readTechniqueAndMechanism(mechanism, s);
    EXPECT_FALSE(readExperimentalParameters(ExperimentalSettings{}, s, '.'));
    s.firstPoint = 1;
    s.lastPoint = s.pointCount = 121;
    s.curveCount = s.currentCurve = 1;
    testing::shareAxis(s);
    s.Y(1, 1) = 1e-6;
    s.Y(121, 1) = -2.5e-5;
    return s;
}

std::vector<std::string> allLines(const ReportLines& r) {
    std::vector<std::string> lines = r.head;
    lines.insert(lines.end(), r.tail.begin(), r.tail.end());
    return lines;
}

TEST(Report, LinesForLsvMechanismThreeWithFourSpecies) {
    const AppState s = afterReading(Technique::LSV, 3);
    const std::vector<std::string> expected = {
        "",
        " METHOD =                    10 ",
        " No. OF DATA =               121 ",
        " NUMBER OF SPECIES =         4 ",
        "   species     1 ",
        " RATE CONSTANT =             10000 ",
        " ALPHA =                     0.5 ",
        " NUMBER OF ELECTRON =        1 ",
        " CONCENTRATION =             0.001 ",
        " DIFFUSION COEFFISION =      1E-05 ",
        " STANDAR POTENTIAL =         0 ",
        "   species     2 ",
        " RATE CONSTANT =             10000 ",
        " ALPHA =                     0.5 ",
        " NUMBER OF ELECTRON =        1 ",
        " CONCENTRATION =             0 ",
        " DIFFUSION COEFFISION =      1E-05 ",
        " STANDAR POTENTIAL =         0.15 ",
        "   species     3 ",
        " RATE CONSTANT =             10000 ",
        " ALPHA =                     0.5 ",
        " NUMBER OF ELECTRON =        1 ",
        " CONCENTRATION =             0 ",
        " DIFFUSION COEFFISION =      1E-05 ",
        " STANDAR POTENTIAL =         0.3 ",
        "   species     4 ",
        " RATE CONSTANT =            ",  // no fourth reaction: unset values print as nothing
        " ALPHA =                    ",
        " NUMBER OF ELECTRON =        0 ",
        " CONCENTRATION =             0 ",
        " DIFFUSION COEFFISION =      1E-05 ",
        " STANDAR POTENTIAL =        ",
        " SWEEP RANGE=(FROM TO)      -0.3           0.3 ",
        " SWEPP STEP =                0.005 ",  // a label ending on a zone boundary gets a full zone
        " PULE TIME =                 0.04 ",
        " DROP TIME =                 1 ",
        " AREA OF ELECTRODE =         1 ",
        " PULSE AMPLITUDE =           0.01 ",
        " RANOM ERROR % =             0 ",
        " BASE LINE IS Y MAX % UNIT ?",
        " BASELINE (1,N) =            1E-06        -2.5E-05 ",
        " No. of peak on gross peak =               0 ",
    };
    const ReportLines r = reportLines(s);
    EXPECT_EQ(allLines(r), expected);
    EXPECT_EQ(r.head.size(), 4u + 4u * 7u);
}

TEST(Report, LinesForDpvWithPeaksOfTheCurrentCurve) {
    AppState s = afterReading(Technique::DPV, 1);
    s.curveCount = 2;
    s.currentCurve = 1;
    s.peakCount = 2;  // the count Find Peak left for curve 2
    s.peakPotential(1, 1) = 0.03;
    s.peakCurrent(1, 1) = 8.5e-4;
    s.peakPotential(2, 1) = -0.1;
    s.peakCurrent(2, 1) = -2e-6;
    const std::vector<std::string> lines = allLines(reportLines(s));

    ASSERT_EQ(lines.size(), 4u + 7u + 10u + 4u);
    EXPECT_EQ(lines[1], " METHOD =                    6 ");
    EXPECT_EQ(lines[3], " NUMBER OF SPECIES =         1 ");
    const std::vector<std::string> tail(lines.end() - 6, lines.end());
    const std::vector<std::string> expected = {
        " BASELINE (1,N) =            1E-06        -2.5E-05 ",
        " No. of peak on gross peak =               2 ",
        "Ep =           0.03 ",
        "Ip =           8.5E-04 ",
        "Ep =          -0.1 ",
        "Ip =          -2E-06 ",
    };
    EXPECT_EQ(tail, expected);
}

TEST(Report, BeforeAnyReadingPrintsUnsetValuesAsNothing) {
    const AppState s;
    const std::vector<std::string> lines = allLines(reportLines(s));
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[1], " METHOD =                    0 ");
    EXPECT_EQ(lines[2], " No. OF DATA =               1 ");
    EXPECT_EQ(lines[4], " SWEEP RANGE=(FROM TO)                    ");
    EXPECT_EQ(lines[12], " BASELINE (1,N) =                         ");
}

TEST(Report, SaveWritesCrLfLinesAndOneEmptyResultLine) {
    TempDir dir;
    AppState s = afterReading(Technique::DPV, 1);
    s.pointCount = 7;  // the report sets it from firstPoint and lastPoint
    FakeFileDialogs files;
    files.answers.push_back(dir.file("run.PAR"));
    FakeTextOutput result;
    ASSERT_FALSE(saveReport(s, files, result));

    EXPECT_EQ(files.patterns, std::vector<std::string>{"*.PAR"});
    EXPECT_EQ(result.lines, std::vector<std::string>{""});
    EXPECT_EQ(s.pointCount, 121);
    std::string expected;
    const ReportLines lines = reportLines(s);
    for (const auto& line : allLines(lines)) expected += line + "\r\n";
    for (const auto& line : lines.settings) expected += line + "\r\n";
    EXPECT_EQ(testing::contentsOf(dir.file("run.PAR")), expected);
    EXPECT_EQ(dir.entries(), 1u);  // no temporary file left beside it
}

TEST(Report, CancelWritesNothingAndChangesNothing) {
    TempDir dir;
    AppState s = afterReading(Technique::LSV, 1);
    s.pointCount = 7;
    FakeFileDialogs files;  // no answer queued: the dialog is cancelled
    FakeTextOutput result;
    EXPECT_FALSE(saveReport(s, files, result));
    EXPECT_TRUE(result.lines.empty());
    EXPECT_EQ(s.pointCount, 7);
    EXPECT_EQ(dir.entries(), 0u);
}

TEST(Report, AFailedSaveNamesTheFileAndKeepsTheOldOne) {
    TempDir dir;
    const std::string target = dir.file("old.PAR");
    testing::writeFile(target, "the report of yesterday\r\n");
    AppState s = afterReading(Technique::LSV, 3);
    FakeFileDialogs files;
    files.answers.push_back(target);
    FakeTextOutput result;
    Verdict v;
    {
        testing::FileSizeLimit full(200);  // the report is longer: the disk fills while writing
        v = saveReport(s, files, result);
    }
    ASSERT_TRUE(v);
    EXPECT_NE(v->message.find("Save: cannot write \"" + target + "\": "), std::string::npos) << v->message;
    EXPECT_EQ(testing::contentsOf(target), "the report of yesterday\r\n");
    EXPECT_EQ(dir.entries(), 1u);

    files.answers.push_back(dir.file("no such folder/new.PAR"));
    v = saveReport(s, files, result);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->message, "Save: cannot create \"" + dir.file("no such folder/new.PAR") +
                              "\": No such file or directory.");
}

// After the peaks: what the current curve was simulated under, not what the dialogs hold now.
TEST(Report, ThenTheCurrentCurvesSettingsAndTheLastFit) {
    testing::FakeDesk d;
    d.dialogs.opt.overlap = true;
    ASSERT_TRUE(simulate(d.desk));
    d.dialogs.exp.scan = ScanKind::Cyclic;
    d.dialogs.mech.lsvMechanism = 6;
    d.dialogs.exp.V = "0.37";
    d.dialogs.exp.txttemp = "31.7";
    d.dialogs.exp.electrode = Electrode::Spherical;
    d.dialogs.exp.Cdl = "2e-5";
    ASSERT_TRUE(simulate(d.desk));
    d.dialogs.mech.lsvMechanism = 2;
    d.dialogs.exp.V = "5";
    EXPECT_EQ(reportLines(d.state).settings, (std::vector<std::string>{
                                                 " CURVE =                     2 ",
                                                 " ORIGIN =                    simulated",
                                                 " TECHNIQUE =                 LSV",
                                                 " MECHANISM =                 A + ne = B, B = C",
                                                 " SCAN =                      cyclic",
                                                 " SCAN RATE (V/s) =           0.37 ",
                                                 " TEMPERATURE (K) =           304.84 ",
                                                 " ELECTRODE =                 spherical",
                                                 " CDL (F/cm2) =               2E-05 ",
                                                 " RU (ohm) =                  0 ",
                                             }));
    d.state.currentCurve = 1;
    const auto first = reportLines(d.state).settings;
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first[3], " MECHANISM =                 A + ne = B");
    EXPECT_EQ(first[4], " SCAN =                      single sweep");

    FitRecord fit;
    fit.parameters = {{"Eze1", -0.5, 0.5, false, 0.0123, 1e-4, false, false, false},
                      {"ks1", 1e-2, 1e6, true, 1e6, std::nullopt, true, false, true}};
    fit.correlations = {{"Eze1", "ks1", 0.97}};
    fit.rms = 2e-6;
    fit.points = 242;
    fit.iterations = 200;
    fit.limit = "iterations";
    fit.curves = {1};
    fit.fittedCurves = {3};
    d.state.lastFit = fit;
    const auto withFit = reportLines(d.state).settings;
    ASSERT_EQ(withFit.size(), 10u + 9u);
    EXPECT_EQ(
        std::vector<std::string>(withFit.begin() + 10, withFit.end()),
        (std::vector<std::string>{
            " FIT OF CURVES =             1",
            " FIT WINDOW (V) =            all points",
            " FIT Eze1 =                  0.0123       +-             1E-04        BOUNDS        -0.5        "
            "   0.5 ",
            " FIT ks1 =                   1000000      +-             inf          BOUNDS         0.01       "
            "   1000000      at a bound    not determined",
            " FIT CORRELATION Eze1 ks1 =                0.97 ",
            " FIT RMS =                   2E-06 ",
            " FIT R2 =                    not defined",
            " FIT POINTS =                242 ",
            " FIT ITERATIONS =            200          not converged stopped at the limit of iterations",
        }));
}

}  // namespace
}  // namespace ondrel
