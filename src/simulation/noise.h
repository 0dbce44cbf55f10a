// The run's Gaussian noise: a congruential generator on 1..199017 with the Box–Muller transform.
#pragma once

#include <cstdint>

namespace ondrel {

class NoiseGenerator {
public:
    // Seeded from the number of points alone, so equal point counts give equal noise.
    explicit NoiseGenerator(int pointCount);

    double nextDeviate();  // one standard normal deviate, two draws

private:
    void draw();

    static constexpr double m_ = 199017.0;
    double s_;
    std::int16_t c_;
};

}  // namespace ondrel
