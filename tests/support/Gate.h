#pragma once

// A gate that worker threads wait at until the test opens it: it stands for a disk or a
// share that does not answer. It counts the threads that came and those that went through.
// Open it before whatever joins the waiting threads is destroyed (OpenAtExit).

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace support {

class Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // Any thread: waits until the gate is open. Once passed() counts a thread, the thread
    // no longer touches the gate.
    void pass() {
        ++m_arrived;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_open; });
        }
        ++m_passed;
    }
    void open() {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    int arrived() const { return m_arrived; }
    int passed() const { return m_passed; }

    // Opens the gate when it goes: declared after the objects whose threads wait at the gate,
    // it lets them through before they are destroyed, whichever way the test ends.
    class OpenAtExit {
    public:
        explicit OpenAtExit(Gate& gate)
            : m_gate(gate) {}
        ~OpenAtExit() { m_gate.open(); }
        OpenAtExit(const OpenAtExit&) = delete;
        OpenAtExit& operator=(const OpenAtExit&) = delete;

    private:
        Gate& m_gate;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    std::atomic<int> m_arrived = 0;
    std::atomic<int> m_passed = 0;
};

} // namespace support
