// ondrel-sim fit: a measured curve fitted from a data file, its printed lines, refusals and usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "display/colour_plot.h"
#include "files/temp_dir.h"
#include "support/noisy_curve.h"

namespace ondrel {
namespace {

using testing::Call;
using testing::TempDir;

Call run(std::vector<std::string> args) { return testing::runCommands(std::move(args)); }

// "Fit NAME = VALUE +- SIGMA ..." read back; false when the line is missing.
bool fitLine(const Call& c, const std::string& name, double& value, double& sigma) {
    const std::string prefix = "Fit " + name + " = ";
    for (const auto& line : c.out) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::istringstream rest(line.substr(prefix.size()));
        std::string pm;
        rest >> value >> pm >> sigma;
        return pm == "+-" && !rest.fail();
    }
    return false;
}

TEST(CliFit, RecoversTheParametersOfAnImportedNoisyCurve) {
    TempDir dir;
    const std::string data = dir.file("measured.DAT");
    // Noise 4 % of the program's scale is a standard deviation of 1 % of the peak.
    const Call made =
        run({"scan=cyclic", "Eze1=0.03", "ks1=0.02", "alph1=0.45", "Noise=4", "simulate", "export=" + data});
    ASSERT_EQ(made.status, kCliDone) << made.err;

    const Call c = run({"scan=cyclic", "import=" + data, "Eze1=0", "ks1=0.1", "fit=Eze1,ks1,alph1"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    const std::pair<const char*, double> truths[] = {{"Eze1", 0.03}, {"ks1", 0.02}, {"alph1", 0.45}};
    for (const auto& [name, truth] : truths) {
        double value = 0.0;
        double sigma = 0.0;
        ASSERT_TRUE(fitLine(c, name, value, sigma)) << name;
        EXPECT_LE(std::fabs(value - truth), 2.0 * sigma) << name << " = " << value << " +- " << sigma;
        EXPECT_LT(sigma, 0.1 * truth) << name;
    }
    double r2 = 0.0;
    bool sawRms = false;
    for (const auto& line : c.out) {
        if (line.rfind("Fit R2 = ", 0) == 0) r2 = std::stod(line.substr(9));
        sawRms = sawRms || line.rfind("Fit RMS = ", 0) == 0;
    }
    EXPECT_TRUE(sawRms);
    EXPECT_GT(r2, 0.99);
    EXPECT_EQ(testing::countStarting(c.out, "Fit of curve 1 stored as curve 2"), 1);
}

TEST(CliFit, TheMeasuredCurveAndItsFitAreNamedForTheLegend) {
    TempDir dir;
    const std::string data = dir.file("sweep-1.DAT");
    ASSERT_EQ(run({"Eze1=0.03", "simulate", "export=" + data}).status, kCliDone);
    AppState state;
    std::ostringstream out, err;
    ASSERT_EQ(runCli({"import=" + data, "Eze1=0", "fit=Eze1"}, out, err, nullptr, &state), kCliDone)
        << err.str();
    ASSERT_EQ(state.curveCount, 2);
    EXPECT_EQ(state.record(1).fileName, "sweep-1.DAT");  // without its folder
    EXPECT_EQ(state.record(2).fitOf, 1);
    EXPECT_EQ(legendTexts(state), (std::vector<std::string>{"sweep-1.DAT", "fit of curve 1"}));

    // A run in the slot of an imported curve is no longer named after its file.
    std::ostringstream out2, err2;
    ASSERT_EQ(runCli({"import=" + data, "simulate"}, out2, err2, nullptr, &state), kCliDone) << err2.str();
    EXPECT_TRUE(state.record(1).fileName.empty());
    EXPECT_EQ(legendTexts(state), (std::vector<std::string>{"v = 1 V/s"}));
}

struct Refused {
    std::vector<std::string> args;
    const char* mentions;
};

TEST(CliFit, RefusalsEndWithStatusOneNamingTheField) {
    const Refused cases[] = {
        {{"fit=Eze1"}, "no curve"},
        {{"simulate", "fit="}, "nothing to fit"},
        {{"simulate", "fit=Eze1:0.1:0.2"}, "outside the bounds"},
        {{"simulate", "fit=Eze1:0.2:-0.2"}, "must lie below"},
        {{"simulate", "fit=kf1"}, "kf of homogeneous reaction 1"},
        {{"Estart=0", "Eend=0.015", "simulate", "fit=Eze1"}, "at least 5"},
        {{"simulate", "fit-window=0.29:0.3", "fit=Eze1"}, "fit window"},
        // Currents 1e300 times the measured ones: a cost beyond the range of a number, no fit stored.
        {{"scan=cyclic", "simulate", "ARE=1e300", "fit=ARE"}, "starting values (ARE = 1e+300)"},
    };
    for (const auto& c : cases) {
        const Call call = run(c.args);
        EXPECT_EQ(call.status, kCliRefused) << c.args.back();
        EXPECT_NE(call.err.find(c.mentions), std::string::npos) << call.err;
        EXPECT_EQ(testing::countStarting(call.out, "Fit "), 0) << c.args.back();
    }
}

TEST(CliFit, MalformedFitArgumentsAreBadUsage) {
    for (const char* arg :
         {"fit=Estep", "fit=ks1:1", "fit=ks1:a:b", "fit=Eze1,,ks1", "fit-curves=some", "fit-window=0.1",
          "fit-window=a:b", "fit-max-iterations=0", "fit-max-iterations=2.5", "fit-max-iterations=many",
          "fit-max-seconds=0", "fit-max-seconds=-1", "fit-max-seconds=nan", "fit-max-seconds=inf"}) {
        const Call c = run({"simulate", arg});
        EXPECT_EQ(c.status, kCliBadUsage) << arg;
        EXPECT_TRUE(c.out.empty()) << arg;
    }
}

// Typed text is shown with its control bytes escaped, each time a message repeats it: an escape
// sequence in a parameter name must not clear the terminal.
TEST(CliFit, TypedControlBytesAreShownEscaped) {
    for (const char* arg : {"fit=Eze1,\x1b[2J", "fit=\x1b[2J:0:1", "fit-curves=\x1b[2J"}) {
        const Call c = run({"simulate", arg});
        EXPECT_EQ(c.status, kCliBadUsage) << c.err;
        EXPECT_EQ(c.err.find('\x1b'), std::string::npos) << c.err;
        // The argument, then the value it refuses.
        EXPECT_GE(std::count(c.err.begin(), c.err.end(), '\\'), 2) << c.err;
    }
}

// A measured record of two cycles is fitted along its own program: through each turn, cycle
// after cycle (the second differs from the first, as the solution near the electrode has changed).
TEST(CliFit, ACurveOfTwoCyclesIsFittedThroughItsTurns) {
    TempDir dir;
    const std::string two = dir.file("two.DAT");
    const Call made = run({"vertices=-0.3,0.3,-0.3", "cycles=2", "Estep=0.01", "Eze1=0.02", "ks1=0.01", "simulate",
                           "export=" + two});
    ASSERT_EQ(made.status, kCliDone) << made.err;

    const Call c = run({"import=" + two, "Eze1=0", "ks1=0.1", "fit=Eze1,ks1"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    // The import says what the fit simulates.
    EXPECT_EQ(testing::countStarting(c.out, "Vertices: -0.3, 0.3, -0.3, 0.3, -0.3 V"), 1);
    double value = 0.0, sigma = 0.0;
    ASSERT_TRUE(fitLine(c, "Eze1", value, sigma)) << c.err;
    EXPECT_NEAR(value, 0.02, 1e-4);
    ASSERT_TRUE(fitLine(c, "ks1", value, sigma)) << c.err;
    EXPECT_NEAR(value, 0.01, 1e-4);
}

// An export with a time column: the fit takes the scan rate from the times, not from the v
// typed (here ten times too fast), and the Result window names the column.
TEST(CliFit, AMeasurementsTimesSetItsScanRate) {
    ExperimentalSettings truth;
    truth.scan = ScanKind::Cyclic;
    truth.V = "0.1";
    truth.Eze[1] = "0.02";
    truth.ks[1] = "0.01";
    const FitTarget curve = testing::noisyCurve(truth, {}, 0.0, 1);
    ASSERT_FALSE(curve.potentials.empty());
    TempDir dir;
    const std::string file = dir.file("timed.txt");
    {
        std::ofstream out(file);
        out.precision(17);
        out << "Time (s)\tPotential (V)\tCurrent (A)\n";
        double t = 0.0;
        for (std::size_t j = 0; j < curve.potentials.size(); ++j) {
            if (j > 0) t += std::fabs(curve.potentials[j] - curve.potentials[j - 1]) / 0.1;
            out << t << "\t" << curve.potentials[j] << "\t" << curve.currents[j] << "\n";
        }
    }
    const Call c = run({"V=1", "import=" + file, "Eze1=0", "ks1=0.1", "fit=Eze1,ks1"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    EXPECT_EQ(testing::countStarting(c.out, "Potential: column 2, current: column 3, time: column 1"), 1);
    EXPECT_EQ(testing::countStarting(c.out, "Scan rate (V/s) from the times ="), 1);
    EXPECT_EQ(testing::countStarting(c.out, "Vertices:"), 0);  // out and back: a cyclic scan
    double value = 0.0, sigma = 0.0;
    ASSERT_TRUE(fitLine(c, "Eze1", value, sigma)) << c.err;
    EXPECT_NEAR(value, 0.02, 2e-4);
    ASSERT_TRUE(fitLine(c, "ks1", value, sigma)) << c.err;
    EXPECT_NEAR(value, 0.01, 2e-4);
}

// Every iteration prints a progress line on standard error; a fit that reaches its limit keeps
// its best values, says so, lets the later commands run and ends the call with status 3.
TEST(CliFit, LimitsEndTheFitWithItsBestValuesAndSaySo) {
    const Call limited =
        run({"Eze1=0.02", "simulate", "Eze1=0", "fit-max-iterations=1", "fit=Eze1", "find-peak"});
    EXPECT_EQ(limited.status, kCliFitUnfinished) << limited.err;
    EXPECT_EQ(
        testing::countStarting(limited.out,
                               "Fit points = 121, iterations = 1, not converged: stopped at the limit of 1 "
                               "iteration with the best values so far"),
        1);
    EXPECT_EQ(testing::countStarting(limited.out, "Fit of curve 1 stored as curve 2"), 1);
    EXPECT_GT(testing::countStarting(limited.out, "Curve  2 :"), 0);  // find-peak ran after it
    for (const char* line : {"Fit iteration 0: cost ", "Fit iteration 1: cost "})
        EXPECT_NE(limited.err.find(line), std::string::npos) << limited.err;
    EXPECT_EQ(limited.err.find("Fit iteration 2:"), std::string::npos) << limited.err;

    const Call timed = run({"Eze1=0.02", "simulate", "Eze1=0", "fit-max-seconds=1e-9", "fit=Eze1"});
    EXPECT_EQ(timed.status, kCliFitUnfinished) << timed.err;
    EXPECT_EQ(testing::countStarting(timed.out,
                                     "Fit points = 121, iterations = 0, not converged: stopped at "
                                     "the limit of 1e-09 s"),
              1);

    // Within the limits: no word of them, and status 0.
    const Call free = run({"Eze1=0.02", "simulate", "Eze1=0", "fit=Eze1"});
    EXPECT_EQ(free.status, kCliDone) << free.err;
    EXPECT_EQ(testing::countStarting(free.out, "Fit points = 121, iterations = "), 1);
    for (const auto& line : free.out) EXPECT_EQ(line.find("limit"), std::string::npos) << line;
    EXPECT_NE(free.err.find("Fit iteration 0: cost "), std::string::npos) << free.err;
    // A refusal later in the call still ends it with status 1.
    const Call refusedLater =
        run({"Eze1=0.02", "simulate", "Eze1=0", "fit-max-iterations=1", "fit=Eze1", "fit=kf1"});
    EXPECT_EQ(refusedLater.status, kCliRefused);
}

TEST(CliFit, TheWholeSeriesSharesTheFittedParameters) {
    // Two curves of one E°, their fitted curves in slots 3 and 4.
    // Fitted again: the fitted curves 3 and 4 are no data, so the second fit has the same points,
    // and its fitted curves take their places.
    const Call c = run({"overlap=on", "Eze1=0.04", "simulate", "simulate", "Eze1=0", "fit-curves=all",
                        "fit=Eze1", "Eze1=0.01", "fit=Eze1"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    double value = 0.0;
    double sigma = 0.0;
    ASSERT_TRUE(fitLine(c, "Eze1", value, sigma));
    EXPECT_NEAR(value, 0.04, 1e-9);
    EXPECT_EQ(testing::countStarting(c.out, "Fit of curve 1 stored as curve 3"), 2);
    EXPECT_EQ(testing::countStarting(c.out, "Fit of curve 2 stored as curve 4"), 2);
    EXPECT_EQ(testing::countStarting(c.out, "Fit points = 242,"), 2);
    EXPECT_EQ(testing::countStarting(c.out, "Fit of curve 1 stored as curve 5"), 0);
    EXPECT_EQ(testing::countStarting(c.out, "Fit: "), 0) << "no slot lacking";
}

// A scan-rate series: each curve is simulated again at its own scan rate, whatever v the dialog
// holds when the fit starts, so D comes back from curves at 0.1 and 1 V/s fitted at once.
TEST(CliFit, EachCurveOfASeriesKeepsItsOwnScanRate) {
    const Call c = run({"overlap=on", "D1=2e-5", "V=0.1", "simulate", "V=1", "simulate", "V=10", "D1=1e-5",
                        "fit-curves=all", "fit=D1"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    double value = 0.0;
    double sigma = 0.0;
    ASSERT_TRUE(fitLine(c, "D1", value, sigma));
    EXPECT_NEAR(value, 2e-5, 2e-5 * 1e-4);
}

// A curve keeps the resistance it was simulated under: typing another one later does not
// change what its fit compares with.
TEST(CliFit, ACurveIsRefitInTheCellItWasMadeIn) {
    const Call c = run(
        {"ARE=0.0707", "Ru=300", "Cdl=2e-5", "Eze1=0.04", "simulate", "Ru=0", "Cdl=0", "Eze1=0", "fit=Eze1"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    double value = 0.0;
    double sigma = 0.0;
    ASSERT_TRUE(fitLine(c, "Eze1", value, sigma));
    EXPECT_NEAR(value, 0.04, 1e-6);
}

TEST(CliFit, AResistanceFitThatFindsNoneSaysSo) {
    const Call c =
        run({"ARE=0.0707", "scan=cyclic", "Noise=4", "Eze1=0.04", "simulate", "Eze1=0", "fit=Eze1,Ru"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    int marked = 0;
    for (const auto& line : c.out)
        if (line.rfind("Fit Ru = ", 0) == 0 &&
            line.find("(at its lower bound: the curves show no ohmic drop)") != std::string::npos)
            ++marked;
    EXPECT_EQ(marked, 1);
}

TEST(CliFit, AFullStoreKeepsItsCurvesAndSaysSo) {
    const Call c = run({"overlap=on", "Eze1=0.04", "simulate", "simulate", "simulate", "simulate", "simulate",
                        "Eze1=0", "fit=Eze1", "find-peak"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    EXPECT_EQ(testing::countStarting(c.out,
                                     "Fit: 0 of 1 fitted curves stored; no free curve slot for the fit "
                                     "of curve 5"),
              1);
    // Still the five measured curves, and no sixth.
    EXPECT_EQ(testing::countStarting(c.out, "Curve  5 :"), 1);
    EXPECT_EQ(testing::countStarting(c.out, "Curve  6 :"), 0);
}

}  // namespace
}  // namespace ondrel
