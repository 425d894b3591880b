/*
 * Finds the first MPEG audio frame of a file and derives bit rate, sample rate, duration and
 * encoder string from it. TMPEGaudio::parse runs the ID3v2, ID3v1 and APE readers first, because
 * findFrame starts searching after the ID3v2 tags and findVendor, Duration and apeSize subtract
 * the ID3v1 and APE sizes. The mpeg functions work on bytes already read into zero-filled arrays.
 * searchFrame accepts a candidate only when another header lies one frame length later, then looks
 * inside it for a Xing, VBRI or Info header. BitRate and Duration prefer the counts from those
 * headers and otherwise fall back to the table bit rate and the count of audio bytes.
 */
#include "tags/MPEGaudio.h"

#include <algorithm>
#include <cmath>

namespace tags {

namespace mpeg {

namespace {

constexpr std::uint8_t kMpeg1 = 3;
constexpr std::uint8_t kLayer2 = 2;
constexpr std::uint8_t kLayer1 = 3;
constexpr std::uint8_t kMono = 3;

// kbit/s by bit-rate index 0 to 15.
constexpr std::array<std::array<std::uint16_t, 16>, 5> kBitRates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // MPEG 1, I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // MPEG 1, II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // MPEG 1, III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},    // MPEG 2/2.5, I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}, // MPEG 2/2.5, II, III
}};

// Hz by version and sample-rate index 0 to 3.
constexpr std::array<std::array<std::uint16_t, 4>, 4> kSampleRates = {{
    {11025, 12000, 8000, 0},  // MPEG 2.5
    {0, 0, 0, 0},             // reserved
    {22050, 24000, 16000, 0}, // MPEG 2
    {44100, 48000, 32000, 0}, // MPEG 1
}};

// Picks the kBitRates row, or nullopt for a reserved version or layer, which includes the cleared
// defaults (VersionId 1, LayerId 0). For example, MPEG 1 Layer III (LayerId 1) gives row 3 - 1 =
// 2, and MPEG 2 Layer II gives row 4.
std::optional<std::size_t> bitRateRow(const TMpegFrame& f) {
    if (f.LayerId == 0 || f.LayerId > kLayer1 || f.VersionId == 1 || f.VersionId > kMpeg1)
        return std::nullopt;
    if (f.VersionId == kMpeg1)
        return std::size_t{kLayer1} - f.LayerId; // Layer I row 0 ... Layer III row 2
    return f.LayerId == kLayer1 ? 3 : 4;
}

// Offset of a Xing or Info header from the frame start: after the side information. A VBRI
// header is always at kVbriOffset, whatever the version and channel mode.
constexpr std::size_t kVbriOffset = 36;
// The 4 header bytes plus the side information: 32 or 17 bytes in MPEG 1, 17 or 9 bytes otherwise.
// So 36 = 4 + 32 for MPEG 1 stereo and 13 = 4 + 9 for MPEG 2 mono.
std::size_t xingOffset(const TMpegFrame& f) {
    const bool mono = f.ModeId == kMono;
    if (f.VersionId == kMpeg1)
        return mono ? 21 : 36;
    return mono ? 13 : 21;
}

// Missing bytes read as 0. Values above the int32 range come out negative, and BitRate and
// Duration treat a frame count of 0 or less as absent.
std::int32_t be32(ByteSpan w, std::size_t at) {
    return static_cast<std::int32_t>(readU32BE(w, at).value_or(0));
}

// Xing is tried first at the side-information offset, then VBRI at the fixed offset. The window is
// kSearchRead bytes, so every fixed offset read from a candidate position up to kLastCandidate
// stays inside it.
TVbrHeader readVbrHeader(ByteSpan w, std::size_t frameStart, const TMpegFrame& f) {
    TVbrHeader vbr;
    std::size_t at = frameStart + xingOffset(f);
    if (matchesAt(w, at, "Xing")) {
        // The flags word is not consulted: writers put both counts at these offsets.
        vbr.Frames = be32(w, at + 8);
        vbr.Bytes = be32(w, at + 12);
        vbr.Scale = readU8(w, at + 119).value_or(0);
        vbr.Vendor = windows1252ToUtf8(subSpan(w, at + 120, 8).value_or(ByteSpan{}));
    } else if (at = frameStart + kVbriOffset; matchesAt(w, at, "VBRI")) {
        vbr.Scale = readU8(w, at + 9).value_or(0);
        vbr.Bytes = be32(w, at + 10);
        vbr.Frames = be32(w, at + 14);
    } else {
        return vbr;
    }
    vbr.Found = true;
    // `at` was reassigned in the else-if, so this copies whichever of the two tags matched.
    vbr.Id = std::string(reinterpret_cast<const char*>(w.data() + at), 4);
    return vbr;
}

// An Info header's frame count, present when bit 0 of its flags word is set.
TInfoHeader readInfoHeader(ByteSpan w, std::size_t frameStart, const TMpegFrame& f,
                           const TMpegFrame& next) {
    TInfoHeader info;
    const std::size_t at = frameStart + xingOffset(f);
    if (!matchesAt(w, at, "Info"))
        return info;
    info.Found = true;
    if (readU32BE(w, at + 4).value_or(0) & 1)
        info.Frames = std::max(be32(w, at + 8), 0);
    // `next` is the header one frame length on, which searchFrame has already checked to be a
    // frame header.
    info.AudioBitRate = tableBitRate(next);
    return info;
}

// Copies the bytes into a zero-filled array of N bytes, so reads past them give zero.
template <std::size_t N>
std::array<std::uint8_t, N> zeroExtended(ByteSpan bytes) {
    std::array<std::uint8_t, N> w{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), N), w.begin());
    return w;
}

} // namespace

// The bounds test checks `at > size` first, so the unsigned subtraction cannot wrap. Bit-rate
// indexes 0 (free format) and 15 are rejected, so every accepted header has a nonzero table bit
// rate.
bool isFrameHeader(ByteSpan b, std::size_t at) {
    if (at > b.size() || b.size() - at < 4)
        return false;
    const std::uint8_t b1 = b[at + 1], b2 = b[at + 2], b3 = b[at + 3];
    return b[at] == 0xFF && (b1 & 0xE0) == 0xE0 // 11-bit sync
           && ((b1 >> 3) & 3) != 1              // reserved version
           && ((b1 >> 1) & 3) != 0              // reserved layer
           && (b2 >> 4) != 0 && (b2 >> 4) != 15 // free format, bad bit rate
           && ((b2 >> 2) & 3) != 3              // reserved sample rate
           && (b3 & 3) != 2;                    // reserved emphasis
}

// No bounds check is done here: callers pass positions that isFrameHeader accepted. The protection
// bit is stored inverted because a 0 bit means a CRC follows.
TMpegFrame decodeHeader(ByteSpan b, std::size_t at) {
    TMpegFrame f;
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), 4, f.HeaderBytes.begin());
    const std::uint8_t b1 = f.HeaderBytes[1], b2 = f.HeaderBytes[2], b3 = f.HeaderBytes[3];
    f.VersionId = (b1 >> 3) & 3;
    f.LayerId = (b1 >> 1) & 3;
    f.ProtectionBit = (b1 & 1) == 0;
    f.BitRateIndex = b2 >> 4;
    f.SampleRateIndex = (b2 >> 2) & 3;
    f.PaddingBit = (b2 & 2) != 0;
    f.PrivateBit = (b2 & 1) != 0;
    f.ModeId = b3 >> 6;
    f.ModeExtension = (b3 >> 4) & 3;
    f.CopyrightBit = (b3 & 8) != 0;
    f.OriginalBit = (b3 & 4) != 0;
    f.EmphasisId = b3 & 3;
    return f;
}

std::uint16_t tableBitRate(const TMpegFrame& f) {
    const auto row = bitRateRow(f);
    return row && f.BitRateIndex < 16 ? kBitRates[*row][f.BitRateIndex] : 0;
}

std::uint16_t tableSampleRate(const TMpegFrame& f) {
    return f.VersionId < 4 && f.SampleRateIndex < 4 ? kSampleRates[f.VersionId][f.SampleRateIndex]
                                                    : 0;
}

// Times 8 gives samples per frame; for example, MPEG 1 Layer III gives 144 * 8 = 1152. This is 0
// for a reserved version or layer, which BitRate and Duration check before dividing.
unsigned coefficient(const TMpegFrame& f) {
    if (!bitRateRow(f))
        return 0;
    if (f.VersionId == kMpeg1)
        return f.LayerId == kLayer1 ? 48 : 144;
    return f.LayerId == kLayer1 ? 24 : f.LayerId == kLayer2 ? 144 : 72;
}

unsigned paddingBytes(const TMpegFrame& f) {
    if (!f.PaddingBit)
        return 0;
    return f.LayerId == kLayer1 ? 4 : 1;
}

// For example, MPEG 1 Layer III at 128 kbit/s and 44100 Hz, padded, gives 144 * 128000 / 44100 =
// 417 (integer division) + 1 = 418 bytes. MPEG 2.5 Layer II at 160 kbit/s and 8000 Hz, padded,
// gives 2880 + 1 = 2881, which is kLongestFrame.
std::uint16_t frameLength(const TMpegFrame& f) {
    const std::uint32_t bitRate = tableBitRate(f) * 1000u;
    const std::uint32_t sampleRate = tableSampleRate(f);
    if (bitRate == 0 || sampleRate == 0)
        return 0;
    // Layer I frames are counted in 4-byte slots, the padding being one slot.
    if (f.LayerId == kLayer1)
        return static_cast<std::uint16_t>((12 * bitRate / sampleRate + (f.PaddingBit ? 1 : 0)) * 4);
    return static_cast<std::uint16_t>(coefficient(f) * bitRate / sampleRate + paddingBytes(f));
}

// The next header lies at most kLastCandidate + kLongestFrame bytes in and needs 4 bytes, which is
// exactly kSearchRead. The zero fill can never fake a second header, since a header must start
// with 0xFF.
std::optional<SearchResult> searchFrame(ByteSpan window) {
    const auto w = zeroExtended<kSearchRead>(window);
    for (std::size_t p = 0; p <= kLastCandidate; ++p) {
        if (!isFrameHeader(w, p))
            continue;
        SearchResult r{decodeHeader(w, p), {}, {}};
        const std::uint16_t length = frameLength(r.frame);
        if (!isFrameHeader(w, p + length))
            continue;
        r.frame.Found = true;
        r.frame.Position = static_cast<std::int32_t>(p);
        r.frame.Size = length;
        // These are bytes p + 4 to p + 9, the start of the side information.
        r.frame.ZeroSideInfo = std::all_of(w.begin() + static_cast<std::ptrdiff_t>(p + 4),
                                           w.begin() + static_cast<std::ptrdiff_t>(p + 10),
                                           [](auto b) { return b == 0; });
        r.vbr = readVbrHeader(w, p, r.frame);
        // An Info header is looked for only when neither a Xing nor a VBRI header is present.
        if (!r.vbr.Found)
            r.info = readInfoHeader(w, p, r.frame, decodeHeader(w, p + length));
        return r;
    }
    return std::nullopt;
}

// Scans backwards over range + 1 starting positions, from the last 8-byte slot (kSearchWindow -
// 8). The range is clamped so the position never drops below 0. For example, a 418-byte frame
// gives range 2090, so positions 3450 down to 1360 are checked. "LAME" returns 8 bytes: the tag
// plus the four bytes after it.
std::string searchVendor(ByteSpan window, std::uint16_t range) {
    const auto w = zeroExtended<kSearchWindow>(window);
    std::size_t r = range;
    if (r + 8 > kSearchWindow)
        r = kSearchWindow - 8;
    for (std::size_t i = 0; i <= r; ++i) {
        const std::size_t at = kSearchWindow - i - 8;
        if (w[at] == 'L' && matchesAt(w, at, "LAME"))
            return windows1252ToUtf8(ByteSpan(w).subspan(at, 8));
        if (w[at] == 'G' && matchesAt(w, at, "GOGO"))
            return "GOGO";
    }
    return {};
}

} // namespace mpeg

namespace {

// Indexed by the raw field values. The layer names run backwards because the layer field counts
// down.
constexpr std::array<std::string_view, 4> kVersionNames = {"MPEG 2.5", "MPEG ?", "MPEG 2",
                                                           "MPEG 1"};
constexpr std::array<std::string_view, 4> kLayerNames = {"Layer ?", "Layer III", "Layer II",
                                                         "Layer I"};
constexpr std::array<std::string_view, 5> kModeNames = {"Stereo", "Joint Stereo", "Dual Channel",
                                                        "Mono", "Unknown"};
constexpr std::array<std::string_view, 4> kEmphasisNames = {"None", "50/15 ms", "Unknown",
                                                            "CCIT J.17"};
constexpr std::array<std::string_view, 8> kEncoderNames = {"Unknown", "Xing", "FhG",   "LAME",
                                                           "Blade",   "GoGo", "Shine", "QDesign"};

// An out-of-range index gives `unknown`; for example, a cleared ModeId of 4 gives "Unknown".
template <std::size_t N>
std::string_view nameAt(const std::array<std::string_view, N>& names, unsigned index,
                        std::string_view unknown) {
    return index < N ? names[index] : unknown;
}

constexpr std::int64_t kId3v1Size = 128;
// The lowest and highest values in kBitRates.
constexpr unsigned kLowestBitRate = 8;
constexpr unsigned kHighestBitRate = 448;
constexpr double kShortestDuration = 0.1;

} // namespace

bool TMPEGaudio::findFrame(ByteSource& file) {
    std::array<std::uint8_t, mpeg::kSearchRead> window{};
    const std::int64_t start = id3v2Size();
    const auto got = file.readAt(static_cast<std::uint64_t>(start), window);
    if (!got)
        return false;
    auto found = mpeg::searchFrame(ByteSpan(window).first(*got));
    m_windowOffset = start;
    // A stream with junk before its first frames may still show frames further on.
    if (!found && *got >= mpeg::kSearchWindow) {
        const std::int64_t middle = (m_fileSize - start) / 2;
        window.fill(0);
        const auto again = file.readAt(static_cast<std::uint64_t>(middle), window);
        if (!again)
            return false;
        found = mpeg::searchFrame(ByteSpan(window).first(*again));
        m_windowOffset = middle;
    }
    if (found) {
        m_frame = found->frame;
        m_vbr = found->vbr;
        m_info = found->info;
    }
    return true;
}

// The window ends just before the ID3v1 tag. A file shorter than the window gives a negative start
// and false, which parse returns. The range of Size * 5 covers about the last five frames and fits
// in 16 bits, since 2881 * 5 = 14405.
bool TMPEGaudio::findVendor(ByteSource& file) {
    const std::int64_t start = m_fileSize - static_cast<std::int64_t>(mpeg::kSearchWindow) -
                               (m_id3v1.Found() ? kId3v1Size : 0);
    std::array<std::uint8_t, mpeg::kSearchWindow> window{};
    if (start < 0 || !file.readExact(static_cast<std::uint64_t>(start), window))
        return false;
    m_vendor = mpeg::searchVendor(window, static_cast<std::uint16_t>(m_frame.Size * 5));
    return true;
}

// Any failing tag reader clears everything. m_fileSize must be set before findFrame, which needs
// it to choose the middle of the file. The vendor is searched only for streams without a Xing or
// VBRI header.
bool TMPEGaudio::parse(ByteSource& file) {
    Clear();
    if (!m_id3v2.parse(file) || !m_id3v1.parse(file) || !m_ape.parse(file)) {
        Clear();
        return false;
    }
    m_fileSize = static_cast<std::int64_t>(file.size());
    bool ok = findFrame(file);
    if (ok && m_frame.Found && !m_vbr.Found)
        ok = findVendor(file);
    // Without a frame the file is no MPEG stream, and its tags are not kept either.
    if (!m_frame.Found)
        Clear();
    return ok;
}

bool TMPEGaudio::Valid() const {
    const unsigned bitRate = BitRate();
    return m_frame.Found && bitRate >= kLowestBitRate && bitRate <= kHighestBitRate &&
           Duration() >= kShortestDuration;
}

// The VBR average takes bytes per frame, less the first frame's padding, back through the
// frame-length formula. For example, 4,180,000 bytes over 10,000 frames at 44100 Hz with
// coefficient 144 gives 418 * 44100 / 144 / 1000 = 128.01, rounded to 128.
std::uint16_t TMPEGaudio::BitRate() const {
    // An Info frame's own bit rate may be lower than that of the audio frames after it.
    if (!m_vbr.Found && m_info.Found && m_info.AudioBitRate > 0)
        return m_info.AudioBitRate;
    if (!m_vbr.Found || m_vbr.Frames <= 0)
        return mpeg::tableBitRate(m_frame);
    const double sampleRate = mpeg::tableSampleRate(m_frame);
    const double coefficient = mpeg::coefficient(m_frame);
    if (coefficient == 0)
        return 0;
    const double kbits = (double(m_vbr.Bytes) / m_vbr.Frames - mpeg::paddingBytes(m_frame)) *
                         sampleRate / coefficient / 1000.0;
    // Rounded to nearest, ties to even; counts that make no sense give 0 or 65535, which
    // are never valid bit rates.
    return static_cast<std::uint16_t>(std::clamp(std::nearbyint(kbits), 0.0, 65535.0));
}

std::uint16_t TMPEGaudio::SampleRate() const {
    return mpeg::tableSampleRate(m_frame);
}

// With a frame count, duration is frames times samples per frame over the sample rate; for
// example, 10,000 frames of 1152 samples at 44100 Hz give 261.2 s. Otherwise it is audio bytes * 8
// over the bit rate; for example, 4,000,000 bytes at 128 kbit/s give 250 s. A VBR header without a
// frame count falls back to the first frame's table bit rate.
double TMPEGaudio::Duration() const {
    if (!m_frame.Found)
        return 0.0;
    const double sampleRate = mpeg::tableSampleRate(m_frame);
    const std::int32_t frames = m_vbr.Found ? m_vbr.Frames : m_info.Found ? m_info.Frames : 0;
    if ((m_vbr.Found || m_info.Found) && frames > 0)
        return sampleRate > 0 ? frames * double(mpeg::coefficient(m_frame)) * 8.0 / sampleRate
                              : 0.0;
    const double bitRate = m_vbr.Found ? mpeg::tableBitRate(m_frame) : BitRate();
    if (bitRate == 0)
        return 0.0;
    const double audioBytes = double(m_fileSize - id3v2Size() - (m_id3v1.Found() ? kId3v1Size : 0) -
                                     apeSize() - m_frame.Position);
    return audioBytes / bitRate / 1000.0 * 8.0;
}

// The APE tag counts only if it fits between the first frame and the ID3v1 tag. For example, a
// 2,000-byte tag in a 10,000-byte file with audio starting at 9,000 would end at 8,000 or earlier,
// which is before 9,000, so the result is 0.
std::int64_t TMPEGaudio::apeSize() const {
    if (!m_ape.Found())
        return 0;
    const std::int64_t size = m_ape.TotalSize();
    const std::int64_t audioEnd = m_fileSize - (m_id3v1.Found() ? kId3v1Size : 0);
    const std::int64_t audioStart = m_windowOffset + m_frame.Position;
    return size > 0 && audioEnd - size >= audioStart ? size : 0;
}

// Dual channel and joint stereo both count as 2.
std::uint8_t TMPEGaudio::Channels() const {
    if (!m_frame.Found)
        return 0;
    return m_frame.ModeId == mpeg::kMono ? 1 : 2;
}

std::string_view TMPEGaudio::VersionName() const {
    return nameAt(kVersionNames, m_frame.VersionId, kVersionNames[1]);
}
std::string_view TMPEGaudio::LayerName() const {
    return nameAt(kLayerNames, m_frame.LayerId, kLayerNames[0]);
}
std::string_view TMPEGaudio::ChannelModeName() const {
    return nameAt(kModeNames, m_frame.ModeId, kModeNames[4]);
}
std::string_view TMPEGaudio::EmphasisName() const {
    return nameAt(kEmphasisNames, m_frame.EmphasisId, kEmphasisNames[2]);
}
std::string_view TMPEGaudio::encoderName(unsigned index) {
    return nameAt(kEncoderNames, index, kEncoderNames[0]);
}

} // namespace tags
