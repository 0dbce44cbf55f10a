// The colour plot's numbers and texts apart from any drawing: round ticks, the current's unit,
// the legend, the read-out of a point and the curves' colours.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/plot_scene.h"
#include "state/app_state.h"

namespace ondrel {

// Tick marks at round values: multiples of a step of 1, 2 or 5 times a power of ten, the
// smallest such step that puts at most `maxTicks` marks between low and high (inclusive).
struct AxisTicks {
    double step = 0.0;
    std::vector<double> values;  // ascending, each an exact multiple count times the step
};
AxisTicks roundTicks(double low, double high, int maxTicks);

// The unit a current axis is labelled in: A, mA, µA or nA, chosen by the larger of the two
// magnitudes so that the numbers stay between 1 and 1000 where they can.
struct CurrentUnit {
    double perAmpere = 1.0;  // a current in A times this is the number shown
    std::string name;        // "A", "mA", "µA" (UTF-8), "nA"
};
CurrentUnit currentUnitFor(double low, double high);

// A tick's number with as many decimals as its step needs ("0.25" for step 0.05, "-4" for
// step 2, "0" for a multiple that rounds to zero).
std::string tickText(double value, double step);

// The legend's text of every stored curve, 1..curveCount in order: the file name of an
// imported curve, "fit of curve N" for a fitted one, and for a simulated one the parameter
// that differs between the simulated curves shown ("v = 0.1 V/s", "E°1 = 0.02 V", at most two
// of them), or the scan rate ("v = 0.1 V/s", LSV) or technique ("DPV") when none differs.
std::vector<std::string> legendTexts(const AppState& state);

// The legend line of curve `number` (from 1) with its text, the current curve marked.
std::string legendLine(int number, const std::string& text, bool current);

// The index of the point nearest to `at`, measured in pixels: `xPerPixel` and `yPerPixel` are
// the user units of one pixel across and down. Points that are not numbers are passed over;
// empty when there is none.
std::optional<std::size_t> nearestPoint(std::span<const WorldPoint> points, WorldPoint at, double xPerPixel,
                                        double yPerPixel);

// The read-out of a point: "E = 0.1234 V, I = 5.672 µA" (four decimals of a volt, four
// significant digits in the axis's unit).
std::string readoutText(double potential, double current, const CurrentUnit& unit);

// A visible range of the colour plot in the curves' own units (V, A).
struct ViewRange {
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
    friend bool operator==(const ViewRange&, const ViewRange&) = default;
};
// The whole range of a scene: its axis limits, the current's widened by 2 % of its range each way.
ViewRange fullRange(const PlotScene& scene);

// The curves' colours as 0xRRGGBB, one per slot: black, vermillion, sky blue, dark blue and
// reddish purple, told apart with any form of colour blindness and, by their lightness, in
// greyscale print.
inline constexpr std::array<unsigned, kMaxCurves> kCurvePalette = {0x000000, 0xD55E00, 0x56B4E9, 0x004488,
                                                                   0xAA3377};

}  // namespace ondrel
