/*
 * Decodes the 128-byte ID3v1 tag at the end of a file. parse reads those bytes and decode checks
 * the "TAG" marker, cuts the fixed fields, tells version 1.1 from 1.0 and keeps the genre as its
 * raw number. genreName maps that number to a name only for 0 to 147. Each text field is read as
 * UTF-8 or as Windows-1252, chosen per field.
 */
#include "tags/ID3v1.h"

#include <array>

namespace tags {

namespace {

// Genre numbers 0 to 147, five to a row; each row starts with the number of its first genre.
// clang-format off
constexpr std::array<std::string_view, 148> kGenres = {
    /*   0 */ "Blues", "Classic Rock", "Country", "Dance", "Disco",
    /*   5 */ "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    /*  10 */ "New Age", "Oldies", "Other", "Pop", "R&B",
    /*  15 */ "Rap", "Reggae", "Rock", "Techno", "Industrial",
    /*  20 */ "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack",
    /*  25 */ "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk",
    /*  30 */ "Fusion", "Trance", "Classical", "Instrumental", "Acid",
    /*  35 */ "House", "Game", "Sound Clip", "Gospel", "Noise",
    /*  40 */ "AlternRock", "Bass", "Soul", "Punk", "Space",
    /*  45 */ "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    /*  50 */ "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance",
    /*  55 */ "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    /*  60 */ "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    /*  65 */ "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes",
    /*  70 */ "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz",
    /*  75 */ "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    /*  80 */ "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion",
    /*  85 */ "Bebob", "Latin", "Revival", "Celtic", "Bluegrass",
    /*  90 */ "Avantgarde", "Gothic Rock", "Progessive Rock", "Psychedelic Rock", "Symphonic Rock",
    /*  95 */ "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
    /* 100 */ "Humour", "Speech", "Chanson", "Opera", "Chamber Music",
    /* 105 */ "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove",
    /* 110 */ "Satire", "Slow Jam", "Club", "Tango", "Samba",
    /* 115 */ "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle",
    /* 120 */ "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House",
    /* 125 */ "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore",
    /* 130 */ "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk",
    /* 135 */ "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    /* 140 */ "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Trash Metal",
    /* 145 */ "Anime", "JPop", "Synthpop",
};
// clang-format on

// A field without its trailing bytes 0 to 32. Many writers store UTF-8 in these fields, so
// bytes that are valid UTF-8 with at least one multi-byte sequence are read as UTF-8 (a
// sequence cut by the end of a full field is dropped); anything else is Windows-1252.
std::string fieldText(ByteSpan field) {
    // Trailing control and space bytes are trimmed first, then the text is cut at its first zero
    // byte.
    const ByteSpan text = untilNul(trimTrailingControls(field));
    const Utf8Scan scan = scanUtf8(text);
    const bool fillsField = text.size() == field.size();
    // For a 30-byte title whose last two-byte sequence lost its second byte, validLength is 29,
    // the cut is at the end and the field is full, so those 29 bytes are read as UTF-8. The same
    // break in a shorter text falls to Windows-1252.
    if (scan.multiByte && (scan.validLength == text.size() || (scan.cutAtEnd && fillsField)))
        return utf8ToUtf8(text.first(scan.validLength));
    return windows1252ToUtf8(text);
}

} // namespace

std::string_view TID3v1::genreName(std::uint8_t genreId) {
    // Any id from 148 to 255 gives an empty name.
    return genreId < kGenres.size() ? kGenres[genreId] : std::string_view();
}

bool TID3v1::parse(ByteSource& file) {
    Clear();
    std::array<std::uint8_t, kTagSize> tag{};
    // False only when the read fails; a file without a tag returns true with Found false.
    if (!file.readFromEnd(kTagSize, tag))
        return false;
    decode(tag);
    return true;
}

void TID3v1::decode(std::span<const std::uint8_t, 128> tag) {
    // Cleared again so a missing marker leaves every field empty even when decode is called alone.
    Clear();
    const ByteSpan t(tag);
    if (!matchesAt(t, 0, "TAG"))
        return;
    m_found = true;
    // In version 1.1 the comment gives up its last two bytes: a zero (or space) then a track byte.
    // t[125]=0 with t[126]=7 gives track 7 and a 28-byte comment; with both zero it stays 1.0,
    // with a 30-byte comment and track 0.
    const bool v11 = (t[125] == 0 && t[126] != 0) || (t[125] == 32 && t[126] != 32);
    m_versionId = v11 ? kVersion11 : kVersion10;
    m_title = fieldText(t.subspan(3, 30));
    m_artist = fieldText(t.subspan(33, 30));
    m_album = fieldText(t.subspan(63, 30));
    m_year = fieldText(t.subspan(93, 4));
    m_comment = fieldText(t.subspan(97, v11 ? 28 : 30));
    m_track = v11 ? t[126] : 0;
    // The genre is kept as the raw byte; genreName maps it to a name.
    m_genreId = t[127];
}

} // namespace tags
