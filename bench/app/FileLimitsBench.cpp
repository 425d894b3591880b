// The files a venue keeps, read at their limits and beyond: the music index, a playlist and
// the equaliser band file. For each file, the time of one read (what start-up or the open
// button does) and its peak memory: the resident size the read adds at its highest, taken
// from the kernel's high-water mark after the freed heap is handed back, so one case does
// not profit from another's leftovers. `accepted` tells whether the reader took the file.
//
// "venue" files are the largest a real venue has (at the limits); "hostile" files are
// crafted: within the old size limits, refused now.

#include "app/BandFile.h"
#include "library/AudioPlaylist.h"
#include "library/MusicTable.h"
#include "library/MusicXml.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <random>
#include <string>

namespace {

using namespace library;

// The limits under test.
constexpr int kIndexRows = kMaxMusicRows;
constexpr qint64 kIndexBytes = MusicXml::kMaxFileBytes;
constexpr int kPlaylistEntries = playlistfile::kMaxEntries;
constexpr qint64 kPlaylistBytes = playlistfile::kMaxFileBytes;
constexpr qint64 kBandFileBytes = app::kMaxBandFileBytes;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

QString pathOf(const char* name) {
    return folder().filePath(QString::fromLatin1(name));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A kernel status line of this process, in KiB.
long statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ':';
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return 0;
}

// The resident memory one call adds at its peak, in MB.
double peakMegabytes(const std::function<void()>& work) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5"; // the high-water mark restarts from here
    const long before = statusKiB("VmRSS");
    work();
    return static_cast<double>(statusKiB("VmHWM") - before) / 1024.0;
}

// Runs `read` (true when the file was accepted) as the benchmark and reports its peak.
void measure(benchmark::State& state, const std::function<bool()>& read) {
    bool accepted = false;
    state.counters["peak_MB"] = peakMegabytes([&] { accepted = read(); });
    state.counters["accepted"] = accepted;
    for (auto _ : state)
        benchmark::DoNotOptimize(read());
}

double megabytes(const QString& path) {
    return static_cast<double>(QFileInfo(path).size()) / 1e6;
}

// Names and words as a venue's tags and folders hold them.
class Words {
public:
    QString word() {
        static const char* const syllables[] = {"la", "mo",  "ri",  "sol", "be", "tan",
                                                "ou", "zi",  "que", "dor", "é",  "ni",
                                                "pa", "cha", "vel", "ro",  "ï",  "mar"};
        QString out;
        const int count = 2 + static_cast<int>(m_random() % 3);
        for (int i = 0; i < count; ++i)
            out += QString::fromUtf8(syllables[m_random() % std::size(syllables)]);
        out[0] = out[0].toUpper();
        return out;
    }
    QString words(int low, int high) {
        QString out = word();
        const int count = low + static_cast<int>(m_random() % (high - low + 1));
        for (int i = 1; i < count; ++i)
            out += u' ' + word();
        return out;
    }
    unsigned next(unsigned below) { return m_random() % below; }

private:
    std::mt19937 m_random{29};
};

// ---- music.xml -------------------------------------------------------------------------

// The header of an index file, up to its rows.
QByteArray indexHead() {
    const QByteArray bytes = MusicXml::toBytes(TMusicTable());
    return bytes.left(bytes.indexOf("<rows"));
}

// A venue's collection: albums of about a dozen titles in artist and album folders, saved
// in the order of a grid column (the order the index is in when a scan ends).
QString venueIndex(const QString& order) {
    const QString file = pathOf("venue-music-by-") + order + QStringLiteral(".xml");
    if (QFile::exists(file))
        return file;
    TMusicTable table;
    Words words;
    table.DisableControls();
    while (table.RecordCount() < kIndexRows) {
        const QString artist = words.words(1, 3);
        const QString folder = QStringLiteral("/home/sono/Musique/") + artist + u'/' +
                               words.words(1, 4) + QStringLiteral(" (") +
                               QString::number(1960 + words.next(65)) + QStringLiteral(")/");
        const int titles = 8 + static_cast<int>(words.next(9));
        for (int t = 1; t <= titles && table.RecordCount() < kIndexRows; ++t) {
            const QString title = words.words(1, 6);
            const bool mp3 = words.next(10) < 8;
            const QString type = mp3 ? QStringLiteral(".mp3") : QStringLiteral(".wma");
            table.AppendRecord(
                {QVariant(), title, artist, 120'000 + static_cast<int>(words.next(360'000)),
                 mp3 ? 128 + 64 * static_cast<int>(words.next(4)) : 128,
                 mp3 ? QVariant(words.next(3) == 0) : QVariant(), folder,
                 QStringLiteral("%1 - ").arg(t, 2, 10, QChar(u'0')) + title + type, type});
        }
    }
    table.EnableControls();
    table.SetIndexFieldNames(order);
    if (!MusicXml::saveFile(file, table))
        qFatal("cannot save the index");
    return file;
}

// Rows with every text at its full size, up to the row limit or the byte limit: the most
// memory a file within the limits can ask for (an ASCII character takes one byte in the file
// and two in memory).
QString fullRowsIndex() {
    static const QString path = [] {
        const QString file = pathOf("full-music.xml");
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(indexHead());
        out.write("<rows nextNdx=\"" + QByteArray::number(kIndexRows + 1) + "\">\n");
        const QByteArray title(128, 'x');
        const QByteArray folder = "/" + QByteArray(253, 'f') + "/";
        for (int r = 1; r <= kIndexRows && out.size() < kIndexBytes - 4096; ++r)
            out.write(" <row NDX=\"" + QByteArray::number(r) + "\" Titre=\"" + title +
                      "\" Interprete=\"" + title +
                      "\" Duree=\"00:03:25.000\" Kbps=\"320\" "
                      "VBR=\"true\" Path=\"" +
                      folder + "\" Fichier=\"" + title + "\" Type=\".mp3\"/>\n");
        out.write("</rows></musicIndex>\n");
        return file;
    }();
    return path;
}

QString bareRowsIndex(int rows, const char* name) {
    const QString file = pathOf(name);
    if (QFile::exists(file))
        return file;
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(indexHead());
    out.write("<rows nextNdx=\"" + QByteArray::number(rows + 1) + "\">\n");
    QByteArray chunk;
    for (int r = 1; r <= rows; ++r) {
        chunk += "<row NDX=\"" + QByteArray::number(r) + "\"/>\n";
        if (chunk.size() > (1 << 20) || r == rows)
            out.write(std::exchange(chunk, {}));
    }
    out.write("</rows></musicIndex>\n");
    return file;
}

QString nestedChildrenIndex() {
    const QString file = pathOf("nested-music.xml");
    if (QFile::exists(file))
        return file;
    constexpr int kDepth = 6'000'000;
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(indexHead() + "<rows nextNdx=\"2\"><row NDX=\"1\">");
    out.write(QByteArray("<a>").repeated(kDepth));
    out.write(QByteArray("</a>").repeated(kDepth));
    out.write("</row></rows></musicIndex>\n");
    return file;
}

// One attribute as large as the whole file may be.
QString hugeAttributeIndex() {
    const QString file = pathOf("huge-attribute-music.xml");
    if (QFile::exists(file))
        return file;
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(indexHead() + "<rows nextNdx=\"2\"><row NDX=\"1\" MotsCle=\"");
    out.write(QByteArray(kIndexBytes - 4096, 'x'));
    out.write("\"/></rows></musicIndex>\n");
    return file;
}

// What start-up does: read the file, fill the table, order it by "Path".
bool loadIndex(const QString& path) {
    base::TResult<TMusicData> read = MusicXml::loadFile(path);
    if (!read)
        return false;
    TMusicTable table;
    table.SetIndexFieldNames(QStringLiteral("Path"));
    table.Assign(std::move(read.Value().rows), std::move(read.Value().indexDefs),
                 read.Value().nextNdx);
    return table.RecordCount() > 0;
}

void BM_MusicIndex(benchmark::State& state, const std::function<QString()>& make) {
    const QString path = make();
    state.counters["file_MB"] = megabytes(path);
    measure(state, [&] { return loadIndex(path); });
}
BENCHMARK_CAPTURE(BM_MusicIndex, venue_largest_by_path, [] {
    return venueIndex(QStringLiteral("Path"));
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MusicIndex, venue_largest_by_title, [] {
    return venueIndex(QStringLiteral("Titre"));
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MusicIndex, full_rows_at_limits, fullRowsIndex)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MusicIndex, bare_rows_at_row_limit, [] {
    return bareRowsIndex(kIndexRows, "bare-limit-music.xml");
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MusicIndex, hostile_4M_bare_rows, [] {
    return bareRowsIndex(4'000'000, "bare-4M-music.xml");
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MusicIndex, hostile_6M_nested_children, nestedChildrenIndex)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MusicIndex, hostile_huge_attribute, hugeAttributeIndex)
    ->Unit(benchmark::kMillisecond);

// ---- playlists -------------------------------------------------------------------------

QString venuePlaylist() {
    const QString file = pathOf("venue.vpl");
    if (QFile::exists(file))
        return file;
    Words words;
    QStringList entries;
    for (int i = 0; i < kPlaylistEntries; ++i)
        entries += words.words(1, 6) + QStringLiteral(".mp3;03:25;/home/sono/Musique/") +
                   words.words(1, 3) + u'/' + words.words(1, 4) + u'/';
    writeFile(file, playlistfile::format(entries));
    return file;
}

QString emptyLinesPlaylist(qint64 bytes, const char* name) {
    const QString file = pathOf(name);
    if (!QFile::exists(file))
        writeFile(file, QByteArray(bytes, '\n'));
    return file;
}

// As many entries as allowed, as long as the byte limit lets them be.
QString longLinesPlaylist() {
    const QString file = pathOf("long-lines.vpl");
    if (QFile::exists(file))
        return file;
    const qint64 line = kPlaylistBytes / kPlaylistEntries;
    QByteArray bytes;
    for (int i = 0; i < kPlaylistEntries; ++i)
        bytes += QByteArray(line - 2, 'a') + "\r\n";
    writeFile(file, bytes);
    return file;
}

void BM_Playlist(benchmark::State& state, const std::function<QString()>& make) {
    const QString path = make();
    state.counters["file_MB"] = megabytes(path);
    measure(state, [&] {
        library::TAudioPlaylist playlist;
        return playlist.AppendFromFile(path) && playlist.Count() > 0;
    });
}
BENCHMARK_CAPTURE(BM_Playlist, venue_largest, venuePlaylist)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Playlist, long_lines_at_limits, longLinesPlaylist)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Playlist, hostile_empty_lines_at_byte_limit, [] {
    return emptyLinesPlaylist(kPlaylistBytes, "empty-limit.vpl");
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Playlist, hostile_64MB_empty_lines, [] {
    return emptyLinesPlaylist(64LL << 20, "empty-64MB.vpl");
})->Unit(benchmark::kMillisecond);

// ---- zem.ini ---------------------------------------------------------------------------

QString bandFile(qint64 bytes, const char* name) {
    const QString file = pathOf(name);
    if (QFile::exists(file))
        return file;
    QByteArray text = "[EQAudio]\r\n";
    for (int band = 0; band <= 10; ++band)
        text += "Band" + QByteArray::number(band) + "=-100\r\n";
    for (int key = 0; text.size() < bytes - 32; ++key)
        text += "Key" + QByteArray::number(key) + "=7\r\n";
    writeFile(file, text);
    return file;
}

void BM_BandFile(benchmark::State& state, const std::function<QString()>& make) {
    const QString path = make();
    state.counters["file_MB"] = megabytes(path);
    measure(state, [&] { return app::ReadEqBands(path)[0] == -100; });
}
BENCHMARK_CAPTURE(BM_BandFile, venue, [] {
    return bandFile(0, "venue-zem.ini");
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BandFile, at_byte_limit, [] {
    return bandFile(kBandFileBytes, "limit.ini");
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BandFile, hostile_4M_keys, [] {
    return bandFile(65LL << 20, "4M-keys.ini");
})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
