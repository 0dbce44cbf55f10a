// The plot as a picture in world coordinates and in pixels, apart from any window system.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "display/axis_limits.h"
#include "display/plot_options.h"
#include "platform/interfaces.h"
#include "state/app_state.h"

namespace ondrel {

// A current limit in the pattern "0.0E+00": one digit, the point, one digit, E, the exponent's
// sign and at least two exponent digits ("4.0E-06", "-2.0E-05", "0.0E+00").
std::string formatCurrentLabel(double value);

struct WorldPoint {
    double x = 0.0;
    double y = 0.0;
};

struct PlotCurve {
    Int16 style = 0;  // 1 a pixel per point, 2 squares, 3 a line; others not drawn
    // The curve's own firstPoint..lastPoint, relative to (plotXmin, plotYmin).
    std::vector<WorldPoint> points;
    int markerStep = 1;  // every markerStep-th point of the curve gets a square
};

// The user coordinates of a window's four edges (y grows upward).
struct WorldWindow {
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
};

// The texts of the plot's labels, in this order; where they stand is worked out in pixels
// for each window size (plot_layout.h).
enum PlotLabel { kCurrentTitle, kCurrentMax, kCurrentMin, kPotentialMin, kPotentialMax, kPotentialTitle };

// Everything one plot draws, in the user coordinates of the Plot window: the data fill the
// box (0, 0)..(W, H); the window's edges lie at x = -0.18 W and 1.1 W, y = 1.12 H and -0.4 H,
// unless the labels need wider margins in a small window (plot_layout.h).
struct PlotScene {
    double width = 0.0;   // W
    double height = 0.0;  // H
    WorldWindow window;
    WorldPoint frameTopLeft, frameBottomRight;
    std::vector<std::string> labels;  // "I /A", Y max, Y min, X min, X max, "E /V"
    bool zeroLine = false;            // dashed line at current 0 with its "0"
    double zeroY = 0.0;
    std::string zeroLabel;
    double squareWidth = 0.0;   // 0.01 W
    double squareHeight = 0.0;  // 0.01 H
    int markerStep = 1;         // the current curve's
    std::vector<PlotCurve> curves;  // 1..curveCount in order

    // What the colour plot adds; the classic drawing does not read these.
    bool colour = false;              // the Option dialog's "Colour plot"
    bool grid = false;                // its "Grid"
    WorldPoint origin;                // plotXmin, plotYmin: what the curves' points are relative to
    std::vector<std::string> legend;  // a text per curve
    int currentIndex = -1;            // the current curve among `curves`
};

// Steps 8 to 12 of a plot, described for any drawing surface; the limits, W, H and markerStep
// come from computeAxisLimits, which has already run on `state`.
PlotScene composePlot(const AppState& state, const PlotExtent& extent);

// A plot as far as a window system is not needed: the Option dialog read into the state, the
// axis limits, and either the scene or the message box "Error: No data!" (question icon).
// Empty when nothing is to be drawn; a refusal of the options is shown as a warning.
std::optional<PlotScene> preparePlot(AppState& state, const OptionSettings& options,
                                     platform::MessageBox& messages);

inline constexpr const char* kNoDataMessage = "Error: No data!";

// The message for an axis range that cannot be drawn (beyond the range of a number with its
// margins, or so narrow that its pixels are not normal numbers), naming the limits to set;
// empty when both ranges can be drawn. preparePlot shows it instead of a blank picture.
std::optional<std::string> undrawableRange(const AppState& state, const PlotExtent& extent);

struct Pixel {
    int x = 0;
    int y = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// The mapping of user coordinates onto a client area of width x height pixels whose edges
// have the user coordinates `window`: the left edge is column 0 and the top edge row 0, and a
// point goes to the nearest column and row, halves away from zero (so the right and bottom
// edges fall just outside the area). Empty for a coordinate that is not a number or lies
// beyond the drawing range (the plot then ends quietly).
class PixelMapping {
public:
    PixelMapping(const WorldWindow& window, int width, int height);
    std::optional<Pixel> map(WorldPoint p) const;
    std::optional<int> column(double x) const;
    std::optional<int> row(double y) const;

    static constexpr double kLimit = 1 << 22;  // pixels; beyond it the plot ends quietly

private:
    double left_, top_, xScale_, yScale_;
};

}  // namespace ondrel
