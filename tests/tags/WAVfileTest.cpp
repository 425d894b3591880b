/*
 * Checks how TWAVfile reads byte buffers built with ByteBuilder: canonical headers, fact chunks,
 * other chunks after "fmt ", malformed or truncated files, and layouts that real writers leave.
 * riffStart and canonical assemble headers from a Format. Each test parses the bytes, then checks
 * parse's return, Valid, the reported fields and Duration. When header sizes disagree with the
 * buffer, the tests expect the reported sizes and the duration to be bounded by the bytes actually
 * given.
 */
#include "tags/WAVfile.h"

#include "support/ByteBuilder.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

namespace tags {
namespace {

using support::ByteBuilder;

// Defaults to PCM tag 1, stereo, 44100 Hz and 16 bits. riffStart derives block align and byte rate
// from these fields.
struct Format {
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bits = 16;
};

// "RIFF", size, "WAVE", then a "fmt " chunk of fmtSize bytes (16 canonical, more adds zeros).
ByteBuilder riffStart(std::uint32_t riffSize, const Format& f, std::uint32_t fmtSize = 16) {
    // With the defaults, align is 2 channels * (16 / 8) = 4, and the byte rate written below is
    // 44100 * 4 = 176 400. Bits that are not a multiple of 8 are truncated by the division.
    const std::uint16_t align = f.channels * (f.bits / 8);
    ByteBuilder b;
    b.text("RIFF").le32(riffSize).text("WAVE").text("fmt ").le32(fmtSize);
    b.le16(f.tag).le16(f.channels).le32(f.sampleRate).le32(f.sampleRate * align).le16(align);
    b.le16(f.bits);
    // A fmtSize below 16 adds nothing, so the declared chunk size then disagrees with the 16 bytes
    // of fields that were written.
    b.fill(fmtSize > 16 ? fmtSize - 16 : 0);
    return b;
}

// A canonical file holding all the audio its RIFF size announces (64 bytes when that is
// less than a header).
ByteBuilder canonical(std::uint32_t riffSize, const Format& f = {}) {
    // The data size riffSize - 36 is unsigned, so it wraps below 36: canonical(20) declares 4 294
    // 967 280 data bytes but holds only 64.
    return riffStart(riffSize, f)
        .text("data")
        .le32(riffSize - 36)
        .fill(riffSize >= 36 ? riffSize - 36 : 64);
}

// Returns the first n bytes; n must not exceed the buffer's size.
std::vector<std::uint8_t> cut(const std::vector<std::uint8_t>& b, std::size_t n) {
    return {b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)};
}

// 1 764 036 - 36 = 1 764 000 data bytes, and 1 764 000 / 176 400 = 10 s. FileSize is the RIFF size
// + 8, and the header is 12 + 24 + 8 = 44 bytes.
TEST(WAVfile, CanonicalHeaderGivesDurationFromRiffSize) {
    TWAVfile wav;
    ASSERT_TRUE(wav.parse(canonical(1'764'036).data()));
    EXPECT_TRUE(wav.Valid());
    EXPECT_EQ(wav.FormatTag(), 1);
    EXPECT_EQ(wav.Channels(), 2);
    EXPECT_EQ(wav.SampleRate(), 44100u);
    EXPECT_EQ(wav.BytesPerSecond(), 176'400u);
    EXPECT_EQ(wav.BlockAlign(), 4);
    EXPECT_EQ(wav.BitsPerSample(), 16);
    EXPECT_EQ(wav.SampleCount(), 0);
    EXPECT_EQ(wav.HeaderSize(), 44);
    EXPECT_EQ(wav.FileSize(), 1'764'044u);
    EXPECT_DOUBLE_EQ(wav.Duration(), 10.0);
    EXPECT_EQ(wav.ChannelModeName(), "Stereo");
}

// The header is 12 + 26 (fmt of 18) + 12 (fact) + 8 (data header) = 58 bytes. 441 000 samples /
// 44100 Hz gives 10 s, even though the RIFF size is 999 and no audio follows.
TEST(WAVfile, FactChunkSampleCountTakesPrecedence) {
    const ByteBuilder b = riffStart(999, {}, 18).text("fact").le32(4).le32(441'000).text("data");
    TWAVfile wav;
    ASSERT_TRUE(wav.parse(b.data()));
    EXPECT_TRUE(wav.Valid());
    EXPECT_EQ(wav.SampleCount(), 441'000);
    EXPECT_EQ(wav.HeaderSize(), 58);
    EXPECT_DOUBLE_EQ(wav.Duration(), 10.0);
}

// Writers often put a "LIST" chunk after "fmt "; its first bytes are no sample count, and the
// audio starts after it.
TEST(WAVfile, ChunkOtherThanFactAfterFmtGivesNoSampleCount) {
    // The 26 extra bytes are the LIST chunk (8 + 18). The header becomes 12 + 24 + 26 + 8 = 70
    // bytes, and the chunk's payload must not be taken as a sample count.
    const std::uint32_t riffSize = 1'764'036 + 26;
    const ByteBuilder b = riffStart(riffSize, {})
                              .text("LIST")
                              .le32(18)
                              .text("INFOISFT")
                              .le32(6)
                              .text(std::string_view("Lavf\0\0", 6))
                              .text("data")
                              .le32(1'764'000)
                              .fill(1'764'000);
    TWAVfile wav;
    ASSERT_TRUE(wav.parse(b.data()));
    EXPECT_TRUE(wav.Valid());
    EXPECT_EQ(wav.SampleCount(), 0);
    EXPECT_EQ(wav.HeaderSize(), 70);
    EXPECT_NEAR(wav.Duration(), 10.0, 0.001);
}

// result is parse's return and valid is Valid(). parse can succeed on a file that is not valid
// (six channels, RIFX), and it returns false only for empty or truncated headers.
TEST(WAVfile, ValidityAndSizeCases) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool result;
        bool valid;
        double duration;
    };
    ByteBuilder notRiff = canonical(1000);
    notRiff.putLe32At(0, 0x58464952); // "RIFX"
    ByteBuilder notWave = canonical(1000);
    notWave.putLe32At(8, 0x49564120); // " AVI"
    const std::vector<Case> cases = {
        {"mono", canonical(88'236, {1, 1, 44100, 16}), true, true, 1.0},
        {"six channels", canonical(1000, {1, 6, 48000, 16}), true, false, 0.0},
        {"no channels", canonical(1000, {1, 0, 48000, 16}), true, false, 0.0},
        {"float format tag", canonical(352'836, {3, 2, 44100, 32}), true, true, 1.0},
        {"RIFF size below header", canonical(20), true, true, 0.0},
        {"not RIFF", notRiff, true, false, 0.0},
        {"not WAVE", notWave, true, false, 0.0},
        {"39 bytes", cut(canonical(1000), 39), false, false, 0.0},
        {"fmt 18 cut before the sample count", riffStart(1000, {}, 18).text("fact").le32(4), false,
         false, 0.0},
        {"fmt size overflowing its offset",
         riffStart(1000, {}, 16).putLe32At(16, 0xFFFFFFF0).fill(8), false, false, 0.0},
        {"empty", {}, false, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWAVfile wav;
        EXPECT_EQ(wav.parse(c.bytes), c.result);
        EXPECT_EQ(wav.Valid(), c.valid);
        EXPECT_DOUBLE_EQ(wav.Duration(), c.duration);
    }
}

// Files as writers leave them: sizes a writer to a pipe could not go back to fill in, files cut
// short, chunks before "fmt " and tags after "data". 0.5 s of 16-bit stereo at 44100 Hz unless
// said otherwise.
TEST(WAVfile, RealWorldLayouts) {
    // 0.5 s of audio at 176 400 bytes/s.
    constexpr std::uint32_t kAudio = 88'200;
    const auto list = [](ByteBuilder& b) -> ByteBuilder& {
        return b.text("LIST")
            .le32(26)
            .text("INFOISFT")
            .le32(14)
            .text(std::string_view("Lavf59.27.100\0", 14));
    };
    const auto fmtAndAudio = [](ByteBuilder& b, std::uint32_t dataSize,
                                std::uint32_t audio) -> ByteBuilder& {
        b.text("fmt ").le32(16).le16(1).le16(2).le32(44100).le32(176'400).le16(4).le16(16);
        return b.text("data").le32(dataSize).fill(audio, 0x11);
    };
    struct Case {
        const char* what;
        ByteBuilder bytes;
        double duration;
    };
    std::vector<Case> cases;
    {
        // Both sizes are unfilled, so the 0.5 s is expected from the audio bytes actually present.
        ByteBuilder b = riffStart(0xFFFFFFFF, {});
        list(b).text("data").le32(0xFFFFFFFF).fill(kAudio, 0x11);
        cases.push_back({"written to a pipe: both sizes 0xFFFFFFFF", b, 0.5});
    }
    {
        ByteBuilder b = riffStart(0, {});
        b.text("data").le32(0).fill(kAudio, 0x11);
        cases.push_back({"written to a pipe: both sizes 0", b, 0.5});
    }
    {
        // Unlike the previous case, the RIFF size here agrees with the file, so the data chunk's
        // size of 0 is taken as given and the duration is 0.
        ByteBuilder b = riffStart(36 + kAudio, {});
        b.text("data").le32(0).fill(kAudio, 0x11);
        cases.push_back({"empty data chunk in a file whose RIFF size counts it so", b, 0.0});
    }
    {
        // Both declared sizes reach far past the buffer, and the duration is expected from the 88
        // 200 bytes present.
        ByteBuilder b = riffStart(0x7FFFFFF0, {});
        b.text("data").le32(0x7FFFFFCC).fill(kAudio, 0x11);
        cases.push_back({"sizes far beyond the file", b, 0.5});
    }
    {
        ByteBuilder b = riffStart(36 + 2 * kAudio, {});
        b.text("data").le32(2 * kAudio).fill(kAudio, 0x11);
        cases.push_back({"recording cut off halfway", b, 0.5});
    }
    {
        ByteBuilder b;
        // The RIFF size is "WAVE" (4) + JUNK header (8) + 28 + fmt chunk (24) + data header (8) +
        // audio.
        b.text("RIFF").le32(4 + 8 + 28 + 24 + 8 + kAudio).text("WAVE");
        b.text("JUNK").le32(28).fill(28);
        fmtAndAudio(b, kAudio, kAudio);
        cases.push_back({"JUNK before fmt", b, 0.5});
    }
    {
        ByteBuilder b;
        b.text("RIFF").le32(4 + 8 + 603 + 1 + 24 + 8 + kAudio).text("WAVE");
        // A 603-byte chunk is followed by a pad byte to keep chunks at even offsets. The reader
        // has to skip that pad to find "fmt ".
        b.text("bext").le32(603).fill(603, 0x20).u8(0); // odd size, then the pad byte
        fmtAndAudio(b, kAudio, kAudio);
        cases.push_back({"odd-sized chunk before fmt", b, 0.5});
    }
    {
        ByteBuilder b = riffStart(0, {});
        list(b).text("data").le32(kAudio).fill(kAudio, 0x11);
        b.text("id3 ").le32(4000).text("ID3").fill(3997);
        list(b);
        // Sets the RIFF size to the real length minus 8 once every chunk has been appended.
        b.putLe32At(4, static_cast<std::uint32_t>(b.size() - 8));
        cases.push_back({"ID3 and LIST chunks after data", b, 0.5});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWAVfile wav;
        ASSERT_TRUE(wav.parse(c.bytes.data()));
        ASSERT_TRUE(wav.Valid());
        EXPECT_DOUBLE_EQ(wav.Duration(), c.duration);
        // Whatever the header says, FileSize and header plus data must stay within the buffer. The
        // sum is taken in 64 bits so it cannot wrap.
        EXPECT_LE(wav.FileSize(), c.bytes.size());
        EXPECT_LE(std::uint64_t{wav.HeaderSize()} + wav.DataSize(), c.bytes.size());
    }
}

TEST(WAVfile, HeaderSizeIsCutToFileSize) {
    TWAVfile wav;
    // The buffer holds 108 bytes (44 header + 64 fill), but FileSize is 20 + 8 = 28, and the
    // 44-byte header is cut down to that.
    ASSERT_TRUE(wav.parse(canonical(20).data()));
    EXPECT_EQ(wav.FileSize(), 28u);
    EXPECT_EQ(wav.HeaderSize(), 28);
}

// A failed load must reset the fields from the earlier successful one: Valid goes false and
// SampleRate goes to 0.
TEST(WAVfile, LoadFromFileReadsTheHeaderAndClearsOnFailure) {
    const support::TempFile file(canonical(1'764'036), ".wav");
    TWAVfile wav;
    EXPECT_TRUE(wav.LoadFromFile(file.path()));
    EXPECT_DOUBLE_EQ(wav.Duration(), 10.0);
    EXPECT_FALSE(wav.LoadFromFile(file.path() + ".missing"));
    EXPECT_FALSE(wav.Valid());
    EXPECT_EQ(wav.SampleRate(), 0u);
}

} // namespace
} // namespace tags
