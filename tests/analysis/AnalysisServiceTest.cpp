// The analysis service: work on a low-priority worker, results on the owner's thread, the
// cache asked first, the order of requests, and a prompt stop.

#include "analysis/AnalysisService.h"

#include "analysis/LowPriority.h"
#include "support/EventLoopWait.h"
#include "support/MediaFixtures.h"
#include "tap/Media.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using analysis::TAnalysisResult;
using analysis::TAnalysisService;
using analysis::TMusicSpan;
using analysis::TTitleAnalysis;
using TUrgency = TAnalysisService::TUrgency;

// Builds one QCoreApplication on the first call and keeps it for the whole process. The statics
// keep argc and argv alive for as long as the application exists, which QCoreApplication requires.
// Later calls do nothing because a local static is built only once.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "test_analysis_service";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// With PRIO_PROCESS and a thread id, Linux reads the nice value of that one thread. This lets the
// tests tell the worker's priority apart from the owner's.
int threadNiceness() {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

// Stands in for the analyser: records what it was asked, on which thread, at which nice
// value; a gate holds it inside a call until the test opens it.
class FakeAnalyser {
public:
    // The callback captures this, so the fake must outlive every service that holds it. Services
    // here are locals of the test bodies, so they are destroyed before the fixture member.
    analysis::TAnalyseFunction function() {
        return [this](const std::string& path, const std::atomic<bool>& cancel) {
            std::unique_lock guard(m_lock);
            m_calls.push_back(path);
            // Recorded under the lock before the gate, so the test can read them once the call has
            // begun or the Analysed signal has arrived.
            m_niceness = threadNiceness();
            m_onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            // Wakes waitForCalls as soon as the call is entered, even while the gate is still
            // closed.
            m_changed.notify_all();
            // The service says nothing when it cancels: the flag is watched, as the decoder does.
            while (!m_open && !cancel)
                m_changed.wait_for(guard, std::chrono::milliseconds(5));
            // This is false when the gate opened first, and true only when the wait ended through
            // the cancel flag.
            m_sawCancel = cancel;
            // A name ending in bad.wav makes the fake fail with a fixed message, so a test can
            // match the Failed signal's text.
            if (path.ends_with("bad.wav"))
                return TAnalysisResult::Failure(QStringLiteral("pas de son"));
            return TAnalysisResult(measureOf(path));
        };
    }
    // Gives the same result for the same path, so a test can compare the emitted or cached value
    // with a fresh call. The first value changes with the path length mod 7, so titles whose paths
    // differ in length get different results.
    static TTitleAnalysis measureOf(const std::string& path) {
        return {-10.0 - static_cast<double>(path.size() % 7), -1.5, 60'000, TMusicSpan{0, 58'000}};
    }

    // Opening is the only change a waiter must wake for, so no notify is needed here. Calls
    // entered after this point block until open() or cancellation.
    void close() {
        std::lock_guard guard(m_lock);
        m_open = false;
    }
    void open() {
        std::lock_guard guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // Returns once n calls have entered the callback, which means the worker is already inside the
    // nth call.
    void waitForCalls(std::size_t n) {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return m_calls.size() >= n; });
    }
    std::vector<std::string> calls() {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    int niceness() {
        std::lock_guard guard(m_lock);
        return m_niceness;
    }
    bool onMainThread() {
        std::lock_guard guard(m_lock);
        return m_onMainThread;
    }
    bool sawCancel() {
        std::lock_guard guard(m_lock);
        return m_sawCancel;
    }

private:
    // Guards every field below. m_changed is signalled both for a new call and for the gate
    // opening.
    std::mutex m_lock;
    std::condition_variable m_changed;
    // The gate starts open, so analyses finish at once unless a test closes it.
    bool m_open = true;
    std::vector<std::string> m_calls;
    int m_niceness = 0;
    bool m_onMainThread = true;
    bool m_sawCancel = false;
};

// Each test gets a new temporary directory, so the cache file starts absent. The application is
// ensured before any Qt object is made.
class AnalysisServiceTest : public ::testing::Test {
protected:
    AnalysisServiceTest() { ensureApplication(); }

    // The first call writes a 1000-byte file, and later calls leave it untouched. Requesting the
    // same title again therefore finds the same file content.
    QString title(const char* name) {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        if (!QFile::exists(path))
            support::writeFile(path, QByteArray(1000, 'x'));
        return path;
    }
    // Fields in order: the cache path, the nice value, and the fake's callback. The cache/ folder
    // does not exist yet when the service is made.
    analysis::TAnalysisServiceOptions options(int niceness = 11) {
        return {m_dir.filePath(QStringLiteral("cache/analysis.sqlite")), niceness,
                m_fake.function()};
    }
    static std::string name(const QString& path) { return path.toStdString(); }

    QTemporaryDir m_dir;
    FakeAnalyser m_fake;
};

TEST_F(AnalysisServiceTest, AnalysesOnALowPriorityWorkerAndReportsOnTheOwnersThread) {
    // A thread can only be lowered, so the worker is expected at max(11, before). For example, a
    // test run already at nice 15 leaves the worker at 15.
    const int before = threadNiceness();
    TAnalysisService service(options(11));
    QSignalSpy analysed(&service, &TAnalysisService::Analysed);
    const QString a = title("a.mp3");
    // No result exists before a request has been analysed.
    EXPECT_FALSE(service.Result(a));
    service.Request(a);
    ASSERT_TRUE(support::waitFor([&] { return analysed.count() == 1; }));
    EXPECT_FALSE(m_fake.onMainThread());
    EXPECT_GE(m_fake.niceness(), std::max(11, before));
    EXPECT_EQ(threadNiceness(), before) << "the owner's thread keeps its priority";
    EXPECT_EQ(analysed.at(0).at(0).toString(), a);
    EXPECT_EQ(analysed.at(0).at(1).value<TTitleAnalysis>(), FakeAnalyser::measureOf(name(a)));
    EXPECT_EQ(service.Result(a), FakeAnalyser::measureOf(name(a)));
}

// The first service lives in its own block, so it is destroyed before the second one opens the
// same cache file. The second is answered without a call. After the file is rewritten with 2000
// other bytes, the request reaches the analyser again.
TEST_F(AnalysisServiceTest, TheCacheAnswersForAnUnchangedFile) {
    const QString a = title("a.mp3");
    {
        TAnalysisService first(options());
        QSignalSpy analysed(&first, &TAnalysisService::Analysed);
        first.Request(a);
        ASSERT_TRUE(support::waitFor([&] { return analysed.count() == 1; }));
    }
    TAnalysisService second(options());
    QSignalSpy analysed(&second, &TAnalysisService::Analysed);
    second.Request(a);
    ASSERT_TRUE(support::waitFor([&] { return analysed.count() == 1; }));
    EXPECT_EQ(m_fake.calls().size(), 1u) << "found in the cache after a restart";
    EXPECT_EQ(second.Result(a), FakeAnalyser::measureOf(name(a)));

    support::writeFile(a, QByteArray(2000, 'y'));
    second.Request(a);
    ASSERT_TRUE(support::waitFor([&] { return analysed.count() == 2; }));
    EXPECT_EQ(m_fake.calls().size(), 2u) << "a changed file is measured again";
}

// Both Ahead requests fail in the order they were sent. The missing file fails without a call, so
// only good and bad reach the fake. The good result stays readable after the failures.
TEST_F(AnalysisServiceTest, FailuresAreReportedAndForgetNothingElse) {
    TAnalysisService service(options());
    QSignalSpy analysed(&service, &TAnalysisService::Analysed);
    QSignalSpy failed(&service, &TAnalysisService::Failed);
    const QString good = title("good.wav");
    const QString bad = title("bad.wav");
    const QString missing = m_dir.filePath(QStringLiteral("missing.wav"));
    service.Request(good);
    service.Request(bad, TUrgency::Ahead);
    service.Request(missing, TUrgency::Ahead);
    ASSERT_TRUE(support::waitFor([&] { return analysed.count() + failed.count() == 3; }));
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed.at(0).at(0).toString(), bad);
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("pas de son"));
    EXPECT_EQ(failed.at(1).at(0).toString(), missing);
    EXPECT_EQ(m_fake.calls().size(), 2u) << "a missing file is not decoded";
    EXPECT_TRUE(service.Result(good));
    EXPECT_FALSE(service.Result(bad));
    EXPECT_FALSE(service.Result(missing));
}

// Trace: a enters the closed gate, and waitForCalls makes sure it is under way before the other
// requests. The queue then grows as b and c (Ahead) give [b,c], d (Now) gives [d,b,c], and b (Now)
// gives [b,d,c]. The second a and second c add nothing. Opening the gate yields a,b,d,c.
TEST_F(AnalysisServiceTest, TheCuedTitleGoesFirstAndNothingTwice) {
    TAnalysisService service(options());
    QSignalSpy analysed(&service, &TAnalysisService::Analysed);
    const QString a = title("a.mp3"), b = title("b.mp3"), c = title("c.mp3"), d = title("d.mp3");
    m_fake.close();
    service.Request(a);
    m_fake.waitForCalls(1);
    service.Request(b, TUrgency::Ahead);
    service.Request(c, TUrgency::Ahead);
    service.Request(d, TUrgency::Now);
    service.Request(b, TUrgency::Now);   // moves to the front
    service.Request(a, TUrgency::Now);   // under way
    service.Request(c, TUrgency::Ahead); // already waiting
    m_fake.open();
    ASSERT_TRUE(support::waitFor([&] { return analysed.count() == 4; }));
    const std::vector<std::string> order{name(a), name(b), name(d), name(c)};
    EXPECT_EQ(m_fake.calls(), order);
}

// With the gate closed, long.wav stays inside the callback. Destroying the service must raise the
// cancel flag, and the fake records it. next.wav is never started.
TEST_F(AnalysisServiceTest, StopsAnAnalysisUnderWayWhenDestroyed) {
    m_fake.close();
    {
        TAnalysisService service(options());
        service.Request(title("long.wav"));
        service.Request(title("next.wav"), TUrgency::Ahead);
        m_fake.waitForCalls(1);
    }
    EXPECT_TRUE(m_fake.sawCancel());
    EXPECT_EQ(m_fake.calls().size(), 1u);
}

TEST_F(AnalysisServiceTest, MeasuresARealTitleThroughTheDecoder) {
    const QString tone = m_dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(support::writeWav(tone, 44100, 2, 3.0));
    // No analyse function is set in these options, so the service is expected to decode the file
    // itself. 3 s at 44100 Hz should give 3000 ms, with music over the whole file.
    analysis::TAnalysisServiceOptions real;
    real.cacheFile = m_dir.filePath(QStringLiteral("cache/analysis.sqlite"));
    real.niceness = 0; // a loaded machine would starve the usual nice value

    TAnalysisService service(real);
    QSignalSpy analysed(&service, &TAnalysisService::Analysed);
    service.Request(tone);
    // A 60 s wait allows for real decoding.
    ASSERT_TRUE(support::waitFor([&] { return analysed.count() == 1; }, 60'000));
    const auto result = service.Result(tone);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->durationMs, 3000);
    EXPECT_EQ(result->music, (TMusicSpan{0, 3000}));
    EXPECT_TRUE(std::isfinite(result->loudnessLufs));
}

// An absolute XDG_CACHE_HOME is used as the cache root. An empty or relative value falls back to
// ~/.cache.
TEST(AnalysisCachePlace, UnderTheUsersCacheFolder) {
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/var/cache/someone");
    EXPECT_EQ(analysis::standardCacheFile(QStringLiteral("tuval")),
              QStringLiteral("/var/cache/someone/tuval/analysis.sqlite"));
    for (const char* unusable : {"", "relative/cache"}) {
        qputenv("XDG_CACHE_HOME", unusable);
        EXPECT_EQ(analysis::standardCacheFile(QStringLiteral("tuval")),
                  QDir::homePath() + QStringLiteral("/.cache/tuval/analysis.sqlite"))
            << unusable;
    }
    qputenv("XDG_CACHE_HOME", saved);
}

TEST(LowPriority, TaskPoolThreadsRunAtTheNiceValueAndTheCallerKeepsItsOwn) {
    ASSERT_TRUE(tap::initialiseMedia());
    const int before = threadNiceness();
    GstTaskPool* pool = analysis::newLowPriorityTaskPool(13);
    // -100 cannot come from getpriority on a thread, so a task that never ran fails the check.
    int seen = -100;
    GError* error = nullptr;
    gpointer handle = gst_task_pool_push(
        pool, [](gpointer data) { *static_cast<int*>(data) = threadNiceness(); }, &seen, &error);
    ASSERT_TRUE(handle);
    // Joins before the unref, so the pool is not released while the task still runs.
    gst_task_pool_join(pool, handle);
    gst_object_unref(pool);
    EXPECT_EQ(seen, std::max(13, before));
    EXPECT_EQ(threadNiceness(), before);
}

TEST(LowPriority, NeverRaisesAThreadsPriority) {
    // Runs in a thread of its own, because the lowered nice value is per thread and cannot be
    // raised back for the test thread. Asking for 5 after 15 must leave 15.
    std::thread([] {
        analysis::lowerThreadPriority(15);
        const int lowered = threadNiceness();
        analysis::lowerThreadPriority(5);
        EXPECT_EQ(threadNiceness(), lowered);
    }).join();
}

} // namespace
