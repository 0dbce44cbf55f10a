// Draws of the noise generator.
#include "simulation/noise.h"

#include <cmath>

namespace ondrel {

NoiseGenerator::NoiseGenerator(int pointCount)
    : s_(2.0 * pointCount), c_(static_cast<std::int16_t>(2 * pointCount)) {}

void NoiseGenerator::draw() {
    s_ = s_ * 24298.0 + 99991.0;
    s_ = (s_ + 1.0) - std::floor(s_ / m_) * m_;  // exact in doubles: ((24298 s + 99991) mod m) + 1
    c_ = static_cast<std::int16_t>(c_ - 1);
}

double NoiseGenerator::nextDeviate() {
    double r = 0.0;
    for (;;) {
        draw();
        if (c_ % 2 != 0) {
            r = std::sqrt(2.0 * std::log(m_ / s_));
        } else {
            return r * std::cos(s_ * 6.283185308 / m_);
        }
    }
}

}  // namespace ondrel
