/*
 * Keeps the row list and reports each edit, after it is made, through notify: the listener first,
 * then the watcher. Insertions clamp their index, while edits, removals and swaps ignore an index
 * out of range.
 */
#include "library/ColumnRows.h"

#include "library/ListColumns.h"

#include <algorithm>

namespace library {

QString TColumnRows::Column(int index, int column) const {
    return readColumn(Row(index), column);
}

void TColumnRows::SetColumn(int index, int column, const QString& value) {
    if (!ValidIndex(index))
        return;
    m_rows[index] = writeColumn(m_rows.at(index), column, value);
    notify(TRowsChange::Kind::Changed, index, index);
}

void TColumnRows::Insert(int index, const QString& row) {
    // With 3 rows, Insert(99, r) puts r at 3 and Insert(-1, r) puts it at 0; the notice carries
    // the clamped index.
    index = std::clamp(index, 0, Count());
    m_rows.insert(index, row);
    notify(TRowsChange::Kind::Inserted, index, index);
}

void TColumnRows::Append(const QString& row) {
    Insert(Count(), row);
}

void TColumnRows::Append(const QStringList& rows) {
    if (rows.isEmpty())
        return;
    const int first = Count();
    m_rows.append(rows);
    // One notice covers the whole block: 3 rows plus 2 appended reports Inserted 3..4.
    notify(TRowsChange::Kind::Inserted, first, Count() - 1);
}

bool TColumnRows::Remove(int index) {
    if (!ValidIndex(index))
        return false;
    m_rows.removeAt(index);
    notify(TRowsChange::Kind::Removed, index, index);
    return true;
}

bool TColumnRows::Exchange(int a, int b) {
    if (!ValidIndex(a) || !ValidIndex(b))
        return false;
    // Swapping a row with itself counts as done but sends no notice.
    if (a != b) {
        m_rows.swapItemsAt(a, b);
        notify(TRowsChange::Kind::Changed, std::min(a, b), std::max(a, b));
    }
    return true;
}

void TColumnRows::Clear() {
    Assign({});
}

void TColumnRows::Assign(QStringList rows) {
    m_rows = std::move(rows);
    // An empty list reports Reset 0..-1.
    notify(TRowsChange::Kind::Reset, 0, Count() - 1);
}

void TColumnRows::notify(TRowsChange::Kind kind, int first, int last) const {
    if (m_listener)
        m_listener({kind, first, last});
    if (m_watcher)
        m_watcher();
}

} // namespace library
