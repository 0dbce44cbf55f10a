// A full redraw of the Plot window: options, axis limits, scene and drawing of five curves.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <memory>

#include "display/plot_scene.h"
#include "display/qt/plot_painter.h"
#include "support/fakes.h"

namespace {

// Fonts need a running application; the offscreen platform needs no display.
void ensureApplication() {
    static std::unique_ptr<QGuiApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ondrel_bench";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
}

// Five cyclic curves of 2000 points over one axis, each a peak and its return.
std::unique_ptr<ondrel::AppState> fiveCurves() {
    auto s = std::make_unique<ondrel::AppState>();
    const int n = 1000;
    for (int i = 1; i <= 2 * n; ++i) {
        const int j = i <= n ? i : 2 * n + 1 - i;
        s->X(i) = -0.5 + (j - 1) * 0.001;
        for (int c = 1; c <= ondrel::kMaxCurves; ++c) {
            const double e = s->X(i) - 0.02 * c;
            const double wave = 1e-4 * c / std::cosh(e / 0.05);
            s->Y(i, c) = i <= n ? wave : -0.8 * wave;
        }
    }
    s->pointCount = s->lastPoint = 2 * n;
    s->firstPoint = 1;
    s->curveCount = s->currentCurve = ondrel::kMaxCurves;
    s->scanCycles = 1.0;
    s->methodCode = ondrel::kMethodLSV;
    return s;
}

void redraw(benchmark::State& bench, ondrel::OptionSettings options) {
    ensureApplication();
    auto state = fiveCurves();
    ondrel::testing::FakeMessageBox messages;
    QImage image(1920, 1080, QImage::Format_RGB32);
    const ondrel::qt::PlotColours colours = ondrel::qt::windowColours();
    for (auto _ : bench) {
        const auto scene = ondrel::preparePlot(*state, options, messages);
        ondrel::qt::drawPlot(image, *scene, colours);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_RedrawFiveLines1920x1080(benchmark::State& bench) { redraw(bench, ondrel::OptionSettings{}); }
BENCHMARK(BM_RedrawFiveLines1920x1080)->Unit(benchmark::kMillisecond);

void BM_RedrawFiveMixedStyles1920x1080(benchmark::State& bench) {
    ondrel::OptionSettings options;
    options.lineStyle = {ondrel::LineStyle::Points, ondrel::LineStyle::Squares, ondrel::LineStyle::Line,
                         ondrel::LineStyle::Points, ondrel::LineStyle::Squares};
    redraw(bench, options);
}
BENCHMARK(BM_RedrawFiveMixedStyles1920x1080)->Unit(benchmark::kMillisecond);

}  // namespace
