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

}  // namespace
}  // namespace ondrel
