/*
 * Checks the ID3v1 reader on tags built in memory by the support fixtures, plus one temporary file
 * on disk. Each test calls parse on a byte buffer, or LoadFromFile, then compares the fields, the
 * version, the track and the genre lookup. The tag is taken from the end of the bytes, so
 * withAudio puts filler in front of it, and setBytes patches single bytes to switch between the
 * 1.0 and 1.1 layouts. Some tests reuse one reader, to show that a tagless or failed parse clears
 * what an earlier parse found.
 */
#include "tags/ID3v1.h"

#include "support/TagFixtures.h"
#include "tags/FileRange.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace support;
using tags::TID3v1;

// A file: some audio bytes, then the tag.
Bytes withAudio(const Bytes& tag) {
    // 300 filler bytes place the tag at offset 300 rather than 0, so the reader must locate it
    // from the end of the buffer.
    return cat({Bytes(300, 0xAB), tag});
}

// Overwrites consecutive bytes starting at `at`; `at` plus the number of values must stay within
// the 128-byte tag.
Bytes setBytes(Bytes tag, std::size_t at, std::initializer_list<std::uint8_t> values) {
    for (const std::uint8_t v : values)
        tag[at++] = v;
    return tag;
}

TEST(ID3v1, ReadsAllFields) {
    TID3v1 r;
    ASSERT_TRUE(r.parse(withAudio(id3v1("Title", "Artist", "Album", "1999", "A comment", 17))));
    EXPECT_TRUE(r.Found());
    EXPECT_EQ(r.VersionId(), TID3v1::kVersion10);
    EXPECT_EQ(r.Title(), "Title");
    EXPECT_EQ(r.Artist(), "Artist");
    EXPECT_EQ(r.Album(), "Album");
    EXPECT_EQ(r.Year(), "1999");
    EXPECT_EQ(r.Comment(), "A comment");
    EXPECT_EQ(r.Track(), 0);
    EXPECT_EQ(r.GenreId(), 17);
    EXPECT_EQ(TID3v1::genreName(r.GenreId()), "Rock");
}

TEST(ID3v1, VersionFromBytes125And126) {
    const std::string spaces30(30, ' ');
    struct Case {
        const char* name;
        Bytes tag;
        std::uint8_t version;
        std::uint8_t track;
        std::string comment;
    };
    // Offsets 125 and 126 are the last two bytes of the 30-byte comment field, which runs from 97
    // to 126. A zero or a space at 125 followed by a non-zero byte at 126 is read as 1.1 with that
    // byte as the track. Both zero, both spaces, a full comment, or another byte at 125 are all
    // read as 1.0 with track 0.
    const Case cases[] = {
        {"zero then track", setBytes(id3v1("t", "", "", "", "Nice"), 125, {0, 7}),
         TID3v1::kVersion11, 7, "Nice"},
        {"space padded, last byte not a space",
         setBytes(id3v1("t", "", "", "", "Hi" + spaces30), 125, {' ', 5}), TID3v1::kVersion11, 5,
         "Hi"},
        {"both zero", id3v1("t", "", "", "", "Nice"), TID3v1::kVersion10, 0, "Nice"},
        {"both spaces", id3v1("t", "", "", "", "Hi" + spaces30), TID3v1::kVersion10, 0, "Hi"},
        {"full 30-byte comment", id3v1("t", "", "", "", "abcdefghijklmnopqrstuvwxyz0123"),
         TID3v1::kVersion10, 0, "abcdefghijklmnopqrstuvwxyz0123"},
        {"28 bytes kept in 1.1",
         setBytes(id3v1("t", "", "", "", "abcdefghijklmnopqrstuvwxyz01"), 125, {0, 2}),
         TID3v1::kVersion11, 2, "abcdefghijklmnopqrstuvwxyz01"},
        {"other byte at 125", setBytes(id3v1("t", "", "", "", "Hi"), 125, {'x', 3}),
         TID3v1::kVersion10, 0, "Hi"},
    };
    for (const auto& c : cases) {
        TID3v1 r;
        ASSERT_TRUE(r.parse(c.tag)) << c.name;
        EXPECT_EQ(r.VersionId(), c.version) << c.name;
        EXPECT_EQ(r.Track(), c.track) << c.name;
        EXPECT_EQ(r.Comment(), c.comment) << c.name;
    }
}

TEST(ID3v1, FieldTexts) {
    struct Case {
        const char* name;
        std::string title;
        std::string expected;
    };
    // Texts end at the first NUL and lose trailing spaces and control bytes, but keep leading
    // spaces. Bytes decode as UTF-8 when they form valid UTF-8, and as Windows-1252 otherwise. A
    // UTF-8 sequence cut off by the 30-byte field end (26 letters, then 2 bytes for é, then 2 of a
    // 3-byte sequence) loses only the partial sequence.
    const Case cases[] = {
        {"trailing spaces", "Hello" + std::string(25, ' '), "Hello"},
        {"trailing NULs", "Hello" + std::string(25, '\0'), "Hello"},
        {"trailing controls", "Hello\x01\x1F ", "Hello"},
        {"leading spaces kept", "  Hi", "  Hi"},
        {"inner NUL ends the text", std::string("ab\0cd", 5), "ab"},
        {"Windows-1252", "Caf\xE9 \x93noir\x94", "Caf\u00E9 \u201Cnoir\u201D"},
        {"UTF-8", "Caf\xC3\xA9", "Caf\u00E9"},
        {"UTF-8 four bytes", "\xF0\x9F\x8E\xB5", "\U0001F3B5"},
        {"invalid UTF-8 is Windows-1252", "\xC3\xA9\xE9", "\u00C3\u00A9\u00E9"},
        {"ASCII only", "plain", "plain"},
        {"UTF-8 cut by the full field", "abcdefghijklmnopqrstuvwxyz\xC3\xA9\xE2\x82",
         "abcdefghijklmnopqrstuvwxyz\u00E9"},
        {"Windows-1252 ending in a lead byte", "Caf\xC3\xA9 \xE9", "Caf\u00C3\u00A9 \u00E9"},
    };
    for (const auto& c : cases) {
        TID3v1 r;
        ASSERT_TRUE(r.parse(id3v1(c.title))) << c.name;
        EXPECT_EQ(r.Title(), c.expected) << c.name;
    }
}

TEST(ID3v1, NoTagAndShortFiles) {
    TID3v1 r;
    ASSERT_TRUE(r.parse(withAudio(id3v1("x"))));
    // The same reader, reused on a file without a tag, is back to the cleared state.
    EXPECT_TRUE(r.parse(Bytes(500, 'x')));
    EXPECT_FALSE(r.Found());
    EXPECT_EQ(r.VersionId(), TID3v1::kVersion10);
    EXPECT_EQ(r.Title(), "");
    EXPECT_EQ(r.GenreId(), TID3v1::kNoGenre);

    // id3v1 returns exactly the 128-byte tag, so this buffer has no audio in front. subspan(1)
    // leaves 127 bytes, which is too short for a tag.
    EXPECT_TRUE(r.parse(id3v1("Exact")));
    EXPECT_EQ(r.Title(), "Exact");
    const Bytes tag = id3v1("Short");
    EXPECT_FALSE(r.parse(tags::ByteSpan(tag).subspan(1)));
    EXPECT_FALSE(r.Found());
    EXPECT_FALSE(r.parse(Bytes{}));
}

TEST(ID3v1, GenreNames) {
    // The first and last genre of several rows of the table, so a row out of place shows.
    const std::pair<int, std::string_view> cases[] = {
        {0, "Blues"},        {4, "Disco"},
        {5, "Funk"},         {17, "Rock"},
        {67, "Psychadelic"}, {92, "Progessive Rock"},
        {100, "Humour"},     {127, "Drum & Bass"},
        {128, "Club-House"}, {136, "Christian Gangsta Rap"},
        {146, "JPop"},       {147, "Synthpop"},
        {148, ""},           {TID3v1::kNoGenre, ""},
    };
    // 148 lies past the last entry, and it yields an empty name, as kNoGenre does.
    for (const auto& [number, name] : cases)
        EXPECT_EQ(TID3v1::genreName(static_cast<std::uint8_t>(number)), name) << number;
}

TEST(ID3v1, LoadFromFile) {
    // The process ID in the name keeps parallel runs of this binary from writing the same file.
    const auto path =
        (std::filesystem::temp_directory_path() / ("id3v1-" + std::to_string(::getpid()) + ".mp3"))
            .string();
    const Bytes file = withAudio(id3v1("On disk", "Me"));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    TID3v1 r;
    EXPECT_TRUE(r.LoadFromFile(path));
    EXPECT_EQ(r.Title(), "On disk");
    EXPECT_EQ(r.Artist(), "Me");
    // A file emptied between open and read.
    auto opened = tags::FileRange::open(path);
    ASSERT_TRUE(opened);
    // The file is truncated after the range was opened, so reading through the open range finds no
    // bytes; parse must return false and clear Found.
    std::filesystem::resize_file(path, 0);
    EXPECT_FALSE(r.parse(*opened));
    EXPECT_FALSE(r.Found());
    std::filesystem::remove(path);
    // After removal, LoadFromFile fails and must leave the cleared state, not the texts of the
    // earlier successful load.
    EXPECT_FALSE(r.LoadFromFile(path));
    EXPECT_FALSE(r.Found());
    EXPECT_EQ(r.Title(), "");
}

} // namespace
