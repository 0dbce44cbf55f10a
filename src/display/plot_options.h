// The Option dialog's contents as a plain value, and their reading into the display settings.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "params/settings_fields.h"

#include "state/app_state.h"
#include "state/refusal.h"

namespace ondrel {

enum class LineStyle { Points = 1, Squares = 2, Line = 3 };

struct OptionSettings {
    bool overlap = false;
    std::array<LineStyle, kMaxCurves> lineStyle{LineStyle::Line, LineStyle::Line, LineStyle::Line,
                                                LineStyle::Line, LineStyle::Line};  // Frame1(0..4)
    bool xAuto = true;
    std::string XminText = "-0.3";
    std::string XmaxText = "0.3";
    bool yAuto = true;
    std::string YminText = "-0.01";
    std::string YmaxText = "0.01";
    bool colourPlot = false;  // colours, legend, round ticks, read-out and zoom; else the classic plot
    bool grid = false;        // the colour plot's grid at its ticks
};

// Every field of the Option dialog by name: overlap, linestyle1..5, xaxis-auto, Xmin, Xmax,
// yaxis-auto, Ymin, Ymax, plot-style, plot-grid.
const std::vector<NamedField<OptionSettings>>& optionFields();

// Line styles, the fixed flags and, for a fixed axis, its typed limits (lenient reading).
// Refused, with the state untouched, only for a limit beyond the range of a double.
Verdict readPlotOptions(const OptionSettings& dialog, AppState& state);

}  // namespace ondrel
