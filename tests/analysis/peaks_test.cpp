// Find Peak: which samples are peaks, the printed block, the ratio line and the peak area.
#include "analysis/peaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "state/printed_line.h"
#include "support/curve_store.h"
#include "support/fakes.h"
#include "support/near.h"
#include "support/state_compare.h"

namespace ondrel {
namespace {

using testing::FakeTextOutput;
using testing::Near;

// Curve 1 of a store on the axis 0, 0.005, 0.01, ... with the given currents.
AppState curveOf(const std::vector<double>& currents, Int16 method, double cycles) {
    AppState s;
    const int n = static_cast<int>(currents.size());
    for (int i = 1; i <= n; ++i) {
        s.X(i) = (i - 1) * 0.005;
        s.Y(i, 1) = currents[static_cast<std::size_t>(i - 1)];
    }
    s.pointCount = s.lastPoint = static_cast<Int16>(n);
    s.firstPoint = 1;
    s.curveCount = s.currentCurve = 1;
    s.methodCode = method;
    s.scanCycles = cycles;
    s.sweepPointCount = static_cast<Int16>(cycles == 1.0 ? n / 2 : n);
    s.plotYmin = 0.0;
    s.plotYmax = 0.0;
    testing::shareAxis(s);
    return s;
}

std::vector<double> triangle(int n, int top, double sign = 1.0) {
    std::vector<double> y;
    for (int i = 1; i <= n; ++i) y.push_back(sign * (n - std::abs(i - top)));
    return y;
}

bool hasRatioLine(const std::vector<std::string>& lines) {
    for (const auto& l : lines)
        if (l.rfind("Ipc/Ipa = ", 0) == 0) return true;
    return false;
}

TEST(FindPeaks, DecidesWhichSamplesArePeaks) {
    const double top = 0.02 * 50.0;  // the threshold when the current axis spans 0..50
    std::vector<double> atThreshold;
    for (int i = 1; i <= 21; ++i) atThreshold.push_back(i == 11 ? top : 0.05 * (11 - std::abs(i - 11)));
    // Two sharp maxima five points from either end of 21 points, and a valley between.
    const std::vector<double> nearEnds = {1, 2, 3, 4, 5, 9, 5, 4, 3, 2, 1, 2, 3, 4, 5, 9, 5, 4, 3, 2, 1};
    // An anodic and a cathodic peak, then a third small one.
    std::vector<double> twoPeaks = triangle(13, 7);
    for (double y : triangle(13, 7, -1.0)) twoPeaks.push_back(y);
    std::vector<double> threePeaks = twoPeaks;
    for (double y : triangle(13, 7)) threePeaks.push_back(y);
    // A cyclic scan of 20 points each way whose forward current still rises at the vertex (as
    // when an ohmic drop carries the forward peak beyond it) and falls after it, then a
    // cathodic peak at 30.
    std::vector<double> cutByTheVertex;
    for (int i = 1; i <= 20; ++i) cutByTheVertex.push_back(i);
    for (int i = 21; i <= 40; ++i)
        cutByTheVertex.push_back(i <= 30 ? 20.0 - 3 * (i - 20) : -10.0 + 3 * (i - 30));
    // |I| largest at the first point of the return sweep: the forward current turns over at
    // the vertex and the return current starts a little higher.
    std::vector<double> topAfterTheVertex = triangle(26, 14);
    // A true peak one point before the vertex still counts.
    std::vector<double> topBeforeTheVertex = triangle(26, 12);

    struct Case {
        const char* name;
        std::vector<double> currents;
        Int16 method;
        double cycles;
        double yMax;  // plotYmax, with plotYmin = 0
        std::vector<int> peakPoints;
        bool ratioLine;
        int sweepPoints = 0;  // the switching point of a cyclic curve; 0 for half the points
    };
    const Case cases[] = {
        {"strict rise and fall", triangle(21, 11), kMethodLSV, 0.5, 1.0, {11}, false},
        {"flat top gives two peaks",
         {1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5, 4, 3, 2, 1},
         kMethodLSV,
         0.5,
         1.0,
         {8, 9},
         false},
        {"cathodic peak", triangle(21, 11, -1.0), kMethodLSV, 0.5, 1.0, {11}, false},
        {"maxima within six points of the ends", nearEnds, kMethodLSV, 0.5, 1.0, {}, false},
        {"first and last point scanned", triangle(13, 7), kMethodLSV, 0.5, 1.0, {7}, false},
        {"threshold met exactly", atThreshold, kMethodLSV, 0.5, 50.0, {}, false},
        {"threshold just exceeded", atThreshold, kMethodLSV, 0.5, 49.9, {11}, false},
        {"too short to scan", triangle(12, 6), kMethodLSV, 0.5, 1.0, {}, false},
        {"cyclic LSV with two peaks", twoPeaks, kMethodLSV, 1.0, 1.0, {7, 20}, true},
        {"cyclic DPV with two peaks", twoPeaks, kMethodDPV, 1.0, 1.0, {7, 20}, false},
        {"single LSV with two peaks", twoPeaks, kMethodLSV, 0.5, 1.0, {7, 20}, false},
        {"cyclic LSV with one peak", triangle(26, 8), kMethodLSV, 1.0, 1.0, {8}, false},
        {"cyclic LSV with three peaks", threePeaks, kMethodLSV, 1.0, 1.0, {7, 20, 33}, false, 14},
        // The last point of the forward sweep and the first of the return sweep end a sweep.
        {"cyclic LSV largest at the switching point", cutByTheVertex, kMethodLSV, 1.0, 1.0, {30}, false},
        {"cyclic LSV largest after the switch", topAfterTheVertex, kMethodLSV, 1.0, 1.0, {}, false, 13},
        {"cyclic LSV peak before the switch", topBeforeTheVertex, kMethodLSV, 1.0, 1.0, {12}, false},
        {"cyclic DPV largest at the switching point", triangle(26, 13), kMethodDPV, 1.0, 1.0, {}, false},
        {"single sweep: no switching point", triangle(26, 13), kMethodLSV, 0.5, 1.0, {13}, false, 13},
    };
    for (const auto& c : cases) {
        AppState s = curveOf(c.currents, c.method, c.cycles);
        if (c.sweepPoints != 0) {
            s.sweepPointCount = static_cast<Int16>(c.sweepPoints);
            testing::shareAxis(s);
        }
        s.plotYmax = c.yMax;
        FakeTextOutput out;
        ASSERT_FALSE(findPeaks(s, out).has_value());

        ASSERT_EQ(s.peakCount, static_cast<Int16>(c.peakPoints.size())) << c.name;
        for (std::size_t p = 0; p < c.peakPoints.size(); ++p) {
            const int row = static_cast<int>(p) + 1;
            EXPECT_EQ(s.peakPotential(row, 1), s.X(c.peakPoints[p])) << c.name;
            EXPECT_EQ(s.peakCurrent(row, 1), s.Y(c.peakPoints[p], 1)) << c.name;  // with its sign
        }
        EXPECT_EQ(s.peakCurrent(static_cast<int>(c.peakPoints.size()) + 1, 1), 0.0) << c.name;
        // Curve line, peak lines, the optional ratio line, the area line.
        EXPECT_EQ(out.lines.size(), c.peakPoints.size() + 2 + (c.ratioLine ? 1 : 0)) << c.name;
        EXPECT_EQ(hasRatioLine(out.lines), c.ratioLine) << c.name;
    }
}

TEST(FindPeaks, PrintsTheBlockOfACyclicCurveInZones) {
    std::vector<double> y = {1e-5,  2e-5,  3e-5,  4e-5,  5e-5,  6e-5,  8.5e-4, 6e-5,  5e-5,
                             4e-5,  3e-5,  2e-5,  1e-5,  -1e-5, -2e-5, -3e-5,  -4e-5, -5e-5,
                             -6e-5, -6e-4, -6e-5, -5e-5, -4e-5, -3e-5, -2e-5,  -1e-5};
    AppState s = curveOf(y, kMethodLSV, 1.0);
    s.sweepPointCount = 13;
    testing::shareAxis(s);
    s.plotYmin = -6e-4;
    s.plotYmax = 9e-4;
    FakeTextOutput out;
    ASSERT_FALSE(findPeaks(s, out).has_value());

    ASSERT_EQ(out.lines.size(), 5u);
    EXPECT_EQ(out.lines[0], "Curve  1 :");
    EXPECT_EQ(out.lines[1], "Peak  1 :     Ep =  0.03    Ip =  8.5E-04 ");
    EXPECT_EQ(out.lines[2], "Peak  2 :     Ep =  0.095   Ip = -6E-04 ");
    const double ratio = std::fabs(-6e-4 / 8.5e-4) + 0.485 * std::fabs(1e-5 / 8.5e-4) + 0.086;
    EXPECT_EQ(out.lines[3], PrintedLine().text("Ipc/Ipa = ").zone().number(ratio).str());
    EXPECT_EQ(out.lines[4].substr(0, 14), "Peak Area =   ");
}

TEST(FindPeaks, AnalysesEveryCurveAndKeepsTheLastCount) {
    AppState s = curveOf(triangle(30, 10), kMethodDPV, 0.5);
    for (int i = 1; i <= 30; ++i) s.Y(i, 2) = std::fabs(std::sin(i * 0.5));  // peaks near 3, 9.5, 16, 22
    s.Y(1, 3) = 1.0;                                                         // curve 3: nothing
    s.curveCount = 3;
    s.currentCurve = 2;
    s.plotYmax = 30.0;
    s.peakPotential(5, 3) = 7.0;  // left over from an earlier Find Peak
    FakeTextOutput out;
    ASSERT_FALSE(findPeaks(s, out).has_value());

    EXPECT_EQ(s.currentCurve, 2);
    EXPECT_EQ(s.peakCount, 0);  // curve 3's count
    EXPECT_EQ(s.peakPotential(5, 3), 0.0);
    EXPECT_EQ(s.peakPotential(1, 1), s.X(10));
    EXPECT_EQ(out.lines[0], "Curve  1 :");
    int curveLines = 0;
    for (const auto& l : out.lines) curveLines += l.rfind("Curve ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(curveLines, 3);
}

TEST(FindPeaks, RecordsAtMostTwentyPeaksAndSaysSo) {
    std::vector<double> saw;  // a period of 10 points: 24 clean peaks inside the scan
    for (int i = 0; i < 260; ++i) saw.push_back(5.0 - std::abs(i % 10 - 5));
    AppState s = curveOf(saw, kMethodLSV, 0.5);
    s.plotYmax = 5.0;
    FakeTextOutput out;
    ASSERT_FALSE(findPeaks(s, out).has_value());

    EXPECT_EQ(s.peakCount, kMaxPeaks);
    EXPECT_EQ(s.peakPotential(20, 1), s.X(16 + 19 * 10));
    EXPECT_EQ(out.lines.size(), 1u + 20u + 1u + 1u);
    EXPECT_EQ(out.lines[21], "More than 20 peaks: the first 20 are listed.");
}

TEST(FindPeaks, PeakArea) {
    struct Case {
        const char* name;
        std::vector<double> currents;
        double cycles;
        Int16 sweepPoints;
        double yMin;
        double sum;  // S, before the potential step
    };
    const std::vector<double> y = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Case cases[] = {
        // Points 3..8 above a baseline at 0, then at -1.
        {"single sweep, zero baseline", y, 0.5, 10, 0.0, 3 + 4 + 5 + 6 + 7 + 8},
        {"single sweep, lower axis limit as baseline", y, 0.5, 10, -1.0, 3 + 4 + 5 + 6 + 7 + 8 + 6 * 1.0},
        // M = 5, L = 10: forward 1..6, + (Y3 + Y5) / 2, - reverse 7..7, - (Y6 + Y8) / 2.
        {"cyclic", y, 1.0, 5, -50.0, 21 + 0.5 * (3 + 5) - 7 - 0.5 * (6 + 8)},
        // L = 1: Y(L - 2) lies before the store and counts as 0.
        {"cyclic with one point", {4}, 1.0, 0, 0.0, 4 + 0.5 * (0 + 0) - 0 - 0.5 * (4 + 0)},
        // M left at 2000 by an earlier single run: point 2001 lies beyond the store and counts as 0.
        {"cyclic with the switching point at the store's end", y, 1.0, 2000, 0.0,
         55 + 0.5 * (3 + 0) - 0.5 * (0 + 8)},
    };
    for (const auto& c : cases) {
        AppState s = curveOf(c.currents, kMethodLSV, c.cycles);
        s.X(2) = 0.005;  // the step, also for a one-point curve
        s.sweepPointCount = c.sweepPoints;
        testing::shareAxis(s);
        s.plotYmin = c.yMin;
        s.plotYmax = 100.0;
        FakeTextOutput out;
        ASSERT_FALSE(findPeaks(s, out).has_value());
        ASSERT_FALSE(out.lines.empty()) << c.name;
        EXPECT_EQ(out.lines.back(), PrintedLine().text("Peak Area = ").zone().number(c.sum * 0.005).str())
            << c.name;
    }
}

}  // namespace
}  // namespace ondrel

namespace ondrel {
namespace {

// A single sweep of 201 points with a broad peak Ip / cosh((E - 0.5) / 0.12) at point 101 and Gaussian
// noise of 1 % of Ip, stored as imported (measured) or not.
AppState noisyPeak(bool imported, bool fitted = false) {
    const double Ip = 2e-3;
    std::mt19937 generator(11);
    std::normal_distribution<double> gauss(0.0, 0.01 * Ip);
    std::vector<double> y;
    for (int i = 1; i <= 201; ++i)
        y.push_back(Ip / std::cosh(((i - 1) * 0.005 - 0.5) / 0.12) + gauss(generator));
    AppState s = curveOf(y, kMethodLSV, 0.5);
    s.record(1).imported = imported;
    s.record(1).fitted = fitted;
    s.plotYmin = 0.0;
    s.plotYmax = Ip;
    return s;
}

bool saysSmoothed(const std::vector<std::string>& lines) {
    for (const auto& l : lines)
        if (l.rfind("Peaks sought on the curve smoothed over", 0) == 0) return true;
    return false;
}

TEST(FindPeaks, AMeasuredCurveIsSearchedOnASmoothedCopyAndReportsItsOwnValues) {
    AppState s = noisyPeak(true);
    FakeTextOutput out;
    ASSERT_FALSE(findPeaks(s, out).has_value());
    ASSERT_EQ(s.peakCount, 1);
    // The top of the noiseless peak is point 101; the noise may move the found one a little.
    int found = 0;
    for (int i = 1; i <= 201; ++i)
        if (s.X(i) == s.peakPotential(1, 1)) found = i;
    EXPECT_NEAR(found, 101, 2);
    EXPECT_EQ(s.peakCurrent(1, 1), s.Y(found, 1));  // the measured current, not the smoothed one
    ASSERT_GE(out.lines.size(), 2u);
    EXPECT_TRUE(saysSmoothed(out.lines));
    EXPECT_EQ(out.lines[1].rfind("Peaks sought on the curve smoothed over", 0), 0u) << out.lines[1];
}

TEST(FindPeaks, SimulatedAndFittedCurvesAreSearchedAsTheyAre) {
    for (const bool fitted : {false, true}) {
        AppState s = noisyPeak(fitted, fitted);  // a fitted curve keeps the imported record it fits
        AppState raw = s;
        FakeTextOutput out;
        ASSERT_FALSE(findPeaks(s, out).has_value());
        EXPECT_FALSE(saysSmoothed(out.lines));
        // The four-sample test on the noisy currents themselves.
        std::vector<int> peaks;
        const auto a = [&raw](int j) { return std::fabs(raw.Y(j, 1)); };
        for (int i = 7; i <= 195; ++i)
            if (a(i - 2) > a(i - 4) && a(i + 2) > a(i + 4) && a(i - 1) > a(i - 2) && a(i + 1) > a(i + 2) &&
                a(i) >= a(i - 1) && a(i) >= a(i + 1) && a(i) > 0.02 * 2e-3)
                peaks.push_back(i);
        EXPECT_NE(peaks.size(), 1u);  // the noise breaks the test on the raw currents
        ASSERT_EQ(s.peakCount, static_cast<Int16>(peaks.size()));
        for (std::size_t p = 0; p < peaks.size(); ++p)
            EXPECT_EQ(s.peakPotential(static_cast<int>(p) + 1, 1), raw.X(peaks[p]));
    }
}

TEST(FindPeaks, AreaBeyondTheRangeOfANumberRefusesBeforeAnything) {
    std::vector<double> y(30, 1.5e308);
    AppState s = curveOf(y, kMethodLSV, 0.5);
    s.plotYmax = 1.5e308;
    s.peakCount = 3;
    s.peakCurrent(1, 1) = 7.0;
    const AppState before = s;
    FakeTextOutput out;
    const Verdict v = findPeaks(s, out);
    ASSERT_TRUE(v.has_value());
    EXPECT_NE(v->message.find("peak area of curve 1"), std::string::npos) << v->message;
    EXPECT_TRUE(out.lines.empty());
    EXPECT_EQ(ondrel::testing::firstDifference(s, before), "");
}

}  // namespace
}  // namespace ondrel
