#pragma once
// The audio playlist: the queue of titles waiting to be played. Each entry is
// "file name;duration;folder" and its full path is the folder followed by the file name.
// The decks and the sequencer take titles from its head. UI thread only.

#include "library/ColumnRows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace library {

class TAudioPlaylist : public TColumnRows {
public:
    enum ColumnIndex { FileNameColumn = 0, DurationColumn = 1, FolderColumn = 2 };

    void AppendEntry(const QString& fileName, const QString& duration, const QString& folder);

    // The head of the queue (entry 0); empty texts when the playlist is empty.
    QString HeadFileName() const { return Column(0, FileNameColumn); }
    QString HeadFolder() const { return Column(0, FolderColumn); }
    QString HeadPath() const { return HeadFolder() + HeadFileName(); }
    bool RemoveHead() { return Remove(0); }

    // Reads a playlist file whole and appends its lines after the current entries. False,
    // with nothing appended, when the file cannot be read or is too large.
    bool AppendFromFile(const QString& path);
    // Writes every entry, replacing the file only once all of it is written.
    bool SaveToFile(const QString& path) const;
};

// The playlist file: one entry per line, each ended by CR LF, written in UTF-8.
namespace playlistfile {

// Larger files are refused: a playlist is text of a few hundred bytes per title.
inline constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// Lines end at CR, LF or CR LF; an empty line is an empty entry; the last line needs no
// terminator; a NUL byte ends the text. UTF-8, or Windows-1252 when not valid UTF-8.
QStringList parse(QByteArray bytes);
QByteArray format(const QStringList& entries);

std::optional<QStringList> read(const QString& path);
bool write(const QString& path, const QStringList& entries);

} // namespace playlistfile

} // namespace library
