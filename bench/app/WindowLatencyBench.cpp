// How long the window's thread goes without handling events during long work, measured with
// the event-loop latency probe, and how long that work takes in the window:
//   - a start with a 100 000-row "music.xml": the window shown, the rows in the grid;
//   - listing a folder of 5 000 titles;
//   - a disk scan of 100 000 files (hard links to one small MP3) and the save after it,
//     against the same scan run alone.
//   - a cross-fade and the decks' position ticks during that scan;
//   - ten deck loads of a tagged MP3, from the window's handler to the title cued.
// Each case runs once (the times are seconds, not microseconds); the figures are counters:
// *_ms in milliseconds, longest_ms the probe's longest latency.

#include "app/Application.h"
#include "app/IndexTab.h"
#include "app/SingleInstance.h"
#include "app/fMain.h"
#include "library/DiskScan.h"
#include "library/MusicTable.h"
#include "library/MusicXml.h"
#include "library/fAlpha.h"
#include "library/fData.h"
#include "player/DeckController.h"
#include "player/Sequencer.h"
#include "support/IndexFixtures.h"
#include "support/IndexRows.h"
#include "support/LatencyProbe.h"
#include "support/MediaFixtures.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace {

namespace fx = support::index;
using library::TMusicTable;

constexpr int kIndexRows = 100'000;
constexpr int kListedTitles = 5'000;
constexpr int kScanFolders = 100;
constexpr int kScanFilesPerFolder = 1'000;
constexpr int kScanFiles = kScanFolders * kScanFilesPerFolder;

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

app::TMainDialogs quietMain() {
    return {[](QWidget*, const QString&) { return true; },
            [](QWidget*) {
            }};
}

// Runs the event loop until `done` holds, looking every 5 ms; false after `limitMs`. The
// loop sleeps between events, as the program's does: the workers get the processor.
bool runUntil(const std::function<bool()>& done, int limitMs = 3'600'000) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > limitMs)
            loop.quit();
    });
    look.start(5);
    if (!done())
        loop.exec();
    return done();
}

bool writeBigIndex(const QString& path) {
    TMusicTable table;
    fx::fillRandomIndex(table, kIndexRows);
    return library::MusicXml::saveFile(path, table).Ok();
}

// `count` hard links to small tagged MP3 files, `perFolder` to a folder; one file takes
// at most 50 000 links (ext4 allows 65 000).
QString linkTree(const QString& name, int count, int perFolder) {
    constexpr int kLinksPerSource = 50'000;
    const QString root = scratch().filePath(name);
    const support::Bytes v2 =
        support::id3v2(3,
                       {support::frame(3, "TIT2", support::latin1Text("Titre")),
                        support::frame(3, "TPE1", support::latin1Text("Artiste"))},
                       256);
    QByteArray from;
    for (int i = 0; i < count; ++i) {
        if (i % kLinksPerSource == 0) {
            const QString source = name + QStringLiteral("-%1.mp3").arg(i / kLinksPerSource);
            if (!fx::put(scratch().path(), source,
                         fx::mp3File(24, v2, support::id3v1("Titre", "Artiste"))))
                return {};
            from = QFile::encodeName(scratch().filePath(source));
        }
        const QString folder =
            perFolder >= count
                ? root
                : root + QStringLiteral("/d%1").arg(i / perFolder, 3, 10, QLatin1Char('0'));
        if (i % perFolder == 0)
            QDir().mkpath(folder);
        const QByteArray to =
            QFile::encodeName(folder + QStringLiteral("/t%1.mp3").arg(i, 6, 10, QLatin1Char('0')));
        if (::link(from.constData(), to.constData()) != 0)
            return {};
    }
    return root;
}

const QString& scanTree() {
    static const QString root = linkTree(QStringLiteral("scan"), kScanFiles, kScanFilesPerFolder);
    return root;
}

// Notes the first paint of a widget.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<void()> painted)
        : m_painted(std::move(painted)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_painted) {
            m_painted();
            m_painted = nullptr;
        }
        return false;
    }

private:
    std::function<void()> m_painted;
};

// From the application object made to the window painted and the index rows in its grid.
void BM_StartWithBigIndex(benchmark::State& state) {
    const QString index = QDir(library::TData::defaultFolder()).filePath("music.xml");
    if (QFile::exists(index) || !writeBigIndex(index)) {
        state.SkipWithError("cannot write music.xml beside the benchmark");
        return;
    }
    for (auto _ : state) {
        const app::TInstanceLock lock("TUVAL-BENCH", scratch().path().toStdString());
        support::LatencyProbe whole;
        support::LatencyProbe afterShow;
        QElapsedTimer clock;
        double shownMs = -1;
        double rowsMs = -1;
        whole.start();
        clock.start();
        {
            app::Application tuval(lock, quietMain());
            tuval.start();
            QTableView* grid = tuval.main().findChild<QTableView*>("ListMusic");
            const auto rowsThere = [&] {
                if (rowsMs < 0 && grid->model() && grid->model()->rowCount() == kIndexRows)
                    rowsMs = clock.nsecsElapsed() / 1e6;
            };
            QObject::connect(grid->model(), &QAbstractItemModel::modelReset, rowsThere);
            rowsThere();
            FirstPaint painted([&] {
                shownMs = clock.nsecsElapsed() / 1e6;
                afterShow.start();
            });
            tuval.main().installEventFilter(&painted);
            tuval.showMain();
            runUntil([&] { return shownMs >= 0 && rowsMs >= 0; }, 60'000);
            afterShow.stop();
            whole.stop();
            tuval.main().removeEventFilter(&painted);
            state.SetIterationTime(rowsMs / 1e3);
        }
        state.counters["shown_ms"] = shownMs;
        state.counters["rows_ms"] = rowsMs;
        state.counters["longest_ms"] = afterShow.longestMs();
        state.counters["longest_with_build_ms"] = whole.longestMs();
    }
    QFile::remove(index);
}
BENCHMARK(BM_StartWithBigIndex)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The window shown and idle for 4 s: what the machine alone costs the window's thread, the
// floor under the other cases' longest_ms.
void BM_IdleWindow(benchmark::State& state) {
    app::TMain main(quietMain());
    main.resize(1280, 800);
    main.show();
    runUntil([] { return false; }, 500);
    support::LatencyProbe probe;
    for (auto _ : state) {
        probe.start();
        runUntil([] { return false; }, 4'000);
        probe.stop();
    }
    state.counters["longest_ms"] = probe.longestMs();
}
BENCHMARK(BM_IdleWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

// A click on a folder of 5 000 titles, to the last row listed.
void BM_ListFolderInWindow(benchmark::State& state) {
    static const QString folder =
        linkTree(QStringLiteral("list"), kListedTitles, kListedTitles) + u'/';
    app::TMain main(quietMain());
    main.resize(1280, 800);
    main.show();
    runUntil([] { return false; }, 200);
    support::LatencyProbe probe;
    double longest = 0;
    for (auto _ : state) {
        main.FileList().SetCurrentFolder(QStringLiteral("/"));
        main.lbDossierClick();
        runUntil([] { return false; }, 100);
        main.FileList().SetCurrentFolder(folder);
        probe.start();
        QElapsedTimer clock;
        clock.start();
        main.lbDossierClick();
        runUntil([&] { return main.FileList().Count() == kListedTitles; }, 600'000);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        probe.stop();
        longest = std::max(longest, probe.longestMs());
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_ListFolderInWindow)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The scan alone, on the window's thread with nothing else to do: what the scan costs.
void BM_ScanAlone(benchmark::State& state) {
    const QString root = scanTree();
    if (root.isEmpty()) {
        state.SkipWithError("no tree to scan");
        return;
    }
    TMusicTable table;
    library::TDiskScan scan(table);
    for (auto _ : state) {
        table.DisableControls();
        table.EmptyDataSet();
        scan.scanFolder(root);
        table.EnableControls();
    }
    if (table.RecordCount() != kScanFiles)
        state.SkipWithError("not every file was indexed");
}
BENCHMARK(BM_ScanAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

// "Scan Disk" in the window: from the click to the rows saved and shown.
void BM_ScanInWindow(benchmark::State& state) {
    const QString root = scanTree();
    if (root.isEmpty()) {
        state.SkipWithError("no tree to scan");
        return;
    }
    QTemporaryDir exe;
    app::TMain main(quietMain());
    library::TData data(exe.path());
    library::TAlpha alpha;
    main.attachIndex(data, alpha);
    main.IndexDialogs().browsePath = [root](QWidget*) {
        return root;
    };
    main.resize(1280, 800);
    main.show();
    runUntil([] { return false; }, 200);
    support::LatencyProbe probe;
    QElapsedTimer clock;
    double walkedMs = 0;
    QObject::connect(&data, &library::TData::scanProgress, [&](int files) {
        if (files == kScanFiles && walkedMs == 0)
            walkedMs = clock.nsecsElapsed() / 1e6;
    });
    for (auto _ : state) {
        probe.start();
        clock.start();
        main.btScanSubDirClick();
        runUntil([&] { return !data.Scanning() && data.cdsMusic().RecordCount() == kScanFiles; });
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        probe.stop();
        state.counters["longest_ms"] = probe.longestMs();
        // The last batch of rows in the grid; the rest is the sort and the save.
        state.counters["walked_ms"] = walkedMs;
    }
    if (!QFile::exists(data.fileName()))
        state.SkipWithError("the index was not saved");
}
BENCHMARK(BM_ScanInWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A cross-fade of 2 s and the decks' position ticks (which run the hand-over test) while
// the window scans the 100 000 files: the longest gap between fade steps (45 ms apart) and
// between ticks (1 s apart).
void BM_FadeDuringScan(benchmark::State& state) {
    const QString root = scanTree();
    QTemporaryDir exe;
    const QString one = exe.filePath("un.wav");
    const QString two = exe.filePath("deux.wav");
    if (root.isEmpty() || !support::writeWav(one, 8000, 1, 60.0) ||
        !support::writeWav(two, 8000, 1, 60.0)) {
        state.SkipWithError("no files");
        return;
    }
    app::TMain main(quietMain());
    library::TData data(exe.path());
    library::TAlpha alpha;
    main.attachIndex(data, alpha);
    main.IndexDialogs().browsePath = [root](QWidget*) {
        return root;
    };
    main.DeckDialogs() = {[](QWidget*, const QString&) {},
                          [](QWidget*, const QString&) {
                          }};
    main.resize(1280, 800);
    main.show();
    main.findChild<QSpinBox*>("edTimeMix")->setValue(2);
    QTimer* fadTo = main.findChild<QTimer*>("FadTo");
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> steps;
    QObject::connect(fadTo, &QTimer::timeout, [&] { steps.push_back(clock.elapsed()); });
    std::array<std::vector<qint64>, 2> ticks;
    for (int deck : {1, 2})
        QObject::connect(main.findChild<QTimer*>(QStringLiteral("PositionP%1").arg(deck)),
                         &QTimer::timeout, [&ticks, &clock, deck] {
                             ticks[static_cast<std::size_t>(deck - 1)].push_back(clock.elapsed());
                         });
    const auto longestGap = [](const std::vector<qint64>& times, std::size_t from) {
        qint64 longest = 0;
        for (std::size_t i = from + 1; i < times.size(); ++i)
            longest = std::max(longest, times[i] - times[i - 1]);
        return static_cast<double>(longest);
    };
    support::LatencyProbe probe;
    for (auto _ : state) {
        main.LoadDeck(1, one);
        main.LoadDeck(2, two);
        main.btPlayP1Click();
        runUntil([&] { return ticks[0].size() >= 2; }, 10'000);
        steps.clear();
        ticks = {};
        probe.start();
        main.btScanSubDirClick();
        std::size_t fades = 0;
        std::size_t stepsBefore = 0;
        double longestStep = 0;
        // A fade one way, then back, and so on while the scan runs.
        runUntil([&] {
            if (!main.Sequencer().Fading() && data.Scanning()) {
                longestStep = std::max(longestStep, longestGap(steps, stepsBefore));
                stepsBefore = steps.size();
                main.btMixClick();
                ++fades;
            }
            return !data.Scanning();
        });
        runUntil([&] { return !main.Sequencer().Fading(); }, 10'000);
        probe.stop();
        longestStep = std::max(longestStep, longestGap(steps, stepsBefore));
        state.counters["fades"] = static_cast<double>(fades);
        state.counters["longest_step_ms"] = longestStep;
        // Fades follow each other at once: neither deck pauses for long.
        state.counters["longest_tick_ms"] =
            std::max(longestGap(ticks[0], 0), longestGap(ticks[1], 0));
        state.counters["longest_ms"] = probe.longestMs();
        main.btPauseP1Click();
        main.btPauseP2Click();
    }
}
BENCHMARK(BM_FadeDuringScan)->Iterations(1)->Unit(benchmark::kMillisecond);

// Ten loads from the window, decks 1 and 2 in turn, of a one-minute MP3 with its tags: the
// longest wait of the window's thread over the ten, and the median load.
void BM_TenDeckLoadsInWindow(benchmark::State& state) {
    QTemporaryDir dir;
    const QString wav = dir.filePath("minute.wav");
    const QString mp3 = dir.filePath("minute.mp3");
    if (!support::writeWav(wav, 44100, 2, 60.0) || !support::encodeMp3(wav, mp3)) {
        state.SkipWithError("no MP3 to load");
        return;
    }
    app::TMain main(quietMain());
    main.DeckDialogs() = {[](QWidget*, const QString&) {},
                          [](QWidget*, const QString&) {
                          }};
    main.resize(1280, 800);
    main.show();
    runUntil([] { return false; }, 200);
    support::LatencyProbe probe;
    std::vector<double> loads;
    for (auto _ : state) {
        probe.start();
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer clock;
            clock.start();
            if (!main.LoadDeck(1 + i % 2, mp3)) {
                state.SkipWithError("a load failed");
                return;
            }
            loads.push_back(clock.nsecsElapsed() / 1e6);
            runUntil([] { return false; }, 50);
        }
        probe.stop();
    }
    std::sort(loads.begin(), loads.end());
    state.counters["median_load_ms"] = loads[loads.size() / 2];
    state.counters["longest_ms"] = probe.longestMs();
}
BENCHMARK(BM_TenDeckLoadsInWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("TUVAL_AUDIO_SINK", "fakesink sync=true", 0);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Settings of a first start, written nowhere that matters.
    setenv("XDG_CONFIG_HOME", scratch().filePath("config").toLocal8Bit().constData(), 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
