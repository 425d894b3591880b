#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace app {

// Ends the process when a shutdown the system asked for has not finished in time: the
// close clears both graphs, and a graph whose streaming thread no longer answers would hold
// it for ever. Once armed, a watchdog thread waits; unless the object is destroyed first
// (the normal end), it runs `last` (the journal's closing lines) and exits with status 0
// without running anything else. Armed and destroyed on the UI thread; `last` runs on the
// watchdog's thread.
class TExitDeadline {
public:
    TExitDeadline() = default;
    ~TExitDeadline();
    TExitDeadline(const TExitDeadline&) = delete;
    TExitDeadline& operator=(const TExitDeadline&) = delete;

    // A second call does nothing.
    void Arm(std::chrono::milliseconds limit, std::function<void()> last);
    bool Armed() const { return m_watchdog.joinable(); }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_disarmed = false;
    std::thread m_watchdog;
};

} // namespace app
