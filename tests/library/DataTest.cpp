#include "library/MusicXml.h"
#include "library/fData.h"
#include "support/CoreApplication.h"
#include "support/EventLoopWait.h"
#include "support/Gate.h"
#include "support/IndexFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace library;
namespace fx = support::index;

namespace {

// The data module's work reaches it through the event loop.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(
    new support::CoreApplicationEnvironment("test_music_index"));

// How long a test waits for the module's worker before it gives up. Only a hang guard: the
// worker runs at low priority and on a test machine busy with other tests it takes its time.
constexpr int kWorkLimitMs = 60'000;

// A data module whose load has ended.
struct Loaded {
    explicit Loaded(const QString& folder, std::function<void(const QString&)> errors = {})
        : data(folder, std::move(errors)) {
        EXPECT_TRUE(support::waitFor([this] { return !data.Loading(); }, kWorkLimitMs));
    }
    TData data;
};

// The code of a scan's failure; 0 when it succeeded.
template <typename Result>
std::uint32_t failureOf(const Result& result) {
    return result ? 0 : result.Error().code;
}
constexpr auto kStopped = std::uint32_t(TData::TScanFailure::Stopped);
constexpr auto kRunning = std::uint32_t(TData::TScanFailure::Running);
constexpr auto kSaveFailed = std::uint32_t(TData::TScanFailure::SaveFailed);

// Starts a scan and runs the event loop until it has ended; its result.
TData::TScanResult scanned(TData& data, const QString& folder) {
    QObject context;
    std::optional<TData::TScanResult> result;
    QObject::connect(&data, &TData::scanFinished, &context,
                     [&result](const TData::TScanResult& r) { result = r; });
    const base::TResult<> started = data.ScanDisk(folder);
    EXPECT_TRUE(started.Ok());
    if (!started)
        return started.Error();
    EXPECT_TRUE(support::waitFor([&result] { return result.has_value(); }, kWorkLimitMs));
    EXPECT_FALSE(data.Scanning());
    return result.value_or(TData::TScanResult::Failure(QStringLiteral("no end")));
}

// A scan stopped while the disk, waiting at the gate, reads its first file; its result.
TData::TScanResult stoppedAtFirstRead(TData& data, const QString& folder, support::Gate& disk) {
    QObject context;
    std::optional<TData::TScanResult> result;
    QObject::connect(&data, &TData::scanFinished, &context,
                     [&result](const TData::TScanResult& r) { result = r; });
    data.SetBeforeRead([&disk](const std::string&) { disk.pass(); });
    EXPECT_TRUE(data.ScanDisk(folder).Ok());
    EXPECT_TRUE(support::waitFor([&] { return disk.arrived() == 1; }, kWorkLimitMs));
    data.StopScan();
    disk.open();
    EXPECT_TRUE(support::waitFor([&result] { return result.has_value(); }, kWorkLimitMs));
    data.SetBeforeRead({});
    return result.value_or(TData::TScanResult::Failure(QStringLiteral("no end")));
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList paths(const TMusicTable& table) {
    QStringList out;
    for (int i = 0; i < table.RecordCount(); ++i)
        out << table.ValueAt(i, fPath).toString() + table.ValueAt(i, fFichier).toString();
    return out;
}

class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_exe.isValid());
        ASSERT_TRUE(m_music.isValid());
        for (const char* path : {"z/1.mp3", "b/2.mp3", "m/3.mp3", "b/a/4.wav"})
            ASSERT_TRUE(fx::put(m_music.path(), QString::fromLatin1(path),
                                QString::fromLatin1(path).endsWith("wav")
                                    ? fx::wavFile(20'000, 10'000)
                                    : fx::mp3File(12)));
    }
    QString exe() const { return m_exe.path(); }
    QString music(const char* relative) const { return m_music.path() + "/" + relative; }

    QTemporaryDir m_exe;
    QTemporaryDir m_music;
    QStringList m_errors;
    std::function<void(const QString&)> errors() {
        return [this](const QString& e) {
            m_errors << e;
        };
    }
};

} // namespace

TEST_F(DataTest, RestartShowsTheScannedRowsSortedByPathAndForgetsDeletions) {
    {
        Loaded loaded(exe(), errors());
        TData& data = loaded.data;
        EXPECT_TRUE(data.cdsMusic().IsEmpty());
        EXPECT_FALSE(QFile::exists(data.fileName()));
        const TData::TScanResult result = scanned(data, m_music.path());
        EXPECT_TRUE(result.Ok()) << result.Error().text.toStdString();
        EXPECT_EQ(data.cdsMusic().RecordCount(), 4);
        EXPECT_EQ(data.cdsMusic().RecNo(), 0);
        EXPECT_TRUE(QFile::exists(data.fileName()));
    }
    const QStringList sorted = {music("b/2.mp3"), music("b/a/4.wav"), music("m/3.mp3"),
                                music("z/1.mp3")};
    {
        Loaded loaded(exe(), errors());
        TData& data = loaded.data;
        EXPECT_EQ(data.cdsMusic().IndexFieldNames(), QStringLiteral("Path"));
        EXPECT_EQ(paths(data.cdsMusic()), sorted);
        EXPECT_EQ(data.cdsMusic().RecNo(), 0);
        data.cdsMusic().MoveTo(1);
        data.cdsMusic().Delete();
        EXPECT_EQ(data.cdsMusic().RecordCount(), 3);
    }
    Loaded loaded(exe(), errors());
    TData& data = loaded.data;
    EXPECT_EQ(paths(data.cdsMusic()), sorted);
    EXPECT_TRUE(m_errors.isEmpty());
    // A second scan replaces the rows, never adds to them.
    ASSERT_TRUE(scanned(data, m_music.path()).Ok());
    EXPECT_EQ(paths(data.cdsMusic()), sorted);
}

TEST_F(DataTest, DamagedFileGivesAnEmptyIndexAndStaysUntilTheNextScan) {
    const QString file = exe() + "/music.xml";
    TMusicTable table;
    table.AppendRecord({QVariant(), QStringLiteral("t")});
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const QByteArray whole = MusicXml::toBytes(table);
    const QByteArray damaged = whole.left(whole.size() - 30); // cut short
    out.write(damaged);
    out.close();

    Loaded loaded(exe(), errors());
    TData& data = loaded.data;
    EXPECT_TRUE(data.cdsMusic().IsEmpty());
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors[0].contains("music.xml")) << m_errors[0].toStdString();
    EXPECT_EQ(contents(file), damaged);

    ASSERT_TRUE(scanned(data, m_music.path()).Ok());
    EXPECT_EQ(data.cdsMusic().RecordCount(), 4);
    Loaded again(exe(), errors());
    EXPECT_EQ(again.data.cdsMusic().RecordCount(), 4);
    EXPECT_EQ(m_errors.size(), 1);
}

TEST_F(DataTest, FailedSaveKeepsTheRowsAndSaysWhy) {
    Loaded loaded(exe() + "/missing-folder", errors());
    TData& data = loaded.data;
    const TData::TScanResult result = scanned(data, m_music.path());
    EXPECT_EQ(failureOf(result), kSaveFailed);
    EXPECT_FALSE(result.Error().text.isEmpty());
    EXPECT_EQ(data.cdsMusic().RecordCount(), 4);
    EXPECT_FALSE(data.cdsMusic().ControlsDisabled());
}

TEST_F(DataTest, FilesPastALimitGiveAnEmptyIndexAndStayAsTheyAre) {
    TMusicTable table;
    table.AppendRecord({QVariant(), QStringLiteral("t")});
    const QByteArray good = MusicXml::toBytes(table);
    const qsizetype rowsEnd = good.indexOf("</rows>");
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"an element inside a row",
         QByteArray(good).replace("Titre=\"t\"/>", "Titre=\"t\"><row NDX=\"9\"/></row>")},
        {"more rows than a venue has", good.left(rowsEnd) +
                                           QByteArray("<row NDX=\"1\"/>").repeated(kMaxMusicRows) +
                                           good.mid(rowsEnd)},
    };
    const QString file = exe() + "/music.xml";
    for (const auto& c : cases) {
        m_errors.clear();
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        Loaded loaded(exe(), errors());
        EXPECT_TRUE(loaded.data.cdsMusic().IsEmpty()) << c.what;
        ASSERT_EQ(m_errors.size(), 1) << c.what;
        EXPECT_TRUE(m_errors[0].startsWith("Index illisible, liste vide : "))
            << m_errors[0].toStdString();
        EXPECT_EQ(contents(file), c.bytes) << c.what;
    }
    // Past the size limit: refused unread.
    QFile large(file);
    ASSERT_TRUE(large.open(QIODevice::ReadWrite));
    ASSERT_TRUE(large.resize(MusicXml::kMaxFileBytes + 1)); // sparse
    large.close();
    m_errors.clear();
    Loaded loaded(exe(), errors());
    EXPECT_TRUE(loaded.data.cdsMusic().IsEmpty());
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(QFileInfo(file).size(), MusicXml::kMaxFileBytes + 1);
}

TEST_F(DataTest, TheIndexLoadsAfterTheConstructorAndNoScanRunsMeanwhile) {
    {
        Loaded first(exe(), errors());
        scanned(first.data, m_music.path());
    }
    TData data(exe(), errors());
    // Nothing read yet: the rows come through the event loop.
    EXPECT_TRUE(data.Loading());
    EXPECT_TRUE(data.cdsMusic().IsEmpty());
    EXPECT_EQ(data.cdsMusic().RecNo(), -1);
    EXPECT_EQ(failureOf(data.ScanDisk(m_music.path())), kRunning);
    int loads = 0;
    QObject::connect(&data, &TData::loaded, [&loads] { ++loads; });
    ASSERT_TRUE(support::waitFor([&] { return !data.Loading(); }, kWorkLimitMs));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(data.cdsMusic().RecordCount(), 4);
    EXPECT_EQ(data.cdsMusic().RecNo(), 0);
    EXPECT_EQ(data.cdsMusic().IndexFieldNames(), QStringLiteral("Path"));
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(DataTest, RowsArriveWhileTheScanRunsAndASecondScanIsRefused) {
    // Enough files for several batches: hard links to one title.
    const QString tree = m_music.filePath("many");
    ASSERT_TRUE(fx::put(tree, "0.mp3", fx::mp3File(8)));
    for (int i = 1; i < 3000; ++i) {
        const QString folder = tree + QStringLiteral("/%1").arg(i / 500);
        QDir().mkpath(folder);
        ASSERT_EQ(::link(QFile::encodeName(tree + "/0.mp3").constData(),
                         QFile::encodeName(folder + QStringLiteral("/%1.mp3").arg(i)).constData()),
                  0);
    }
    Loaded loaded(exe(), errors());
    TData& data = loaded.data;
    std::vector<int> rowsSeen;
    std::vector<int> progress;
    QObject::connect(&data, &TData::scanProgress, [&](int files) {
        progress.push_back(files);
        rowsSeen.push_back(data.cdsMusic().RecordCount());
    });
    std::optional<TData::TScanResult> result;
    QObject::connect(&data, &TData::scanFinished, [&](const TData::TScanResult& r) { result = r; });
    ASSERT_TRUE(data.ScanDisk(m_music.path()).Ok());
    EXPECT_TRUE(data.Scanning());
    EXPECT_EQ(failureOf(data.ScanDisk(m_music.path())), kRunning);
    EXPECT_TRUE(data.cdsMusic().IsEmpty());
    ASSERT_TRUE(support::waitFor([&] { return result.has_value(); }, kWorkLimitMs));
    EXPECT_TRUE(result->Ok());
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 3004);
    EXPECT_EQ(rowsSeen.back(), 3004);
    EXPECT_EQ(data.FilesRead(), 3004);
    // The end: every row, sorted by path, the first current, and the same rows in the file.
    QStringList folders;
    for (int i = 0; i < data.cdsMusic().RecordCount(); ++i)
        folders << data.cdsMusic().ValueAt(i, fPath).toString().toCaseFolded();
    EXPECT_EQ(folders.size(), 3004);
    EXPECT_TRUE(std::is_sorted(folders.begin(), folders.end()));
    EXPECT_EQ(data.cdsMusic().RecNo(), 0);
    const base::TResult<TMusicData> saved = MusicXml::loadFile(data.fileName());
    ASSERT_TRUE(saved.Ok());
    EXPECT_EQ(saved.Value().rows.size(), 3004u);
    // Every row kept the number it had while the scan ran.
    std::vector<qlonglong> numbers;
    for (int i = 0; i < data.cdsMusic().RecordCount(); ++i)
        numbers.push_back(data.cdsMusic().ValueAt(i, fNDX).toLongLong());
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    EXPECT_EQ(data.cdsMusic().NextNdx(), numbers.back() + 1);
}

TEST_F(DataTest, AStoppedScanKeepsTheRowsFoundSortedAndSavesNothing) {
    support::Gate disk; // the first file read waits here until the stop is asked for
    Loaded loaded(exe(), errors());
    const support::Gate::OpenAtExit openAtExit(disk);
    TData& data = loaded.data;
    EXPECT_EQ(failureOf(stoppedAtFirstRead(data, m_music.path(), disk)), kStopped);
    EXPECT_FALSE(QFile::exists(data.fileName()));
    EXPECT_EQ(disk.arrived(), 1); // nothing read after the stop
    EXPECT_EQ(data.cdsMusic().RecordCount(), 1);
    EXPECT_EQ(data.cdsMusic().IndexFieldNames(), QStringLiteral("Path"));
    EXPECT_FALSE(data.Scanning());
    // The next scan runs to its end.
    EXPECT_TRUE(scanned(data, m_music.path()).Ok());
    EXPECT_EQ(paths(data.cdsMusic()).size(), 4);
}

// Stopped before its first title, a scan leaves the index as it was, on screen and on disk.
TEST_F(DataTest, AScanStoppedBeforeItsFirstTitleKeepsTheIndex) {
    support::Gate disk;
    Loaded loaded(exe(), errors());
    const support::Gate::OpenAtExit openAtExit(disk);
    TData& data = loaded.data;
    ASSERT_TRUE(scanned(data, m_music.path()).Ok());
    const QByteArray saved = contents(data.fileName());
    // Read first, and no title: the stop comes while it is read.
    ASSERT_TRUE(fx::put(m_music.path(), QStringLiteral("0/bruit.mp3"), support::Bytes(4000, 0x78)));
    EXPECT_EQ(failureOf(stoppedAtFirstRead(data, m_music.path(), disk)), kStopped);
    EXPECT_EQ(data.cdsMusic().RecordCount(), 4);
    EXPECT_EQ(contents(data.fileName()), saved);
}

// A scan that meets more titles than the index holds stops adding rows at the bound and
// stops walking; the rows it has are a whole index, saved; the module says it is full.
TEST_F(DataTest, AScanStopsAtTheIndexBoundAndSavesWhatItHas) {
    Loaded loaded(exe(), errors());
    TData& data = loaded.data;
    const struct {
        int maxRows;
        int rows;
        bool full;
    } cases[] = {{3, 3, true}, {1, 1, true}, {4, 4, false}, {5, 4, false}};
    for (const auto& c : cases) {
        data.SetMaxRows(c.maxRows);
        ASSERT_TRUE(scanned(data, m_music.path()).Ok()) << c.maxRows;
        EXPECT_EQ(data.cdsMusic().RecordCount(), c.rows) << c.maxRows;
        EXPECT_EQ(data.IndexFull(), c.full) << c.maxRows;
        // The walk ends at the first title left out.
        EXPECT_EQ(data.FilesRead(), c.full ? c.rows + 1 : 4) << c.maxRows;
        const base::TResult<TMusicData> saved = MusicXml::loadFile(data.fileName());
        ASSERT_TRUE(saved.Ok()) << c.maxRows;
        EXPECT_EQ(saved.Value().rows.size(), static_cast<std::size_t>(c.rows)) << c.maxRows;
        EXPECT_EQ(data.cdsMusic().IndexFieldNames(), QStringLiteral("Path"));
    }
}

TEST_F(DataTest, AScanKeepsTheFileItReplacesAsTheBackup) {
    Loaded loaded(exe(), errors());
    TData& data = loaded.data;
    ASSERT_TRUE(scanned(data, m_music.path()));
    EXPECT_FALSE(QFile::exists(data.backupFileName())); // there was nothing to keep
    const QByteArray first = contents(data.fileName());
    ASSERT_TRUE(fx::put(m_music.path(), QStringLiteral("new/5.mp3"), fx::mp3File(12)));
    const TData::TScanResult result = scanned(data, m_music.path());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result.Value().backupError);
    EXPECT_EQ(contents(data.backupFileName()), first);
    EXPECT_EQ(data.cdsMusic().RecordCount(), 5);
    Loaded again(exe(), errors());
    EXPECT_EQ(again.data.cdsMusic().RecordCount(), 5);
}

// An unmounted disk or an offline share looks like a folder with no file at all: the index
// is not emptied for it: the rows taken out of the table for the walk come back.
TEST_F(DataTest, AScanThatFindsNothingLeavesTheIndexAsItWas) {
    Loaded loaded(exe(), errors());
    TData& data = loaded.data;
    ASSERT_TRUE(scanned(data, m_music.path()));
    data.cdsMusic().MoveTo(2);
    data.cdsMusic().Delete(); // the rows in memory are what is kept, not the file's
    data.cdsMusic().SetIndexFieldNames(QStringLiteral("Fichier"));
    const QStringList before = paths(data.cdsMusic());
    const QByteArray file = contents(data.fileName());
    QTemporaryDir empty;
    for (const QString& folder : {empty.path(), m_music.path() + "/not-mounted"}) {
        const TData::TScanResult result = scanned(data, folder);
        ASSERT_TRUE(result) << result.Error().text.toStdString();
        EXPECT_EQ(result.Value().keptRows, 3);
        EXPECT_EQ(paths(data.cdsMusic()), before);
        EXPECT_EQ(data.cdsMusic().IndexFieldNames(), QStringLiteral("Fichier"));
        EXPECT_EQ(data.cdsMusic().RecNo(), 0);
        EXPECT_FALSE(data.cdsMusic().ControlsDisabled());
        EXPECT_FALSE(data.IndexFull());
        EXPECT_EQ(contents(data.fileName()), file);
        EXPECT_FALSE(QFile::exists(data.backupFileName()));
    }
    // An index that held nothing is saved empty as before.
    QTemporaryDir other;
    Loaded fresh(other.path(), errors());
    const TData::TScanResult result = scanned(fresh.data, empty.path());
    ASSERT_TRUE(result);
    EXPECT_EQ(result.Value().keptRows, 0);
    EXPECT_TRUE(QFile::exists(fresh.data.fileName()));
}
