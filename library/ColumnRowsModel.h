#pragma once
// The item model a multi-column list view shows a TColumnRows through: one view row per
// row, one view column per ";"-column, captions in the header. UI thread only.

#include "library/ColumnRows.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace library {

class TColumnRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The model listens to `rows`, which must outlive it.
    TColumnRowsModel(TColumnRows& rows, QStringList captions, QObject* parent = nullptr);
    ~TColumnRowsModel() override;

    void SetCaption(int column, const QString& caption);
    QString Caption(int column) const { return m_captions.value(column); }
    // Columns whose texts are centred.
    void SetCentred(int column, bool centred = true);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void rowsChanged(const TRowsChange& change);

    TColumnRows& m_rows;
    QStringList m_captions;
    QList<bool> m_centred;
    // The row count the views know; it follows the store inside each begin/end pair.
    int m_count = 0;
};

} // namespace library
