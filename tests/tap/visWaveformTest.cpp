/*
 * Tests TDCWaveform, the sampler that turns PCM blocks into rows of plot points and raises
 * OnWaveformData. The Sampler fixture sets up a 64-step range of 1024 points and records the
 * arguments of each event, so a test can check both the event and VisualBuffer after Process. One
 * test checks the static UnsignedSample conversion, format by format, against worked values. Other
 * tests cover setter clamping, channel limits, mixing, sample skip, ignored input and whether
 * Process allocates.
 */
#include "tap/visWaveform.h"

#include "support/AllocationCounter.h"
#include "support/PcmBlocks.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using tap::TDCWaveform;

// The arguments of the last OnWaveformData event, and how many events have been raised.
struct Raised {
    int count = 0;
    std::int32_t minY = 0, maxY = 0, numSamples = 0, channels = 0;
};

// A sampler with the main window's settings, recording its event.
struct Sampler {
    TDCWaveform waveform;
    Raised raised;

    // The settings give a plot range of -31..32 and up to 1024 points per row, with one row per
    // channel and no frames skipped.
    Sampler() {
        waveform.SetMinY(-31);
        waveform.SetMaxY(32);
        waveform.SetNumSamples(1024);
        waveform.SetMixChannels(false);
        waveform.SetSampleSkip(1);
        // The handler checks that the event comes from this sampler and hands out its own
        // VisualBuffer before it records the arguments.
        waveform.OnWaveformData = [this](const void* sender, tap::PVisualBuffer data,
                                         std::int32_t minY, std::int32_t maxY, std::int32_t n,
                                         std::int32_t channels) {
            EXPECT_EQ(sender, &waveform);
            EXPECT_EQ(data, &waveform.VisualBuffer());
            // The aggregate assignment replaces every field at once, so values from an earlier
            // event can't survive a later one.
            raised = {raised.count + 1, minY, maxY, n, channels};
        };
    }
    void process(const std::vector<std::uint8_t>& block, int bits, int channels,
                 bool isFloat = false) {
        waveform.Process(block.data(), std::uint32_t(block.size()), std::uint8_t(bits),
                         std::uint8_t(channels), isFloat);
    }
    // The row is the channel (row 0 when mixed) and the point is the plot position within that
    // row.
    std::int32_t at(int row, int point) const {
        return waveform.VisualBuffer()[std::size_t(row)][std::size_t(point)];
    }
};

// memcpy copies in host byte order, so the result is little-endian PCM only on a little-endian
// host, which the byte cases below also take for granted.
std::vector<std::uint8_t> s16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

// Sample skip 0 becomes 1, and the point count is clamped to 0..8192.
TEST(TDCWaveform, ConstructionDefaultsAndClamping) {
    TDCWaveform w;
    EXPECT_EQ(w.MinY(), 0);
    EXPECT_EQ(w.MaxY(), 100);
    EXPECT_EQ(w.NumSamples(), 512);
    EXPECT_TRUE(w.MixChannels());
    EXPECT_EQ(w.SampleSkip(), 1);
    w.SetSampleSkip(0);
    EXPECT_EQ(w.SampleSkip(), 1);
    w.SetNumSamples(100'000); // a row holds 8,192 points
    EXPECT_EQ(w.NumSamples(), 8192);
    w.SetNumSamples(-4);
    EXPECT_EQ(w.NumSamples(), 0);
}

// Each format maps onto 0..65535. 8-bit is byte << 8 (255 gives 65,280). 16-bit is value + 32,768.
// 24-bit is value / 256 + 32,768. 32-bit takes the top 16 bits. Float is v * 32,768 + 32,768,
// rounded and clamped (0.5 gives 49,152), and NaN gives 0.
TEST(TDCWaveform, UnsignedOffsetsPerFormat) {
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
    const Case cases[] = {
        {{255}, 8, false, 65'280},
        {{0}, 8, false, 0},
        {{128}, 8, false, 32'768},
        {{0x00, 0x80}, 16, false, 0},
        {{0xFF, 0x7F}, 16, false, 65'535},
        {{0xFF, 0xFF, 0xFF}, 24, false, 32'768}, // -1 div 256 toward zero
        {{0xFF, 0xFF, 0x7F}, 24, false, 65'535},
        {{0x00, 0x00, 0x00, 0x80}, 32, false, 0},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 32, false, 65'535},
        {f32(1.0f), 32, true, 65'535}, // 65,536 clamped
        {f32(-1.0f), 32, true, 0},
        {f32(4.0f), 32, true, 65'535},
        {f32(-4.0f), 32, true, 0},
        {f32(0.5f), 32, true, 49'152},
        {f32(1.0f / 65'536), 32, true, 32'768}, // 32,768.5 ties to even
        {f32(3.0f / 65'536), 32, true, 32'770}, // 32,769.5 ties to even
        {f32(std::nanf("")), 32, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDCWaveform::UnsignedSample(c.bytes.data(), c.bits, c.isFloat), c.expected)
            << c.bits << " bits, first byte " << int(c.bytes[0]);
}

// 16,384 stereo frames would make 16,384 points, but NumSamples caps them at 1024. A point is (u *
// 63) / 65,536 - 31: full scale 65,535 gives 31, 0 gives -31, and silence (32,768) gives 0.
TEST(TDCWaveform, StereoBlockGivesTwoRowsInTheFormRange) {
    std::vector<std::int16_t> samples(2 * 16'384);
    for (std::size_t f = 0; f < 16'384; ++f) {
        samples[2 * f] = std::int16_t(f % 2 ? -32'768 : 32'767);
        samples[2 * f + 1] = 0;
    }
    Sampler s;
    s.process(s16(samples), 16, 2); // 65,536 bytes
    EXPECT_EQ(s.raised.count, 1);
    EXPECT_EQ(s.raised.numSamples, 1024);
    EXPECT_EQ(s.raised.channels, 2);
    EXPECT_EQ(s.raised.minY, -31);
    EXPECT_EQ(s.raised.maxY, 32);
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(s.at(0, i), i % 2 ? -31 : 31) << i;
        ASSERT_EQ(s.at(1, i), 0) << i;
    }
    // A row has room for 8,192 points, and Process writes only the first NumSamples of them.
    EXPECT_EQ(s.at(0, 1024), 0); // beyond P: untouched

    // Mixed: one row with the channels' mean (32,767 + 32,768 and 32,768 div 2).
    s.waveform.SetMixChannels(true);
    s.process(s16(samples), 16, 2);
    EXPECT_EQ(s.raised.channels, 1);
    EXPECT_EQ(s.raised.numSamples, 1024);
    // Frame 0 averages 65,535 and 32,768 to 49,151, which plots at 47 - 31 = 16. Frame 1 averages
    // 0 and 32,768 to 16,384, which plots at 15 - 31 = -16.
    EXPECT_EQ(s.at(0, 0), (((65'535 + 32'768) / 2) * 63) / 65'536 - 31);
    EXPECT_EQ(s.at(0, 1), ((16'384 * 63) / 65'536) - 31);
}

// 100 bytes of 16-bit stereo are 25 frames, so the point count is 25 and not 1024.
TEST(TDCWaveform, PointsFollowBlockSizeAndSkip) {
    Sampler s;
    s.process(std::vector<std::uint8_t>(100, 0), 16, 2); // 25 frames
    EXPECT_EQ(s.raised.numSamples, 25);

    std::vector<std::int16_t> samples(40);
    for (std::size_t f = 0; f < samples.size(); ++f)
        samples[f] = std::int16_t(f % 2 ? 32'767 : -32'768);
    // With skip 2, point i reads frame 2i. Those are the even frames, all -32,768, so every point
    // is -31.
    s.waveform.SetSampleSkip(2);
    s.process(s16(samples), 16, 1); // 40 frames: P = 20, point i is frame 2i
    EXPECT_EQ(s.raised.numSamples, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(s.at(0, i), -31);
}

// Ten channels carry full scale and the last two carry the minimum. The event reports 10 channels,
// and the mixed value stays 31 only if channels 11 and 12 are left out.
TEST(TDCWaveform, TenChannelsAtMost) {
    Sampler s;
    std::vector<std::int16_t> samples(12 * 10);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(i % 12 < 10 ? 32'767 : -32'768);
    s.process(s16(samples), 16, 12);
    EXPECT_EQ(s.raised.channels, 10);
    s.waveform.SetMixChannels(true); // the mean over the first ten only
    s.process(s16(samples), 16, 12);
    EXPECT_EQ(s.at(0, 0), 31);
}

// A null block, zero bytes, zero bits or zero channels each return with no event and leave the
// buffer at zero.
TEST(TDCWaveform, MissingInputLeavesEverythingAlone) {
    Sampler s;
    const std::vector<std::uint8_t> block(4096, 0x7F);
    s.waveform.Process(nullptr, 4096, 16, 2, false);
    s.waveform.Process(block.data(), 0, 16, 2, false);
    s.waveform.Process(block.data(), 4096, 0, 2, false);
    s.waveform.Process(block.data(), 4096, 16, 0, false);
    EXPECT_EQ(s.raised.count, 0);
    for (const auto& row : s.waveform.VisualBuffer())
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](std::int32_t v) { return v == 0; }));
}

// The handler is swapped for an empty lambda so the test's own EXPECT calls add no allocations.
// The first Process runs before the count is taken, so any first-call setup is left out.
TEST(TDCWaveform, ProcessAllocatesNothing) {
    Sampler s;
    s.waveform.OnWaveformData = [](const void*, tap::PVisualBuffer, std::int32_t, std::int32_t,
                                   std::int32_t, std::int32_t) {
    };
    const std::vector<std::uint8_t> block(65'536, 0x35);
    s.process(block, 16, 2);
    const std::size_t before = support::count();
    for (int i = 0; i < 10; ++i)
        s.process(block, 16, 2);
    EXPECT_EQ(support::count(), before);
}

} // namespace
