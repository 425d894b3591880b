#pragma once
// What an audio file is, said in one place: which stream reader a file name picks, the order
// the deck loader tries them in, and the one summary every caller takes from the reader (the
// deck's displays, the file list, the disk scan, tuval-probe).

#include "tags/MPEGaudio.h"
#include "tags/WAVfile.h"
#include "tags/WMAfile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tags {

enum class TReaderKind { Mpeg, Wma, Wav };

// The deck loader's order: a file no extension vouches for is tried as each in turn.
inline constexpr std::array<TReaderKind, 3> kReaderOrder = {TReaderKind::Mpeg, TReaderKind::Wma,
                                                            TReaderKind::Wav};

// The reader of a file name by its extension, compared in ASCII lower case: ".mp3", ".wma",
// ".wav". Only the part after the last '/' counts, so a path may be given. The extensions are
// ASCII and a name's bytes UTF-8, where no other character's bytes fall in the ASCII range.
std::optional<TReaderKind> readerForName(std::string_view name);

// What one reader found in a file. The optional values are absent where the format has no
// such thing, so each caller keeps its own rule for showing them.
struct TAudioSummary {
    TReaderKind reader = TReaderKind::Mpeg;
    bool loaded = false;      // the file was opened and every read succeeded
    bool valid = false;       // a usable stream: the values below mean something
    double duration = 0.0;    // seconds
    std::int64_t bitRate = 0; // kbit/s; for PCM, the byte rate × 8 / 1000 truncated
    std::int64_t sampleRate = 0;
    int channels = 0;
    std::optional<int> bits;           // PCM (WAV) only: bits per sample
    std::optional<bool> vbr;           // MPEG only: a Xing or VBRI header was found
    std::optional<std::string> title;  // UTF-8; MPEG: ID3v1 wins, then ID3v2, else absent;
    std::optional<std::string> artist; // WMA: always present; WAV: absent
};

// One reader of each kind, made once and reused for every file: a listing or a scan of a
// large folder then costs no reader construction per file. Not thread-safe; one per thread.
class TAudioReaders {
public:
    // Runs after each reader tried, with the reader's summary (tuval-probe shows every one).
    using TriedHook = std::function<void(const TAudioSummary&)>;

    // The file through one reader.
    TAudioSummary Read(TReaderKind reader, const std::string& path);
    // The file through the reader its name picks; nullopt, reading nothing, when the name has
    // none of the three extensions.
    std::optional<TAudioSummary> ReadByName(const std::string& path);
    // The readers in kReaderOrder until one finds the file valid; nullopt when none does.
    std::optional<TAudioSummary> ReadFirstValid(const std::string& path,
                                                const TriedHook& tried = {});

    // The readers themselves, as the last read left them, for a caller that shows every field.
    const TMPEGaudio& Mpeg() const { return m_mpeg; }
    const TWMAfile& Wma() const { return m_wma; }
    const TWAVfile& Wav() const { return m_wav; }

private:
    TMPEGaudio m_mpeg;
    TWMAfile m_wma;
    TWAVfile m_wav;
};

} // namespace tags
