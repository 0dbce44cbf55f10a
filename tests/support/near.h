// The one fuzzy comparison of the tests: relative, with an absolute floor near zero.
#pragma once

#include <cmath>

#include <gtest/gtest.h>

namespace ondrel::testing {

inline ::testing::AssertionResult Near(double actual, double expected, double relative,
                                       double absoluteFloor = 0.0) {
    const double tolerance = std::fmax(relative * std::fabs(expected), absoluteFloor);
    if (std::fabs(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of "
                                         << expected << " (relative " << relative << ")";
}

// A reference value quoted to `digits` significant digits: actual must round to it.
inline ::testing::AssertionResult RoundsTo(double actual, double quoted, int digits) {
    if (quoted == 0.0) return Near(actual, 0.0, 0.0, 0.0);
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(quoted))) - (digits - 1));
    if (std::fabs(actual - quoted) <= 0.5 * unit * (1.0 + 1e-9)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " does not round to " << quoted << " at " << digits
                                         << " significant digits";
}

}  // namespace ondrel::testing
