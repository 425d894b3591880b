// LoadDeck of a five-minute MP3 on a real graph: from the click to the title cued and paused
// (its pause completed). Reports the median of 20 loads. And the fresh graph a deck gets when
// its stream is given up (a stall, an engine error): how long the window's thread spends in
// it while the stream plays. And loads from a share that takes 100 ms to give a file's
// header: the longest wait of the loading thread's event loop.

#include "player/DeckController.h"
#include "player/DeckEngine.h"
#include "support/EventLoopWait.h"
#include "support/LatencyProbe.h"
#include "support/MediaFixtures.h"
#include "support/SequencerRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Path of the five-minute MP3 that main encodes before any benchmark runs; every benchmark loads
// this one file, so it must be set before RunSpecifiedBenchmarks.
QString g_mp3;

void BM_LoadDeck(benchmark::State& state) {
    player::TDeckEngine deck(QStringLiteral("Piste1"));
    support::RecordingView view;
    player::TDeckServices services = player::TDeckServices::standard();
    // Journal writes are dropped, so the time spent writing journal lines is not part of the timed
    // load.
    services.journal = [](const std::string&, player::JournalLevel) {
    };
    player::TDeckController controller(player::TDeckTexts::ForDeck(1), deck, view, services);
    bool paused = false;
    // Only PauseCompleted matters here; the loop resets the flag before each load so the wait ends
    // on this load's pause and not on one left over from the previous iteration.
    deck.SetEventHandler([&](player::TDeckEvent event, const base::TResult<>&) {
        if (event == player::TDeckEvent::PauseCompleted)
            paused = true;
    });
    std::vector<double> times;
    for (auto _ : state) {
        paused = false;
        QElapsedTimer clock;
        clock.start();
        if (!controller.LoadDeck(g_mp3)) {
            state.SkipWithError("the title did not load");
            break;
        }
        // The timed span runs until the handler has seen PauseCompleted, not just until LoadDeck
        // returns, which matches "cued and paused" as the measured end point.
        support::waitFor([&] { return paused; });
        times.push_back(clock.nsecsElapsed() / 1e6);
        // The same elapsed time is kept in milliseconds for the median and given in seconds for
        // UseManualTime; for example 42 000 000 ns gives 42 ms and 0.042 s.
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    if (!times.empty()) {
        // nth_element only places the middle value, which is cheaper than a full sort; with 20
        // loads index 10 is taken, the upper of the two middle values rather than their mean.
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        state.counters["median_ms"] = times[times.size() / 2];
    }
}
BENCHMARK(BM_LoadDeck)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadFromSlowShare(benchmark::State& state) {
    player::TDeckEngine deck(QStringLiteral("Piste1"));
    support::RecordingView view;
    player::TDeckServices services = player::TDeckServices::standard();
    services.journal = [](const std::string&, player::JournalLevel) {
    };
    // Every header read first sleeps 100 ms, standing in for a share that is slow to give a file's
    // header.
    services.readTitle = [](const QString& path) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return player::ReadTitleInfo(path);
    };
    player::TDeckController controller(player::TDeckTexts::ForDeck(1), deck, view, services);
    support::LatencyProbe probe;
    for (auto _ : state) {
        probe.start();
        if (!controller.LoadDeck(g_mp3)) {
            state.SkipWithError("the title did not load");
            break;
        }
        probe.stop();
    }
    // The counter is the longest wait the probe saw over all five loads, not a time per load.
    state.counters["longest_ms"] = probe.longestMs();
}
BENCHMARK(BM_LoadFromSlowShare)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RenewPlayingDeck(benchmark::State& state) {
    player::TDeckEngine deck(QStringLiteral("Piste1"));
    support::RecordingView view;
    player::TDeckServices services = player::TDeckServices::standard();
    services.journal = [](const std::string&, player::JournalLevel) {
    };
    player::TDeckController controller(player::TDeckTexts::ForDeck(1), deck, view, services);
    std::vector<double> times;
    for (auto _ : state) {
        // Loading, starting play and waiting for the stream to move are kept out of the timing, so
        // that only Renew on a deck that is already playing is measured.
        state.PauseTiming();
        if (!controller.LoadDeck(g_mp3)) {
            state.SkipWithError("the title did not load");
            break;
        }
        controller.Play();
        // Renew must find the stream actually playing, so the wait lasts until Position has passed
        // 200.
        support::waitFor([&] { return deck.Position() > 200; });
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        // Renew gets its own clock, so the counters hold only the time the calling thread spends
        // inside this call.
        controller.Renew();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    if (!times.empty()) {
        // A full sort is used because both the middle value and the largest are needed; with 10
        // runs the median is index 5.
        std::sort(times.begin(), times.end());
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["longest_ms"] = times.back();
    }
}
BENCHMARK(BM_RenewPlayingDeck)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The last argument 0 lets a TUVAL_AUDIO_SINK already set in the environment win; otherwise a
    // fake sink with sync=true plays at the real pace.
    setenv("TUVAL_AUDIO_SINK", "fakesink sync=true", 0);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("five.wav"));
    g_mp3 = dir.filePath(QStringLiteral("five.mp3"));
    // writeWav makes 300 s of stereo at 44100 Hz; if either step fails, main returns 1 before any
    // benchmark can run with an empty path.
    if (!support::writeWav(wav, 44100, 2, 300.0) || !support::encodeMp3(wav, g_mp3))
        return 1;
    // The temporary folder lives until main returns, so the MP3 exists for every benchmark.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
