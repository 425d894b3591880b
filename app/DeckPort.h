#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

namespace app {

// The outcome of a graph operation: success, or the engine's text and result code.
class TGraphResult {
public:
    TGraphResult() = default;
    static TGraphResult Failure(QString text, std::uint32_t code) {
        TGraphResult result;
        result.m_failed = true;
        result.m_text = std::move(text);
        result.m_code = code;
        return result;
    }

    bool Ok() const { return !m_failed; }
    explicit operator bool() const { return Ok(); }
    const QString& Text() const { return m_text; }
    std::uint32_t Code() const { return m_code; }
    // What the operator is shown: the engine's text followed by " ($code).".
    QString Message() const { return m_text + QStringLiteral(" ($%1).").arg(m_code, 0, 16); }

private:
    bool m_failed = false;
    QString m_text;
    std::uint32_t m_code = 0;
};

enum class TDeckState { Uninitialized = 0, Stopped = 1, Paused = 2, Playing = 3 };

// Events a deck raises on the UI thread, with the engine's codes.
enum class TDeckEvent : int {
    Ended = 1,           // end of stream
    Error = 3,           // the engine stopped on an error
    PauseCompleted = 14, // a pause request has completed
};

// One deck as the deck controller and the sequencer see it. UI thread only; events may be
// raised nested inside a caller that processes pending events.
class IDeck {
public:
    using EventHandler = std::function<void(TDeckEvent event, const TGraphResult& error)>;

    virtual ~IDeck() = default;

    virtual bool Active() const = 0;
    virtual void SetActive(bool active) = 0;

    virtual TGraphResult RenderFile(const QString& path) = 0;
    virtual TGraphResult Play() = 0;
    virtual TGraphResult Pause() = 0;
    virtual TGraphResult Stop() = 0;
    virtual void SeekToStart() = 0;
    virtual void ClearGraph() = 0;

    virtual int Volume() const = 0; // 0..10000
    virtual void SetVolume(int volume) = 0;
    virtual int Balance() const = 0; // -10000..10000
    virtual void SetBalance(int balance) = 0;

    virtual TDeckState State() const = 0;
    virtual std::uint32_t Duration() const = 0; // ms; 0 when nothing is loaded
    virtual std::uint32_t Position() const = 0; // ms

    virtual void SetEventHandler(EventHandler handler) = 0;
};

} // namespace app
