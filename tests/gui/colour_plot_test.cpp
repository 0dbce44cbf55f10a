// The colour plot: curves that never erase each other, the Option dialog's choice, the read-out
// of the point under the mouse, rubber-band zoom, and the same picture in files, Print and Copy.
#include "display/colour_plot.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cmath>
#include <sstream>

#include "app/cli/cli.h"
#include "display/plot_scene.h"
#include "display/qt/colour_plot_painter.h"
#include "display/qt/plot_painter.h"
#include "display/qt/qt_plot_picture_writer.h"
#include "gui_support.h"
#include "support/curve_store.h"

namespace ondrel::testing {
namespace {

// Curves over one potential axis, each with its own currents, stored as runs leave them.
AppState curvesOver(const std::vector<double>& x, const std::vector<std::vector<double>>& curves,
                    double cycles = 0.5) {
    AppState s;
    for (std::size_t i = 0; i < x.size(); ++i) {
        s.X(static_cast<int>(i) + 1) = x[i];
        for (std::size_t c = 0; c < curves.size(); ++c)
            s.Y(static_cast<int>(i) + 1, static_cast<int>(c) + 1) = curves[c][i];
    }
    s.pointCount = s.lastPoint = static_cast<Int16>(x.size());
    s.firstPoint = 1;
    s.curveCount = s.currentCurve = static_cast<Int16>(curves.size());
    s.scanCycles = cycles;
    s.methodCode = kMethodLSV;
    s.scanRate = 0.1;
    shareAxis(s);
    return s;
}

std::vector<double> ramp(int n, double from, double to) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = from + (to - from) * i / (n - 1);
    return v;
}

PlotScene colourScene(AppState& s, bool grid = false) {
    FakeMessageBox messages;
    OptionSettings o;
    o.colourPlot = true;
    o.grid = grid;
    const auto scene = preparePlot(s, o, messages);
    EXPECT_TRUE(scene.has_value());
    return scene.value_or(PlotScene{});
}

QImage colourPicture(const PlotScene& scene, QSize size, const ViewRange* view = nullptr) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    EXPECT_TRUE(qt::drawPicture(painter, size, scene, 1.0, view));
    return image;
}

// Pixels within a small distance of a colour, antialiased edges left out.
int pixelsOf(const QImage& image, unsigned rgb, QRect area = {}) {
    if (area.isNull()) area = image.rect();
    const QColor want = QColor::fromRgb(static_cast<QRgb>(rgb));
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                         std::abs(c.blue() - want.blue()) <=
                     24;
        }
    return count;
}

// The curve colour of the palette that the pixel of most ink in a column of `area` is a
// blend of with the white background: the one whose difference from white points the same way.
std::size_t paletteColourIn(const QImage& image, int column, int top, int bottom) {
    QColor darkest = Qt::white;
    for (int y = top; y <= bottom; ++y) {
        const QColor c = image.pixelColor(column, y);
        if (c.red() + c.green() + c.blue() < darkest.red() + darkest.green() + darkest.blue()) darkest = c;
    }
    const double ink[] = {255.0 - darkest.red(), 255.0 - darkest.green(), 255.0 - darkest.blue()};
    std::size_t best = kCurvePalette.size();
    double bestCosine = -1.0;
    for (std::size_t k = 0; k < kCurvePalette.size(); ++k) {
        const unsigned rgb = kCurvePalette[k];
        const double want[] = {255.0 - ((rgb >> 16) & 0xFF), 255.0 - ((rgb >> 8) & 0xFF),
                               255.0 - (rgb & 0xFF)};
        const double dot = ink[0] * want[0] + ink[1] * want[1] + ink[2] * want[2];
        const double norm = std::hypot(ink[0], ink[1], ink[2]) * std::hypot(want[0], want[1], want[2]);
        if (norm > 0.0 && dot / norm > bestCosine) {
            bestCosine = dot / norm;
            best = k;
        }
    }
    return best;
}

TEST(ColourPlot, TheSameCurveTwiceStaysOnThePlotInTheCurrentOnesColour) {
    // Drawn twice over itself (the same run with Overlap, a fit on its measurement), a curve
    // shows whole, in the colour of the current curve, which is drawn last whatever its slot.
    const std::vector<double> x = ramp(200, -0.3, 0.3);
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = 1e-4 * std::sin(8 * x[i]);
    for (const Int16 current : {Int16{1}, Int16{2}}) {
        AppState s = curvesOver(x, {y, y});
        s.currentCurve = current;
        const PlotScene scene = colourScene(s);
        const QImage image = colourPicture(scene, QSize(640, 400));
        const qt::ColourLayout layout = qt::colourLayout(scene, image.size(), 1.0, fullRange(scene));
        // Along the middle half of the curve (clear of the legend in a corner), every column.
        for (std::size_t i = 50; i < 150; i += 3) {
            const QPointF at = layout.toPixel(x[i], y[i]);
            const int row = static_cast<int>(std::lround(at.y()));
            ASSERT_EQ(paletteColourIn(image, static_cast<int>(std::lround(at.x())), row - 2, row + 2),
                      static_cast<std::size_t>(current - 1))
                << "current " << current << ", point " << i;
        }
    }
}

TEST(ColourPlot, EachCurveInItsOwnColour) {
    const std::vector<double> x = ramp(100, 0.0, 1.0);
    std::vector<std::vector<double>> curves;
    for (int c = 0; c < kMaxCurves; ++c) curves.emplace_back(x.size(), 1e-3 * (c + 1));
    AppState s = curvesOver(x, curves);
    s.currentCurve = 2;
    const PlotScene scene = colourScene(s);
    const QImage image = colourPicture(scene, QSize(800, 500));
    const qt::ColourLayout layout = qt::colourLayout(scene, image.size(), 1.0, fullRange(scene));
    // Each flat curve's row, in the middle clear of the legend, is drawn in its colour.
    for (int c = 0; c < kMaxCurves; ++c) {
        const QPointF at = layout.toPixel(0.5, 1e-3 * (c + 1));
        const int row = static_cast<int>(std::lround(at.y()));
        for (int column = static_cast<int>(at.x()) - 20; column < static_cast<int>(at.x()) + 20; ++column)
            ASSERT_EQ(paletteColourIn(image, column, row - 2, row + 2), static_cast<std::size_t>(c))
                << "curve " << c + 1 << ", column " << column;
    }
}

TEST(ColourPlot, TheZeroLineLeavesACurveAlongItWhole) {
    // A cyclic curve that runs along zero current: the dashed zero line lies under it.
    const std::vector<double> x = ramp(101, -0.5, 0.5);
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i] < 0.0 ? 0.0 : 1e-3 * x[i];
    AppState s = curvesOver(x, {y}, 1.0);
    const PlotScene scene = colourScene(s);
    ASSERT_TRUE(scene.zeroLine);
    const QImage image = colourPicture(scene, QSize(600, 400));
    const qt::ColourLayout layout = qt::colourLayout(scene, image.size(), 1.0, fullRange(scene));
    const QPointF from = layout.toPixel(-0.45, 0.0);
    const QPointF to = layout.toPixel(-0.05, 0.0);
    // The curve's centre row stays black all along; in the classic drawing the dashes erase it.
    const int row = static_cast<int>(std::floor(from.y()));
    int dark = 0, columns = 0;
    for (int col = static_cast<int>(from.x()); col <= static_cast<int>(to.x()); ++col, ++columns) {
        const QColor a = image.pixelColor(col, row), b = image.pixelColor(col, row + 1);
        dark += std::min(a.lightness(), b.lightness()) < 80;
    }
    EXPECT_EQ(dark, columns);
}

TEST(ColourPlot, TheClassicDrawingStaysTheDefault) {
    const std::vector<double> x = ramp(50, -0.2, 0.2);
    AppState s = curvesOver(x, {x, x});
    FakeMessageBox messages;
    const auto scene = preparePlot(s, OptionSettings{}, messages);
    ASSERT_TRUE(scene.has_value());
    EXPECT_FALSE(scene->colour);
    const QSize size(400, 260);
    QImage classic(size, QImage::Format_RGB32);
    ASSERT_TRUE(qt::drawPlot(classic, *scene, qt::windowColours()));
    QImage chosen(size, QImage::Format_RGB32);
    {
        QPainter painter(&chosen);
        ASSERT_TRUE(qt::drawPicture(painter, size, *scene, 1.0));
    }
    EXPECT_EQ(chosen, classic);
    EXPECT_EQ(qt::renderPicture(&*scene, size), classic);
}

TEST(ColourPlot, AZoomDrawsOnlyItsRangeWithItsOwnTicks) {
    const std::vector<double> x = ramp(400, -0.5, 0.5);
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = 2e-3 * x[i];
    AppState s = curvesOver(x, {y});
    const PlotScene scene = colourScene(s);
    const ViewRange zoom{0.1, 0.2, 0.0, 0.8e-3};
    const qt::ColourLayout layout = qt::colourLayout(scene, QSize(600, 400), 1.0, zoom);
    EXPECT_EQ(layout.unit.name,
              "\xC2\xB5"
              "A");
    ASSERT_FALSE(layout.xTicks.values.empty());
    EXPECT_GE(layout.xTicks.values.front(), 0.1 - 1e-12);
    EXPECT_LE(layout.xTicks.values.back(), 0.2 + 1e-12);
    // The line from (0.1 V, 0.2 mA) to (0.2 V, 0.4 mA) crosses the zoomed area's middle.
    const QImage image = colourPicture(scene, QSize(600, 400), &zoom);
    const QPointF middle = layout.toPixel(0.15, 0.3e-3);
    EXPECT_GT(pixelsOf(image, kCurvePalette[0], QRect(middle.toPoint() - QPoint(3, 3), QSize(7, 7))), 0);
    EXPECT_NE(image, colourPicture(scene, QSize(600, 400)));
}

// ---- In the main window.

struct ColourDesk : GuiDesk {
    ColourDesk() {
        choosePulse("DPV", 1);
        trigger("mnuOption");
        click(window->optionDialog(), "colourPlot");
        click(window->optionDialog(), "OK");
        trigger("mnuSimulate");
        window->plotWindow()->resize(600, 360);
    }
    qt::PlotWindow* plot() const { return window->plotWindow(); }
    PlotScene scene() const {
        AppState copy = window->state();
        return colourScene(copy);
    }
    qt::ColourLayout layout(const ViewRange& range) const {
        return qt::colourLayout(scene(), plot()->picture().size(), plot()->picture().devicePixelRatio(),
                                range);
    }
    // A device pixel as the mouse's position in the window.
    QPoint mouseAt(QPointF device) const { return (device / plot()->picture().devicePixelRatio()).toPoint(); }
};

// The mouse moved over a widget without a button, wherever the widget lies on the screen.
void hover(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

TEST(OptionDialog, ColourPlotIsATickBoxOffByDefaultWithItsGrid) {
    GuiDesk d;
    d.trigger("mnuOption");
    QWidget* dialog = d.window->optionDialog();
    auto* colour = GuiDesk::control<QCheckBox>(dialog, "colourPlot");
    auto* grid = GuiDesk::control<QCheckBox>(dialog, "grid");
    ASSERT_TRUE(colour && grid);
    EXPECT_EQ(colour->text(), QStringLiteral("Colour plot"));
    EXPECT_FALSE(colour->isChecked());
    EXPECT_FALSE(grid->isEnabled());
    colour->click();
    EXPECT_TRUE(grid->isEnabled());
    grid->click();
    const OptionSettings s = d.window->optionDialog()->settings();
    EXPECT_TRUE(s.colourPlot);
    EXPECT_TRUE(s.grid);
}

TEST(PlotWindow, TheReadoutNamesTheCurrentCurvesPointNearestTheMouse) {
    ColourDesk d;
    const PlotScene scene = d.scene();
    const ViewRange full = fullRange(scene);
    const qt::ColourLayout layout = d.layout(full);
    // The peak of the DPV curve, and the mouse a few pixels beside it.
    const PlotCurve& curve = scene.curves.front();
    std::size_t peak = 0;
    for (std::size_t i = 1; i < curve.points.size(); ++i)
        if (curve.points[i].y > curve.points[peak].y) peak = i;
    const double E = scene.origin.x + curve.points[peak].x;
    const double I = scene.origin.y + curve.points[peak].y;
    const QPoint at = d.mouseAt(layout.toPixel(E, I)) + QPoint(0, 3);
    hover(d.plot(), at);
    EXPECT_EQ(d.plot()->readout().toStdString(), readoutText(E, I, layout.unit));
    // Outside the data area there is nothing to read.
    hover(d.plot(), QPoint(1, 1));
    EXPECT_TRUE(d.plot()->readout().isEmpty());
}

TEST(PlotWindow, ARubberBandZoomsPrintAndCopyShowItAndADoubleClickResets) {
    ColourDesk d;
    const QImage full = d.plot()->picture();
    const ViewRange range = fullRange(d.scene());
    const qt::ColourLayout layout = d.layout(range);
    const QPointF a = layout.box.topLeft() + QPointF(layout.box.width() * 0.25, layout.box.height() * 0.2);
    const QPointF b = layout.box.topLeft() + QPointF(layout.box.width() * 0.6, layout.box.height() * 0.7);
    const QPoint from = d.mouseAt(a), to = d.mouseAt(b);
    QTest::mousePress(d.plot(), Qt::LeftButton, {}, from);
    QTest::mouseMove(d.plot(), to);
    QTest::mouseRelease(d.plot(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(d.plot()->zoom().has_value());
    const double ratio = d.plot()->picture().devicePixelRatio();
    const WorldPoint low = layout.toValue(QPointF(from.x(), to.y()) * ratio);
    const WorldPoint high = layout.toValue(QPointF(to.x(), from.y()) * ratio);
    const ViewRange zoom = *d.plot()->zoom();
    const double dx = (range.xMax - range.xMin) * 1e-9, dy = (range.yMax - range.yMin) * 1e-9;
    EXPECT_NEAR(zoom.xMin, low.x, dx);
    EXPECT_NEAR(zoom.xMax, high.x, dx);
    EXPECT_NEAR(zoom.yMin, low.y, dy);
    EXPECT_NEAR(zoom.yMax, high.y, dy);
    const QImage zoomed = d.plot()->picture();
    EXPECT_NE(zoomed, full);

    // Copy and Print take the picture as shown; a resize keeps the zoom.
    d.trigger("mnuCopyto");
    d.trigger("mnuPrint");
    ASSERT_EQ(d.clipboard.pictures.size(), 1u);
    ASSERT_EQ(d.printer.printed.size(), 1u);
    EXPECT_EQ(d.clipboard.pictures.front(), zoomed);
    EXPECT_EQ(d.printer.printed.front(), zoomed);

    // A click is no zoom; a double-click draws the whole range again.
    QTest::mouseClick(d.plot(), Qt::LeftButton, {}, d.mouseAt(layout.box.center()));
    EXPECT_EQ(d.plot()->picture(), zoomed);
    QTest::mouseDClick(d.plot(), Qt::LeftButton, {}, d.mouseAt(layout.box.center()));
    EXPECT_FALSE(d.plot()->zoom().has_value());
    EXPECT_EQ(d.plot()->picture(), full);

    // A new plot shows the whole range.
    QTest::mousePress(d.plot(), Qt::LeftButton, {}, from);
    QTest::mouseRelease(d.plot(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(d.plot()->zoom().has_value());
    d.trigger("mnuPlot");
    EXPECT_FALSE(d.plot()->zoom().has_value());
    EXPECT_EQ(d.plot()->picture(), full);
}

TEST(PlotWindow, TheClassicPlotHasNoZoomOrReadout) {
    GuiDesk d;
    d.choosePulse("DPV", 1);
    d.trigger("mnuSimulate");
    qt::PlotWindow* plot = d.window->plotWindow();
    plot->resize(500, 300);
    const QImage before = plot->picture();
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(100, 60));
    QTest::mouseMove(plot, QPoint(300, 200));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_FALSE(plot->zoom().has_value());
    EXPECT_TRUE(plot->readout().isEmpty());
    EXPECT_EQ(plot->picture(), before);
}

TEST(PlotImage, ThePlotStyleColourWritesTheWindowsColourPicture) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("colour.png"));
    qt::QtPlotPictureWriter pictures;
    std::ostringstream out, err;
    const int status = runCli({"technique=DPV", "plot-style=colour", "simulate", "plot-size=600x360",
                               "plot-image=" + png.toStdString()},
                              out, err, &pictures);
    ASSERT_EQ(status, kCliDone) << err.str();
    const QImage written = QImage(png).convertToFormat(QImage::Format_RGB32);
    ColourDesk d;
    EXPECT_EQ(written, d.plot()->picture());
    EXPECT_GT(pixelsOf(written, kCurvePalette[0]), 100);

    std::ostringstream out2, err2;
    EXPECT_EQ(runCli({"plot-style=colours"}, out2, err2, &pictures), kCliBadUsage);
    EXPECT_EQ(runCli({"plot-grid=maybe"}, out2, err2, &pictures), kCliBadUsage);
}

}  // namespace
}  // namespace ondrel::testing
