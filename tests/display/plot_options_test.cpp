// Reading the Option dialog into the display settings.
#include "display/plot_options.h"

#include <gtest/gtest.h>

#include "support/state_compare.h"

namespace ondrel {
namespace {

TEST(ReadPlotOptions, DefaultsScaleBothAxesAndDrawLines) {
    AppState s;
    s.plotXmin = 7.0;
    ASSERT_FALSE(readPlotOptions(OptionSettings{}, s).has_value());
    EXPECT_EQ(s.xAxisFixed, 0);
    EXPECT_EQ(s.yAxisFixed, 0);
    EXPECT_EQ(s.plotXmin, 7.0);  // an automatic axis leaves its limits alone
    EXPECT_FALSE(s.plotYmax.assigned());
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(s.lineStyle[static_cast<std::size_t>(k)], 3);
}

TEST(ReadPlotOptions, FixedAxesTakeTheTypedLimitsLeniently) {
    OptionSettings d;
    d.xAuto = false;
    d.yAuto = false;
    d.XmaxText = "abc";
    d.YminText = "-0.01";
    d.YmaxText = "5e-2 A";
    AppState s;
    ASSERT_FALSE(readPlotOptions(d, s).has_value());
    EXPECT_EQ(s.xAxisFixed, 1);
    EXPECT_EQ(s.plotXmin, -0.3);
    EXPECT_EQ(s.plotXmax, 0.0);
    EXPECT_EQ(s.yAxisFixed, 1);
    EXPECT_EQ(s.plotYmin, -0.01);
    EXPECT_EQ(s.plotYmax, 0.05);
}

TEST(ReadPlotOptions, EachSlotKeepsItsOwnStyle) {
    OptionSettings d;
    d.lineStyle = {LineStyle::Points, LineStyle::Squares, LineStyle::Line, LineStyle::Points, LineStyle::Squares};
    AppState s;
    ASSERT_FALSE(readPlotOptions(d, s).has_value());
    const Int16 expected[] = {0, 1, 2, 3, 1, 2};
    for (std::size_t k = 1; k <= 5; ++k) EXPECT_EQ(s.lineStyle[k], expected[k]);
}

TEST(ReadPlotOptions, LimitBeyondTheRangeOfANumberIsRefused) {
    OptionSettings d;
    d.yAuto = false;
    d.YmaxText = "1e999";
    AppState s;
    const AppState before = s;
    const Verdict v = readPlotOptions(d, s);
    ASSERT_TRUE(v.has_value());
    EXPECT_NE(v->message.find("Y max"), std::string::npos);
    EXPECT_EQ(testing::firstDifference(s, before), "");
    d.yAuto = true;  // an automatic axis does not read its fields
    EXPECT_FALSE(readPlotOptions(d, s).has_value());
}

}  // namespace
}  // namespace ondrel
