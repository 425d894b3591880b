#pragma once

#include "analysis/AnalysisSource.h"
#include "analysis/LowPriority.h"
#include "analysis/TitleAnalysis.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace analysis {

// Measures one file; returns soon after the flag becomes true. Worker thread.
using TAnalyseFunction =
    std::function<TAnalysisResult(const std::string& path, const std::atomic<bool>& cancel)>;

struct TAnalysisServiceOptions {
    QString cacheFile;                // the SQLite database; empty keeps no cache
    int niceness = kAnalysisNiceness; // of the worker and of its decoding threads
    TAnalyseFunction analyse;         // empty: a TTitleAnalyser at that nice value
};

// $XDG_CACHE_HOME/<program>/analysis.sqlite; ~/.cache stands for the variable when it is not
// an absolute path.
QString standardCacheFile(const QString& program);

// Analyses titles one after the other on a worker thread of its own at low priority, each
// looked up in the cache first, and reports each result on the thread that owns the service
// by a queued call, so the window's thread only ever queues a path and reads a result.
//
// Threads: Request, Result and the signals belong to the owner's thread. The worker owns
// the analyser and the cache; the queue between them is the only shared state, under one
// lock that neither side holds while it works. The destructor cancels the analysis under way
// and joins the worker.
class TAnalysisService : public QObject, public IAnalysisSource {
    Q_OBJECT
public:
    explicit TAnalysisService(TAnalysisServiceOptions options, QObject* parent = nullptr);
    ~TAnalysisService() override;

    // Asks for the analysis of a file. A path already waiting or under way is not queued
    // twice; asked for Now, a waiting path moves to the front.
    void Request(const QString& path, TUrgency urgency = TUrgency::Now) override;
    // The analysis last reported for the path; none before it has been reported, or when
    // the last one failed.
    std::optional<TTitleAnalysis> Result(const QString& path) const override;

signals:
    void Analysed(const QString& path, const analysis::TTitleAnalysis& analysis);
    void Failed(const QString& path, const QString& why);

private:
    void work(TAnalysisServiceOptions options);
    std::optional<std::string> next();
    void report(const QString& path, const TAnalysisResult& result);

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::string> m_waiting; // under m_lock
    std::string m_current;             // under m_lock; empty when idle
    bool m_stopping = false;           // under m_lock
    std::atomic<bool> m_cancel{false};
    QHash<QString, TTitleAnalysis> m_results; // owner's thread
    std::thread m_worker;
};

} // namespace analysis
