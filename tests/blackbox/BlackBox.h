#pragma once
// The real `tuval` program, run from outside as at a venue, with a fake sink in real time:
// its own folders (settings, state, lock, journal beside a linked copy of the executable),
// short titles made with ffmpeg and listed by the folder browser, automatic mode on through
// the settings file. The tuvalfault element before the fake sink injects faults on cue and
// logs what is heard; the tuvaldriver plugin works the window by the controls' names; the
// program's event-loop probe logs how long its window's thread went without handling events.
// All times are CLOCK_MONOTONIC milliseconds, the clock the program's logs are written in.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace blackbox {

std::int64_t nowMs();
void sleepMs(std::int64_t ms);

// One line of the element's log.
struct HeardBuffer {
    std::int64_t at = 0;
    int deck = 0;
    int instance = 0;
    int ms = 0;
};

// One buffer's level as it left the deck, heard or not.
struct BufferLevel {
    std::int64_t at = 0;
    int deck = 0;
    int instance = 0;
    int ms = 0;
    double meanSquare = 0; // full scale 1
};

struct FaultTaken {
    std::int64_t at = 0;
    int deck = 0;
    std::string verb;
};

struct RunOptions {
    int titles = 8;
    int mixTime = 2; // seconds; short fades leave long stretches with one deck heard
    // A folder of titles the test made, listed in name order; empty: `titles` shared tones.
    QString titlesFolder;
};

class TuvalRun {
public:
    explicit TuvalRun(RunOptions options = {});
    ~TuvalRun(); // a program still running is killed
    TuvalRun(const TuvalRun&) = delete;
    TuvalRun& operator=(const TuvalRun&) = delete;

    // Makes the folders, the titles and the settings and starts the program; true once its
    // window answers the driver.
    bool start();
    // The first title on deck 1, playing, as an operator starts the night; true once heard.
    bool startPlaying();

    // Runs a driver command ("click btMix") and waits until the window has done it.
    bool drive(const QString& command, std::int64_t timeoutMs = 20'000);
    // Appends a fault command ("stall 1") to the element's cue; returns the time it was cued.
    std::int64_t cue(const std::string& command);

    // Waits until exactly one deck has been heard, alone, for `aloneMs`; that deck.
    std::optional<int> waitForSoloDeck(std::int64_t aloneMs, std::int64_t timeoutMs);
    // Waits until something is heard after `since`; the time it was.
    std::optional<std::int64_t> waitForSound(std::int64_t since, std::int64_t timeoutMs);

    std::vector<HeardBuffer> heard() const;
    std::vector<FaultTaken> faults() const;
    std::vector<BufferLevel> levels() const;
    // The longest stretch of [from, to] with no audible buffer from any deck.
    std::int64_t longestSilence(std::int64_t from, std::int64_t to) const;
    // The longest time the window's thread went without handling events, among the stalls
    // that ended within [from, to].
    std::int64_t longestWindowStall(std::int64_t from, std::int64_t to) const;
    // The lines of the program's journal, as written so far.
    std::vector<std::string> journal() const;

    // Quits as an operator does (Quit, then Yes); the milliseconds the program took to end,
    // nullopt when it had not ended after `timeoutMs` (it is then killed).
    std::optional<std::int64_t> quit(std::int64_t timeoutMs);
    bool running() const;
    QString folder() const { return m_root.path(); }
    // The program's cache of its titles' measures ($XDG_CACHE_HOME/tuval/analysis.sqlite).
    QString analysisCacheFile() const;

private:
    bool makeTitles();
    bool writeSettings() const;
    QString titlesFolder() const;
    bool linkExecutable() const;
    QString path(const char* name) const;

    RunOptions m_options;
    QTemporaryDir m_root;
    QProcess m_process;
    int m_commands = 0;
    int m_cues = 0;
};

} // namespace blackbox
