// The displays' per-second work: a new caption and one repaint, for the wall clock and a
// deck counter with their form values.
#include "app/DeckDisplays.h"
#include "widgets/LCD_Lab.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// Alternating captions so that every iteration changes the image.
const QString kCaptions[] = {QStringLiteral("12:34:56"), QStringLiteral("07:08:09")};

// Render off-screen and copy once, as a paint does.
void renderAndCopy(benchmark::State& state, void (*form)(widgets::TLCDLabel&)) {
    widgets::TLCDLabel label;
    form(label);
    QImage screen(label.size(), QImage::Format_RGB32);
    std::size_t i = 0;
    for (auto _ : state) {
        label.SetCaption(kCaptions[i++ % 2]);
        QPainter painter(&screen);
        painter.drawImage(0, 0, label.Image());
        benchmark::DoNotOptimize(screen.bits());
    }
}

// A shown widget repainted through Qt (offscreen platform).
void widgetRepaint(benchmark::State& state, void (*form)(widgets::TLCDLabel&)) {
    widgets::TLCDLabel label;
    form(label);
    label.show();
    QCoreApplication::processEvents();
    std::size_t i = 0;
    for (auto _ : state) {
        label.SetCaption(kCaptions[i++ % 2]);
        label.repaint();
    }
}

void BM_edTimeRender(benchmark::State& state) {
    renderAndCopy(state, app::applyClockForm);
}
void BM_lcdPiste1Render(benchmark::State& state) {
    renderAndCopy(state, app::applyCounterForm);
}
void BM_edTimeRepaint(benchmark::State& state) {
    widgetRepaint(state, app::applyClockForm);
}
void BM_lcdPiste1Repaint(benchmark::State& state) {
    widgetRepaint(state, app::applyCounterForm);
}

BENCHMARK(BM_edTimeRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lcdPiste1Render)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_edTimeRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lcdPiste1Repaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
