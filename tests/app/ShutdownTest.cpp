/*
 * Checks two shutdown helpers. While a TShutdownSignals lives, SIGTERM, SIGHUP and SIGINT must
 * arrive as its received signal through the event loop, whichever thread raises them, and must not
 * reach the handlers set before it. Its destruction must give those handlers back. An armed
 * TExitDeadline that is not destroyed in time must run its callback and end the process with
 * status zero, so that case runs in a forked child and the exit ends only the child.
 */
#include "app/ExitDeadline.h"
#include "app/ShutdownSignals.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Function-local statics make a single QCoreApplication on the first call and keep argc and argv
// alive as long as it, as Qt requires.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "test_shutdown";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// Atomic because it is written from signal context. Once the helper is gone, each of the three
// signals should add one.
std::atomic<int> g_previousHandlerCalls{0};
extern "C" void previousHandler(int) {
    ++g_previousHandlerCalls;
}

} // namespace

TEST(ShutdownSignals, EachSignalReachesTheEventLoopAndThePreviousHandlersComeBack) {
    ensureApplication();
    struct sigaction previous {};
    previous.sa_handler = previousHandler;
    sigemptyset(&previous.sa_mask);
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ASSERT_EQ(sigaction(signal, &previous, nullptr), 0);
    {
        app::TShutdownSignals shutdown;
        ASSERT_TRUE(shutdown.Installed());
        QSignalSpy received(&shutdown, &app::TShutdownSignals::received);
        // Each signal is raised twice, once on this thread and once on a new one, so two received
        // emissions are expected per signal.
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
            received.clear();
            ASSERT_EQ(std::raise(signal), 0);
            // Delivered from another thread too (the kernel picks any thread).
            std::thread([signal] { std::raise(signal); }).join();
            ASSERT_TRUE(support::waitFor([&] { return received.size() == 2; }))
                << app::TShutdownSignals::Name(signal);
            EXPECT_EQ(received.at(0).at(0).toInt(), signal);
            EXPECT_EQ(received.at(1).at(0).toInt(), signal);
        }
        // Zero: none of the six raises reached the handler installed above.
        EXPECT_EQ(g_previousHandlerCalls, 0);
    }
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        std::raise(signal);
    EXPECT_EQ(g_previousHandlerCalls, 3);
    // Later tests start from the default dispositions.
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        std::signal(signal, SIG_DFL);
}

TEST(ExitDeadline, AHungShutdownEndsWithStatusZeroAfterItsLastWords) {
    QTemporaryDir folder;
    const QString marker = folder.filePath(QStringLiteral("last words"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        app::TExitDeadline deadline;
        deadline.Arm(50ms, [&] {
            QFile file(marker);
            file.open(QIODevice::WriteOnly);
            file.write("closing lines");
        });
        // If the deadline never fired, the child would sleep 60 s and then leave with status 3.
        std::this_thread::sleep_for(60s); // a graph that never answers
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(QFile::exists(marker));
}

// Destroying the deadline well before its 200 ms must keep the callback from ever running. The 400
// ms sleep gives it twice that time.
TEST(ExitDeadline, AShutdownThatEndsInTimeDisarmsIt) {
    std::atomic<bool> fired{false};
    {
        app::TExitDeadline deadline;
        EXPECT_FALSE(deadline.Armed());
        deadline.Arm(200ms, [&] { fired = true; });
        EXPECT_TRUE(deadline.Armed());
    }
    std::this_thread::sleep_for(400ms);
    EXPECT_FALSE(fired);
}
