// The colour plot's ticks, units, legend texts, read-out and palette.
#include "display/colour_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "display/plot_scene.h"
#include "support/curve_store.h"
#include "support/fakes.h"
#include "support/near.h"

namespace ondrel {
namespace {

using testing::Near;

struct TickCase {
    const char* name;
    double low, high;
    int maxTicks;
    double step;
    std::vector<double> values;
};

TEST(RoundTicks, StepsOfOneTwoOrFiveTimesAPowerOfTen) {
    const TickCase cases[] = {
        {"unit range, six marks", 0.0, 1.0, 6, 0.2, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        {"potential window, thirteen marks",
         -0.3,
         0.3,
         13,
         0.05,
         {-0.3, -0.25, -0.2, -0.15, -0.1, -0.05, 0.0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3}},
        {"potential window, seven marks", -0.3, 0.3, 7, 0.1, {-0.3, -0.2, -0.1, 0.0, 0.1, 0.2, 0.3}},
        {"limits between the marks", 0.37, 0.82, 5, 0.1, {0.4, 0.5, 0.6, 0.7, 0.8}},
        {"mA across zero", -2.7, 3.1, 8, 1.0, {-2.0, -1.0, 0.0, 1.0, 2.0, 3.0}},
        {"limits given high first", 1.0, 0.0, 3, 0.5, {0.0, 0.5, 1.0}},
        {"thousands", 1200.0, 4800.0, 5, 1000.0, {2000.0, 3000.0, 4000.0}},
        {"nanoamperes in A", 2e-9, 9e-9, 8, 1e-9, {2e-9, 3e-9, 4e-9, 5e-9, 6e-9, 7e-9, 8e-9, 9e-9}},
        {"no range", 1.0, 1.0, 5, 0.0, {}},
        {"not a number", 0.0, std::numeric_limits<double>::quiet_NaN(), 5, 0.0, {}},
        {"infinite", 0.0, std::numeric_limits<double>::infinity(), 5, 0.0, {}},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AxisTicks t = roundTicks(c.low, c.high, c.maxTicks);
        EXPECT_TRUE(Near(t.step, c.step, 1e-12));
        ASSERT_EQ(t.values.size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_TRUE(Near(t.values[i], c.values[i], 1e-12, 1e-12 * c.step)) << i;
    }
}

TEST(RoundTicks, NeverMoreThanAskedOverManyRanges) {
    for (double low = -7.3; low < 7.0; low += 0.37)
        for (const double span : {1e-6, 0.013, 0.5, 3.0, 77.0, 1e5})
            for (const int most : {2, 3, 5, 8, 12}) {
                const AxisTicks t = roundTicks(low, low + span, most);
                ASSERT_GE(t.values.size(), 1u) << low << " " << span << " " << most;
                EXPECT_LE(static_cast<int>(t.values.size()), most) << low << " " << span << " " << most;
                const double mantissa = t.step / std::pow(10.0, std::floor(std::log10(t.step) + 1e-9));
                EXPECT_TRUE(Near(mantissa, 1.0, 1e-9) || Near(mantissa, 2.0, 1e-9) ||
                            Near(mantissa, 5.0, 1e-9))
                    << t.step;
                for (const double v : t.values) {
                    EXPECT_GE(v, low - 1e-9 * span);
                    EXPECT_LE(v, low + span + 1e-9 * span);
                }
            }
}

TEST(CurrentUnit, ChosenByTheLargerMagnitude) {
    struct Case {
        double low, high, perAmpere;
        const char* name;
    };
    const Case cases[] = {
        {-3e-3, 4e-3, 1e3, "mA"},
        {-2e-4, 2.7e-4, 1e6,
         "\xC2\xB5"
         "A"},
        {0.0, 1.5, 1.0, "A"},
        {-5e-10, 8e-10, 1e9, "nA"},
        {-1e-3, 0.0, 1e3, "mA"},
        {1e-6, -2e-7, 1e6,
         "\xC2\xB5"
         "A"},
        {-2.0, 0.5, 1.0, "A"},
    };
    for (const Case& c : cases) {
        const CurrentUnit u = currentUnitFor(c.low, c.high);
        EXPECT_EQ(u.perAmpere, c.perAmpere) << c.low << " " << c.high;
        EXPECT_EQ(u.name, c.name) << c.low << " " << c.high;
    }
}

TEST(TickText, AsManyDecimalsAsTheStepNeeds) {
    struct Case {
        double value, step;
        const char* text;
    };
    const Case cases[] = {
        {0.25, 0.05, "0.25"},    {-4.0, 2.0, "-4"},        {1e-17, 0.1, "0.0"}, {-1e-17, 0.1, "0.0"},
        {1500.0, 500.0, "1500"}, {6 * 0.05, 0.05, "0.30"}, {-0.3, 0.1, "-0.3"}, {0.002, 0.001, "0.002"},
    };
    for (const Case& c : cases) EXPECT_EQ(tickText(c.value, c.step), c.text) << c.value << " " << c.step;
}

// Stored curves with the settings each is given, as runs and imports leave them.
AppState storeOf(const std::vector<std::function<void(CurveRecord&)>>& curves) {
    AppState s;
    s.methodCode = kMethodLSV;
    s.scanRate = 0.1;
    s.scanCycles = 1.0;
    s.E0[1] = 0.0;
    s.resistance = 0.0;
    s.curveCount = static_cast<Int16>(curves.size());
    s.currentCurve = 1;
    testing::shareAxis(s);
    for (std::size_t c = 0; c < curves.size(); ++c) curves[c](s.record(static_cast<int>(c) + 1));
    return s;
}

TEST(LegendTexts, NameWhatTellsEachCurveApart) {
    auto v = [](double rate) { return [rate](CurveRecord& r) { r.settings.scanRate = rate; }; };
    auto e0 = [](double e) { return [e](CurveRecord& r) { r.settings.E0[1] = e; }; };
    auto same = [](CurveRecord&) {};
    auto pulse = [](CurveRecord& r) { r.settings.methodCode = kMethodDPV; };
    auto imported = [](CurveRecord& r) {
        r.imported = true;
        r.fileName = "rate-10.DAT";
    };
    auto fitOf = [](int k) {
        return [k](CurveRecord& r) {
            r.fitted = true;
            r.imported = true;  // a fit keeps the record of the curve it fits
            r.fileName = "rate-10.DAT";
            r.fitOf = static_cast<Int16>(k);
        };
    };
    auto both = [](double rate, double e) {
        return [rate, e](CurveRecord& r) {
            r.settings.scanRate = rate;
            r.settings.E0[1] = e;
        };
    };
    auto ru = [](double ohm) { return [ohm](CurveRecord& r) { r.settings.resistance = ohm; }; };
    struct Case {
        const char* name;
        std::vector<std::function<void(CurveRecord&)>> curves;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"a scan-rate series", {v(0.1), v(1), v(10)}, {"v = 0.1 V/s", "v = 1 V/s", "v = 10 V/s"}},
        {"E° differs",
         {e0(0.0), e0(0.05)},
         {"E\xC2\xB0"
          "1 = 0 V",
          "E\xC2\xB0"
          "1 = 0.05 V"}},
        {"two settings differ",
         {both(0.1, 0.0), both(1, 0.05)},
         {"v = 0.1 V/s, E\xC2\xB0"
          "1 = 0 V",
          "v = 1 V/s, E\xC2\xB0"
          "1 = 0.05 V"}},
        {"the same run twice", {same, same}, {"v = 0.1 V/s", "v = 0.1 V/s"}},
        {"one pulse run", {pulse}, {"DPV"}},
        {"techniques differ", {same, pulse}, {"LSV", "DPV"}},
        {"ohmic drop series", {ru(0), ru(100)}, {"Ru = 0 \xCE\xA9", "Ru = 100 \xCE\xA9"}},
        {"measured and its fit", {imported, fitOf(1)}, {"rate-10.DAT", "fit of curve 1"}},
        {"measured, fit and a run",
         {imported, fitOf(1), v(1)},
         {"rate-10.DAT", "fit of curve 1", "v = 1 V/s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(legendTexts(storeOf(c.curves)), c.texts);
    }
}

TEST(LegendTexts, NoCurvesNoTexts) { EXPECT_TRUE(legendTexts(AppState{}).empty()); }

TEST(LegendLine, NumbersEachCurveAndMarksTheCurrentOne) {
    EXPECT_EQ(legendLine(2, "fit of curve 1", true), "2: fit of curve 1  (current)");
    EXPECT_EQ(legendLine(1, "v = 0.1 V/s", false), "1: v = 0.1 V/s");
}

TEST(NearestPoint, MeasuredInPixelsNotInVoltsAndAmperes) {
    // A is 0.1 V = 100 pixels away, B 1e-4 A = 1000 pixels: A is nearer on the screen although
    // B is nearer in raw numbers.
    const std::vector<WorldPoint> points = {{0.1, 0.0}, {0.0, 1e-4}};
    EXPECT_EQ(nearestPoint(points, {0.0, 0.0}, 1e-3, 1e-7), std::optional<std::size_t>(0));
    EXPECT_EQ(nearestPoint(points, {0.0, 0.0}, 1e-4, 1e-6), std::optional<std::size_t>(1));  // 1000 and 100
}

TEST(NearestPoint, PassesOverPointsThatAreNotNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<WorldPoint> points = {{nan, 0.0}, {0.5, nan}, {2.0, 2.0}};
    EXPECT_EQ(nearestPoint(points, {0.5, 0.0}, 1.0, 1.0), std::optional<std::size_t>(2));
    EXPECT_FALSE(nearestPoint(std::vector<WorldPoint>{}, {0.0, 0.0}, 1.0, 1.0).has_value());
    EXPECT_FALSE(nearestPoint(std::vector<WorldPoint>{{nan, nan}}, {0.0, 0.0}, 1.0, 1.0).has_value());
}

TEST(ReadoutText, PotentialInVoltsCurrentInTheAxisUnit) {
    EXPECT_EQ(readoutText(0.12346, 5.6721e-6, currentUnitFor(0, 1e-5)),
              "E = 0.1235 V, I = 5.672 \xC2\xB5"
              "A");
    EXPECT_EQ(readoutText(-0.3, -2.0e-3, currentUnitFor(-3e-3, 3e-3)), "E = -0.3000 V, I = -2 mA");
}

// CIE L* of an sRGB colour, from its definition.
double lightness(unsigned rgb) {
    auto linear = [](unsigned c8) {
        const double c = c8 / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double Y = 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) +
                     0.0722 * linear(rgb & 0xFF);
    return Y > 216.0 / 24389.0 ? 116.0 * std::cbrt(Y) - 16.0 : 24389.0 / 27.0 * Y;
}

TEST(CurvePalette, TheCurvesStayApartInGreyscaleAndShowOnWhite) {
    for (std::size_t a = 0; a < kCurvePalette.size(); ++a) {
        EXPECT_LE(lightness(kCurvePalette[a]), 75.0) << a;  // paper is 100
        for (std::size_t b = a + 1; b < kCurvePalette.size(); ++b)
            EXPECT_GE(std::fabs(lightness(kCurvePalette[a]) - lightness(kCurvePalette[b])), 12.0)
                << a << " " << b;
    }
}

TEST(PreparePlot, TheColourPlotIsChosenInTheOptionsAndTheGridOnlyWithIt) {
    AppState s = storeOf({[](CurveRecord& r) { r.settings.scanRate = 0.1; }, [](CurveRecord&) {}});
    for (int i = 1; i <= 3; ++i) {
        s.X(i) = -0.1 * i;
        s.Y(i, 1) = 1e-3 * i;
        s.Y(i, 2) = 2e-3 * i;
    }
    s.pointCount = s.lastPoint = 3;
    s.firstPoint = 1;
    s.currentCurve = 2;
    testing::shareAxis(s);
    testing::FakeMessageBox messages;
    struct Case {
        bool colour, grid, shownColour, shownGrid;
    };
    for (const Case c : {Case{false, false, false, false}, Case{false, true, false, false},
                         Case{true, false, true, false}, Case{true, true, true, true}}) {
        OptionSettings o;
        o.colourPlot = c.colour;
        o.grid = c.grid;
        const auto scene = preparePlot(s, o, messages);
        ASSERT_TRUE(scene.has_value());
        EXPECT_EQ(scene->colour, c.shownColour);
        EXPECT_EQ(scene->grid, c.shownGrid);
        EXPECT_EQ(scene->currentIndex, 1);
        EXPECT_EQ(scene->legend.size(), 2u);
        EXPECT_EQ(scene->origin.x, s.plotXmin.value());
        EXPECT_EQ(scene->origin.y, s.plotYmin.value());
        const ViewRange full = fullRange(*scene);
        const double H = s.plotYmax.value() - s.plotYmin.value();
        EXPECT_EQ(full.xMin, s.plotXmin.value());
        EXPECT_EQ(full.xMax, s.plotXmax.value());
        EXPECT_TRUE(Near(full.yMin, s.plotYmin.value() - 0.02 * H, 1e-12));
        EXPECT_TRUE(Near(full.yMax, s.plotYmax.value() + 0.02 * H, 1e-12));
    }
    EXPECT_FALSE(OptionSettings{}.colourPlot);  // the classic plot stays the default
}

}  // namespace
}  // namespace ondrel
