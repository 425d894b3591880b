#include "tags/WAVfile.h"

#include "tags/ChannelName.h"
#include "tags/TagBytes.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tags {

namespace {

constexpr std::size_t kChunkHeader = 8; // identifier, 32-bit size
constexpr std::size_t kFmtFields = 16;  // the "fmt " fields read
constexpr std::uint32_t kPlaceholder = 0xFFFFFFFF;

struct Chunk {
    std::uint64_t position = 0; // of its identifier
    std::uint32_t size = 0;
    bool sizeRead = false; // false when the file ends inside the chunk header

    std::uint64_t dataStart() const { return position + kChunkHeader; }
};

struct Chunks {
    std::optional<Chunk> fmt;
    std::optional<Chunk> data;
    std::optional<std::uint32_t> sampleCount; // of a "fact" chunk
};

// The chunks from offset 12 up to "data" (whose size may be a placeholder, so the walk stops
// there). Chunks are word-aligned; each size moves the walk forward, and a chunk that would
// reach past the file ends it.
Chunks walkChunks(ByteSource& file) {
    Chunks found;
    std::uint64_t pos = 12;
    for (int k = 0; k < TWAVfile::kMaxChunks; ++k) {
        std::array<std::uint8_t, kChunkHeader> header{};
        const auto got = file.readAt(pos, header);
        if (!got || *got < 4)
            break;
        Chunk chunk{pos, readU32LE(header, 4).value_or(0), *got == kChunkHeader};
        if (matchesAt(header, 0, "data")) {
            found.data = chunk;
            break;
        }
        if (!chunk.sizeRead)
            break;
        if (matchesAt(header, 0, "fmt ") && !found.fmt) {
            found.fmt = chunk;
        } else if (matchesAt(header, 0, "fact") && !found.sampleCount) {
            std::array<std::uint8_t, 4> count{};
            if (file.readExact(chunk.dataStart(), count))
                found.sampleCount = readU32LE(count, 0);
        }
        pos = chunk.dataStart() + chunk.size + (chunk.size & 1);
    }
    return found;
}

// The chunk after "fmt " must be "data" or hold at least its header and four bytes (the
// sample count of a "fact" chunk); otherwise the header is cut short.
bool chunkAfterFmtReadable(ByteSource& file, const Chunk& fmt) {
    const std::uint64_t next = fmt.dataStart() + fmt.size;
    std::array<std::uint8_t, kChunkHeader + 4> bytes{};
    const auto got = file.readAt(next, bytes);
    if (!got)
        return false;
    return *got == bytes.size() || (*got >= 4 && matchesAt(bytes, 0, "data"));
}

} // namespace

bool TWAVfile::parse(ByteSource& file) {
    Clear();
    std::array<std::uint8_t, kHeaderBytes> start{};
    if (!file.readExact(0, start))
        return false;
    if (!matchesAt(start, 0, "RIFF") || !matchesAt(start, 8, "WAVE"))
        return true;

    const Chunks chunks = walkChunks(file);
    if (!chunks.fmt)
        return true;
    const Chunk& fmtChunk = *chunks.fmt;
    if (!chunkAfterFmtReadable(file, fmtChunk))
        return false;
    std::array<std::uint8_t, kFmtFields> fmt{};
    if (!file.readExact(fmtChunk.dataStart(), fmt))
        return false;
    const std::uint16_t channels = readU16LE(fmt, 2).value_or(0);
    if (channels != 1 && channels != 2)
        return true;

    m_valid = true;
    m_formatTag = readU16LE(fmt, 0).value_or(0);
    m_channels = static_cast<std::uint8_t>(channels);
    m_sampleRate = readU32LE(fmt, 4).value_or(0);
    m_bytesPerSecond = readU32LE(fmt, 8).value_or(0);
    m_blockAlign = readU16LE(fmt, 12).value_or(0);
    m_bitsPerSample = fmt[14];
    m_sampleCount = static_cast<std::int32_t>(chunks.sampleCount.value_or(0));

    const std::uint64_t length = std::min<std::uint64_t>(file.size(), kPlaceholder);
    const std::uint32_t riffSize = readU32LE(start, 4).value_or(0);
    const std::uint64_t riffEnd = std::uint64_t{riffSize} + 8;
    const bool riffSizeTrue = riffSize != 0 && riffSize != kPlaceholder && riffEnd <= length;
    m_fileSize = static_cast<std::uint32_t>(riffSizeTrue ? riffEnd : length);

    // Without a data chunk, the audio is taken to start after a "fact" chunk of one count
    // and the data chunk's header.
    const std::uint64_t dataStart =
        chunks.data ? chunks.data->dataStart() : fmtChunk.dataStart() + fmtChunk.size + 20;
    m_headerSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(dataStart, kPlaceholder));
    if (riffSizeTrue && m_fileSize < m_headerSize)
        m_headerSize = m_fileSize;

    // A writer that leaves the RIFF size at a placeholder may leave the data size at 0 too.
    const bool dataSizeTrue =
        chunks.data && chunks.data->sizeRead && chunks.data->size != kPlaceholder &&
        (chunks.data->size != 0 || riffSizeTrue) && dataStart + chunks.data->size <= m_fileSize;
    m_dataSize = dataSizeTrue ? chunks.data->size
                              : (m_fileSize > m_headerSize ? m_fileSize - m_headerSize : 0);
    return true;
}

double TWAVfile::Duration() const {
    if (!m_valid)
        return 0.0;
    if (m_sampleCount > 0 && m_sampleRate > 0)
        return double(m_sampleCount) / m_sampleRate;
    if (m_sampleCount == 0 && m_bytesPerSecond > 0)
        return double(m_dataSize) / m_bytesPerSecond;
    return 0.0;
}

std::string_view TWAVfile::ChannelModeName() const {
    return channelName(m_channels);
}

} // namespace tags
