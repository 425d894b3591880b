// The music index at scale: a 100 000-row table saved to and loaded from "music.xml",
// sorted by every grid column and searched by prefix; and a disk scan of a generated
// 5 000-file tree (warm cache) against TagLib reading the same files in the same run.

#include "library/DiskScan.h"
#include "library/IndexBrowser.h"
#include "library/MusicModel.h"
#include "library/MusicTable.h"
#include "library/MusicXml.h"
#include "support/IndexFixtures.h"
#include "support/IndexRows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace {

using namespace library;
namespace fx = support::index;

// kFolders * kFilesPerFolder = 5000 files in the scan tree.
constexpr int kRows = 100'000;
constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;

const TMusicTable& bigTable() {
    // The table is built once on first use, sorted by "Path", and never destroyed.
    static TMusicTable* table = [] {
        auto* t = new TMusicTable;
        fx::fillRandomIndex(*t, kRows);
        t->SetIndexFieldNames(QStringLiteral("Path"));
        return t;
    }();
    return *table;
}

// One temporary directory holds both music.xml and the scan tree, and it is removed when the
// static is destroyed at exit.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

void BM_SaveMusicXml(benchmark::State& state) {
    const TMusicTable& table = bigTable();
    const QString path = folder().filePath(QStringLiteral("music.xml"));
    // Each iteration overwrites the same file.
    for (auto _ : state)
        benchmark::DoNotOptimize(MusicXml::saveFile(path, table));
    state.counters["rows"] = table.RecordCount();
    // The size of the file left by the last save, in millions of bytes.
    state.counters["MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_SaveMusicXml)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What start-up does: read the file, fill the table, sort by "Path".
void BM_LoadMusicXml(benchmark::State& state) {
    const QString path = folder().filePath(QStringLiteral("music.xml"));
    // The file is written here, so this benchmark does not depend on BM_SaveMusicXml having run
    // first.
    if (!MusicXml::saveFile(path, bigTable())) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        base::TResult<TMusicData> read = MusicXml::loadFile(path);
        TMusicTable table;
        // Setting the index field names before Assign means the timed work includes sorting by
        // "Path", as start-up does.
        table.SetIndexFieldNames(QStringLiteral("Path"));
        table.Assign(std::move(read.Value().rows), std::move(read.Value().indexDefs),
                     read.Value().nextNdx);
        benchmark::DoNotOptimize(table.RecordCount());
    }
}
BENCHMARK(BM_LoadMusicXml)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SortByColumn(benchmark::State& state) {
    // This table is separate from bigTable; it is filled by the first case and reused for all
    // eight columns.
    static TMusicTable table;
    if (table.IsEmpty())
        fx::fillRandomIndex(table, kRows);
    // Arguments 0..7 select a grid column, and the label shows its field name.
    const int field = musicGridColumns()[static_cast<std::size_t>(state.range(0))].field;
    state.SetLabel(musicFieldName(field).toStdString());
    for (auto _ : state) {
        state.PauseTiming();
        // Re-sorting outside the timed region makes every timed sort start from the same order
        // instead of an already sorted one.
        table.SetIndexFieldNames(QStringLiteral("NDX")); // from insertion order each time
        state.ResumeTiming();
        table.SetIndexFieldNames(musicFieldName(field));
    }
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// A click on a column title as the tab does it: sort, find the current row again, highlight
// the title, the grid's model reset; a row in the middle is current.
void BM_SortClick(benchmark::State& state) {
    // These are declared in this order so the table exists before the model and browser that are
    // given it; statics are destroyed in reverse order.
    static TMusicTable table;
    static TMusicModel model(table);
    static TIndexBrowser browser(table, model);
    if (table.IsEmpty())
        fx::fillRandomIndex(table, kRows);
    const int column = static_cast<int>(state.range(0));
    state.SetLabel(musicFieldName(model.fieldOfColumn(column)).toStdString());
    for (auto _ : state) {
        state.PauseTiming();
        table.SetIndexFieldNames(QStringLiteral("NDX")); // from insertion order each time
        // Row 50 000 is made current, so the browser has to find it again after the sort.
        table.MoveTo(kRows / 2);
        // Clearing the highlight makes the timed click set it again.
        model.setHighlightedColumn(-1);
        state.ResumeTiming();
        // The browser is given a column, not a field; the label above maps that column through the
        // model.
        browser.sortByColumn(column);
    }
}
BENCHMARK(BM_SortClick)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// The longest-prefix search's worst single step: a prefix no row has, so every row is read.
void BM_PrefixSearch(benchmark::State& state) {
    static TMusicTable table;
    if (table.IsEmpty()) {
        fx::fillRandomIndex(table, kRows);
        // Sorted by "Titre" once, right after the fill.
        table.SetIndexFieldNames(QStringLiteral("Titre"));
    }
    // Argument 0 searches for a prefix labelled "no match", argument 1 for one labelled "match".
    const QString prefix = state.range(0) == 0 ? QStringLiteral("Xylophone") : QStringLiteral("Zi");
    state.SetLabel(state.range(0) == 0 ? "no match" : "match");
    for (auto _ : state) {
        // Moving to the first row before each Locate makes every search start from the same row.
        table.First();
        benchmark::DoNotOptimize(table.Locate(QStringLiteral("Titre"), prefix, {true, true}));
    }
}
BENCHMARK(BM_PrefixSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The 5 000-file tree: MP3 files with ID3v2 and ID3v1 tags, a few WAV headers.
const QString& scanTree() {
    static const QString root = [] {
        const QString path = folder().filePath(QStringLiteral("tree"));
        // The fixed seed 11 gives the same titles and artists on every run.
        std::mt19937 random(11);
        for (int f = 0; f < kFolders; ++f)
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const QString name = QStringLiteral("d%1/t%2").arg(f).arg(i);
                // One file in ten is a WAV: 10 per folder, 500 of the 5000.
                if (i % 10 == 9) {
                    fx::put(path, name + QStringLiteral(".wav"), fx::wavFile(44'100, 88'200));
                    continue;
                }
                const std::string title = fx::randomWord(random).toStdString();
                const std::string artist = fx::randomWord(random).toStdString();
                const support::Bytes v2 =
                    support::id3v2(3,
                                   {support::frame(3, "TIT2", support::latin1Text(title)),
                                    support::frame(3, "TPE1", support::latin1Text(artist))},
                                   256);
                // The ID3v1 tag repeats the title and artist written into the ID3v2 frames.
                fx::put(path, name + QStringLiteral(".mp3"),
                        fx::mp3File(24, v2, support::id3v1(title, artist)));
            }
        return path;
    }();
    return root;
}

void BM_ScanTuval(benchmark::State& state) {
    const QString root = scanTree();
    TMusicTable table;
    TDiskScan scan(table);
    for (auto _ : state) {
        table.DisableControls();
        // Emptying the table each iteration means the count checked below comes from a single
        // scan; DisableControls and EnableControls bracket the bulk change.
        table.EmptyDataSet();
        scan.scanFolder(root);
        table.EnableControls();
    }
    // Checked after the loop, against the table left by the last scan.
    if (table.RecordCount() != kFolders * kFilesPerFolder)
        state.SkipWithError("not every file was indexed");
    // Files per second: iterations times 5000, divided by the measured time.
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFolders * kFilesPerFolder,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanTuval)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// TagLib reading title, artist and length of the same files, listed the same way.
void BM_ScanTagLib(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path root = scanTree().toStdString();
    std::size_t files = 0;
    for (auto _ : state) {
        files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            // The second argument asks TagLib to read audio properties, using its Fast mode.
            TagLib::FileRef file(entry.path().c_str(), true, TagLib::AudioProperties::Fast);
            // Files TagLib cannot open, or that have no audio properties, are skipped and not
            // counted, so the check below reports them.
            if (file.isNull() || !file.audioProperties())
                continue;
            benchmark::DoNotOptimize(file.tag()->title());
            benchmark::DoNotOptimize(file.tag()->artist());
            benchmark::DoNotOptimize(file.audioProperties()->lengthInMilliseconds());
            benchmark::DoNotOptimize(file.audioProperties()->bitrate());
            ++files;
        }
    }
    // Compares the count from the last iteration only.
    if (files != static_cast<std::size_t>(kFolders * kFilesPerFolder))
        state.SkipWithError("TagLib did not read every file");
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFolders * kFilesPerFolder,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanTagLib)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    // The application object lives for the whole run, so every benchmark runs with a Qt
    // application in place.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
