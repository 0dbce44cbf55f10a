// The scaled complementary error function, by continued fraction or power series.
#include "simulation/scaled_erfc.h"

#include <cmath>

namespace ondrel {

double scaledErfc(double x) {
    constexpr double sqrt2 = 1.4142136;
    constexpr double sqrtPi = 1.7724539;

    if (std::fabs(x) >= 1.5) {
        double c = 0.0;
        if (!(x > 0.0)) {
            c = 2.0 * std::exp(x * x);  // erfc(-x) = 2 - erfc(x)
            x = -x;
        }
        const int levels = static_cast<int>(std::floor(32.0 / x)) + 2;
        const double u = sqrt2 * x;
        double y = 1.0 / u;
        for (int m = levels; m >= 1; --m) y = 1.0 / (u + m * y);
        y = sqrt2 * y / sqrtPi;
        if (c != 0.0) y = c - y;
        return y;
    }

    const double x2 = x * x;
    const int terms = static_cast<int>(std::floor(9.0 * std::fabs(x))) + 2;
    double y = terms / (terms + x2);
    for (int m = terms; m >= 1; --m) {
        y = (0.5 - m) * y * x2;
        y = y / ((m + 0.5) * m);
        y = y + 1.0;
    }
    y = 1.0 - 2.0 * x * y / sqrtPi;  // erfc(x)
    return std::exp(x2) * y;
}

}  // namespace ondrel
