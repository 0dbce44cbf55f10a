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

}  // namespace ondrel::testing
