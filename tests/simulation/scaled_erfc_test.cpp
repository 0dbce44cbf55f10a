// The scaled complementary error function against the exact function.
#include "simulation/scaled_erfc.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/near.h"

namespace ondrel {
namespace {

using testing::Near;

TEST(ScaledErfc, ZeroGivesExactlyOne) { EXPECT_EQ(scaledErfc(0.0), 1.0); }

TEST(ScaledErfc, QuotedValues) {
    const struct {
        double x, w;
    } cases[] = {{0.5, 0.616}, {1.0, 0.428}, {1.5, 0.322}, {2.0, 0.255},  {10.0, 0.0561},
                 {1e6, 5.64e-7}, {-1.0, 5.01}, {-2.0, 109.0}};
    for (const auto& c : cases) EXPECT_TRUE(testing::RoundsTo(scaledErfc(c.x), c.w, 3)) << "x = " << c.x;
}

TEST(ScaledErfc, WithinOnePartInAMillionOfTheExactFunction) {
    for (double x = -3.0; x <= 25.0; x += 0.001) {
        const double exact = std::exp(x * x) * std::erfc(x);
        ASSERT_TRUE(Near(scaledErfc(x), exact, 1e-6)) << "x = " << x;
    }
}

TEST(ScaledErfc, BranchesMeetAtOneAndAHalf) {
    const double below = scaledErfc(std::nextafter(1.5, 0.0));
    EXPECT_TRUE(Near(scaledErfc(1.5), below, 1e-6));
    EXPECT_TRUE(Near(scaledErfc(-1.5), scaledErfc(std::nextafter(-1.5, 0.0)), 1e-6));
}

TEST(ScaledErfc, HugeArgumentsNeitherOverflowNorUnderflow) {
    EXPECT_TRUE(Near(scaledErfc(1e10), 1.0 / (1.7724539 * 1e10), 1e-6));
    EXPECT_EQ(scaledErfc(INFINITY), 0.0);
}

}  // namespace
}  // namespace ondrel
