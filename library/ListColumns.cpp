/*
 * Finds columns by counting separators from the left. columnStart and columnEnd bound a column,
 * which readColumn copies and writeColumn replaces in place. A negative column number counts as
 * column 0.
 */
#include "library/ListColumns.h"

namespace library {
namespace {

// Start of column `column`, or -1 when the row has fewer separators than that.
qsizetype columnStart(const QString& row, int column) {
    qsizetype start = 0;
    for (int n = 0; n < column; ++n) {
        const qsizetype separator = row.indexOf(kColumnSeparator, start);
        if (separator < 0)
            return -1;
        start = separator + 1;
    }
    return start;
}

// A column ends at the next separator, or at the end of the row for the last column.
qsizetype columnEnd(const QString& row, qsizetype start) {
    const qsizetype separator = row.indexOf(kColumnSeparator, start);
    return separator < 0 ? row.size() : separator;
}

} // namespace

QString readColumn(const QString& row, int column) {
    const qsizetype start = columnStart(row, std::max(column, 0));
    if (start < 0)
        return {};
    return row.mid(start, columnEnd(row, start) - start);
}

QString writeColumn(QString row, int column, const QString& value) {
    column = std::max(column, 0);
    const qsizetype separators = row.count(kColumnSeparator);
    if (separators < column)
        row.append(QString(column - separators, kColumnSeparator));
    const qsizetype start = columnStart(row, column);
    // After padding, columnStart cannot return -1 here.
    return row.replace(start, columnEnd(row, start) - start, value);
}

QString joinColumns(const QStringList& columns) {
    return columns.join(kColumnSeparator);
}

} // namespace library
