/*
 * Runs a one-shot watchdog thread. Within the limit it either sees the destructor's disarm, or it
 * calls `last` and ends the process with _exit.
 */
#include "app/ExitDeadline.h"

#include <unistd.h>

namespace app {

TExitDeadline::~TExitDeadline() {
    {
        const std::lock_guard hold(m_lock);
        // The flag is set under the lock so the waiting thread's predicate cannot miss it.
        m_disarmed = true;
    }
    m_wake.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
}

void TExitDeadline::Arm(std::chrono::milliseconds limit, std::function<void()> last) {
    if (m_watchdog.joinable())
        return;
    m_watchdog = std::thread([this, limit, last = std::move(last)] {
        std::unique_lock hold(m_lock);
        if (m_wake.wait_for(hold, limit, [this] { return m_disarmed; }))
            return;
        hold.unlock();
        if (last)
            last();
        ::_exit(0);
    });
}

} // namespace app
