#pragma once

#include "player/DeckPort.h"

#include <QString>
#include <algorithm>
#include <deque>
#include <vector>

namespace support {

// A deck scripted by its test. The results of the four operations, the duration a render
// loads and the position are set by the test; the state follows the calls as the engine's
// does. Events are posted as the engine posts them (Pause posts PauseCompleted) and reach the
// handler when the test calls deliverPosted(), standing for the event loop; raise() delivers
// one at once. Every call is recorded by name in calls.
class FakeDeck : public player::IDeck {
public:
    // Script.
    base::TResult<> renderResult, playResult, pauseResult, stopResult;
    std::uint32_t duration = 0; // ms, what a successful render loads
    std::uint32_t position = 0; // ms
    bool postPauseCompleted = true;
    base::TResult<> eventError; // what a posted TDeckEvent::Error carries
    // State, readable and settable by the test.
    bool active = false;
    bool loaded = false;
    player::TDeckState state = player::TDeckState::Stopped; // while active
    int volume = 10000;
    int balance = 0;
    double titleGain = 0.0;
    QString file; // the last file rendered
    // Record.
    std::vector<QString> calls;
    std::deque<player::TDeckEvent> posted;

    void raise(player::TDeckEvent event, const base::TResult<>& error = {}) {
        if (m_handler)
            m_handler(event, error);
    }
    void deliverPosted() {
        while (!posted.empty()) {
            const player::TDeckEvent event = posted.front();
            posted.pop_front();
            raise(event, event == player::TDeckEvent::Error ? eventError : base::TResult<>());
        }
    }

    bool Active() const override { return active; }
    void SetActive(bool value) override {
        calls.push_back(QStringLiteral("SetActive %1").arg(value));
        if (value != active)
            reset();
        active = value;
    }
    base::TResult<> RenderFile(const QString& path) override {
        calls.push_back(QStringLiteral("RenderFile ") + path);
        if (!active)
            return notActive();
        reset();
        titleGain = 0.0;
        if (renderResult) {
            loaded = true;
            file = path;
        }
        return renderResult;
    }
    base::TResult<> Play() override {
        return change(QStringLiteral("Play"), playResult, player::TDeckState::Playing);
    }
    base::TResult<> Pause() override {
        const base::TResult<> result =
            change(QStringLiteral("Pause"), pauseResult, player::TDeckState::Paused);
        if (result && postPauseCompleted)
            posted.push_back(player::TDeckEvent::PauseCompleted);
        return result;
    }
    base::TResult<> Stop() override {
        return change(QStringLiteral("Stop"), stopResult, player::TDeckState::Stopped);
    }
    void SeekToStart() override {
        calls.push_back(QStringLiteral("SeekToStart"));
        position = 0;
    }
    base::TResult<> Seek(std::uint32_t ms) override {
        calls.push_back(QStringLiteral("Seek %1").arg(ms));
        if (!active)
            return notActive();
        if (!loaded)
            return base::TResult<>::Failure(QStringLiteral("No title is loaded."), 0x8000FFFFu);
        position = std::min(ms, duration);
        return {};
    }
    void ClearGraph() override {
        calls.push_back(QStringLiteral("ClearGraph"));
        if (active)
            reset();
    }
    int Volume() const override { return volume; }
    void SetVolume(int value) override { volume = std::clamp(value, 0, 10000); }
    int Balance() const override { return balance; }
    void SetBalance(int value) override { balance = std::clamp(value, -10000, 10000); }
    double TitleGain() const override { return titleGain; }
    void SetTitleGain(double decibels) override { titleGain = decibels; }
    player::TDeckState State() const override {
        return active ? state : player::TDeckState::Uninitialized;
    }
    std::uint32_t Duration() const override { return active && loaded ? duration : 0; }
    std::uint32_t Position() const override { return active && loaded ? position : 0; }
    void SetEventHandler(EventHandler handler) override { m_handler = std::move(handler); }

private:
    static base::TResult<> notActive() {
        return base::TResult<>::Failure(QStringLiteral("The graph is not active."),
                                        0x8000FFFFu); // E_UNEXPECTED
    }
    void reset() {
        loaded = false;
        state = player::TDeckState::Stopped;
        position = 0;
        posted.clear(); // the old stream's events are dropped
    }
    base::TResult<> change(const QString& name, const base::TResult<>& result,
                           player::TDeckState next) {
        calls.push_back(name);
        if (!active)
            return notActive();
        if (result)
            state = next;
        return result;
    }

    EventHandler m_handler;
};

} // namespace support
