/*
 * Feeds TDeckVisualPanel hand-built spectrum and sampler buffers and reads the pixels of its
 * bitmap to check bars, falling peaks, level-meter segments and their rounded ends. bins fills row
 * 0 of a buffer, and levels fills rows 0 and 1 with a constant magnitude. columnHeight measures a
 * bar by counting coloured pixels up from the bottom row. Later tests check that FilterVisualData
 * sends raw audio blocks to the spectrum or waveform handler by mode. They also check that
 * repeated ticks allocate no memory once the panel has warmed up.
 */
#include "app/DeckVisualPanel.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using app::TDeckVisualPanel;
using app::ToRgb;

// 254 × 45 pixels, the size all these expectations are computed for.
constexpr QSize kPanel{254, 45};

// A row-0 spectrum with the given bin values, the rest 0.
std::unique_ptr<tap::TVisualBuffer> bins(std::initializer_list<std::pair<int, int>> values) {
    auto data = std::make_unique<tap::TVisualBuffer>();
    for (auto [bin, value] : values)
        (*data)[0][std::size_t(bin)] = value;
    return data;
}

// Sampler rows 0 and 1 of 1,024 points of constant magnitude (alternating sign).
std::unique_ptr<tap::TVisualBuffer> levels(int left, int right) {
    // The left row is +left on even points and the right row is -right on even points, so each
    // channel's magnitude stays constant while its sign alternates.
    auto data = std::make_unique<tap::TVisualBuffer>();
    for (std::size_t i = 0; i < 1024; ++i) {
        (*data)[0][i] = i % 2 ? -left : left;
        (*data)[1][i] = i % 2 ? right : -right;
    }
    return data;
}

QRgb pixel(const TDeckVisualPanel& panel, int x, int y) {
    return panel.VisualBitmap().pixel(x, y);
}

// Height of the coloured run at the bottom of column x.
int columnHeight(const TDeckVisualPanel& panel, int x) {
    int h = 0;
    while (h < kPanel.height() && pixel(panel, x, kPanel.height() - 1 - h) != ToRgb(app::kBlack))
        ++h;
    return h;
}

TEST(TDeckVisualPanel, StartsBlackWithTheFormSettings) {
    TDeckVisualPanel panel(kPanel);
    EXPECT_EQ(panel.VisualBitmap().size(), kPanel);
    for (int y = 0; y < kPanel.height(); ++y)
        for (int x = 0; x < kPanel.width(); ++x)
            ASSERT_EQ(pixel(panel, x, y), ToRgb(app::kBlack));
    EXPECT_EQ(panel.Spectrum().MaxY(), 70);
    EXPECT_EQ(panel.Spectrum().FFTSize(), dsp::TDCFFTSize::fts256);
    EXPECT_EQ(panel.Waveform().MinY(), -31);
    EXPECT_EQ(panel.Waveform().MaxY(), 32);
    EXPECT_EQ(panel.Waveform().NumSamples(), 1024);
    EXPECT_FALSE(panel.Waveform().MixChannels());
}

// Bar n covers x = 5n to 5n + 3, with one black column between bars. Bin 0's value of 80 is
// clipped to the full 45 rows, and so is 51. Each checked colour is 0x00FF00 plus 5 × value, read
// as blue-green-red: 10 gives red 50, 51 gives 255, and 52 gives 260, which carries over into the
// next bytes.
TEST(TDeckVisualPanel, BarsAreFourPixelsWideWithTheirPeakColour) {
    TDeckVisualPanel panel(kPanel);
    int drawn = 0;
    panel.OnDrawn = [&] {
        ++drawn;
    };
    panel.SpectrumData(*bins({{0, 80}, {2, 10}, {3, 51}, {4, 52}}));
    EXPECT_EQ(drawn, 1);
    // 80: full height, 0x00FF00 + 400 = 0x010090 (the sum carries into blue).
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(columnHeight(panel, x), 45) << x;
        EXPECT_EQ(pixel(panel, x, 0), ToRgb(0x00FF00 + 400));
        EXPECT_EQ(pixel(panel, x, 0), qRgb(0x90, 0x00, 0x01));
    }
    EXPECT_EQ(columnHeight(panel, 4), 0); // the gap
    EXPECT_EQ(columnHeight(panel, 5), 0); // bin 1 is 0
    for (int x = 10; x < 14; ++x) {
        EXPECT_EQ(columnHeight(panel, x), 10);
        EXPECT_EQ(pixel(panel, x, 44), qRgb(50, 255, 0));
    }
    EXPECT_EQ(pixel(panel, 15, 44), qRgb(255, 255, 0)); // 51: full red over full green
    EXPECT_EQ(pixel(panel, 20, 44), qRgb(4, 0, 1));     // 52: carries into green and blue
    EXPECT_EQ(columnHeight(panel, 15), 45);
}

// From 40, silent ticks give 37, 34, … down to 1 on the 13th tick (40 - 39), then 0 on the 14th,
// where the fall stops at 0. A new value of 30 shows in full at once.
TEST(TDeckVisualPanel, PeaksFallThreePixelsPerTickAndJumpUpAtOnce) {
    TDeckVisualPanel panel(kPanel);
    panel.SpectrumData(*bins({{1, 40}}));
    const auto silence = bins({});
    int ticks = 0;
    std::vector<int> heights;
    while (panel.BarPeak(1) > 0) {
        panel.SpectrumData(*silence);
        heights.push_back(columnHeight(panel, 5));
        ++ticks;
    }
    EXPECT_EQ(ticks, 14);
    EXPECT_EQ(heights.front(), 37);
    EXPECT_EQ(heights[12], 1);
    EXPECT_EQ(heights.back(), 0);
    EXPECT_EQ(panel.BarPeak(1), 0);
    panel.SpectrumData(*bins({{1, 30}}));
    EXPECT_EQ(columnHeight(panel, 5), 30);
}

TEST(TDeckVisualPanel, MeterSegmentsAreRoundedAndColouredByLevel) {
    TDeckVisualPanel panel(kPanel);
    // 20 × 1,024 / 1,023 = 20.02 and 3 × 1,024 / 1,023 = 3.003, which are cut down to 20 and 3
    // segments.
    panel.WaveformData(*levels(20, 3), 32, 1024); // 20 x 1,024 div 1,023 = 20 segments
    EXPECT_EQ(panel.MeterLeft(), 20);
    EXPECT_EQ(panel.MeterRight(), 3);
    // Segments are 13 pixels apart: x = 13i + 6 is inside segment i and 13i + 12 is its gap.
    // Segments 0–7 are lime, 8–14 yellow and 15 and up red. Row 11 is the left meter and row 33
    // the right.
    for (int i = 0; i < 19; ++i) {
        const QRgb expected = ToRgb(i <= 7 ? app::kLime : i <= 14 ? app::kYellow : app::kRed);
        EXPECT_EQ(pixel(panel, 13 * i + 6, 11), expected) << "segment " << i;
        EXPECT_EQ(pixel(panel, 13 * i + 12, 11), ToRgb(app::kBlack)) << "gap " << i;
    }
    EXPECT_EQ(pixel(panel, 13 * 19 + 6, 11), ToRgb(app::kRed)); // part of the 20th
    // Upper half (H div 2 = 22): columns 0 and 11 span 4..18, 1 and 10 span 3..19, 2..9 2..20.
    const QRgb lime = ToRgb(app::kLime);
    const QRgb black = ToRgb(app::kBlack);
    struct Span {
        int column, top, bottom;
    };
    for (const Span s : {Span{0, 4, 18}, Span{11, 4, 18}, Span{1, 3, 19}, Span{10, 3, 19},
                         Span{2, 2, 20}, Span{9, 2, 20}}) {
        EXPECT_EQ(pixel(panel, s.column, s.top - 1), black) << s.column;
        EXPECT_EQ(pixel(panel, s.column, s.top), lime) << s.column;
        EXPECT_EQ(pixel(panel, s.column, s.bottom), lime) << s.column;
        EXPECT_EQ(pixel(panel, s.column, s.bottom + 1), black) << s.column;
    }
    // Lower half: columns 0 and 11 span 25..40, 1 and 10 span 24..41, 2..9 span 23..42.
    for (const Span s : {Span{0, 25, 40}, Span{1, 24, 41}, Span{2, 23, 42}}) {
        EXPECT_EQ(pixel(panel, 26 + s.column, s.top - 1), black) << s.column;
        EXPECT_EQ(pixel(panel, 26 + s.column, s.top), lime) << s.column;
        EXPECT_EQ(pixel(panel, 26 + s.column, s.bottom), lime) << s.column;
        EXPECT_EQ(pixel(panel, 26 + s.column, s.bottom + 1), black) << s.column;
    }
    EXPECT_EQ(pixel(panel, 13 * 3 + 6, 33), black); // the right side shows 3 segments

    // The meter falls one segment per tick and rises at once; one point gives no level.
    panel.WaveformData(*levels(0, 0), 32, 1024);
    EXPECT_EQ(panel.MeterLeft(), 19);
    EXPECT_EQ(panel.MeterRight(), 2);
    // A buffer of one point gives no level, so the meter falls from 19 to 18. The full 1,024-point
    // buffer that follows makes it jump straight to 25.
    panel.WaveformData(*levels(25, 25), 32, 1);
    EXPECT_EQ(panel.MeterLeft(), 18);
    panel.WaveformData(*levels(25, 25), 32, 1024);
    EXPECT_EQ(panel.MeterLeft(), 25);
}

// With mode None neither handler runs, so each count stays at 1.
TEST(TDeckVisualPanel, ModeDispatchAndBlank) {
    TDeckVisualPanel panel(kPanel);
    int spectra = 0, waveforms = 0;
    panel.Spectrum().OnSpectrumData = [&](auto&&...) {
        ++spectra;
    };
    panel.Waveform().OnWaveformData = [&](auto&&...) {
        ++waveforms;
    };
    const std::vector<std::uint8_t> block(65'536, 0x40);
    dsp::DSStream stream{};
    stream.Bits = 16;
    stream.Channels = 2;
    stream.SampleRate = 44'100;
    panel.FilterVisualData(app::TVisualMode::Spectrum, block.data(), 65'536, stream);
    panel.FilterVisualData(app::TVisualMode::Waveform, block.data(), 65'536, stream);
    panel.FilterVisualData(app::TVisualMode::None, block.data(), 65'536, stream);
    EXPECT_EQ(spectra, 1);
    EXPECT_EQ(waveforms, 1);

    EXPECT_EQ(app::NextVisualMode(app::TVisualMode::None), app::TVisualMode::Spectrum);
    EXPECT_EQ(app::NextVisualMode(app::TVisualMode::Spectrum), app::TVisualMode::Waveform);
    EXPECT_EQ(app::NextVisualMode(app::TVisualMode::Waveform), app::TVisualMode::None);

    TDeckVisualPanel drawn(kPanel);
    drawn.SpectrumData(*bins({{0, 45}}));
    // Blank clears the bitmap but keeps the bar peaks, so the next spectrum still falls from 45.
    drawn.Blank();
    EXPECT_EQ(columnHeight(drawn, 0), 0);
    EXPECT_EQ(drawn.BarPeak(0), 45); // the peaks carry on
}

TEST(TDeckVisualPanel, ATickAllocatesNothing) {
    TDeckVisualPanel panel(kPanel);
    std::vector<std::uint8_t> block(65'536);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = std::uint8_t(i * 7);
    dsp::DSStream stream{};
    stream.Bits = 16;
    stream.Channels = 2;
    // The warm-up ticks let the panel make any buffers it needs first. Only the five later pairs
    // must leave the allocation count unchanged.
    panel.FilterVisualData(app::TVisualMode::Spectrum, block.data(), 65'536, stream);
    panel.FilterVisualData(app::TVisualMode::Waveform, block.data(), 65'536, stream);
    const std::size_t before = support::count();
    for (int i = 0; i < 5; ++i) {
        panel.FilterVisualData(app::TVisualMode::Spectrum, block.data(), 65'536, stream);
        panel.FilterVisualData(app::TVisualMode::Waveform, block.data(), 65'536, stream);
    }
    EXPECT_EQ(support::count(), before);
}

} // namespace
