// Smoothing a measured curve for the peak search: its noise level, the Savitzky–Golay filter
// and the window the noise calls for.
#pragma once

#include <span>
#include <vector>

namespace ondrel {

// The standard deviation of white noise on evenly sampled values, from the median of their
// third differences (which leave a quadratic trend at 0 and hold 20 times the noise variance):
// median |Δ³y| / (0.6745 · √20). Robust against a few kinks such as a vertex. 0 for fewer than
// eight values.
double noiseLevel(std::span<const double> y);

// The values smoothed by Savitzky–Golay quadratics over `window` points (odd, at least 3):
// each point takes the value at its place of the least-squares quadratic through the window
// centred on it; the first and last window / 2 points take the values of the quadratic through
// the first or last window. Fewer values than the window, or a window below 3, are returned
// as they are.
std::vector<double> smoothSavitzkyGolay(std::span<const double> y, int window);

// How much the point-to-point steps of a smoothed copy still carry of white noise: the
// standard deviation of a step over that of the noise, for the centred quadratic filter over
// `window` points (√2 for no smoothing, window 1).
double smoothedStepNoise(int window);

// The window for a peak search on values of noise `sigma` whose largest magnitude is
// `largest`: 1 (no smoothing) when the noise in a raw step is already under
// kStepNoiseFraction of `largest`; else the smallest odd window from 5 whose smoothed steps
// carry less than that, and at most `widest` (odd; a smaller `widest` than 5 means none).
inline constexpr double kStepNoiseFraction = 0.002;
int smoothingWindow(double sigma, double largest, int widest);

}  // namespace ondrel
