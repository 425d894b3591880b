#pragma once
// An ordered list of ";"-joined rows, the common store of the playlist and the file list.
// One listener (the list's item model) hears of every change after it is made, and one
// watcher (the session keeper) that something changed. UI thread only.

#include <QString>
#include <QStringList>
#include <functional>

namespace library {

struct TRowsChange {
    enum class Kind { Reset, Inserted, Removed, Changed };
    Kind kind = Kind::Reset;
    int first = 0; // rows first..last, as numbered before a removal, after an insertion
    int last = -1;
};

class TColumnRows {
public:
    using Listener = std::function<void(const TRowsChange&)>;

    TColumnRows() = default;
    TColumnRows(const TColumnRows&) = delete;
    TColumnRows& operator=(const TColumnRows&) = delete;
    virtual ~TColumnRows() = default;

    int Count() const { return static_cast<int>(m_rows.size()); }
    bool Empty() const { return m_rows.isEmpty(); }
    bool ValidIndex(int index) const { return index >= 0 && index < Count(); }
    const QStringList& Rows() const { return m_rows; }
    // Empty for an index out of range.
    QString Row(int index) const { return ValidIndex(index) ? m_rows.at(index) : QString(); }
    QString Column(int index, int column) const;
    void SetColumn(int index, int column, const QString& value);

    // Index clamped to 0..Count().
    void Insert(int index, const QString& row);
    void Append(const QString& row);
    void Append(const QStringList& rows);
    bool Remove(int index);
    // Swaps two rows; false (nothing done) when either index is out of range.
    bool Exchange(int a, int b);
    // Exchange with the row above or below; false at the ends.
    bool MoveUp(int index) { return index > 0 && Exchange(index, index - 1); }
    bool MoveDown(int index) { return index + 1 < Count() && Exchange(index, index + 1); }
    void Clear();
    void Assign(QStringList rows);

    void SetListener(Listener listener) { m_listener = std::move(listener); }
    // Called after every change, after the listener.
    void SetWatcher(std::function<void()> watcher) { m_watcher = std::move(watcher); }

protected:
    QStringList& rows() { return m_rows; }
    void notify(TRowsChange::Kind kind, int first, int last) const;

private:
    QStringList m_rows;
    Listener m_listener;
    std::function<void()> m_watcher;
};

} // namespace library
