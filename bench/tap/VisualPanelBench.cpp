// One visual tick of one deck, as the window thread runs it every 45 ms: the read of the block
// being heard from the tap's history, the analyser (spectrum) or the sampler (waveform), and
// the drawing into the deck's bitmap. The budget is the 45-ms interval; the aim is 1 % of it.

#include "app/DeckVisualPanel.h"
#include "tap/VisualHistory.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr std::uint32_t kRate = 44'100;
constexpr std::uint32_t kBlockFrames = 4'410; // 100 ms per appended block

// A history holding 4.5 s of a stereo 16-bit chord with a little noise, as the tap fills it.
tap::VisualHistory& filledHistory() {
    static tap::VisualHistory history;
    static bool filled = false;
    if (filled)
        return history;
    dsp::DSStream format{};
    format.SampleRate = kRate;
    format.Channels = 2;
    format.Bits = 16;
    history.PrepareHistory(format, true);
    std::vector<std::int16_t> block(kBlockFrames * 2);
    std::uint32_t frame = 0;
    std::uint32_t noise = 12'345;
    for (int b = 0; b < 45; ++b) {
        for (std::uint32_t i = 0; i < kBlockFrames; ++i, ++frame) {
            const double t = double(frame) / kRate;
            noise = noise * 1'103'515'245u + 12'345u;
            const double v = 0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                             0.2 * std::sin(2 * std::numbers::pi * 1'330 * t) +
                             0.05 * (double(noise >> 16) / 32'768.0 - 1.0);
            block[2 * i] = std::int16_t(v * 32'000);
            block[2 * i + 1] = std::int16_t(-v * 30'000);
        }
        const std::uint32_t bytes = std::uint32_t(block.size() * 2);
        history.NoteBlockTime(bytes, std::int64_t(b) * 1'000'000);
        history.AppendBlock(reinterpret_cast<const std::uint8_t*>(block.data()), bytes);
    }
    filled = true;
    return history;
}

void visualTick(benchmark::State& state, app::TVisualMode mode) {
    tap::VisualHistory& history = filledHistory();
    app::TDeckVisualPanel panel(QSize(254, 45));
    dsp::DSStream stream{};
    stream.SampleRate = kRate;
    stream.Channels = 2;
    stream.Bits = 16;
    std::int64_t t = 0;
    for (auto _ : state) {
        // The stream time walks through 3.5 s in 45-ms steps, as the timer would.
        t = (t + 450'000) % 35'000'000;
        const bool found = history.ReadVisualData(t, [&](tap::VisualHistory::Block block) {
            panel.FilterVisualData(mode, block.Buffer, block.Size, stream);
        });
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(panel.VisualBitmap().constBits());
    }
}

void BM_VisualTickSpectrum(benchmark::State& state) {
    visualTick(state, app::TVisualMode::Spectrum);
}
void BM_VisualTickWaveform(benchmark::State& state) {
    visualTick(state, app::TVisualMode::Waveform);
}

BENCHMARK(BM_VisualTickSpectrum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisualTickWaveform)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
