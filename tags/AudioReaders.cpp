/*
 * Picks a stream reader by file extension, runs one of the three readers this object keeps, and
 * copies what it found into a TAudioSummary. Read fills the summary from the reader whatever the
 * load returned, so callers go by valid. ReadFirstValid walks kReaderOrder, reports each attempt
 * to an optional hook and stops at the first valid result.
 */
#include "tags/AudioReaders.h"

#include <algorithm>

namespace tags {
namespace {

struct NamedReader {
    std::string_view extension; // lower case, with its dot
    TReaderKind reader;
};

constexpr std::array<NamedReader, 3> kExtensions = {{
    {".mp3", TReaderKind::Mpeg},
    {".wma", TReaderKind::Wma},
    {".wav", TReaderKind::Wav},
}};

bool equalsLowerAscii(std::string_view text, std::string_view lower) {
    return std::equal(text.begin(), text.end(), lower.begin(), lower.end(), [](char c, char l) {
        // Only A to Z are lowered; other bytes must match exactly. The four-iterator std::equal
        // also requires equal lengths.
        return (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) == l;
    });
}

// ID3v1 wins over ID3v2 whenever it exists; no tag gives no title and no artist.
void mpegSummary(const TMPEGaudio& mpeg, TAudioSummary& s) {
    s.duration = mpeg.Duration();
    s.bitRate = mpeg.BitRate();
    s.sampleRate = mpeg.SampleRate();
    s.channels = mpeg.Channels();
    s.vbr = mpeg.Vbr().Found;
    // ID3v2 is used only when no ID3v1 tag exists.
    if (mpeg.Id3v1().Found()) {
        s.title = mpeg.Id3v1().Title();
        s.artist = mpeg.Id3v1().Artist();
    } else if (mpeg.Id3v2().Found()) {
        s.title = mpeg.Id3v2().Title();
        s.artist = mpeg.Id3v2().Artist();
    }
}

void wmaSummary(const TWMAfile& wma, TAudioSummary& s) {
    s.duration = wma.Duration();
    s.bitRate = wma.BitRate();
    s.sampleRate = wma.SampleRate();
    s.channels = wma.Channels();
    s.title = wma.Title();
    s.artist = wma.Artist();
}

void wavSummary(const TWAVfile& wav, TAudioSummary& s) {
    s.duration = wav.Duration();
    // Widened to 64 bits before the multiply; 176400 bytes/s gives 1411200 / 1000 = 1411,
    // truncated.
    s.bitRate = std::int64_t{wav.BytesPerSecond()} * 8 / 1000;
    s.sampleRate = wav.SampleRate();
    s.channels = wav.Channels();
    s.bits = wav.BitsPerSample();
}

} // namespace

std::optional<TReaderKind> readerForName(std::string_view name) {
    // Directories are dropped first, so a dot in a folder name, as in "dir.v2/track", leaves no
    // extension.
    const std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    // The extension keeps its dot: "Song.MP3" gives ".MP3" and matches, while "a.mp3.bak" gives
    // ".bak" and matches none.
    const std::string_view extension = name.substr(dot);
    for (const NamedReader& known : kExtensions)
        if (equalsLowerAscii(extension, known.extension))
            return known.reader;
    return std::nullopt;
}

TAudioSummary TAudioReaders::Read(TReaderKind reader, const std::string& path) {
    TAudioSummary s;
    s.reader = reader;
    switch (reader) {
    case TReaderKind::Mpeg:
        // The reader is reused, so its fields are whatever this load left in it.
        s.loaded = m_mpeg.LoadFromFile(path);
        s.valid = m_mpeg.Valid();
        mpegSummary(m_mpeg, s);
        break;
    case TReaderKind::Wma:
        s.loaded = m_wma.LoadFromFile(path);
        s.valid = m_wma.Valid();
        wmaSummary(m_wma, s);
        break;
    case TReaderKind::Wav:
        s.loaded = m_wav.LoadFromFile(path);
        s.valid = m_wav.Valid();
        wavSummary(m_wav, s);
        break;
    }
    return s;
}

std::optional<TAudioSummary> TAudioReaders::ReadByName(const std::string& path) {
    const std::optional<TReaderKind> reader = readerForName(path);
    if (!reader)
        return std::nullopt;
    return Read(*reader, path);
}

std::optional<TAudioSummary> TAudioReaders::ReadFirstValid(const std::string& path,
                                                           const TriedHook& tried) {
    for (const TReaderKind reader : kReaderOrder) {
        TAudioSummary s = Read(reader, path);
        // Runs for every attempt, the valid one included, before returning.
        if (tried)
            tried(s);
        // The first valid reader wins: if MPEG is invalid and WMA valid, WAV is never tried.
        if (s.valid)
            return s;
    }
    return std::nullopt;
}

} // namespace tags
