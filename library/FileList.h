#pragma once
// The file list of the folder browser: one row "marker;file name;duration" per audio file
// of the current folder, and the cursor of the automatic sequencing. It owns the shared
// state `CurrentFolder` and `NextFileIndex` that the decks and the sequencer read and set.
// UI thread only.

#include "library/ColumnRows.h"
#include "library/FolderListing.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace library {

// "mm:ss" of a duration: the minutes and seconds of its time of day, hours dropped
// (65 minutes give "05:00"); seconds truncated.
QString shortDurationText(std::int64_t milliseconds);

// True for a name whose extension, in lower case, is ".mp3", ".wma" or ".wav".
bool isAudioFileName(const QString& name);

// The rows of a folder's audio files, in sorted order, each read by one reader of its
// kind created once for the whole listing. A folder that cannot be read gives none. Any
// thread; it waits for every file's header.
QStringList listAudioRows(const QString& folder,
                          const TSummaryReaders& readers = standardSummaryReaders());

class TFileList : public TColumnRows {
public:
    enum ColumnIndex { MarkerColumn = 0, FileNameColumn = 1, DurationColumn = 2 };

    static inline const QString kVbrMarker = QStringLiteral("V");
    static inline const QString kInPlaylistMarker = QStringLiteral("#");
    static inline const QString kPlayedMarker = QStringLiteral("*");
    static inline const QString kUnknownDuration = QStringLiteral("Inconnue");

    // Folder of the listed files, ending with "/"; empty at start.
    const QString& CurrentFolder() const { return m_currentFolder; }
    void SetCurrentFolder(const QString& folder) { m_currentFolder = folder; }
    // The "/"-terminated form of a selected folder's path; empty for no folder.
    static QString folderWithSeparator(const QString& path);

    // Next row the automatic sequencing plays when the playlist is empty; 0 at start.
    int NextFileIndex() const { return m_nextFileIndex; }
    void SetNextFileIndex(int index) { m_nextFileIndex = index; }

    // Rebuilds the rows from CurrentFolder: empties them and sets NextFileIndex to 0 now,
    // then inserts the rows at their sorted places in batches as a worker reads the files'
    // headers. A listing under way is cancelled: none of its rows come after this call.
    void ListCurrentFolder();
    // A listing's rows are still coming.
    bool Listing() const { return m_listing.running(); }
    // How later listings read the files (tests slow them down).
    void SetReaders(TSummaryReaders readers) { m_listing.setReaders(std::move(readers)); }

    QString FileName(int row) const { return Column(row, FileNameColumn); }
    QString Duration(int row) const { return Column(row, DurationColumn); }
    QString Marker(int row) const { return Column(row, MarkerColumn); }
    // CurrentFolder followed by the row's file name; empty for a row out of range.
    QString FullPath(int row) const;
    void SetMarker(int row, const QString& marker) { SetColumn(row, MarkerColumn, marker); }
    void MarkPlayed(int row) { SetMarker(row, kPlayedMarker); }

    // Inserts at the row's place in case-insensitive order of whole row texts, after rows
    // that compare equal.
    void InsertSorted(const QString& row);

    // `randomIndex(n)` draws uniformly from 0..n-1.
    using RandomIndex = std::function<int(int n)>;
    static RandomIndex standardRandom();
    // n exchanges of two rows drawn at random; markers and NextFileIndex stay.
    void Shuffle(const RandomIndex& randomIndex = standardRandom());

private:
    // A batch of listed rows, in folder order: each at its sorted place, as InsertSorted.
    void insertListed(QStringList rows);

    QString m_currentFolder;
    int m_nextFileIndex = 0;
    TFolderListing m_listing; // last: its threads end before the rows go
};

} // namespace library
