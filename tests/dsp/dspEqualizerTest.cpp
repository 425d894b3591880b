/*
 * Tests the FFT equaliser by encoding signals into the shared PCM formats, passing them through
 * `Process` block by block, and decoding the result. The output is measured as an impulse
 * response, as a response in dB at chosen frequencies, or as an RMS level. Band values are set per
 * channel and per bin, and tests that need a non-flat filter shape one with fixed ranges. The
 * `run` helper lets a test feed the same signal in different block sizes, so it can check that the
 * state carried between calls leaves the output unchanged. The allocation tests read a global
 * counter before and after processing.
 */
#include "support/AllocationCounter.h"
#include "dsp/dspEqualizer.h"
#include "support/PcmBlocks.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

namespace {

using dsp::TDCEqualizer;
using dsp::TDCFFTSize;

constexpr double kRate = 44100.0;
constexpr std::uint32_t kStereo = 2;
// Half of the default 1024-point length: the bins that can affect the response, as the test of
// bins above it confirms.
constexpr int kBinsAt1024 = 512;
// Format 4 is the float format; formats 0 to 3 are the integer ones used by the saturation test.
const support::Format& kFloat = support::kFormats[4];

// Returns false and leaves the block unchanged when the equaliser is disabled or the format or
// channel count is unsupported.
bool process(TDCEqualizer& eq, const support::Format& f, std::vector<std::uint8_t>& block,
             std::uint32_t channels) {
    return eq.Process(block.data(), std::uint32_t(block.size()), f.bits, channels, f.isFloat);
}

// Runs the signal through in blocks of `blockFrames` frames and returns the decoded output.
std::vector<double> run(TDCEqualizer& eq, const support::Format& f, const std::vector<double>& in,
                        std::uint32_t channels, std::size_t blockFrames) {
    std::vector<double> out;
    // The last block may be short: 3000 frames in blocks of 1152 go in as 1152, 1152 and 696.
    const std::size_t step = blockFrames * channels;
    for (std::size_t at = 0; at < in.size(); at += step) {
        auto block = support::encode(f, std::span(in).subspan(at, std::min(step, in.size() - at)));
        process(eq, f, block, channels);
        const auto decoded = support::decode(f, block);
        out.insert(out.end(), decoded.begin(), decoded.end());
    }
    return out;
}

void enable(TDCEqualizer& eq) {
    eq.SetEnabled(true);
}

// Impulse response of channel 0, mono, float.
std::vector<double> impulseResponse(TDCEqualizer& eq, std::size_t length = 1024) {
    std::vector<double> in(length, 0.0);
    in[0] = 1.0;
    return run(eq, kFloat, in, 1, length);
}

// Evaluates the discrete-time Fourier transform of the taps at one frequency. A single tap of 1
// gives 0 dB everywhere.
double responseDB(const std::vector<double>& h, double frequency) {
    std::complex<double> sum;
    for (std::size_t m = 0; m < h.size(); ++m) {
        sum += h[m] * std::polar(1.0, -2.0 * std::numbers::pi * frequency * double(m) / kRate);
    }
    return support::decibels(std::abs(sum));
}

// Both ends are inclusive.
void setBands(TDCEqualizer& eq, int channel, int first, int last, std::int8_t value) {
    for (int k = first; k <= last; ++k) {
        eq.SetBand(channel, k, value);
    }
}

// A few bands boosted and cut, so that the filter is far from flat.
void shape(TDCEqualizer& eq, int channel = 0) {
    setBands(eq, channel, 0, 10, 60);
    setBands(eq, channel, 11, 60, -40);
    setBands(eq, channel, 61, 200, 30);
    setBands(eq, channel, 201, kBinsAt1024 - 1, -80);
}

TEST(Equalizer, ValuesAfterCreate) {
    const TDCEqualizer eq;
    EXPECT_FALSE(eq.Seperate());
    EXPECT_FALSE(eq.Enabled());
    EXPECT_FALSE(eq.ProcessMessages());
    EXPECT_EQ(eq.SampleSize(), 8192u);
    EXPECT_EQ(eq.FFTSize(), TDCFFTSize::fts1024);
    EXPECT_EQ(eq.FFTLength(), 1024);
    // Checks channels 0 and 9 and bins up to 8191, the corners of the band table.
    for (int c : {0, 9}) {
        for (int k : {0, 511, 8191}) {
            EXPECT_EQ(eq.GetBand(c, k), 0);
        }
    }
}

TEST(Equalizer, BandValuesRoundTripAndOutOfRangeIndicesAreIgnored) {
    TDCEqualizer eq;
    for (std::int8_t v : {std::int8_t(-128), std::int8_t(-100), std::int8_t(-1), std::int8_t(1),
                          std::int8_t(57), std::int8_t(100), std::int8_t(127)}) {
        eq.SetBand(3, 77, v);
        EXPECT_EQ(eq.GetBand(3, 77), v);
    }
    // Channel 10, channel -1, bin 8192 and bin -1 must all be ignored, so channel 0 bin 0 and
    // channel 9 bin 8191 stay 0.
    eq.SetBand(10, 0, 50);
    eq.SetBand(-1, 0, 50);
    eq.SetBand(0, 8192, 50);
    eq.SetBand(0, -1, 50);
    EXPECT_EQ(eq.GetBand(10, 0), 0);
    EXPECT_EQ(eq.GetBand(0, 8192), 0);
    EXPECT_EQ(eq.GetBand(0, 0), 0);
    EXPECT_EQ(eq.GetBand(9, 8191), 0);
}

// All bands at 0: the output is the input delayed by N/8 = 128 samples, the main tap is the
// Hann window's value there, 0.99985, and the response is flat from 1 to 20 kHz; bin 0 counts
// twice (about +1 dB near 20 Hz) and the Nyquist bin is left out (about -1 dB at 22 kHz).
TEST(Equalizer, FlatFilterIsADelayOf128SamplesWithAFlatResponse) {
    TDCEqualizer eq;
    enable(eq);
    const auto h = impulseResponse(eq);
    EXPECT_NEAR(h[128], 0.99985, 1e-5);
    // Every tap past 256 must be zero.
    for (std::size_t m = 257; m < h.size(); ++m) {
        ASSERT_NEAR(h[m], 0.0, 1e-7) << m; // N/4 + 1 taps only
    }
    for (double f = 1000.0; f <= 20000.0; f += 250.0) {
        ASSERT_NEAR(responseDB(h, f), 0.0, 0.01) << f;
    }
    EXPECT_NEAR(responseDB(h, 20.0), 1.0, 0.3);
    EXPECT_NEAR(responseDB(h, 22000.0), -1.0, 0.5);
}

TEST(Equalizer, FlatFilterDelaysEveryFormat) {
    const auto in = support::sine(3000, kStereo, 1000.0, 0.5);
    for (const support::Format& f : support::kFormats) {
        SCOPED_TRACE(f.name);
        TDCEqualizer eq;
        enable(eq);
        // The reference is the input after encoding and decoding, so the format's own quantisation
        // does not count against the filter. Output frame i is compared with input frame i - 128.
        const auto reference = support::decode(f, support::encode(f, in));
        const auto out = run(eq, f, in, kStereo, 1152);
        // From frame 256 on, every tap of the filter sees the signal.
        for (std::size_t i = 256 * kStereo; i < in.size(); ++i) {
            ASSERT_NEAR(out[i], reference[i - 128 * kStereo], 1e-3 + 2.0 * f.step()) << i;
        }
    }
}

TEST(Equalizer, ThirtyTwoBitIntegersAreWrittenAsMultiplesOf32768) {
    TDCEqualizer eq;
    enable(eq);
    shape(eq);
    const support::Format& f = support::kFormats[3];
    auto block = support::encode(f, support::sine(2000, kStereo, 3000.0, 0.3));
    ASSERT_TRUE(process(eq, f, block, kStereo));
    std::vector<std::int32_t> out(block.size() / 4);
    std::memcpy(out.data(), block.data(), block.size());
    for (std::int32_t v : out) {
        // Each 32-bit output sample must be divisible by 32768, and the next check shows that not
        // all of them are zero.
        ASSERT_EQ(v % 32768, 0) << v;
    }
    EXPECT_NE(*std::max_element(out.begin(), out.end()), 0);
}

// The carried tails make the output independent of how the stream is cut: one call of 1000
// frames, calls of 400 and 600, and calls shorter than N/4 all give the same samples.
TEST(Equalizer, OutputDoesNotDependOnHowTheStreamIsCut) {
    std::mt19937 random(11);
    std::vector<double> in(3000 * kStereo);
    for (double& v : in) {
        v = std::uniform_real_distribution<double>(-0.5, 0.5)(random);
    }
    // Each entry of `frames` is sent as a separate call of that many frames, while `sampleSize`
    // changes how `Process` chunks a call internally. Every list adds up to the 3000 frames of the
    // input.
    auto cut = [&](std::initializer_list<std::size_t> frames, std::uint32_t sampleSize) {
        TDCEqualizer eq;
        enable(eq);
        shape(eq);
        eq.setSampleSize(sampleSize);
        std::vector<double> out;
        std::size_t at = 0;
        for (std::size_t n : frames) {
            auto part =
                run(eq, kFloat, {in.begin() + at, in.begin() + at + n * kStereo}, kStereo, n);
            out.insert(out.end(), part.begin(), part.end());
            at += n * kStereo;
        }
        return out;
    };
    const auto whole = cut({1000, 2000}, 8192);
    const std::vector<std::vector<double>> others{
        cut({400, 600, 2000}, 8192),
        cut({1000, 2000}, 0),
        cut({1000, 2000}, 100),
        cut({100, 37, 200, 1, 255, 407, 1000, 1000}, 8192),
    };
    for (const auto& other : others) {
        ASSERT_EQ(other.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            ASSERT_NEAR(other[i], whole[i], 1e-6) << i;
        }
    }
}

TEST(Equalizer, BandValueOf100RaisesItsBinsByTwentyDecibels) {
    TDCEqualizer eq;
    enable(eq);
    // At 1024 points and 44100 Hz one bin is about 43.07 Hz wide, so bins 20 to 45 cover 861 to
    // 1938 Hz. 1400 Hz lies inside the range, while 4000 and 6000 Hz lie outside it.
    setBands(eq, 0, 20, 45, 100); // 861 .. 1938 Hz
    const auto h = impulseResponse(eq);
    // These values are only printed; nothing asserts them.
    for (double fr :
         {100.0, 150.0, 200.0, 250.0, 300.0, 400.0, 500.0, 2500.0, 3000.0, 4000.0, 6000.0})
        std::printf("%g %g\n", fr, responseDB(h, fr));
    EXPECT_NEAR(responseDB(h, 1400.0), 20.0, 0.1);
    EXPECT_NEAR(responseDB(h, 6000.0), 0.0, 0.1);
    EXPECT_NEAR(responseDB(h, 4000.0), 0.0, 0.05);

    const auto in = support::sine(8000, kStereo, 1400.0, 0.05);
    const auto out = run(eq, support::kFormats[1], in, kStereo, 1152);
    // The first 2000 samples (1000 frames) are skipped so that the filter delay and onset do not
    // count.
    const double gain =
        support::rms(std::span(out).subspan(2000)) / support::rms(std::span(in).subspan(2000));
    EXPECT_NEAR(support::decibels(gain), 20.0, 0.1);
}

TEST(Equalizer, BinsAboveHalfTheLengthHaveNoEffect) {
    TDCEqualizer flat;
    enable(flat);
    TDCEqualizer eq;
    enable(eq);
    setBands(eq, 0, kBinsAt1024, 8191, 100);
    // Bins 512 to 8191 at 100 must give exactly the same taps as the flat filter.
    EXPECT_EQ(impulseResponse(eq), impulseResponse(flat));
}

TEST(Equalizer, FloatsAreNotClamped) {
    TDCEqualizer eq;
    enable(eq);
    setBands(eq, 0, 0, kBinsAt1024 - 1, 100);
    const auto out = run(eq, kFloat, support::sine(4000, kStereo, 1000.0, 0.9), kStereo, 4000);
    // A boost of 100 in every bin is +20 dB, so a 0.9 sine reaches about 9; float output is not
    // limited to full scale.
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 5.0);
}

TEST(Equalizer, IntegerFormatsSaturate) {
    for (std::size_t i = 0; i < 4; ++i) {
        const support::Format& f = support::kFormats[i];
        SCOPED_TRACE(f.name);
        TDCEqualizer eq;
        enable(eq);
        setBands(eq, 0, 0, kBinsAt1024 - 1, 100);
        const auto out = run(eq, f, support::sine(4000, kStereo, 1000.0, 0.9), kStereo, 4000);
        // With the same boost, integer output stops at full scale, within one and a half
        // quantisation steps.
        EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 1.0, 1.5 * f.step());
        EXPECT_NEAR(*std::min_element(out.begin(), out.end()), -1.0, 1.5 * f.step());
    }
}

TEST(Equalizer, DisabledOrUnsupportedBlocksAreUntouched) {
    std::mt19937 random(5);
    std::vector<std::uint8_t> original(6000);
    for (auto& b : original) {
        b = std::uint8_t(random());
    }
    for (const support::Format& f : support::kFormats) {
        SCOPED_TRACE(f.name);
        TDCEqualizer eq;
        // Shaped but never enabled, so every format must come back untouched.
        shape(eq);
        auto block = original;
        EXPECT_FALSE(process(eq, f, block, kStereo));
        EXPECT_EQ(block, original);
    }
    TDCEqualizer eq;
    enable(eq);
    shape(eq);
    auto block = original;
    // Once enabled, 12-bit samples and zero channels are still refused.
    EXPECT_FALSE(eq.Process(block.data(), std::uint32_t(block.size()), 12, 2, false));
    EXPECT_FALSE(eq.Process(block.data(), std::uint32_t(block.size()), 16, 0, false));
    EXPECT_EQ(block, original);
}

TEST(Equalizer, SwitchingOnAndFlushClearTheTails) {
    const auto loud = support::sine(1000, kStereo, 2000.0, 0.8);
    const std::vector<double> silence(1000 * kStereo, 0.0);
    // Plays a loud sine, applies `between`, then measures the RMS of the following silence.
    // Without a reset, the carried tail of the last block rings into the silence.
    auto tailAfter = [&](auto&& between) {
        TDCEqualizer eq;
        enable(eq);
        run(eq, kFloat, loud, kStereo, 1000);
        between(eq);
        const auto out = run(eq, kFloat, silence, kStereo, 1000);
        return support::rms(out);
    };
    EXPECT_GT(tailAfter([](TDCEqualizer&) {}), 0.01); // the tail rings on
    EXPECT_EQ(tailAfter([](TDCEqualizer& eq) { eq.Flush(); }), 0.0);
    EXPECT_EQ(tailAfter([](TDCEqualizer& eq) {
                  eq.SetEnabled(false);
                  eq.SetEnabled(true);
              }),
              0.0);
}

TEST(Equalizer, SeperateFiltersEachChannelWithItsOwnBands) {
    TDCEqualizer eq;
    enable(eq);
    eq.SetSeperate(true);
    setBands(eq, 1, 0, kBinsAt1024 - 1, -100); // channel 1: -20 dB everywhere
    // A gain of 50 is +10 dB, and it is only heard once a third channel exists.
    setBands(eq, 2, 0, kBinsAt1024 - 1, 50);   // only exists in the three-channel stream
    const auto stereo = support::sine(4000, kStereo, 1000.0, 0.5);
    auto out = run(eq, kFloat, stereo, kStereo, 4000);
    // Measures one channel from frame 1000 onwards, relative to the RMS of a 0.5 sine (0.5 / sqrt
    // 2), so an untouched channel reads 0 dB.
    auto levelOf = [](const std::vector<double>& v, std::size_t c, std::size_t channels) {
        std::vector<double> one;
        for (std::size_t i = 1000 * channels + c; i < v.size(); i += channels) {
            one.push_back(v[i]);
        }
        return support::decibels(support::rms(one) / (0.5 / std::sqrt(2.0)));
    };
    EXPECT_NEAR(levelOf(out, 0, 2), 0.0, 0.05);
    EXPECT_NEAR(levelOf(out, 1, 2), -20.0, 0.05);

    // A third channel appears: its filter is designed too, not left silent.
    eq.Flush();
    const auto three = support::sine(4000, 3, 1000.0, 0.5);
    out = run(eq, kFloat, three, 3, 4000);
    EXPECT_NEAR(levelOf(out, 2, 3), 10.0, 0.05);

    eq.SetSeperate(false); // channel 0's bands for everyone
    eq.Flush();
    out = run(eq, kFloat, three, 3, 4000);
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(levelOf(out, c, 3), 0.0, 0.05);
    }
}

TEST(Equalizer, ChannelsBeyondTheTenthPassThrough) {
    TDCEqualizer eq;
    enable(eq);
    const auto in = support::sine(2000, 12, 1000.0, 0.5);
    const auto out = run(eq, kFloat, in, 12, 2000);
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Channels 10 and 11 pass through unchanged. The first ten are compared with the input 128
        // frames earlier, once 256 frames have gone by.
        if (i % 12 >= 10) {
            ASSERT_NEAR(out[i], in[i], 1e-7) << i;
        } else if (i >= 256 * 12) {
            ASSERT_NEAR(out[i], in[i - 128 * 12], 1e-3) << i;
        }
    }
}

// A new size redesigns the filters for that size: the flat filter then delays by N/8.
TEST(Equalizer, NewSizeTakesEffectAtTheNextBlock) {
    TDCEqualizer eq;
    enable(eq);
    // Runs once at the default size, so the later sizes replace filters that are already designed.
    impulseResponse(eq);
    for (auto [size, delay] :
         {std::pair{TDCFFTSize::fts2048, 256}, std::pair{TDCFFTSize::fts256, 32}}) {
        eq.SetFFTSize(size);
        EXPECT_EQ(eq.FFTSize(), size);
        const auto h = impulseResponse(eq, 4096);
        EXPECT_EQ(eq.FFTLength(), 8 * delay);
        // The main tap is the Hann value at the delay for a window of 2·delay+2 points. For delay
        // 128 this gives 0.99985, the same as the flat test at 1024.
        const double window =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * delay / (2 * delay + 2));
        EXPECT_NEAR(h[delay], window, 1e-5) << delay;
        const double others = support::rms(std::span(h).subspan(delay + 1));
        EXPECT_LT(others, 0.01) << delay;
    }
}

TEST(Equalizer, NonFiniteFloatSamplesDoNotPoisonTheStream) {
    TDCEqualizer eq;
    enable(eq);
    auto in = support::sine(4000, kStereo, 1000.0, 0.5);
    // A NaN in one sample and an infinity in a later sample of the other channel; every output
    // sample must still be finite.
    in[100] = std::numeric_limits<double>::quiet_NaN();
    in[201] = std::numeric_limits<double>::infinity();
    const auto out = run(eq, kFloat, in, kStereo, 1152);
    for (double v : out) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(Equalizer, AllocatesNothingWhileProcessing) {
    TDCEqualizer eq;
    enable(eq);
    eq.SetSeperate(true);
    shape(eq, 0);
    shape(eq, 1);
    auto block = support::encode(support::kFormats[1], support::sine(16384, kStereo, 1000.0, 0.5));
    // The count is taken before the first call, so even the first design and the redesigns that
    // `setBands` triggers between calls must not allocate.
    const std::size_t before = support::count();
    for (int i = 0; i < 3; ++i) {
        process(eq, support::kFormats[1], block, kStereo);
        setBands(eq, 0, 5, 9, 20); // redesign
    }
    EXPECT_EQ(support::count(), before);
}

TEST(Equalizer, MessagePumpRunsAfterEachChunkWhenAsked) {
    TDCEqualizer eq;
    enable(eq);
    int pumped = 0;
    eq.setMessagePump([&] { ++pumped; });
    eq.setSampleSize(1000);
    auto block = support::encode(kFloat, std::vector<double>(2 * 2500, 0.1));
    process(eq, kFloat, block, kStereo);
    EXPECT_EQ(pumped, 0);
    eq.setProcessMessages(true);
    process(eq, kFloat, block, kStereo);
    // 2500 frames in chunks of 1000 make three chunks. The pump runs only after
    // `setProcessMessages(true)`, which is why the first call counts none.
    EXPECT_EQ(pumped, 3); // 1000, 1000, 500 frames
}
} // namespace
