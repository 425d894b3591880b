/*
 * Randomized checks that sorting a TMusicTable by any field matches a reference: a
 * std::stable_sort of the row NDX values under ruleLess. Texts builds values made to collide (case
 * pairs, accents, NULs, surrogate pairs, shared prefixes, nulls), and appendRows fills tables with
 * them. The reference always starts from the table's present order, so ties must keep that order,
 * which checks that the table's sort is stable. A second test checks that appending rows after a
 * sort, and deleting rows by position or by bookmark, keep the order and the current row.
 */
#include "library/MusicOrder.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <random>

using namespace library;

namespace {

// The plain rule, compared whole: nulls first, numbers by value, texts by their case-folded
// code units.
bool ruleLess(int field, const QVariant& a, const QVariant& b) {
    // A null sorts before any value, so this is true only when a is null and b is not.
    if (a.isValid() != b.isValid())
        return !a.isValid();
    // Two nulls are equal, so the stable sort keeps their present order.
    if (!a.isValid())
        return false;
    // The field's declared type picks the comparison. Texts are case-folded, then compared by raw
    // UTF-16 code unit, with no locale.
    const auto type = kMusicFields[static_cast<std::size_t>(field)].type;
    if (type == TFieldType::String || type == TFieldType::Memo)
        return a.toString().toCaseFolded().compare(b.toString().toCaseFolded(), Qt::CaseSensitive) <
               0;
    // Every other type is ordered by numericKey of each value.
    return numericKey(field, a) < numericKey(field, b);
}

// The rows, by NDX, stable-sorted by the rule from the given order.
std::vector<std::int64_t> referenceOrder(const TMusicTable& table, int field,
                                         std::vector<std::int64_t> order) {
    // Maps each row's NDX to its value in the field. values.at throws if the given order names an
    // NDX that no row has.
    std::map<std::int64_t, QVariant> values;
    for (int p = 0; p < table.RecordCount(); ++p)
        values[table.ValueAt(p, fNDX).toLongLong()] = table.ValueAt(p, field);
    // Stability matters: rows with equal values must keep their place in the order passed in.
    std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
        return ruleLess(field, values.at(a), values.at(b));
    });
    return order;
}

std::vector<std::int64_t> presentOrder(const TMusicTable& table) {
    std::vector<std::int64_t> ndx;
    for (int p = 0; p < table.RecordCount(); ++p)
        ndx.push_back(table.ValueAt(p, fNDX).toLongLong());
    return ndx;
}

std::vector<std::int64_t> referenceOrder(const TMusicTable& table, int field) {
    return referenceOrder(table, field, presentOrder(table));
}

// Texts made to collide: few letters in both cases, accents, a NUL, an astral letter in both
// cases, long shared starts and trailing NULs.
class Texts {
public:
    explicit Texts(unsigned seed)
        : m_random(seed) {}

    QVariant next(bool sharedStart) {
        // One value in eight is null, so nulls are always mixed in.
        if (m_random() % 8 == 0)
            return {};
        static const QStringList pieces = {"a",
                                           "A",
                                           "b",
                                           "B",
                                           "é",
                                           "É",
                                           " ",
                                           "ß",
                                           "ǅ",
                                           "ǆ",
                                           "Σ",
                                           "ς",
                                           QString(QChar(0)),
                                           QString::fromUtf8("\xF0\x90\x90\x80"), // U+10400
                                           QString::fromUtf8("\xF0\x90\x90\xA8"), // its small form
                                           QStringLiteral("abcdefghij")};
        // The shared prefix makes comparisons run past 14 equal characters before they can differ.
        QString text = sharedStart ? QStringLiteral("/Musique/Rock/") : QString();
        // 0 to 6 pieces, so an empty text (which is not null) also occurs.
        const int count = static_cast<int>(m_random() % 7);
        for (int i = 0; i < count; ++i)
            text += pieces[static_cast<int>(m_random() % pieces.size())];
        // One time in six, 0 to 2 NUL characters are appended, so texts can differ only by
        // trailing NULs.
        if (m_random() % 6 == 0)
            text += QString(static_cast<int>(m_random() % 3), QChar(0));
        return text;
    }
    QVariant number(int range) {
        if (m_random() % 6 == 0)
            return {};
        // The result lies from -range/3 to range - 1 - range/3. For example, range 4 gives -1 to
        // 2, and range 5 gives -1 to 3.
        return static_cast<int>(m_random() % static_cast<unsigned>(range)) - range / 3;
    }
    // True with a chance of one in inverse.
    bool chance(int inverse) { return m_random() % static_cast<unsigned>(inverse) == 0; }

private:
    std::mt19937 m_random;
};

// Appends rows; their NDX values in order.
std::vector<std::int64_t> appendRows(TMusicTable& table, Texts& texts, int count) {
    std::vector<std::int64_t> added;
    for (int i = 0; i < count; ++i) {
        // -1 to 2 seconds, scaled to milliseconds below, or null.
        const QVariant seconds = texts.number(4);
        // Null one time in three; otherwise true or false equally often.
        const QVariant flag = texts.chance(3) ? QVariant() : QVariant(texts.chance(2));
        // The first value is null, so AppendRecord assigns a new NDX and returns it.
        added.push_back(table.AppendRecord(
            {QVariant(), texts.next(false), texts.next(false),
             seconds.isValid() ? QVariant(seconds.toInt() * 1000) : QVariant(), texts.number(5),
             flag, texts.next(true), texts.next(false), texts.next(false), texts.next(false)}));
    }
    return added;
}

} // namespace

// Two seeds of 400 rows; for each seed, every ordered pair of fields.
TEST(MusicOrder, EveryFieldSortsAsThePlainRuleSays) {
    for (const unsigned seed : {1U, 2U}) {
        TMusicTable table;
        Texts texts(seed);
        appendRows(table, texts, 400);
        // Every field from every other field's order: stability follows the present order.
        for (int from = 0; from < kMusicFieldCount; ++from)
            for (int field = 0; field < kMusicFieldCount; ++field) {
                // Sorting by `from` first sets the present order that the reference starts from.
                // Note that want is computed before the second sort.
                table.SetIndexFieldNames(musicFieldName(from));
                const std::vector<std::int64_t> want = referenceOrder(table, field);
                table.SetIndexFieldNames(musicFieldName(field));
                ASSERT_EQ(presentOrder(table), want)
                    << "seed " << seed << " from " << from << " by " << field;
            }
    }
}

TEST(MusicOrder, RowsAddedOrRemovedAfterASortKeepTheRule) {
    TMusicTable table;
    Texts texts(9);
    appendRows(table, texts, 300);
    table.SetIndexFieldNames(QStringLiteral("Titre"));
    // Appended rows join the order after the rows already there that equal them.
    std::vector<std::int64_t> before = presentOrder(table);
    for (const std::int64_t added : appendRows(table, texts, 50))
        before.push_back(added);
    // The new NDX values follow the old order, so a stable sort puts each new row after the old
    // rows with an equal title.
    EXPECT_EQ(presentOrder(table), referenceOrder(table, fTitre, before));

    // Deletions keep the order of the others and the current row where it was.
    for (int i = 0; i < 40; ++i) {
        // Multiplying by 37 spreads the deleted positions over the table rather than always taking
        // the same place.
        table.MoveTo((i * 37) % table.RecordCount());
        // NDX of the row just after the current one, or -1 when the current row is last and
        // BookmarkAt gives no value.
        const std::int64_t next = table.BookmarkAt(table.RecNo() + 1).value_or(-1);
        before = presentOrder(table);
        before.erase(before.begin() + table.RecNo());
        ASSERT_TRUE(table.Delete());
        ASSERT_EQ(presentOrder(table), before);
        if (next >= 0) {
            // The row that followed the deleted one becomes current.
            EXPECT_EQ(*table.GetBookmark(), next);
        }
    }
    // Rows at positions 3, 100 and the last one. About 310 rows remain here, so position 50 is
    // none of them.
    const std::vector<std::int64_t> doomed = {*table.BookmarkAt(3), *table.BookmarkAt(100),
                                              *table.BookmarkAt(table.RecordCount() - 1)};
    table.MoveTo(50);
    const std::int64_t current = *table.GetBookmark();
    before = presentOrder(table);
    std::erase_if(before, [&](std::int64_t n) {
        return std::find(doomed.begin(), doomed.end(), n) != doomed.end();
    });
    // The return value counts the rows actually deleted.
    EXPECT_EQ(table.DeleteBookmarks(doomed), 3);
    EXPECT_EQ(presentOrder(table), before);
    EXPECT_EQ(*table.GetBookmark(), current);
    for (const std::int64_t n : doomed)
        EXPECT_FALSE(table.GotoBookmark(n));
    // And the survivors still sort by the rule from there.
    const std::vector<std::int64_t> want = referenceOrder(table, fPath);
    table.SetIndexFieldNames(QStringLiteral("Path"));
    EXPECT_EQ(presentOrder(table), want);
}
