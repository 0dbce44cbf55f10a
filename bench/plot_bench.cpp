// A full redraw of the Plot window: options, axis limits, scene and drawing of five curves.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <memory>
#include <string>

#include "display/plot_scene.h"
#include "display/qt/colour_plot_painter.h"
#include "display/qt/plot_painter.h"
#include "simulated_state.h"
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

// Five cyclic curves of 2000 points, each run and stored by Run > Simulate with Overlap, their
// peaks 20 mV apart.
std::unique_ptr<ondrel::AppState> fiveCurves(benchmark::State& bench) {
    auto s = std::make_unique<ondrel::AppState>();
    for (int c = 1; c <= ondrel::kMaxCurves; ++c) {
        const auto sweep = [c](ondrel::ExperimentalSettings& d) {
            d.scan = ondrel::ScanKind::Cyclic;
            d.Estart = "-0.5";
            d.Eend = "0.499";
            d.Estep = "0.001";  // 1000 points each way
            d.Eze[1] = std::to_string(0.02 * c);
        };
        if (!ondrel::simulateForBenchmark(bench, *s, {}, sweep, true)) return nullptr;
    }
    if (s->curveCount != ondrel::kMaxCurves || s->record(1).pointCount != ondrel::kMaxPoints) {
        bench.SkipWithError("not five curves of 2000 points");
        return nullptr;
    }
    return s;
}

void redraw(benchmark::State& bench, ondrel::OptionSettings options) {
    ensureApplication();
    const auto state = fiveCurves(bench);
    if (!state) return;
    ondrel::testing::FakeMessageBox messages;
    QImage image(1920, 1080, QImage::Format_RGB32);
    const ondrel::qt::PlotColours colours = ondrel::qt::windowColours();
    for (auto _ : bench) {
        const auto scene = ondrel::preparePlot(*state, options, messages);
        if (!scene) {
            bench.SkipWithError(messages.messages.empty() ? "nothing to draw"
                                                          : messages.messages.back().c_str());
            break;
        }
        const bool drawn = [&] {
            if (!scene->colour) return ondrel::qt::drawPlot(image, *scene, colours);
            QPainter painter(&image);
            return ondrel::qt::drawPicture(painter, image.size(), *scene, 1.0);
        }();
        if (!drawn) {
            bench.SkipWithError("the drawing ended early");
            break;
        }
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

// The same five curves in the colour plot: antialiased lines, legend, ticks and grid.
void BM_RedrawFiveLinesColour1920x1080(benchmark::State& bench) {
    ondrel::OptionSettings options;
    options.colourPlot = true;
    options.grid = true;
    redraw(bench, options);
}
BENCHMARK(BM_RedrawFiveLinesColour1920x1080)->Unit(benchmark::kMillisecond);

void BM_RedrawFiveMixedStylesColour1920x1080(benchmark::State& bench) {
    ondrel::OptionSettings options;
    options.colourPlot = true;
    options.grid = true;
    options.lineStyle = {ondrel::LineStyle::Points, ondrel::LineStyle::Squares, ondrel::LineStyle::Line,
                         ondrel::LineStyle::Points, ondrel::LineStyle::Squares};
    redraw(bench, options);
}
BENCHMARK(BM_RedrawFiveMixedStylesColour1920x1080)->Unit(benchmark::kMillisecond);

}  // namespace
