/*
 * Checks the folder scan that turns audio files under a root folder into music-table rows, and the
 * duration helpers it uses. Each test builds fixture files in a temporary folder, either from the
 * encoder helpers or with ffmpeg. It scans them into a TMusicTable or into a row sink and checks
 * the rows field by field. The scan takes two hooks: one asked before each file, where returning
 * true stops the scan, and a progress hook given a count of files read. The cases cover file
 * kinds, tag precedence, walk order, skipped entries, refused nested scans and early stops.
 */
#include "library/DiskScan.h"

#include "library/MusicXml.h"
#include "support/Encoders.h"
#include "support/IndexFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace library;
namespace fx = support::index;

namespace {

struct Scanned {
    QString title;
    QString artist;
};

// The rows of a scanned table as "Path|Fichier" texts, in table order.
QStringList files(const TMusicTable& table, const QString& root) {
    QStringList out;
    for (int i = 0; i < table.RecordCount(); ++i)
        out << table.ValueAt(i, fPath).toString().mid(root.size()) +
                   table.ValueAt(i, fFichier).toString();
    return out;
}

// The comparison is case-sensitive, so names must be spelled as on disk ("v2only.MP3"); -1 means
// no row has that file name.
int rowOf(const TMusicTable& table, const QString& file) {
    for (int i = 0; i < table.RecordCount(); ++i)
        if (table.ValueAt(i, fFichier).toString() == file)
            return i;
    return -1;
}

} // namespace

// Traced: 205.4996 s is 205 499.6 ms and rounds to 205 500; 0.5 ms, 1.5 ms and 2.5 ms halve to the
// even 0, 2 and 2. Negative, huge and NaN inputs all give 0.
TEST(DiskScan, DurationsRoundToTheMillisecondHalvesToEven) {
    const struct {
        double seconds;
        std::int64_t ms;
    } cases[] = {{205.4996, 205'500}, {0.0005, 0}, {0.0015, 2}, {0.0025, 2},
                 {1.0, 1000},         {-1.0, 0},   {1e300, 0},  {std::nan(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(durationMilliseconds(c.seconds), c.ms) << c.seconds;
    // 205 500 ms is 3 min 25.5 s.
    EXPECT_EQ(timeOfDay(durationMilliseconds(205.4996)), QTime(0, 3, 25, 500));
    // 90 000.25 s is 25 h 0.25 s; the time of day drops the whole day and keeps 01:00:00.250.
    EXPECT_EQ(timeOfDay(durationMilliseconds(90'000.25)), QTime(1, 0, 0, 250));
}

TEST(DiskScan, RowsPerFileKind) {
    QTemporaryDir dir;
    const QString root = dir.path();
    // An ID3v2.3 tag with a title frame and an artist frame, reused by two files.
    const support::Bytes v2 =
        support::id3v2(3, {support::frame(3, "TIT2", support::latin1Text("V2 title")),
                           support::frame(3, "TPE1", support::latin1Text("V2 artist"))});
    // This file carries both tags; the checks below expect the ID3v1 values to win.
    ASSERT_TRUE(
        fx::put(root, "both.mp3", fx::mp3File(40, v2, support::id3v1("V1 title", "V1 artist"))));
    ASSERT_TRUE(fx::put(root, "v2only.MP3", fx::mp3File(40, v2)));
    ASSERT_TRUE(fx::put(root, "bare.mp3", fx::mp3File(40)));
    ASSERT_TRUE(fx::put(root, "emptyv1.mp3", fx::mp3File(40, {}, support::id3v1(""))));
    // 3 min 25.4996 s of 8-bit mono at 10 000 bytes per second.
    ASSERT_TRUE(fx::put(root, "tone.wav", fx::wavFile(2'054'996, 10'000)));
    // Bytes with no recognisable stream: the scan reads it but it yields no row.
    ASSERT_TRUE(fx::put(root, "noise.mp3", support::Bytes(5000, 0x55)));
    ASSERT_TRUE(fx::put(root, "empty.mp3", {}));
    ASSERT_TRUE(fx::put(root, "notes.txt", support::bytes("hello")));

    TMusicTable table;
    TDiskScan scan(table);
    int events = 0;
    int progress = 0;
    // The first hook returns false so that the scan goes on; the second records the latest count
    // it is given.
    ASSERT_TRUE(scan.scanFolder(root, {[&] {
                                           ++events;
                                           return false;
                                       },
                                       [&](int n) {
                                           progress = n;
                                       }}));
    // Only five rows, in name order: noise, empty and text files give none.
    EXPECT_EQ(files(table, root + "/"),
              (QStringList{"bare.mp3", "both.mp3", "emptyv1.mp3", "tone.wav", "v2only.MP3"}));
    EXPECT_EQ(events, 8);   // asked once per file met, empty or not audio included
    // Six are bare, both, emptyv1, tone, v2only and noise.
    EXPECT_EQ(progress, 6); // audio files read: the empty one is never opened
    EXPECT_EQ(scan.filesRead(), 6);

    const int both = rowOf(table, "both.mp3");
    EXPECT_EQ(table.ValueAt(both, fTitre).toString(), QStringLiteral("V1 title"));
    EXPECT_EQ(table.ValueAt(both, fInterprete).toString(), QStringLiteral("V1 artist"));
    // An MP3 gets a bitrate and a false VBR flag, unlike the WAV and WMA rows, which leave VBR
    // null.
    EXPECT_EQ(table.ValueAt(both, fKbps).toInt(), 128);
    EXPECT_EQ(table.ValueAt(both, fVBR), QVariant(false));
    EXPECT_EQ(table.ValueAt(both, fPath).toString(), root + "/");
    EXPECT_EQ(table.ValueAt(both, fType).toString(), QStringLiteral(".mp3"));
    const int v2only = rowOf(table, "v2only.MP3");
    EXPECT_EQ(table.ValueAt(v2only, fTitre).toString(), QStringLiteral("V2 title"));
    EXPECT_EQ(table.ValueAt(v2only, fInterprete).toString(), QStringLiteral("V2 artist"));
    EXPECT_EQ(table.ValueAt(v2only, fType).toString(), QStringLiteral(".mp3"));
    const int bare = rowOf(table, "bare.mp3");
    // With no tag at all, title and artist stay null, yet bitrate and duration are still read from
    // the stream.
    EXPECT_FALSE(table.ValueAt(bare, fTitre).isValid());
    EXPECT_FALSE(table.ValueAt(bare, fInterprete).isValid());
    EXPECT_EQ(table.ValueAt(bare, fKbps).toInt(), 128);
    EXPECT_GT(table.ValueAt(bare, fDuree).toTime().msecsSinceStartOfDay(), 0);
    // An ID3v1 tag with an empty title is still the tag found: empty, not null.
    const int emptyV1 = rowOf(table, "emptyv1.mp3");
    EXPECT_TRUE(table.ValueAt(emptyV1, fTitre).isValid());
    EXPECT_TRUE(table.ValueAt(emptyV1, fTitre).toString().isEmpty());
    const int wav = rowOf(table, "tone.wav");
    // A WAV row fills neither tag, bitrate, VBR nor keyword fields.
    for (int field : {fTitre, fInterprete, fKbps, fVBR, fMotsCle})
        EXPECT_FALSE(table.ValueAt(wav, field).isValid()) << field;
    EXPECT_EQ(table.ValueAt(wav, fDuree).toTime(), QTime(0, 3, 25, 500));
    // The scan never fills the keywords field, whatever the file.
    for (int i = 0; i < table.RecordCount(); ++i)
        EXPECT_FALSE(table.ValueAt(i, fMotsCle).isValid());
}

TEST(DiskScan, WmaRowsFromAnEncodedFile) {
    // The WMA fixtures can only be made with ffmpeg, so the test is skipped without it.
    if (!support::toolExists("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    const QString root = dir.path();
    // Six seconds of a tone, tagged, and the same in mono at a lower rate without tags.
    for (const auto& [name, options] :
         {std::pair{"Chanson.wma", "-ac 2 -c:a wmav2 -b:a 128k -metadata title='Chanson \u00e0 "
                                   "boire' -metadata artist='Les Fr\u00e8res'"},
          std::pair{"MONO.WMA", "-ac 1 -c:a wmav1 -b:a 32k"}}) {
        // A 6 s, 440 Hz sine at 44.1 kHz goes through the given encoder options; the target path
        // is wrapped in single quotes for the shell.
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=6:sample_rate=44100 " +
            std::string(options) + " '" + QDir(root).filePath(name).toStdString() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    TMusicTable table;
    TDiskScan scan(table);
    // Empty hooks: the scan runs to the end without being asked anything.
    ASSERT_TRUE(scan.scanFolder(root, {}));
    ASSERT_EQ(files(table, root + "/"), (QStringList{"Chanson.wma", "MONO.WMA"}));
    const struct {
        const char* file;
        QVariant title;
        QVariant artist;
        int kbps;
    } rows[] = {
        {"Chanson.wma", QString::fromUtf8("Chanson \u00e0 boire"),
         QString::fromUtf8("Les Fr\u00e8res"), 128},
        {"MONO.WMA", QString(), QString(), 32},
    };
    for (const auto& want : rows) {
        const int row = rowOf(table, QString::fromLatin1(want.file));
        EXPECT_EQ(table.ValueAt(row, fTitre), want.title) << want.file;
        EXPECT_EQ(table.ValueAt(row, fInterprete), want.artist) << want.file;
        EXPECT_EQ(table.ValueAt(row, fKbps).toInt(), want.kbps) << want.file;
        // For WMA the VBR field stays null, while MP3 rows carry false.
        EXPECT_FALSE(table.ValueAt(row, fVBR).isValid()) << want.file;
        // Encoders pad the stream, so the duration is only required to be within 100 ms of 6 s.
        EXPECT_NEAR(table.ValueAt(row, fDuree).toTime().msecsSinceStartOfDay(), 6000, 100)
            << want.file;
        EXPECT_EQ(table.ValueAt(row, fPath).toString(), root + "/");
        EXPECT_EQ(table.ValueAt(row, fType).toString(), QStringLiteral(".wma"));
    }
    // The rows come back from the index file as they were.
    const base::TResult<TMusicData> back = MusicXml::fromBytes(MusicXml::toBytes(table));
    ASSERT_TRUE(back.Ok());
    for (int r = 0; r < table.RecordCount(); ++r)
        for (int f = 0; f < kMusicFieldCount; ++f)
            EXPECT_EQ(back.Value().rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)],
                      table.ValueAt(r, f))
                << r << " " << f;
}

// Files of a folder come before its subfolders, and the walk goes depth first. Hidden folders are
// skipped, but hidden files such as ".dot.mp3" are read.
TEST(DiskScan, WalksDepthFirstSkippingHiddenLinkedAndUnreadableFolders) {
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* path : {"a/1.mp3", "a/b/2.mp3", "a/c/3.mp3", "d/4.mp3", ".hidden/5.mp3",
                             "ro/6.mp3", "0.mp3", ".dot.mp3"})
        ASSERT_TRUE(fx::put(root, QString::fromLatin1(path), fx::mp3File(8)));
    // A link back up the tree and a link to a file: neither is followed.
    ASSERT_EQ(::symlink(root.toLocal8Bit().constData(),
                        QDir(root).filePath("a/loop").toLocal8Bit().constData()),
              0);
    // A symbolic link to a file is not read either, so "d/link.mp3" yields no row.
    ASSERT_EQ(::symlink(QDir(root).filePath("0.mp3").toLocal8Bit().constData(),
                        QDir(root).filePath("d/link.mp3").toLocal8Bit().constData()),
              0);
    // Read-only folders are entered.
    QFile::setPermissions(QDir(root).filePath("ro"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    TMusicTable table;
    TDiskScan scan(table);
    ASSERT_TRUE(scan.scanFolder(root));
    // The write bit is given back so that the temporary folder can be removed.
    QFile::setPermissions(QDir(root).filePath("ro"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(files(table, root + "/"), (QStringList{".dot.mp3", "0.mp3", "a/1.mp3", "a/b/2.mp3",
                                                     "a/c/3.mp3", "d/4.mp3", "ro/6.mp3"}));
    // Row 3 is "a/b/2.mp3"; the path column ends with a separator.
    EXPECT_EQ(table.ValueAt(3, fPath).toString(), root + "/a/b/");

    // A scan asked for from within a running one (from its own hooks) is refused.
    bool nestedRan = true;
    int calls = 0;
    TMusicTable again;
    TDiskScan outer(again);
    // On its first call the hook tries to start a second scan on the same scanner; the outer scan
    // must still finish all seven rows.
    outer.scanFolder(root, {[&] {
                                if (calls++ == 0)
                                    nestedRan = outer.scanFolder(root);
                                return false;
                            },
                            {}});
    EXPECT_FALSE(nestedRan);
    EXPECT_EQ(again.RecordCount(), 7);
    // A folder that does not exist gives nothing.
    TMusicTable none;
    // The return value is not checked here; only the empty table is.
    TDiskScan(none).scanFolder(root + "/missing");
    EXPECT_TRUE(none.IsEmpty());
}

TEST(DiskScan, StopsAtTheFileItIsAskedToAndGivesTheRowsFoundToItsSink) {
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* path : {"a/1.mp3", "a/2.mp3", "b/3.mp3", "b/c/4.mp3", "d/5.mp3"})
        ASSERT_TRUE(fx::put(root, QString::fromLatin1(path), fx::mp3File(8)));
    // The hook returns true on its (stopAt+1)th call, before that file is read. So exactly stopAt
    // files are read and sunk, in walk order. With stopAt 5 the hook is asked only five times,
    // never returns true, and stopped() stays false.
    for (int stopAt = 0; stopAt <= 5; ++stopAt) {
        QStringList names;
        // This scanner gives each row to the callable instead of a table; the vector is indexed by
        // the same field constants.
        TDiskScan scan([&](std::vector<QVariant> row) {
            names << row[fPath].toString().mid(root.size() + 1) + row[fFichier].toString();
        });
        int asked = 0;
        ASSERT_TRUE(scan.scanFolder(root, {[&] { return asked++ == stopAt; }, {}}));
        EXPECT_EQ(scan.stopped(), stopAt < 5) << stopAt;
        EXPECT_EQ(scan.filesRead(), stopAt) << stopAt;
        EXPECT_EQ(
            names,
            (QStringList{"a/1.mp3", "a/2.mp3", "b/3.mp3", "b/c/4.mp3", "d/5.mp3"}).mid(0, stopAt))
            << stopAt;
    }
}
