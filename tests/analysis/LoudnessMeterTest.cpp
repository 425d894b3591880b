// The meter on synthetic signals: where the audible blocks are, and the R128 measures of
// tones whose loudness is known.

#include "analysis/LoudnessMeter.h"

#include "analysis/AudibleBlocks.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using analysis::TAudibleBlocks;
using analysis::TLoudnessMeter;
using analysis::TMusicSpan;

// Converts dBFS to linear amplitude: -20 gives 0.1, and -6 gives about 0.501.
double amplitude(double dbfs) {
    return std::pow(10.0, dbfs / 20);
}

// Interleaved frames, silent until a sound is painted in.
class Signal {
public:
    // The length rounds rate times seconds: 44100 × 1.05 gives 46305 frames.
    Signal(unsigned rate, unsigned channels, double seconds)
        : m_rate(rate)
        , m_channels(channels)
        , m_samples(static_cast<std::size_t>(std::llround(rate * seconds)) * channels, 0.0f) {}

    // A sine of peak level dbfs on the channels given (all when none), between two times.
    Signal& tone(double from, double to, double dbfs, double hz = 997,
                 std::optional<unsigned> only = std::nullopt, double phase = 0) {
        // frame() clamps both ends, so a tone past the signal's end is cut. The phase uses
        // absolute time f/rate, so two tones painted one after the other stay continuous.
        for (std::size_t f = frame(from); f < frame(to); ++f) {
            const double t = static_cast<double>(f) / m_rate;
            const auto v = static_cast<float>(amplitude(dbfs) *
                                              std::sin(2 * std::numbers::pi * hz * t + phase));
            // Samples are overwritten, not added. With only set, the other channels keep what they
            // had.
            for (unsigned c = 0; c < m_channels; ++c)
                if (!only || *only == c)
                    m_samples[f * m_channels + c] = v;
        }
        return *this;
    }
    // Sets one channel at one frame, which is enough to make a single block audible.
    Signal& sample(double at, unsigned channel, double dbfs) {
        m_samples[frame(at) * m_channels + channel] = static_cast<float>(amplitude(dbfs));
        return *this;
    }

    std::size_t frames() const { return m_samples.size() / m_channels; }
    const float* at(std::size_t frameIndex) const { return &m_samples[frameIndex * m_channels]; }
    unsigned rate() const { return m_rate; }
    unsigned channels() const { return m_channels; }

private:
    // Rounds to the nearest frame and clamps to the end, so the frame at time "to" is excluded.
    std::size_t frame(double seconds) const {
        return std::min(frames(), static_cast<std::size_t>(std::llround(seconds * m_rate)));
    }

    unsigned m_rate;
    unsigned m_channels;
    std::vector<float> m_samples;
};

// Feeds the signal in pieces of the given sizes, cycling, to the end.
template <typename Sink>
void feed(Sink& sink, const Signal& s, std::initializer_list<std::size_t> pieces = {4096}) {
    std::size_t done = 0;
    // Cycles through the piece sizes, and the last piece shrinks to what remains. For example,
    // {1,37,4413,9000,2} over 132300 frames repeats until it is used up.
    for (auto piece = pieces.begin(); done < s.frames();) {
        const std::size_t n = std::min(*piece, s.frames() - done);
        sink.Add(s.at(done), n);
        done += n;
        if (++piece == pieces.end())
            piece = pieces.begin();
    }
}

std::optional<TMusicSpan> spanOf(const Signal& s,
                                 std::initializer_list<std::size_t> pieces = {4096}) {
    TAudibleBlocks blocks;
    blocks.Start(s.rate(), s.channels());
    feed(blocks, s, pieces);
    return blocks.Finish();
}

// The expected spans snap outwards to 100 ms edges: a tone from 2.05 to 4.95 s gives 2000–5000,
// and one sample at 3.37 s gives 3300–3400. A short final block ends at the true end (1050). The
// threshold is -50 dBFS, so -49.5 counts and -46 keeps the ending.
TEST(AudibleBlocks, FirstAndLastBlocksOverMinus50Dbfs) {
    const struct {
        const char* what;
        Signal signal;
        std::optional<TMusicSpan> span;
    } cases[] = {
        {"silence", Signal(44100, 2, 3), std::nullopt},
        {"tone on block edges", Signal(44100, 2, 8).tone(2.0, 5.0, -20), TMusicSpan{2000, 5000}},
        {"tone inside blocks", Signal(44100, 2, 8).tone(2.05, 4.95, -20), TMusicSpan{2000, 5000}},
        {"just over the threshold", Signal(48000, 2, 3).tone(1.0, 2.0, -49.5),
         TMusicSpan{1000, 2000}},
        {"just under the threshold", Signal(48000, 2, 3).tone(1.0, 2.0, -50.5), std::nullopt},
        {"one sample", Signal(44100, 2, 6).sample(3.37, 0, -40), TMusicSpan{3300, 3400}},
        {"right channel alone", Signal(44100, 2, 4).tone(1.0, 1.5, -30, 997, 1u),
         TMusicSpan{1000, 1500}},
        {"sound up to a short last block", Signal(44100, 2, 1.05).tone(0.2, 1.05, -10),
         TMusicSpan{200, 1050}},
        {"mono", Signal(22050, 1, 2).tone(0.5, 1.0, -6), TMusicSpan{500, 1000}},
        {"quiet ending kept", Signal(44100, 2, 10).tone(0, 9, -10).tone(9, 10, -46),
         TMusicSpan{0, 10000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spanOf(c.signal), c.span) << c.what;
        // Odd piece sizes must give the same span, so the block edges cannot depend on how the
        // frames arrive.
        EXPECT_EQ(spanOf(c.signal, {1, 37, 4413, 9000, 2}), c.span) << c.what << ", in pieces";
    }
}

// 1 s at 44100 Hz followed by 2 s at 48000 Hz makes 3000 ms. The tone at 0.5–1.0 s of the second
// part lands at 1500–2000.
TEST(AudibleBlocks, TimeRunsOnAcrossAChangeOfFormat) {
    TAudibleBlocks blocks;
    blocks.Start(44100, 2);
    const Signal quiet(44100, 2, 1.0);
    feed(blocks, quiet);
    blocks.Start(48000, 1);
    const Signal loud = Signal(48000, 1, 2.0).tone(0.5, 1.0, -20);
    feed(blocks, loud);
    EXPECT_NEAR(blocks.ElapsedMs(), 3000.0, 1e-6);
    EXPECT_EQ(blocks.Finish(), (TMusicSpan{1500, 2000}));
}

analysis::TTitleAnalysis measure(const Signal& s) {
    TLoudnessMeter meter;
    // Start must succeed before feeding.
    EXPECT_TRUE(meter.Start(s.rate(), s.channels()));
    feed(meter, s);
    return meter.Finish();
}

TEST(LoudnessMeter, StereoSineReadsItsLevelInLufs) {
    // A 997 Hz sine on both channels reads its peak level in LUFS (EBU Tech 3341).
    for (double level : {-3.0, -12.0, -18.0, -23.0, -33.0}) {
        const auto result = measure(Signal(48000, 2, 20).tone(0, 20, level));
        EXPECT_NEAR(result.loudnessLufs, level, 0.1) << level;
        EXPECT_NEAR(result.truePeakDbtp, level, 0.1) << level;
        EXPECT_EQ(result.durationMs, 20000);
        EXPECT_EQ(result.music, (TMusicSpan{0, 20000}));
    }
}

TEST(LoudnessMeter, MonoIsHeardOnBothLoudspeakers) {
    const auto mono = measure(Signal(44100, 1, 10).tone(0, 10, -20));
    const auto stereo = measure(Signal(44100, 2, 10).tone(0, 10, -20));
    EXPECT_NEAR(mono.loudnessLufs, stereo.loudnessLufs, 0.05);
    EXPECT_NEAR(mono.truePeakDbtp, stereo.truePeakDbtp, 0.05);
}

// The 20 s tone in 40 s must still read -20 LUFS, so the silence is gated out. The duration still
// counts the whole 40 s.
TEST(LoudnessMeter, SilenceIsGatedOut) {
    const auto result = measure(Signal(44100, 2, 40).tone(10, 30, -20));
    EXPECT_NEAR(result.loudnessLufs, -20, 0.1);
    EXPECT_EQ(result.music, (TMusicSpan{10000, 30000}));
    EXPECT_EQ(result.durationMs, 40000);
}

TEST(LoudnessMeter, PeakBetweenSamplesIsFound) {
    // A quarter-rate sine shifted by 45 degrees: every sample sits 3 dB under the wave's top.
    const auto result =
        measure(Signal(48000, 2, 5).tone(0, 5, -6, 12000, std::nullopt, std::numbers::pi / 4));
    // Here every sample sits at 0.707 of the wave's top, so the sample peak alone would read about
    // -9. The true peak must be found near -6.
    EXPECT_NEAR(result.truePeakDbtp, -6, 0.5);
}

// Add refuses frames before Start. An empty Finish gives non-finite levels, zero duration and no
// span.
TEST(LoudnessMeter, NothingMeasuredWithoutSound) {
    TLoudnessMeter unstarted;
    const float frame[2] = {0.5f, 0.5f};
    EXPECT_FALSE(unstarted.Add(frame, 1));
    const auto nothing = unstarted.Finish();
    EXPECT_FALSE(std::isfinite(nothing.loudnessLufs));
    EXPECT_FALSE(std::isfinite(nothing.truePeakDbtp));
    EXPECT_EQ(nothing.durationMs, 0);
    EXPECT_FALSE(nothing.music);

    // Silence gives no finite loudness and no span, yet its 5 s still count as duration.
    const auto silent = measure(Signal(44100, 2, 5));
    EXPECT_FALSE(std::isfinite(silent.loudnessLufs));
    EXPECT_FALSE(silent.music);
    EXPECT_EQ(silent.durationMs, 5000);
}

TEST(LoudnessMeter, RefusesFormatsItCannotWeigh) {
    // A zero rate, zero channels, three channels and six channels are each refused.
    for (auto [rate, channels] : {std::pair{0u, 2u}, {44100u, 0u}, {44100u, 3u}, {48000u, 6u}}) {
        TLoudnessMeter meter;
        EXPECT_FALSE(meter.Start(rate, channels)) << rate << " " << channels;
    }
}

// A second Start changes the format but keeps the measure: 10 s plus 10 s gives 20000 ms with one
// continuous span.
TEST(LoudnessMeter, FormatChangeKeepsWhatWasMeasured) {
    TLoudnessMeter meter;
    ASSERT_TRUE(meter.Start(44100, 2));
    feed(meter, Signal(44100, 2, 10).tone(0, 10, -20));
    ASSERT_TRUE(meter.Start(48000, 1));
    feed(meter, Signal(48000, 1, 10).tone(0, 10, -20));
    const auto result = meter.Finish();
    EXPECT_NEAR(result.loudnessLufs, -20, 0.15);
    EXPECT_EQ(result.durationMs, 20000);
    EXPECT_EQ(result.music, (TMusicSpan{0, 20000}));
}

} // namespace
