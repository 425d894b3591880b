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
    // with nothing appended, when the file cannot be read or passes a limit.
    bool AppendFromFile(const QString& path);
    // Writes every entry, replacing the file only once all of it is written.
    bool SaveToFile(const QString& path) const;
};

// The playlist file: one entry per line, each ended by CR LF, written in UTF-8.
namespace playlistfile {

// A night at a venue is a few hundred titles, and a playlist saved from the index a few
// thousand; 50 000 entries are months of music. Larger playlists are neither read nor
// written, so whatever is saved opens again.
inline constexpr int kMaxEntries = 50'000;
// An entry takes about a hundred bytes: 16 MB leave three times that for every one.
inline constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Lines end at CR, LF or CR LF; an empty line is an empty entry; the last line needs no
// terminator; a NUL byte ends the text. UTF-8, or Windows-1252 when not valid UTF-8; a
// leading byte order mark is dropped. Nothing when there are more than kMaxEntries lines.
std::optional<QStringList> parse(QByteArray bytes);
// A byte order mark comes first when the first entry starts with U+FEFF, so that parse
// gives the entry back whole.
QByteArray format(const QStringList& entries);

// Nothing when the file cannot be read or passes a limit.
std::optional<QStringList> read(const QString& path);
// False, with the file untouched, when it cannot be written or the entries pass a limit.
bool write(const QString& path, const QStringList& entries);

} // namespace playlistfile

} // namespace library
