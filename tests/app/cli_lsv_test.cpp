// ondrel-sim end to end on linear-sweep runs of the default parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "support/near.h"

namespace ondrel {
namespace {

using testing::Near;

struct Output {
    int status = -1;
    std::vector<std::string> lines;
    std::string err;
};

Output sim(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    Output o;
    o.status = runCli(std::move(args), out, err);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) o.lines.push_back(line);
    o.err = err.str();
    return o;
}

int countStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

double peakCurrentOf(const std::string& line) { return std::stod(line.substr(line.find("Ip = ") + 5)); }
double peakPotentialOf(const std::string& line) { return std::stod(line.substr(line.find("Ep = ") + 5)); }

TEST(CliLinearSweep, SingleSweepHasOnePeakAtThirtyMillivolts) {
    const Output c = sim({"simulate", "find-peak"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    ASSERT_EQ(countStarting(c.lines, "Peak  "), 1);
    const std::string& peak = c.lines[3];
    EXPECT_EQ(peak.rfind("Peak  1 :     Ep =  0.03 ", 0), 0u) << peak;
    EXPECT_TRUE(Near(peakCurrentOf(peak), 8.50e-4, 0.005)) << peak;
    EXPECT_EQ(countStarting(c.lines, "Ipc/Ipa = "), 0);
}

TEST(CliLinearSweep, CyclicScanHasTwoPeaksAndTheRatioLine) {
    const Output c = sim({"scan=cyclic", "simulate", "find-peak"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    ASSERT_EQ(c.lines.size(), 7u);
    EXPECT_EQ(c.lines[2], "Curve  1 :");
    EXPECT_GT(peakCurrentOf(c.lines[3]), 0.0);
    EXPECT_LT(peakCurrentOf(c.lines[4]), 0.0);
    EXPECT_LT(peakPotentialOf(c.lines[4]), peakPotentialOf(c.lines[3]));
    EXPECT_EQ(c.lines[5].rfind("Ipc/Ipa = ", 0), 0u);
    EXPECT_EQ(c.lines[6].rfind("Peak Area = ", 0), 0u);
}

TEST(CliLinearSweep, AnOverlapSeriesGivesOneBlockPerRun) {
    const Output c =
        sim({"overlap=on", "V=0.5", "simulate", "V=1", "simulate", "V=2", "simulate", "find-peak"});
    ASSERT_EQ(c.status, kCliDone) << c.err;
    EXPECT_EQ(countStarting(c.lines, "No. of curve="), 3);
    ASSERT_EQ(countStarting(c.lines, "Curve "), 3);
    ASSERT_EQ(countStarting(c.lines, "Peak  1 :"), 3);
    std::vector<double> peaks;
    for (const auto& l : c.lines)
        if (l.rfind("Peak  1 :", 0) == 0) peaks.push_back(peakCurrentOf(l));
    // A reversible peak grows with the square root of the sweep rate.
    EXPECT_TRUE(Near(peaks[1] / peaks[0], std::sqrt(2.0), 0.02));
    EXPECT_TRUE(Near(peaks[2] / peaks[1], std::sqrt(2.0), 0.02));
}

}  // namespace
}  // namespace ondrel
