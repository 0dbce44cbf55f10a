// The number format and the zone layout of printed lines.
#include "state/printed_line.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "params/number_reading.h"

namespace ondrel {
namespace {

struct NumberCase {
    const char* name;
    double value;
    const char* printed;
};

class NumberFormat : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFormat, PrintsAsDocumented) { EXPECT_EQ(formatNumber(GetParam().value), GetParam().printed); }

INSTANTIATE_TEST_SUITE_P(
    Magnitudes, NumberFormat,
    ::testing::Values(NumberCase{"zero", 0.0, " 0 "}, NumberCase{"negativeZero", -0.0, " 0 "},
                      NumberCase{"one", 1.0, " 1 "}, NumberCase{"minusOne", -1.0, "-1 "},
                      NumberCase{"half", 0.5, " 0.5 "}, NumberCase{"startPotential", -0.3, "-0.3 "},
                      NumberCase{"step", 0.005, " 0.005 "}, NumberCase{"fixedLowerEnd", 0.001, " 0.001 "},
                      NumberCase{"justBelowFixed", 0.00099, " 9.9E-04 "},
                      NumberCase{"peakCurrent", -8.5e-4, "-8.5E-04 "},
                      NumberCase{"tinyCurrent", 1.2e-9, " 1.2E-09 "},
                      NumberCase{"kelvin", 298.14, " 298.14 "},
                      NumberCase{"fifteenDigits", 123456789012345.0, " 123456789012345 "},
                      NumberCase{"thirds", 1.0 / 3.0, " 0.333333333333333 "},
                      NumberCase{"roundsUp", 2.0 / 3.0, " 0.666666666666667 "},
                      NumberCase{"sumOfTenths", 0.1 + 0.2, " 0.3 "},
                      NumberCase{"roundsToNextDecade", 999999999999999.9, " 1E+15 "},
                      NumberCase{"large", 1e15, " 1E+15 "}, NumberCase{"huge", -1.5e308, "-1.5E+308 "},
                      NumberCase{"denormal", 4.9406564584124654e-324, " 4.94065645841247E-324 "},
                      NumberCase{"roundedMantissa", 1.23456789012345678e-5, " 1.23456789012346E-05 "}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(NumberFormat, IntegersCarryBlankOrSign) {
    EXPECT_EQ(formatInteger(0), " 0 ");
    EXPECT_EQ(formatInteger(121), " 121 ");
    EXPECT_EQ(formatInteger(-32768), "-32768 ");
}

// What is printed must read back to the same 15 significant digits, at every magnitude.
TEST(NumberFormat, ReadsBackToFifteenDigits) {
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-320, 305);
    for (int i = 0; i < 20000; ++i) {
        const double x = mantissa(random) * std::pow(10.0, exponent(random));
        const std::string printed = formatNumber(x);
        const auto back = readLeadingNumber(printed);
        ASSERT_TRUE(back.has_value()) << printed;
        EXPECT_EQ(formatNumber(*back), printed);
        if (std::fabs(x) > 1e-300) {
            EXPECT_LE(std::fabs(*back - x), 5e-15 * std::fabs(x)) << printed;
        }
    }
}

TEST(PrintedLine, ZoneStartsAtTheNextMultipleOfFourteen) {
    EXPECT_EQ(std::string(PrintedLine().text("No. of curve=").zone().integer(1)), "No. of curve=  1 ");
    EXPECT_EQ(std::string(PrintedLine().text("RAP=").zone().number(2.0)), "RAP=           2 ");
}

TEST(PrintedLine, ItemEndingOnABoundaryGetsAFullZone) {
    const std::string line = PrintedLine().text(" SWEPP STEP = ").zone().number(0.005);
    EXPECT_EQ(line.find("0.005"), 29u);  // the blank before the number stands in column 28
}

TEST(PrintedLine, EmptyItemSkipsOneZone) {
    const std::string line = PrintedLine().text(" METHOD = ").zone().zone().integer(6);
    EXPECT_EQ(line, std::string(" METHOD = ") + std::string(18, ' ') + " 6 ");
}

TEST(PrintedLine, JoinedItemsFollowAtOnce) {
    EXPECT_EQ(std::string(PrintedLine().text("Curve ").integer(1).text(":")), "Curve  1 :");
}

TEST(PrintedLine, UnassignedValuePrintsAsNothing) {
    const std::string line =
        PrintedLine().text(" BASELINE (1,N) = ").zone().number(Real{}).zone().number(Real{2e-4});
    EXPECT_EQ(line, " BASELINE (1,N) = " + std::string(24, ' ') + " 2E-04 ");
    EXPECT_EQ(std::string(PrintedLine().number(Real{}).zone().number(Real{})), std::string(14, ' '));
}

TEST(Real, UnassignedReadsAsZeroInArithmetic) {
    const Real unset;
    EXPECT_FALSE(unset.assigned());
    EXPECT_EQ(unset + 1.5, 1.5);
    Real x;
    x += 2.0;
    EXPECT_TRUE(x.assigned());
    EXPECT_EQ(static_cast<double>(x), 2.0);
}

}  // namespace
}  // namespace ondrel
