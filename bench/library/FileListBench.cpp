// Listing a folder of 2000 audio files against the three header readers alone on the same
// files (warm cache), and opening and saving a playlist of 10 000 entries.

#include "library/AudioPlaylist.h"
#include "library/FileList.h"
#include "support/MediaFixtures.h"
#include "tags/MPEGaudio.h"
#include "tags/WAVfile.h"
#include "tags/WMAfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kFiles = 2000;
constexpr int kEntries = 10'000;

// A folder of kFiles audio files: three MP3 of each four are copies of one encoded title
// (CBR), the fourth a short WAV file; plus a few other files the listing skips.
struct AudioFolder {
    QTemporaryDir dir;
    QStringList mp3;
    QStringList wav;

    AudioFolder() {
        const QString source = dir.filePath("source.wav");
        support::writeWav(source, 44100, 2, 2.0);
        const QString encoded = dir.filePath("source.mp3");
        support::encodeMp3(source, encoded);
        QFile in(encoded);
        in.open(QIODevice::ReadOnly);
        const QByteArray mp3Bytes = in.readAll();
        const QByteArray wavBytes = support::wavBytes(8000, 1, 8000, support::tone());
        QDir(dir.path()).mkdir("titles");
        const QString folder = dir.filePath("titles/");
        for (int i = 0; i < kFiles; ++i) {
            const bool isWav = i % 4 == 3;
            const QString name = QStringLiteral("Title %1.%2")
                                     .arg(i, 4, 10, QLatin1Char('0'))
                                     .arg(isWav ? "wav" : "mp3");
            support::writeFile(folder + name, isWav ? wavBytes : mp3Bytes);
            (isWav ? wav : mp3) << folder + name;
        }
        for (int i = 0; i < 20; ++i)
            support::writeFile(folder + QStringLiteral("cover %1.jpg").arg(i), "jpeg");
    }
    QString folder() const { return dir.filePath("titles/"); }
};

AudioFolder& audioFolder() {
    static AudioFolder folder;
    return folder;
}

// The listing's own work, as its worker does it: enumerate, read every header, sort the rows.
void BM_ListFolder(benchmark::State& state) {
    QStringList rows;
    for (auto _ : state) {
        rows = library::listAudioRows(audioFolder().folder());
        benchmark::DoNotOptimize(rows.size());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond);

// The same files through one reader of each kind, with no enumeration and no rows.
void BM_ReadersAlone(benchmark::State& state) {
    std::vector<std::string> mp3, wav;
    for (const QString& path : audioFolder().mp3)
        mp3.push_back(QFile::encodeName(path).toStdString());
    for (const QString& path : audioFolder().wav)
        wav.push_back(QFile::encodeName(path).toStdString());
    tags::TMPEGaudio mpeg;
    tags::TWAVfile wave;
    tags::TWMAfile wma;
    benchmark::DoNotOptimize(wma);
    for (auto _ : state) {
        double total = 0;
        for (const std::string& path : mp3) {
            mpeg.LoadFromFile(path);
            total += mpeg.Duration();
        }
        for (const std::string& path : wav) {
            wave.LoadFromFile(path);
            total += wave.Duration();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadersAlone)->Unit(benchmark::kMillisecond);

library::TAudioPlaylist& bigPlaylist() {
    static library::TAudioPlaylist playlist;
    if (playlist.Empty())
        for (int i = 0; i < kEntries; ++i)
            playlist.AppendEntry(
                QStringLiteral("Artiste %1 - Titre numéro %2.mp3").arg(i % 97).arg(i),
                QStringLiteral("03:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                QStringLiteral("/home/dj/Musique/Soirée %1/").arg(i % 13));
    return playlist;
}

void BM_SavePlaylist(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath("big.vpl");
    for (auto _ : state)
        benchmark::DoNotOptimize(bigPlaylist().SaveToFile(file));
}
BENCHMARK(BM_SavePlaylist)->Unit(benchmark::kMillisecond);

void BM_OpenPlaylist(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath("big.vpl");
    bigPlaylist().SaveToFile(file);
    for (auto _ : state) {
        library::TAudioPlaylist playlist;
        playlist.AppendFromFile(file);
        benchmark::DoNotOptimize(playlist.Count());
    }
}
BENCHMARK(BM_OpenPlaylist)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
