#pragma once
// What a remote control needs from the player, and nothing more: the title being heard, the
// playback state, the position and volume of the deck being heard, whether the mix button
// would start a cross-fade now, and the operator's actions on the deck being heard. The
// player's adapter implements it; tests give a fake. UI thread only.

#include <QObject>
#include <QString>
#include <cstdint>

namespace remote {

enum class TPlayback { Stopped, Paused, Playing };

// The title on the deck being heard.
struct TRemoteTitle {
    int deck = 0;           // 1 or 2; 0 when no deck holds a title
    std::uint64_t load = 0; // how many loads the deck has had: each load is a new track
    QString path;
    QString title;
    QString artist;
    std::int64_t durationMs = 0;

    bool operator==(const TRemoteTitle&) const = default;
};

class IRemotePlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual TRemoteTitle HeardTitle() const = 0;
    virtual TPlayback Playback() const = 0;
    virtual std::int64_t PositionMs() const = 0;
    // The heard deck's volume slider, 0 (bottom) to 1 (top).
    virtual double Volume() const = 0;
    // The mix button would start a cross-fade to the other deck now.
    virtual bool CanMix() const = 0;

    // Act on the deck being heard, as its buttons do.
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void SetVolume(double volume) = 0;
    // What the mix button does.
    virtual void Mix() = 0;

signals:
    // The heard title changed: a load on the heard deck, or another deck is now heard.
    void titleChanged();
    void playbackChanged();
    void volumeChanged();
    void canMixChanged();
};

} // namespace remote
