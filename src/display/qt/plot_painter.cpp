// Drawing a plot scene with QPainter in the not-merge-pen raster mode.
#include "display/qt/plot_painter.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPalette>
#include <vector>

#include "platform/qt/window_font.h"

namespace ondrel::qt {

namespace {

// Draws lines the way the pixels of one outline or polyline must meet: each segment covers its
// start pixel and stops before its end pixel, so a shared corner is drawn once; a segment
// of no length draws nothing.
class Pen {
public:
    Pen(QPainter& painter, const PlotColours& colours) : p_(painter) {
        solid_ = QPen(colours.ink, 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        dashed_ = solid_;
        dashed_.setStyle(Qt::DashLine);
        const QPaintEngine* engine = painter.paintEngine();
        rop_ = engine && engine->hasFeature(QPaintEngine::RasterOpModes);
    }

    void begin(bool dashed = false) {
        p_.setPen(dashed ? dashed_ : solid_);
        p_.setBrush(Qt::NoBrush);
        p_.setRenderHint(QPainter::Antialiasing, false);
        // NOT(pen OR destination) = (NOT pen) AND (NOT destination).
        if (rop_) p_.setCompositionMode(QPainter::RasterOp_NotSourceAndNotDestination);
    }
    void end() { p_.setCompositionMode(QPainter::CompositionMode_SourceOver); }

    void segment(Pixel a, Pixel b) {
        if (a == b) return;
        p_.drawLine(QPoint(a.x, a.y), QPoint(b.x, b.y));
    }
    void pixel(Pixel a) { p_.drawPoint(QPoint(a.x, a.y)); }

    // The outline from column x0 to x1 and row y0 to y1 (inclusive), every pixel once.
    void outline(int x0, int y0, int x1, int y1) {
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        if (x0 == x1 || y0 == y1) {  // a line or a dot: covered end to end
            segment({x0, y0}, {x1, y1});
            pixel({x1, y1});
            return;
        }
        segment({x0, y0}, {x1, y0});
        segment({x1, y0}, {x1, y1});
        segment({x1, y1}, {x0, y1});
        segment({x0, y1}, {x0, y0});
    }

    QPainter& painter() { return p_; }

private:
    QPainter& p_;
    QPen solid_, dashed_;
    bool rop_ = false;
};

void text(QPainter& p, const QFontMetrics& fm, Pixel at, const std::string& s, const QColor& ink) {
    p.setPen(ink);
    p.drawText(QPoint(at.x, at.y + fm.ascent()), QString::fromStdString(s));
}

}  // namespace

PlotColours windowColours() {
    const QPalette palette = QGuiApplication::palette();
    return {palette.color(QPalette::Active, QPalette::Base), palette.color(QPalette::Active, QPalette::Text)};
}

void clearPlot(QPainter& painter, QSize size, const PlotColours& colours) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), size), colours.background);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

bool drawPlot(QPainter& painter, QSize size, const PlotScene& scene, const PlotColours& colours) {
    painter.save();
    clearPlot(painter, size, colours);
    const bool done = [&] {
        const PixelMapping map(scene, size.width(), size.height());
        Pen pen(painter, colours);
        painter.setFont(windowFont());
        const QFontMetrics fm = painter.fontMetrics();

        // The frame.
        const auto a = map.map(scene.frameTopLeft);
        const auto b = map.map(scene.frameBottomRight);
        if (!a || !b) return false;
        pen.begin();
        pen.outline(a->x, a->y, b->x, b->y);
        pen.end();

        // The six labels, written normally.
        for (const PlotText& label : scene.labels) {
            const auto at = map.map(label.at);
            if (!at) return false;
            text(painter, fm, *at, label.text, colours.ink);
        }

        // The dashed line at current 0 and its "0".
        if (scene.zeroLine) {
            const auto from = map.map({0.0, scene.zeroY});
            const auto to = map.map({scene.width, scene.zeroY});
            const auto at = map.map(scene.zeroLabel.at);
            if (!from || !to || !at) return false;
            pen.begin(true);
            pen.segment(*from, *to);
            pen.end();
            text(painter, fm, *at, scene.zeroLabel.text, colours.ink);
        }

        // The curves, in order, all in the one ink.
        std::vector<QPoint> points;
        for (const PlotCurve& curve : scene.curves) {
            if (curve.style < 1 || curve.style > 3) continue;
            points.clear();
            for (const WorldPoint& w : curve.points) {
                const auto px = map.map(w);
                if (!px) return false;
                points.emplace_back(px->x, px->y);
            }
            pen.begin();
            if (curve.style == 1) {
                painter.drawPoints(points.data(), static_cast<int>(points.size()));
            } else if (curve.style == 2) {
                const int step = std::max(scene.markerStep, 1);
                for (std::size_t i = 0; i < curve.points.size(); i += static_cast<std::size_t>(step)) {
                    const WorldPoint& w = curve.points[i];
                    const double x0 = w.x - 0.5 * scene.squareWidth;
                    const double y0 = w.y - 0.5 * scene.squareHeight;
                    const auto lowerLeft = map.map({x0, y0});
                    const auto upperRight = map.map({x0 + scene.squareWidth, y0 + scene.squareHeight});
                    if (!lowerLeft || !upperRight) return false;
                    pen.outline(lowerLeft->x, upperRight->y, upperRight->x, lowerLeft->y);
                }
            } else if (!points.empty()) {
                // A pixel at the first point, then each segment up to and including the next
                // point: drawn backwards, so that every segment stops before the pixel that
                // the one before it (or the first pixel) has already set.
                pen.pixel({points.front().x(), points.front().y()});
                std::vector<QPoint> backwards(points.rbegin(), points.rend());
                if (backwards.size() > 1)
                    painter.drawPolyline(backwards.data(), static_cast<int>(backwards.size()));
            }
            pen.end();
        }
        return true;
    }();
    painter.restore();
    return done;
}

bool drawPlot(QPaintDevice& device, const PlotScene& scene, const PlotColours& colours) {
    QPainter painter(&device);
    return drawPlot(painter, QSize(device.width(), device.height()), scene, colours);
}

}  // namespace ondrel::qt
