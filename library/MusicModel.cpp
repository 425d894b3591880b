/*
 * Shows the music table as a flat grid whose columns come from musicGridColumns. Each column names
 * a table field, a width and whether its cells are centred. data and headerData turn a column into
 * its field and read values and labels through the table. The model resets whenever the table
 * emits rowsReset. One highlighted column, the path column at start, gets a red bold title.
 */
#include "library/MusicModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace library {

const std::vector<TGridColumn>& musicGridColumns() {
    static const std::vector<TGridColumn> columns = {
        {fTitre, 153, false}, {fInterprete, 164, false}, {fDuree, 0, true}, {fFichier, 139, false},
        {fVBR, 0, true},      {fKbps, 0, true},          {fType, 0, true},  {fPath, 360, false},
    };
    return columns;
}

TMusicModel::TMusicModel(TMusicTable& table, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_highlighted(columnOfField(fPath)) {
    setObjectName(QStringLiteral("dtMusic"));
    // On every rowsReset, views reread all row counts and cells.
    connect(&m_table, &TMusicTable::rowsReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int TMusicModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : m_table.RecordCount();
}

int TMusicModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(musicGridColumns().size());
}

int TMusicModel::fieldOfColumn(int column) const {
    const auto& columns = musicGridColumns();
    // A column out of range gives -1, which data, headerData and sortByColumn all treat as no
    // field.
    return column >= 0 && column < static_cast<int>(columns.size())
               ? columns[static_cast<std::size_t>(column)].field
               : -1;
}

int TMusicModel::columnOfField(int field) const {
    const auto& columns = musicGridColumns();
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].field == field)
            return static_cast<int>(c);
    // -1 for a field with no column, which then matches no header section when highlighted.
    return -1;
}

QVariant TMusicModel::data(const QModelIndex& index, int role) const {
    // Rows at or beyond the table's record count give no data.
    if (!index.isValid() || index.row() >= m_table.RecordCount())
        return {};
    const int field = fieldOfColumn(index.column());
    if (field < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(field, m_table.ValueAt(index.row(), field));
    case Qt::TextAlignmentRole:
        // The column's centred flag from the table above picks the alignment.
        if (musicGridColumns()[static_cast<std::size_t>(index.column())].centred)
            return QVariant::fromValue(Qt::AlignCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Only the VBR column is drawn in red, and in bold below.
        if (field == fVBR)
            return QBrush(Qt::red);
        return {};
    case Qt::FontRole:
        if (field == fVBR) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant TMusicModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    const int field = fieldOfColumn(section);
    if (field < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return musicFieldLabel(field);
    case Qt::ForegroundRole:
        return QBrush(section == m_highlighted ? QColor(Qt::red) : QColor(Qt::black));
    case Qt::FontRole: {
        QFont font;
        font.setBold(section == m_highlighted);
        return font;
    }
    default:
        return {};
    }
}

void TMusicModel::setHighlightedColumn(int column) {
    // An unchanged highlight sends no signal. Otherwise the whole horizontal header is announced
    // as changed, which covers both the old and the new highlighted titles.
    if (column == m_highlighted)
        return;
    m_highlighted = column;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

} // namespace library
