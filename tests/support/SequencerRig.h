#pragma once

// The player over scripted decks, a manual clock and fake title sources: a night of automatic
// mode runs in milliseconds, with no window. The rig plays the part of the event loop: it
// fires the player's timers (FadTo and the decks' position clocks) and the decks' queued
// events in time order, and keeps account of what was heard.

#include "player/DeckController.h"
#include "player/Player.h"
#include "player/Sequencer.h"
#include "support/FakeDeck.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace support {

struct ScriptedTitle {
    std::uint32_t durationMs = 180'000;
    bool renders = true;
    bool durationKnown = true;     // else the engine reports 0 while the title plays its length
    bool readable = true;          // else none of the readers knows the file
    QString title, artist;         // its tags
    std::uint32_t endsEarlyMs = 0; // the stream ends this long before its duration says
    // Where its music is heard (ms); silence before and after.
    std::uint32_t musicStartMs = 0;
    std::uint32_t musicEndMs = UINT32_MAX;
};

constexpr std::int64_t kNever = INT64_MAX;

// The scripted fake deck on a manual clock: a render loads what the script says for the
// path, the position runs while the deck plays, and the end of the stream falls due at its
// time.
class ScriptedDeck : public FakeDeck {
public:
    using Script = std::function<std::optional<ScriptedTitle>(const QString& path)>;

    ScriptedDeck(const std::int64_t& now, Script script)
        : m_now(now)
        , m_script(std::move(script)) {}

    // What the tests look at.
    int renders = 0;        // successful renders
    int renderFailures = 0; // failed renders
    // Playing from position 0, or for the first time since the render (from where the
    // player sought to).
    std::function<void(const QString& path)> onStart;
    // The output shared by both decks is gone: renders and starts fail as an output does.
    const bool* outputGone = nullptr;
    bool failNextPlay = false;         // the next Play fails, as an engine may
    std::vector<QString> failedStarts; // the titles it failed for

    static base::TResult<> outputFailure() {
        return base::TResult<>::Failure(QStringLiteral("Could not write to resource."),
                                        player::kAudioDeviceLost);
    }
    bool OutputGone() const { return outputGone != nullptr && *outputGone; }

    void SetActive(bool value) override {
        if (value != Active())
            freshStream();
        FakeDeck::SetActive(value);
    }
    base::TResult<> RenderFile(const QString& path) override {
        const std::optional<ScriptedTitle> title = m_script(path);
        const bool good = title && title->renders;
        renderResult =
            OutputGone() ? outputFailure()
            : good       ? base::TResult<>()
                   : base::TResult<>::Failure(QStringLiteral("Invalid file format."), 0x8004022Fu);
        duration = title ? title->durationMs : 0;
        m_durationKnown = !title || title->durationKnown;
        m_endsEarly = title ? title->endsEarlyMs : 0;
        m_music =
            title ? std::pair(title->musicStartMs, title->musicEndMs) : std::pair(0u, UINT32_MAX);
        const base::TResult<> result = FakeDeck::RenderFile(path);
        ++(result ? renders : renderFailures);
        freshStream();
        m_begun = false;
        return result;
    }
    std::uint32_t Duration() const override { return m_durationKnown ? FakeDeck::Duration() : 0; }
    base::TResult<> Play() override {
        const bool was = Playing();
        playResult = base::TResult<>();
        if (OutputGone()) {
            playResult = outputFailure();
        } else if (std::exchange(failNextPlay, false)) {
            playResult =
                base::TResult<>::Failure(QStringLiteral("Unspecified error."), 0x80004005u);
            failedStarts.push_back(file);
        }
        const base::TResult<> result = FakeDeck::Play();
        if (result && !was && loaded && (position == 0 || !m_begun) && onStart)
            onStart(file);
        if (result)
            m_begun = true;
        return result;
    }
    void SeekToStart() override {
        FakeDeck::SeekToStart();
        m_ended = false;
    }
    base::TResult<> Seek(std::uint32_t ms) override {
        const base::TResult<> result = FakeDeck::Seek(ms);
        if (result && position < duration)
            m_ended = false;
        return result;
    }

    bool Playing() const { return active && state == player::TDeckState::Playing; }
    // The stream stops for good (a read that never returns): the state says Playing, the
    // position stands still, nothing is heard and no event comes. A fresh graph clears it.
    void Stall() { m_stalled = true; }
    // The output goes away under the playing stream: an error the output's.
    void LoseOutput() {
        m_failed = true;
        eventError = outputFailure();
        posted.push_back(player::TDeckEvent::Error);
    }
    // The engine stops on an error in the middle of the title: nothing more is heard and the
    // position stands still, while the state still says Playing and the clock ticks on.
    void Fail() {
        m_failed = true;
        eventError =
            base::TResult<>::Failure(QStringLiteral("Internal data stream error."), 0x80004005u);
        posted.push_back(player::TDeckEvent::Error);
    }
    // The position runs on while the deck plays.
    void advance(std::int64_t ms) {
        if (Playing() && loaded && !m_failed && !m_stalled && !m_ended)
            position = static_cast<std::uint32_t>(
                std::min<std::int64_t>(position + ms, static_cast<std::int64_t>(duration)));
    }
    std::int64_t EndTime() const {
        if (!Playing() || !loaded || m_ended || m_failed || m_stalled)
            return kNever;
        const std::int64_t end = static_cast<std::int64_t>(duration) - m_endsEarly;
        return m_now + std::max<std::int64_t>(0, end - position);
    }
    void ReachEnd() {
        m_ended = true;
        posted.push_back(player::TDeckEvent::Ended);
    }
    bool Audible() const {
        return Playing() && loaded && !m_failed && !m_stalled && !m_ended && volume > 0 &&
               position < duration && position >= m_music.first && position < m_music.second;
    }

private:
    const std::int64_t& m_now;
    Script m_script;
    void freshStream() {
        m_ended = false;
        m_failed = false;
        m_stalled = false;
    }

    bool m_ended = false;
    bool m_failed = false;
    bool m_stalled = false;
    bool m_durationKnown = true;
    std::uint32_t m_endsEarly = 0;
    bool m_begun = false;
    std::pair<std::uint32_t, std::uint32_t> m_music{0, UINT32_MAX};
};

// A deck's controls as plain values, filled as the window fills its labels.
class RecordingView : public player::IDeckView {
public:
    QString file, title, artist, rate;
    std::optional<std::uint32_t> duration;
    bool vbrLamp = false;
    double volume = 10000;
    int positionResets = 0;

    void ShowLoaded(const QString& path, const std::optional<player::TTitleInfo>& info) override {
        file = path;
        title.clear();
        artist.clear();
        rate.clear();
        if (!info)
            return;
        title = info->title;
        artist = info->artist;
        rate = info->rate;
        duration = info->durationMs;
        if (info->kind == player::TTitleInfo::Kind::Mpeg)
            vbrLamp = info->vbr;
    }
    void ShowVolume(double value) override { volume = value; }
    void ResetPosition() override { ++positionResets; }
};

// The playlist and the file list as lists of paths.
class FakeSources : public player::ITitleSources {
public:
    std::deque<QString> playlist;
    bool shown = false;
    std::vector<QString> files;
    std::vector<bool> marked;
    int selected = -1;
    int next = 0;
    int slideDowns = 0;
    std::optional<bool> slideUp; // last state Monte was set to

    void setFiles(std::vector<QString> paths) {
        files = std::move(paths);
        marked.assign(files.size(), false);
    }

    int PlaylistCount() const override { return static_cast<int>(playlist.size()); }
    QString PlaylistHead() const override { return playlist.front(); }
    std::vector<QString> usedUp; // playlist entries removed and rows marked, in order

    void RemovePlaylistHead() override {
        usedUp.push_back(playlist.front());
        playlist.pop_front();
    }
    bool PlaylistShown() const override { return shown; }
    void StartSlideDown() override { ++slideDowns; }
    void SetSlideUp(bool running) override { slideUp = running; }
    int FileCount() const override { return static_cast<int>(files.size()); }
    QString FilePath(int row) const override { return files.at(static_cast<std::size_t>(row)); }
    void MarkPlayed(int row) override {
        usedUp.push_back(FilePath(row));
        marked.at(static_cast<std::size_t>(row)) = true;
    }
    int SelectedFile() const override { return selected; }
    int NextFileIndex() const override { return next; }
    void SetNextFileIndex(int row) override { next = row; }
};

// A player timer on the rig's clock: due one interval after its start, then every interval.
class ManualTimer : public player::ITimer {
public:
    const std::int64_t& now;
    std::function<void()> onTimeout;
    int interval = 0;
    std::int64_t due = kNever;
    int starts = 0;

    ManualTimer(const std::int64_t& clock, std::function<void()> timeout)
        : now(clock)
        , onTimeout(std::move(timeout)) {}
    void Start() override {
        ++starts;
        due = now + interval;
    }
    void Stop() override { due = kNever; }
    bool Running() const override { return due != kNever; }
    void SetInterval(int ms) override { interval = ms; }
    // The timeout, as the event loop delivers it.
    void fire() {
        due = now + std::max(interval, 1);
        onTimeout();
    }
};

struct JournalLine {
    std::string text;
    player::JournalLevel level;
    std::int64_t at;
};

class SequencerRig {
public:
    // The analyses the player is given, none by default.
    explicit SequencerRig(analysis::IAnalysisSource* analyses = nullptr)
        : m_analyses(analyses) {
        graph1.onStart = [this](const QString& p) {
            played.emplace_back(1, p);
        };
        graph2.onStart = [this](const QString& p) {
            played.emplace_back(2, p);
        };
        graph1.outputGone = &outputGone;
        graph2.outputGone = &outputGone;
        player.SetAutomatic(true);
    }

    // Titles the graphs can open: path -> duration and whether it renders. A path not in
    // the library does not render.
    std::map<QString, ScriptedTitle> library;
    std::set<QString> missing; // paths whose file does not exist
    bool answerReplace = true;
    std::vector<QString> alerts, notices;

    std::int64_t now = 0;
    FakeSources sources;
    std::vector<JournalLine> journal;
    std::vector<std::pair<int, QString>> played;          // deck, title: every start from the top
    std::vector<std::pair<int, std::uint32_t>> handOvers; // outgoing deck, time left at "Fad"
    std::int64_t longestSilence = 0;
    // Every silence that has ended: from, to. Silences before the first title are none.
    std::vector<std::pair<std::int64_t, std::int64_t>> silences;
    int loadDepth = 0, maxLoadDepth = 0;
    bool outputGone = false; // both decks' output, as when the sound server restarts
    // Answers the deck controllers' questions when set, in place of answerReplace.
    std::function<bool()> onConfirm;
    // Views for controllers a test makes itself over the rig's decks.
    RecordingView view1, view2;

private:
    analysis::IAnalysisSource* m_analyses;
    std::map<QString, ManualTimer*> m_timers;
    std::unique_ptr<ScriptedDeck> m_made1 = std::make_unique<ScriptedDeck>(now, script());
    std::unique_ptr<ScriptedDeck> m_made2 = std::make_unique<ScriptedDeck>(now, script());

public:
    ScriptedDeck& graph1 = *m_made1;
    ScriptedDeck& graph2 = *m_made2;
    player::TPlayer player{{std::move(m_made1), std::move(m_made2)}, sources, services()};
    player::TDeckController& deck1 = player.DeckControl(1);
    player::TDeckController& deck2 = player.DeckControl(2);
    player::TSequencer& sequencer = player.Sequencer();
    ManualTimer& fadTo = *m_timers.at(QStringLiteral("FadTo"));
    ManualTimer& clock1 = *m_timers.at(QStringLiteral("PositionP1"));
    ManualTimer& clock2 = *m_timers.at(QStringLiteral("PositionP2"));
    ManualTimer& watch = *m_timers.at(QStringLiteral("Watch"));

    // The output goes away: the playing streams fail, and so does every render and start
    // until it is back.
    void loseOutput() {
        outputGone = true;
        for (int n : {1, 2})
            if (graph(n).Playing() && graph(n).loaded)
                graph(n).LoseOutput();
    }

    // An operator's question held open on the deck for `ms` (the deck is busy meanwhile),
    // answered `answer`: the load of `p` that asked it, when the deck plays.
    base::TResult<> operatorAsks(int n, const QString& p, std::int64_t ms, bool answer) {
        onConfirm = [this, ms, answer] {
            runUntil(now + ms);
            return answer;
        };
        const base::TResult<> result = player.Load(n, p);
        onConfirm = nullptr;
        return result;
    }

    ScriptedDeck& graph(int n) { return n == 1 ? graph1 : graph2; }
    player::TDeckController& deck(int n) { return n == 1 ? deck1 : deck2; }
    ManualTimer& clock(int n) { return n == 1 ? clock1 : clock2; }

    void addTitle(const QString& p, std::uint32_t ms, bool renders = true,
                  bool durationKnown = true) {
        ScriptedTitle& title = library[p];
        title.durationMs = ms;
        title.renders = renders;
        title.durationKnown = durationKnown;
    }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const JournalLine& l : journal)
            out.push_back(l.text);
        return out;
    }
    std::vector<std::string> linesLike(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const JournalLine& l : journal)
            if (l.text.rfind(prefix, 0) == 0)
                out.push_back(l.text);
        return out;
    }

    // Runs the loop until the clock reaches `until`, firing what falls due in time order.
    void runUntil(std::int64_t until) {
        processEvents();
        while (true) {
            const std::int64_t next = std::min({fadTo.due, clock1.due, clock2.due, watch.due,
                                                graph1.EndTime(), graph2.EndTime(), until});
            account(next);
            graph1.advance(next - now);
            graph2.advance(next - now);
            now = next;
            if (graph1.EndTime() <= now)
                graph1.ReachEnd();
            if (graph2.EndTime() <= now)
                graph2.ReachEnd();
            processEvents();
            if (fadTo.due <= now) {
                fadTo.fire();
                processEvents();
            }
            for (int n : {1, 2}) {
                if (clock(n).due <= now) {
                    clock(n).fire();
                    processEvents();
                }
            }
            if (watch.due <= now) {
                watch.fire();
                processEvents();
            }
            if (now >= until)
                break;
        }
        account(now);
    }

    // Stands for the event loop handling what is queued: the graphs' posted events.
    void processEvents() {
        if (onProcessEvents)
            std::exchange(onProcessEvents, nullptr)();
        while (!graph1.posted.empty() || !graph2.posted.empty()) {
            graph1.deliverPosted();
            graph2.deliverPosted();
        }
    }
    // Runs once inside the next processEvents, as a queued event would.
    std::function<void()> onProcessEvents;

    // Loads deck n as an operator's click would and presses play.
    void startOn(int n, const QString& p) {
        player.Load(n, p);
        processEvents();
        player.Play(n);
    }

private:
    void account(std::int64_t until) {
        const bool audible = graph1.Audible() || graph2.Audible();
        if (audible || played.empty()) {
            if (m_silentSince && now > *m_silentSince)
                silences.emplace_back(*m_silentSince, now);
            m_silentSince.reset();
            return;
        }
        if (!m_silentSince)
            m_silentSince = now;
        longestSilence = std::max(longestSilence, until - *m_silentSince);
    }

    ScriptedDeck::Script script() {
        return [this](const QString& p) -> std::optional<ScriptedTitle> {
            if (missing.count(p))
                return std::nullopt;
            const auto it = library.find(p);
            if (it == library.end())
                return std::nullopt;
            return it->second;
        };
    }

    player::TPlayerServices services() {
        player::TPlayerServices s;
        s.deck.journal = [this](const std::string& text, player::JournalLevel level) {
            journal.push_back({text, level, now});
            if (text == "Load Piste Audio") {
                loadDepth += level == player::JournalLevel::Begin ? 1 : -1;
                maxLoadDepth = std::max(maxLoadDepth, loadDepth);
            }
            if (text.rfind("Fad", 0) == 0) {
                const int out = text == "Fad LR - 1 -> 2" ? 1 : 2;
                handOvers.emplace_back(out, graph(out).Duration() - graph(out).Position());
            }
        };
        s.deck.fileExists = [this](const QString& p) {
            return !missing.count(p);
        };
        s.deck.readTitle = [this](const QString& p) -> std::optional<player::TTitleInfo> {
            const auto it = library.find(p);
            if (it == library.end() || !it->second.readable)
                return std::nullopt;
            player::TTitleInfo info;
            info.kind = player::TTitleInfo::Kind::Wav;
            info.durationMs = it->second.durationMs;
            info.rate = QStringLiteral("44Khz/16Bits");
            info.title = it->second.title;
            info.artist = it->second.artist;
            return info;
        };
        s.deck.confirm = [this](const QString&) {
            return onConfirm ? onConfirm() : answerReplace;
        };
        s.deck.alert = [this](const QString& m) {
            alerts.push_back(m);
        };
        s.deck.notice = [this](const QString& m) {
            notices.push_back(m);
        };
        s.deck.processEvents = [this] {
            processEvents();
        };
        s.analyses = m_analyses;
        s.now = [this] {
            return now;
        };
        s.timers = [this](const QString& name, std::function<void()> onTimeout) {
            auto timer = std::make_unique<ManualTimer>(now, std::move(onTimeout));
            m_timers[name] = timer.get();
            return timer;
        };
        return s;
    }

    std::optional<std::int64_t> m_silentSince;
};

} // namespace support
