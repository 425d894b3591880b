#pragma once

#include "player/DeckController.h"
#include "player/DeckPort.h"
#include "player/Journal.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace player {

// A title cued on a deck: its file and what the readers found in it.
struct TLoadedTitle {
    QString path;
    std::optional<TTitleInfo> info; // nullopt when none of the readers knew the file
};

// The two-deck player as its views and remote controls see it: what it does, as slots, and
// what happened, as signals. The window, the tests and a remote control each hold one; none
// of them holds another. Decks are numbered 1 and 2. UI thread only.
class IPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~IPlayer() override;

    virtual TDeckState State(int deck) const = 0;
    // The title the deck holds, nullopt for none (never loaded, failed, or played out).
    virtual std::optional<TLoadedTitle> Title(int deck) const = 0;
    // The position in ms of the deck's last tick; 0 after creation and each load.
    virtual std::uint32_t LastPosition(int deck) const = 0;
    // The deck heard loudest: playing a title at a volume above 0; 0 when neither is.
    virtual int HeardDeck() const = 0;
    // The deck's volume slider: 5000 (silent) to 10000.
    virtual double VolumeSlider(int deck) const = 0;
    // The mix button would start a cross-fade now. The lists it may load from change without
    // a signal; while a deck plays, its position ticks say when to look again.
    virtual bool CanMix() const = 0;
    virtual bool Automatic() const = 0;
    virtual int MixTime() const = 0; // whole seconds, 0 to 20

public slots:
    // Loads and cues the title, asking before it replaces a playing one.
    virtual base::TResult<> Load(int deck, const QString& path) = 0;
    virtual void Play(int deck) = 0;
    virtual void Pause(int deck) = 0;
    // Back to the start, paused.
    virtual void Stop(int deck) = 0;
    // Goes on from the position (ms) in the deck's title, playing or paused as it was.
    virtual base::TResult<> Seek(int deck, std::uint32_t ms) = 0;
    // The deck's volume slider: 5000 (silent) to 10000.
    virtual void SetVolume(int deck, double slider) = 0;
    // A cross-fade to the other deck now, loading it first when empty.
    virtual void Mix() = 0;
    virtual void SetAutomatic(bool on) = 0;
    virtual void SetMixTime(int seconds) = 0;

signals:
    void TitleLoaded(int deck, const player::TLoadedTitle& title);
    void DeckStateChanged(int deck, player::TDeckState state);
    // A deck's graph event, before the sequence acts on it.
    void DeckEventRaised(int deck, player::TDeckEvent event);
    // The deck's volume slider moved: the operator's, a fade step, a mute.
    void VolumeChanged(int deck, double slider);
    // Once a second while the deck plays.
    void PositionChanged(int deck, std::uint32_t position, std::uint32_t duration);
    void HeardDeckChanged(int deck);
    // The gain in dB the deck's title plays at, fixed as it starts (0 without an analysis or
    // with loudness matching off).
    void TitleGainApplied(int deck, double decibels);
    void HandOverStarted(int from, int to, bool manual);
    void HandOverFinished(int from, int to);
    void AutomaticChanged(bool on);
    void MixTimeChanged(int seconds);
    // A journal line at Warning or Error level: something went wrong.
    void Fault(const QString& text, player::JournalLevel level);
};

} // namespace player
