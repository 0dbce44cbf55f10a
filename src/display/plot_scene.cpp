// The plot's picture in user coordinates, its labels and its mapping onto pixels.
#include "display/plot_scene.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "display/colour_plot.h"
#include "state/printed_line.h"

namespace ondrel {

std::string formatCurrentLabel(double value) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 1);
    if (ec != std::errc()) return "";
    std::string text(buf, end);  // "4.0e-06", "-2.0e-05", "1.0e+100", "inf"
    const auto e = text.find('e');
    if (e == std::string::npos) return text;
    text[e] = 'E';
    return text;
}

PlotScene composePlot(const AppState& state, const PlotExtent& extent) {
    const AppState& s = state;
    PlotScene scene;
    const double W = extent.width;
    const double H = extent.height;
    scene.width = W;
    scene.height = H;

    // Step 8: the client area runs from -0.18 W to 1.1 W and from 1.12 H down to -0.4 H.
    scene.window = {-0.18 * W, 1.1 * W, 1.12 * H, -0.4 * H};

    // Step 9: the frame.
    scene.frameTopLeft = {0.0, 1.02 * H};
    scene.frameBottomRight = {W, -0.02 * H};

    // Step 10: the texts of the labels (placed by layoutPlot).
    scene.labels = {
        "I /A",
        formatCurrentLabel(s.plotYmax),
        formatCurrentLabel(s.plotYmin),
        formatNumber(s.plotXmin),
        formatNumber(s.plotXmax),
        // A chronoamperogram's axis holds the time.
        s.currentCurve >= 1 && s.record(s.currentCurve).settings.methodCode == kMethodCA ? "t /s" : "E /V",
    };

    // Step 11: the zero-current line when a stored curve is a cyclic scan, except for NPV.
    bool cyclic = false;
    for (int c = 1; c <= s.curveCount; ++c) {
        const CurveSettings& settings = s.record(c).settings;
        cyclic = cyclic || (settings.scanCycles == 1.0 && settings.methodCode > 3);
    }
    if (cyclic) {
        scene.zeroLine = true;
        scene.zeroY = -s.plotYmin;
        scene.zeroLabel = formatInteger(0);
    }

    // Step 12: every stored curve against its own axis.
    scene.squareWidth = 0.01 * W;
    scene.squareHeight = 0.01 * H;
    scene.markerStep = extent.markerStep;
    const int curves = s.curveCount;
    for (int c = 1; c <= curves; ++c) {
        PlotCurve curve;
        curve.style = s.lineStyle[static_cast<std::size_t>(c)];
        curve.markerStep = markerStepOf(s.record(c));
        for (int i = s.record(c).firstPoint; i <= s.record(c).lastPoint; ++i)
            curve.points.push_back({s.X(i, c) - s.plotXmin, s.Y(i, c) - s.plotYmin});
        scene.curves.push_back(std::move(curve));
    }
    scene.origin = {s.plotXmin, s.plotYmin};
    scene.legend = legendTexts(s);
    scene.currentIndex = s.currentCurve - 1;
    return scene;
}

namespace {

// Whether a range can be scaled onto pixels: finite with the margins around it, and wide
// enough that a pixel's share of it is a normal number even on the largest picture.
bool drawable(double range) {
    const double r = std::fabs(range);
    return std::isfinite(r * 1.6) && r >= 1e-280;
}

std::string rangeProblem(double range) {
    return std::isfinite(std::fabs(range) * 1.6) ? "too narrow to draw" : "too wide to draw";
}

}  // namespace

std::optional<std::string> undrawableRange(const AppState& s, const PlotExtent& extent) {
    if (!drawable(extent.width)) {
        // The axis holds the time where it is labelled so: for a chronoamperogram.
        const bool times = s.currentCurve >= 1 && s.record(s.currentCurve).settings.methodCode == kMethodCA;
        const std::string range = "a range of " + formatBrief(extent.width) + (times ? " s, " : " V, ") +
                                  rangeProblem(extent.width);
        if (s.xAxisFixed == 1) return "X min and X max: they give " + range + ".";
        return std::string("Plot: the ") + (times ? "times" : "potentials") + " of the stored curves span " + range +
               "; set X min and X max.";
    }
    if (!drawable(extent.height)) {
        const std::string range =
            "a range of " + formatBrief(extent.height) + " A, " + rangeProblem(extent.height);
        if (s.yAxisFixed == 1) return "Y min and Y max: they give " + range + ".";
        return "Plot: the currents of the stored curves span " + range + "; set Y min and Y max.";
    }
    return std::nullopt;
}

std::optional<PlotScene> preparePlot(AppState& state, const OptionSettings& options,
                                     platform::MessageBox& messages) {
    if (const Verdict refused = readPlotOptions(options, state)) {
        messages.show(refused->message, platform::MessageIcon::Warning);
        return std::nullopt;
    }
    const PlotExtent extent = computeAxisLimits(state);
    if (extent.noData) {
        messages.show(kNoDataMessage, platform::MessageIcon::Question);
        return std::nullopt;
    }
    if (const auto why = undrawableRange(state, extent)) {
        messages.show(*why, platform::MessageIcon::Warning);
        return std::nullopt;
    }
    PlotScene scene = composePlot(state, extent);
    scene.colour = options.colourPlot;
    scene.grid = options.colourPlot && options.grid;
    return scene;
}

PixelMapping::PixelMapping(const WorldWindow& window, int width, int height)
    : left_(window.left),
      top_(window.top),
      xScale_(width / (window.right - window.left)),
      yScale_(height / (window.top - window.bottom)) {}

std::optional<int> PixelMapping::column(double x) const {
    const double px = std::round((x - left_) * xScale_);
    if (!(std::fabs(px) <= kLimit)) return std::nullopt;  // also NaN
    return static_cast<int>(px);
}

std::optional<int> PixelMapping::row(double y) const {
    const double py = std::round((top_ - y) * yScale_);
    if (!(std::fabs(py) <= kLimit)) return std::nullopt;
    return static_cast<int>(py);
}

std::optional<Pixel> PixelMapping::map(WorldPoint p) const {
    const auto x = column(p.x);
    const auto y = row(p.y);
    if (!x || !y) return std::nullopt;
    return Pixel{*x, *y};
}

}  // namespace ondrel
