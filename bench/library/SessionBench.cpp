// The cost of one session write, in its three parts: what the window's thread pays (taking
// the snapshot and handing it over), what the worker pays to encode it, and the durable
// replacement of the file (write, fsync, rename, fsync of the folder). Sizes: a usual night
// (a 200-title playlist, a 2 000-file folder) and a large one (10 000 and 100 000).

#include "library/DurableFile.h"
#include "library/DurableWriter.h"
#include "library/Session.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

library::TSession makeSession(int playlist, int listed) {
    library::TSession session;
    for (int i = 0; i < playlist; ++i)
        session.playlist << QStringLiteral(
                                "Titre numéro %1 - Interprète.mp3;03:%2;/musique/soirée/")
                                .arg(i)
                                .arg(i % 60, 2, 10, QLatin1Char('0'));
    session.folder = QStringLiteral("/musique/soirée/");
    for (int i = 0; i < listed; ++i)
        session.listedRows << QStringLiteral("%1;Fichier %2 - Un titre assez long.mp3;04:%3")
                                  .arg(i % 3 == 0 ? "*" : "")
                                  .arg(i)
                                  .arg(i % 60, 2, 10, QLatin1Char('0'));
    session.nextFileIndex = listed / 2;
    session.automatic = true;
    session.decks[0] = {QStringLiteral("/musique/soirée/a.mp3"), 81'500,
                        library::TSessionDeckState::Playing};
    session.decks[1] = {QStringLiteral("/musique/soirée/b.mp3"), 0,
                        library::TSessionDeckState::Paused};
    session.heardDeck = 1;
    return session;
}

// The window's side: the value copied (the lists are shared, not copied) and handed over.
void BM_SessionHandOver(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_session";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("session.json"));
    const library::TSession live =
        makeSession(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    library::TDurableWriter writer;
    for (auto _ : state) {
        library::TSession snapshot = live;
        writer.Submit(path, [snapshot] { return library::SessionCodec::encode(snapshot); });
    }
    writer.Flush(std::chrono::seconds(30));
}

void BM_SessionEncode(benchmark::State& state) {
    const library::TSession session =
        makeSession(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray encoded = library::SessionCodec::encode(session);
        bytes = static_cast<std::size_t>(encoded.size());
        benchmark::DoNotOptimize(encoded.constData());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_SessionDecode(benchmark::State& state) {
    const QByteArray bytes = library::SessionCodec::encode(
        makeSession(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    for (auto _ : state) {
        const base::TResult<library::TSessionRead> read = library::SessionCodec::decode(bytes);
        benchmark::DoNotOptimize(read.Ok());
    }
}

// One whole write as the worker does it: encode, then replace the file durably.
void BM_SessionWrite(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("session.json"));
    const library::TSession session =
        makeSession(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const base::TResult<> written =
            library::WriteFileDurably(path, library::SessionCodec::encode(session));
        if (!written)
            state.SkipWithError(written.Error().text.toStdString().c_str());
    }
}

void sizes(benchmark::internal::Benchmark* bench) {
    bench->Args({200, 2000})->Args({10'000, 100'000})->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_SessionHandOver)->Apply(sizes);
BENCHMARK(BM_SessionEncode)->Apply(sizes);
BENCHMARK(BM_SessionDecode)->Apply(sizes);
BENCHMARK(BM_SessionWrite)->Apply(sizes)->UseRealTime();

BENCHMARK_MAIN();
