/*
 * Checks the ID3v2 reader on tags built in memory with the fixture helpers id3v2, frame and the
 * text builders, mostly followed by filler bytes. Most tests go through runCases. It parses each
 * case with a fresh reader and compares one text accessor, chosen through a member-function
 * pointer, with the expected string. The other tests check the header itself: its size, the
 * footer, the extended header, unknown versions, and the AllTagsSize walk over tags placed back to
 * back. Together the cases fix the text encodings, the fallbacks between frames and the limits the
 * reader puts on frame sizes.
 */
#include "tags/ID3v2.h"

#include "support/TagFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace support;
using tags::TID3v2;
using Field = const std::string& (TID3v2::*)() const;

// A file: the tag, then some audio bytes.
Bytes file(const Bytes& tag) {
    // Appends 200 filler bytes, so in these tests the tag never reaches the end of the buffer.
    return cat({tag, Bytes(200, 0xFF)});
}

struct TextCase {
    const char* name;
    Bytes tag;
    Field field;
    std::string expected;
};

// A new reader per case keeps one case's frames out of the next. Because ASSERT returns from this
// void function, the first case that fails to parse ends the run, with its name in the message.
void runCases(std::initializer_list<TextCase> cases) {
    for (const auto& c : cases) {
        TID3v2 r;
        ASSERT_TRUE(r.parse(file(c.tag))) << c.name;
        EXPECT_TRUE(r.Found()) << c.name;
        EXPECT_EQ((r.*c.field)(), c.expected) << c.name;
    }
}

TEST(ID3v2, TextEncodings) {
    // The first byte of each text frame selects the encoding. 8-bit text is read as Windows-1252,
    // so 0x80 becomes U+20AC. UTF-16 follows its byte-order mark, and still reads "Hello" without
    // one. UTF-8 is accepted only in 2.4 tags, and an unknown encoding byte leaves the field
    // empty. Spaces and control bytes are trimmed from both ends.
    runCases({
        {"8-bit", id3v2(3, {frame(3, "TIT2", latin1Text("Hello"))}), &TID3v2::Title, "Hello"},
        {"8-bit is Windows-1252", id3v2(3, {frame(3, "TIT2", latin1Text("\x80 \xE9"))}),
         &TID3v2::Title, "\u20AC \u00E9"},
        {"UTF-16 FF FE", id3v2(3, {frame(3, "TIT2", utf16Text(u"Hello"))}), &TID3v2::Title,
         "Hello"},
        {"UTF-16 FE FF is big-endian",
         id3v2(3, {frame(3, "TIT2", utf16Text(u"Hello", Bom::BigEndian))}), &TID3v2::Title,
         "Hello"},
        {"UTF-16 without mark", id3v2(3, {frame(3, "TIT2", utf16Text(u"Hello", Bom::None))}),
         &TID3v2::Title, "Hello"},
        {"UTF-16 keeps U+00FF and U+01FF",
         id3v2(3, {frame(3, "TIT2", utf16Text(u"\u00FFa\u01FF"))}), &TID3v2::Title,
         "\u00FFa\u01FF"},
        {"UTF-16 accented", id3v2(3, {frame(3, "TIT2", utf16Text(u"\u00C9t\u00E9"))}),
         &TID3v2::Title, "\u00C9t\u00E9"},
        {"UTF-16 surrounded by spaces", id3v2(3, {frame(3, "TIT2", utf16Text(u"  Hi  "))}),
         &TID3v2::Title, "Hi"},
        {"2.4 UTF-8", id3v2(4, {frame(4, "TIT2", utf8Text("\xC3\x89t\xC3\xA9"))}), &TID3v2::Title,
         "\u00C9t\u00E9"},
        {"2.4 UTF-16BE",
         id3v2(4, {frame(4, "TIT2", cat({{2}, utf16Chars(u"Hi", Bom::None, true)}))}),
         &TID3v2::Title, "Hi"},
        {"2.3 UTF-8 not kept", id3v2(3, {frame(3, "TIT2", utf8Text("Hi"))}), &TID3v2::Title, ""},
        {"unknown encoding not kept", id3v2(4, {frame(4, "TIT2", cat({{5}, bytes("Hi")}))}),
         &TID3v2::Title, ""},
        {"leading and trailing controls removed",
         id3v2(3, {frame(3, "TIT2", latin1Text(std::string("\x01 Hi \0\0", 7)))}), &TID3v2::Title,
         "Hi"},
    });
}

TEST(ID3v2, FieldsAndFallbacks) {
    // A fallback frame is used only when the main one is missing: TIT2 beats TIT1 and TPE1 beats
    // TOPE whatever their order, and TYER beats TDRC, whose first four characters give the year.
    // The genre is the text after the last closing parenthesis, empty when only numbers are given.
    // A repeated frame replaces the earlier one.
    runCases({
        {"TIT1 alone", id3v2(3, {frame(3, "TIT1", latin1Text("Group"))}), &TID3v2::Title, "Group"},
        {"TIT2 wins over TIT1",
         id3v2(3, {frame(3, "TIT2", latin1Text("Main")), frame(3, "TIT1", latin1Text("Group"))}),
         &TID3v2::Title, "Main"},
        {"TOPE alone", id3v2(3, {frame(3, "TOPE", latin1Text("Orig"))}), &TID3v2::Artist, "Orig"},
        {"TPE1 wins",
         id3v2(3, {frame(3, "TOPE", latin1Text("Orig")), frame(3, "TPE1", latin1Text("Art"))}),
         &TID3v2::Artist, "Art"},
        {"TOAL alone", id3v2(3, {frame(3, "TOAL", latin1Text("Old"))}), &TID3v2::Album, "Old"},
        {"TALB", id3v2(3, {frame(3, "TALB", latin1Text("New"))}), &TID3v2::Album, "New"},
        {"genre after number", id3v2(3, {frame(3, "TCON", latin1Text("(17)Rock"))}), &TID3v2::Genre,
         "Rock"},
        {"genre number only", id3v2(3, {frame(3, "TCON", latin1Text("(17)"))}), &TID3v2::Genre, ""},
        {"genre text", id3v2(3, {frame(3, "TCON", latin1Text("Rock"))}), &TID3v2::Genre, "Rock"},
        {"genre after last parenthesis", id3v2(3, {frame(3, "TCON", latin1Text("(1)(17)Jazz"))}),
         &TID3v2::Genre, "Jazz"},
        {"TDRC gives year", id3v2(4, {frame(4, "TDRC", latin1Text("2004-05-01"))}), &TID3v2::Year,
         "2004"},
        {"TYER wins over TDRC",
         id3v2(4,
               {frame(4, "TDRC", latin1Text("2004-05-01")), frame(4, "TYER", latin1Text("1999"))}),
         &TID3v2::Year, "1999"},
        {"composer", id3v2(3, {frame(3, "TCOM", latin1Text("Bach"))}), &TID3v2::Composer, "Bach"},
        {"encoder", id3v2(3, {frame(3, "TENC", latin1Text("enc"))}), &TID3v2::Encoder, "enc"},
        {"copyright", id3v2(3, {frame(3, "TCOP", latin1Text("(c)"))}), &TID3v2::Copyright, "(c)"},
        {"language", id3v2(3, {frame(3, "TLAN", latin1Text("fra"))}), &TID3v2::Language, "fra"},
        {"track text", id3v2(3, {frame(3, "TRCK", latin1Text("3/12"))}), &TID3v2::TrackText,
         "3/12"},
        {"later frame replaces earlier",
         id3v2(3, {frame(3, "TIT2", latin1Text("One")), frame(3, "TIT2", latin1Text("Two"))}),
         &TID3v2::Title, "Two"},
    });
}

TEST(ID3v2, CommentAndLink) {
    const Bytes eng = bytes("eng");
    // COMM is laid out as the encoding byte, a three-letter language, a terminated description,
    // then the text, and only the text is kept. In UTF-16 the terminator is two zero bytes. A
    // little-endian description ending in 'B' already ends in a zero byte, so the terminator must
    // be found on two-byte boundaries and not at any offset. The WXXX URL after a UTF-16
    // description is read as plain bytes.
    runCases({
        {"comment without description",
         id3v2(3, {frame(3, "COMM", cat({{0}, eng, {0}, bytes("Text")}))}), &TID3v2::Comment,
         "Text"},
        {"comment with description",
         id3v2(3, {frame(3, "COMM", cat({{0}, eng, bytes("desc"), {0}, bytes("Text")}))}),
         &TID3v2::Comment, "Text"},
        {"UTF-16 comment, empty description",
         id3v2(3, {frame(3, "COMM",
                         cat({{1},
                              eng,
                              utf16Chars(u"", Bom::LittleEndian, false),
                              {0, 0},
                              utf16Chars(u"Text", Bom::LittleEndian, false)}))}),
         &TID3v2::Comment, "Text"},
        {"UTF-16 comment, description ending in an ASCII character",
         id3v2(3, {frame(3, "COMM",
                         cat({{1},
                              eng,
                              utf16Chars(u"AB", Bom::LittleEndian, false),
                              {0, 0},
                              utf16Chars(u"Text", Bom::LittleEndian, false)}))}),
         &TID3v2::Comment, "Text"},
        {"two comments: the later one",
         id3v2(3, {frame(3, "COMM", cat({{0}, eng, {0}, bytes("First")})),
                   frame(3, "COMM", cat({{0}, eng, {0}, bytes("Second")}))}),
         &TID3v2::Comment, "Second"},
        {"link", id3v2(3, {frame(3, "WXXX", cat({{0}, bytes("site"), {0}, bytes("http://a.b")}))}),
         &TID3v2::Link, "http://a.b"},
        {"link after a UTF-16 description",
         id3v2(3, {frame(3, "WXXX",
                         cat({{1},
                              utf16Chars(u"d", Bom::LittleEndian, false),
                              {0, 0},
                              bytes("http://a.b")}))}),
         &TID3v2::Link, "http://a.b"},
    });
}

TEST(ID3v2, TrackNumber) {
    // The track is the leading number before any slash; text that does not start with a digit, or
    // empty text, gives 0.
    const std::pair<const char*, int> cases[] = {{"3/12", 3}, {"12", 12}, {"A3", 0}, {"", 0}};
    for (const auto& [text, track] : cases) {
        TID3v2 r;
        ASSERT_TRUE(r.parse(file(id3v2(3, {frame(3, "TRCK", latin1Text(text))}))));
        EXPECT_EQ(r.Track(), track) << text;
    }
}

TEST(ID3v2, FrameWalk) {
    // A 700-byte body: the encoding byte and 699 'A's. The expected 499 'A's show that at most 500
    // bytes are kept, the encoding byte included. The next case shows the whole frame is still
    // skipped, so the following frame is found.
    const Bytes big = cat({{0}, Bytes(699, 'A')});
    Bytes compressed = frame(3, "TIT2", latin1Text("Hidden"), 0x80);
    // A 2.3 extended header: a size of 6, then 6 bytes. It is used below together with header flag
    // 0x40.
    const Bytes extended = cat({be32(6), Bytes(6, 0)});
    // Padding and a lower-case frame ID both end the walk, so later frames are never read. A
    // three-letter 2.2 ID inside a 2.3 tag is not recognized. In the last two cases the body is
    // 200 bytes: 00 00 01 48 as a syncsafe size, 00 00 00 C8 as a plain one. The next frame is
    // reached only if each version's size is decoded its own way.
    runCases({
        {"a 700-byte frame keeps 500 bytes", id3v2(3, {frame(3, "TIT2", big)}), &TID3v2::Title,
         std::string(499, 'A')},
        {"the walk goes on after a 700-byte frame",
         id3v2(3, {frame(3, "TIT2", big), frame(3, "TPE1", latin1Text("Next"))}), &TID3v2::Artist,
         "Next"},
        {"compressed frame skipped", id3v2(3, {compressed}), &TID3v2::Title, ""},
        {"walk goes on after a compressed frame",
         id3v2(3, {compressed, frame(3, "TPE1", latin1Text("After"))}), &TID3v2::Artist, "After"},
        {"empty frame", id3v2(3, {frame(3, "TIT2", {}), frame(3, "TPE1", latin1Text("A"))}),
         &TID3v2::Artist, "A"},
        {"padding ends the walk", id3v2(3, {frame(3, "TIT2", latin1Text("T"))}, 64), &TID3v2::Title,
         "T"},
        {"lower-case ID ends the walk",
         id3v2(3, {frame(3, "tIT2", latin1Text("x")), frame(3, "TPE1", latin1Text("A"))}),
         &TID3v2::Artist, ""},
        {"extended header is skipped",
         id3v2(3, {extended, frame(3, "TIT2", latin1Text("T"))}, 0, 0x40), &TID3v2::Title, "T"},
        {"version 2.2 frames",
         id3v2(2, {frame(2, "TT2", latin1Text("Old")), frame(2, "TP1", latin1Text("Who"))}),
         &TID3v2::Artist, "Who"},
        {"version 2.2 UTF-16", id3v2(2, {frame(2, "TT2", utf16Text(u"Wide"))}), &TID3v2::Title,
         "Wide"},
        {"version 2.2 ID in a 2.3 tag is ignored", id3v2(3, {frame(3, "TT2 ", latin1Text("x"))}),
         &TID3v2::Title, ""},
        {"version 2.4 syncsafe frame sizes",
         id3v2(4,
               {frame(4, "TIT2", cat({{0}, Bytes(199, 'B')})), frame(4, "TPE1", latin1Text("Z"))}),
         &TID3v2::Artist, "Z"},
        {"version 2.3 sizes are plain",
         id3v2(3,
               {frame(3, "TIT2", cat({{0}, Bytes(199, 'B')})), frame(3, "TPE1", latin1Text("Z"))}),
         &TID3v2::Artist, "Z"},
    });
}

// Header flag 0x40: an extended header comes before the first frame. Version 2.3 gives its
// size without its own 4 bytes, version 2.4 a syncsafe size that counts them.
TEST(ID3v2, ExtendedHeaderIsSkipped) {
    const Bytes title = frame(3, "TIT2", latin1Text("Titre"));
    const Bytes title4 = frame(4, "TIT2", latin1Text("Titre"));
    // In the 2.3 CRC case, the size of 10 counts the two flag bytes and 8 more. The 2.4 sizes
    // count the whole extended header: 12 is 4 + 3 + 5. A 2.4 size below 6 cannot hold its own
    // fields, and a 2.3 size past the tag end, up to 0xFFFFFFFF, also leaves no frame read. Both
    // give an empty title.
    runCases({
        {"2.3, 6 bytes", id3v2(3, {be32(6), Bytes(6, 0), title}, 0, 0x40), &TID3v2::Title, "Titre"},
        {"2.3, with a CRC", id3v2(3, {be32(10), {0x80, 0}, Bytes(8, 0x7F), title}, 0, 0x40),
         &TID3v2::Title, "Titre"},
        {"2.4, 6 bytes", id3v2(4, {syncsafe(6), {1, 0}, title4}, 0, 0x40), &TID3v2::Title, "Titre"},
        {"2.4, with a CRC", id3v2(4, {syncsafe(12), {1, 0x20, 5}, Bytes(5, 0x7F), title4}, 0, 0x40),
         &TID3v2::Title, "Titre"},
        {"2.4, a size below 6 cannot be true", id3v2(4, {syncsafe(4), {1, 0}, title4}, 0, 0x40),
         &TID3v2::Title, ""},
        {"2.3, larger than the tag", id3v2(3, {be32(5000), Bytes(6, 0), title}, 0, 0x40),
         &TID3v2::Title, ""},
        {"2.3, size 0xFFFFFFFF", id3v2(3, {be32(0xFFFFFFFF), Bytes(6, 0), title}, 0, 0x40),
         &TID3v2::Title, ""},
        {"2.2: the flag means compression, nothing is skipped",
         id3v2(2, {frame(2, "TT2", latin1Text("Old"))}, 0, 0x40), &TID3v2::Title, "Old"},
    });
}

// A tagger that prepends a tag may leave the old one behind: the audio starts after all of
// them, and the texts come from the first.
TEST(ID3v2, TagsInARow) {
    const Bytes first = id3v2(3, {frame(3, "TIT2", latin1Text("Premier"))});
    const Bytes padding = id3v2(3, {}, 4096);
    // A 2.4 tag with header flag 0x10, which adds a 10-byte footer to its size.
    const Bytes second = id3v2(4, {frame(4, "TIT2", latin1Text("Second"))}, 0, 0x10);
    const Bytes audio(2000, 0xFF);
    const auto sum = [](std::initializer_list<Bytes> tags) {
        std::int64_t n = 0;
        for (const Bytes& t : tags)
            n += static_cast<std::int64_t>(t.size());
        return n;
    };
    Bytes tooLarge = id3v2(3, {}, 100);
    // Patching byte 6, the first size byte, makes this tag claim more bytes than the buffer holds,
    // while its header stays well formed.
    tooLarge[6] = 0x7F; // claims more than the file
    Bytes version5 = second;
    // Byte 3 is the major version; 5 is a version the reader does not know.
    version5[3] = 5;
    struct Case {
        const char* what;
        Bytes file;
        std::int64_t allTags;
    };
    // AllTagsSize adds up tags that follow one another from offset 0. It stops at a gap, at a tag
    // claiming more than remains, or at an unknown version. In every case Size stays the first
    // tag's size and the title comes from the first tag.
    const Case cases[] = {
        {"one tag", cat({first, audio}), sum({first})},
        {"two tags", cat({first, second, audio}), sum({first, second})},
        {"three tags, one of padding only", cat({first, padding, second, audio}),
         sum({first, padding, second})},
        {"a tag after a gap is audio", cat({first, {0}, second, audio}), sum({first})},
        {"a following tag larger than the file", cat({first, tooLarge, audio}), sum({first})},
        {"a following header of an unknown version", cat({first, version5, audio}), sum({first})},
        {"the tags are the whole file", cat({first, second}), sum({first, second})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TID3v2 r;
        ASSERT_TRUE(r.parse(c.file));
        EXPECT_EQ(r.Size(), static_cast<std::int32_t>(first.size()));
        EXPECT_EQ(r.AllTagsSize(), c.allTags);
        EXPECT_EQ(r.Title(), "Premier");
    }
}

TEST(ID3v2, HeaderAndSize) {
    TID3v2 r;
    const Bytes tag = id3v2(3, {frame(3, "TIT2", latin1Text("T"))});
    ASSERT_TRUE(r.parse(file(tag)));
    EXPECT_EQ(r.VersionId(), 3);
    EXPECT_EQ(r.Size(), static_cast<std::int32_t>(tag.size()));

    const Bytes withFooter = id3v2(4, {frame(4, "TIT2", latin1Text("T"))}, 0, 0x10);
    ASSERT_TRUE(r.parse(file(withFooter)));
    EXPECT_EQ(r.Size(), 10 + 12 + 10); // header, one 12-byte frame, footer
    EXPECT_EQ(r.Title(), "T");

    // The size bytes are taken whole: 0x80 in the last byte counts 128.
    Bytes unmasked = file(id3v2(3, {}, 20));
    // With 20 bytes of padding, the tag's body size 20 sits in byte 9. Writing 0x80 there gives
    // 128 + 10 header bytes = 138, which still fits in the 230-byte buffer.
    unmasked[9] = 0x80;
    ASSERT_TRUE(r.parse(unmasked));
    EXPECT_EQ(r.Size(), 138);

    // Larger than the file: found, size 0, nothing read.
    Bytes tooBig = tag;
    // 0x7F in the top size byte makes the declared size far larger than the whole buffer.
    tooBig[6] = 0x7F;
    ASSERT_TRUE(r.parse(tooBig));
    EXPECT_TRUE(r.Found());
    EXPECT_EQ(r.Size(), 0);
    EXPECT_EQ(r.Title(), "");

    Bytes v5 = file(tag);
    v5[3] = 5;
    // Version byte 5: the header is still reported as found, with its version, but no frames are
    // read.
    ASSERT_TRUE(r.parse(v5));
    EXPECT_TRUE(r.Found());
    EXPECT_EQ(r.VersionId(), 5);
    EXPECT_EQ(r.Title(), "");
}

TEST(ID3v2, NoTagAndShortFiles) {
    TID3v2 r;
    ASSERT_TRUE(r.parse(file(id3v2(3, {frame(3, "TIT2", latin1Text("T"))}))));
    // Ten bytes without the ID3 marker: parse succeeds, finds nothing and resets every field from
    // the previous parse.
    EXPECT_TRUE(r.parse(Bytes(10, 'x')));
    EXPECT_FALSE(r.Found());
    EXPECT_EQ(r.VersionId(), 0);
    EXPECT_EQ(r.Size(), 0);
    EXPECT_EQ(r.Title(), "");
    // A buffer shorter than the 10-byte header makes parse fail.
    EXPECT_FALSE(r.parse(bytes("ID3\x03\x00\x00\x00\x00\x00")));
    EXPECT_FALSE(r.Found());
    // Exactly a header, no body.
    EXPECT_TRUE(r.parse(bytes(std::string_view("ID3\x03\x00\x00\x00\x00\x00\x00", 10))));
    EXPECT_TRUE(r.Found());
    EXPECT_EQ(r.Size(), 10);
    EXPECT_FALSE(r.LoadFromFile("/nonexistent/tuval.mp3"));
}

TEST(ID3v2, FrameSizesPastTheEnd) {
    // A frame that claims 0xFFFFFFFF bytes: its available bytes are read and the walk ends.
    Bytes tag = id3v2(3, {frame(3, "TIT2", latin1Text("Huge"))});
    const Bytes size = be32(0xFFFFFFFF);
    // Offset 14 is past the 10-byte tag header and the 4-byte frame ID, so this overwrites the
    // frame's size field.
    std::copy(size.begin(), size.end(), tag.begin() + 14);
    TID3v2 r;
    ASSERT_TRUE(r.parse(file(tag)));
    // Only the prefix is compared, since the text read may also hold the bytes available after
    // "Huge".
    EXPECT_EQ(r.Title().substr(0, 4), "Huge");
}

} // namespace
