#pragma once

#include "player/DeckController.h"
#include "player/TitleSources.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace player {

// The cross-fade timer FadTo, one step per tick.
class IFadeTimer {
public:
    virtual ~IFadeTimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
    virtual void SetInterval(int ms) = 0;
};

// Interval of FadTo for a mix time of M seconds: M x 1000 div 45 + 1 ms.
int FadeInterval(int mixSeconds);

// Slider values of the incoming and outgoing deck at step c (45..90) of a cross-fade:
// trunc(sin(c) x 10000) and trunc(cos(c - 45) x 10000), angles in degrees.
struct TFadeLevels {
    int in = 0;
    int out = 0;
};
TFadeLevels FadeLevels(int step);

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

// Its settings and the world outside the decks, as the sequencer reads them.
struct TSequencerServices {
    TJournalWrite journal;
    std::function<bool(const QString& path)> fileExists;
    std::function<bool()> autoMix;                       // btAutoMix
    std::function<int()> mixTime;                        // edTimeMix, whole seconds
    std::function<std::uint32_t(int deck)> lastPosition; // ms, from the deck's last slider tick
};

// The cross-fade between the decks and the automatic sequence: near the end of the playing
// title the other deck is loaded (when empty) and faded in, and the deck that went quiet is
// loaded with the following title once its pause has completed.
//
// Cross-fade timeline (c = FadeStep, one FadTo tick each): c = 45 starts IN playing; every
// step sets both sliders along the sine/cosine curves; c = 90 pauses OUT (and mutes it, or
// after a manual mix loads it); then back to idle (45).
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
               IFadeTimer& timer, TSequencerServices services);
    TSequencer(const TSequencer&) = delete;
    TSequencer& operator=(const TSequencer&) = delete;

    std::uint8_t FadeStep() const { return m_fadeStep; }
    int FadeDirection() const { return m_fadeDirection; }
    bool ManualMix() const { return m_manualMix; }
    bool SequencerBusy() const { return m_busy; }
    bool Fading() const { return m_timer.Running(); }

    // The mix time changed: the FadTo interval follows.
    void edTimeMixChange();
    void FadToTimer();
    // The slider tick of the playing deck `out` found the end near.
    void AutoHandOver(int out);
    // A deck's graph event: the reload after a completed pause, and the take-over when a
    // deck's engine stops (error carries the engine's failure for TDeckEvent::Error).
    void DeckEvent(int deck, TDeckEvent event, const TGraphResult& error = {});
    void btMixClick();
    // Back to idle: FadTo stopped, step 45, no manual mix (window creation and close).
    void Reset();

    // The next title that exists, consuming playlist entries and marking file-list rows.
    std::optional<QString> TakeNextTitle(TPanelRule rule);

private:
    class BusyGuard;

    TDeckController& deck(int number) { return number == 2 ? m_deck2 : m_deck1; }
    static int other(int number) { return number == 1 ? 2 : 1; }
    bool idle() const; // no cross-fade under way
    void applyPanelRule(TPanelRule rule);
    void reloadAfterPause(int number);
    // The deck's engine stopped on an error or at the end of its title.
    void deckStopped(int number, TDeckEvent cause, const TGraphResult& error);
    // Keeps the music going when the deck that stopped was carrying it or fading in.
    void takeOverFromStoppedDeck(int stopped);
    // Once no load is under way, the take-over a stop during that load had to wait for.
    void takeOverAfterLoad();
    // Loads the next title that renders on the deck, muted afterwards; false when none did.
    bool loadNext(TDeckController& target, TPanelRule rule, bool mute);
    void startFade(int direction);
    // The mix button's choice once both decks hold a title.
    void mixBothDecks();

    TDeckController& m_deck1;
    TDeckController& m_deck2;
    ITitleSources& m_sources;
    IFadeTimer& m_timer;
    TSequencerServices m_services;

    std::uint8_t m_fadeStep = 45;
    int m_fadeDirection = 0;
    bool m_manualMix = false;
    bool m_busy = false;
    int m_stoppedDuringLoad = 0; // deck number, 0 for none
};

} // namespace player
