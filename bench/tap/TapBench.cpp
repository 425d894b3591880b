// CPU cost of the tap: one deck plays a generated 10-minute MP3 to the end as fast as the
// machine allows (sink not synchronised), once through the tap with the compressor and the
// equaliser on, once through the same pipeline without the tap. Reports CPU seconds per
// second of audio for both and their ratio.

#include "player/DeckEngine.h"
#include "tap/Media.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

constexpr int kSeconds = 600;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A 10-minute stereo MP3, made once next to the program.
QString tenMinuteMp3() {
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("bench_tap_10min.mp3"));
    if (QFileInfo::exists(path))
        return path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("aevalsrc=0.4*sin(2*PI*(220+110*sin(t/7))*t)|"
                                 "0.4*sin(2*PI*(330+55*sin(t/5))*t):s=44100:d=%1")
                      .arg(kSeconds),
                  QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                  QStringLiteral("192k"), path});
    ffmpeg.waitForFinished(-1);
    return ffmpeg.exitCode() == 0 ? path : QString();
}

// Plays the file to its end and returns the CPU seconds the process spent.
double playToEnd(player::IDeck& deck, const QString& file) {
    bool done = false;
    deck.SetEventHandler([&](player::TDeckEvent event, const base::TResult<>&) {
        done = done || event == player::TDeckEvent::Ended || event == player::TDeckEvent::Error;
    });
    if (!deck.RenderFile(file))
        return 0;
    const double start = processCpuSeconds();
    if (!deck.Play())
        return 0;
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    const double used = processCpuSeconds() - start;
    deck.ClearGraph();
    return used;
}

// A deck's engine with both processors on, or without its tap in the graph.
struct BenchDeck {
    player::TDeckEngine engine{QStringLiteral("Piste1")};

    explicit BenchDeck(bool tapped) {
        engine.Compressor().setEnabled(true);
        engine.Equalizer().SetEnabled(true);
        for (int band = 0; band < 512; ++band)
            engine.Equalizer().SetBand(0, band, static_cast<std::int8_t>(band % 2 ? 20 : -20));
        if (!tapped)
            engine.Filter().SetFilterGraph(nullptr);
        engine.SetActive(true);
    }
};

void BM_DeckCpuPerAudioSecond(benchmark::State& state) {
    const QString file = tenMinuteMp3();
    if (file.isEmpty()) {
        state.SkipWithError("cannot generate the MP3 with ffmpeg");
        return;
    }
    double tapped = 0;
    double plain = 0;
    for (auto _ : state) {
        BenchDeck withTap(true);
        tapped = playToEnd(withTap.engine, file);
        BenchDeck withoutTap(false);
        plain = playToEnd(withoutTap.engine, file);
        state.SetIterationTime(tapped + plain);
    }
    state.counters["with_tap_cpu_s_per_audio_s"] = tapped / kSeconds;
    state.counters["without_tap_cpu_s_per_audio_s"] = plain / kSeconds;
    state.counters["ratio"] = plain > 0 ? tapped / plain : 0;
}
BENCHMARK(BM_DeckCpuPerAudioSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    setenv("TUVAL_AUDIO_SINK", "fakesink sync=false", 1);
    QCoreApplication app(argc, argv);
    tap::initialiseMedia();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
