#pragma once

#include <QString>
#include <cstdint>
#include <utility>

namespace player {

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

// A graph's state, and so its deck's: Uninitialized while the graph is not active.
enum class TDeckState { Uninitialized = 0, Stopped = 1, Paused = 2, Playing = 3 };

} // namespace player
