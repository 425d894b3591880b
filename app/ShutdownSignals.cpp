#include "app/ShutdownSignals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace app {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// The one thing the handler reaches: the writing end of the socket pair, or -1. A handler
// gets no argument to carry it, hence a variable of the file.
volatile std::sig_atomic_t g_writeFd = -1;

extern "C" void onShutdownSignal(int signal) {
    const int saved = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // Non-blocking: when the pipe is full, a request is already waiting.
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &number, 1);
    }
    errno = saved;
}

} // namespace

struct TShutdownSignals::SavedActions {
    std::array<struct sigaction, kSignals.size()> actions{};
};

TShutdownSignals::TShutdownSignals(QObject* parent)
    : QObject(parent)
    , m_saved(std::make_unique<SavedActions>()) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_fds) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TShutdownSignals::drain);
    g_writeFd = m_fds[0];
    struct sigaction action {};
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        m_installed = ::sigaction(kSignals[i], &action, &m_saved->actions[i]) == 0 && m_installed;
}

TShutdownSignals::~TShutdownSignals() {
    if (m_notifier)
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &m_saved->actions[i], nullptr);
    g_writeFd = -1;
    m_notifier.reset();
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

const char* TShutdownSignals::Name(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    default:
        return "?";
    }
}

// UI thread, from the event loop.
void TShutdownSignals::drain() {
    unsigned char numbers[16];
    const ssize_t count = ::read(m_fds[1], numbers, sizeof numbers);
    for (ssize_t i = 0; i < count; ++i)
        emit received(numbers[i]);
}

} // namespace app
