#pragma once
// Rows of the playlist and of the file list are single texts whose columns are joined by
// ";". These are the only rules for reading, writing and making such rows.

#include <QString>
#include <QStringList>

namespace library {

inline constexpr QChar kColumnSeparator = u';';

// Column 0 is the text up to the first separator (all of it when there is none); column
// n is the text after the n-th separator up to the next one, empty when there are fewer
// than n separators.
QString readColumn(const QString& row, int column);

// The row with exactly column `column` replaced; separators are appended first when the
// row has too few for that column to exist.
QString writeColumn(QString row, int column, const QString& value);

// One separator between consecutive columns, none at the end.
QString joinColumns(const QStringList& columns);

} // namespace library
