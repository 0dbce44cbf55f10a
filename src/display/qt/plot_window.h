// Form2 "Plot": a child window whose picture is a retained image, copied to the screen on paint.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <optional>

#include "display/colour_plot.h"
#include "display/plot_scene.h"

namespace ondrel::qt {

class PlotWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlotWindow(QWidget* parent = nullptr);

    // The retained image: the whole client area as last drawn, at the window's device pixel
    // ratio (its size in pixels is the window's size times the ratio, and it carries the ratio).
    const QImage& picture() const { return picture_; }

    void clearPicture();
    bool drawScene(const PlotScene& scene);  // clears, then draws; false if it ended early

    // The colour plot's zoom: the range a rubber band chose (V, A), none for the full range. A
    // double-click drops it and draws the full range again; a new plot drops it too.
    const std::optional<ViewRange>& zoom() const { return zoom_; }
    void resetZoom() { zoom_.reset(); }
    // The read-out of the current curve's point nearest the mouse, as its tooltip shows it;
    // empty outside the colour plot's data area.
    const QString& readout() const { return readout_; }

signals:
    // Every resize, the first size included; the owner plots again.
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // A cleared picture of the window's size at its current ratio.
    void renew();
    bool colourShown() const { return scene_ && scene_->colour; }
    void showReadout(QPoint at, QPoint global);
    void redrawScene();

    QImage picture_;
    std::optional<PlotScene> scene_;  // what the picture shows, while it shows a plot
    std::optional<ViewRange> zoom_;
    std::optional<QPoint> bandStart_, bandEnd_;  // a rubber band being drawn, logical pixels
    std::optional<QPointF> marked_;              // the read-out's point, logical pixels
    QString readout_;
};

}  // namespace ondrel::qt
