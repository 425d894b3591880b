#pragma once

// An event-loop latency probe: how long, at most, the thread that owns the probe went without
// handling events while the probe ran.
//
// A watcher thread posts one probe event to the probe object, waits until the owning thread
// has handled it, pauses a millisecond and posts the next. A probe's latency is the time from
// its posting to its handling; the longest one bounds from below the longest time the owning
// thread handled no events (short of the pause and the posting), and a block of B ms shows as
// a latency of at least B - 1 ms. Posted events wait behind every event queued before them,
// so a thread flooded with queued work shows as late too.
//
// Timeline of one probe:   post ---- [owning thread busy] ---- handled   (latency)
//                          pause 1 ms, post the next ...
//
// Owning thread: construction, start(), stop(), longestMs(); the watcher thread only posts.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace support {

class LatencyProbe : public QObject {
public:
    using Clock = std::chrono::steady_clock;

    LatencyProbe() = default;
    ~LatencyProbe() override { stop(); }
    LatencyProbe(const LatencyProbe&) = delete;
    LatencyProbe& operator=(const LatencyProbe&) = delete;

    // Starts (or starts again) measuring from nothing.
    void start() {
        stop();
        m_longest = Clock::duration::zero();
        m_count = 0;
        m_stopping = false;
        m_pending = false;
        m_watcher = std::thread([this] { watch(); });
    }

    // Stops measuring; a probe still waiting counts with its age so far.
    void stop() {
        if (!m_watcher.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            if (m_pending)
                m_longest = std::max(m_longest, Clock::now() - m_postedAt);
        }
        m_changed.notify_all();
        m_watcher.join();
        // The probe posted last, if any, is dropped with the object's other posted events.
        QCoreApplication::removePostedEvents(this, kProbeEvent);
        m_pending = false;
    }

    // The longest latency measured so far, in milliseconds.
    double longestMs() const {
        const std::lock_guard lock(m_mutex);
        return std::chrono::duration<double, std::milli>(m_longest).count();
    }
    // Probes handled so far.
    int count() const {
        const std::lock_guard lock(m_mutex);
        return m_count;
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != kProbeEvent)
            return QObject::event(event);
        {
            const std::lock_guard lock(m_mutex);
            if (m_pending) {
                m_longest = std::max(m_longest, Clock::now() - m_postedAt);
                ++m_count;
                m_pending = false;
            }
        }
        m_changed.notify_all();
        return true;
    }

private:
    static constexpr QEvent::Type kProbeEvent = static_cast<QEvent::Type>(QEvent::User + 731);

    void watch() {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            m_pending = true;
            m_postedAt = Clock::now();
            QCoreApplication::postEvent(this, new QEvent(kProbeEvent));
            m_changed.wait(lock, [this] { return !m_pending || m_stopping; });
            m_changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_stopping; });
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_watcher;
    Clock::time_point m_postedAt;
    Clock::duration m_longest = Clock::duration::zero();
    int m_count = 0;
    bool m_pending = false;
    bool m_stopping = false;
};

} // namespace support
