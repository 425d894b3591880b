/*
 * Checks TIndexBrowser, which works on a TMusicTable and its TMusicModel. It sorts by a chosen
 * column while keeping the current row, searches by prefix in the sorted column, and turns
 * selected rows into playlist entries. It also moves the current row by wheel steps and deletes
 * rows. The fixture appends five rows, sorts them by "Path" and moves to the first. The model's
 * header shows the sort column bold and red.
 */
#include "library/IndexBrowser.h"

#include <QBrush>
#include <QFont>
#include <gtest/gtest.h>

using namespace library;

namespace {

class IndexBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        const struct {
            const char* title;
            const char* artist;
            const char* path;
            const char* file;
            int ms;
        } rows[] = {
            {"Soldat", "Zed", "/music/rock/", "soldat.mp3", 125'999},
            {"Lune", "Anna", "/music/pop/", "lune.mp3", 3'600'000 + 61'000},
            {"solo", "Marc", "/music/jazz/", "solo.mp3", 1000},
            {"Sable", "Bea", "/music/sol/", "sable.wav", 2000},
            {"Zinc", "Carl", "/music/zz/", "zinc.mp3", 3000},
        };
        for (const auto& r : rows)
            m_table.AppendRecord({QVariant(), r.title, r.artist, r.ms, 128, false, r.path, r.file,
                                  QStringLiteral(".mp3")});
        // Sorted by folder, the rows are jazz, pop, rock, sol, zz, which is what the indexes below
        // count on.
        m_table.SetIndexFieldNames(QStringLiteral("Path"));
        m_table.First();
    }
    QString current(int field = fTitre) const { return m_table.AsString(field); }

    TMusicTable m_table;
    TMusicModel m_model{m_table};
    TIndexBrowser m_browser{m_table, m_model};
};

} // namespace

TEST_F(IndexBrowserTest, SortingKeepsTheCurrentRowAndHighlightsItsTitle) {
    const int pathColumn = m_model.columnOfField(fPath);
    const int artistColumn = m_model.columnOfField(fInterprete);
    const auto bold = [this](int column) {
        return m_model.headerData(column, Qt::Horizontal, Qt::FontRole).value<QFont>().bold();
    };
    const auto colour = [this](int column) {
        return m_model.headerData(column, Qt::Horizontal, Qt::ForegroundRole)
            .value<QBrush>()
            .color();
    };
    EXPECT_TRUE(bold(pathColumn)); // at start, "Path"
    EXPECT_EQ(colour(pathColumn), QColor(Qt::red));

    m_table.MoveTo(2); // rows by path: jazz, pop, rock, sol, zz -> "Soldat"
    ASSERT_EQ(current(), QStringLiteral("Soldat"));
    // By artist the order is Anna, Bea, Carl, Marc, Zed, so the current row Soldat stays current
    // but moves to index 4.
    m_browser.sortByColumn(artistColumn);
    EXPECT_EQ(m_table.IndexFieldNames(), QStringLiteral("Interprete"));
    EXPECT_EQ(current(), QStringLiteral("Soldat"));
    EXPECT_EQ(m_table.RecNo(), 4); // Zed is last by artist
    for (int c = 0; c < m_model.columnCount(); ++c) {
        EXPECT_EQ(bold(c), c == artistColumn) << c;
        EXPECT_EQ(colour(c), c == artistColumn ? QColor(Qt::red) : QColor(Qt::black)) << c;
    }
    EXPECT_EQ(m_model.headerData(m_model.columnOfField(fKbps), Qt::Horizontal).toString(),
              QStringLiteral("Kbs"));
    // Row 0 by artist is Lune at 3 661 000 ms, which shows as minutes and seconds only.
    EXPECT_EQ(m_model.data(m_model.index(0, m_model.columnOfField(fDuree))).toString(),
              QStringLiteral("01\"01")); // 01:01:01: hours are not shown
}

TEST_F(IndexBrowserTest, SearchLandsOnTheLongestMatchingPrefixOfTheSortedColumn) {
    // Sorted by "Path" (the state after start): the search looks at folders.
    EXPECT_TRUE(m_browser.search(QStringLiteral("/MUSIC/SOLEIL")));
    EXPECT_EQ(current(fPath), QStringLiteral("/music/sol/"));

    m_browser.sortByColumn(m_model.columnOfField(fTitre));
    const struct {
        const char* typed;
        const char* title;
    } cases[] = {
        {"SOLEIL", "Soldat"}, // no title starts with soleil: "SOL" matches first
        {"solo", "solo"},     {"LUNE", "Lune"},
        {"SOLD", "Soldat"},   {"x", "Lune"}, // not even the first character: the first row
        {"", "Lune"},
    };
    for (const auto& c : cases) {
        // Every search starts from the last row, so the result never depends on where the previous
        // one left off.
        m_table.Last();
        EXPECT_TRUE(m_browser.search(QString::fromLatin1(c.typed))) << c.typed;
        EXPECT_EQ(current(), QString::fromLatin1(c.title)) << c.typed;
    }
    TMusicTable empty;
    TMusicModel model(empty);
    // On an empty table the search finds nothing and returns false.
    EXPECT_FALSE(TIndexBrowser(empty, model).search(QStringLiteral("a")));
}

TEST_F(IndexBrowserTest, SelectedRowsGoToThePlaylistInGridOrder) {
    m_table.MoveTo(0);
    // Rows 1, 3 and 4 by path are pop, sol and zz; the entries come back in grid order whatever
    // order the selection is given in, with durations as H:MM:SS.
    const std::vector<TIndexEntry> entries = m_browser.entriesOf({4, 1, 3});
    const std::vector<TIndexEntry> expected = {
        {"lune.mp3", "01:01:01", "/music/pop/"},
        {"sable.wav", "00:00:02", "/music/sol/"},
        {"zinc.mp3", "00:00:03", "/music/zz/"},
    };
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(current(), QStringLiteral("Zinc")); // the last selected stays current
    EXPECT_TRUE(m_browser.entriesOf({}).empty());
    // Seconds are truncated as in every time text.
    m_table.AppendRecord({QVariant(), QStringLiteral("x"), QVariant(), 125'999, QVariant(),
                          QVariant(), QStringLiteral("/a/"), QVariant()});
    EXPECT_TRUE(m_browser.entriesOf({0}).empty()); // the current row has no file name
    m_table.MoveTo(1);
    const std::vector<TIndexEntry> soldat = m_browser.entriesOf({3});
    ASSERT_EQ(soldat.size(), 1u);
    EXPECT_EQ(soldat.front().duree, QStringLiteral("00:02:05"));
}

TEST_F(IndexBrowserTest, WheelDeleteAndCurrentFile) {
    m_table.MoveTo(2);
    // A positive delta moves back one row and a negative one forward; one step per call, whatever
    // the size.
    m_browser.wheel(120);
    EXPECT_EQ(m_table.RecNo(), 1);
    m_browser.wheel(-120);
    m_browser.wheel(-120);
    EXPECT_EQ(m_table.RecNo(), 3);
    m_browser.wheel(240); // several notches upward still move back
    EXPECT_EQ(m_table.RecNo(), 2);
    // The current file is the folder and the file name joined.
    EXPECT_EQ(m_browser.currentFile(), QStringLiteral("/music/rock/soldat.mp3"));

    EXPECT_EQ(TIndexBrowser::deleteQuestion(1), QStringLiteral("Supprimer l'enregistrement ?"));
    EXPECT_EQ(TIndexBrowser::deleteQuestion(3),
              QStringLiteral("Supprimer tous les enregistrements sélectionnés ?"));
    // Rows 0 and 4 are jazz and zz; the current row Soldat stays current after they go.
    EXPECT_EQ(m_browser.deleteRows({0, 4}), 2);
    EXPECT_EQ(m_table.RecordCount(), 3);
    EXPECT_EQ(current(), QStringLiteral("Soldat"));
    EXPECT_TRUE(m_browser.deleteCurrent());
    EXPECT_EQ(m_table.RecordCount(), 2);
    TMusicTable empty;
    TMusicModel model(empty);
    // With no rows there is no current file, so the text is empty.
    EXPECT_EQ(TIndexBrowser(empty, model).currentFile(), QString());
}
