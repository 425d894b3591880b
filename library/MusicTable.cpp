#include "library/MusicTable.h"

#include <QStringView>
#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace library {
namespace {

constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;

// The first `size` characters (code points) of a text.
QString cutToCharacters(const QString& text, int size) {
    if (text.size() <= size)
        return text;
    qsizetype units = 0;
    for (int characters = 0; characters < size && units < text.size(); ++characters)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                  text.at(units + 1).isLowSurrogate())
                     ? 2
                     : 1;
    return text.left(units);
}

bool isText(int field) {
    const TFieldType type = kMusicFields[static_cast<std::size_t>(field)].type;
    return type == TFieldType::String || type == TFieldType::Memo;
}

// What rows are ordered by: nulls first, then numbers or case-folded texts.
struct SortKey {
    bool present = false;
    std::int64_t number = 0;
    QString text;
};

SortKey sortKey(int field, const QVariant& value) {
    SortKey key;
    if (!value.isValid())
        return key;
    key.present = true;
    switch (kMusicFields[static_cast<std::size_t>(field)].type) {
    case TFieldType::String:
    case TFieldType::Memo:
        key.text = value.toString().toCaseFolded();
        break;
    case TFieldType::Time:
        key.number = value.toTime().msecsSinceStartOfDay();
        break;
    case TFieldType::Boolean:
        key.number = value.toBool() ? 1 : 0;
        break;
    case TFieldType::AutoInc:
    case TFieldType::Integer:
        key.number = value.toLongLong();
        break;
    }
    return key;
}

bool keyLess(const SortKey& a, const SortKey& b) {
    if (a.present != b.present)
        return !a.present;
    if (a.number != b.number)
        return a.number < b.number;
    return QStringView(a.text).compare(QStringView(b.text), Qt::CaseSensitive) < 0;
}

} // namespace

std::vector<TIndexDef> musicIndexDefs() {
    return {{QStringLiteral("cdsMusicIndexTitre"), QStringLiteral("Titre")},
            {QStringLiteral("cdsMusicIndexInterprete"), QStringLiteral("Interprete")},
            {QStringLiteral("cdsMusicIndexFichier"), QStringLiteral("Fichier")}};
}

int musicFieldNumber(QStringView name) {
    for (int i = 0; i < kMusicFieldCount; ++i)
        if (name == QLatin1String(kMusicFields[static_cast<std::size_t>(i)].name))
            return i;
    return -1;
}

QString musicFieldName(int field) {
    return QString::fromLatin1(kMusicFields.at(static_cast<std::size_t>(field)).name);
}

QString musicFieldLabel(int field) {
    const TFieldDef& def = kMusicFields.at(static_cast<std::size_t>(field));
    return QString::fromLatin1(*def.label ? def.label : def.name);
}

QTime timeOfDay(std::int64_t milliseconds) {
    const std::int64_t ms = ((milliseconds % kMsPerDay) + kMsPerDay) % kMsPerDay;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QVariant fitToField(int field, const QVariant& value) {
    if (!value.isValid() || field < 0 || field >= kMusicFieldCount)
        return {};
    const TFieldDef& def = kMusicFields[static_cast<std::size_t>(field)];
    bool ok = true;
    switch (def.type) {
    case TFieldType::String:
        return cutToCharacters(value.toString(), def.size);
    case TFieldType::Memo:
        return value.toString();
    case TFieldType::Time:
        if (value.typeId() == QMetaType::QTime)
            return value.toTime().isValid() ? value : QVariant();
        {
            const std::int64_t ms = value.toLongLong(&ok);
            return ok ? QVariant(timeOfDay(ms)) : QVariant();
        }
    case TFieldType::Boolean:
        return value.toBool();
    case TFieldType::AutoInc:
    case TFieldType::Integer: {
        const qlonglong number = value.toLongLong(&ok);
        if (!ok)
            return {};
        if (def.type == TFieldType::Integer)
            return static_cast<int>(std::clamp<qlonglong>(number, INT32_MIN, INT32_MAX));
        return number;
    }
    }
    return {};
}

QString displayText(int field, const QVariant& value) {
    if (!value.isValid())
        return {};
    switch (kMusicFields.at(static_cast<std::size_t>(field)).type) {
    case TFieldType::Time:
        return value.toTime().toString(QStringLiteral("mm'\"'ss"));
    case TFieldType::Boolean:
        return value.toBool() ? QStringLiteral("X") : QStringLiteral(" ");
    default:
        return value.toString();
    }
}

TMusicTable::TMusicTable(QObject* parent)
    : QObject(parent)
    , m_indexDefs(musicIndexDefs()) {
    setObjectName(QStringLiteral("cdsMusic"));
}

void TMusicTable::EmptyDataSet() {
    m_rows.clear();
    m_ordered = 0;
    m_current = -1;
    changedRows();
    changedCurrent();
}

void TMusicTable::Assign(std::vector<TMusicRow> rows, std::vector<TIndexDef> indexDefs,
                         std::int64_t nextNdx) {
    std::unordered_set<std::int64_t> seen;
    std::int64_t next = std::max<std::int64_t>(1, nextNdx);
    for (const TMusicRow& row : rows)
        if (row[fNDX].isValid())
            next = std::max<std::int64_t>(next, row[fNDX].toLongLong() + 1);
    for (TMusicRow& row : rows) {
        for (int f = 0; f < kMusicFieldCount; ++f)
            row[static_cast<std::size_t>(f)] = fitToField(f, row[static_cast<std::size_t>(f)]);
        if (!row[fNDX].isValid() || !seen.insert(row[fNDX].toLongLong()).second) {
            row[fNDX] = static_cast<qlonglong>(next);
            seen.insert(next++);
        }
    }
    m_rows = std::move(rows);
    m_indexDefs = std::move(indexDefs);
    m_nextNdx = next;
    m_ordered = 0;
    m_current = m_rows.empty() ? -1 : 0;
    if (m_sortField < 0)
        m_ordered = m_rows.size();
    ensureOrder();
    m_current = m_rows.empty() ? -1 : 0;
    changedRows();
    changedCurrent();
}

std::int64_t TMusicTable::AppendRecord(const std::vector<QVariant>& values) {
    TMusicRow row;
    for (std::size_t f = 0; f < row.size() && f < values.size(); ++f)
        row[f] = fitToField(static_cast<int>(f), values[f]);
    std::int64_t ndx = row[fNDX].isValid() ? row[fNDX].toLongLong() : 0;
    if (!row[fNDX].isValid() || ndx < 1 || (ndx < m_nextNdx && findNdx(ndx) >= 0))
        ndx = m_nextNdx;
    m_nextNdx = std::max(m_nextNdx, ndx + 1);
    row[fNDX] = static_cast<qlonglong>(ndx);
    m_rows.push_back(std::move(row));
    if (m_sortField < 0)
        m_ordered = m_rows.size();
    // The new row is current: once ordered, it is found again by its NDX.
    m_current = static_cast<int>(m_rows.size()) - 1;
    changedRows();
    changedCurrent();
    return ndx;
}

bool TMusicTable::SetIndexFieldNames(const QString& field) {
    const int number = field.isEmpty() ? -1 : musicFieldNumber(field);
    if (!field.isEmpty() && number < 0)
        return false;
    ensureOrder();
    m_sortName = field;
    m_sortField = number;
    if (number >= 0) {
        m_ordered = 0;
        ensureOrder();
    }
    changedRows();
    changedCurrent();
    return true;
}

void TMusicTable::ensureOrder() const {
    if (m_ordered >= m_rows.size())
        return;
    const std::optional<TBookmark> current = GetBookmark();
    // The rows before m_ordered are in order already: a stable sort of all of them keeps
    // their order among equals and places the tail after them.
    sortRows();
    m_ordered = m_rows.size();
    if (current)
        m_current = findNdx(*current);
}

void TMusicTable::sortRows() const {
    std::vector<SortKey> keys;
    keys.reserve(m_rows.size());
    for (const TMusicRow& row : m_rows)
        keys.push_back(sortKey(m_sortField, row[static_cast<std::size_t>(m_sortField)]));
    std::vector<std::uint32_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) {
        return keyLess(keys[a], keys[b]);
    });
    std::vector<TMusicRow> sorted;
    sorted.reserve(m_rows.size());
    for (const std::uint32_t i : order)
        sorted.push_back(std::move(m_rows[i]));
    m_rows = std::move(sorted);
}

bool TMusicTable::matches(const QVariant& value, int field, const QVariant& wanted,
                          TLocateOptions options) const {
    if (!wanted.isValid())
        return !value.isValid();
    const Qt::CaseSensitivity cs =
        options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (!isText(field) && !options.partialKey && !options.caseInsensitive) {
        const QVariant fitted = fitToField(field, wanted);
        return fitted.isValid() && value.isValid() &&
               sortKey(field, value).number == sortKey(field, fitted).number;
    }
    // Texts compare as they are; other fields as the grid shows them.
    const QString text = isText(field) ? value.toString() : displayText(field, value);
    const QString key = wanted.toString();
    if (options.partialKey)
        return text.startsWith(key, cs);
    return value.isValid() && text.compare(key, cs) == 0;
}

bool TMusicTable::Locate(const QString& field, const QVariant& value, TLocateOptions options) {
    const int number = musicFieldNumber(field);
    if (number < 0)
        return false;
    ensureOrder();
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (matches(m_rows[i][static_cast<std::size_t>(number)], number, value, options))
            return MoveTo(static_cast<int>(i));
    return false;
}

void TMusicTable::First() {
    MoveTo(0);
}

void TMusicTable::Prior() {
    MoveTo(RecNo() - 1);
}

void TMusicTable::Next() {
    MoveTo(RecNo() + 1);
}

void TMusicTable::Last() {
    MoveTo(RecordCount() - 1);
}

bool TMusicTable::MoveTo(int position) {
    ensureOrder();
    if (m_rows.empty())
        return false;
    const int target = std::clamp(position, 0, RecordCount() - 1);
    if (target != m_current) {
        m_current = target;
        changedCurrent();
    }
    return true;
}

int TMusicTable::RecNo() const {
    ensureOrder();
    return m_current;
}

bool TMusicTable::Eof() const {
    return RecNo() >= RecordCount() - 1;
}

bool TMusicTable::Delete() {
    ensureOrder();
    if (m_current < 0)
        return false;
    m_rows.erase(m_rows.begin() + m_current);
    m_ordered = m_rows.size();
    m_current = std::min(m_current, RecordCount() - 1);
    changedRows();
    changedCurrent();
    return true;
}

std::optional<TMusicTable::TBookmark> TMusicTable::GetBookmark() const {
    // m_current may point into the unordered tail: no ensureOrder here.
    if (m_current < 0 || static_cast<std::size_t>(m_current) >= m_rows.size())
        return std::nullopt;
    return m_rows[static_cast<std::size_t>(m_current)][fNDX].toLongLong();
}

std::optional<TMusicTable::TBookmark> TMusicTable::BookmarkAt(int position) const {
    ensureOrder();
    if (position < 0 || position >= RecordCount())
        return std::nullopt;
    return m_rows[static_cast<std::size_t>(position)][fNDX].toLongLong();
}

bool TMusicTable::GotoBookmark(TBookmark bookmark) {
    ensureOrder();
    const int position = findNdx(bookmark);
    return position >= 0 && MoveTo(position);
}

int TMusicTable::DeleteBookmarks(const std::vector<TBookmark>& bookmarks) {
    ensureOrder();
    const std::unordered_set<TBookmark> doomed(bookmarks.begin(), bookmarks.end());
    const std::optional<TBookmark> current = GetBookmark();
    const int before = RecordCount();
    // The current row, if removed, gives way to the first survivor after it.
    int survivorsBeforeCurrent = 0;
    for (int i = 0; i < m_current; ++i)
        survivorsBeforeCurrent +=
            doomed.count(m_rows[static_cast<std::size_t>(i)][fNDX].toLongLong()) ? 0 : 1;
    std::erase_if(m_rows, [&doomed](const TMusicRow& row) {
        return doomed.count(row[fNDX].toLongLong()) > 0;
    });
    m_ordered = m_rows.size();
    const int removed = before - RecordCount();
    if (removed == 0)
        return 0;
    const int kept = current ? findNdx(*current) : -1;
    m_current = m_rows.empty() ? -1
                : kept >= 0    ? kept
                               : std::min(survivorsBeforeCurrent, RecordCount() - 1);
    changedRows();
    changedCurrent();
    return removed;
}

QVariant TMusicTable::FieldValue(int field) const {
    const int position = RecNo();
    return position < 0 ? QVariant() : ValueAt(position, field);
}

QString TMusicTable::AsString(int field) const {
    const QVariant value = FieldValue(field);
    if (!value.isValid())
        return {};
    if (kMusicFields.at(static_cast<std::size_t>(field)).type == TFieldType::Time)
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    return value.toString();
}

std::int64_t TMusicTable::AsInteger(int field) const {
    const QVariant value = FieldValue(field);
    if (kMusicFields.at(static_cast<std::size_t>(field)).type == TFieldType::Time)
        return value.isValid() ? value.toTime().msecsSinceStartOfDay() : 0;
    return value.toLongLong();
}

QVariant TMusicTable::ValueAt(int position, int field) const {
    ensureOrder();
    if (position < 0 || position >= RecordCount() || field < 0 || field >= kMusicFieldCount)
        return {};
    return m_rows[static_cast<std::size_t>(position)][static_cast<std::size_t>(field)];
}

const TMusicRow& TMusicTable::RowAt(int position) const {
    ensureOrder();
    return m_rows.at(static_cast<std::size_t>(position));
}

const std::vector<TMusicRow>& TMusicTable::Rows() const {
    ensureOrder();
    return m_rows;
}

int TMusicTable::findNdx(std::int64_t ndx) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i][fNDX].toLongLong() == ndx)
            return static_cast<int>(i);
    return -1;
}

void TMusicTable::DisableControls() {
    ++m_disabled;
}

void TMusicTable::EnableControls() {
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    if (std::exchange(m_pendingRows, false))
        changedRows();
    if (std::exchange(m_pendingCurrent, false))
        changedCurrent();
}

void TMusicTable::changedRows() {
    if (m_disabled > 0) {
        m_pendingRows = true;
        return;
    }
    emit rowsReset();
}

void TMusicTable::changedCurrent() {
    if (m_disabled > 0) {
        m_pendingCurrent = true;
        return;
    }
    emit currentChanged(RecNo());
}

} // namespace library
