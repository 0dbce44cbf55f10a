// The colour plot: antialiased curves in distinct colours, legend, round ticks and an optional
// grid; and the choice between it and the classic drawing for every picture of a plot.
#pragma once

#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include "display/colour_plot.h"
#include "display/plot_scene.h"

namespace ondrel::qt {

// Where the colour plot's data area lies in a picture of `size` device pixels and what it
// shows: values along the axes, the current in `unit`.
struct ColourLayout {
    QRectF box;  // the data area, in device pixels
    ViewRange range;
    CurrentUnit unit;
    AxisTicks xTicks;  // V
    AxisTicks yTicks;  // in `unit`

    QPointF toPixel(double potential, double current) const;
    WorldPoint toValue(QPointF pixel) const;  // E in V, I in A
};

ColourLayout colourLayout(const PlotScene& scene, QSize size, double ratio, const ViewRange& range);

// Clears the area and draws the scene's colour plot over `range` (in V and A); `ratio` device
// pixels per logical one, as for the classic drawing. Curves are clipped to the data area.
void drawColourPlot(QPainter& painter, QSize size, const PlotScene& scene, double ratio,
                    const ViewRange& range);

// The plot the scene asks for: the colour plot over `view` (its full range when null), or the
// classic drawing in the window's colours (which ignores `view`). As drawPlot, false when the
// classic drawing ended early.
bool drawPicture(QPainter& painter, QSize size, const PlotScene& scene, double ratio,
                 const ViewRange* view = nullptr);

}  // namespace ondrel::qt
