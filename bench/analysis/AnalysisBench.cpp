// Title analysis speed as a multiple of real time, on one core: five-minute WAV and MP3
// titles decoded and measured, the meter alone on decoded samples, and what asking for an
// analysis costs the thread that asks (the window's, when a deck loads).

#include "analysis/AnalysisService.h"
#include "analysis/LoudnessMeter.h"
#include "analysis/TitleAnalyser.h"
#include "support/LoudnessFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <numbers>
#include <sched.h>
#include <vector>

namespace {

constexpr double kTitleSeconds = 300;
std::string g_wav;
std::string g_mp3;

// CPU time of every thread of the process, in seconds: the decoder's and the meter's. On a
// machine shared with other work it tells what the analysis costs when the wall clock
// cannot.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Decode and measure at the caller's priority: the figure is the work, not the wait.
void BM_Analyse(benchmark::State& state, const std::string* path) {
    const analysis::TTitleAnalyser analyser(0);
    const std::atomic<bool> never{false};
    std::vector<double> speeds, cpuSpeeds;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = processSeconds();
        const auto result = analyser.Analyse(*path, never);
        const double cpu = processSeconds() - cpuBefore;
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!result) {
            state.SkipWithError(result.Error().text.toStdString().c_str());
            break;
        }
        state.SetIterationTime(seconds);
        const double audio = result.Value().durationMs / 1000.0;
        speeds.push_back(audio / seconds);
        cpuSpeeds.push_back(audio / cpu);
    }
    if (!speeds.empty()) {
        state.counters["x_realtime"] = median(speeds);
        state.counters["x_realtime_cpu"] = median(cpuSpeeds);
    }
}
BENCHMARK_CAPTURE(BM_Analyse, wav, &g_wav)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Analyse, mp3, &g_mp3)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The measuring alone, on five minutes of stereo float samples at 44.1 kHz.
void BM_Meter(benchmark::State& state) {
    constexpr unsigned kRate = 44100;
    constexpr std::size_t kPiece = 4096;
    std::vector<float> piece(kPiece * 2);
    for (std::size_t f = 0; f < kPiece; ++f)
        piece[2 * f] = piece[2 * f + 1] =
            0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * f / kRate));
    const auto pieces = static_cast<std::size_t>(kTitleSeconds * kRate / kPiece);
    std::vector<double> speeds, cpuSpeeds;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = processSeconds();
        analysis::TLoudnessMeter meter;
        meter.Start(kRate, 2);
        for (std::size_t k = 0; k < pieces; ++k)
            meter.Add(piece.data(), kPiece);
        benchmark::DoNotOptimize(meter.Finish());
        const double cpu = processSeconds() - cpuBefore;
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        const double audio = pieces * kPiece / double(kRate);
        speeds.push_back(audio / seconds);
        cpuSpeeds.push_back(audio / cpu);
    }
    state.counters["x_realtime"] = median(speeds);
    state.counters["x_realtime_cpu"] = median(cpuSpeeds);
}
BENCHMARK(BM_Meter)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a deck load pays for its analysis: one request queued on the asking thread.
void BM_Request(benchmark::State& state) {
    analysis::TAnalysisServiceOptions options;
    options.analyse = [](const std::string&, const std::atomic<bool>&) {
        return analysis::TAnalysisResult::Failure(QStringLiteral("bench"));
    };
    analysis::TAnalysisService service(options);
    int k = 0;
    for (auto _ : state)
        service.Request(QStringLiteral("/music/title%1.mp3").arg(k++ % 64));
}
BENCHMARK(BM_Request)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Every thread the analysis starts inherits this: the figures are for one core.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_wav = dir.filePath(QStringLiteral("title.wav")).toStdString();
    g_mp3 = dir.filePath(QStringLiteral("title.mp3")).toStdString();
    const std::string music = support::pinkNoise(kTitleSeconds, 6);
    if (!support::makeAudio(music, g_wav) || !support::makeAudio(music, g_mp3))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
