// ondrel-sim end to end on linear-sweep runs of the default parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "cli_support.h"
#include "support/near.h"

namespace ondrel {
namespace {

using testing::Near;

using Output = testing::Call;
using testing::countStarting;

Output sim(std::vector<std::string> args) { return testing::runCommands(std::move(args)); }

double peakCurrentOf(const std::string& line) { return std::stod(line.substr(line.find("Ip = ") + 5)); }
double peakPotentialOf(const std::string& line) { return std::stod(line.substr(line.find("Ep = ") + 5)); }

TEST(CliLinearSweep, SingleSweepHasOnePeakAtThirtyMillivolts) {
    const Output c = sim({"simulate", "find-peak"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    ASSERT_EQ(countStarting(c.out, "Peak  "), 1);
    const std::string& peak = c.out[3];
    EXPECT_EQ(peak.rfind("Peak  1 :     Ep =  0.03 ", 0), 0u) << peak;
    EXPECT_TRUE(Near(peakCurrentOf(peak), 8.50e-4, 0.005)) << peak;
    EXPECT_EQ(countStarting(c.out, "Ipc/Ipa = "), 0);
}

TEST(CliLinearSweep, CyclicScanHasTwoPeaksAndTheRatioLine) {
    const Output c = sim({"scan=cyclic", "simulate", "find-peak"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    ASSERT_EQ(c.out.size(), 7u);
    EXPECT_EQ(c.out[2], "Curve  1 :");
    EXPECT_GT(peakCurrentOf(c.out[3]), 0.0);
    EXPECT_LT(peakCurrentOf(c.out[4]), 0.0);
    EXPECT_LT(peakPotentialOf(c.out[4]), peakPotentialOf(c.out[3]));
    EXPECT_EQ(c.out[5].rfind("Ipc/Ipa = ", 0), 0u);
    EXPECT_EQ(c.out[6].rfind("Peak Area = ", 0), 0u);
}

TEST(CliLinearSweep, AnOverlapSeriesGivesOneBlockPerRun) {
    const Output c =
        sim({"overlap=on", "V=0.5", "simulate", "V=1", "simulate", "V=2", "simulate", "find-peak"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    EXPECT_EQ(countStarting(c.out, "No. of curve="), 3);
    ASSERT_EQ(countStarting(c.out, "Curve "), 3);
    ASSERT_EQ(countStarting(c.out, "Peak  1 :"), 3);
    std::vector<double> peaks;
    for (const auto& l : c.out)
        if (l.rfind("Peak  1 :", 0) == 0) peaks.push_back(peakCurrentOf(l));
    // A reversible peak grows with the square root of the sweep rate.
    EXPECT_TRUE(Near(peaks[1] / peaks[0], std::sqrt(2.0), 0.02));
    EXPECT_TRUE(Near(peaks[2] / peaks[1], std::sqrt(2.0), 0.02));
}

}  // namespace
}  // namespace ondrel
