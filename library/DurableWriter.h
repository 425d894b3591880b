#pragma once

// Durable file writes on a worker thread, so the window's thread only hands over what to
// write. Each submission is a file name and a function that makes the file's bytes from a
// value it holds (encoding runs on the worker too). Per file only the latest submission
// counts: one not yet started is replaced by a newer one, so a burst of changes costs one
// write. Files are written in the order they were first submitted.
//
// Threads: Submit, Flush and the destructor are called from the thread that made the writer
// (the UI thread); the worker runs the byte functions and the writes, and reports each
// written file back to the writer's thread as a queued call. A byte function must hold
// copies, never references to objects of the calling thread.
//
// Shutdown: the destructor lets the worker finish what is pending for up to `drainLimit`;
// a worker stuck on a disk that no longer answers is then left behind (detached) and its
// results dropped, so closing never hangs on a file.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace library {

class TDurableWriter : public QObject {
    Q_OBJECT
public:
    using Bytes = std::function<QByteArray()>;

    explicit TDurableWriter(std::chrono::milliseconds drainLimit = std::chrono::seconds(2),
                            QObject* parent = nullptr);
    ~TDurableWriter() override;
    TDurableWriter(const TDurableWriter&) = delete;
    TDurableWriter& operator=(const TDurableWriter&) = delete;

    void Submit(const QString& path, Bytes bytes);
    // Waits until every file submitted so far is written; false when the time ran out.
    bool Flush(std::chrono::milliseconds limit);
    // Files written since the start, failures included.
    int WriteCount() const;

signals:
    // A file was written (ok) or failed (why), on the writer's thread.
    void written(const QString& path, bool ok, const QString& why);

private:
    struct Shared;
    static void work(const std::shared_ptr<Shared>& shared);
    void report(const QString& path, const std::optional<QString>& error);
    std::shared_ptr<Shared> m_shared;
    std::chrono::milliseconds m_drainLimit;
};

} // namespace library
