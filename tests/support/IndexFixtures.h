#pragma once

// Small audio files for the music index tests: byte-built MP3 and WAV files written into a
// folder tree.

#include "support/ByteBuilder.h"
#include "support/MpegBuilder.h"
#include "support/TagFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace support::index {

// A constant-bit-rate MP3 stream (128 kbit/s, 44100 Hz) of `frames` frames with optional
// tags before and after it.
inline Bytes mp3File(int frames = 40, const Bytes& before = {}, const Bytes& after = {}) {
    ByteBuilder b;
    b.bytes(before);
    mp3::frames(b, mp3::kStereo128, 417, frames);
    b.bytes(after);
    return b.data();
}

// A canonical WAV file: `dataBytes` of silent PCM at `bytesPerSecond` (mono, 8-bit).
inline Bytes wavFile(std::uint32_t dataBytes, std::uint32_t bytesPerSecond) {
    ByteBuilder b;
    b.text("RIFF").le32(36 + dataBytes).text("WAVEfmt ").le32(16);
    b.le16(1).le16(1).le32(bytesPerSecond).le32(bytesPerSecond).le16(1).le16(8);
    b.text("data").le32(dataBytes).fill(dataBytes, 0x80);
    return b.data();
}

// Writes bytes to root/relative, making the folders on the way.
inline bool put(const QString& root, const QString& relative, const Bytes& bytes) {
    const QString path = QDir(root).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

} // namespace support::index
