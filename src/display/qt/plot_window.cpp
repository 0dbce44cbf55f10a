// The Plot window's retained image, and the colour plot's read-out and zoom.
#include "display/qt/plot_window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>
#include <cmath>

#include "display/qt/colour_plot_painter.h"
#include "display/qt/plot_export.h"
#include "display/qt/plot_painter.h"

namespace ondrel::qt {

PlotWindow::PlotWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Plot"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    renew();
}

void PlotWindow::renew() {
    const double ratio = devicePixelRatioF();
    picture_ = QImage(devicePixels(size(), ratio), QImage::Format_RGB32);
    picture_.setDevicePixelRatio(ratio);
    clearPicture();
}

void PlotWindow::clearPicture() {
    scene_.reset();
    marked_.reset();
    readout_.clear();
    if (picture_.devicePixelRatio() != devicePixelRatioF()) {
        renew();  // moved to a screen of another ratio
        return;
    }
    QPainter painter(&picture_);
    clearPlot(painter, picture_.size(), windowColours());
    painter.end();
    update();
}

bool PlotWindow::drawScene(const PlotScene& scene) {
    scene_ = scene;
    const double ratio = picture_.devicePixelRatio();
    picture_.setDevicePixelRatio(1.0);  // the drawing works in device pixels
    bool done = false;
    {
        QPainter painter(&picture_);
        done = drawPicture(painter, picture_.size(), scene, ratio, zoom_ ? &*zoom_ : nullptr);
    }
    picture_.setDevicePixelRatio(ratio);
    update();
    return done;
}

void PlotWindow::redrawScene() {
    if (!scene_) return;
    const PlotScene scene = *scene_;
    marked_.reset();
    readout_.clear();
    drawScene(scene);
}

void PlotWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture_);
    // What follows the mouse is drawn over the picture, never into it.
    if (bandStart_ && bandEnd_) {
        painter.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        painter.setBrush(QColor(0x56, 0xB4, 0xE9, 40));
        painter.drawRect(QRect(*bandStart_, *bandEnd_).normalized());
    }
    if (marked_) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::black, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(*marked_, 4.0, 4.0);
    }
}

void PlotWindow::showReadout(QPoint at, QPoint global) {
    const QString before = readout_;
    const bool wasMarked = marked_.has_value();
    readout_.clear();
    marked_.reset();
    const int current = colourShown() ? scene_->currentIndex : -1;
    if (current >= 0 && static_cast<std::size_t>(current) < scene_->curves.size()) {
        const double ratio = picture_.devicePixelRatio();
        const ViewRange range = zoom_ ? *zoom_ : fullRange(*scene_);
        const ColourLayout layout = colourLayout(*scene_, picture_.size(), ratio, range);
        const QPointF device = QPointF(at) * ratio;
        if (layout.box.contains(device)) {
            // The curve's points are relative to the scene's origin; so is the mouse here.
            const WorldPoint value = layout.toValue(device);
            const WorldPoint relative{value.x - scene_->origin.x, value.y - scene_->origin.y};
            const double xPerPixel = (range.xMax - range.xMin) / layout.box.width();
            const double yPerPixel = (range.yMax - range.yMin) / layout.box.height();
            const PlotCurve& curve = scene_->curves[static_cast<std::size_t>(current)];
            if (const auto i = nearestPoint(curve.points, relative, xPerPixel, yPerPixel)) {
                const WorldPoint& p = curve.points[*i];
                const double E = scene_->origin.x + p.x;
                const double I = scene_->origin.y + p.y;
                readout_ = QString::fromStdString(readoutText(E, I, layout.unit));
                marked_ = layout.toPixel(E, I) / ratio;
            }
        }
    }
    if (readout_.isEmpty())
        QToolTip::hideText();
    else if (readout_ != before)
        QToolTip::showText(global, readout_, this);
    if (readout_ != before || wasMarked || marked_) update();
}

void PlotWindow::mouseMoveEvent(QMouseEvent* event) {
    if (bandStart_) {
        bandEnd_ = event->position().toPoint();
        update();
    }
    showReadout(event->position().toPoint(), event->globalPosition().toPoint());
    QWidget::mouseMoveEvent(event);
}

void PlotWindow::mousePressEvent(QMouseEvent* event) {
    if (colourShown() && event->button() == Qt::LeftButton) {
        bandStart_ = event->position().toPoint();
        bandEnd_ = bandStart_;
    }
    QWidget::mousePressEvent(event);
}

void PlotWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (bandStart_ && event->button() == Qt::LeftButton) {
        const QRect band = QRect(*bandStart_, event->position().toPoint()).normalized();
        bandStart_.reset();
        bandEnd_.reset();
        update();
        // A band of a few pixels is a click, not a choice of range.
        if (colourShown() && band.width() >= 4 && band.height() >= 4) {
            const double ratio = picture_.devicePixelRatio();
            const ViewRange range = zoom_ ? *zoom_ : fullRange(*scene_);
            const ColourLayout layout = colourLayout(*scene_, picture_.size(), ratio, range);
            const QRectF area = QRectF(QPointF(band.topLeft()) * ratio, QPointF(band.bottomRight()) * ratio)
                                    .intersected(layout.box);
            if (area.width() > 0 && area.height() > 0) {
                const WorldPoint low = layout.toValue(area.bottomLeft());
                const WorldPoint high = layout.toValue(area.topRight());
                const ViewRange chosen{low.x, high.x, low.y, high.y};
                // Not narrower than the numbers can tell apart.
                if (std::fabs(chosen.xMax - chosen.xMin) > 1e-12 * std::fabs(chosen.xMax) &&
                    std::fabs(chosen.yMax - chosen.yMin) > 1e-12 * std::fabs(chosen.yMax)) {
                    zoom_ = chosen;
                    redrawScene();
                }
            }
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void PlotWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (colourShown() && event->button() == Qt::LeftButton && zoom_) {
        zoom_.reset();
        redrawScene();
    }
    QWidget::mouseDoubleClickEvent(event);
}

void PlotWindow::leaveEvent(QEvent* event) {
    marked_.reset();
    readout_.clear();
    update();
    QWidget::leaveEvent(event);
}

void PlotWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    renew();
    emit resized();
}

bool PlotWindow::event(QEvent* event) {
    // A move to a screen of another device pixel ratio: drawn again at the new ratio.
    if (event->type() == QEvent::ScreenChangeInternal && picture_.devicePixelRatio() != devicePixelRatioF()) {
        const bool handled = QWidget::event(event);
        renew();
        emit resized();
        return handled;
    }
    return QWidget::event(event);
}

}  // namespace ondrel::qt
