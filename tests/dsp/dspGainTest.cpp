/*
 * Checks ApplyGain on PCM blocks that the support helpers encode in each format in
 * support::kFormats. Samples are decoded before and after, then compared with the gained values.
 * Integer formats must saturate at full scale, floats must stay unclipped, a gain of 1.0 must
 * leave every byte unchanged, and an unknown bit depth must be rejected. Non-finite floats must
 * become zero, and the gain must run without allocating.
 */
#include "dsp/dspGain.h"

#include "support/AllocationCounter.h"
#include "support/PcmBlocks.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// Only Bits and Float vary with the format. Every block is described as 44100 Hz stereo with the
// given byte size.
dsp::DSStream streamOf(const support::Format& f, std::size_t bytes) {
    dsp::DSStream s;
    s.Size = static_cast<std::uint32_t>(bytes);
    s.SampleRate = 44100;
    s.Channels = 2;
    s.Bits = f.bits;
    s.Float = f.isFloat ? 1 : 0;
    return s;
}

TEST(Gain, DecibelsToTheLinearFactor) {
    EXPECT_DOUBLE_EQ(dsp::DecibelsToGain(0.0), 1.0);
    // The factor is 10^(dB/20): -6.0206 dB gives about 0.5 and 12 dB gives about 3.98107.
    EXPECT_NEAR(dsp::DecibelsToGain(-6.0206), 0.5, 1e-5);
    EXPECT_NEAR(dsp::DecibelsToGain(12.0), 3.98107, 1e-5);
    EXPECT_NEAR(dsp::DecibelsToGain(-20.0), 0.1, 1e-12);
}

// Every format: scaled within a quantisation step, integer samples saturated at full scale,
// floats left unclipped, and a block at 0 dB untouched to the last bit.
TEST(Gain, ScalesEveryFormatInPlace) {
    const std::vector<double> values{0.5, -0.25, 0.9, -0.9, 0.0, 0.123};
    struct Case {
        float gain;
        bool clips;
    };
    for (const support::Format& f : support::kFormats) {
        // A gain of 3.98107 takes 0.9 to about 3.58, so integer formats must clip. 0.5 and 0.1
        // stay in range.
        for (const Case c : {Case{0.5f, false}, Case{0.1f, false}, Case{3.98107f, true}}) {
            std::vector<std::uint8_t> block = support::encode(f, values);
            const std::vector<double> before = support::decode(f, block);
            ASSERT_TRUE(dsp::ApplyGain(block.data(), static_cast<std::uint32_t>(block.size()),
                                       streamOf(f, block.size()), c.gain))
                << f.name;
            const std::vector<double> after = support::decode(f, block);
            for (std::size_t i = 0; i < values.size(); ++i) {
                double expected = before[i] * c.gain;
                // Integer samples top out one step below +1, so the expected value is clamped to
                // [-1, 1 - step].
                if (!f.isFloat)
                    expected = std::clamp(expected, -1.0, 1.0 - f.step());
                // Rounded to a step; the 32-bit clip is symmetric, one step inside -1.
                const double tolerance =
                    f.isFloat ? 1e-6 : f.step() * (c.clips ? 1.01 : 0.51) + 1e-12;
                EXPECT_NEAR(after[i], expected, tolerance)
                    << f.name << " gain " << c.gain << " sample " << i;
            }
        }
        std::vector<std::uint8_t> block = support::encode(f, values);
        const std::vector<std::uint8_t> original = block;
        // A gain of 1.0 must leave the block byte for byte as encoded.
        EXPECT_TRUE(dsp::ApplyGain(block.data(), static_cast<std::uint32_t>(block.size()),
                                   streamOf(f, block.size()), 1.0f));
        EXPECT_EQ(block, original) << f.name;
    }
}

// A 12-bit stream is refused with false, and the block's bytes stay 0x55.
TEST(Gain, UnknownFormatsAndNonFiniteSamples) {
    std::vector<std::uint8_t> block(12, 0x55);
    dsp::DSStream twelve;
    twelve.Bits = 12;
    EXPECT_FALSE(dsp::ApplyGain(block.data(), 12, twelve, 0.5f));
    EXPECT_EQ(block, std::vector<std::uint8_t>(12, 0x55));

    const support::Format& f32 = support::kFormats.back();
    std::vector<float> samples{std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), 0.5f};
    // Twelve bytes are three floats. NaN and infinity come out as 0, while 0.5 is halved to 0.25.
    ASSERT_TRUE(dsp::ApplyGain(samples.data(), 12, streamOf(f32, 12), 0.5f));
    EXPECT_EQ(samples, (std::vector<float>{0.0f, 0.0f, 0.25f}));
}

TEST(Gain, AllocatesNothing) {
    for (const support::Format& f : support::kFormats) {
        std::vector<std::uint8_t> block = support::encode(f, support::sine(4096, 2, 440.0, 0.8));
        const dsp::DSStream stream = streamOf(f, block.size());
        // The count covers only the ApplyGain call, not the encoding of the block.
        const std::size_t before = support::count();
        dsp::ApplyGain(block.data(), static_cast<std::uint32_t>(block.size()), stream, 0.7f);
        EXPECT_EQ(support::count(), before) << f.name;
    }
}

} // namespace
