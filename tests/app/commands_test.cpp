// The analysis and file commands: their order of operations, refusals and replots.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "files/temp_dir.h"
#include "support/fakes.h"

namespace ondrel {
namespace {

using testing::FakeDesk;
using testing::TempDir;

// A DPV run with the dialogs' defaults: one couple, 121 points, a peak near 0 V.
void simulateDpv(FakeDesk& d) {
    d.dialogs.mech.technique = Technique::DPV;
    ASSERT_TRUE(simulate(d.desk));
    d.result.lines.clear();
}

TEST(Commands, TransformationsReplotOnlyWhenTheyWentAhead) {
    FakeDesk d;
    simulateDpv(d);
    const int plots = d.workspace.plots;
    ASSERT_TRUE(derivative(d.desk));
    ASSERT_TRUE(integral(d.desk));
    ASSERT_TRUE(semiDerivative(d.desk));
    ASSERT_TRUE(semiIntegral(d.desk));
    EXPECT_EQ(d.workspace.plots, plots + 4);
    EXPECT_TRUE(d.messages.messages.empty());

    d.state.X(2, 1) = d.state.X(1, 1);
    const AppState before = d.state;
    using Command = bool (*)(Desk&);
    for (Command command : {Command{derivative}, Command{semiDerivative}, Command{semiIntegral}}) {
        EXPECT_FALSE(command(d.desk));
        for (int i = 1; i <= d.state.pointCount; ++i) ASSERT_EQ(d.state.Y(i, 1), before.Y(i, 1));
    }
    EXPECT_EQ(d.workspace.plots, plots + 4);
    ASSERT_EQ(d.messages.messages.size(), 3u);
    EXPECT_EQ(d.messages.messages[0].rfind("Derivative: ", 0), 0u);
    EXPECT_EQ(d.messages.messages[2].rfind("Semi-Derivative: ", 0), 0u);
}

TEST(Commands, SemiIntegralIsSemiDerivativeThenIntegral) {
    FakeDesk once;
    FakeDesk twice;
    simulateDpv(once);
    simulateDpv(twice);
    ASSERT_TRUE(semiIntegral(once.desk));
    ASSERT_TRUE(semiDerivative(twice.desk));
    ASSERT_TRUE(integral(twice.desk));
    for (int i = 1; i <= once.state.pointCount; ++i) ASSERT_EQ(once.state.Y(i, 1), twice.state.Y(i, 1)) << i;
    EXPECT_NE(once.state.Y(60, 1), 0.0);
}

TEST(Commands, SemiIntegralRefusedInItsSecondStepLeavesTheCurveAsItWas) {
    FakeDesk d;
    simulateDpv(d);
    // Finite semi-derivatives whose running sum overflows.
    for (int i = 1; i <= d.state.pointCount; ++i) d.state.Y(i, 1) = 1e306;
    d.state.X(2, 1) = d.state.X(1, 1) + 1e3;
    const AppState before = d.state;
    EXPECT_FALSE(semiIntegral(d.desk));
    ASSERT_EQ(d.messages.messages.size(), 1u);
    EXPECT_EQ(d.messages.messages[0].rfind("Integral: ", 0), 0u);
    for (int i = 1; i <= d.state.pointCount; ++i) {
        ASSERT_EQ(d.state.Y(i, 1), before.Y(i, 1)) << i;
        ASSERT_EQ(d.state.I(i, 1), before.I(i, 1)) << i;
    }
}

TEST(Commands, FindPeakShowsTheResultWindowAndDoesNotReplot) {
    FakeDesk d;
    simulateDpv(d);
    const int plots = d.workspace.plots;
    const int shows = d.result.shows;
    ASSERT_TRUE(findPeak(d.desk));
    EXPECT_EQ(d.result.shows, shows + 1);
    EXPECT_EQ(d.workspace.plots, plots);
    ASSERT_EQ(d.result.lines.size(), 3u);  // curve, one peak, area
    EXPECT_EQ(d.result.lines[0], "Curve  1 :");
    EXPECT_EQ(d.result.lines[1].rfind("Peak  1 :     Ep = ", 0), 0u);
    EXPECT_EQ(d.state.peakCount, 1);
}

// A refused file changed nothing, so no plot follows to add its "Error: No data!" to the refusal.
TEST(Commands, ImportReadsTheOptionsAndPlotsUnlessTheFileIsRefused) {
    TempDir dir;
    testing::writeFile(dir.file("ok.DAT"), "0.1 1E-06\r\n0.2 2E-06\r\n");
    testing::writeFile(dir.file("bad.DAT"), "0.1 1E-06 0.2\r\n");
    FakeDesk d;
    d.dialogs.opt.yAuto = false;
    d.dialogs.opt.YmaxText = "0.5";

    d.files.answers.push_back(dir.file("bad.DAT"));
    EXPECT_FALSE(importData(d.desk));
    EXPECT_EQ(d.workspace.plots, 0);
    ASSERT_EQ(d.messages.messages.size(), 1u);
    EXPECT_NE(d.messages.messages[0].find("bad.DAT"), std::string::npos);

    EXPECT_TRUE(importData(d.desk));  // cancelled: silent, but the plot follows
    EXPECT_EQ(d.workspace.plots, 1);
    EXPECT_EQ(d.messages.messages.size(), 1u);
    EXPECT_FALSE(d.workspace.menusEnabled);  // nothing was read in

    d.files.answers.push_back(dir.file("ok.DAT"));
    EXPECT_TRUE(importData(d.desk));
    EXPECT_EQ(d.workspace.plots, 2);
    EXPECT_EQ(d.state.yAxisFixed, 1);
    EXPECT_EQ(d.state.plotYmax, 0.5);
    EXPECT_EQ(d.result.lines.size(), 2u);
    EXPECT_EQ(d.state.pointCount, 2);
    EXPECT_TRUE(d.workspace.menusEnabled);  // a curve read in is analysed like a simulated one
}

TEST(Commands, FileFailuresAreShownAndCancelsAreSilent) {
    TempDir dir;
    FakeDesk d;
    simulateDpv(d);
    d.files.answers.push_back(dir.file("missing/x.PAR"));
    d.files.answers.push_back(dir.file("missing/x.DAT"));
    EXPECT_FALSE(saveReport(d.desk));
    EXPECT_FALSE(exportData(d.desk));
    ASSERT_EQ(d.messages.messages.size(), 2u);
    EXPECT_EQ(d.messages.messages[0].rfind("Save: cannot create \"" + dir.file("missing/x.PAR"), 0), 0u);
    EXPECT_EQ(d.messages.messages[1].rfind("Export Data: cannot create \"" + dir.file("missing/x.DAT"), 0),
              0u);

    EXPECT_TRUE(saveReport(d.desk));
    EXPECT_TRUE(exportData(d.desk));
    EXPECT_EQ(d.messages.messages.size(), 2u);
    EXPECT_EQ(dir.entries(), 0u);
}

// The closing lines of a fit: an R2 that is not defined is not printed as a number, and a fit
// that reached a limit says which, with its best values.
TEST(Commands, FitLinesSayWhatTheFitCouldNotTell) {
    struct Case {
        FitLimit limit;
        std::optional<double> r2;
        const char* r2Line;
        const char* pointsLine;
    };
    const Case cases[] = {
        {FitLimit::None, 0.5, "Fit R2 = 0.5", "Fit points = 40, iterations = 12"},
        {FitLimit::None, std::nullopt, "Fit R2 = not defined", "Fit points = 40, iterations = 12"},
        {FitLimit::Iterations, 0.5, "Fit R2 = 0.5",
         "Fit points = 40, iterations = 12, not converged: stopped at the limit of 12 iterations with the "
         "best "
         "values so far"},
        {FitLimit::Seconds, 0.5, "Fit R2 = 0.5",
         "Fit points = 40, iterations = 12, not converged: stopped at the limit of 30 s (after 31.5 s) with "
         "the "
         "best values so far"},
    };
    for (const auto& c : cases) {
        FakeDesk d;
        FitRequest request;
        request.maxIterations = 12;
        request.maxSeconds = 30.0;
        FitOutcome outcome;
        outcome.converged = c.limit == FitLimit::None;
        outcome.limit = c.limit;
        outcome.iterations = 12;
        outcome.seconds = 31.5;
        outcome.points = 40;
        outcome.r2 = c.r2;
        showFit(d.desk, request, outcome);
        EXPECT_EQ(std::count(d.result.lines.begin(), d.result.lines.end(), c.r2Line), 1) << c.r2Line;
        EXPECT_EQ(std::count(d.result.lines.begin(), d.result.lines.end(), c.pointsLine), 1) << c.pointsLine;
    }
}

// The curves a fit stores: the fitted current of each curve is `round` * 1000 + the number the
// curve it fits had when the fit began; each measured curve k carries -k, so that the store
// shows what lies where.
void storeFit(FakeDesk& d, const std::vector<int>& curves, int round) {
    FitRequest request;
    FitOutcome outcome;
    outcome.converged = true;
    for (int k : curves) {
        request.targets.push_back(FitTarget{"curve " + std::to_string(k), {}, {}, {}, {}, k});
        const int points = d.state.record(k).lastPoint - d.state.record(k).firstPoint + 1;
        outcome.fittedCurrents.emplace_back(static_cast<std::size_t>(points), round * 1000.0 + k);
    }
    d.result.lines.clear();
    showFit(d.desk, request, outcome);
}

// What each stored curve holds: -k for measured curve k, round * 1000 + k for a fit of curve k.
std::vector<double> storeContents(const AppState& s) {
    std::vector<double> held;
    for (int k = 1; k <= s.curveCount; ++k) {
        EXPECT_EQ(s.record(k).fitted, s.Y(s.record(k).firstPoint, k) > 0.0) << "curve " << k;
        held.push_back(s.Y(s.record(k).lastPoint, k));
    }
    return held;
}

void addMeasured(FakeDesk& d) {
    d.dialogs.mech.technique = Technique::DPV;
    d.dialogs.opt.overlap = true;
    ASSERT_TRUE(simulate(d.desk));
    const int k = d.state.curveCount;
    for (int i = d.state.record(k).firstPoint; i <= d.state.record(k).lastPoint; ++i) d.state.Y(i, k) = -k;
}

using Lines = std::vector<std::string>;

TEST(Commands, AFitReplacesTheCurvesOfEarlierFits) {
    FakeDesk d;
    addMeasured(d);
    addMeasured(d);
    storeFit(d, {1, 2}, 1);
    EXPECT_EQ(storeContents(d.state), (std::vector<double>{-1, -2, 1001, 1002}));
    storeFit(d, {1, 2}, 2);
    EXPECT_EQ(storeContents(d.state), (std::vector<double>{-1, -2, 2001, 2002}));
    EXPECT_EQ(d.result.lines,
              (Lines{"Fit RMS = 0", "Fit R2 = not defined", "Fit points = 0, iterations = 0",
                     "Fit of curve 1 stored as curve 3", "Fit of curve 2 stored as curve 4"}));

    // A curve measured after a fit: the fit before it makes way, the curves move down and the
    // current curve goes with its curve.
    addMeasured(d);  // curve 5
    d.state.currentCurve = 5;
    storeFit(d, {5}, 3);
    EXPECT_EQ(storeContents(d.state), (std::vector<double>{-1, -2, -5, 3005}));
    EXPECT_EQ(d.state.currentCurve, 3);
    EXPECT_EQ(d.result.lines.back(), "Fit of curve 3 stored as curve 4");

    // Fitting a fitted curve keeps it: it is this fit's data.
    storeFit(d, {4}, 4);
    EXPECT_EQ(storeContents(d.state), (std::vector<double>{-1, -2, -5, 3005, 4004}));
}

TEST(Commands, AFitWithoutSlotsForAllItsCurvesSaysWhichLackOne) {
    struct Case {
        const char* name;
        int measured;
        std::vector<double> held;
        const char* line;
    };
    const Case cases[] = {
        {"three curves",
         3,
         {-1, -2, -3, 1001, 1002},
         "Fit: 2 of 3 fitted curves stored; no free curve slot for the fit of curve 3"},
        {"four curves",
         4,
         {-1, -2, -3, -4, 1001},
         "Fit: 1 of 4 fitted curves stored; no free curve slot for the fits of curves 2, 3 and 4"},
        {"five curves",
         5,
         {-1, -2, -3, -4, -5},
         "Fit: 0 of 5 fitted curves stored; no free curve slot for the fits of curves 1, 2, 3, 4 and 5"},
    };
    for (const Case& c : cases) {
        FakeDesk d;
        for (int k = 1; k <= c.measured; ++k) addMeasured(d);
        std::vector<int> all;
        for (int k = 1; k <= c.measured; ++k) all.push_back(k);
        // Twice: the second fit finds the slots the first one filled free again.
        for (int round = 1; round <= 2; ++round) {
            storeFit(d, all, 1);
            EXPECT_EQ(storeContents(d.state), c.held) << c.name;
            EXPECT_EQ(d.result.lines.back(), c.line) << c.name;
        }
    }
}

TEST(Commands, TheExperimentalFieldsGetTheFittedValuesToSixDigits) {
    FakeDesk d;
    addMeasured(d);
    FitRequest request;
    FitOutcome outcome;
    outcome.parameters = {{"Eze1", 0.0401234567, 1e-4, false, false, false},
                          {"D1", 1.000012345e-5, 1e-8, false, false, false},
                          {"Ru", 123.456789, 0.5, false, false, false}};
    d.dialogs.exp.Estart = "-0.25";
    showFit(d.desk, request, outcome);
    EXPECT_EQ(d.dialogs.exp.Eze[1], "0.0401235");
    EXPECT_EQ(d.dialogs.exp.D[1], "1.00001e-05");
    EXPECT_EQ(d.dialogs.exp.Ru, "123.457");
    EXPECT_EQ(d.dialogs.exp.Estart, "-0.25") << "only the fitted fields change";
}

// The digits of a number's text from its first non-zero one, up to its exponent.
int significantDigits(const std::string& text) {
    const std::string mantissa = text.substr(0, text.find_first_of("eE"));
    const auto first = mantissa.find_first_of("123456789");
    if (first == std::string::npos) return 0;
    return static_cast<int>(std::count_if(mantissa.begin() + static_cast<std::ptrdiff_t>(first),
                                          mantissa.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// A real fit of a noisy curve: the fields' six digits lie within a small fraction of each
// error of the fitted values, and Simulate with them draws the fitted curve again.
TEST(Commands, SimulateWithTheFittedFieldsReproducesTheFit) {
    FakeDesk d;
    d.dialogs.mech.technique = Technique::DPV;
    d.dialogs.exp.Noise = "1";
    d.dialogs.exp.Eze[1] = "0.0123";
    d.dialogs.exp.D[1] = "1.3e-5";
    ASSERT_TRUE(simulate(d.desk));
    d.dialogs.exp.Noise = "0";
    d.dialogs.exp.Eze[1] = "0";
    d.dialogs.exp.D[1] = "1e-5";

    FitChoice choice;
    choice.parameters = {{"Eze1", {}, {}, {}}, {"D1", {}, {}, {}}};
    const auto request = fitRequest(d.desk, choice);
    ASSERT_TRUE(std::holds_alternative<FitRequest>(request));
    const auto outcome = fitCurves(std::get<FitRequest>(request));
    ASSERT_TRUE(std::holds_alternative<FitOutcome>(outcome));
    const FitOutcome& o = std::get<FitOutcome>(outcome);
    ASSERT_TRUE(o.converged);
    showFit(d.desk, std::get<FitRequest>(request), o);
    ASSERT_EQ(d.state.curveCount, 2);

    for (const FittedParameter& p : o.parameters) {
        ASSERT_TRUE(std::isfinite(p.sigma) && p.sigma > 0.0) << p.name;
        const std::string text = fitParameterText(d.dialogs.exp, p.name);
        EXPECT_LE(significantDigits(text), 6) << p.name << " " << text;
        EXPECT_LE(std::fabs(std::stod(text) - p.value), 0.01 * p.sigma) << p.name << " " << text;
    }

    d.dialogs.opt.overlap = true;
    ASSERT_TRUE(simulate(d.desk));
    ASSERT_EQ(d.state.curveCount, 3);
    double largest = 0.0;
    for (int i = d.state.record(2).firstPoint; i <= d.state.record(2).lastPoint; ++i)
        largest = std::max(largest, std::fabs(d.state.Y(i, 3) - d.state.Y(i, 2)));
    EXPECT_LE(largest, 0.01 * o.rms) << "the run with the fields' texts against the fitted curve";
}

}  // namespace
}  // namespace ondrel
