#pragma once

#include "library/MusicTable.h"

#include <QAbstractTableModel>
#include <vector>

namespace library {

// A grid column: the field it shows and its width in pixels (0 for the default).
struct TGridColumn {
    int field;
    int width;
    bool centred;
};

// The Indexation grid's columns, left to right.
const std::vector<TGridColumn>& musicGridColumns();

// The table as the grid shows it: one row per table row in the table's order, the grid
// columns' fields as display texts, titles from the fields' display labels. One title can
// be highlighted (bold red), the sorted column's. UI thread only.
class TMusicModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMusicModel(TMusicTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    int fieldOfColumn(int column) const;
    int columnOfField(int field) const;
    // The column whose title is bold red, -1 for none.
    void setHighlightedColumn(int column);
    int highlightedColumn() const { return m_highlighted; }

    TMusicTable& table() { return m_table; }

private:
    TMusicTable& m_table;
    int m_highlighted;
};

} // namespace library
