/*
 * Drives the music table through its bookmarks, index field names and Locate, with columns turned
 * into fields by the model. Sorting swaps the index field and then locates the saved bookmark
 * through field fNDX. Searching shortens a prefix until some row matches. Reading and deleting a
 * selection work on positions in the table's present order.
 */
#include "library/IndexBrowser.h"

#include <algorithm>

namespace library {

TIndexBrowser::TIndexBrowser(TMusicTable& table, TMusicModel& model)
    : m_table(table)
    , m_model(model) {}

void TIndexBrowser::sortByColumn(int column) {
    const int field = m_model.fieldOfColumn(column);
    // A column outside the grid leaves the order and the highlight as they are.
    if (field < 0)
        return;
    const std::optional<TMusicTable::TBookmark> current = m_table.GetBookmark();
    m_table.SetIndexFieldNames(musicFieldName(field));
    if (current)
        m_table.Locate(musicFieldName(fNDX), QVariant::fromValue(*current), {});
    m_model.setHighlightedColumn(column);
}

bool TIndexBrowser::search(const QString& text) {
    const QString field =
        m_table.IndexFieldNames().isEmpty() ? musicFieldName(fPath) : m_table.IndexFieldNames();
    // One character is dropped per round: "abx" tries "abx", "ab", "a" and then the empty prefix.
    // The result is false only when that empty prefix also finds nothing.
    for (QString prefix = text;; prefix.chop(1)) {
        if (m_table.Locate(field, prefix, {.caseInsensitive = true, .partialKey = true}))
            return true;
        if (prefix.isEmpty())
            return false;
    }
}

void TIndexBrowser::wheel(int angleDelta) {
    if (angleDelta > 0)
        m_table.Prior();
    else if (angleDelta < 0)
        m_table.Next();
}

std::vector<TIndexEntry> TIndexBrowser::entriesOf(std::vector<int> selectedPositions) {
    std::vector<TIndexEntry> entries;
    // IsNull is checked on the row that is current before any move, not on the selected rows.
    if (selectedPositions.empty() || m_table.IsNull(fFichier))
        return entries;
    // Sorting and removing duplicates put the entries in grid order with each row once. For
    // example, positions {4, 1, 4} give row 1 and then row 4, and row 4 is left current.
    std::sort(selectedPositions.begin(), selectedPositions.end());
    selectedPositions.erase(std::unique(selectedPositions.begin(), selectedPositions.end()),
                            selectedPositions.end());
    for (const int position : selectedPositions) {
        // A position outside the table is skipped and does not stop the others.
        if (position < 0 || position >= m_table.RecordCount())
            continue;
        m_table.MoveTo(position);
        entries.push_back(
            {m_table.AsString(fFichier), m_table.AsString(fDuree), m_table.AsString(fPath)});
    }
    return entries;
}

QString TIndexBrowser::currentFile() const {
    // A negative record number means there is no current row.
    if (m_table.RecNo() < 0)
        return {};
    return m_table.AsString(fPath) + m_table.AsString(fFichier);
}

QString TIndexBrowser::deleteQuestion(int selectedCount) {
    return selectedCount < 2 ? QStringLiteral("Supprimer l'enregistrement ?")
                             : QStringLiteral("Supprimer tous les enregistrements sélectionnés ?");
}

bool TIndexBrowser::deleteCurrent() {
    return m_table.Delete();
}

int TIndexBrowser::deleteRows(const std::vector<int>& positions) {
    std::vector<TMusicTable::TBookmark> bookmarks;
    // Every bookmark is taken before anything is deleted, so all positions refer to the same rows.
    // A position with no bookmark is skipped.
    for (const int position : positions)
        if (const auto bookmark = m_table.BookmarkAt(position))
            bookmarks.push_back(*bookmark);
    return m_table.DeleteBookmarks(bookmarks);
}

} // namespace library
