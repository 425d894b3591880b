/*
 * Connects the playlist rows to the playlist file. read and write bound both the entry count and
 * the byte size, so any file that write accepts also passes read. read loads the bytes, and parse
 * cuts them at the first NUL, decodes them and splits them into lines.
 */
#include "library/AudioPlaylist.h"

#include "library/ListColumns.h"
#include "tags/TagBytes.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace library {

void TAudioPlaylist::AppendEntry(const QString& fileName, const QString& duration,
                                 const QString& folder) {
    Append(joinColumns({fileName, duration, folder}));
}

bool TAudioPlaylist::AppendFromFile(const QString& path) {
    std::optional<QStringList> entries = playlistfile::read(path);
    if (!entries)
        return false;
    Append(*entries);
    return true;
}

bool TAudioPlaylist::SaveToFile(const QString& path) const {
    return playlistfile::write(path, Rows());
}

namespace playlistfile {
namespace {

QString decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    // One invalid sequence anywhere sends the whole file through Windows-1252; a lone 0xE9 byte is
    // enough.
    if (!utf8.hasError())
        return text;
    const std::string converted = tags::windows1252ToUtf8(tags::ByteSpan(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    return QString::fromStdString(converted);
}

} // namespace

std::optional<QStringList> parse(QByteArray bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = decode(bytes);
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        // Checked before each line is added, so a 50 001st line makes the whole parse fail.
        if (lines.size() == kMaxEntries)
            return std::nullopt;
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        lines.append(text.mid(start, end - start));
        // CR LF counts as one terminator, so "a\r\n\nb" gives a, an empty entry and b. A final
        // terminator leaves start at the end and adds no entry.
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() &&
            text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

QByteArray format(const QStringList& entries) {
    QByteArray bytes;
    if (!entries.isEmpty() && entries.first().startsWith(QChar(QChar::ByteOrderMark)))
        bytes.append("\xEF\xBB\xBF");
    for (const QString& entry : entries) {
        bytes.append(entry.toUtf8());
        bytes.append("\r\n");
    }
    return bytes;
}

std::optional<QStringList> read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Bounded read: the size test alone would not stop a file that grows, or a device.
    if (file.size() > kMaxFileBytes)
        return std::nullopt;
    // Reading one byte past the limit catches a file that grew after the size test.
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return parse(std::move(bytes));
}

bool write(const QString& path, const QStringList& entries) {
    if (entries.size() > kMaxEntries)
        return false;
    const QByteArray bytes = format(entries);
    if (bytes.size() > kMaxFileBytes)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // cancelWriting discards the temporary file and leaves the target as it was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace playlistfile
} // namespace library
