#pragma once

#include "player/DeckController.h"
#include "player/Timer.h"
#include "player/TitleSources.h"

#include <QString>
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

// The title an operator's load button takes on the Navigation tab: the playlist head when
// the playlist is shown (consumed), else the selected file-list row (marked played, and the
// sequence goes on after it). nullopt when there is nothing to take.
std::optional<QString> OperatorTitle(ITitleSources& sources);

// The title the sequence takes next, as it stands now: the playlist head, else the file-list
// row at NextFileIndex (the first row past the end). Nothing is consumed or marked; nullopt
// when both lists are empty.
std::optional<QString> UpcomingTitle(const ITitleSources& sources);

// A cross-fade under way: deck `out` goes quiet while the other deck comes in.
struct TFade {
    int out = 1;            // FadeDirection 0 is deck 1 going out, 1 is deck 2
    std::uint8_t step = 45; // FadeStep: the step FadTo's next tick runs, 45 to 90
    bool manual = false;    // ManualMix: started by the mix button
    int in() const { return out == 1 ? 2 : 1; }
    bool operator==(const TFade&) const = default;
};

// What the sequencer is doing, as one value. TSequencer::enter is the only place it changes
// and the only place FadTo starts and stops.
//
//   Idle ── hand-over due, or the mix button ──▶ Fading(out, step 45)
//   Fading(out, c) ── FadTo tick ──▶ Fading(out, c + 1), and after step 90 ──▶ Idle
//   Fading ── the incoming deck stopped, or Reset ──▶ Idle (called off)
//   Idle or Fading ── one of our loads ──▶ the same while Loading(deck) ── load over ──▶ back
//
// A load lets queued events run (the deck controller's cueing pause), so position ticks,
// FadTo ticks and deck events arrive during it: the fade goes on stepping, no second load
// starts, and the take-over for a deck that stopped meanwhile waits for the load's end.
struct TSequencerState {
    enum class Phase { Idle, Fading, Loading };

    std::optional<TFade> fade; // none: idle, FadTo off, FadeStep 45
    int loading = 0;           // SequencerBusy: the deck one of our loads is under way on
    int stoppedDuringLoad = 0; // a deck whose engine stopped during that load, 0 for none

    Phase phase() const {
        return loading != 0 ? Phase::Loading : fade ? Phase::Fading : Phase::Idle;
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
// is taken care of once that load is over. UI thread only.
class TSequencer {
public:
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
    // Back to idle: no cross-fade, no take-over waiting (window creation and close).
    void Reset();

    // The next title that exists, consuming playlist entries and marking file-list rows.
    std::optional<QString> TakeNextTitle(TPanelRule rule);

private:
    static constexpr std::uint8_t kIdleStep = 45;

    void enter(TSequencerState next);
    TDeckController& deck(int number) { return number == 2 ? m_deck2 : m_deck1; }
    static int other(int number) { return number == 1 ? 2 : 1; }
    std::uint32_t musicEnd(int number, std::uint32_t duration) const;
    void applyPanelRule(TPanelRule rule);
    void reloadAfterPause(int number);
    // The deck's engine stopped on an error or at the end of its title.
    void deckStopped(int number, TDeckEvent cause, const base::TResult<>& error);
    // Keeps the music going when the deck that stopped was carrying it or fading in.
    void takeOverFromStoppedDeck(int stopped);
    // Once no load is under way, the take-over a stop during that load had to wait for.
    void takeOverAfterLoad();
    // Loads the next title that renders on the deck, muted afterwards; false when none did.
    bool loadNext(TDeckController& target, TPanelRule rule, bool mute);
    void startFade(int out, bool manual);
    // The mix button's choice once both decks hold a title.
    void mixBothDecks();

    TDeckController& m_deck1;
    TDeckController& m_deck2;
    ITitleSources& m_sources;
    ITimer& m_timer;
    TSequencerServices m_services;
    TSequencerState m_state;
};

} // namespace player
