// The one place that says what a file is: the reader a name picks, the deck loader's order,
// and the summary each format gives (values it has, absent ones it has not).

#include "tags/AudioReaders.h"

#include "support/AsfBuilder.h"
#include "support/ByteBuilder.h"
#include "support/MpegBuilder.h"
#include "support/TagFixtures.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tags {
namespace {

using support::ByteBuilder;
using support::TempFile;

// 2 s of 44.1 kHz stereo 16-bit PCM.
std::vector<std::uint8_t> wavFile() {
    ByteBuilder b;
    b.text("RIFF").le32(36 + 352'800).text("WAVE").text("fmt ").le32(16).le16(1).le16(2);
    b.le32(44100).le32(176'400).le16(4).le16(16).text("data").le32(352'800).fill(352'800);
    return b;
}

// 100 frames at 128 kbit/s, with the tags asked for.
std::vector<std::uint8_t> mp3File(bool withId3v2, bool withId3v1) {
    ByteBuilder b;
    if (withId3v2)
        b.bytes(support::id3v2(3, {support::frame(3, "TIT2", support::latin1Text("Titre v2")),
                                   support::frame(3, "TPE1", support::latin1Text("Artiste v2"))}));
    support::mp3::frames(b, support::mp3::kStereo128, 417, 100);
    if (withId3v1)
        b.bytes(support::id3v1("Titre v1", "Artiste v1"));
    return b;
}

TEST(AudioReaders, TheExtensionPicksTheReaderInAnyCase) {
    const struct {
        const char* name;
        std::optional<TReaderKind> reader;
    } cases[] = {
        {"a.mp3", TReaderKind::Mpeg},
        {"A.MP3", TReaderKind::Mpeg},
        {"x.Wma", TReaderKind::Wma},
        {"prise.WAV", TReaderKind::Wav},
        {"/musique/soir\xc3\xa9\x65/caf\xc3\xa9.mp3", TReaderKind::Mpeg},
        {".mp3", TReaderKind::Mpeg}, // a name that is all extension, as the listing reads it
        {"a.mp3.txt", std::nullopt},
        {"a.mp33", std::nullopt},
        {"a.mp", std::nullopt},
        {"a.mp4", std::nullopt},
        {"sans extension", std::nullopt},
        {"dossier.mp3/fichier", std::nullopt}, // the folder's name is no extension
        {"", std::nullopt},
        {"a.\xef\xbd\x8dp3", std::nullopt}, // a full-width m is no ASCII letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(readerForName(c.name), c.reader) << c.name;
}

// Each format's summary holds what the format has; title, artist, VBR and bits are absent
// where it has none, so the scan can store nulls and the probe print them.
TEST(AudioReaders, EachFormatGivesItsOwnValues) {
    using Text = std::optional<std::string>;
    const struct {
        const char* what;
        TempFile file;
        TReaderKind reader;
        double duration;
        std::int64_t bitRate;
        Text title;
        Text artist;
        std::optional<bool> vbr;
        std::optional<int> bits;
    } cases[] = {
        // ID3v1 wins whenever it is there.
        {"MP3 with both tags", TempFile(mp3File(true, true), ".mp3"), TReaderKind::Mpeg,
         100 * 1152.0 / 44100, 128, "Titre v1", "Artiste v1", false, std::nullopt},
        {"MP3 with ID3v2", TempFile(mp3File(true, false), ".mp3"), TReaderKind::Mpeg,
         100 * 1152.0 / 44100, 128, "Titre v2", "Artiste v2", false, std::nullopt},
        // Read after tagged files by the same reader, it keeps nothing of them.
        {"MP3 without tags", TempFile(mp3File(false, false), ".mp3"), TReaderKind::Mpeg,
         100 * 1152.0 / 44100, 128, std::nullopt, std::nullopt, false, std::nullopt},
        // 32 000 bytes after the header at 128 kbit/s; an empty text is present: the format
        // has the field.
        {"WMA",
         TempFile(
             support::asf::stereoFile({support::asf::contentDescription(u"Valse", u"")}, 32'000),
             ".wma"),
         TReaderKind::Wma, 2.0, 128, "Valse", "", std::nullopt, std::nullopt},
        {"WAV", TempFile(wavFile(), ".WAV"), TReaderKind::Wav, 2.0, 1411, std::nullopt,
         std::nullopt, std::nullopt, 16},
    };
    TAudioReaders readers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TAudioSummary> file = readers.ReadByName(c.file.path());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->reader, c.reader);
        EXPECT_TRUE(file->loaded && file->valid);
        EXPECT_NEAR(file->duration, c.duration, 1152.0 / 44100);
        EXPECT_EQ(file->bitRate, c.bitRate);
        EXPECT_EQ(file->sampleRate, 44100);
        EXPECT_EQ(file->channels, 2);
        EXPECT_EQ(file->title, c.title);
        EXPECT_EQ(file->artist, c.artist);
        EXPECT_EQ(file->vbr, c.vbr);
        EXPECT_EQ(file->bits, c.bits);
    }
    EXPECT_EQ(readers.ReadByName(cases[0].file.path() + ".txt"), std::nullopt);
    const std::optional<TAudioSummary> missing = readers.ReadByName("/nonexistent/piste.mp3");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->loaded);
    EXPECT_FALSE(missing->valid);
}

// The deck loader ignores the name: MPEG, WMA and WAV in turn, the first valid one.
TEST(AudioReaders, FirstValidTriesTheReadersInTheDeckLoadersOrder) {
    const TempFile wavAsMp3(wavFile(), ".mp3");
    const TempFile mp3AsWav(mp3File(false, true), ".wav");
    const TempFile junk(std::vector<std::uint8_t>(5000, 0x55), ".mp3");
    const struct {
        const char* what;
        const TempFile& file;
        std::vector<TReaderKind> tried;
        std::optional<TReaderKind> chosen;
    } cases[] = {
        {"a WAV named .mp3",
         wavAsMp3,
         {TReaderKind::Mpeg, TReaderKind::Wma, TReaderKind::Wav},
         TReaderKind::Wav},
        {"an MP3 named .wav", mp3AsWav, {TReaderKind::Mpeg}, TReaderKind::Mpeg},
        {"no audio", junk, {TReaderKind::Mpeg, TReaderKind::Wma, TReaderKind::Wav}, std::nullopt},
    };
    TAudioReaders readers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TReaderKind> tried;
        const std::optional<TAudioSummary> file = readers.ReadFirstValid(
            c.file.path(), [&tried](const TAudioSummary& s) { tried.push_back(s.reader); });
        EXPECT_EQ(tried, c.tried);
        ASSERT_EQ(file.has_value(), c.chosen.has_value());
        if (file) {
            EXPECT_EQ(file->reader, *c.chosen);
            EXPECT_TRUE(file->valid);
        }
    }
    // By name, the WAV named .mp3 is an MPEG file that is not valid.
    const std::optional<TAudioSummary> byName = readers.ReadByName(wavAsMp3.path());
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->reader, TReaderKind::Mpeg);
    EXPECT_FALSE(byName->valid);
}

} // namespace
} // namespace tags
