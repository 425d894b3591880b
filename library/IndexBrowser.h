#pragma once

#include "library/MusicModel.h"
#include "library/MusicTable.h"

#include <QString>
#include <vector>

namespace library {

// The three column texts of a playlist entry made from an index row.
struct TIndexEntry {
    QString fichier; // file name
    QString duree;   // hh:mm:ss
    QString path;    // folder, ending with a separator
    bool operator==(const TIndexEntry&) const = default;
};

// What the Indexation tab does with the table, without its widgets: sorting by a column,
// the keyboard search, the wheel, the rows sent to the playlist or loaded on a deck, and
// deletions. UI thread only.
class TIndexBrowser {
public:
    TIndexBrowser(TMusicTable& table, TMusicModel& model);

    // Sorts by the column's field keeping the current row, and highlights its title.
    void sortByColumn(int column);

    // Moves to the first row, in the present order, whose sort field starts with the
    // longest prefix of `text` that some row starts with (ignoring case); the empty
    // prefix matches the first row. False when the table is empty.
    bool search(const QString& text);

    // A wheel turn over the grid: upward moves back one row, downward forward one row.
    void wheel(int angleDelta);

    // The entries of the selected rows (positions in any order) in grid order; each in
    // turn becomes current, so the last stays current. Nothing when no row is selected or
    // the current row has no file name.
    std::vector<TIndexEntry> entriesOf(std::vector<int> selectedPositions);

    // "Path" + "Fichier" of the current row; empty when there is none.
    QString currentFile() const;

    // The confirmation asked before deleting rows, by the number selected.
    static QString deleteQuestion(int selectedCount);
    bool deleteCurrent();
    // Deletes the rows at these positions; the count removed.
    int deleteRows(const std::vector<int>& positions);

private:
    TMusicTable& m_table;
    TMusicModel& m_model;
};

} // namespace library
