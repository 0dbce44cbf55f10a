// The Plot window's retained image.
#include "display/qt/plot_window.h"

#include <QPainter>
#include <QResizeEvent>

#include "display/qt/plot_painter.h"

namespace ondrel::qt {

PlotWindow::PlotWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Plot"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    picture_ = QImage(QSize(1, 1), QImage::Format_RGB32);
    clearPicture();
}

void PlotWindow::clearPicture() {
    QPainter painter(&picture_);
    clearPlot(painter, picture_.size(), windowColours());
    painter.end();
    update();
}

bool PlotWindow::drawScene(const PlotScene& scene) {
    const bool done = drawPlot(picture_, scene, windowColours());
    update();
    return done;
}

void PlotWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), picture_, event->rect());
}

void PlotWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    picture_ = QImage(event->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    clearPicture();
    emit resized();
}

}  // namespace ondrel::qt
