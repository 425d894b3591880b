/*
 * Measures stalls of the thread's event loop. A precise timer fires every kTickMs, and each tick
 * compares the time since the previous tick with that interval. Gaps at or over the report limit
 * update the longest gap seen and are appended to the log file.
 */
#include "app/EventLoopProbe.h"

#include <ctime>

namespace app {
namespace {

std::int64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

std::unique_ptr<TEventLoopProbe> TEventLoopProbe::fromEnvironment() {
    const QString file = qEnvironmentVariable("TUVAL_EVENT_LOOP_LOG");
    if (file.isEmpty())
        return nullptr;
    return std::make_unique<TEventLoopProbe>(file);
}

TEventLoopProbe::TEventLoopProbe(const QString& logFile)
    : m_log(logFile) {
    // If the file cannot be opened the probe still runs and Longest still tracks gaps; only the
    // log writes are skipped.
    m_log.open(QIODevice::WriteOnly | QIODevice::Append);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &TEventLoopProbe::tick);
    m_timer.start();
    m_sinceTick.start();
}

void TEventLoopProbe::tick() {
    // A tick 35 ms after the previous one gives a gap of 25, which is reported; one at 28 ms gives
    // 18, which is not.
    const std::int64_t gap = m_sinceTick.restart() - kTickMs;
    if (gap < kReportedMs)
        return;
    m_longest = std::max(m_longest, gap);
    if (m_log.isOpen()) {
        m_log.write(QByteArray::number(static_cast<qint64>(monotonicMs())) + ' ' +
                    QByteArray::number(static_cast<qint64>(gap)) + '\n');
        // Flushing each line lets a reader outside the process see it at once.
        m_log.flush();
    }
}

} // namespace app
