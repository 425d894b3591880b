/*
 * Checks TWMAfile on ASF files assembled by the asf builders. It covers the stream values and the
 * bit rate and duration derived from them, the text fields from the content description and
 * extended content description objects, validity limits, the choice of the first audio stream,
 * UTF-8 conversion and broken headers. Many cases measure the header with asf::file first, then
 * pad the file to exactly 1 200 000 bytes so durations from file size come out round. parse's
 * return and Valid are checked apart: broken headers make parse return false, while out-of-range
 * stream values only make Valid false.
 */
#include "tags/WMAfile.h"

#include "support/AsfBuilder.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

namespace tags {
namespace {

namespace asf = support::asf;
using support::ByteBuilder;

TEST(WMAfile, StreamValuesAndFormulas) {
    std::vector<std::vector<std::uint8_t>> objects = {asf::fileProperties(96'000),
                                                      asf::streamProperties(2, 44100, 16000)};
    // The header is measured first so the padding brings the total to exactly 1 200 000 bytes.
    const std::size_t headerBytes = asf::file(objects).size();
    TWMAfile wma;
    ASSERT_TRUE(wma.parse(asf::file(objects, 1'200'000 - headerBytes)));
    EXPECT_TRUE(wma.Valid());
    EXPECT_EQ(wma.FileSize(), 1'200'000);
    EXPECT_EQ(wma.Channels(), 2);
    EXPECT_EQ(wma.ChannelModeName(), "Stereo");
    EXPECT_EQ(wma.SampleRate(), 44100);
    // A byte rate of 16 000 * 8 gives 128 kbit/s. With no play time, the duration is 1 200 000 * 8
    // / 96 000 = 100 s, from the file's maximum bit rate.
    EXPECT_EQ(wma.BitRate(), 128);
    EXPECT_DOUBLE_EQ(wma.Duration(), 100.0);
}

TEST(WMAfile, DurationIsThePlayTimeLessThePrerollWhenTheFileGivesIt) {
    struct Case {
        std::uint64_t playDuration; // 100 ns
        std::uint64_t preroll;      // ms
        double duration;
    };
    // 1 200 000 bytes at 96 kbit/s: 100 s by length when the play time is missing or
    // not longer than the preroll.
    const Case cases[] = {
        {63'250'000'000, 3'000, 6'322.0},
        {12'345'678, 0, 1.2345678},
        {0, 0, 100.0},
        {30'000'000, 3'000, 100.0},
        {~std::uint64_t{0}, ~std::uint64_t{0}, 100.0},
    };
    // One object is reused across the cases, so each parse must replace every value left by the
    // one before.
    TWMAfile wma;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playDuration);
        std::vector<std::vector<std::uint8_t>> objects = {
            asf::fileProperties(96'000, c.playDuration, c.preroll),
            asf::streamProperties(2, 44100, 16000)};
        const std::size_t headerBytes = asf::file(objects).size();
        ASSERT_TRUE(wma.parse(asf::file(objects, 1'200'000 - headerBytes)));
        ASSERT_TRUE(wma.Valid());
        EXPECT_NEAR(wma.Duration(), c.duration, 1e-9);
    }
}

TEST(WMAfile, ContentDescriptionGivesTitleArtistComment) {
    TWMAfile wma;
    // The leading and trailing spaces of the title are trimmed, and the fourth string is expected
    // back as Comment.
    ASSERT_TRUE(wma.parse(asf::stereoFile(
        {asf::contentDescription(u" Ma chanson ", u"L\u00e9a", u"(c)", u"Bonne", u"PG")})));
    ASSERT_TRUE(wma.Valid());
    EXPECT_EQ(wma.Title(), "Ma chanson");
    EXPECT_EQ(wma.Artist(), "L\u00e9a");
    EXPECT_EQ(wma.Comment(), "Bonne");
}

TEST(WMAfile, ExtendedDescriptorsFillTheirSlots) {
    // Names match regardless of case and surrounding spaces (" wm/year "). The track text " 7 " is
    // trimmed to 7, WM/Description fills Comment, and WM/Composer has no slot.
    const auto ecd = asf::extendedContentDescription({
        asf::text(u"WM/AlbumTitle", u"Album"),
        asf::text(u" wm/year ", u"2004"),
        asf::text(u"WM/Genre", u"Jazz"),
        asf::text(u"WM/Track", u" 7 "),
        asf::text(u"WM/Description", u"Note"),
        asf::text(u"WM/Composer", u"Ignored"),
    });
    TWMAfile wma;
    ASSERT_TRUE(wma.parse(asf::stereoFile({ecd})));
    ASSERT_TRUE(wma.Valid());
    EXPECT_EQ(wma.Album(), "Album");
    EXPECT_EQ(wma.Year(), "2004");
    EXPECT_EQ(wma.Genre(), "Jazz");
    EXPECT_EQ(wma.Track(), 7);
    EXPECT_EQ(wma.Comment(), "Note");
}

// Whichever description object comes later in the header overwrites the values the earlier one
// set.
TEST(WMAfile, LaterDescriptionObjectWins) {
    const auto cd = asf::contentDescription(u"From CD", u"CD artist");
    const auto ecd = asf::extendedContentDescription(
        {asf::text(u"WM/TITLE", u"From ECD"), asf::text(u"WM/AUTHOR", u"ECD artist")});
    TWMAfile wma;
    ASSERT_TRUE(wma.parse(asf::stereoFile({cd, ecd})));
    EXPECT_EQ(wma.Title(), "From ECD");
    EXPECT_EQ(wma.Artist(), "ECD artist");
    ASSERT_TRUE(wma.parse(asf::stereoFile({ecd, cd})));
    EXPECT_EQ(wma.Title(), "From CD");
    EXPECT_EQ(wma.Artist(), "CD artist");
}

TEST(WMAfile, NonStringDescriptorIsSkippedAndTheNextOneRead) {
    // A 32-bit track value of type 3 leaves Track at 0, because only string descriptors are read.
    // The 300-byte type 1 value is skipped by its length, so the next descriptor is still found.
    const auto ecd = asf::extendedContentDescription({
        {u"WM/TRACK", 3, ByteBuilder().le32(5)},
        {u"WM/Picture", 1, std::vector<std::uint8_t>(300, 0xAB)},
        asf::text(u"WM/AlbumTitle", u"After"),
    });
    TWMAfile wma;
    ASSERT_TRUE(wma.parse(asf::stereoFile({ecd})));
    EXPECT_EQ(wma.Track(), 0);
    EXPECT_EQ(wma.Album(), "After");
}

// "A3" gives 0 as a whole; no leading or trailing digit is taken.
TEST(WMAfile, TrackThatIsNoNumberIsZero) {
    TWMAfile wma;
    ASSERT_TRUE(wma.parse(
        asf::stereoFile({asf::extendedContentDescription({asf::text(u"WM/Track", u"A3")})})));
    EXPECT_EQ(wma.Track(), 0);
}

// 300 code units are cut to 250, and the artist and the next object are still read after the cut.
TEST(WMAfile, LongStringKeeps250UnitsAndTheWalkGoesOn) {
    const std::u16string longTitle(300, u'x');
    TWMAfile wma;
    ASSERT_TRUE(wma.parse(
        asf::stereoFile({asf::contentDescription(longTitle, u"Artist"),
                         asf::extendedContentDescription({asf::text(u"WM/Genre", u"Rock")})})));
    EXPECT_EQ(wma.Title(), std::string(250, 'x'));
    EXPECT_EQ(wma.Artist(), "Artist");
    EXPECT_EQ(wma.Genre(), "Rock");
}

// The limits are 1–2 channels, 8000–96 000 Hz, and a byte rate of 1–40 000 (40 000 * 8 = 320
// kbit/s). The file's maximum bit rate is not judged. A file that fails sets SampleRate and
// Duration to 0.
TEST(WMAfile, ValidityTest) {
    struct Case {
        const char* what;
        std::uint32_t maxBitRate;
        std::uint16_t channels;
        std::uint32_t sampleRate;
        std::uint32_t byteRate;
        bool valid;
    };
    const Case cases[] = {
        {"stereo", 128'000, 2, 44100, 16000, true},
        {"mono", 64'000, 1, 22050, 8000, true},
        {"six channels", 128'000, 6, 44100, 16000, false},
        {"no channels", 128'000, 0, 44100, 16000, false},
        // The audio stream's rate is judged, not the file's maximum, which counts every stream.
        {"no maximum bit rate", 0, 2, 44100, 16000, true},
        {"maximum bit rate 320001", 320'001, 2, 44100, 16000, true},
        {"8000 Hz", 128'000, 2, 8000, 16000, true},
        {"7999 Hz", 128'000, 2, 7999, 16000, false},
        {"96000 Hz", 128'000, 2, 96000, 16000, true},
        {"96001 Hz", 128'000, 2, 96001, 16000, false},
        {"no byte rate", 128'000, 2, 44100, 0, false},
        {"byte rate 40000", 128'000, 2, 44100, 40000, true},
        {"byte rate 40001", 128'000, 2, 44100, 40001, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWMAfile wma;
        // Every case parses; only Valid differs between them.
        EXPECT_TRUE(
            wma.parse(asf::file({asf::fileProperties(c.maxBitRate),
                                 asf::streamProperties(c.channels, c.sampleRate, c.byteRate)})));
        EXPECT_EQ(wma.Valid(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(wma.SampleRate(), 0);
            EXPECT_EQ(wma.Duration(), 0.0);
        }
    }
}

// A cover picture is a second stream, a video one; files may also carry several audio streams.
TEST(WMAfile, StreamValuesComeFromTheFirstAudioStream) {
    // Values come from the first stream whose media type is audio. A stream marked as video does
    // not count, even if it carries audio fields.
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint8_t>> streams;
        // One way this line differs from the others: the file's opening comment sits above the
        // includes, which carry no number, so the overview goes on the first include line instead.
        bool valid;
        int channels;
        int sampleRate;
    };
    const Case cases[] = {
        {"picture after the audio",
         {asf::streamProperties(2, 44100, 16000), asf::pictureStream()},
         true,
         2,
         44100},
        {"picture before the audio",
         {asf::pictureStream(), asf::streamProperties(1, 22050, 4000)},
         true,
         1,
         22050},
        {"two audio streams",
         {asf::streamProperties(1, 32000, 4000), asf::streamProperties(2, 48000, 24000)},
         true,
         1,
         32000},
        {"picture only", {asf::pictureStream()}, false, 0, 0},
        {"audio fields in a stream of another type",
         {asf::streamProperties(2, 44100, 16000, asf::kVideoMediaId)},
         false,
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<std::uint8_t>> objects = {asf::fileProperties(128'000)};
        objects.insert(objects.end(), c.streams.begin(), c.streams.end());
        TWMAfile wma;
        EXPECT_TRUE(wma.parse(asf::file(objects)));
        EXPECT_EQ(wma.Valid(), c.valid);
        EXPECT_EQ(wma.Channels(), c.channels);
        EXPECT_EQ(wma.SampleRate(), c.sampleRate);
    }
}

// A muxer counts a cover picture's stream in the file's maximum bit rate: 128 kbit/s of audio
// and a picture give 328 000 bit/s. The audio stream's own rate is what is judged; the maximum
// still gives the duration of a file that has no play time.
TEST(WMAfile, BitRateIsJudgedOnTheAudioStream) {
    // BitRate is the audio byte rate * 8 / 1000: 16 000 → 128, 40 000 → 320, 12 000 → 96. Without
    // a play time, the duration is size * 8 / maximum, or uses the audio rate when the maximum is
    // 0: 1 200 000 * 8 / 96 000 = 100 s.
    struct Case {
        const char* what;
        std::uint32_t maxBitRate;
        std::vector<std::vector<std::uint8_t>> streams;
        bool valid;
        int bitRate;
        double duration; // 1 200 000 bytes, no play time
    };
    const Case cases[] = {
        {"128 kbit/s with a picture",
         328'000,
         {asf::streamProperties(2, 44100, 16000), asf::pictureStream()},
         true,
         128,
         1'200'000 * 8.0 / 328'000},
        {"320 kbit/s with a picture",
         520'000,
         {asf::pictureStream(), asf::streamProperties(2, 48000, 40000)},
         true,
         320,
         1'200'000 * 8.0 / 520'000},
        {"no maximum: the audio stream's rate gives the duration",
         0,
         {asf::streamProperties(2, 44100, 12000)},
         true,
         96,
         100.0},
        {"audio above 320 kbit/s under a lower maximum",
         128'000,
         {asf::streamProperties(2, 44100, 40001)},
         false,
         0,
         0.0},
        {"a picture alone, whatever the maximum", 128'000, {asf::pictureStream()}, false, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<std::uint8_t>> objects = {asf::fileProperties(c.maxBitRate)};
        objects.insert(objects.end(), c.streams.begin(), c.streams.end());
        const std::size_t headerBytes = asf::file(objects).size();
        TWMAfile wma;
        ASSERT_TRUE(wma.parse(asf::file(objects, 1'200'000 - headerBytes)));
        EXPECT_EQ(wma.Valid(), c.valid);
        EXPECT_EQ(wma.BitRate(), c.bitRate);
        EXPECT_NEAR(wma.Duration(), c.duration, 1e-9);
    }
}

// Texts are UTF-8 like those of the other readers, characters outside the 16-bit range included;
// a cut that would split such a character drops it whole.
TEST(WMAfile, TextsAreUtf8) {
    // 249 units plus one surrogate pair make 251. Cutting at 250 would split the pair, so the
    // character is dropped and 249 'a' remain.
    std::u16string cut(249, u'a');
    cut += u"\U0001F3B5";
    TWMAfile wma;
    ASSERT_TRUE(wma.parse(asf::stereoFile(
        {asf::contentDescription(u"\u00c9t\u00e9 \U0001F3B5", cut),
         asf::extendedContentDescription({asf::text(u"WM/AlbumTitle", u"\u65e5\u672c")})})));
    EXPECT_EQ(wma.Title(), "\xc3\x89t\xc3\xa9 \xf0\x9f\x8e\xb5");
    EXPECT_EQ(wma.Artist(), std::string(249, 'a'));
    EXPECT_EQ(wma.Album(), "\xe6\x97\xa5\xe6\x9c\xac");
}

TEST(WMAfile, BrokenHeaders) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool result;
    };
    // The lambda takes a copy, so the good file stays whole for the other cases.
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(n);
        return b;
    };
    const auto good = asf::stereoFile({asf::contentDescription(u"T", u"A")});
    // Zeroes the 8-byte size of the first object at 30 + 16. The walk then stops, so parse
    // succeeds but nothing valid is found.
    auto zeroSize = good;
    // The first object (file properties) starts at 30; its size follows its identifier.
    for (int k = 0; k < 8; ++k)
        zeroSize[30 + 16 + k] = 0;
    auto manyObjects = good;
    // Bytes 24 to 27 hold the header's object count. With 0xFFFFFFFF, the walk runs into the end
    // of the file and parse returns false.
    manyObjects[24] = manyObjects[25] = manyObjects[26] = manyObjects[27] = 0xFF;
    // 64 bytes without the ASF identifier still make parse return true, while empty and cut inputs
    // return false. Every case must leave Valid false and Title empty.
    const Case cases[] = {
        {"not ASF", std::vector<std::uint8_t>(64, 0x41), true},
        {"empty", {}, false},
        {"identifier only", cut(good, 16), false},
        {"cut inside the stream properties", cut(good, 30 + 104 + 60), false},
        {"cut inside a string", cut(good, good.size() - 3), false},
        {"object size 0 ends the walk", zeroSize, true},
        {"object count 2^32-1 runs into the end of the file", manyObjects, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWMAfile wma;
        EXPECT_EQ(wma.parse(c.bytes), c.result);
        EXPECT_FALSE(wma.Valid());
        EXPECT_TRUE(wma.Title().empty());
    }
}

TEST(WMAfile, LoadFromFile) {
    const support::TempFile file(asf::stereoFile({asf::contentDescription(u"Titre", u"Artiste")}),
                                 ".wma");
    TWMAfile wma;
    EXPECT_TRUE(wma.LoadFromFile(file.path()));
    EXPECT_TRUE(wma.Valid());
    EXPECT_EQ(wma.Title(), "Titre");
    // A failed load clears the validity and the title kept from the successful one.
    EXPECT_FALSE(wma.LoadFromFile(file.path() + ".missing"));
    EXPECT_FALSE(wma.Valid());
    EXPECT_TRUE(wma.Title().empty());
}

} // namespace
} // namespace tags
