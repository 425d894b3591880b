#pragma once

#include "tags/ByteSource.h"
#include "tags/FileRange.h"
#include "tags/TagBytes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tags {

// Reads the start of a RIFF WAVE file: walks its chunks (bounded) for "fmt ", a "fact" sample
// count and "data", and derives the duration from the data chunk's size, or from the file's
// size when the sizes written cannot be true (a writer that could not seek back, a file cut
// short).
class TWAVfile {
public:
    // Bytes of the file start a WAV file has at least (offsets 0 to 39).
    static constexpr std::size_t kHeaderBytes = 40;
    // Chunks looked at before "data"; real files have a handful.
    static constexpr int kMaxChunks = 64;

    TWAVfile() = default;

    bool LoadFromFile(const std::string& path) {
        Clear();
        return parseFile(*this, path);
    }
    void Clear() { *this = TWAVfile(); }

    // Reads the header from an open file or a buffer holding a whole file. False when the
    // file is shorter than kHeaderBytes, or when the chunk after "fmt " is not "data" and its
    // identifier, size and first four bytes are missing; Valid tells whether the file is a
    // usable WAV file.
    bool parse(ByteSource& file);
    bool parse(ByteSpan fileBytes) { return parseBytes(*this, fileBytes); }

    bool Valid() const { return m_valid; }
    std::uint16_t FormatTag() const { return m_formatTag; }
    std::uint8_t Channels() const { return m_channels; }
    std::uint32_t SampleRate() const { return m_sampleRate; }
    std::uint32_t BytesPerSecond() const { return m_bytesPerSecond; }
    std::uint16_t BlockAlign() const { return m_blockAlign; }
    std::uint8_t BitsPerSample() const { return m_bitsPerSample; }
    // From a "fact" chunk before "data"; 0 when there is none.
    std::int32_t SampleCount() const { return m_sampleCount; }
    // Offset of the audio data (no more than FileSize when that comes from the RIFF size).
    std::uint32_t HeaderSize() const { return m_headerSize; }
    // RIFF size + 8; the file's length when the RIFF size is a placeholder (0 or 0xFFFFFFFF)
    // or claims more than the file holds.
    std::uint32_t FileSize() const { return m_fileSize; }
    // Bytes of audio: the data chunk's size when it ends within FileSize, else FileSize less
    // HeaderSize.
    std::uint32_t DataSize() const { return m_dataSize; }
    double Duration() const;

    // "Unknown", "Mono", "Stereo" for 0, 1 and 2 channels.
    std::string_view ChannelModeName() const;

private:
    bool m_valid = false;
    std::uint16_t m_formatTag = 0;
    std::uint8_t m_channels = 0;
    std::uint32_t m_sampleRate = 0;
    std::uint32_t m_bytesPerSecond = 0;
    std::uint16_t m_blockAlign = 0;
    std::uint8_t m_bitsPerSample = 0;
    std::int32_t m_sampleCount = 0;
    std::uint32_t m_headerSize = 0;
    std::uint32_t m_fileSize = 0;
    std::uint32_t m_dataSize = 0;
};

} // namespace tags
