// Drawing the colour plot with QPainter's ordinary antialiased pens.
#include "display/qt/colour_plot_painter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <vector>

#include "display/qt/plot_painter.h"

namespace ondrel::qt {

namespace {

double scaled(double pixels, double ratio) { return std::max(1.0, std::round(pixels * ratio)); }

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The labels' font: the plot's, plain, a little larger, so that the current curve's bold
// legend line stands out.
QFont colourFont(double ratio) {
    QFont font = plotFont(ratio);
    font.setBold(false);
    font.setPointSizeF(9.0 * ratio);
    return font;
}

// Whether v lies between the two limits, either way round, give or take rounding.
bool within(double v, double a, double b) {
    const double slack = 1e-9 * std::fabs(b - a);
    return v >= std::min(a, b) - slack && v <= std::max(a, b) + slack;
}

QColor curveColour(std::size_t index) {
    return QColor::fromRgb(static_cast<QRgb>(kCurvePalette[index % kCurvePalette.size()]));
}

// The part of the segment a-b inside `r` (Liang-Barsky); false when none of it is.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& r) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const QPointF from = a;
    a = from + QPointF(dx, dy) * t0;
    b = from + QPointF(dx, dy) * t1;
    return true;
}

bool finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// The line through the points as polylines inside `limit`: a point that is not a number
// breaks the line, a segment leaving the area is cut at its edge.
std::vector<QPolygonF> polylines(const std::vector<QPointF>& points, const QRectF& limit) {
    std::vector<QPolygonF> lines;
    QPolygonF line;
    auto flush = [&] {
        if (line.size() > 1) lines.push_back(line);
        line.clear();
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF& p = points[i];
        if (!finite(p)) {
            flush();
            continue;
        }
        if (line.isEmpty() && limit.contains(p) && (i == 0 || !finite(points[i - 1]))) {
            line << p;
            continue;
        }
        if (i == 0 || !finite(points[i - 1])) continue;
        QPointF a = points[i - 1], b = p;
        if (!clipSegment(a, b, limit)) {
            flush();
            continue;
        }
        if (line.isEmpty() || line.back() != a) {
            flush();
            line << a;
        }
        line << b;
        if (b != p) flush();
    }
    flush();
    return lines;
}

void drawSample(QPainter& p, const QPen& pen, Int16 style, QPointF from, QPointF to, double marker) {
    p.setPen(pen);
    if (style == 1) {
        for (int k = 0; k < 4; ++k) p.drawPoint(from + (to - from) * (k / 3.0));
    } else if (style == 2) {
        const QPointF c = (from + to) / 2.0;
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(c.x() - marker / 2, c.y() - marker / 2, marker, marker));
    } else {
        p.drawLine(from, to);
    }
}

}  // namespace

QPointF ColourLayout::toPixel(double potential, double current) const {
    return {box.left() + (potential - range.xMin) / (range.xMax - range.xMin) * box.width(),
            box.bottom() - (current - range.yMin) / (range.yMax - range.yMin) * box.height()};
}

WorldPoint ColourLayout::toValue(QPointF pixel) const {
    return {range.xMin + (pixel.x() - box.left()) / box.width() * (range.xMax - range.xMin),
            range.yMin + (box.bottom() - pixel.y()) / box.height() * (range.yMax - range.yMin)};
}

ColourLayout colourLayout(const PlotScene& scene, QSize size, double ratio, const ViewRange& range) {
    (void)scene;
    ColourLayout layout;
    layout.range = range;
    layout.unit = currentUnitFor(range.yMin, range.yMax);
    const QImage surface(1, 1, QImage::Format_RGB32);  // the metrics of the pictures
    const QFontMetrics fm(colourFont(ratio), &surface);
    const double gap = scaled(4, ratio);
    const double tick = scaled(5, ratio);
    const double line = fm.height();
    const double w = size.width();
    const double h = size.height();

    const double top = line + 2 * gap;                           // the current's caption
    const double bottom = tick + gap + line + gap + line + gap;  // numbers, then the caption
    const double boxHeight = std::max(1.0, h - top - bottom);
    layout.yTicks = roundTicks(range.yMin * layout.unit.perAmpere, range.yMax * layout.unit.perAmpere,
                               std::max(2, static_cast<int>(boxHeight / (2.5 * line))));
    double numbers = 0.0;
    for (const double v : layout.yTicks.values)
        numbers = std::max<double>(numbers, fm.horizontalAdvance(qs(tickText(v, layout.yTicks.step))));
    const double left = std::min(0.5 * w, numbers + tick + 2 * gap);
    const double sample = fm.horizontalAdvance(QStringLiteral("-0.000")) + 3 * gap;  // room per number
    const double right = std::min(0.25 * w, sample / 2);
    const double boxWidth = std::max(1.0, w - left - right);
    layout.xTicks = roundTicks(range.xMin, range.xMax, std::max(2, static_cast<int>(boxWidth / sample)));
    layout.box = QRectF(left, top, boxWidth, boxHeight);
    return layout;
}

void drawColourPlot(QPainter& p, QSize size, const PlotScene& scene, double ratio, const ViewRange& range) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    const ColourLayout L = colourLayout(scene, size, ratio, range);
    const QFont font = colourFont(ratio);
    const QImage surface(1, 1, QImage::Format_RGB32);
    const QFontMetrics fm(font, &surface);
    p.setFont(font);
    const double gap = scaled(4, ratio);
    const double tick = scaled(5, ratio);
    const int thin = static_cast<int>(scaled(1, ratio));  // device pixels of a rule
    const QColor ink(Qt::black);
    auto inX = [&](double v) { return within(v, range.xMin, range.xMax); };
    auto inY = [&](double v) { return within(v, range.yMin, range.yMax); };
    const double perA = L.unit.perAmpere;
    // Rules run along the pixel grid: whole pixels, filled, crisp at every ratio and cheap.
    const QRect box = L.box.toAlignedRect();
    auto column = [&](double v) { return static_cast<int>(std::floor(L.toPixel(v, 0.0).x())); };
    auto row = [&](double current) { return static_cast<int>(std::floor(L.toPixel(0.0, current).y())); };
    auto vRule = [&](int x, int top, int bottom, const QColor& c) {
        p.fillRect(QRect(x, top, thin, bottom - top + 1), c);
    };
    auto hRule = [&](int y, int left, int right, const QColor& c) {
        p.fillRect(QRect(left, y, right - left + 1, thin), c);
    };

    // The grid under everything.
    if (scene.grid) {
        const QColor grey(0xD8, 0xD8, 0xD8);
        for (const double v : L.xTicks.values) vRule(column(v), box.top(), box.bottom(), grey);
        for (const double v : L.yTicks.values) hRule(row(v / perA), box.left(), box.right(), grey);
    }

    // The zero current of a cyclic scan, dashed and grey under the curves.
    if (scene.zeroLine && inY(0.0)) {
        const QColor grey(0x80, 0x80, 0x80);
        const int y = row(0.0);
        const int dash = static_cast<int>(scaled(6, ratio)), space = static_cast<int>(scaled(4, ratio));
        for (int x = box.left(); x <= box.right(); x += dash + space)
            hRule(y, x, std::min(x + dash - 1, box.right()), grey);
    }

    // The curves, the current one last and a little heavier, antialiased one-pixel strokes
    // (as many side by side as the ratio asks): far cheaper than wide strokes, alike to the eye.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(L.box.adjusted(-1, -1, 1, 1));
    const double marker = scaled(6, ratio);
    const QRectF limit = L.box.adjusted(-marker, -marker, marker, marker);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < scene.curves.size(); ++i)
        if (static_cast<int>(i) != scene.currentIndex) order.push_back(i);
    if (scene.currentIndex >= 0 && static_cast<std::size_t>(scene.currentIndex) < scene.curves.size())
        order.push_back(static_cast<std::size_t>(scene.currentIndex));
    std::vector<QPointF> pixels;
    for (const std::size_t i : order) {
        const PlotCurve& curve = scene.curves[i];
        if (curve.style < 1 || curve.style > 3) continue;
        const bool current = static_cast<int>(i) == scene.currentIndex;
        const int strokes = static_cast<int>(std::lround(ratio)) + (current ? 1 : 0);
        pixels.clear();
        pixels.reserve(curve.points.size());
        for (const WorldPoint& w : curve.points)
            pixels.push_back(L.toPixel(scene.origin.x + w.x, scene.origin.y + w.y));
        QPen pen(curveColour(i), 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setCosmetic(true);
        if (curve.style == 3) {
            p.setPen(pen);
            const std::vector<QPolygonF> lines = polylines(pixels, limit);
            for (int k = 0; k < strokes; ++k) {
                const QPointF shift(0.6 * k, 0.6 * k);
                for (const QPolygonF& line : lines) p.drawPolyline(k == 0 ? line : line.translated(shift));
            }
        } else if (curve.style == 1) {
            // A dot per point: a filled square of about three pixels.
            const double d = (current ? 3.5 : 3.0) * ratio;
            std::vector<QRectF> dots;
            dots.reserve(pixels.size());
            for (const QPointF& px : pixels)
                if (finite(px) && limit.contains(px)) dots.emplace_back(px.x() - d / 2, px.y() - d / 2, d, d);
            p.setPen(Qt::NoPen);
            p.setBrush(curveColour(i));
            p.setRenderHint(QPainter::Antialiasing, false);
            p.drawRects(dots.data(), static_cast<int>(dots.size()));
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            std::vector<QRectF> squares;
            const auto step = static_cast<std::size_t>(std::max(curve.markerStep, 1));
            for (std::size_t k = 0; k < pixels.size(); k += step)
                if (finite(pixels[k]) && limit.contains(pixels[k]))
                    squares.emplace_back(pixels[k].x() - marker / 2, pixels[k].y() - marker / 2, marker,
                                         marker);
            for (int k = 0; k < strokes; ++k) {
                const double grow = 0.6 * k;
                for (QRectF& r : squares) r.adjust(-grow, -grow, grow, grow);
                p.drawRects(squares.data(), static_cast<int>(squares.size()));
                for (QRectF& r : squares) r.adjust(grow, grow, -grow, -grow);
            }
        }
    }
    p.restore();

    // The frame, the ticks outward with their numbers, and the captions.
    hRule(box.top(), box.left(), box.right(), ink);
    hRule(box.bottom() - thin + 1, box.left(), box.right(), ink);
    vRule(box.left(), box.top(), box.bottom(), ink);
    vRule(box.right() - thin + 1, box.top(), box.bottom(), ink);
    p.setPen(ink);
    const int tickLength = static_cast<int>(tick);
    for (const double v : L.xTicks.values) {
        if (!inX(v)) continue;
        const int x = std::min(column(v), box.right() - thin + 1);
        vRule(x, box.bottom() + 1, box.bottom() + tickLength, ink);
        const QString t = qs(tickText(v, L.xTicks.step));
        const double tw = fm.horizontalAdvance(t);
        const double left = std::clamp(x - tw / 2, 0.0, std::max(0.0, size.width() - tw));
        p.drawText(QPointF(left, box.bottom() + tick + gap + fm.ascent()), t);
    }
    for (const double v : L.yTicks.values) {
        if (!inY(v / perA)) continue;
        const int y = std::min(row(v / perA), box.bottom() - thin + 1);
        hRule(y, box.left() - tickLength, box.left() - 1, ink);
        const QString t = qs(tickText(v, L.yTicks.step));
        p.drawText(
            QPointF(box.left() - tick - gap - fm.horizontalAdvance(t), y - fm.height() / 2.0 + fm.ascent()),
            t);
    }
    const QString xCaption = QStringLiteral("E / V");
    p.drawText(QPointF(L.box.center().x() - fm.horizontalAdvance(xCaption) / 2.0,
                       L.box.bottom() + tick + 2 * gap + fm.height() + fm.ascent()),
               xCaption);
    const QString yCaption = QStringLiteral("I / ") + qs(L.unit.name);
    p.drawText(QPointF(std::max(0.0, L.box.left() - fm.horizontalAdvance(yCaption) / 2.0), gap + fm.ascent()),
               yCaption);

    // The legend in the corner of the data area where it hides the fewest points.
    if (!scene.curves.empty() && scene.legend.size() == scene.curves.size()) {
        QFont bold = font;
        bold.setBold(true);
        const QFontMetrics fmBold(bold, &surface);
        const double sampleWidth = scaled(24, ratio);
        double textWidth = 0.0;
        std::vector<QString> lines;
        for (std::size_t i = 0; i < scene.curves.size(); ++i) {
            const bool current = static_cast<int>(i) == scene.currentIndex;
            lines.push_back(qs(legendLine(static_cast<int>(i) + 1, scene.legend[i], current)));
            textWidth = std::max<double>(textWidth, (current ? fmBold : fm).horizontalAdvance(lines.back()));
        }
        const double rowHeight = fm.height();
        const QSize legendSize(
            static_cast<int>(std::ceil(gap + sampleWidth + gap + textWidth + gap)),
            static_cast<int>(std::ceil(gap + rowHeight * static_cast<double>(lines.size()) + gap)));
        const int inset = static_cast<int>(gap);
        const QPoint corners[] = {
            {box.right() - inset - legendSize.width(), box.top() + inset},
            {box.left() + inset, box.top() + inset},
            {box.right() - inset - legendSize.width(), box.bottom() - inset - legendSize.height()},
            {box.left() + inset, box.bottom() - inset - legendSize.height()},
        };
        QRect best;
        long fewest = -1;
        for (const QPoint& corner : corners) {
            const QRectF candidate(corner, legendSize);
            long hidden = 0;
            for (const PlotCurve& curve : scene.curves) {
                // A few hundred points of each curve tell where it runs.
                const std::size_t stride = std::max<std::size_t>(1, curve.points.size() / 256);
                for (std::size_t k = 0; k < curve.points.size(); k += stride) {
                    const WorldPoint& w = curve.points[k];
                    hidden += candidate.contains(L.toPixel(scene.origin.x + w.x, scene.origin.y + w.y));
                }
            }
            if (fewest < 0 || hidden < fewest) {
                fewest = hidden;
                best = QRect(corner, legendSize);
            }
        }
        const QColor border(0xA0, 0xA0, 0xA0);
        p.fillRect(best, Qt::white);
        hRule(best.top(), best.left(), best.right(), border);
        hRule(best.bottom(), best.left(), best.right(), border);
        vRule(best.left(), best.top(), best.bottom(), border);
        vRule(best.right(), best.top(), best.bottom(), border);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool current = static_cast<int>(i) == scene.currentIndex;
            const double y = best.top() + gap + rowHeight * static_cast<double>(i);
            const double middle = y + rowHeight / 2;
            // As heavy as the curve's own strokes.
            QPen pen(curveColour(i), (current ? 1.6 : 1.0) * ratio, Qt::SolidLine, Qt::FlatCap);
            if (scene.curves[i].style == 1) pen.setWidthF(3.0 * ratio);
            drawSample(p, pen, scene.curves[i].style, QPointF(best.left() + gap, middle),
                       QPointF(best.left() + gap + sampleWidth, middle), marker);
            p.setFont(current ? bold : font);
            p.setPen(ink);
            p.drawText(QPointF(best.left() + 2 * gap + sampleWidth, y + fm.ascent()), lines[i]);
        }
        p.setFont(font);
    }
    p.restore();
}

bool drawPicture(QPainter& painter, QSize size, const PlotScene& scene, double ratio, const ViewRange* view) {
    if (!scene.colour) return drawPlot(painter, size, scene, windowColours(), ratio);
    drawColourPlot(painter, size, scene, ratio, view ? *view : fullRange(scene));
    return true;
}

}  // namespace ondrel::qt
