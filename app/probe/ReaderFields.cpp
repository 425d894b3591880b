/*
 * Builds the probe's nested JSON objects from a reader's state after a load: mpegFields gathers
 * the frame, VBR, Info, ID3v1, ID3v2 and APE objects made by the helpers, while wmaFields and
 * wavFields are flat. Each function only reads accessors, so it can run whether or not the load
 * succeeded; the caller's load result travels alongside as "load_ok".
 */
#include "ReaderFields.h"

#include "tags/MPEGaudio.h"
#include "tags/TagBytes.h"
#include "tags/WAVfile.h"
#include "tags/WMAfile.h"

#include <cstdio>

namespace app {

namespace {

// Writes the four header bytes as eight upper-case hex digits plus the terminator, hence nine
// chars, e.g. {0x01, 0xAB, 0x00, 0x7F} gives "01AB007F".
std::string hex(const std::array<std::uint8_t, 4>& bytes) {
    char out[9];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return out;
}

JsonObject frameFields(const tags::TMPEGaudio& mp3) {
    const tags::TMpegFrame& f = mp3.Frame();
    JsonObject o;
    // "position" is relative to the reader's window and "file_offset" adds the window's start,
    // e.g. window at 4096 and position 128 give 4224; unsigned{} converts each small field without
    // narrowing before it reaches add.
    o.add("found", f.Found)
        .add("position", f.Position)
        .add("file_offset", mp3.WindowOffset() + f.Position)
        .add("size", unsigned{f.Size})
        .add("header", hex(f.HeaderBytes))
        .add("version", mp3.VersionName())
        .add("layer", mp3.LayerName())
        .add("channel_mode", mp3.ChannelModeName())
        .add("mode_extension", unsigned{f.ModeExtension})
        .add("emphasis", mp3.EmphasisName())
        .add("bitrate_index", unsigned{f.BitRateIndex})
        .add("samplerate_index", unsigned{f.SampleRateIndex})
        .add("protection", f.ProtectionBit)
        .add("padding", f.PaddingBit)
        .add("private", f.PrivateBit)
        .add("copyright", f.CopyrightBit)
        .add("original", f.OriginalBit)
        .add("zero_side_info", f.ZeroSideInfo);
    return o;
}

JsonObject vbrFields(const tags::TVbrHeader& v) {
    JsonObject o;
    o.add("found", v.Found)
        .add("id", v.Id)
        .add("frames", v.Frames)
        .add("bytes", v.Bytes)
        .add("scale", unsigned{v.Scale})
        .add("vendor", v.Vendor);
    return o;
}

JsonObject infoFields(const tags::TInfoHeader& i) {
    JsonObject o;
    o.add("found", i.Found).add("frames", i.Frames).add("audio_bitrate", unsigned{i.AudioBitRate});
    return o;
}

JsonObject id3v1Fields(const tags::TID3v1& t) {
    JsonObject o;
    // Only a VersionId equal to kVersion11 reports "1.1"; every other value, including a tag that
    // was not found, reports "1.0".
    o.add("found", t.Found())
        .add("version", t.VersionId() == tags::TID3v1::kVersion11 ? "1.1" : "1.0")
        .add("title", t.Title())
        .add("artist", t.Artist())
        .add("album", t.Album())
        .add("year", t.Year())
        .add("comment", t.Comment())
        .add("track", unsigned{t.Track()})
        .add("genre_id", unsigned{t.GenreId()})
        .add("genre", tags::TID3v1::genreName(t.GenreId()));
    return o;
}

JsonObject id3v2Fields(const tags::TID3v2& t) {
    JsonObject o;
    o.add("found", t.Found())
        .add("version", unsigned{t.VersionId()})
        .add("size", t.Size())
        .add("all_tags_size", t.AllTagsSize())
        .add("title", t.Title())
        .add("artist", t.Artist())
        .add("album", t.Album())
        .add("track", unsigned{t.Track()})
        .add("track_text", t.TrackText())
        .add("year", t.Year())
        .add("genre", t.Genre())
        .add("comment", t.Comment())
        .add("composer", t.Composer())
        .add("encoder", t.Encoder())
        .add("copyright", t.Copyright())
        .add("language", t.Language())
        .add("link", t.Link());
    return o;
}

JsonObject apeFields(const tags::TAPEtag& t) {
    JsonObject o;
    o.add("found", t.Found())
        .add("version", t.Version())
        .add("size", t.Size())
        .add("total_size", t.TotalSize())
        .add("title", t.Title())
        .add("artist", t.Artist())
        .add("album", t.Album())
        .add("track", unsigned{t.Track()})
        .add("year", t.Year())
        .add("genre", t.Genre())
        .add("comment", t.Comment())
        .add("copyright", t.Copyright());
    return o;
}

} // namespace

// Fields are written even when loaded is false, so a refused file still shows what the reader
// holds.
JsonObject mpegFields(const tags::TMPEGaudio& mp3, bool loaded) {
    JsonObject o;
    o.add("load_ok", loaded)
        .add("file_size", mp3.FileSize())
        .add("window_offset", mp3.WindowOffset())
        .add("frame", frameFields(mp3))
        .add("vbr", vbrFields(mp3.Vbr()))
        .add("info", infoFields(mp3.Info()))
        .add("vendor", mp3.Vendor())
        .add("id3v1", id3v1Fields(mp3.Id3v1()))
        .add("id3v2", id3v2Fields(mp3.Id3v2()))
        .add("ape", apeFields(mp3.Ape()));
    return o;
}

JsonObject wmaFields(const tags::TWMAfile& wma, bool loaded) {
    JsonObject o;
    o.add("load_ok", loaded)
        .add("valid", wma.Valid())
        .add("file_size", wma.FileSize())
        .add("channels", unsigned{wma.Channels()})
        .add("channel_mode", wma.ChannelModeName())
        .add("samplerate", wma.SampleRate())
        .add("duration", wma.Duration())
        .add("bitrate", wma.BitRate())
        .add("title", wma.Title())
        .add("artist", wma.Artist())
        .add("album", wma.Album())
        .add("track", wma.Track())
        .add("year", wma.Year())
        .add("genre", wma.Genre())
        .add("comment", wma.Comment());
    return o;
}

JsonObject wavFields(const tags::TWAVfile& wav, bool loaded) {
    JsonObject o;
    // std::int64_t{} widens the sizes and rates without narrowing, so the JSON gets them as signed
    // 64-bit numbers.
    o.add("load_ok", loaded)
        .add("valid", wav.Valid())
        .add("format_tag", unsigned{wav.FormatTag()})
        .add("channels", unsigned{wav.Channels()})
        .add("channel_mode", wav.ChannelModeName())
        .add("samplerate", std::int64_t{wav.SampleRate()})
        .add("bytes_per_second", std::int64_t{wav.BytesPerSecond()})
        .add("block_align", unsigned{wav.BlockAlign()})
        .add("bits_per_sample", unsigned{wav.BitsPerSample()})
        .add("sample_count", wav.SampleCount())
        .add("header_size", unsigned{wav.HeaderSize()})
        .add("file_size", std::int64_t{wav.FileSize()})
        .add("data_size", std::int64_t{wav.DataSize()})
        .add("duration", wav.Duration());
    return o;
}

} // namespace app
