/*
 * Runs analyses on one worker thread. Request puts encoded paths into a deque under m_lock; next
 * hands the worker the front one and records it as m_current; analyseOne then answers from the
 * cache or measures the file. Each result is posted back as a queued call to report, which runs on
 * the service's thread, fills m_results and emits a signal, so m_results is only touched there.
 * The destructor empties the queue, sets m_stopping and m_cancel, wakes the worker and joins it.
 */
#include "analysis/AnalysisService.h"

#include "analysis/AnalysisCache.h"
#include "analysis/TitleAnalyser.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <memory>

namespace analysis {
namespace {

// The local 8-bit file name is the form used as key in the queue and the cache, and work decodes
// it back for the signals.
std::string fileName(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Worker thread: the cache's answer, else a fresh analysis, stored when the file did not
// change while it was measured.
TAnalysisResult analyseOne(const std::string& path, TAnalysisCache* cache,
                           const TAnalyseFunction& analyse, const std::atomic<bool>& cancel) {
    // The stamp is taken before measuring and compared afterwards: a file rewritten during the
    // analysis gets a different stamp, so its result is returned but not stored.
    const auto before = fileStamp(path);
    if (!before)
        return TAnalysisResult::Failure(QStringLiteral("fichier introuvable"));
    if (cache) {
        if (auto found = cache->Find(path, *before))
            return *found;
    }
    TAnalysisResult result = analyse(path, cancel);
    if (result && cache && fileStamp(path) == before)
        cache->Store(path, *before, result.Value());
    return result;
}

} // namespace

// An empty or relative XDG_CACHE_HOME is ignored; for program "app" with the variable unset, this
// gives <home>/.cache/app/analysis.sqlite.
QString standardCacheFile(const QString& program) {
    QString folder = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.cache");
    return folder + QLatin1Char('/') + program + QStringLiteral("/analysis.sqlite");
}

TAnalysisService::TAnalysisService(TAnalysisServiceOptions options, QObject* parent)
    : QObject(parent) {
    // m_worker is the last member, so the lock, queue and flags the thread uses are already
    // constructed when it starts.
    m_worker =
        std::thread([this, options = std::move(options)]() mutable { work(std::move(options)); });
}

// The queue is cleared under the lock so next returns none instead of another path; m_cancel makes
// an analysis under way return early, so join does not wait for a whole file.
TAnalysisService::~TAnalysisService() {
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_waiting.clear();
    }
    m_cancel = true;
    m_wake.notify_all();
    m_worker.join();
}

// A path already under way is never queued again. For a waiting path, Ahead leaves it where it is,
// while Now moves it to the front; queue [a, b] with Now for b becomes [b, a].
void TAnalysisService::Request(const QString& path, TUrgency urgency) {
    const std::string name = fileName(path);
    {
        std::lock_guard guard(m_lock);
        if (name == m_current)
            return;
        const auto waiting = std::find(m_waiting.begin(), m_waiting.end(), name);
        if (waiting != m_waiting.end()) {
            if (urgency == TUrgency::Ahead)
                return;
            m_waiting.erase(waiting);
        }
        if (urgency == TUrgency::Now)
            m_waiting.push_front(name);
        else
            m_waiting.push_back(name);
    }
    m_wake.notify_one();
}

std::optional<TTitleAnalysis> TAnalysisService::Result(const QString& path) const {
    const auto found = m_results.constFind(path);
    if (found == m_results.constEnd())
        return std::nullopt;
    return *found;
}

// Worker thread.
void TAnalysisService::work(TAnalysisServiceOptions options) {
    // The analyser and the cache are built on the worker thread, so they are created, used and
    // destroyed only there. The default analyse captures the local unique_ptr by reference, and
    // that pointer lives until work returns.
    lowerThreadPriority(options.niceness);
    std::unique_ptr<TTitleAnalyser> analyser;
    if (!options.analyse) {
        analyser = std::make_unique<TTitleAnalyser>(options.niceness);
        options.analyse = [&analyser](const std::string& path, const std::atomic<bool>& cancel) {
            return analyser->Analyse(path, cancel);
        };
    }
    std::unique_ptr<TAnalysisCache> cache;
    if (!options.cacheFile.isEmpty())
        cache = std::make_unique<TAnalysisCache>(fileName(options.cacheFile));
    // next blocks until a path arrives or the service stops. The result is captured by copy, since
    // the queued call runs after this iteration ends.
    while (const auto path = next()) {
        const TAnalysisResult result = analyseOne(*path, cache.get(), options.analyse, m_cancel);
        const QString name = QFile::decodeName(QByteArray::fromStdString(*path));
        QMetaObject::invokeMethod(
            this, [this, name, result] { report(name, result); }, Qt::QueuedConnection);
    }
}

// Worker thread: the next path to analyse, none when the service stops.
std::optional<std::string> TAnalysisService::next() {
    // m_current is cleared first, so a Request for the path just finished queues it again.
    std::unique_lock guard(m_lock);
    m_current.clear();
    m_wake.wait(guard, [this] { return m_stopping || !m_waiting.empty(); });
    if (m_stopping)
        return std::nullopt;
    m_current = m_waiting.front();
    m_waiting.pop_front();
    return m_current;
}

// Owner's thread.
void TAnalysisService::report(const QString& path, const TAnalysisResult& result) {
    // A failure removes any earlier result for the path, so Result never returns an analysis that
    // a later failed attempt replaced.
    if (result) {
        m_results.insert(path, result.Value());
        emit Analysed(path, result.Value());
    } else {
        m_results.remove(path);
        emit Failed(path, result.Error().text);
    }
}

} // namespace analysis
