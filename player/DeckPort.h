#pragma once

#include "player/GraphResult.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace player {

// Events a deck raises on the UI thread, with the engine's codes.
enum class TDeckEvent : int {
    Ended = 1,           // end of stream
    Error = 3,           // the engine stopped on an error
    PauseCompleted = 14, // a pause request has completed
};

// One deck as the deck controller and the sequencer see it. UI thread only. Events are
// posted by the engine and raised later from the event loop, so they may arrive nested inside
// a caller that processes pending events, never inside RenderFile, Play, Pause or Stop. The
// events of a stream that ClearGraph, RenderFile or SetActive(false) has replaced are dropped.
class IDeck {
public:
    // error is the engine's failure for TDeckEvent::Error and a success otherwise. The
    // handler should not throw; what it throws is caught and logged where the event loop
    // called it.
    using EventHandler = std::function<void(TDeckEvent event, const base::TResult<>& error)>;

    virtual ~IDeck() = default;

    virtual bool Active() const = 0;
    virtual void SetActive(bool active) = 0;

    virtual base::TResult<> RenderFile(const QString& path) = 0;
    virtual base::TResult<> Play() = 0;
    virtual base::TResult<> Pause() = 0;
    virtual base::TResult<> Stop() = 0;
    virtual void SeekToStart() = 0;
    // Goes on from the position (ms) in the loaded title, playing or paused as it was. Fails
    // on a deck that holds no title.
    virtual base::TResult<> Seek(std::uint32_t ms) = 0;
    virtual void ClearGraph() = 0;

    virtual int Volume() const = 0; // 0..10000
    virtual void SetVolume(int volume) = 0;
    virtual int Balance() const = 0; // -10000..10000
    virtual void SetBalance(int balance) = 0;
    // The title's own gain in dB, on its decoded samples before the processors, apart from
    // the volume and the cross-fade (levelling titles against each other). Each render starts
    // the new title at 0 dB.
    virtual double TitleGain() const = 0;
    virtual void SetTitleGain(double decibels) = 0;

    virtual TDeckState State() const = 0;
    virtual std::uint32_t Duration() const = 0; // ms; 0 when nothing is loaded
    virtual std::uint32_t Position() const = 0; // ms

    virtual void SetEventHandler(EventHandler handler) = 0;
};

} // namespace player
