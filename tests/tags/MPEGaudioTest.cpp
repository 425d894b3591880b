/*
 * Tests the MPEG audio reader in two layers: the `mpeg::` helpers and the whole `TMPEGaudio`
 * parser. The helpers decode a 4-byte header, check it, look up bit and sample rates, compute
 * frame length, find the first frame with its Xing or VBRI header, and find an encoder name. Test
 * streams are built byte by byte with `ByteBuilder` and the `mp3::` frame makers. ID3v1, ID3v2 and
 * APE tags are added around the frames. The parser's results are then checked: window offset,
 * frame position relative to that window, bit rate, duration, VBR/Info data, vendor and validity.
 */
#include "tags/MPEGaudio.h"

#include "support/MpegBuilder.h"
#include "support/TagFixtures.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>
#include <vector>

namespace tags {
namespace {

using support::ByteBuilder;
namespace mp3 = support::mp3;

// Decodes at offset 0, so each table case only has to give the four header bytes.
TMpegFrame decoded(const mp3::Header& h) {
    return mpeg::decodeHeader(h, 0);
}

TEST(MpegFrame, HeaderFieldsAreDecoded) {
    // Each expected field comes from a different bit group of these four bytes, so a wrong shift
    // or mask in any one field fails only its own check.
    const TMpegFrame f = mpeg::decodeHeader(std::array<std::uint8_t, 4>{0xFF, 0xFA, 0x93, 0x6D}, 0);
    EXPECT_EQ(f.VersionId, 3);
    EXPECT_EQ(f.LayerId, 1);
    EXPECT_TRUE(f.ProtectionBit);
    EXPECT_EQ(f.BitRateIndex, 9);
    EXPECT_EQ(f.SampleRateIndex, 0);
    EXPECT_TRUE(f.PaddingBit);
    EXPECT_TRUE(f.PrivateBit);
    EXPECT_EQ(f.ModeId, 1);
    EXPECT_EQ(f.ModeExtension, 2);
    EXPECT_TRUE(f.CopyrightBit);
    EXPECT_TRUE(f.OriginalBit);
    EXPECT_EQ(f.EmphasisId, 1);
}

TEST(MpegFrame, HeaderTest) {
    struct Case {
        const char* what;
        mp3::Header h;
        bool header;
    };
    // Only the two named valid headers and the last case are accepted. Every other case changes
    // one field to a value the reader must refuse, so each refusal is tested on its own.
    const Case cases[] = {
        {"MPEG 1 Layer III", mp3::kStereo128, true},
        {"MPEG 2.5 Layer II", mp3::kMpeg25Layer2, true},
        {"sync cut short", {0xFF, 0xDB, 0x90, 0x00}, false},
        {"no sync", {0xFE, 0xFB, 0x90, 0x00}, false},
        {"reserved version", {0xFF, 0xEB, 0x90, 0x00}, false},
        {"reserved layer", {0xFF, 0xF9, 0x90, 0x00}, false},
        {"free format", {0xFF, 0xFB, 0x00, 0x00}, false},
        {"bit-rate index 15", {0xFF, 0xFB, 0xF0, 0x00}, false},
        {"sample-rate index 3", {0xFF, 0xFB, 0x9C, 0x00}, false},
        {"reserved emphasis", {0xFF, 0xFB, 0x90, 0x02}, false},
        {"emphasis CCIT", {0xFF, 0xFB, 0x90, 0x03}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mpeg::isFrameHeader(c.h, 0), c.header);
    }
    // A span of three bytes is too short to hold a header, and the check must fail rather than
    // read a fourth byte.
    EXPECT_FALSE(mpeg::isFrameHeader(std::array<std::uint8_t, 3>{0xFF, 0xFB, 0x90}, 0));
}

TEST(MpegFrame, TablesAndFrameLength) {
    struct Case {
        const char* what;
        mp3::Header h;
        unsigned bitRate, sampleRate, coefficient, padding, length;
    };
    const Case cases[] = {
        {"MPEG 1 III 128k 44.1k", mp3::kStereo128, 128, 44100, 144, 0, 417},
        {"same, padded", mp3::kStereo128Padded, 128, 44100, 144, 1, 418},
        {"MPEG 1 III 320k 48k", {0xFF, 0xFB, 0xE4, 0x00}, 320, 48000, 144, 0, 960},
        {"MPEG 1 II 384k 32k padded", {0xFF, 0xFD, 0xEA, 0x00}, 384, 32000, 144, 1, 1729},
        {"MPEG 1 I 128k 44.1k", mp3::kLayer1, 128, 44100, 48, 0, 136},
        {"MPEG 1 I padded", {0xFF, 0xFF, 0x42, 0x00}, 128, 44100, 48, 4, 140},
        {"MPEG 1 I 448k 32k", {0xFF, 0xFF, 0xE8, 0x00}, 448, 32000, 48, 0, 672},
        {"MPEG 2 I 256k 22.05k", {0xFF, 0xF7, 0xE0, 0x00}, 256, 22050, 24, 0, 556},
        {"MPEG 2 III 64k 24k", mp3::kMpeg2Stereo64, 64, 24000, 72, 0, 192},
        {"MPEG 2 II 160k 16k", {0xFF, 0xF5, 0xE8, 0x00}, 160, 16000, 144, 0, 1440},
        {"MPEG 2.5 III 8k 8k", {0xFF, 0xE3, 0x18, 0x00}, 8, 8000, 72, 0, 72},
        {"MPEG 2.5 II 160k 8k padded", {0xFF, 0xE5, 0xEA, 0x00}, 160, 8000, 144, 1, 2881},
        {"MPEG 2.5 III 12k", {0xFF, 0xE3, 0x54, 0x00}, 40, 12000, 72, 0, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TMpegFrame f = decoded(c.h);
        EXPECT_EQ(mpeg::tableBitRate(f), c.bitRate);
        EXPECT_EQ(mpeg::tableSampleRate(f), c.sampleRate);
        EXPECT_EQ(mpeg::coefficient(f), c.coefficient);
        EXPECT_EQ(mpeg::paddingBytes(f), c.padding);
        EXPECT_EQ(mpeg::frameLength(f), c.length);
    }
    // A default-built frame has no valid indices, so the lookups must return 0 and not index past
    // their tables.
    const TMpegFrame cleared;
    EXPECT_EQ(mpeg::tableBitRate(cleared), 0);
    EXPECT_EQ(mpeg::tableSampleRate(cleared), 0);
    EXPECT_EQ(mpeg::frameLength(cleared), 0);
}

// A header counts only when another header follows exactly one frame length later.
TEST(MpegFrameSearch, NeedsTwoConsecutiveHeaders) {
    ByteBuilder b;
    b.fill(10, 0x55);
    // The lone header starts at 10. The next header it implies, at 427, falls in junk.
    mp3::frames(b, mp3::kStereo128, 300, 1); // a lone header: 417 bytes on is no header
    b.fill(7);
    mp3::frames(b, mp3::kStereo128, 417, 3);
    const auto r = mpeg::searchFrame(b.data());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->frame.Found);
    // 10 junk bytes + 300 + 7 zero bytes = 317, where the run of 417-byte frames begins.
    EXPECT_EQ(r->frame.Position, 317);
    EXPECT_EQ(r->frame.Size, 417);
    // The frame builder leaves the bytes after the header zero, so the side information is all
    // zero.
    EXPECT_TRUE(r->frame.ZeroSideInfo);
    EXPECT_FALSE(r->vbr.Found);
}

// A frame starting at 1729 is still a candidate, but one starting at 1730 is not.
TEST(MpegFrameSearch, CandidatesStopAtPosition1729) {
    for (std::size_t junk : {1729u, 1730u}) {
        ByteBuilder b;
        b.fill(junk, 0x11);
        mp3::frames(b, mp3::kStereo128, 417, 3);
        EXPECT_EQ(mpeg::searchFrame(b.data()).has_value(), junk == 1729) << junk;
    }
}

// The candidate at 1000 is inside the range, but its follower at 1000 + 2880 = 3880 lies far
// beyond it. The check must still read that far into the data.
TEST(MpegFrameSearch, NextHeaderPastTheWindowIsLookedAt) {
    ByteBuilder b;
    b.fill(1000, 0x22);
    mp3::frames(b, mp3::kMpeg25Layer2, 2880, 2); // second header at 3880
    const auto r = mpeg::searchFrame(b.data());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frame.Position, 1000);
    EXPECT_EQ(r->frame.Size, 2880);
    // A window that ends before the second header holds zeros there.
    EXPECT_FALSE(mpeg::searchFrame(std::span(b.data()).first(3800)));
}

// The optional `xingStream` arguments are the header's offset in the frame, the header bytes and
// the frame size.
TEST(MpegFrameSearch, VbrHeaders) {
    {
        SCOPED_TRACE("Xing, MPEG 1 stereo");
        const auto r = mpeg::searchFrame(mp3::xingStream(1000, 417'000).data());
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->vbr.Found);
        EXPECT_EQ(r->vbr.Id, "Xing");
        EXPECT_EQ(r->vbr.Frames, 1000);
        EXPECT_EQ(r->vbr.Bytes, 417'000);
        EXPECT_EQ(r->vbr.Scale, 57);
        EXPECT_EQ(r->vbr.Vendor, "LAME3.10");
    }
    {
        SCOPED_TRACE("Xing, MPEG 1 mono");
        const auto r = mpeg::searchFrame(mp3::xingStream(10, 4170, 21, mp3::kMono128).data());
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->vbr.Found);
        EXPECT_EQ(r->vbr.Frames, 10);
    }
    {
        SCOPED_TRACE("Xing, MPEG 2 stereo");
        const auto r =
            mpeg::searchFrame(mp3::xingStream(7, 1344, 21, mp3::kMpeg2Stereo64, 192).data());
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->vbr.Found);
        EXPECT_EQ(r->vbr.Bytes, 1344);
    }
    {
        // 36 is not where a mono MPEG 1 frame keeps its Xing header, so the tag written there must
        // be ignored.
        SCOPED_TRACE("Xing at the stereo offset of a mono frame");
        const auto r = mpeg::searchFrame(mp3::xingStream(10, 4170, 36, mp3::kMono128).data());
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->vbr.Found);
    }
    {
        SCOPED_TRACE("VBRI");
        ByteBuilder b;
        // A stereo header, then 32 zero bytes, then "VBRI" at byte 36.
        b.u8(0xFF).u8(0xFB).u8(0x90).u8(0x00).fill(32);
        // After "VBRI" come two 2-byte fields, then a 2-byte field ending in 75 read as Scale,
        // then big-endian byte and frame counts.
        b.text("VBRI").u8(0).u8(1).u8(0).u8(0).u8(0).u8(75).be32(300'000).be32(777);
        // Pads the VBRI frame to a full 417 bytes so that the next header falls where the frame
        // length says.
        b.fill(417 - b.size());
        mp3::frames(b, mp3::kStereo128, 417, 3);
        const auto r = mpeg::searchFrame(b.data());
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->vbr.Found);
        EXPECT_EQ(r->vbr.Id, "VBRI");
        EXPECT_EQ(r->vbr.Scale, 75);
        EXPECT_EQ(r->vbr.Bytes, 300'000);
        EXPECT_EQ(r->vbr.Frames, 777);
        EXPECT_EQ(r->vbr.Vendor, "");
    }
}

// Builds a buffer of exactly `kSearchWindow` filler bytes with text written at given offsets.
// `searchVendor` scans it from the end within the given range.
TEST(MpegVendorSearch, NearestTheEndWithinRange) {
    auto window = [](std::vector<std::pair<std::size_t, std::string_view>> marks) {
        std::vector<std::uint8_t> w(mpeg::kSearchWindow, 0x55);
        for (auto [at, text] : marks)
            std::copy(text.begin(), text.end(), w.begin() + static_cast<std::ptrdiff_t>(at));
        return w;
    };
    // Both marks are in range, and the one nearer the end (3300) wins.
    EXPECT_EQ(mpeg::searchVendor(window({{3000, "LAME3.98"}, {3300, "LAME3.99"}}), 2085),
              "LAME3.99");
    // With a range of 0, the only place looked at is 8 bytes before the window end.
    EXPECT_EQ(mpeg::searchVendor(window({{3450, "LAME3.97"}}), 0), "LAME3.97");
    // A GOGO mark gives just its four letters; the bytes after it are dropped.
    EXPECT_EQ(mpeg::searchVendor(window({{3000, "GOGO-x"}}), 2085), "GOGO");
    // 3458 - i - 8 = 1000 needs i = 2450, outside a range of 2085.
    EXPECT_EQ(mpeg::searchVendor(window({{1000, "LAME3.99"}}), 2085), "");
    // A range past the window start is cut to the window.
    EXPECT_EQ(mpeg::searchVendor(window({{0, "LAME3.99"}}), 60000), "LAME3.99");
    // With no mark at all the result is empty, even when the range covers the whole window.
    EXPECT_EQ(mpeg::searchVendor(window({}), 60000), "");
}

// ---- The whole reader over byte-built files ------------------------------------------------

std::vector<std::uint8_t> id3v1Tag(std::string_view title, std::string_view artist) {
    return support::id3v1(title, artist);
}

std::vector<std::uint8_t> id3v2Tag(std::string_view title) {
    return support::id3v2(3, {support::frame(3, "TIT2", support::latin1Text(title))}, 20);
}

// The frames are followed by loose encoder text and filler, then a 128-byte ID3v1 tag.
TEST(MPEGaudio, ConstantBitRateStreamWithTags) {
    const auto v2 = id3v2Tag("Titre v2");
    ByteBuilder b;
    b.bytes(v2);
    mp3::frames(b, mp3::kStereo128, 417, 200);
    b.text("LAME3.99r").fill(100);
    b.bytes(id3v1Tag("Titre v1", "Artiste"));
    TMPEGaudio mp3;
    ASSERT_TRUE(mp3.parse(b.data()));
    ASSERT_TRUE(mp3.Valid());
    EXPECT_EQ(mp3.FileSize(), static_cast<std::int64_t>(b.size()));
    // The search window starts right after the ID3v2 tag, so the frame at its start is at relative
    // position 0.
    EXPECT_EQ(mp3.WindowOffset(), static_cast<std::int64_t>(v2.size()));
    EXPECT_EQ(mp3.Frame().Position, 0);
    EXPECT_EQ(mp3.BitRate(), 128);
    EXPECT_EQ(mp3.SampleRate(), 44100);
    EXPECT_EQ(mp3.Channels(), 2);
    EXPECT_FALSE(mp3.Vbr().Found);
    // "LAME3.99r" gives eight characters; the trailing letter is dropped.
    EXPECT_EQ(mp3.Vendor(), "LAME3.99");
    EXPECT_TRUE(mp3.Id3v1().Found());
    EXPECT_EQ(mp3.Id3v1().Title(), "Titre v1");
    EXPECT_TRUE(mp3.Id3v2().Found());
    EXPECT_EQ(mp3.Id3v2().Title(), "Titre v2");
    // The audio size is the file less the ID3v2 tag and the 128-byte ID3v1 tag. The text and
    // filler after the frames still count as audio.
    const double audio = double(b.size() - v2.size() - 128);
    // Bytes * 8 / (128 * 1000) gives seconds at the constant rate.
    EXPECT_DOUBLE_EQ(mp3.Duration(), audio / 128 / 1000 * 8);
    EXPECT_EQ(mp3.VersionName(), "MPEG 1");
    EXPECT_EQ(mp3.LayerName(), "Layer III");
    EXPECT_EQ(mp3.ChannelModeName(), "Stereo");
    EXPECT_EQ(mp3.EmphasisName(), "None");
}

TEST(MPEGaudio, XingStreamTakesBitRateAndDurationFromItsCounts) {
    ByteBuilder b = mp3::xingStream(1000, 400'000);
    TMPEGaudio mp3;
    ASSERT_TRUE(mp3.parse(b.data()));
    ASSERT_TRUE(mp3.Valid());
    EXPECT_TRUE(mp3.Vbr().Found);
    // 400 bytes a frame * 44100 / 144 / 1000 = 122.5, rounded to even.
    EXPECT_EQ(mp3.BitRate(), 122);
    // Xing frames times 1152 samples per MPEG 1 Layer III frame, over 44100 Hz.
    EXPECT_DOUBLE_EQ(mp3.Duration(), 1000 * 1152 / 44100.0);
    EXPECT_EQ(mp3.Vendor(), ""); // no end search for VBR files
}

// Impossible counts leave the stream found but make it invalid through the computed bit rate.
TEST(MPEGaudio, VbrCountsThatMakeNoSenseAreNotValid) {
    TMPEGaudio mp3;
    ASSERT_TRUE(mp3.parse(mp3::xingStream(1, 2'000'000'000).data()));
    // 2,000,000,000 bytes in one frame gives a rate far above 16 bits, so it is held at 65535.
    EXPECT_EQ(mp3.BitRate(), 65535);
    EXPECT_FALSE(mp3.Valid());
    // A byte count with the top bit set gives a bit rate of 0.
    ASSERT_TRUE(mp3.parse(mp3::xingStream(1000, 0x80000000u).data()));
    EXPECT_EQ(mp3.BitRate(), 0);
    EXPECT_FALSE(mp3.Valid());
    // Zero frames: the constant bit-rate formulas.
    ASSERT_TRUE(mp3.parse(mp3::xingStream(0, 0).data()));
    EXPECT_TRUE(mp3.Vbr().Found);
    EXPECT_EQ(mp3.BitRate(), 128);
    EXPECT_TRUE(mp3.Valid());
}

// Taggers that prepend a tag without removing the old one: the frames start after all the tags,
// further than the search window reaches from the first.
TEST(MPEGaudio, SeveralId3v2TagsInARow) {
    const auto first = id3v2Tag("Le premier");
    const auto second =
        support::id3v2(3, {support::frame(3, "TIT2", support::latin1Text("x"))}, 5000);
    ByteBuilder b;
    b.bytes(first).bytes(second);
    mp3::frames(b, mp3::kStereo128, 417, 100);
    TMPEGaudio mp3;
    ASSERT_TRUE(mp3.parse(b.data()));
    ASSERT_TRUE(mp3.Valid());
    // The window starts after both tags, since the second, 5000 bytes long, pushes the frames out
    // of reach of a window that starts after the first.
    EXPECT_EQ(mp3.WindowOffset(), static_cast<std::int64_t>(first.size() + second.size()));
    EXPECT_EQ(mp3.Frame().Position, 0);
    // The tag fields come from the first tag only.
    EXPECT_EQ(mp3.Id3v2().Title(), "Le premier");
    EXPECT_DOUBLE_EQ(mp3.Duration(), 100 * 417 / 128.0 / 1000 * 8);
}

// "Info" is the constant-bit-rate twin of "Xing"; some encoders write it in a first frame of a
// lower bit rate than the audio.
TEST(MPEGaudio, InfoFrameGivesTheAudioBitRateAndItsFrameCount) {
    struct Case {
        const char* what;
        ByteBuilder bytes;
        std::uint16_t bitRate;
        double duration;
    };
    // `infoStream` takes the Info frame header, size, flags and count, then the audio header,
    // frame size, frame count and an optional header offset.
    const Case cases[] = {
        {"32 kbit/s Info frame with a count, 128 kbit/s audio",
         mp3::infoStream(mp3::kStereo32, 104, 0x0F, 300, mp3::kStereo128, 417, 300), 128,
         300 * 1152 / 44100.0},
        {"the same without a count",
         mp3::infoStream(mp3::kStereo32, 104, 0x0E, 0, mp3::kStereo128, 417, 300), 128,
         (104 + 300 * 417) / 128.0 / 1000 * 8},
        {"Info frame of the audio's own bit rate",
         mp3::infoStream(mp3::kStereo128, 417, 0x0F, 300, mp3::kStereo128, 417, 300), 128,
         300 * 1152 / 44100.0},
        {"mono MPEG 2 at its own offset",
         mp3::infoStream({0xFF, 0xF3, 0x24, 0xC0}, 48, 0x01, 500, {0xFF, 0xF3, 0x84, 0xC0}, 192,
                         500, 13),
         64, 500 * 576 / 24000.0},
    };
    TMPEGaudio mp3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(mp3.parse(c.bytes.data()));
        ASSERT_TRUE(mp3.Valid());
        // An Info frame fills `Info()` and leaves `Vbr()` empty.
        EXPECT_FALSE(mp3.Vbr().Found);
        EXPECT_TRUE(mp3.Info().Found);
        EXPECT_EQ(mp3.BitRate(), c.bitRate);
        EXPECT_DOUBLE_EQ(mp3.Duration(), c.duration);
    }
}

// A VBRI header sits 32 bytes after the frame header whatever the version and channel mode.
TEST(MPEGaudio, VbriHeaderInMonoAndMpeg2Streams) {
    struct Case {
        const char* what;
        ByteBuilder bytes;
        double duration;
    };
    const Case cases[] = {
        {"MPEG 1 mono", mp3::vbriStream(mp3::kMono128, 417, 400 * 300, 400, 60),
         400 * 1152 / 44100.0},
        {"MPEG 2 stereo", mp3::vbriStream(mp3::kMpeg2Stereo64, 192, 192 * 500, 500, 60),
         500 * 576 / 24000.0},
        {"MPEG 2 mono", mp3::vbriStream({0xFF, 0xF3, 0x84, 0xC0}, 192, 192 * 500, 500, 60),
         500 * 576 / 24000.0},
    };
    TMPEGaudio mp3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(mp3.parse(c.bytes.data()));
        ASSERT_TRUE(mp3.Valid());
        EXPECT_TRUE(mp3.Vbr().Found);
        EXPECT_EQ(mp3.Vbr().Id, "VBRI");
        EXPECT_DOUBLE_EQ(mp3.Duration(), c.duration);
    }
}

// Cover art makes APE tags run to hundreds of kilobytes: they are no audio.
TEST(MPEGaudio, ConstantBitRateDurationLeavesOutTheApeTag) {
    const auto picture = support::apeItem("Cover Art (Front)", support::Bytes(200'000, 0xD8));
    const auto title = support::apeItem("Title", support::bytes("Titre"));
    // The APE tag must be taken away whether it has a header or only a footer.
    for (const bool header : {false, true}) {
        SCOPED_TRACE(header ? "with a header" : "footer only");
        const auto ape = header ? support::ape(2000, {title, picture}, true)
                                : support::ape(2000, {title, picture});
        ByteBuilder b;
        mp3::frames(b, mp3::kStereo128, 417, 200);
        b.bytes(ape).bytes(id3v1Tag("Titre v1", "Artiste"));
        TMPEGaudio mp3;
        ASSERT_TRUE(mp3.parse(b.data()));
        ASSERT_TRUE(mp3.Valid());
        // The APE tag is 200 kB, about 12 s at 128 kbit/s, so leaving it in would be plain in the
        // duration.
        EXPECT_EQ(mp3.Ape().TotalSize(), static_cast<std::int64_t>(ape.size()));
        EXPECT_DOUBLE_EQ(mp3.Duration(), 200 * 417 / 128.0 / 1000 * 8);
    }
    // A footer whose size reaches back past the first frame is not taken away.
    ByteBuilder b;
    mp3::frames(b, mp3::kStereo128, 417, 200);
    // The size the footer states runs back past the first frame, so the 32-byte footer stays
    // counted as audio.
    b.bytes(support::apeFooter(2000, 90'000, 0));
    TMPEGaudio mp3;
    ASSERT_TRUE(mp3.parse(b.data()));
    ASSERT_TRUE(mp3.Ape().Found());
    EXPECT_DOUBLE_EQ(mp3.Duration(), (200 * 417 + 32) / 128.0 / 1000 * 8);
}

TEST(MPEGaudio, MiddleSearchFindsFramesAfterJunk) {
    ByteBuilder b;
    // 20,000 junk bytes are far past where the first search looks, so only a second search from
    // the middle of the file can find the frames.
    b.fill(20'000, 0x33);
    mp3::frames(b, mp3::kStereo128, 417, 60);
    TMPEGaudio mp3;
    ASSERT_TRUE(mp3.parse(b.data()));
    ASSERT_TRUE(mp3.Valid());
    // 20,000 + 60 * 417 = 45,020 bytes, so the window starts at 22,510.
    const std::int64_t middle = static_cast<std::int64_t>(b.size()) / 2;
    EXPECT_EQ(mp3.WindowOffset(), middle);
    // Rounds up to the next frame boundary: (2510 + 416) / 417 = 7 frames, so the frame is at
    // 22,919, which is 409 into the window.
    const std::int64_t firstFrameAfterMiddle = 20'000 + (middle - 20'000 + 416) / 417 * 417;
    EXPECT_EQ(mp3.WindowOffset() + mp3.Frame().Position, firstFrameAfterMiddle);
}

TEST(MPEGaudio, ShortFileIsNotSearchedTwice) {
    ByteBuilder b;
    b.fill(1800, 0x33);
    // The frames start at 1800, past the 1729 limit. The file is shorter than a window, so no
    // middle search is made and parse still reports success.
    mp3::frames(b, mp3::kStereo128, 417, 3); // 3051 bytes: under a window
    TMPEGaudio mp3;
    EXPECT_TRUE(mp3.parse(b.data()));
    EXPECT_FALSE(mp3.Valid());
    EXPECT_FALSE(mp3.Frame().Found);
}

TEST(MPEGaudio, Layer1StreamIsRecognised) {
    ByteBuilder b;
    mp3::frames(b, mp3::kLayer1, 136, 400);
    TMPEGaudio mp3;
    mp3.parse(b.data());
    ASSERT_TRUE(mp3.Valid());
    EXPECT_EQ(mp3.Frame().Size, 136);
    EXPECT_EQ(mp3.LayerName(), "Layer I");
}

TEST(MPEGaudio, TooShortOrNoFrameIsNotValid) {
    TMPEGaudio mp3;
    {
        SCOPED_TRACE("two frames last 0.05 s");
        ByteBuilder b;
        mp3::frames(b, mp3::kStereo128, 417, 2);
        // Two frames are 834 bytes, about 0.052 s: the frame is found but the stream is too short
        // to be valid.
        mp3.parse(b.data());
        EXPECT_TRUE(mp3.Frame().Found);
        EXPECT_FALSE(mp3.Valid());
    }
    {
        SCOPED_TRACE("ID3v1 tag without a frame: the tag is dropped too");
        ByteBuilder b;
        b.fill(5000, 0x44).bytes(id3v1Tag("Titre", "Artiste"));
        EXPECT_TRUE(mp3.parse(b.data()));
        EXPECT_FALSE(mp3.Valid());
        // With no frame found, the ID3v1 result is cleared as well.
        EXPECT_FALSE(mp3.Id3v1().Found());
        EXPECT_EQ(mp3.Id3v1().Title(), "");
    }
    {
        SCOPED_TRACE("shorter than an ID3v1 tag: the tag readers fail");
        ByteBuilder b;
        // One 100-byte frame is shorter than the 128 bytes an ID3v1 tag needs, so parse fails.
        mp3::frames(b, mp3::kMpeg2Stereo64, 100, 1);
        EXPECT_FALSE(mp3.parse(b.data()));
        EXPECT_FALSE(mp3.Valid());
    }
    {
        SCOPED_TRACE("cleared state");
        // After Clear the name getters fall back to placeholder text rather than indexing with
        // stale or empty fields.
        mp3.Clear();
        EXPECT_EQ(mp3.SampleRate(), 0);
        EXPECT_EQ(mp3.Duration(), 0.0);
        EXPECT_EQ(mp3.VersionName(), "MPEG ?");
        EXPECT_EQ(mp3.LayerName(), "Layer ?");
        EXPECT_EQ(mp3.ChannelModeName(), "Unknown");
        EXPECT_EQ(mp3.EmphasisName(), "Unknown");
    }
}

TEST(MPEGaudio, EndSearchOfAFileShorterThanTheWindowFailsButKeepsTheFrame) {
    ByteBuilder b;
    mp3::frames(b, mp3::kStereo128, 417, 8); // 3336 bytes, 0.2 s
    TMPEGaudio mp3;
    // The end search needs a full window, so parse returns false, but the frame already found
    // keeps the stream valid.
    EXPECT_FALSE(mp3.parse(b.data()));
    EXPECT_TRUE(mp3.Valid());
}

TEST(MPEGaudio, LoadFromFile) {
    ByteBuilder b;
    mp3::frames(b, mp3::kStereo128, 417, 100);
    const support::TempFile file(b, ".mp3");
    TMPEGaudio mp3;
    EXPECT_TRUE(mp3.LoadFromFile(file.path()));
    EXPECT_TRUE(mp3.Valid());
    // A failed load leaves the reader invalid, replacing the good result of the load before.
    EXPECT_FALSE(mp3.LoadFromFile(file.path() + ".missing"));
    EXPECT_FALSE(mp3.Valid());
    // Encoder names are looked up by index, and an index outside the table gives "Unknown".
    EXPECT_EQ(TMPEGaudio::encoderName(3), "LAME");
    EXPECT_EQ(TMPEGaudio::encoderName(8), "Unknown");
}

} // namespace
} // namespace tags
