// The noise level of a sampled curve and the Savitzky–Golay smoothing of a measured one.
#include "analysis/smoothing.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

namespace ondrel {

namespace {

// The weights that give the least-squares quadratic through `window` values, evaluated at
// the value `at` (0 .. window - 1).
Eigen::VectorXd quadraticWeights(int window, int at) {
    Eigen::MatrixXd A(window, 3);
    for (int j = 0; j < window; ++j) {
        const double t = static_cast<double>(j - at) / window;  // scaled: a well-conditioned fit
        A(j, 0) = 1.0;
        A(j, 1) = t;
        A(j, 2) = t * t;
    }
    // The value at `at` is the constant term: its row of (AᵀA)⁻¹Aᵀ.
    const Eigen::Vector3d first = (A.transpose() * A).ldlt().solve(Eigen::Vector3d::UnitX());
    return A * first;
}

}  // namespace

double noiseLevel(std::span<const double> y) {
    if (y.size() < 8) return 0.0;
    std::vector<double> d;
    d.reserve(y.size() - 3);
    for (std::size_t i = 0; i + 3 < y.size(); ++i)
        d.push_back(std::fabs(y[i + 3] - 3.0 * y[i + 2] + 3.0 * y[i + 1] - y[i]));
    const auto middle = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
    std::nth_element(d.begin(), middle, d.end());
    return *middle / (0.6745 * std::sqrt(20.0));
}

std::vector<double> smoothSavitzkyGolay(std::span<const double> y, int window) {
    std::vector<double> out(y.begin(), y.end());
    const int n = static_cast<int>(y.size());
    if (window < 3 || window % 2 == 0 || n < window) return out;
    const int half = window / 2;
    const Eigen::VectorXd centred = quadraticWeights(window, half);
    const auto apply = [&](const Eigen::VectorXd& w, int from) {
        double sum = 0.0;
        for (int j = 0; j < window; ++j) sum += w(j) * y[static_cast<std::size_t>(from + j)];
        return sum;
    };
    for (int i = half; i < n - half; ++i) out[static_cast<std::size_t>(i)] = apply(centred, i - half);
    for (int i = 0; i < half; ++i) {
        out[static_cast<std::size_t>(i)] = apply(quadraticWeights(window, i), 0);
        out[static_cast<std::size_t>(n - 1 - i)] =
            apply(quadraticWeights(window, window - 1 - i), n - window);
    }
    return out;
}

double smoothedStepNoise(int window) {
    if (window < 3) return std::sqrt(2.0);
    const Eigen::VectorXd c = quadraticWeights(window, window / 2);
    // A step of the smoothed copy weighs the noise by c(j) - c(j - 1), c being 0 outside.
    double sum = 0.0;
    for (int j = 0; j <= window; ++j) {
        const double step = (j < window ? c(j) : 0.0) - (j > 0 ? c(j - 1) : 0.0);
        sum += step * step;
    }
    return std::sqrt(sum);
}

int smoothingWindow(double sigma, double largest, int widest) {
    const double allowed = kStepNoiseFraction * largest;
    if (!(sigma * smoothedStepNoise(1) >= allowed)) return 1;  // also for a NaN
    int window = 1;
    for (int n = 5; n <= widest; n += 2) {
        window = n;
        if (sigma * smoothedStepNoise(n) < allowed) break;
    }
    return window;
}

}  // namespace ondrel
