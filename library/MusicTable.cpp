/*
 * Holds the music index in memory as a table of rows plus `m_order`, a list of row numbers that
 * gives each row its visible position. `m_ordered` marks how much of `m_order` is sorted, and
 * `ensureOrder` sorts lazily through `orderedBy` before any position is read; `m_current` is a
 * position in `m_order`, not a row number. Assign and the append paths fit each value to its
 * field's type and give every row a unique NDX, which serves as its bookmark; numbers are
 * renumbered from one when they run out. Change signals go through `changedRows` and
 * `changedCurrent`, which are held back while `DisableControls` calls outnumber `EnableControls`
 * calls.
 */
#include "library/MusicTable.h"

#include "library/MusicOrder.h"

#include <QStringView>
#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace library {
namespace {

// One day in milliseconds; `timeOfDay` wraps any count into a single day with it.
constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;

// The first `size` characters (code points) of a text.
QString cutToCharacters(const QString& text, int size) {
    // A text no longer than `size` in code units is also no longer in characters, so it is
    // returned whole.
    if (text.size() <= size)
        return text;
    qsizetype units = 0;
    // A valid surrogate pair counts as one character and takes two units; a lone surrogate counts
    // as one. For example, "a😀b" cut to 2 characters takes 1 unit, then 2 more, giving "a😀".
    for (int characters = 0; characters < size && units < text.size(); ++characters)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                  text.at(units + 1).isLowSurrogate())
                     ? 2
                     : 1;
    return text.left(units);
}

// At most `size` UTF-16 code units, never half of a surrogate pair.
QString cutToUnits(const QString& text, int size) {
    if (text.size() <= size)
        return text;
    // If the unit just before the cut is a high surrogate, one unit less is kept. For example,
    // with size 3 and a pair starting at index 2, the result is the first 2 units.
    return text.left(size > 0 && text.at(size - 1).isHighSurrogate() ? size - 1 : size);
}

bool isText(int field) {
    const TFieldType type = kMusicFields[static_cast<std::size_t>(field)].type;
    return type == TFieldType::String || type == TFieldType::Memo;
}

// Points into the variant's own storage, so the text is not copied; the pointer is valid only
// while that variant lives unchanged. Returns null for any non-string value.
const QString* heldText(const QVariant& value) {
    return value.typeId() == QMetaType::QString ? static_cast<const QString*>(value.constData())
                                                : nullptr;
}

// Whether a field value matches what Locate looks for; built once per search.
class LocateMatcher {
public:
    // Decides once, up front, whether values are compared as numbers or as texts, so the per-row
    // test does no setup.
    LocateMatcher(int field, const QVariant& wanted, TLocateOptions options)
        : m_field(field)
        , m_options(options)
        , m_wantNull(!wanted.isValid()) {
        if (m_wantNull)
            return;
        // An exact, case-sensitive search on a non-text field compares numeric keys; for example,
        // a Time is compared by its milliseconds. A partial or case-insensitive search compares
        // the field's display text instead.
        m_byNumber = !isText(field) && !options.partialKey && !options.caseInsensitive;
        if (m_byNumber) {
            const QVariant fitted = fitToField(field, wanted);
            // A wanted value that cannot be fitted to the field, such as the text "abc" for an
            // Integer, matches nothing, so Locate returns false without scanning.
            m_never = !fitted.isValid();
            m_number = m_never ? 0 : numericKey(field, fitted);
        } else {
            m_key = wanted.toString();
        }
    }

    bool never() const { return m_never; }

    bool operator()(const QVariant& value) const {
        if (m_wantNull)
            return !value.isValid();
        if (m_byNumber)
            return value.isValid() && numericKey(m_field, value) == m_number;
        // Texts compare as they are; other fields as the grid shows them.
        if (const QString* text = isText(m_field) ? heldText(value) : nullptr)
            return matchesText(*text, value.isValid());
        // Non-text fields are matched as the grid shows them: a true Boolean as "X", a time as
        // minutes and seconds.
        return matchesText(isText(m_field) ? value.toString() : displayText(m_field, value),
                           value.isValid());
    }

private:
    bool matchesText(QStringView text, bool valid) const {
        const Qt::CaseSensitivity cs =
            m_options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (m_options.partialKey)
            return text.startsWith(m_key, cs);
        // An exact match also needs a valid value, so a null field never equals an empty key.
        return valid && text.compare(m_key, cs) == 0;
    }

    int m_field;
    TLocateOptions m_options;
    bool m_wantNull;
    bool m_byNumber = false;
    bool m_never = false;
    std::int64_t m_number = 0;
    QString m_key;
};

} // namespace

std::vector<TIndexDef> musicIndexDefs() {
    return {{QStringLiteral("cdsMusicIndexTitre"), QStringLiteral("Titre")},
            {QStringLiteral("cdsMusicIndexInterprete"), QStringLiteral("Interprete")},
            {QStringLiteral("cdsMusicIndexFichier"), QStringLiteral("Fichier")}};
}

// A linear, case-sensitive search by stored field name; returns -1 for an unknown name.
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
    // A field with an empty label is titled with its name.
    return QString::fromLatin1(*def.label ? def.label : def.name);
}

QTime timeOfDay(std::int64_t milliseconds) {
    // Adding a day between the two modulos makes negative input wrap forward. For example, -1000
    // gives 86399000, which is 23:59:59.
    const std::int64_t ms = ((milliseconds % kMsPerDay) + kMsPerDay) % kMsPerDay;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

// Converts a value to the type and size its field stores. Returns null for a null value or a field
// number out of range. An Integer is clamped, so 5000000000 becomes 2147483647; an AutoInc keeps
// the full 64 bits.
QVariant fitToField(int field, const QVariant& value) {
    if (!value.isValid() || field < 0 || field >= kMusicFieldCount)
        return {};
    const TFieldDef& def = kMusicFields[static_cast<std::size_t>(field)];
    bool ok = true;
    switch (def.type) {
    case TFieldType::String:
        return cutToCharacters(value.toString(), def.size);
    case TFieldType::Memo:
        return cutToUnits(value.toString(), kMaxMemoCharacters);
    case TFieldType::Time:
        // A QTime passes through only when it is valid. Any other value is read as milliseconds
        // and wrapped to a time of day; a value that is not a number becomes null.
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

// Tests the exact stored type, and the length for texts, so that Assign and `appendRow` convert
// only the values that differ. A null value always fits.
bool fitsField(int field, const QVariant& value) {
    if (!value.isValid())
        return true;
    if (field < 0 || field >= kMusicFieldCount)
        return false;
    const TFieldDef& def = kMusicFields[static_cast<std::size_t>(field)];
    switch (def.type) {
    case TFieldType::String: {
        // Code units bound the characters: a text no longer than the size fits.
        const QString* text = heldText(value);
        return text && text->size() <= def.size;
    }
    case TFieldType::Memo: {
        const QString* text = heldText(value);
        return text && text->size() <= kMaxMemoCharacters;
    }
    case TFieldType::Time:
        return value.typeId() == QMetaType::QTime &&
               static_cast<const QTime*>(value.constData())->isValid();
    case TFieldType::Boolean:
        return value.typeId() == QMetaType::Bool;
    case TFieldType::AutoInc:
        return value.typeId() == QMetaType::LongLong;
    case TFieldType::Integer:
        return value.typeId() == QMetaType::Int;
    }
    return false;
}

QString displayText(int field, const QVariant& value) {
    if (!value.isValid())
        return {};
    switch (kMusicFields.at(static_cast<std::size_t>(field)).type) {
    case TFieldType::Time:
        // Minutes and seconds with a double quote between them, so 3 min 25 s shows as 03"25;
        // hours are not shown.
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

// Keeps the index definitions, sort field and `m_nextNdx`; only rows, order and current position
// are cleared.
void TMusicTable::EmptyDataSet() {
    m_rows.clear();
    m_order.clear();
    m_ordered = 0;
    m_current = -1;
    changedRows();
    changedCurrent();
}

void TMusicTable::Assign(std::vector<TMusicRow> rows, std::vector<TIndexDef> indexDefs,
                         std::int64_t nextNdx) {
    // Rows beyond `kMaxMusicRows` are dropped from the end before any numbering.
    if (rows.size() > static_cast<std::size_t>(kMaxMusicRows))
        rows.resize(static_cast<std::size_t>(kMaxMusicRows));
    // An NDX outside 1 to `kMaxNdx` counts as missing (0); such a row gets a new number later.
    const auto numberOf = [](const TMusicRow& row) -> std::int64_t {
        const std::int64_t ndx = row[fNDX].isValid() ? row[fNDX].toLongLong() : 0;
        return ndx >= 1 && ndx <= kMaxNdx ? ndx : 0;
    };
    // `next` starts from the given value, clamped, and is then raised above the highest valid NDX,
    // so new numbers never repeat kept ones.
    std::int64_t next = std::clamp<std::int64_t>(nextNdx, 1, kMaxNdx + 1);
    std::int64_t low = kMaxNdx;
    std::int64_t high = 0;
    for (TMusicRow& row : rows) {
        for (std::size_t f = 0; f < row.size(); ++f)
            if (!fitsField(static_cast<int>(f), row[f]))
                row[f] = fitToField(static_cast<int>(f), row[f]);
        if (const std::int64_t ndx = numberOf(row)) {
            low = std::min(low, ndx);
            high = std::max(high, ndx);
        } else {
            row[fNDX] = QVariant();
        }
    }
    next = std::max(next, high + 1);
    // The first row with a given NDX keeps it; a later one loses it and is numbered below.
    const bool dense = high >= low && static_cast<std::uint64_t>(high - low) <=
                                          4 * static_cast<std::uint64_t>(rows.size()) + 1024;
    std::vector<bool> seenDense(dense ? static_cast<std::size_t>(high - low + 1) : 0);
    std::unordered_set<std::int64_t> seenSparse;
    const auto firstSeen = [&](std::int64_t ndx) {
        if (!dense)
            return seenSparse.insert(ndx).second;
        const auto at = static_cast<std::size_t>(ndx - low);
        if (seenDense[at])
            return false;
        seenDense[at] = true;
        return true;
    };
    std::int64_t unnumbered = 0;
    for (TMusicRow& row : rows)
        if (row[fNDX].isValid() && !firstSeen(row[fNDX].toLongLong()))
            row[fNDX] = QVariant();
    for (const TMusicRow& row : rows)
        unnumbered += row[fNDX].isValid() ? 0 : 1;
    m_rows = std::move(rows);
    m_nextNdx = next;
    // When too few numbers remain above `next` for the unnumbered rows, every row is renumbered
    // from 1, and NDX values kept above change too.
    if (unnumbered > kMaxNdx + 1 - next) {
        renumberFromOne();
    } else {
        for (TMusicRow& row : m_rows)
            if (!row[fNDX].isValid())
                row[fNDX] = static_cast<qlonglong>(m_nextNdx++);
    }
    m_order.resize(m_rows.size());
    std::iota(m_order.begin(), m_order.end(), 0U);
    m_indexDefs = std::move(indexDefs);
    // With a sort field set, nothing counts as ordered, so `ensureOrder` sorts every row.
    m_ordered = m_sortField < 0 ? m_order.size() : 0;
    m_current = m_rows.empty() ? -1 : 0;
    ensureOrder();
    // `ensureOrder` moved `m_current` to wherever row 0 landed; it is set again so the first
    // position in sorted order is current.
    m_current = m_rows.empty() ? -1 : 0;
    changedRows();
    changedCurrent();
}

TMusicContent TMusicTable::TakeContent() {
    // The order is completed first, so the handed-over `order` is fully sorted. Index definitions
    // are copied, so the emptied table keeps them along with the sort and `m_nextNdx`.
    ensureOrder();
    TMusicContent content{std::move(m_rows), std::move(m_order), m_indexDefs,
                          m_sortName,        m_sortField,        m_nextNdx};
    EmptyDataSet();
    return content;
}

// Values and NDX numbers are taken as they are, without the fitting and renumbering that Assign
// does. An order as long as the rows is taken as already sorted.
void TMusicTable::AdoptContent(TMusicContent content) {
    m_rows = std::move(content.rows);
    m_order = std::move(content.order);
    m_indexDefs = std::move(content.indexDefs);
    m_sortName = std::move(content.sortName);
    m_sortField = content.sortField;
    m_nextNdx = content.nextNdx;
    m_ordered = m_order.size();
    if (m_order.size() != m_rows.size()) { // not a table's content: ordered again here
        m_order.resize(m_rows.size());
        std::iota(m_order.begin(), m_order.end(), 0U);
        m_ordered = m_sortField < 0 ? m_order.size() : 0;
    }
    m_current = m_rows.empty() ? -1 : 0;
    changedRows();
    changedCurrent();
}

// Returns 0 and adds nothing when the table is full. Values beyond the field count are ignored,
// and missing ones stay null.
std::int64_t TMusicTable::AppendRecord(const std::vector<QVariant>& values) {
    if (RecordCount() >= kMaxMusicRows)
        return 0;
    TMusicRow row;
    std::copy_n(values.begin(), std::min(values.size(), row.size()), row.begin());
    const std::int64_t ndx = appendRow(std::move(row));
    // The new row is current: once ordered, it is found again.
    m_current = static_cast<int>(m_order.size()) - 1;
    changedRows();
    changedCurrent();
    return ndx;
}

// Appends as many rows as fit under `kMaxMusicRows` and drops the rest. Signals once for the whole
// batch, and makes the last position current.
int TMusicTable::AppendRows(std::vector<TMusicRow> rows) {
    const std::size_t room = static_cast<std::size_t>(kMaxMusicRows - RecordCount());
    const std::size_t taken = std::min(rows.size(), room);
    if (taken == 0)
        return 0;
    for (std::size_t i = 0; i < taken; ++i)
        appendRow(std::move(rows[i]));
    m_current = static_cast<int>(m_order.size()) - 1;
    changedRows();
    changedCurrent();
    return static_cast<int>(taken);
}

void TMusicTable::ReserveRows(int rows) {
    const auto room = static_cast<std::size_t>(std::clamp(rows, 0, kMaxMusicRows));
    m_rows.reserve(room);
    m_order.reserve(room);
}

// Appends one row without signalling; the callers signal. Returns the NDX the row ends up with.
std::int64_t TMusicTable::appendRow(TMusicRow row) {
    for (std::size_t f = 0; f < row.size(); ++f)
        if (!fitsField(static_cast<int>(f), row[f]))
            row[f] = fitToField(static_cast<int>(f), row[f]);
    std::int64_t ndx = row[fNDX].isValid() ? row[fNDX].toLongLong() : 0;
    // A given NDX is kept when it is in range and unused. The lookup is skipped for numbers at or
    // above `m_nextNdx`, since every row's NDX lies below it.
    if (ndx < 1 || ndx > kMaxNdx || (ndx < m_nextNdx && rowOfNdx(ndx) >= 0))
        ndx = newNdx();
    else
        m_nextNdx = std::max(m_nextNdx, ndx + 1);
    row[fNDX] = static_cast<qlonglong>(ndx);
    m_rows.push_back(std::move(row));
    m_order.push_back(static_cast<std::uint32_t>(m_rows.size() - 1));
    // With no sort field the new tail counts as ordered. With one, `m_ordered` is left as it is,
    // so the next `ensureOrder` sorts the tail in.
    if (m_sortField < 0)
        m_ordered = m_order.size();
    return ndx;
}

std::int64_t TMusicTable::newNdx() {
    // Once numbers run out, all rows are renumbered from 1 and the new row takes the number after
    // them.
    if (m_nextNdx > kMaxNdx)
        renumberFromOne();
    return m_nextNdx++;
}

void TMusicTable::renumberFromOne() {
    m_nextNdx = 1;
    for (TMusicRow& row : m_rows)
        row[fNDX] = static_cast<qlonglong>(m_nextNdx++);
}

// An empty name clears the sort and keeps the present order. An unknown name returns false and
// changes nothing. The old order is completed before the field switches.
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

// Const but updates `m_order`, `m_ordered` and `m_current`, so any reader may trigger a sort.
void TMusicTable::ensureOrder() const {
    if (m_ordered >= m_order.size())
        return;
    if (m_sortField < 0) {
        m_ordered = m_order.size();
        return;
    }
    // Remembers the row under the current position, so that after sorting the current position
    // follows that row.
    const int currentRow = m_current >= 0 && static_cast<std::size_t>(m_current) < m_order.size()
                               ? static_cast<int>(m_order[static_cast<std::size_t>(m_current)])
                               : -1;
    // The rows before m_ordered are in order already: a stable sort of all of them keeps
    // their order among equals and places the tail after them.
    m_order = orderedBy(m_rows, std::move(m_order), m_sortField);
    m_ordered = m_order.size();
    if (currentRow >= 0)
        m_current = positionOfRow(currentRow);
}

// Scans in display order and moves to the first match. Returns false for an unknown field or when
// nothing matches.
bool TMusicTable::Locate(const QString& field, const QVariant& value, TLocateOptions options) {
    const int number = musicFieldNumber(field);
    if (number < 0)
        return false;
    ensureOrder();
    const LocateMatcher matches(number, value, options);
    if (matches.never())
        return false;
    for (std::size_t i = 0; i < m_order.size(); ++i)
        if (matches(m_rows[m_order[i]][static_cast<std::size_t>(number)]))
            return MoveTo(static_cast<int>(i));
    return false;
}

void TMusicTable::First() {
    MoveTo(0);
}

// At either end, MoveTo's clamping keeps the position where it is.
void TMusicTable::Prior() {
    MoveTo(RecNo() - 1);
}

void TMusicTable::Next() {
    MoveTo(RecNo() + 1);
}

void TMusicTable::Last() {
    MoveTo(RecordCount() - 1);
}

// Clamps the position into range and signals only when it changes. Returns false only when the
// table is empty.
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

// Also true for an empty table, since -1 is at least -1.
bool TMusicTable::Eof() const {
    return RecNo() >= RecordCount() - 1;
}

// Removes the current row by moving the last row into its slot. For example, with rows 0 to 4,
// deleting row 1 copies row 4 into slot 1 and rewrites the 4 in `m_order` as 1.
bool TMusicTable::Delete() {
    ensureOrder();
    if (m_current < 0)
        return false;
    // The last row fills the hole: rows have no order of their own.
    const std::uint32_t row = m_order[static_cast<std::size_t>(m_current)];
    const auto last = static_cast<std::uint32_t>(m_rows.size() - 1);
    m_order.erase(m_order.begin() + m_current);
    if (row != last) {
        m_rows[row] = std::move(m_rows[last]);
        *std::find(m_order.begin(), m_order.end(), last) = row;
    }
    m_rows.pop_back();
    m_ordered = m_order.size();
    // The same position stays current, now showing the following row, or the last row when the
    // deleted one was last.
    m_current = std::min(m_current, RecordCount() - 1);
    changedRows();
    changedCurrent();
    return true;
}

std::optional<TMusicTable::TBookmark> TMusicTable::GetBookmark() const {
    // m_current may point into the unordered tail: no ensureOrder here.
    if (m_current < 0 || static_cast<std::size_t>(m_current) >= m_order.size())
        return std::nullopt;
    // A bookmark is the row's NDX.
    return m_rows[m_order[static_cast<std::size_t>(m_current)]][fNDX].toLongLong();
}

std::optional<TMusicTable::TBookmark> TMusicTable::BookmarkAt(int position) const {
    ensureOrder();
    if (position < 0 || position >= RecordCount())
        return std::nullopt;
    return rowAtPosition(position)[fNDX].toLongLong();
}

bool TMusicTable::GotoBookmark(TBookmark bookmark) {
    ensureOrder();
    const int position = findNdx(bookmark);
    return position >= 0 && MoveTo(position);
}

// Removes the rows whose NDX is listed; unknown bookmarks are ignored. Rows are compacted in their
// storage order, and `renumbered` maps old row numbers to new ones so `m_order` can be rebuilt
// without a new sort.
int TMusicTable::DeleteBookmarks(const std::vector<TBookmark>& bookmarks) {
    ensureOrder();
    const std::unordered_set<TBookmark> doomed(bookmarks.begin(), bookmarks.end());
    const std::optional<TBookmark> current = GetBookmark();
    const int before = RecordCount();
    // The current row, if removed, gives way to the first survivor after it.
    int survivorsBeforeCurrent = 0;
    // Counted before compaction, while positions still refer to the old order.
    for (int i = 0; i < m_current; ++i)
        survivorsBeforeCurrent += doomed.count(rowAtPosition(i)[fNDX].toLongLong()) ? 0 : 1;
    constexpr std::uint32_t kGone = UINT32_MAX;
    std::vector<std::uint32_t> renumbered(m_rows.size(), kGone);
    std::uint32_t kept = 0;
    for (std::uint32_t r = 0; r < m_rows.size(); ++r) {
        if (doomed.count(m_rows[r][fNDX].toLongLong()))
            continue;
        if (kept != r)
            m_rows[kept] = std::move(m_rows[r]);
        renumbered[r] = kept++;
    }
    m_rows.resize(kept);
    std::vector<std::uint32_t> order;
    order.reserve(kept);
    for (const std::uint32_t row : m_order)
        if (renumbered[row] != kGone)
            order.push_back(renumbered[row]);
    m_order = std::move(order);
    m_ordered = m_order.size();
    const int removed = before - RecordCount();
    if (removed == 0)
        return 0;
    // A surviving current row stays current. Otherwise the new current is at the count of
    // survivors before it, which is the first survivor after it, or the last row.
    const int survivor = current ? findNdx(*current) : -1;
    m_current = m_rows.empty()  ? -1
                : survivor >= 0 ? survivor
                                : std::min(survivorsBeforeCurrent, RecordCount() - 1);
    changedRows();
    changedCurrent();
    return removed;
}

QVariant TMusicTable::FieldValue(int field) const {
    const int position = RecNo();
    return position < 0 ? QVariant() : ValueAt(position, field);
}

// Times come out as HH:mm:ss here, with hours, unlike the grid's text.
QString TMusicTable::AsString(int field) const {
    const QVariant value = FieldValue(field);
    if (!value.isValid())
        return {};
    if (kMusicFields.at(static_cast<std::size_t>(field)).type == TFieldType::Time)
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    return value.toString();
}

// A Time gives milliseconds since midnight; any other null value gives 0.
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
    return rowAtPosition(position)[static_cast<std::size_t>(field)];
}

const TMusicRow& TMusicTable::RowAt(int position) const {
    ensureOrder();
    return m_rows.at(m_order.at(static_cast<std::size_t>(position)));
}

const TMusicRow& TMusicTable::rowAtPosition(int position) const {
    return m_rows[m_order[static_cast<std::size_t>(position)]];
}

// A linear scan over the storage order; -1 when no row has that NDX.
int TMusicTable::rowOfNdx(std::int64_t ndx) const {
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r][fNDX].toLongLong() == ndx)
            return static_cast<int>(r);
    return -1;
}

int TMusicTable::positionOfRow(int row) const {
    const auto found = std::find(m_order.begin(), m_order.end(), static_cast<std::uint32_t>(row));
    return found == m_order.end() ? -1 : static_cast<int>(found - m_order.begin());
}

int TMusicTable::findNdx(std::int64_t ndx) const {
    const int row = rowOfNdx(ndx);
    return row < 0 ? -1 : positionOfRow(row);
}

void TMusicTable::DisableControls() {
    ++m_disabled;
}

// Calls nest. An unmatched Enable is ignored, and held-back signals fire once each, only at the
// outermost Enable.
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
    // The signal carries the current position, after any pending sort.
    emit currentChanged(RecNo());
}

} // namespace library
