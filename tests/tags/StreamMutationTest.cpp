// Broken and mutated stream headers: the readers must neither crash, hang nor read outside
// what they were given, whatever the bytes say. Run under AddressSanitizer and UBSan.

#include "support/AsfBuilder.h"
#include "support/MpegBuilder.h"
#include "support/Mutator.h"
#include "support/TagFixtures.h"
#include "tags/MPEGaudio.h"
#include "tags/WAVfile.h"
#include "tags/WMAfile.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace tags {
namespace {

using support::ByteBuilder;
using Bytes = std::vector<std::uint8_t>;
namespace asf = support::asf;
namespace mp3 = support::mp3;

std::vector<Bytes> mutations(const Bytes& seed, int count, std::uint32_t rngSeed) {
    std::mt19937 rng(rngSeed);
    std::vector<Bytes> out;
    for (int k = 0; k < count; ++k)
        out.push_back(support::mutate(seed, rng));
    return out;
}

Bytes wavSeed() {
    ByteBuilder b;
    b.text("RIFF").le32(1000).text("WAVE").text("fmt ").le32(18).le16(1).le16(2).le32(44100);
    b.le32(176400).le16(4).le16(16).le16(0).text("fact").le32(4).le32(4410).text("data");
    return b.le32(100).fill(100);
}

Bytes wmaSeed() {
    return asf::stereoFile({asf::contentDescription(u"Titre", u"Artiste", u"", u"Note"),
                            asf::extendedContentDescription({
                                asf::text(u"WM/AlbumTitle", u"Album"),
                                {u"WM/TrackNumber", 3, ByteBuilder().le32(4)},
                                asf::text(u"WM/Track", u"4"),
                                asf::text(u"WM/Genre", u"Jazz"),
                            })},
                           200);
}

Bytes mpegSeed() {
    namespace tf = support;
    ByteBuilder b;
    b.bytes(tf::id3v2(3, {tf::frame(3, "TIT2", tf::latin1Text("Titre"))}, 14));
    b.bytes(mp3::xingStream(20, 8340, 36, mp3::kStereo128, 417, 12));
    b.bytes(tf::ape(2000, {tf::apeItem("Title", tf::bytes("Titre"))}, true));
    return b.bytes(tf::id3v1("Titre", "Artiste"));
}

// What every reader must give, whatever the bytes: a reader that calls them valid reports a
// duration that is a number, not negative, and no longer than its header fields can say; one
// that does not reports none. The sanitizers check the reads themselves.
struct Verdict {
    bool wav, wma, mpeg; // valid
};

Verdict readAll(const Bytes& bytes) {
    // A 32-bit count of samples or bytes at one per second at least.
    constexpr double kLongestWav = 4294967296.0;
    // 64 bits of 100 ns, or the file's bits at 1 bit/s.
    constexpr double kLongestWma = 18446744073709551616.0 / 1e7;
    // A 31-bit frame count of 1152 samples at 8000 Hz; without a count, the file's bytes at
    // 8 kbit/s, the lowest rate.
    constexpr double kLongestCounted = 2147483648.0 * 1152 / 8000;
    const double longestUncounted = double(bytes.size()) * 8 / 8000;

    TWAVfile wav;
    wav.parse(bytes);
    const double wavSeconds = wav.Duration();
    if (wav.Valid()) {
        EXPECT_TRUE(std::isfinite(wavSeconds));
        EXPECT_GE(wavSeconds, 0.0);
        EXPECT_LE(wavSeconds, kLongestWav);
    } else {
        EXPECT_EQ(wavSeconds, 0.0);
    }

    TWMAfile wma;
    wma.parse(bytes);
    if (wma.Valid()) {
        EXPECT_TRUE(std::isfinite(wma.Duration()));
        EXPECT_GE(wma.Duration(), 0.0);
        EXPECT_LE(wma.Duration(), std::max(kLongestWma, double(bytes.size()) * 8));
    }

    TMPEGaudio mpeg;
    mpeg.parse(bytes);
    const double mpegSeconds = mpeg.Duration();
    if (mpeg.Valid()) {
        const bool counted = (mpeg.Vbr().Found && mpeg.Vbr().Frames > 0) ||
                             (mpeg.Info().Found && mpeg.Info().Frames > 0);
        EXPECT_TRUE(std::isfinite(mpegSeconds));
        EXPECT_GT(mpegSeconds, 0.0);
        EXPECT_LE(mpegSeconds, counted ? kLongestCounted : longestUncounted);
        EXPECT_GE(mpeg.BitRate(), 8);
        EXPECT_LE(mpeg.BitRate(), 448);
        EXPECT_GT(mpeg.SampleRate(), 0u);
    } else {
        EXPECT_TRUE(std::isfinite(mpegSeconds));
        EXPECT_GE(mpegSeconds, 0.0);
    }
    return {wav.Valid(), wma.Valid(), mpeg.Valid()};
}

TEST(StreamMutation, SeedsAreValid) {
    TWAVfile wav;
    EXPECT_TRUE(wav.parse(wavSeed()));
    EXPECT_TRUE(wav.Valid());
    TWMAfile wma;
    EXPECT_TRUE(wma.parse(wmaSeed()));
    EXPECT_TRUE(wma.Valid());
    TMPEGaudio mpeg;
    mpeg.parse(mpegSeed());
    EXPECT_TRUE(mpeg.Valid());
    EXPECT_TRUE(mpeg.Vbr().Found);
}

TEST(StreamMutation, MutatedHeadersAreReadSafely) {
    const std::pair<const char*, Bytes> seeds[] = {
        {"wav", wavSeed()}, {"wma", wmaSeed()}, {"mpeg", mpegSeed()}};
    std::uint32_t rngSeed = 1;
    for (const auto& [name, seed] : seeds) {
        SCOPED_TRACE(name);
        int variant = 0;
        int stillValid = 0;
        for (const Bytes& bytes : mutations(seed, 3000, rngSeed++)) {
            SCOPED_TRACE(variant++);
            const Verdict v = readAll(bytes);
            stillValid += v.wav || v.wma || v.mpeg;
        }
        // Most single mutations leave a header a reader still takes, so the checks above
        // are not only those of invalid files.
        EXPECT_GT(stillValid, 300);
    }
}

TEST(StreamMutation, CraftedBrokenInputs) {
    auto withLe32 = [](Bytes b, std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    const Bytes wma = wmaSeed();
    // The first object starts at 30, the content description after the two stream objects.
    const std::size_t firstObject = 30;
    const std::size_t description = firstObject + 104 + 94;
    struct Case {
        const char* name;
        Bytes bytes;
        Verdict valid; // wav, wma, mpeg
    };
    const Case cases[] = {
        {"asf object size 0", withLe32(wma, firstObject + 16, 0), {false, false, false}},
        {"asf object size past the end",
         withLe32(wma, firstObject + 16, 0xFFFFFFF0),
         {false, false, false}},
        // The count is only a hint: the objects are walked by their sizes.
        {"asf object count 2^32-1", withLe32(wma, 24, 0xFFFFFFFF), {false, true, false}},
        {"asf string length past the object",
         withLe32(wma, description + 24, 0xFFFFFFFF),
         {false, false, false}},
        {"asf descriptor count past the object",
         withLe32(wma, wma.size() - 200 - 150, 0xFFFFFFFF),
         {false, false, false}},
        {"wav fmt size overflowing its offset",
         withLe32(wavSeed(), 16, 0xFFFFFFFF),
         {false, false, false}},
        {"wav fmt size pointing past the end",
         withLe32(wavSeed(), 16, 0x7FFFFFFF),
         {false, false, false}},
        {"mpeg header in the last window bytes",
         ByteBuilder().fill(1729, 0).u8(0xFF).u8(0xE5).u8(0xE8).u8(0).fill(300).data(),
         {false, false, false}},
        // Valid, with the duration the counts allow (checked in readAll).
        {"mpeg xing counts of -1",
         mp3::xingStream(0xFFFFFFFF, 0xFFFFFFFF, 36, mp3::kStereo128, 417, 3).data(),
         {false, false, true}},
        {"mpeg just headers", Bytes(5000, 0xFF), {false, false, false}},
        {"empty", Bytes{}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = readAll(c.bytes);
        EXPECT_EQ(v.wav, c.valid.wav);
        EXPECT_EQ(v.wma, c.valid.wma);
        EXPECT_EQ(v.mpeg, c.valid.mpeg);
    }
}

} // namespace
} // namespace tags
