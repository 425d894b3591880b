/*
 * Runs the tap's audio core without a media graph. Each test builds an AudioFilterCore, passes
 * media types to CheckInputType, and then reads the stream record, the visual history and the
 * counts kept by a RecordingCallback. Every type starts as 44.1 kHz stereo from pcm, and with can
 * alter one field of it. Blocks go through Transform only after an accepted CheckInputType and a
 * CompleteConnect call, and visual data is requested only after Run.
 */
#include "tap/AudioFilterCore.h"

#include "support/RecordingCallback.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

using tap::AudioFilterCore;
using tap::MediaType;

// The tag defaults to plain PCM and only the bit depth varies, so each case changes a single
// field.
MediaType pcm(std::uint32_t bits, std::uint16_t tag = tap::kWaveFormatPcm) {
    MediaType t;
    t.FormatTag = tag;
    t.SampleRate = 44100;
    t.Channels = 2;
    t.Bits = bits;
    return t;
}

using support::RecordingCallback;

struct TypeCase {
    const char* name;
    MediaType type;
    std::uint32_t expected;
    bool isFloat;
};

// The type is taken by value, so the lambda edits a copy and the result of pcm stays unchanged.
MediaType with(MediaType t, auto change) {
    change(t);
    return t;
}

TEST(AudioFilterCore, TypeCheck) {
    // Float is recognised three ways: the IeeeFloat subtype, the float tag, or the extensible tag
    // with ExtensibleFloat set. An extensible tag without that flag stays integer PCM. Rejection
    // codes follow the cause: a non-audio type gets the invalid-media-type code and an unknown
    // subtype gets the invalid-subtype code. 12 bits, no wave format or a zero sample rate all get
    // the not-accepted code.
    const TypeCase cases[] = {
        {"16-bit PCM", pcm(16), tap::kS_OK, false},
        {"8-bit PCM", pcm(8), tap::kS_OK, false},
        {"24-bit PCM", pcm(24), tap::kS_OK, false},
        {"32-bit PCM", pcm(32), tap::kS_OK, false},
        {"float subtype",
         with(pcm(32), [](MediaType& t) { t.subtype = MediaType::Subtype::IeeeFloat; }), tap::kS_OK,
         true},
        {"float tag", pcm(32, tap::kWaveFormatIeeeFloat), tap::kS_OK, true},
        {"extensible float",
         with(pcm(32, tap::kWaveFormatExtensible), [](MediaType& t) { t.ExtensibleFloat = true; }),
         tap::kS_OK, true},
        {"extensible PCM", pcm(24, tap::kWaveFormatExtensible), tap::kS_OK, false},
        {"null subtype", with(pcm(16), [](MediaType& t) { t.subtype = MediaType::Subtype::Null; }),
         tap::kS_OK, false},
        {"12 bits", pcm(12), tap::kVFW_E_TYPE_NOT_ACCEPTED, false},
        {"not a wave format", with(pcm(16), [](MediaType& t) { t.WaveFormatEx = false; }),
         tap::kVFW_E_TYPE_NOT_ACCEPTED, false},
        {"video", with(pcm(16), [](MediaType& t) { t.Audio = false; }),
         tap::kVFW_E_INVALIDMEDIATYPE, false},
        {"other subtype",
         with(pcm(16), [](MediaType& t) { t.subtype = MediaType::Subtype::Other; }),
         tap::kVFW_E_INVALIDSUBTYPE, false},
        {"no sample rate", with(pcm(16), [](MediaType& t) { t.SampleRate = 0; }),
         tap::kVFW_E_TYPE_NOT_ACCEPTED, false},
    };
    for (const TypeCase& c : cases) {
        AudioFilterCore core;
        EXPECT_EQ(core.CheckInputType(c.type), c.expected) << c.name;
        if (c.expected == tap::kS_OK) {
            EXPECT_EQ(core.GetStream()->Float != 0, c.isFloat) << c.name;
        }
    }
}

TEST(AudioFilterCore, PassThroughFlagsFollowTheFormatTag) {
    // For these four tags, the first two must set SPDIF and the last two DTS, and never both flags
    // at once.
    const std::pair<std::uint16_t, bool> spdif[] = {
        {0x0092, true}, {0x2000, true}, {0x0008, false}, {0x2001, false}};
    for (const auto& [tag, isSpdif] : spdif) {
        AudioFilterCore core;
        ASSERT_EQ(core.CheckInputType(pcm(16, tag)), tap::kS_OK);
        EXPECT_EQ(core.GetStream()->SPDIF != 0, isSpdif) << tag;
        EXPECT_EQ(core.GetStream()->DTS != 0, !isSpdif) << tag;
    }
}

TEST(AudioFilterCore, MediaTypeChangedOnlyWhenTheRecordChanges) {
    AudioFilterCore core;
    RecordingCallback cb;
    core.SetCallback(&cb);
    core.CheckInputType(pcm(16));
    // Repeating an identical type must not count as a change; only the switch from 16 to 24 bits
    // takes the count from 1 to 2.
    core.CheckInputType(pcm(16));
    EXPECT_EQ(cb.typeChanges, 1);
    core.CheckInputType(pcm(24));
    EXPECT_EQ(cb.typeChanges, 2);
}

TEST(AudioFilterCore, ShortenedBlockAndVisualAfterDSP) {
    AudioFilterCore core;
    RecordingCallback cb;
    // With halve set, the callback keeps half the block and complements its bytes. So 400 bytes of
    // 0x11 come back as 200 bytes, and the history, recorded after processing, holds 200 bytes
    // starting with 0xEE.
    cb.halve = true;
    core.SetCallback(&cb);
    ASSERT_EQ(core.CheckInputType(pcm(16)), tap::kS_OK);
    core.CompleteConnect();
    core.SetVisualAfterDSP(true);
    std::vector<std::uint8_t> block(400, 0x11);
    EXPECT_EQ(core.Transform(block.data(), 400, 0), 200u);
    // Size keeps the incoming 400, while Transform returns the shortened length.
    EXPECT_EQ(core.GetStream()->Size, 400u);
    EXPECT_EQ(core.History().Fill(), 200u);
    EXPECT_EQ(core.History().Storage()[0], 0xEE); // recorded after processing
}

TEST(AudioFilterCore, PassThroughBlocksReachNeitherProcessorsNorHistory) {
    AudioFilterCore core;
    RecordingCallback cb;
    core.SetCallback(&cb);
    // This tag makes the block pass through: Transform returns the full 400 bytes, with no
    // processor call, no change to the bytes and nothing added to the history.
    ASSERT_EQ(core.CheckInputType(pcm(16, tap::kWaveFormatDolbyAc3Spdif)), tap::kS_OK);
    core.CompleteConnect();
    std::vector<std::uint8_t> block(400, 0x11);
    EXPECT_EQ(core.Transform(block.data(), 400, 0), 400u);
    EXPECT_EQ(cb.pcmCalls, 0);
    EXPECT_EQ(block[0], 0x11);
    EXPECT_EQ(core.History().Fill(), 0u);
}

TEST(AudioFilterCore, VisualDataOnlyWhileRunningAndNotFlushing) {
    AudioFilterCore core;
    RecordingCallback cb;
    core.SetCallback(&cb);
    ASSERT_EQ(core.CheckInputType(pcm(16)), tap::kS_OK);
    core.CompleteConnect();
    std::vector<std::uint8_t> block(4000, 0x11);
    core.Transform(block.data(), 4000, 0);
    int seen = 0;
    const auto count = [&](const void*, std::uint32_t, dsp::PDSStream) {
        ++seen;
    };
    // GetVisualData answers S_FALSE while stopped, paused or flushing, and calls the callback only
    // when it answers S_OK. That is why seen ends at 2 after the two running calls.
    EXPECT_EQ(core.GetVisualData(0, count), tap::kS_FALSE);
    core.Run();
    EXPECT_EQ(core.GetVisualData(0, count), tap::kS_OK);
    core.Pause();
    EXPECT_EQ(core.GetVisualData(0, count), tap::kS_FALSE);
    core.Run(); // resuming needs no new first fill
    EXPECT_EQ(core.GetVisualData(0, count), tap::kS_OK);
    core.BeginFlush();
    EXPECT_EQ(cb.flushes, 1);
    EXPECT_EQ(core.GetVisualData(0, count), tap::kS_FALSE);
    core.EndFlush();
    EXPECT_EQ(seen, 2);
}

TEST(AudioFilterCore, DelayShiftsOnlyWhenEnabledAndIsBounded) {
    AudioFilterCore core;
    // A delay set while disabled shifts nothing. Once enabled, 500 ms gives 5,000,000, which is
    // 10,000 per millisecond. A delay of 1,000,000 is clamped to kMaxDelay.
    core.SetDelay(500);
    EXPECT_EQ(core.TimeShift(), 0);
    core.SetDelayEnabled(true);
    EXPECT_EQ(core.TimeShift(), 5'000'000);
    core.SetDelay(1'000'000);
    EXPECT_EQ(core.GetDelay(), AudioFilterCore::kMaxDelay);
}

} // namespace
