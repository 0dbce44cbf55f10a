// The noise level, the Savitzky–Golay quadratics and the window the noise calls for.
#include "analysis/smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/near.h"

namespace ondrel {
namespace {

using testing::Near;

TEST(Smoothing, AQuadraticComesThroughUnchangedAtEveryPointAndTheEnds) {
    std::vector<double> y;
    for (int i = 0; i < 40; ++i) y.push_back(3.0 - 0.5 * i + 0.02 * i * i);
    for (const int window : {3, 5, 11, 21}) {
        const std::vector<double> s = smoothSavitzkyGolay(y, window);
        ASSERT_EQ(s.size(), y.size());
        for (std::size_t i = 0; i < y.size(); ++i)
            EXPECT_TRUE(Near(s[i], y[i], 1e-12, 1e-12)) << window << " " << i;
    }
    // Too short for the window, or no window: as they are.
    EXPECT_EQ(smoothSavitzkyGolay(std::vector<double>{1, 5, 2}, 5), (std::vector<double>{1, 5, 2}));
    EXPECT_EQ(smoothSavitzkyGolay(y, 1), y);
}

TEST(Smoothing, TheCentredFiveAndSevenPointWeights) {
    // The published quadratic weights (-3, 12, 17, 12, -3) / 35 and (-2, 3, 6, 7, 6, 3, -2) / 21.
    std::vector<double> spike(15, 0.0);
    spike[7] = 1.0;
    const std::vector<double> five = smoothSavitzkyGolay(spike, 5);
    const double w5[] = {-3, 12, 17, 12, -3};
    for (int j = 0; j < 5; ++j) EXPECT_TRUE(Near(five[static_cast<std::size_t>(5 + j)], w5[j] / 35, 1e-12));
    const std::vector<double> seven = smoothSavitzkyGolay(spike, 7);
    const double w7[] = {-2, 3, 6, 7, 6, 3, -2};
    for (int j = 0; j < 7; ++j) EXPECT_TRUE(Near(seven[static_cast<std::size_t>(4 + j)], w7[j] / 21, 1e-12));
    // The noise of a step: the root of the summed squared differences of the weights.
    EXPECT_TRUE(Near(smoothedStepNoise(1), std::sqrt(2.0), 1e-15));
    EXPECT_TRUE(Near(smoothedStepNoise(5), std::sqrt(9.0 + 225 + 25 + 25 + 225 + 9) / 35, 1e-12));
    EXPECT_TRUE(Near(smoothedStepNoise(7), std::sqrt(4.0 + 25 + 9 + 1 + 1 + 9 + 25 + 4) / 21, 1e-12));
}

TEST(Smoothing, NoiseLevelOfGaussianNoiseOnACurvedTrend) {
    std::mt19937 generator(7);
    for (const double sigma : {1e-6, 1e-3}) {
        std::normal_distribution<double> gauss(0.0, sigma);
        std::vector<double> y;
        for (int i = 0; i < 2000; ++i) y.push_back(1e-3 * std::sin(i * 0.003) + gauss(generator));
        EXPECT_TRUE(Near(noiseLevel(y), sigma, 0.08)) << sigma;
    }
    std::vector<double> clean;
    for (int i = 0; i < 100; ++i) clean.push_back(0.5 * i * i - 2.0 * i);
    EXPECT_TRUE(Near(noiseLevel(clean), 0.0, 0.0, 1e-12));
    EXPECT_EQ(noiseLevel(std::vector<double>{1, 2, 3, 4, 5, 6, 7}), 0.0);  // too few
}

TEST(Smoothing, TheWindowIsTheSmallestWhoseStepsKeepTheirNoiseUnderTheFraction) {
    const double largest = 1.0;
    const double allowed = kStepNoiseFraction * largest;
    // Quiet enough as it is: no smoothing.
    EXPECT_EQ(smoothingWindow(0.9 * allowed / std::sqrt(2.0), largest, 51), 1);
    EXPECT_EQ(smoothingWindow(0.0, largest, 51), 1);
    for (const double sigma : {0.002, 0.005, 0.01, 0.02}) {
        const int n = smoothingWindow(sigma, largest, 61);
        ASSERT_GE(n, 5) << sigma;
        EXPECT_EQ(n % 2, 1);
        EXPECT_LT(sigma * smoothedStepNoise(n), allowed) << sigma;
        if (n > 5) {
            EXPECT_GE(sigma * smoothedStepNoise(n - 2), allowed) << sigma;
        }
    }
    EXPECT_EQ(smoothingWindow(1.0, largest, 9), 9);  // no window is enough: the widest
    EXPECT_EQ(smoothingWindow(1.0, largest, 3), 1);  // too short a sweep to smooth
}

}  // namespace
}  // namespace ondrel
