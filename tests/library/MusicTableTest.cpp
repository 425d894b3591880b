/*
 * GoogleTest checks of TMusicTable, a table of music rows keyed by a unique NDX. They cover how
 * appended values are fitted to their fields, and how NDX numbers are given, replaced and
 * renumbered within 1 to kMaxNdx. They also cover sorting and Locate in the present order,
 * navigation, deletion and bookmarks, and signal batching under DisableControls. Further tests
 * cover bulk appends, moving content between tables, display texts, and the bound on row count.
 * QSignalSpy counts the rowsReset and currentChanged signals so the tests can check how often
 * views are told of changes.
 */
#include "library/MusicTable.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace library;

namespace {

// A row given by position: title, artist, duration (ms), kbps, path, file name.
std::vector<QVariant> row(QVariant title, QVariant artist = {}, QVariant ms = {},
                          QVariant kbps = {}, QVariant path = {}, QVariant file = {}) {
    // The first value is null so an NDX is assigned, the sixth stays null, and the last is the
    // fixed ".mp3" extension.
    return {QVariant(), title, artist, ms, kbps, QVariant(), path, file, QStringLiteral(".mp3")};
}

// Nulls are written as "<null>", so a null and an empty text stay distinguishable in comparisons.
QStringList column(const TMusicTable& table, int field) {
    QStringList out;
    for (int i = 0; i < table.RecordCount(); ++i) {
        const QVariant v = table.ValueAt(i, field);
        out << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
    }
    return out;
}

} // namespace

TEST(MusicTable, AppendFitsValuesToTheirFields) {
    TMusicTable table;
    // 130 characters, two more than the title field keeps.
    const QString long130 = QString(130, u'x');
    // 127 plain characters then a character outside the basic plane, then more.
    const QString astral =
        QString(127, u'a') + QString::fromUtf8("\xF0\x9F\x8E\xB5") + QStringLiteral("zz");
    table.AppendRecord(row(long130, QString(), 205'500));
    table.AppendRecord(row(astral, QVariant(), 25LL * 3600 * 1000 + 1));
    table.AppendRecord({});

    // The title is cut to 128 characters.
    EXPECT_EQ(table.ValueAt(0, fTitre).toString(), QString(128, u'x'));
    // The surrogate pair counts as one character, so 128 characters take 129 UTF-16 units, and the
    // pair is kept whole.
    EXPECT_EQ(table.ValueAt(1, fTitre).toString(), astral.left(129)); // 128 characters
    // An empty text and a null stay different.
    EXPECT_TRUE(table.ValueAt(0, fInterprete).isValid());
    EXPECT_TRUE(table.ValueAt(0, fInterprete).toString().isEmpty());
    EXPECT_FALSE(table.ValueAt(1, fInterprete).isValid());
    // 205,500 ms is 3 minutes, 25 seconds and 500 ms.
    EXPECT_EQ(table.ValueAt(0, fDuree).toTime(), QTime(0, 3, 25, 500));
    // 25 h plus 1 ms becomes 01:00:00.001 as a time of day.
    EXPECT_EQ(table.ValueAt(1, fDuree).toTime(), QTime(1, 0, 0, 1)); // wraps at 24 h
    // Values beyond those given stay null; NDX values are assigned and unique.
    EXPECT_FALSE(table.ValueAt(2, fMotsCle).isValid());
    EXPECT_FALSE(table.ValueAt(2, fTitre).isValid());
    EXPECT_EQ(column(table, fNDX), (QStringList{"1", "2", "3"}));
    // A given NDX already in use is replaced by a new one.
    const std::int64_t given = table.AppendRecord({2, QStringLiteral("dup")});
    EXPECT_EQ(given, 4);
    // An unused number is kept, and numbering then continues above it, at 11.
    EXPECT_EQ(table.AppendRecord({10}), 10);
    EXPECT_EQ(table.AppendRecord({}), 11);
    // The type field keeps four characters.
    EXPECT_EQ(fitToField(fType, QStringLiteral(".flac")).toString(), QStringLiteral(".fla"));
}

TEST(MusicTable, SortIsStableWithNullsFirstAndKeepsTheCurrentRow) {
    TMusicTable table;
    table.AppendRecord(row(QStringLiteral("b"), QStringLiteral("1")));
    table.AppendRecord(row(QStringLiteral("A"), QStringLiteral("2")));
    table.AppendRecord(row(QVariant(), QStringLiteral("3")));
    table.AppendRecord(row(QStringLiteral("B"), QStringLiteral("4")));
    table.AppendRecord(row(QStringLiteral(""), QStringLiteral("5")));
    table.AppendRecord(row(QStringLiteral("a"), QStringLiteral("6")));
    table.MoveTo(3); // "B" / 4
    // Titles in append order are b, A, null, B, "", a, with artists 1 to 6. Folded, this gives
    // null (3), "" (5), then A (2) and a (6) in append order, then b (1) and B (4).
    ASSERT_TRUE(table.SetIndexFieldNames(QStringLiteral("Titre")));
    // Case is ignored; equal titles keep their earlier order; null before empty.
    EXPECT_EQ(column(table, fInterprete), (QStringList{"3", "5", "2", "6", "1", "4"}));
    // The current row follows its content: "B"/4 is now at position 5, not still at position 3.
    EXPECT_EQ(table.AsString(fInterprete), QStringLiteral("4"));
    // Rows appended later take their place in the order once read.
    table.AppendRecord(row(QStringLiteral("aa"), QStringLiteral("7")));
    EXPECT_EQ(table.AsString(fInterprete), QStringLiteral("7"));
    EXPECT_EQ(column(table, fInterprete), (QStringList{"3", "5", "2", "6", "7", "1", "4"}));
    EXPECT_EQ(table.RecNo(), 4);
    // An unknown field name is refused and the previous sort field stays.
    EXPECT_FALSE(table.SetIndexFieldNames(QStringLiteral("Nope")));
    EXPECT_EQ(table.IndexFieldNames(), QStringLiteral("Titre"));

    // Numbers and times sort by value, not as texts.
    TMusicTable numbers;
    // As texts "128" < "320" < "64"; by value the order is 64, 128, 320. Durations scale with
    // kbps, so sorting by Duree must give the same order.
    for (int kbps : {320, 64, 128})
        numbers.AppendRecord(row({}, {}, kbps * 1000, kbps));
    numbers.SetIndexFieldNames(QStringLiteral("Kbps"));
    EXPECT_EQ(column(numbers, fKbps), (QStringList{"64", "128", "320"}));
    numbers.SetIndexFieldNames(QStringLiteral("Duree"));
    EXPECT_EQ(column(numbers, fKbps), (QStringList{"64", "128", "320"}));
}

TEST(MusicTable, LocateSearchesThePresentOrder) {
    TMusicTable table;
    for (const char* title : {"Soleil noir", "solitude", "Sol y sombra", "Lune"})
        table.AppendRecord(row(QString::fromLatin1(title), {}, {}, 128));
    // Folded and sorted: Lune, Sol y sombra, Soleil noir, solitude (a space sorts before "e").
    table.SetIndexFieldNames(QStringLiteral("Titre"));
    struct Case {
        const char* value;
        TLocateOptions options;
        bool found;
        const char* title;
    };
    // As the cases show, the first option ignores case and the second allows a prefix match.
    // Case-sensitive "sol" skips the two capitalised titles and finds solitude.
    const Case cases[] = {
        {"sol", {true, true}, true, "Sol y sombra"}, {"SOLEIL", {true, true}, true, "Soleil noir"},
        {"sol", {false, true}, true, "solitude"},    {"Lune", {false, false}, true, "Lune"},
        {"lune", {false, false}, false, nullptr},    {"lune", {true, false}, true, "Lune"},
        {"Lun", {true, false}, false, nullptr},      {"x", {true, true}, false, nullptr},
    };
    for (const Case& c : cases) {
        table.First();
        EXPECT_EQ(table.Locate(QStringLiteral("Titre"), QString::fromLatin1(c.value), c.options),
                  c.found)
            << c.value;
        if (c.found)
            EXPECT_EQ(table.AsString(fTitre), QString::fromLatin1(c.title)) << c.value;
        else
            EXPECT_EQ(table.RecNo(), 0) << c.value;
    }
    // An exact integer locate finds the row by number; a prefix on numbers uses the text.
    EXPECT_TRUE(table.Locate(QStringLiteral("NDX"), 3, {}));
    EXPECT_EQ(table.AsString(fTitre), QStringLiteral("Sol y sombra"));
    // A prefix on a number field matches the value's text, so "12" finds 128.
    EXPECT_TRUE(table.Locate(QStringLiteral("Kbps"), QStringLiteral("12"), {true, true}));
}

TEST(MusicTable, NavigationDeletionAndBookmarks) {
    TMusicTable table;
    // An empty table has no current row (-1). Delete fails, Next does nothing, and there is no
    // bookmark.
    EXPECT_EQ(table.RecNo(), -1);
    EXPECT_FALSE(table.Delete());
    table.Next();
    EXPECT_FALSE(table.GetBookmark());
    for (int i = 0; i < 5; ++i)
        table.AppendRecord(row(QString::number(i)));
    table.First();
    // Prior at the first row stays there and sets Bof; Next at the last row likewise sets Eof.
    table.Prior();
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_TRUE(table.Bof());
    table.Last();
    table.Next();
    EXPECT_EQ(table.RecNo(), 4);
    EXPECT_TRUE(table.Eof());

    table.MoveTo(1);
    ASSERT_TRUE(table.Delete());
    EXPECT_EQ(column(table, fTitre), (QStringList{"0", "2", "3", "4"}));
    // After a delete, the row that followed becomes current.
    EXPECT_EQ(table.AsString(fTitre), QStringLiteral("2"));
    table.Last();
    table.Delete();
    // With no following row, the one before becomes current.
    EXPECT_EQ(table.AsString(fTitre), QStringLiteral("3"));

    // Bookmarks are row identities: they survive sorting.
    const auto bookmark = table.BookmarkAt(0);
    ASSERT_TRUE(bookmark);
    table.SetIndexFieldNames(QStringLiteral("NDX"));
    table.Last();
    ASSERT_TRUE(table.GotoBookmark(*bookmark));
    EXPECT_EQ(table.AsString(fTitre), QStringLiteral("0"));
    table.MoveTo(1); // "2", removed below: the next survivor becomes current
    // 999 names no row, so two of the three are deleted. The current row was one of them, and the
    // next survivor, "3", becomes current.
    EXPECT_EQ(table.DeleteBookmarks({*table.BookmarkAt(1), *bookmark, 999}), 2);
    EXPECT_EQ(column(table, fTitre), (QStringList{"3"}));
    EXPECT_EQ(table.AsString(fTitre), QStringLiteral("3"));
    EXPECT_FALSE(table.GotoBookmark(*bookmark));

    table.EmptyDataSet();
    EXPECT_TRUE(table.IsEmpty());
    // Five rows took NDX 1 to 5, and emptying keeps the counter, so the next number is 6.
    EXPECT_EQ(table.AppendRecord({}), 6); // numbering goes on
}

TEST(MusicTable, SuspendedControlsAreToldOnceAtTheEnd) {
    TMusicTable table;
    QSignalSpy rows(&table, &TMusicTable::rowsReset);
    QSignalSpy current(&table, &TMusicTable::currentChanged);
    // Disabling nests: it takes as many EnableControls calls to resume.
    table.DisableControls();
    table.DisableControls();
    table.EmptyDataSet();
    for (int i = 0; i < 100; ++i)
        table.AppendRecord(row(QString::number(i)));
    table.EnableControls();
    EXPECT_EQ(rows.count(), 0);
    table.EnableControls();
    // One reset and one current change for the emptying and all 100 appends together.
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(current.count(), 1);
    table.EnableControls(); // unbalanced: ignored
    EXPECT_FALSE(table.ControlsDisabled());
    table.Next();
    // Next at the last row does not move, so nothing is signalled.
    EXPECT_EQ(current.count(), 1); // already last: no move
    table.First();
    EXPECT_EQ(current.count(), 2);
    EXPECT_EQ(current.last().at(0).toInt(), 0);
}

// Rows appended together come out as AppendRecord gives them one at a time: fitted, numbered
// (a number in use or below 1 replaced), the last current; the views are told once.
TEST(MusicTable, RowsAppendedTogetherAreFittedAndNumberedAsOneByOne) {
    // 7 comes twice, so the second is replaced. -3 is below one, and kMaxNdx + 1 is past the
    // range. 90,000,000 ms is 25 h, which wraps as a time of day.
    const std::vector<std::vector<QVariant>> given = {
        row(QString(130, u'x'), QString(), 205'500),
        {QVariant(7LL), QStringLiteral("seven")},
        {QVariant(7LL), QStringLiteral("seven again")},
        {QVariant(-3LL), QStringLiteral("below one")},
        {QVariant(100LL), QStringLiteral("hundred"), {}, 90'000'000},
        {QVariant(static_cast<qlonglong>(kMaxNdx + 1)), QStringLiteral("past the range")},
        row(QStringLiteral("plain")),
    };
    // Both unsorted and sorted by title, since appended rows find their places in the present
    // order.
    for (const QString& sortField : {QString(), QStringLiteral("Titre")}) {
        TMusicTable oneByOne;
        oneByOne.SetIndexFieldNames(sortField);
        oneByOne.AppendRecord(row(QStringLiteral("before")));
        for (const std::vector<QVariant>& values : given)
            oneByOne.AppendRecord(values);
        TMusicTable together;
        together.SetIndexFieldNames(sortField);
        together.AppendRecord(row(QStringLiteral("before")));
        std::vector<TMusicRow> rows;
        for (const std::vector<QVariant>& values : given) {
            TMusicRow r;
            std::copy(values.begin(), values.end(), r.begin());
            rows.push_back(r);
        }
        QSignalSpy reset(&together, &TMusicTable::rowsReset);
        together.AppendRows(rows);
        // The whole batch gives one reset.
        EXPECT_EQ(reset.count(), 1);
        ASSERT_EQ(together.RecordCount(), oneByOne.RecordCount());
        for (int i = 0; i < together.RecordCount(); ++i)
            for (int f = 0; f < kMusicFieldCount; ++f)
                EXPECT_EQ(together.ValueAt(i, f), oneByOne.ValueAt(i, f)) << i << " " << f;
        EXPECT_EQ(together.NextNdx(), oneByOne.NextNdx());
        EXPECT_EQ(together.RecNo(), oneByOne.RecNo());
        // The last given row, "plain", is current whether or not the table is sorted.
        EXPECT_EQ(together.AsString(fTitre), QStringLiteral("plain"));
    }
}

// What a worker's table sorted goes to the window's table whole: rows, order, numbering,
// index definitions and sort field; the views read everything again, the first row current.
TEST(MusicTable, ContentMovesFromOneTableToAnotherWithItsOrder) {
    TMusicTable worker;
    worker.SetIndexFieldNames(QStringLiteral("Titre"));
    for (const char* title : {"c", "a", "b"})
        worker.AppendRecord(row(QString::fromLatin1(title)));
    // Selects a current row, which TakeContent then clears (RecNo becomes -1).
    worker.MoveTo(2);
    const std::vector<TIndexDef> defs = {{QStringLiteral("byTitle"), QStringLiteral("Titre")}};
    // Assign replaces the rows, index definitions and next NDX. The rows here are a, b, c, already
    // sorted.
    worker.Assign({worker.RowAt(0), worker.RowAt(1), worker.RowAt(2)}, defs, 40);
    TMusicContent content = worker.TakeContent();
    EXPECT_TRUE(worker.IsEmpty());
    EXPECT_EQ(worker.RecNo(), -1);

    TMusicTable window;
    // This row and its current position are replaced by the adopted content.
    window.AppendRecord(row(QStringLiteral("gone")));
    window.MoveTo(0);
    QSignalSpy reset(&window, &TMusicTable::rowsReset);
    QSignalSpy current(&window, &TMusicTable::currentChanged);
    window.AdoptContent(std::move(content));
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(current.count(), 1);
    // The single currentChanged carries the new row number, 0.
    EXPECT_EQ(current.at(0).at(0).toInt(), 0);
    EXPECT_EQ(column(window, fTitre), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(window.IndexFieldNames(), QStringLiteral("Titre"));
    EXPECT_EQ(window.IndexDefs(), defs);
    EXPECT_EQ(window.NextNdx(), 40);
    EXPECT_EQ(window.RecNo(), 0);
    // The order stays the table's own: appended rows find their places.
    window.AppendRecord(row(QStringLiteral("ab")));
    // The sort field came with the content, so "ab" goes between "a" and "b" and becomes current.
    EXPECT_EQ(column(window, fTitre), (QStringList{"a", "ab", "b", "c"}));
    EXPECT_EQ(window.AsString(fTitre), QStringLiteral("ab"));
}

TEST(MusicTable, TextsOfFields) {
    TMusicTable table;
    table.AppendRecord({QVariant(), QStringLiteral("t"), QVariant(), 205'499, 128, true,
                        QStringLiteral("/m/"), QStringLiteral("f.mp3"), QStringLiteral(".mp3")});
    // 205,499 ms as hh:mm:ss: the milliseconds are dropped, not rounded.
    EXPECT_EQ(table.AsString(fDuree), QStringLiteral("00:03:25"));
    EXPECT_EQ(table.AsInteger(fKbps), 128);
    EXPECT_TRUE(table.IsNull(fInterprete));
    EXPECT_FALSE(table.IsNull(fTitre));
    // For display, the duration is minutes and seconds separated by a double quote.
    EXPECT_EQ(displayText(fDuree, table.FieldValue(fDuree)), QStringLiteral("03\"25"));
    EXPECT_EQ(displayText(fVBR, true), QStringLiteral("X"));
    EXPECT_EQ(displayText(fVBR, false), QStringLiteral(" "));
    // A null flag shows as empty text, unlike false, which shows a space.
    EXPECT_EQ(displayText(fVBR, QVariant()), QString());
    EXPECT_EQ(musicFieldLabel(fKbps), QStringLiteral("Kbs"));
    EXPECT_EQ(musicFieldLabel(fType), QStringLiteral("Ext"));
    EXPECT_EQ(musicFieldLabel(fTitre), QStringLiteral("Titre"));
}

TEST(MusicTable, RowNumbersStayWithinTheRangeAFileHolds) {
    const auto numbered = [](std::vector<qlonglong> ndx) {
        std::vector<TMusicRow> rows(ndx.size());
        for (std::size_t i = 0; i < ndx.size(); ++i)
            rows[i][fNDX] = ndx[i];
        return rows;
    };
    // The expected rows below say what Assign and the next AppendRecord do when numbers run out.
    const std::int64_t max = kMaxNdx;
    const struct {
        const char* what;
        std::vector<qlonglong> rows;
        std::int64_t nextNdx;
        QStringList loaded;      // NDX after the load
        std::int64_t loadedNext; // the numbering after the load
        std::int64_t appended;   // the NDX a row appended then gets
        QStringList after;       // NDX after the append
    } cases[] = {
        {"numbers used up, no rows", {}, max + 1, {}, max + 1, 1, {"1"}},
        {"the last number taken", {max}, max + 1, {QString::number(max)}, max + 1, 2, {"1", "2"}},
        {"a duplicate takes the last number",
         {max - 1, max - 1},
         max,
         {QString::number(max - 1), QString::number(max)},
         max + 1,
         3,
         {"1", "2", "3"}},
        {"no number left for a duplicate", {max, max}, max + 1, {"1", "2"}, 3, 3, {"1", "2", "3"}},
        {"numbers beyond the range",
         {max + 5, -3, 0, 7},
         1,
         {"8", "9", "10", "7"},
         11,
         11,
         {"8", "9", "10", "7", "11"}},
        {"numbering beyond the range", {4}, max + 9, {"4"}, max + 1, 2, {"1", "2"}},
    };
    for (const auto& c : cases) {
        TMusicTable table;
        table.Assign(numbered(c.rows), musicIndexDefs(), c.nextNdx);
        EXPECT_EQ(column(table, fNDX), c.loaded) << c.what;
        EXPECT_EQ(table.NextNdx(), c.loadedNext) << c.what;
        EXPECT_EQ(table.AppendRecord({}), c.appended) << c.what;
        EXPECT_EQ(column(table, fNDX), c.after) << c.what;
        EXPECT_LE(table.NextNdx(), max + 1) << c.what;
    }
    // A number asked for beyond the range is not given.
    TMusicTable table;
    // kMaxNdx is in range and unused, so it is given as asked.
    EXPECT_EQ(table.AppendRecord({static_cast<qlonglong>(max)}), max);
    // Beyond the range: the first row is numbered again from 1, the new one follows.
    EXPECT_EQ(table.AppendRecord({static_cast<qlonglong>(max + 1)}), 2);
    EXPECT_EQ(column(table, fNDX), (QStringList{"1", "2"}));
    EXPECT_EQ(table.AppendRecord({static_cast<qlonglong>(max + 1)}), 3);
}

TEST(MusicTable, HoldsAtMostTheRowsAVenueHas) {
    TMusicTable table;
    // Rows past kMaxMusicRows are dropped by Assign.
    table.Assign(std::vector<TMusicRow>(kMaxMusicRows + 3), musicIndexDefs(), 1);
    EXPECT_EQ(table.RecordCount(), kMaxMusicRows);
    // A full table refuses the append and returns 0.
    EXPECT_EQ(table.AppendRecord({}), 0);
    EXPECT_EQ(table.RecordCount(), kMaxMusicRows);
    table.Delete();
    // Deleting one row frees a place, and the new row takes the next number, kMaxMusicRows + 1.
    EXPECT_EQ(table.AppendRecord({}), kMaxMusicRows + 1);
    EXPECT_EQ(table.AppendRecord({}), 0);
    // Rows appended together: those past the bound are dropped, and said to be.
    table.Delete();
    table.Delete();
    // Two places are free, so two of the three rows are added, and the return value counts them.
    EXPECT_EQ(table.AppendRows(std::vector<TMusicRow>(3)), 2);
    EXPECT_EQ(table.RecordCount(), kMaxMusicRows);
    EXPECT_EQ(table.AppendRows(std::vector<TMusicRow>(1)), 0);
}
