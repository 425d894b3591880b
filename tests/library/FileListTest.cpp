/*
 * Checks TFileList, which lists a folder's audio files as "marker;name;duration" rows. The rows
 * are built by a listing that runs through the event loop. The row operations are checked as well:
 * sorted insertion, shuffling, markers, the cursor, and the duration and folder text helpers. The
 * suite encodes a one-second WAV, a CBR MP3 and a VBR MP3 once. Each test copies those bytes into
 * its own folder, lists it, and pumps events until Listing() turns false. The VBR file is marked
 * "V", played rows "*", and playlist rows take kInPlaylistMarker.
 */
#include "library/FileList.h"

#include "support/CoreApplication.h"
#include "support/EventLoopWait.h"
#include "support/MediaFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <sys/stat.h>

using library::TFileList;

namespace {

// A listing's rows reach the list through the event loop.
const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new support::CoreApplicationEnvironment("test_file_list"));

// Lists the list's current folder and runs the event loop until the last row is in.
void listed(TFileList& files) {
    files.ListCurrentFolder();
    // waitFor gives false on timeout, which makes the test fail instead of hang.
    EXPECT_TRUE(support::waitFor([&files] { return !files.Listing(); }));
}

// Encoded once for the whole suite: a CBR and a VBR MP3 of one second, and a WAV file.
class FileListTest : public ::testing::Test {
protected:
    // Shared by the whole suite: the source folder is kept until TearDownTestSuite, and the byte
    // arrays are copied into each test's folder.
    static inline std::unique_ptr<QTemporaryDir> s_sources;
    static inline QByteArray s_cbr, s_vbr, s_wav;

    static void SetUpTestSuite() {
        s_sources = std::make_unique<QTemporaryDir>();
        const QString wav = s_sources->filePath("tone.wav");
        ASSERT_TRUE(support::writeWav(wav, 44100, 2, 1.0));
        ASSERT_TRUE(support::encodeMp3(wav, s_sources->filePath("cbr.mp3")));
        QProcess lame;
        // lame with -V 4 encodes at a variable rate, giving the file that the list marks "V".
        lame.start("lame", {"--quiet", "-V", "4", wav, s_sources->filePath("vbr.mp3")});
        // Up to 60 s for the encoder, which must also exit with status 0.
        ASSERT_TRUE(lame.waitForFinished(60'000) && lame.exitCode() == 0);
        s_cbr = read(s_sources->filePath("cbr.mp3"));
        s_vbr = read(s_sources->filePath("vbr.mp3"));
        s_wav = read(wav);
        ASSERT_FALSE(s_cbr.isEmpty());
        ASSERT_FALSE(s_vbr.isEmpty());
    }
    static void TearDownTestSuite() { s_sources.reset(); }

    // Returns empty bytes when the file cannot be opened; the MP3 checks below catch that.
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;

    void put(const QString& name, const QByteArray& bytes) const {
        ASSERT_TRUE(support::writeFile(dir.filePath(name), bytes));
    }

    QStringList list(TFileList& files) const {
        // The folder is given with a trailing separator before listing.
        files.SetCurrentFolder(TFileList::folderWithSeparator(dir.path()));
        listed(files);
        return files.Rows();
    }
};

TEST_F(FileListTest, UnmarkedRowsFirstEachGroupInNameOrderIgnoringCase) {
    put("b.mp3", s_vbr);
    put("a.mp3", s_cbr);
    put("C.WAV", s_wav);
    TFileList files;
    const QStringList rows = list(files);
    ASSERT_EQ(rows.size(), 3);
    // Unmarked rows come first, compared without case, so "a" and "C" come before the "V" row of
    // the VBR file.
    EXPECT_EQ(rows[0], ";a.mp3;00:01");
    EXPECT_EQ(rows[1], ";C.WAV;00:01");
    EXPECT_EQ(rows[2], "V;b.mp3;00:01");
    // FullPath indexes the sorted rows, so row 1 is C.WAV.
    EXPECT_EQ(files.FullPath(1), dir.path() + "/C.WAV");
}

// Only non-empty regular files with mp3, wav or wma extensions in any case are listed. A link to
// such a file is listed under its own name. Dangling links, links to empty files, folders or
// pipes, and folders with an audio extension are all dropped.
TEST_F(FileListTest, ListsOnlyNonEmptyAudioFilesOfAnyExtensionCase) {
    put("empty.mp3", {});
    put("empty.wav", {});
    put("empty.wma", {});
    put("LOUD.MP3", s_cbr);
    put("Mixed.Wav", s_wav);
    put("notes.txt", "hello");
    put("cover.jpg", s_cbr);
    put("noextension", s_cbr);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mp3"));
    ASSERT_TRUE(QFile::link(dir.filePath("LOUD.MP3"), dir.filePath("link.mp3")));
    ASSERT_TRUE(QFile::link(dir.filePath("gone.wav"), dir.filePath("dangling.wav")));
    ASSERT_TRUE(QFile::link(dir.filePath("empty.mp3"), dir.filePath("link to empty.mp3")));
    ASSERT_TRUE(QFile::link(dir.filePath("folder.mp3"), dir.filePath("link to folder.mp3")));
    // Opening a pipe for reading would wait for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.mp3")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("pipe.mp3"), dir.filePath("link to pipe.wav")));
    TFileList files;
    EXPECT_EQ(list(files), QStringList({";link.mp3;00:01", ";LOUD.MP3;00:01", ";Mixed.Wav;00:01"}));
}

TEST_F(FileListTest, UnreadableStreamsAreListedAsInconnue) {
    put("text.mp3", QByteArray(5000, 'x'));
    put("broken.wav", "RIFF....WAVEjunk and more bytes than a header holds for sure......");
    put("short.wma", "not asf");
    TFileList files;
    // A file whose stream cannot be read is still listed, with "Inconnue" in place of a duration.
    EXPECT_EQ(list(files),
              QStringList({";broken.wav;Inconnue", ";short.wma;Inconnue", ";text.mp3;Inconnue"}));
}

TEST_F(FileListTest, HoursAreCutFromTheDuration) {
    // 65 minutes of 16 000 bytes a second: a real header over a sparse file.
    constexpr quint32 kDataBytes = 16000u * 3900u;
    QByteArray wav = support::wavBytes(8000, 1, 100, support::tone());
    // Writes a little-endian 32-bit value over four bytes of the header.
    const auto putLe32 = [&wav](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Offset 4 holds the RIFF size (data plus 36 header bytes) and offset 40 the data size, in the
    // 44-byte WAV header.
    putLe32(4, kDataBytes + 36);
    putLe32(40, kDataBytes);
    put("long.wav", wav);
    // Extending the file to 44 + data bytes makes the sizes real without writing the data.
    ASSERT_TRUE(QFile::resize(dir.filePath("long.wav"), 44 + qint64(kDataBytes)));
    TFileList files;
    // 65 minutes with the hour dropped shows as 05:00.
    EXPECT_EQ(list(files), QStringList({";long.wav;05:00"}));
}

TEST_F(FileListTest, ListingResetsTheCursorAndDropsMarkers) {
    put("a.wav", s_wav);
    put("b.wav", s_wav);
    TFileList files;
    list(files);
    files.MarkPlayed(0);
    files.SetMarker(1, TFileList::kInPlaylistMarker);
    files.SetNextFileIndex(2);
    EXPECT_EQ(files.Rows(), QStringList({"*;a.wav;00:01", "#;b.wav;00:01"}));
    // Listing again clears every marker and puts the next-file cursor back to 0.
    EXPECT_EQ(list(files), QStringList({";a.wav;00:01", ";b.wav;00:01"}));
    EXPECT_EQ(files.NextFileIndex(), 0);
}

TEST_F(FileListTest, MissingOrEmptyFolderGivesNoRows) {
    TFileList files;
    // The rows assigned first must be cleared by the listings below.
    files.Assign({";x.mp3;00:01"});
    files.SetCurrentFolder(dir.filePath("missing") + "/");
    listed(files);
    EXPECT_TRUE(files.Empty());
    // An empty folder string also gives no rows.
    files.SetCurrentFolder("");
    listed(files);
    EXPECT_TRUE(files.Empty());
}

TEST(FileListRows, SortedInsertionComparesWholeRowsIgnoringCase) {
    TFileList files;
    // Whole rows are compared without case, marker field first, so ";" rows sort before "V" rows.
    for (const char* row : {"V;b.mp3;01:00", ";Zed.mp3;01:00", ";alpha.mp3;01:00", "V;A.mp3;01:00",
                            ";beta.wav;Inconnue"})
        files.InsertSorted(row);
    EXPECT_EQ(files.Rows(), QStringList({";alpha.mp3;01:00", ";beta.wav;Inconnue", ";Zed.mp3;01:00",
                                         "V;A.mp3;01:00", "V;b.mp3;01:00"}));
}

TEST(FileListRows, ShuffleExchangesDrawnPairsAndKeepsMarkersAndCursor) {
    TFileList files;
    files.Assign({"*;a;1", ";b;2", "#;c;3"});
    files.SetNextFileIndex(1);
    // Draws are taken in pairs and each pair is exchanged. From [a,b,c]: (0,2) gives [c,b,a],
    // (1,1) changes nothing, and (2,1) gives [c,a,b].
    std::deque<int> draws = {0, 2, 1, 1, 2, 1};
    std::vector<int> bounds;
    files.Shuffle([&](int n) {
        bounds.push_back(n);
        const int next = draws.front();
        draws.pop_front();
        return next;
    });
    EXPECT_EQ(bounds, std::vector<int>(6, 3)) << "n exchanges, two draws each, over 0..n-1";
    // Markers travel with their rows, while the cursor keeps its index.
    EXPECT_EQ(files.Rows(), QStringList({"#;c;3", "*;a;1", ";b;2"}));
    EXPECT_EQ(files.NextFileIndex(), 1);

    TFileList one;
    one.Assign({";only;1"});
    // The default random draw leaves a single row as it is.
    one.Shuffle();
    EXPECT_EQ(one.Rows(), QStringList({";only;1"}));
    TFileList none;
    // An empty list must never draw.
    none.Shuffle([](int) -> int {
        ADD_FAILURE() << "drew for an empty list";
        return 0;
    });
}

TEST(FileListRows, ShortDurationKeepsMinutesAndSeconds) {
    // Times are cut to whole seconds and the hours are dropped: 3 600 000 ms shows 00:00, 3 900
    // 000 ms shows 05:00, and a day plus 61 s shows 01:01.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "00:00"},         {999, "00:00"},
        {1000, "00:01"},      {205'999, "03:25"},
        {3'599'999, "59:59"}, {3'600'000, "00:00"},
        {3'900'000, "05:00"}, {86'400'000 + 61'000, "01:01"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(library::shortDurationText(ms), text) << ms;
}

TEST(FileListRows, FolderPathsEndWithOneSeparator) {
    // One separator is added, never a second; an empty path stays empty.
    EXPECT_EQ(TFileList::folderWithSeparator("/music/rock"), "/music/rock/");
    EXPECT_EQ(TFileList::folderWithSeparator("/"), "/");
    EXPECT_EQ(TFileList::folderWithSeparator(""), "");
}

} // namespace
