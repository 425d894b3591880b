/*
 * Tests TDCSpectrum, which turns a block of interleaved PCM passed to Process into per-bin values
 * and reports them through OnSpectrumData. It brings samples onto the 16-bit scale used by
 * SampleValue16 and takes P frames, at most half the FFT point count, zero-padding the rest. It
 * then windows and pre-emphasises them, transforms them, and scales each magnitude with
 * ScaleMagnitude. Analyser holds one analyser set to 256 points and a 0..70 range, and records the
 * last event in Raised. The support helpers build sine blocks and count allocations.
 */
#include "tap/visSpectrum.h"

#include "support/AllocationCounter.h"
#include "support/PcmBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

using dsp::TDCFFTSize;
using dsp::TWindowMode;
using tap::TDCSpectrum;

// What one raised OnSpectrumData carried.
struct Raised {
    // Only the last event's values are kept; count shows how many events were raised.
    int count = 0;
    std::int32_t minY = 0, maxY = 0, numSamples = 0, channels = 0;
    std::vector<std::vector<std::int32_t>> rows;
};

// An analyser with the main window's settings, recording its event.
struct Analyser {
    TDCSpectrum spectrum;
    Raised raised;

    Analyser() {
        spectrum.SetMinY(0);
        spectrum.SetMaxY(70);
        spectrum.SetMixChannels(true);
        spectrum.SetFFTSize(TDCFFTSize::fts256);
        spectrum.SetPreEmphesis(90);
        spectrum.SetPreEmphesisEnabled(true);
        spectrum.SetSampleSkip(1);
        spectrum.SetWindowMode(TWindowMode::wmRectangular);
        spectrum.SetLogarithmic(true);
        // The handler checks the sender and copies the first PointCount/2 values of each raised
        // row, the only bins the tests compare.
        spectrum.OnSpectrumData = [this](const void* sender, tap::PVisualBuffer data,
                                         std::int32_t minY, std::int32_t maxY, std::int32_t n,
                                         std::int32_t channels) {
            EXPECT_EQ(sender, &spectrum);
            ++raised.count;
            raised.minY = minY;
            raised.maxY = maxY;
            raised.numSamples = n;
            raised.channels = channels;
            raised.rows.clear();
            const int bins = spectrum.PointCount() / 2;
            for (int c = 0; c < channels; ++c)
                raised.rows.emplace_back((*data)[c].begin(), (*data)[c].begin() + bins);
        };
    }

    void process(const std::vector<std::uint8_t>& block, int bits, int channels,
                 bool isFloat = false) {
        spectrum.Process(block.data(), std::uint32_t(block.size()), std::uint8_t(bits),
                         std::uint8_t(channels), isFloat);
    }
};

std::vector<std::uint8_t> s16(const std::vector<double>& values) {
    return support::encode(support::kFormats[1], values);
}

int peakBin(const std::vector<std::int32_t>& row) {
    return int(std::max_element(row.begin(), row.end()) - row.begin());
}

// Centre frequency of bin k for n points at 44.1 kHz.
double binFrequency(int k, int n) {
    // For example, bin 20 of 256 points lies at 20 × 44100 / 256 = 3,445.3125 Hz.
    return k * 44100.0 / n;
}

TEST(TDCSpectrum, ConstructionDefaultsAndClamping) {
    TDCSpectrum s;
    EXPECT_EQ(s.MinY(), 0);
    EXPECT_EQ(s.MaxY(), 100);
    EXPECT_TRUE(s.MixChannels());
    EXPECT_EQ(s.FFTSize(), TDCFFTSize::fts1024);
    EXPECT_EQ(s.PointCount(), 1024);
    EXPECT_EQ(s.PreEmphesis(), 90);
    EXPECT_TRUE(s.PreEmphesisEnabled());
    EXPECT_EQ(s.SampleSkip(), 1);
    EXPECT_EQ(s.WindowMode(), TWindowMode::wmRectangular);
    EXPECT_TRUE(s.Logarithmic());
    for (const auto& row : s.VisualBuffer())
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](std::int32_t v) { return v == 0; }));
    // A SampleSkip of 0 is raised to 1, while 255 is kept as it is.
    s.SetSampleSkip(0);
    EXPECT_EQ(s.SampleSkip(), 1);
    s.SetSampleSkip(255);
    EXPECT_EQ(s.SampleSkip(), 255);
    s.SetFFTSize(TDCFFTSize::fts2);
    EXPECT_EQ(s.PointCount(), 2);
    s.SetFFTSize(TDCFFTSize::fts8192);
    EXPECT_EQ(s.PointCount(), 8192);
}

TEST(TDCSpectrum, MagnitudesScaleIntoTheRange) {
    Analyser a;
    struct Case {
        std::int32_t magnitude;
        bool logarithmic;
        std::int32_t expected;
    };
    // On the log scale, magnitudes up to 12,500 land on MinY 0, and 200,000 gives 72, above MaxY
    // 70, so the result is not clipped at the top. The linear scale puts 50,000 at 15.
    for (const Case c :
         {Case{0, true, 0}, Case{12'500, true, 0}, Case{20'000, true, 14}, Case{50'000, true, 32},
          Case{100'000, true, 49}, Case{200'000, true, 72}, Case{50'000, false, 15}}) {
        a.spectrum.SetLogarithmic(c.logarithmic);
        EXPECT_EQ(a.spectrum.ScaleMagnitude(c.magnitude), c.expected) << c.magnitude;
    }
    // The factors are single-precision numbers.
    EXPECT_EQ(TDCSpectrum::ScaleFactor(TDCFFTSize::fts512), 3.2f);
    EXPECT_EQ(TDCSpectrum::ScaleFactor(TDCFFTSize::fts1024), 2.4f);
    EXPECT_EQ(TDCSpectrum::ScaleFactor(TDCFFTSize::fts4096), 1.2f);
    EXPECT_EQ(TDCSpectrum::ScaleFactor(TDCFFTSize::fts2), 11.0f);
    EXPECT_EQ(TDCSpectrum::ScaleFactor(TDCFFTSize::fts8192), 1.0f);
}

TEST(TDCSpectrum, BlockSizesGiveThePointsAndRows) {
    Analyser a;
    // 16,384 stereo frames are more than the transform needs, so P is capped at 128, half of 256
    // points; with mixed channels one row is raised. Below the cap, P is the frame count divided
    // by SampleSkip + 1: 25 frames give 12, and 60 frames with SampleSkip 2 give 20.
    a.process(s16(support::sine(16'384, 2, 1000.0, 0.5)), 16, 2); // 65,536 bytes
    EXPECT_EQ(a.raised.count, 1);
    EXPECT_EQ(a.raised.numSamples, 128);
    EXPECT_EQ(a.raised.channels, 1);
    EXPECT_EQ(a.raised.minY, 0);
    EXPECT_EQ(a.raised.maxY, 70);

    a.process(s16(support::sine(25, 2, 1000.0, 0.5)), 16, 2); // 100 bytes: 25 frames
    EXPECT_EQ(a.raised.numSamples, 12);

    a.spectrum.SetSampleSkip(2);
    a.process(s16(support::sine(60, 2, 1000.0, 0.5)), 16, 2);
    EXPECT_EQ(a.raised.numSamples, 20);
}

// Only the first P points enter the transform; the rest of the N points are zero.
TEST(TDCSpectrum, ShortBlockIsZeroPadded) {
    Analyser full, cut;
    std::vector<double> values = support::sine(25, 2, 3000.0, 0.8);
    full.process(s16(values), 16, 2);
    // 25 frames give P = 12, so overwriting frames 12 to 24 must leave every row unchanged.
    std::fill(values.begin() + 12 * 2, values.end(), 0.7); // frames 12 .. 24 are not analysed
    cut.process(s16(values), 16, 2);
    EXPECT_EQ(full.raised.rows, cut.raised.rows);
}

// With SampleSkip 2 every second frame is analysed: the same as those frames alone.
TEST(TDCSpectrum, SampleSkipTakesEverySecondFrame) {
    const std::vector<double> frames = support::sine(128, 1, 2000.0, 0.6);
    // Frames 0, 2, …, 126 carry the sine and all others hold -0.9. With SampleSkip 2, 192 frames
    // give P = 64 frames read two apart, which must equal the 64 frames of the plain sine.
    std::vector<double> interleaved(3 * 64, -0.9); // 192 frames: P = 64, odd frames ignored
    for (std::size_t i = 0; i < 64; ++i)
        interleaved[2 * i] = frames[i];
    Analyser skipping, plain;
    skipping.spectrum.SetSampleSkip(2);
    skipping.process(s16(interleaved), 16, 1);
    plain.process(s16(frames), 16, 1); // 128 frames: P = 64
    EXPECT_EQ(skipping.raised.numSamples, 64);
    EXPECT_EQ(plain.raised.numSamples, 64);
    EXPECT_EQ(skipping.raised.rows, plain.raised.rows);
}

TEST(TDCSpectrum, SilenceGivesMinY) {
    Analyser a;
    a.spectrum.SetMinY(-5);
    a.spectrum.SetMaxY(65);
    // 16-bit zero and 8-bit 128 are both silence, and every bin of a silent block equals MinY,
    // even when MinY is negative.
    a.process(std::vector<std::uint8_t>(4096, 0), 16, 2);
    for (std::int32_t v : a.raised.rows.at(0))
        ASSERT_EQ(v, -5);
    a.process(std::vector<std::uint8_t>(4096, 128), 8, 2); // 8-bit silence
    for (std::int32_t v : a.raised.rows.at(0))
        ASSERT_EQ(v, -5);
}

TEST(TDCSpectrum, SampleValuesOnTheSixteenBitScale) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int bits;
        bool isFloat;
        std::int32_t expected;
    };
    auto f32 = [](float v) {
        std::vector<std::uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    // 8-bit samples are unsigned around 128 and multiplied by 256, so 255 gives 127 × 256 =
    // 32,512. 24-bit and 32-bit samples are divided by 256 and 65,536 with truncation toward zero,
    // so 0xFFFF00 (-256) gives -1 and -1 gives 0. Floats are multiplied by 32,767 and rounded to
    // nearest even, and NaN gives 0.
    const Case cases[] = {
        {{0}, 8, false, -32'768},
        {{128}, 8, false, 0},
        {{255}, 8, false, 32'512},
        {{0x00, 0x80}, 16, false, -32'768},
        {{0xFF, 0x7F}, 16, false, 32'767},
        {{0xFF, 0xFF, 0xFF}, 24, false, 0}, // -1 div 256 toward zero
        {{0x00, 0xFF, 0xFF}, 24, false, -1},
        {{0x00, 0x00, 0x80}, 24, false, -32'768},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 32, false, 0},
        {{0x00, 0x00, 0x00, 0x80}, 32, false, -32'768},
        {f32(1.0f), 32, true, 32'767},
        {f32(-1.0f), 32, true, -32'767},
        {f32(0.5f), 32, true, 16'384}, // 16,383.5 ties to even
        {f32(std::nanf("")), 32, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tap::SampleValue16(c.bytes.data(), c.bits, c.isFloat), c.expected)
            << c.bits << " bits, first byte " << int(c.bytes[0]);

    // Through the analyser: an 8-bit block of byte 0 is a 16-bit block of -32,768.
    Analyser eight, sixteen;
    eight.process(std::vector<std::uint8_t>(512, 0), 8, 2);
    sixteen.process(s16(std::vector<double>(512, -1.0)), 16, 2);
    EXPECT_EQ(eight.raised.rows, sixteen.raised.rows);
    // The first bin of this constant block is above MinY 0, so the equal rows are not merely two
    // silent ones.
    EXPECT_GT(eight.raised.rows.at(0).at(0), 0);
}

TEST(TDCSpectrum, SineAtABinPeaksThere) {
    for (int bin : {5, 20, 50, 100}) {
        Analyser a;
        // 16,384 frames fill all 128 points, and a tone at k × 44100 / 256 Hz must peak in bin k
        // of the mixed row.
        a.process(s16(support::sine(16'384, 2, binFrequency(bin, 256), 0.5)), 16, 2);
        EXPECT_EQ(peakBin(a.raised.rows.at(0)), bin);
    }
}

TEST(TDCSpectrum, SeparateChannelsGiveOneRowEach) {
    constexpr int kChannels = 6;
    std::vector<double> values(4096 * kChannels);
    // Channel c carries a tone at bin 10 + 15c, that is 10 to 85 for six channels, all inside the
    // 128 bins.
    for (int f = 0; f < 4096; ++f)
        for (int c = 0; c < kChannels; ++c)
            values[std::size_t(f * kChannels + c)] =
                0.5 * std::sin(2 * std::numbers::pi * binFrequency(10 + 15 * c, 256) * f / 44100.0);
    Analyser a;
    a.spectrum.SetMixChannels(false);
    a.process(s16(values), 16, kChannels);
    ASSERT_EQ(a.raised.channels, kChannels);
    for (int c = 0; c < kChannels; ++c)
        EXPECT_EQ(peakBin(a.raised.rows[std::size_t(c)]), 10 + 15 * c) << "row " << c;

    // Twelve channels: only ten are analysed.
    Analyser twelve;
    twelve.spectrum.SetMixChannels(false);
    // 300 frames of twelve 16-bit channels; with separate channels the raised row count stops at
    // 10.
    twelve.process(std::vector<std::uint8_t>(12 * 2 * 300, 0), 16, 12);
    EXPECT_EQ(twelve.raised.channels, 10);
}

// The analyser against a direct computation: window over all N points, pre-emphasis on the
// windowed values, a long-double DFT, magnitudes, scaling.
TEST(TDCSpectrum, MatchesADirectComputation) {
    struct Case {
        TDCFFTSize size;
        TWindowMode window;
        bool preEmphasis;
        bool logarithmic;
    };
    const Case cases[] = {
        {TDCFFTSize::fts256, TWindowMode::wmRectangular, true, true},
        {TDCFFTSize::fts256, TWindowMode::wmHanning, true, true},
        {TDCFFTSize::fts512, TWindowMode::wmBlackman, false, false},
        {TDCFFTSize::fts64, TWindowMode::wmHamming, true, false},
    };
    const std::vector<double> values = [] {
        std::vector<double> v = support::sine(2048, 2, 1234.0, 0.4);
        const std::vector<double> second = support::sine(2048, 2, 5678.0, 0.3);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] += second[i] * (i % 2 ? -1.0 : 1.0);
        return v;
    }();
    const std::vector<std::uint8_t> block = s16(values);
    for (const Case& c : cases) {
        Analyser a;
        a.spectrum.SetFFTSize(c.size);
        a.spectrum.SetWindowMode(c.window);
        a.spectrum.SetPreEmphesisEnabled(c.preEmphasis);
        a.spectrum.SetLogarithmic(c.logarithmic);
        a.process(block, 16, 2);

        const int n = a.spectrum.PointCount();
        std::vector<double> x(std::size_t(n), 0.0);
        // The reference mixes the channels by integer averaging, which truncates toward zero, over
        // min(1024, n/2) frames; the points after those stay zero.
        for (int i = 0; i < std::min(2048 / 2, n / 2); ++i) {
            const auto* s = reinterpret_cast<const std::int16_t*>(block.data()) + 2 * i;
            x[std::size_t(i)] = double((s[0] + s[1]) / 2);
        }
        for (int k = 0; k < n; ++k)
            x[std::size_t(k)] = dsp::ApplyWindow(k, n, c.window, float(x[std::size_t(k)]));
        if (c.preEmphasis)
            for (int k = n - 1; k >= 1; --k)
                x[std::size_t(k)] -= 0.9 * x[std::size_t(k - 1)];
        for (int k = 0; k < n / 2; ++k) {
            long double re = 0, im = 0;
            for (int j = 0; j < n; ++j) {
                const long double angle = 2.0L * std::numbers::pi_v<long double> * k * j / n;
                re += x[std::size_t(j)] * std::cos(angle);
                im += x[std::size_t(j)] * std::sin(angle);
            }
            const auto magnitude =
                std::int32_t(std::nearbyint(std::sqrt(double(re * re + im * im))));
            EXPECT_NEAR(a.raised.rows.at(0).at(std::size_t(k)),
                        a.spectrum.ScaleMagnitude(magnitude), 1)
                << "size " << n << " window " << int(c.window) << " bin " << k;
        }
    }
}

TEST(TDCSpectrum, MissingInputLeavesEverythingAlone) {
    Analyser a;
    const std::vector<std::uint8_t> block = s16(support::sine(1024, 2, 1000.0, 0.5));
    // Each call lacks something: data, bytes, bits or channels, or it gives 4 bits, which is less
    // than a whole byte per sample. None may raise the event or write to the visual buffer, which
    // stays all zero from construction.
    a.spectrum.Process(nullptr, 4096, 16, 2, false);
    a.spectrum.Process(block.data(), 0, 16, 2, false);
    a.spectrum.Process(block.data(), 4096, 0, 2, false);
    a.spectrum.Process(block.data(), 4096, 16, 0, false);
    a.spectrum.Process(block.data(), 4096, 4, 2, false); // fewer than 8 bits: no whole byte
    EXPECT_EQ(a.raised.count, 0);
    for (const auto& row : a.spectrum.VisualBuffer())
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](std::int32_t v) { return v == 0; }));
}

TEST(TDCSpectrum, ProcessAllocatesNothing) {
    Analyser a;
    a.spectrum.SetMixChannels(false);
    const std::vector<std::uint8_t> block = s16(support::sine(16'384, 2, 1000.0, 0.5));
    // The recording handler copies rows into vectors, so it is swapped for an empty one to keep
    // its allocations out of the count.
    a.spectrum.OnSpectrumData = [](const void*, tap::PVisualBuffer, std::int32_t, std::int32_t,
                                   std::int32_t, std::int32_t) {
    };
    // This first call happens before counting starts; the ten calls after it must not allocate.
    a.process(block, 16, 2);
    const std::size_t before = support::count();
    for (int i = 0; i < 10; ++i)
        a.process(block, 16, 2);
    EXPECT_EQ(support::count(), before);
}

} // namespace
