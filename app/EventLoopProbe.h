#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>

namespace app {

// How long the window's thread went without handling events: a 10-ms timer on that thread
// notes every gap of 20 ms or more between two of its ticks. Opt-in: with
// TUVAL_EVENT_LOOP_LOG naming a file, each such gap is appended to it as a line
// "<CLOCK_MONOTONIC ms at its end> <gap ms>", so a test outside the process can tell the
// longest one over any stretch of time. UI thread.
class TEventLoopProbe : public QObject {
public:
    static constexpr int kTickMs = 10;
    static constexpr std::int64_t kReportedMs = 20;

    // The probe TUVAL_EVENT_LOOP_LOG asks for, or none.
    static std::unique_ptr<TEventLoopProbe> fromEnvironment();

    explicit TEventLoopProbe(const QString& logFile);

    std::int64_t Longest() const { return m_longest; }

private:
    void tick();

    QFile m_log;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    std::int64_t m_longest = 0;
};

} // namespace app
