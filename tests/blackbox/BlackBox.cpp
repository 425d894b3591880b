/*
 * Runs the tuval executable as a black box in a temporary folder of its own and talks to it only
 * through files. start builds the folders, links or copies the executable, writes its stored
 * settings, and sets an environment that points the XDG folders, the audio sink, an event-loop log
 * and a Qt generic plugin at files in that folder. It then waits for a first acknowledged command.
 * drive and cue append lines to command files; drive also counts them so that the number read back
 * from drive.ack can show they were handled. The observers reread the heard, stalls and log files
 * on every call and keep only the lines of their own kind.
 */
#include "BlackBox.h"

#include "app/ObjectStorage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace blackbox {
namespace {

// Poll interval for drive.ack; the sound waits poll at 50 and 100 ms instead.
constexpr std::int64_t kPollMs = 20;

QString fromLocal(const char* text) {
    return QString::fromLocal8Bit(text);
}

// A missing or unreadable file yields an empty vector, because the stream fails and getline stops
// at once. A last line without a newline is still returned.
std::vector<std::string> linesOf(const QString& file) {
    std::ifstream in(file.toStdString());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Appends a line to a command file, replacing it whole so that a reader never sees half
// a line (and sees a new inode).
bool appendLine(const QString& file, const std::string& line) {
    // A missing file reads as empty, so the first append creates it. The whole file is rewritten
    // on every call.
    QFile old(file);
    QByteArray bytes;
    if (old.open(QIODevice::ReadOnly))
        bytes = old.readAll();
    old.close();
    bytes += QByteArray::fromStdString(line) + '\n';
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and replaces the target only on commit. Any failed step
    // returns false and leaves the old file as it was.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

// The titles every run lists: tones of 25 to 40 s, made once per build and shared.
QString sharedTitlesFolder() {
    return fromLocal(BLACKBOX_RUN_FOLDER) + QStringLiteral("/titles-v1");
}

bool makeSharedTitles(int count) {
    const QString folder = sharedTitlesFolder();
    // A folder that already holds at least count mp3 files is reused as it stands.
    if (QDir(folder).entryList({QStringLiteral("*.mp3")}).size() >= count)
        return true;
    // Built in a sibling folder, so a partial set never appears under the shared name.
    QTemporaryDir work(fromLocal(BLACKBOX_RUN_FOLDER) + QStringLiteral("/titles-XXXXXX"));
    if (!work.isValid())
        return false;
    for (int i = 0; i < count; ++i) {
        // The duration cycles through 25 to 40 s: i = 0 gives 25, 1 gives 32, 2 gives 39, 3 gives
        // 25 + 21 % 16 = 30. The frequency rises by 37 Hz per title, so each title differs.
        const int seconds = 25 + (i * 7) % 16;
        const int hertz = 220 + 37 * i;
        // Both %1 take the same number: i = 0 gives "01 - Titre 01.mp3".
        const QString name =
            QStringLiteral("%1 - Titre %1.mp3").arg(i + 1, 2, 10, QLatin1Char('0'));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                      QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2")
                          .arg(hertz)
                          .arg(seconds),
                      QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                      QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                      work.filePath(name)});
        // Each file gets two minutes. A timeout or a non-zero exit abandons the whole set.
        if (!ffmpeg.waitForFinished(120'000) || ffmpeg.exitCode() != 0)
            return false;
    }
    // Another test may have made them meanwhile: the first folder in place wins.
    work.setAutoRemove(false);
    if (!QDir().rename(work.path(), folder))
        QDir(work.path()).removeRecursively();
    // Counted again, since the folder in place may be another run's.
    return QDir(folder).entryList({QStringLiteral("*.mp3")}).size() >= count;
}

} // namespace

// Monotonic milliseconds. The waits compare these values with the at stamps of the heard lines.
std::int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void sleepMs(std::int64_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The folder is kept after the run when TUVAL_KEEP_RUNS is set and not empty.
TuvalRun::TuvalRun(RunOptions options)
    : m_options(options)
    , m_root(fromLocal(BLACKBOX_RUN_FOLDER) + QStringLiteral("/run-XXXXXX")) {
    m_root.setAutoRemove(qEnvironmentVariableIsEmpty("TUVAL_KEEP_RUNS"));
}

// A process still running is killed and waited for up to 10 s, so QProcess is not destroyed while
// its child runs.
TuvalRun::~TuvalRun() {
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
}

QString TuvalRun::path(const char* name) const {
    return m_root.filePath(QString::fromLatin1(name));
}

bool TuvalRun::linkExecutable() const {
    // The journal and the index live beside the executable: each run has its own copy, a
    // hard link where the file system allows it.
    const QString target = path("bin/tuval");
    // link fails, for example, across file systems. The copy that follows then needs owner execute
    // permission set by hand.
    if (::link(TUVAL_EXECUTABLE, target.toLocal8Bit().constData()) == 0)
        return true;
    return QFile::copy(fromLocal(TUVAL_EXECUTABLE), target) &&
           QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Auto-mix on, the titles folder, and the mix time, encoded by TObjectStorage under the folder
// that XDG_CONFIG_HOME will name.
bool TuvalRun::writeSettings() const {
    using app::TStoredType;
    const std::vector<app::TStoredEntry> entries = {
        {QStringLiteral("btAutoMix"), QStringLiteral("Checked"), TStoredType::Boolean, true},
        {QStringLiteral("cbDir"), QStringLiteral("Text"), TStoredType::Text, titlesFolder()},
        {QStringLiteral("edTimeMix"), QStringLiteral("Value"), TStoredType::Double,
         static_cast<double>(m_options.mixTime)},
    };
    const QString store = path("config/Brelt/Tuval/1.X/Data Tuval");
    QDir().mkpath(QFileInfo(store).path());
    QFile file(store);
    const QByteArray bytes = app::TObjectStorage::encode(entries);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An empty option means the shared titles, which start then makes.
QString TuvalRun::titlesFolder() const {
    return m_options.titlesFolder.isEmpty() ? sharedTitlesFolder() : m_options.titlesFolder;
}

// The order matters: folders, executable and settings must exist before the process starts. Any
// failure returns false before launch.
bool TuvalRun::start() {
    if (!m_root.isValid() ||
        (m_options.titlesFolder.isEmpty() && !makeSharedTitles(m_options.titles)))
        return false;
    for (const char* folder : {"bin/Log", "config", "state", "runtime", "cache"})
        QDir().mkpath(path(folder));
    // Owner-only permissions, as an XDG_RUNTIME_DIR requires.
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!linkExecutable() || !writeSettings())
        return false;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    // The titles' measures are the run's own: each run analyses its titles afresh.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
    // Audio passes through the fault element, which reads cue and writes heard. fakesink with
    // sync=true consumes it at the clock's pace.
    env.insert(QStringLiteral("TUVAL_AUDIO_SINK"),
               QStringLiteral("tuvalfault cue=%1 log=%2 ! fakesink sync=true")
                   .arg(path("cue"), path("heard")));
    env.insert(QStringLiteral("TUVAL_EVENT_LOOP_LOG"), path("stalls"));
    env.insert(QStringLiteral("GST_PLUGIN_PATH"), fromLocal(FAULT_PLUGIN_DIR));
    // A registry of its own: the system's one is left alone, and runs after the first one
    // do not scan the plugins again.
    env.insert(QStringLiteral("GST_REGISTRY"),
               fromLocal(BLACKBOX_RUN_FOLDER) + QStringLiteral("/gst-registry.bin"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), fromLocal(DRIVER_PLUGIN_DIR));
    // The driver plugin gets the drive file as its parameter.
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"),
               QStringLiteral("tuvaldriver:") + path("drive"));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(m_root.path());
    m_process.setStandardOutputFile(path("output.txt"));
    // Standard output and standard error both go to output.txt, with errors appended.
    m_process.setStandardErrorFile(path("output.txt"), QIODevice::Append);
    m_process.start(path("bin/tuval"), {});
    if (!m_process.waitForStarted(30'000))
        return false;
    // Answered once the window's event loop runs; the first start scans the plugins.
    return drive(QStringLiteral("answer yes"), 120'000);
}

bool TuvalRun::running() const {
    return m_process.state() != QProcess::NotRunning;
}

// The first line of drive.ack is read as the number of commands handled. The command succeeds once
// that number reaches m_commands. It returns false if the line could not be written, if time runs
// out, or if the process ends.
bool TuvalRun::drive(const QString& command, std::int64_t timeoutMs) {
    if (!appendLine(path("drive"), command.toStdString()))
        return false;
    ++m_commands;
    const std::int64_t until = nowMs() + timeoutMs;
    while (nowMs() < until && running()) {
        const std::vector<std::string> ack = linesOf(path("drive.ack"));
        if (!ack.empty() && std::atoi(ack.front().c_str()) >= m_commands)
            return true;
        sleepMs(kPollMs);
    }
    return false;
}

// Nothing acknowledges cues. The time returned is taken right after writing, so callers can
// measure from it. A failed write is not reported.
std::int64_t TuvalRun::cue(const std::string& command) {
    appendLine(path("cue"), command);
    ++m_cues;
    return nowMs();
}

// Each try selects the first title, loads it on player 1 and plays it. A try succeeds when any
// buffer is heard from its start within 10 s. A command that is not acknowledged ends all tries.
bool TuvalRun::startPlaying() {
    // The driver may be answered from an event loop the window runs while it is still being
    // made, before its lists exist: nothing heard, the operator tries again.
    for (int tries = 0; tries < 3; ++tries) {
        const std::int64_t since = nowMs();
        if (!drive(QStringLiteral("select lbFiles 0")) ||
            !drive(QStringLiteral("click btLoadP1")) || !drive(QStringLiteral("click btPlayP1")))
            return false;
        if (waitForSound(since, 10'000))
            return true;
    }
    return false;
}

// Keeps lines of the form "heard at deck instance ms"; lines of any other kind, or malformed ones,
// are skipped.
std::vector<HeardBuffer> TuvalRun::heard() const {
    std::vector<HeardBuffer> out;
    for (const std::string& line : linesOf(path("heard"))) {
        std::istringstream in(line);
        std::string kind;
        HeardBuffer b;
        if (in >> kind >> b.at >> b.deck >> b.instance >> b.ms && kind == "heard")
            out.push_back(b);
    }
    return out;
}

// Keeps lines of the form "fault at deck instance verb"; the instance is read and dropped.
std::vector<FaultTaken> TuvalRun::faults() const {
    std::vector<FaultTaken> out;
    for (const std::string& line : linesOf(path("heard"))) {
        std::istringstream in(line);
        std::string kind;
        int instance = 0;
        FaultTaken f;
        if (in >> kind >> f.at >> f.deck >> instance >> f.verb && kind == "fault")
            out.push_back(f);
    }
    return out;
}

QString TuvalRun::analysisCacheFile() const {
    return path("cache/tuval/analysis.sqlite");
}

// Keeps lines of the form "level at deck instance ms meanSquare".
std::vector<BufferLevel> TuvalRun::levels() const {
    std::vector<BufferLevel> out;
    for (const std::string& line : linesOf(path("heard"))) {
        std::istringstream in(line);
        std::string kind;
        BufferLevel b;
        if (in >> kind >> b.at >> b.deck >> b.instance >> b.ms >> b.meanSquare && kind == "level")
            out.push_back(b);
    }
    return out;
}

// Returns the stamp of the first heard line, in file order, whose stamp is at or after since. It
// returns nullopt on timeout or when the process ends.
std::optional<std::int64_t> TuvalRun::waitForSound(std::int64_t since, std::int64_t timeoutMs) {
    const std::int64_t until = nowMs() + timeoutMs;
    while (nowMs() < until && running()) {
        for (const HeardBuffer& b : heard())
            if (b.at >= since)
                return b.at;
        sleepMs(50);
    }
    return std::nullopt;
}

// With aloneMs 3000, every buffer of the last 3 s must come from one deck, one must be stamped
// before now − 2800 and one after now − 200. An empty stretch fails, since no deck is counted.
std::optional<int> TuvalRun::waitForSoloDeck(std::int64_t aloneMs, std::int64_t timeoutMs) {
    const std::int64_t until = nowMs() + timeoutMs;
    while (nowMs() < until && running()) {
        const std::int64_t now = nowMs();
        std::set<int> decks;
        std::int64_t first = now, last = 0;
        for (const HeardBuffer& b : heard()) {
            if (b.at < now - aloneMs)
                continue;
            decks.insert(b.deck);
            first = std::min(first, b.at);
            last = std::max(last, b.at);
        }
        // One deck only, heard from the start of the stretch to now.
        if (decks.size() == 1 && first < now - aloneMs + 200 && last > now - 200)
            return *decks.begin();
        sleepMs(100);
    }
    return std::nullopt;
}

// The gaps include from to the first stamp and the last stamp to to. With from 0, to 1000 and
// stamps at 100 and 700, the gaps are 100, 600 and 300, so the result is 600. With no stamps it is
// to − from.
std::int64_t TuvalRun::longestSilence(std::int64_t from, std::int64_t to) const {
    std::vector<std::int64_t> times;
    for (const HeardBuffer& b : heard())
        if (b.at >= from && b.at <= to)
            times.push_back(b.at);
    std::sort(times.begin(), times.end());
    std::int64_t longest = 0;
    std::int64_t previous = from;
    for (std::int64_t t : times) {
        longest = std::max(longest, t - previous);
        previous = t;
    }
    return std::max(longest, to - previous);
}

// Each stalls line is "at gap". The result is the largest gap whose at lies in range, or 0 if
// there is none.
std::int64_t TuvalRun::longestWindowStall(std::int64_t from, std::int64_t to) const {
    std::int64_t longest = 0;
    for (const std::string& line : linesOf(path("stalls"))) {
        std::istringstream in(line);
        std::int64_t at = 0, gap = 0;
        if (in >> at >> gap && at >= from && at <= to)
            longest = std::max(longest, gap);
    }
    return longest;
}

// Lines of every file in bin/Log, in the iterator's order, not sorted by file.
std::vector<std::string> TuvalRun::journal() const {
    std::vector<std::string> lines;
    QDirIterator files(path("bin/Log"), QDir::Files);
    while (files.hasNext())
        for (std::string& line : linesOf(files.next()))
            lines.push_back(std::move(line));
    return lines;
}

// Both lines count in m_commands, so later acknowledgement checks stay in step. The result is the
// time from asking to exit; on timeout the process is killed and nullopt is returned.
std::optional<std::int64_t> TuvalRun::quit(std::int64_t timeoutMs) {
    const std::int64_t asked = nowMs();
    // Not waited for: the window answers the box and closes before it could acknowledge.
    appendLine(path("drive"), "answer yes");
    appendLine(path("drive"), "click btQuitte");
    m_commands += 2;
    if (!m_process.waitForFinished(static_cast<int>(timeoutMs))) {
        m_process.kill();
        m_process.waitForFinished(10'000);
        return std::nullopt;
    }
    return nowMs() - asked;
}

} // namespace blackbox
