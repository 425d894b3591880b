// One journal line as its writer sees it: the time WriteLine holds the calling thread (the
// window's), in a folder on the disk that holds the temporary folder.

#include "player/Journal.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_JournalLine(benchmark::State& state) {
    QTemporaryDir dir;
    player::TJournal journal(dir.path().toStdString(), "bench");
    if (!journal.isWriting()) {
        state.SkipWithError("no journal file");
        return;
    }
    for (auto _ : state)
        journal.WriteFormatted("Lecture du fichier : %S sur la piste %d", {"titre.mp3", 1},
                               player::JournalLevel::Data);
}
BENCHMARK(BM_JournalLine)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
