#pragma once

#include "player/DeckController.h"
#include "player/FaultWatch.h"
#include "player/Timer.h"
#include "player/TitleSources.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace player {

// Interval of FadTo for a mix time of M seconds: M x 1000 div 45 + 1 ms.
int FadeInterval(int mixSeconds);

// Slider values of the incoming and outgoing deck at step c (45..90) of a cross-fade:
// trunc(sin(c) x 10000) and trunc(cos(c - 45) x 10000), angles in degrees.
struct TFadeLevels {
    int in = 0;
    int out = 0;
};
TFadeLevels FadeLevels(int step);

// What a position tick of a playing deck weighs before the automatic hand-over to the other
// deck.
struct THandOverTest {
    bool automatic;         // automatic mode is on
    bool titlesListed;      // the playlist or the file list has an entry
    std::uint32_t mixTime;  // whole seconds
    std::uint32_t position; // ms
    std::uint32_t duration; // ms
    std::uint32_t margin;   // HandOverMargin(deck)
};
// Deck 1 starts its hand-over 900 ms before the mix time's threshold, deck 2 500 ms.
std::uint32_t HandOverMargin(int deck);
// True when (duration - position) + margin < mixTime x 3600. A position past the duration
// never hands over.
bool AutoHandOverDue(const THandOverTest& test);

// How the playlist panel follows a title taken from the playlist.
enum class TPanelRule {
    SlideDown,        // when now empty, slide the playlist into view
    SlideUp,          // slide it away exactly when now empty
    SlideUpWhenEmpty, // when now empty, slide it away; otherwise leave the timers
};

// A title the sources offer, before it is used up: the playlist's head, or a file-list row.
struct TTitlePick {
    QString path;
    int row = -1; // -1: the playlist's head
};

// The title an operator's load button takes on the Navigation tab: the playlist head when
// the playlist is shown, else the selected file-list row.
std::optional<TTitlePick> OperatorPick(const ITitleSources& sources);
// The title the sequence plays next: the playlist head, else the file-list row at
// NextFileIndex, from the first row again after the last.
std::optional<TTitlePick> NextPick(const ITitleSources& sources);
// The pick has played or proved unplayable: the playlist head is removed (when it is still
// that entry), or the row is marked played and the sequence goes on after it. True when a
// playlist entry was removed.
bool UseUp(ITitleSources& sources, const TTitlePick& pick);
// OperatorPick, used up at once. nullopt when there is nothing to take.
std::optional<QString> OperatorTitle(ITitleSources& sources);

// NextPick's path: nothing is used up; nullopt when both lists are empty.
std::optional<QString> UpcomingTitle(const ITitleSources& sources);

// The incoming deck of a cross-fade was asked to play and has not been seen to move yet:
// when it was asked (ms of the sequencer's clock), and its position then.
struct TFadeStart {
    std::int64_t at = 0;
    std::uint32_t position = 0;
    bool operator==(const TFadeStart&) const = default;
};

// A cross-fade under way: deck `out` goes quiet while the other deck comes in.
struct TFade {
    int out = 1;            // FadeDirection 0 is deck 1 going out, 1 is deck 2
    std::uint8_t step = 45; // FadeStep: the step FadTo's next tick runs, 45 to 90
    bool manual = false;    // ManualMix: started by the mix button
    // Set while the incoming deck's start is unconfirmed: the outgoing deck is not paused
    // before the incoming one moves.
    std::optional<TFadeStart> starting;
    int in() const { return out == 1 ? 2 : 1; }
    bool operator==(const TFade&) const = default;
};

// A deck whose output failed: what it held, and when to try again.
struct TOutage {
    QString path;               // the title to restore; empty when there is none
    std::uint32_t position = 0; // ms
    bool play = false;          // it was carrying the music
    double volume = 10000;      // its slider
    std::int64_t due = 0;       // the next try, ms of the sequencer's clock
    TRetryDelay delay;
    bool restoring() const { return !path.isEmpty(); }
    bool operator==(const TOutage&) const = default;
};

// What the sequencer is doing, as one value. TSequencer::enter is the only place it changes
// and the only place FadTo starts and stops.
//
//   Idle ── hand-over due, or the mix button ──▶ Fading(out, step 45)
//   Fading(out, 45) ── FadTo tick: IN asked to play ──▶ Fading(out, 46, starting)
//   Fading(starting) ── IN moved ──▶ Fading; not within 2 s, or Play failed ──▶ Idle (called off)
//   Fading(out, c) ── FadTo tick ──▶ Fading(out, c + 1), and after step 90 ──▶ Idle
//   Fading ── the incoming deck stopped or stalled, or Reset ──▶ Idle (called off)
//   Idle or Fading ── one of our loads ──▶ the same while Loading(deck) ── load over ──▶ back
//   any ── a deck's output fails ──▶ that deck WaitingForOutput (its outage, retried after
//          1, 2, 4 ... 30 s) ── a retry or a load works ──▶ the deck back, its title restored
//   Idle in a night that has started ── nothing heard for 2 s ──▶ Silent (bounded tries after
//          growing delays) ── something heard ──▶ Idle
//   any ── the operator pauses or stops a deck ──▶ the night not started (no silence filled
//          until something plays again)
//
// A load lets queued events run (the deck controller's cueing pause), so position ticks,
// FadTo ticks, watch ticks and deck events arrive during it: the fade goes on stepping, no
// second load starts, and the take-over for a deck that stopped meanwhile waits for the
// load's end.
struct TSequencerState {
    enum class Phase { Idle, Fading, Loading, WaitingForOutput, Silent };

    std::optional<TFade> fade; // none: idle, FadTo off, FadeStep 45
    int loading = 0;           // SequencerBusy: the deck one of our loads is under way on
    int stoppedDuringLoad = 0; // a deck whose engine stopped during that load, 0 for none
    std::array<std::optional<TOutage>, 2> outage; // per deck: its output failed
    bool started = false;  // music was heard since the operator last paused or stopped
    TSilenceWatch silence; // in a started night: how long nothing was heard

    Phase phase() const {
        if (loading != 0)
            return Phase::Loading;
        if (fade)
            return Phase::Fading;
        if (outage[0] || outage[1])
            return Phase::WaitingForOutput;
        return silence.Silent() ? Phase::Silent : Phase::Idle;
    }
    bool operator==(const TSequencerState&) const = default;
};

// Its settings and the world outside the decks, as the sequencer reads them.
struct TSequencerServices {
    TJournalWrite journal;
    std::function<bool(const QString& path)> fileExists;
    std::function<bool()> autoMix;                       // automatic mode
    std::function<int()> mixTime;                        // whole seconds
    std::function<std::uint32_t(int deck)> lastPosition; // ms, from the deck's last tick
    // Where the deck's title ends for the hand-over and the reload, given the duration the
    // deck reports (ms): the end of its music when that is known. Empty: the duration.
    std::function<std::uint32_t(int deck, std::uint32_t duration)> musicEnd;
    std::function<std::int64_t()> now; // ms of a steady clock; empty: the system's
    // Each change of state, after it took effect; may be empty.
    std::function<void(const TSequencerState& before, const TSequencerState& after)> changed;
};

// The cross-fade between the decks and the automatic sequence: near the end of the playing
// title the other deck is loaded (when empty) and faded in, and the deck that went quiet is
// loaded with the following title once its pause has completed.
//
// Cross-fade timeline (c = FadeStep, one FadTo tick each): c = 45 starts IN playing; every
// step sets both sliders along the sine/cosine curves; c = 90 pauses OUT (and mutes it, or
// after a manual mix loads it); then back to idle.
//
// Beyond the plain sequence: a deck counts as loaded only when it holds a title that
// rendered, a title that fails to render is skipped like a missing one, a cross-fade starts
// only into a loaded deck, and the cueing pause of a load never reloads the deck (with short
// titles each load would set off the next).
//
// In automatic mode a deck whose engine stops (an error in the middle of the title, or the
// end of a title no hand-over was started for) does not leave the night silent: when it was
// carrying the music the other deck starts at once at full level, loaded first when empty,
// and the stopped deck is paused and muted as at the end of a cross-fade; when it was the
// incoming deck of a cross-fade, the cross-fade is called off and the outgoing deck comes
// back to full level until the next hand-over. A stop that arrives inside one of our loads
// is taken care of once that load is over.
//
// Faults, in automatic mode unless said otherwise (the watch timer's ticks look for them):
// - A deck heard whose position stands still for 3 s is stalled: the other deck takes over
//   at once (loaded when empty) and the stalled graph is given up for a fresh one.
// - A failed output is no title's fault: the deck's title is restored on a fresh graph, at
//   its position, after 1, 2, 4 ... 30 s, for as long as it takes, and plays again when it
//   was carrying the music (in manual mode it stays cued). One line when the output goes,
//   one when it is back.
// - Every start is checked: a cross-fade pauses the outgoing deck only once the incoming
//   deck's position has moved, and is called off when it has not after 2 s.
// - A title is used up only when it played or proved unplayable: a load that is refused, finds
//   the deck busy or meets a failed output leaves the sources as they were.
// - Once the music has been heard, a silence of 2 s is filled: the tries come after growing
//   delays, each loading a few entries at most, with one line when the silence starts and
//   one when the music is back. An operator's pause or stop is never overridden: nothing is
//   filled until something plays again.
// UI thread only.
class TSequencer {
public:
    static constexpr int kWatchIntervalMs = 500; // the watch timer
    static constexpr std::int64_t kStartCheckMs = 2'000;
    static constexpr int kEntriesPerTry = 3; // titles one load may try

    TSequencer(TDeckController& deck1, TDeckController& deck2, ITitleSources& sources,
               ITimer& fadTo, TSequencerServices services);
    TSequencer(const TSequencer&) = delete;
    TSequencer& operator=(const TSequencer&) = delete;

    const TSequencerState& State() const { return m_state; }
    std::uint8_t FadeStep() const { return m_state.fade ? m_state.fade->step : kIdleStep; }
    // 0 while deck 1 goes out (and when idle), 1 while deck 2 goes out.
    int FadeDirection() const { return m_state.fade && m_state.fade->out == 2 ? 1 : 0; }
    bool ManualMix() const { return m_state.fade && m_state.fade->manual; }
    bool SequencerBusy() const { return m_state.loading != 0; }
    bool Fading() const { return m_state.fade.has_value(); }

    // The mix time changed: the FadTo interval follows.
    void edTimeMixChange();
    void FadToTimer();
    // A playing deck's position clock ticked: the automatic hand-over when the end of its
    // music is near.
    void PositionTick(int deck, std::uint32_t position, std::uint32_t duration);
    // The playing deck `out` found its end near.
    void AutoHandOver(int out);
    // A deck's graph event: the reload after a completed pause, and the take-over when a
    // deck's engine stops (error carries the engine's failure for TDeckEvent::Error).
    void DeckEvent(int deck, TDeckEvent event, const base::TResult<>& error = {});
    void btMixClick();
    // The deck the mix button would fade out now, 0 when it would start no cross-fade: a
    // deck playing at least as loud as the other, while the other holds a title or a title is
    // listed to load into it, and none of our loads is under way.
    int MixOut() const;
    // Back to idle: no cross-fade, no take-over waiting (window creation and close).
    void Reset();
    // One tick of the watch timer: stalls, the failed outputs' retries, the silence.
    void WatchTick();
    // The operator paused or stopped a deck: a silence that follows is theirs.
    void OperatorStopped(int deck);
    // The deck's output failed and is being retried.
    bool OutputDown(int deck) const { return m_state.outage.at(index(deck)).has_value(); }

    // The next title that exists, consuming playlist entries and marking file-list rows.
    std::optional<QString> TakeNextTitle(TPanelRule rule);

private:
    static constexpr std::uint8_t kIdleStep = 45;

    // Whether a load tried something: what the silence watch and the take-overs go on with.
    enum class TNextLoad {
        Loaded,
        NothingPlayable, // the entries tried all proved unplayable, or there are none
        Blocked,         // the deck is busy or refused, or its output failed: nothing tried
    };

    void enter(TSequencerState next);
    // enter(), with the change `edit` makes to a copy of the state.
    template <typename F>
    void change(F edit) {
        TSequencerState next = m_state;
        edit(next);
        enter(std::move(next));
    }
    TDeckController& deck(int number) { return number == 2 ? m_deck2 : m_deck1; }
    static int other(int number) { return number == 1 ? 2 : 1; }
    std::uint32_t musicEnd(int number, std::uint32_t duration) const;
    static std::size_t index(int number) { return static_cast<std::size_t>(number - 1); }
    std::int64_t now() const;
    bool playing(int number);
    bool heard(int number);
    const std::optional<TOutage>& outage(int number) const { return m_state.outage[index(number)]; }
    bool restoring(int number) const { return outage(number) && outage(number)->restoring(); }
    void applyPanelRule(TPanelRule rule);
    void reloadAfterPause(int number);
    // The deck's engine stopped on an error or at the end of its title.
    void deckStopped(int number, TDeckEvent cause, const base::TResult<>& error);
    // Keeps the music going when the deck that stopped was carrying it or fading in.
    void takeOverFromStoppedDeck(int stopped);
    // Once no load is under way, the take-over a stop during that load had to wait for.
    void takeOverAfterLoad();
    // Loads the next title that renders on the deck, muted afterwards, trying kEntriesPerTry
    // entries at most and using up only those the load settled.
    TNextLoad loadNext(TDeckController& target, TPanelRule rule, bool mute);
    void startFade(int out, bool manual);
    // The cross-fade ends here; the outgoing deck plays on at full level.
    void callOffFade();
    // The mix button's choice once both decks hold a title.
    void mixBothDecks();
    // Starts the deck as the one carrying the music: full level, Play checked.
    bool startCarrying(int number);
    // The deck takes over the music: loaded when empty, started; false when nothing started.
    bool carryOn(int number, TPanelRule rule);
    // Play, checked: a failure is the output's or the title's fault.
    bool playChecked(int number, bool carrying);
    void deckStalled(int number);
    void outputFailed(int number, bool carrying);
    void outputWorks(int number);
    void retryOutput(int number);
    void superviseSilence();
    void fillSilence();

    TDeckController& m_deck1;
    TDeckController& m_deck2;
    ITitleSources& m_sources;
    ITimer& m_timer;
    TSequencerServices m_services;
    TSequencerState m_state;
    // What the watch saw of each deck, to tell a stall: not the sequencer's state.
    std::array<TStallWatch, 2> m_stalls;
    std::array<std::uint32_t, 2> m_lastSeen{}; // positions heard at the last watch tick
};

} // namespace player
