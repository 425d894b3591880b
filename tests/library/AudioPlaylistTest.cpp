/*
 * Tests a playlist that holds text rows of the form "file;duration;folder", and the playlistfile
 * functions that turn bytes into lines and lines into bytes. The fixture gives each test a
 * temporary folder and helpers that write and read raw bytes there, so each test controls exact
 * line ends, encodings and sizes. The tests cover head access, row moves, appending from a file
 * after the rows already held, save-and-open round trips, decoding, the byte and entry limits, and
 * saves that fail while leaving the old file intact.
 */
#include "library/AudioPlaylist.h"

#include "support/FileSizeLimit.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using library::TAudioPlaylist;
namespace playlistfile = library::playlistfile;

namespace {

// Each test gets its own temporary folder, so the file listing in the failed-save test sees only
// that test's files.
class AudioPlaylistTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // The bytes go to disk unchanged, with no added line end or encoding. An open failure is
    // recorded as a test failure, but the path is still returned, so the load that follows sees a
    // missing or empty file.
    QString writeBytes(const char* name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Returns an empty array when the file cannot be opened, so a comparison with saved bytes
    // fails instead of stopping the test.
    static QByteArray readBytes(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// On an empty playlist HeadPath is empty and RemoveHead reports false. HeadPath is the folder
// followed directly by the file name, so "/music/rock/" and "a.mp3" give "/music/rock/a.mp3", and
// the folder must keep its trailing slash.
TEST_F(AudioPlaylistTest, HeadIsTheFirstEntryAndItsPath) {
    TAudioPlaylist playlist;
    EXPECT_EQ(playlist.HeadPath(), "");
    EXPECT_FALSE(playlist.RemoveHead());
    playlist.AppendEntry("a.mp3", "03:25", "/music/rock/");
    playlist.AppendEntry("b.wav", "00:10", "/music/");
    EXPECT_EQ(playlist.Count(), 2);
    EXPECT_EQ(playlist.HeadFileName(), "a.mp3");
    EXPECT_EQ(playlist.HeadFolder(), "/music/rock/");
    EXPECT_EQ(playlist.HeadPath(), "/music/rock/a.mp3");
    EXPECT_TRUE(playlist.RemoveHead());
    EXPECT_EQ(playlist.HeadPath(), "/music/b.wav");
}

// A move past either end, or a move from an index out of range, returns false and leaves the rows
// as they were. Trace: a,b,c, then MoveUp(2) gives a,c,b, then MoveDown(0) gives c,a,b. Insert(1)
// gives c,x,a,b, and Insert(99) appends to give c,x,a,b,z. Remove(0) leaves x,a,b,z.
TEST_F(AudioPlaylistTest, MovesChangeNothingAtTheEnds) {
    TAudioPlaylist playlist;
    playlist.Assign({"a", "b", "c"});
    EXPECT_FALSE(playlist.MoveUp(0));
    EXPECT_FALSE(playlist.MoveDown(2));
    EXPECT_FALSE(playlist.MoveUp(-1));
    EXPECT_FALSE(playlist.MoveDown(3));
    EXPECT_EQ(playlist.Rows(), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(playlist.MoveUp(2));
    EXPECT_TRUE(playlist.MoveDown(0));
    EXPECT_EQ(playlist.Rows(), QStringList({"c", "a", "b"}));
    playlist.Insert(1, "x");
    playlist.Insert(99, "z");
    EXPECT_TRUE(playlist.Remove(0));
    EXPECT_EQ(playlist.Rows(), QStringList({"x", "a", "b", "z"}));
}

// The two rows already held stay first, and the three file lines follow as rows 2 to 4, each kept
// as its whole line.
TEST_F(AudioPlaylistTest, OpeningAppendsAfterTheEntriesAlreadyThere) {
    TAudioPlaylist playlist;
    playlist.AppendEntry("old1.mp3", "01:00", "/a/");
    playlist.AppendEntry("old2.mp3", "02:00", "/a/");
    const QString file = writeBytes("three.vpl", "n1.mp3;03:00;/b/\r\nn2.mp3;04:00;/b/\r\n"
                                                 "n3.mp3;05:00;/b/\r\n");
    ASSERT_TRUE(playlist.AppendFromFile(file));
    ASSERT_EQ(playlist.Count(), 5);
    EXPECT_EQ(playlist.Row(0), "old1.mp3;01:00;/a/");
    EXPECT_EQ(playlist.Row(1), "old2.mp3;02:00;/a/");
    EXPECT_EQ(playlist.Row(4), "n3.mp3;05:00;/b/");
}

// Empty columns, an empty row and non-ASCII text all survive a save and a reopen, and the last
// line is also ended with CRLF.
TEST_F(AudioPlaylistTest, SaveThenOpenReproducesEntriesWithEmptyColumns) {
    TAudioPlaylist saved;
    saved.Assign(
        {"a.mp3;03:25;/music/", ";;", "b.mp3;;", ";00:03:25;/x/", "", "é ü.mp3;01:00;/ß/"});
    const QString file = path("round.vpl");
    ASSERT_TRUE(saved.SaveToFile(file));
    EXPECT_TRUE(readBytes(file).endsWith("\r\n"));
    TAudioPlaylist opened;
    ASSERT_TRUE(opened.AppendFromFile(file));
    EXPECT_EQ(opened.Rows(), saved.Rows());
}

// With no ';' the whole line is column 0, and columns 1 and 2 read as empty.
TEST_F(AudioPlaylistTest, LineWithoutSeparatorIsAWholeFileName) {
    TAudioPlaylist playlist;
    ASSERT_TRUE(playlist.AppendFromFile(writeBytes("plain.vpl", "just a name\r\n")));
    ASSERT_EQ(playlist.Count(), 1);
    EXPECT_EQ(playlist.Column(0, 0), "just a name");
    EXPECT_EQ(playlist.Column(0, 1), "");
    EXPECT_EQ(playlist.Column(0, 2), "");
}

// CRLF, LF and a lone CR each end a line, and "\n\r" counts as two ends with an empty line
// between. A final line end adds no line, yet "\r\n" alone gives one empty line. A NUL ends the
// data, so "b\0c" yields "b" with nothing after it, and a leading NUL yields no lines.
TEST_F(AudioPlaylistTest, LineEndsAndNul) {
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\r\n", {""}},
        {QByteArray("a\r\nb\0c\r\nd", 10), {"a", "b"}},
        {QByteArray("\0a", 2), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playlistfile::parse(c.bytes), c.lines) << c.bytes.toStdString();
}

TEST_F(AudioPlaylistTest, ReadsUtf8AndFallsBackToWindows1252) {
    // Valid UTF-8 is read as UTF-8, and a leading UTF-8 mark is dropped. The lone 0xE9 byte is not
    // valid UTF-8, so that input is read as Windows-1252, where 0x80 is the euro sign.
    EXPECT_EQ(playlistfile::parse("caf\xc3\xa9.mp3;;"), QStringList({QString("café.mp3;;")}));
    EXPECT_EQ(playlistfile::parse("\xef\xbb\xbf"
                                  "a.mp3"),
              QStringList({"a.mp3"}));
    EXPECT_EQ(playlistfile::parse("caf\xe9 \x80.mp3;;\r\nb"),
              QStringList({QString("café €.mp3;;"), "b"}));
    EXPECT_EQ(playlistfile::format({QString("café")}), QByteArray("caf\xc3\xa9\r\n"));
}

// A missing path or a folder returns false, and the row already held stays.
TEST_F(AudioPlaylistTest, UnreadableOrHugeFilesAppendNothing) {
    TAudioPlaylist playlist;
    playlist.Append("kept");
    EXPECT_FALSE(playlist.AppendFromFile(path("missing.vpl")));
    EXPECT_FALSE(playlist.AppendFromFile(dir.path())); // a folder

    QFile huge(path("huge.vpl"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("a.mp3;;/\r\n");
    // Only the first line has real bytes and the rest is zeros. Since a NUL ends the data, the
    // accepted file adds the single row "a.mp3;;/".
    ASSERT_TRUE(huge.resize(playlistfile::kMaxFileBytes + 1)); // sparse
    huge.close();
    EXPECT_FALSE(playlist.AppendFromFile(huge.fileName()));

    ASSERT_TRUE(huge.resize(playlistfile::kMaxFileBytes));
    EXPECT_TRUE(playlist.AppendFromFile(huge.fileName())); // the limit itself is accepted
    EXPECT_EQ(playlist.Row(0), "kept");
    EXPECT_EQ(playlist.Row(1), "a.mp3;;/");
}

TEST_F(AudioPlaylistTest, EntriesComeBackAsSavedEvenWithALeadingByteOrderMark) {
    const QString mark(QChar(QChar::ByteOrderMark));
    // The cases put U+FEFF at the start of the first entry, at the start of a later one, alone,
    // and doubled. Because parse drops one leading mark, format must write an extra one before a
    // first entry that begins with U+FEFF.
    const QStringList cases[] = {
        {mark + "a.mp3;03:00;/m/", "b.mp3;;"},
        {"a.mp3;;", mark + "b.mp3;;"},
        {mark, ""},
        {mark + mark + "x"},
    };
    for (const QStringList& entries : cases) {
        EXPECT_EQ(playlistfile::parse(playlistfile::format(entries)), entries);
        TAudioPlaylist saved;
        saved.Assign(entries);
        ASSERT_TRUE(saved.SaveToFile(path("mark.vpl")));
        TAudioPlaylist opened;
        ASSERT_TRUE(opened.AppendFromFile(path("mark.vpl")));
        EXPECT_EQ(opened.Rows(), entries);
    }
    // A mark is written only where the first entry needs it.
    EXPECT_FALSE(playlistfile::format({"a", mark + "b"}).startsWith("\xEF\xBB\xBF"));
}

TEST_F(AudioPlaylistTest, PlaylistsPastTheLimitsAreNeitherReadNorWritten) {
    const int most = playlistfile::kMaxEntries;
    // A final newline adds no line, so kMaxEntries newlines give exactly kMaxEntries empty
    // entries. One entry more, by either layout, makes parse return an empty result.
    EXPECT_EQ(playlistfile::parse(QByteArray(most, '\n'))->size(), most);
    EXPECT_EQ(playlistfile::parse(QByteArray(most - 1, '\n') + "last")->size(), most);
    EXPECT_FALSE(playlistfile::parse(QByteArray(most + 1, '\n')));
    EXPECT_FALSE(playlistfile::parse(QByteArray(most, '\n') + "last"));

    TAudioPlaylist playlist;
    playlist.Append("kept");
    EXPECT_FALSE(playlist.AppendFromFile(writeBytes("many.vpl", QByteArray(most + 1, '\n'))));
    EXPECT_EQ(playlist.Rows(), QStringList{"kept"});

    // Saving more than is read back leaves the old file as it was.
    const QString file = path("old.vpl");
    ASSERT_TRUE(playlist.SaveToFile(file));
    const QByteArray before = readBytes(file);
    TAudioPlaylist large;
    // One row more than can be read back is refused. The two halves are one byte per character in
    // UTF-8, plus four bytes of CRLF, so the file would pass kMaxFileBytes even when it is odd.
    large.Assign(QStringList(most + 1, "t.mp3;;/"));
    EXPECT_FALSE(large.SaveToFile(file));
    large.Assign({QString(playlistfile::kMaxFileBytes / 2, u'a'),
                  QString(playlistfile::kMaxFileBytes / 2, u'b')});
    EXPECT_FALSE(large.SaveToFile(file));
    EXPECT_EQ(readBytes(file), before);
    large.Assign(QStringList(most, "t.mp3;;/"));
    EXPECT_TRUE(large.SaveToFile(file));
    TAudioPlaylist opened;
    EXPECT_TRUE(opened.AppendFromFile(file));
    EXPECT_EQ(opened.Count(), most);
}

TEST_F(AudioPlaylistTest, FailedSaveKeepsTheOldFileWhole) {
    const QString file = path("kept.vpl");
    TAudioPlaylist old;
    old.Assign({"old.mp3;01:00;/a/"});
    ASSERT_TRUE(old.SaveToFile(file));
    const QByteArray before = readBytes(file);

    TAudioPlaylist large;
    for (int i = 0; i < 2000; ++i)
        large.AppendEntry(QStringLiteral("title %1.mp3").arg(i), "03:00", "/some/folder/");
    {
        // The limit object lives only inside the braces, so the last save in this test runs
        // without it. The 2000 lines, at about 33 bytes each, far exceed 4096.
        const support::FileSizeLimit limit(4096);
        EXPECT_FALSE(large.SaveToFile(file));
    }
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"kept.vpl"}))
        << "no temporary file left behind";
    // A save into a missing folder fails, while the same rows still save to a writable path.
    EXPECT_FALSE(large.SaveToFile(path("no/such/folder/x.vpl")));
    EXPECT_TRUE(large.SaveToFile(file));
}

} // namespace
