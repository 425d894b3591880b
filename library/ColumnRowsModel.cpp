/*
 * Presents a TColumnRows to Qt views. The constructor hooks rowsChanged in as the store's
 * listener, and each store notice becomes the matching begin/end pair, a dataChanged or a reset.
 * Cells are read from the store on demand, one ';'-column per view column, while captions and
 * centring are kept here per column.
 */
#include "library/ColumnRowsModel.h"

namespace library {

TColumnRowsModel::TColumnRowsModel(TColumnRows& rows, QStringList captions, QObject* parent)
    : QAbstractTableModel(parent)
    , m_rows(rows)
    , m_captions(std::move(captions))
    , m_centred(m_captions.size(), false)
    , m_count(rows.Count()) {
    // The listener captures this, so the destructor must clear it before the model is gone.
    m_rows.SetListener([this](const TRowsChange& change) { rowsChanged(change); });
}

TColumnRowsModel::~TColumnRowsModel() {
    m_rows.SetListener({});
}

void TColumnRowsModel::SetCaption(int column, const QString& caption) {
    if (column < 0 || column >= m_captions.size())
        return;
    m_captions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TColumnRowsModel::SetCentred(int column, bool centred) {
    // Emits nothing, so views see the new alignment only when they next ask for data.
    if (column >= 0 && column < m_centred.size())
        m_centred[column] = centred;
}

int TColumnRowsModel::rowCount(const QModelIndex& parent) const {
    // Returns the count the views were last told, not the store's. The store has already changed
    // when its notice arrives, and Qt must still see the old count until the begin call.
    return parent.isValid() ? 0 : m_count;
}

int TColumnRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_captions.size());
}

QVariant TColumnRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_rows.ValidIndex(index.row()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_rows.Column(index.row(), index.column());
    case Qt::TextAlignmentRole:
        if (m_centred.value(index.column()))
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TColumnRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return m_captions.value(section);
    if (role == Qt::TextAlignmentRole && m_centred.value(section))
        return int(Qt::AlignCenter);
    return {};
}

void TColumnRowsModel::rowsChanged(const TRowsChange& change) {
    using Kind = TRowsChange::Kind;
    switch (change.kind) {
    case Kind::Inserted:
        beginInsertRows({}, change.first, change.last);
        m_count = m_rows.Count();
        endInsertRows();
        break;
    case Kind::Removed:
        // The store numbers removed rows as they were before the removal, which is what
        // beginRemoveRows expects.
        beginRemoveRows({}, change.first, change.last);
        m_count = m_rows.Count();
        endRemoveRows();
        break;
    case Kind::Changed:
        // Covers every column of the changed rows, since a row is one string and any of its
        // columns may differ.
        emit dataChanged(index(change.first, 0), index(change.last, columnCount() - 1));
        break;
    case Kind::Reset:
        beginResetModel();
        m_count = m_rows.Count();
        endResetModel();
        break;
    }
}

} // namespace library
