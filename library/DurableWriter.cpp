#include "library/DurableWriter.h"

#include "library/DurableFile.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace library {

// What the writer and its worker share; outlives the writer when the worker is left behind.
struct TDurableWriter::Shared {
    std::mutex lock;
    std::condition_variable wake;   // the worker: work or stop
    std::condition_variable idle;   // Flush: nothing pending, nothing running
    std::deque<QString> order;      // files with a pending submission, first submitted first
    std::map<QString, Bytes> bytes; // the latest submission per file
    bool running = false;           // the worker is writing one
    bool stop = false;
    TDurableWriter* owner = nullptr; // null once the writer is gone: reports are dropped
    int writeCount = 0;

    bool drained() const { return order.empty() && !running; }
};

// Worker thread.
void TDurableWriter::work(const std::shared_ptr<Shared>& shared) {
    std::unique_lock hold(shared->lock);
    for (;;) {
        shared->wake.wait(hold, [&] { return shared->stop || !shared->order.empty(); });
        if (shared->order.empty())
            return; // stopping with nothing left
        const QString path = shared->order.front();
        shared->order.pop_front();
        const Bytes bytes = std::move(shared->bytes[path]);
        shared->bytes.erase(path);
        shared->running = true;
        hold.unlock();
        const base::TResult<> result = WriteFileDurably(path, bytes());
        const std::optional<QString> error =
            result ? std::nullopt : std::optional<QString>(result.Error().text);
        hold.lock();
        shared->running = false;
        ++shared->writeCount;
        // Under the lock, so the writer cannot be destroyed between the test and the post;
        // a call posted to a writer destroyed since is discarded with it.
        if (TDurableWriter* owner = shared->owner)
            QMetaObject::invokeMethod(
                owner, [owner, path, error] { owner->report(path, error); }, Qt::QueuedConnection);
        if (shared->drained())
            shared->idle.notify_all();
    }
}

TDurableWriter::TDurableWriter(std::chrono::milliseconds drainLimit, QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_drainLimit(drainLimit) {
    m_shared->owner = this;
    std::thread(&TDurableWriter::work, m_shared).detach();
}

TDurableWriter::~TDurableWriter() {
    Flush(m_drainLimit);
    const std::lock_guard hold(m_shared->lock);
    m_shared->owner = nullptr;
    m_shared->stop = true;
    m_shared->wake.notify_all();
}

void TDurableWriter::Submit(const QString& path, Bytes bytes) {
    const std::lock_guard hold(m_shared->lock);
    auto [at, added] = m_shared->bytes.insert_or_assign(path, std::move(bytes));
    if (added)
        m_shared->order.push_back(path);
    m_shared->wake.notify_one();
}

bool TDurableWriter::Flush(std::chrono::milliseconds limit) {
    std::unique_lock hold(m_shared->lock);
    return m_shared->idle.wait_for(hold, limit, [&] { return m_shared->drained(); });
}

int TDurableWriter::WriteCount() const {
    const std::lock_guard hold(m_shared->lock);
    return m_shared->writeCount;
}

void TDurableWriter::report(const QString& path, const std::optional<QString>& error) {
    emit written(path, !error, error.value_or(QString()));
}

} // namespace library
