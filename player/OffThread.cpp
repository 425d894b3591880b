/*
 * Runs work on a new QThread. StartOffThread calls done on context's thread once the work ends,
 * then deletes the thread. RunOffThread waits in a nested event loop for at most limit and returns
 * whether the work finished. On a timeout the thread keeps running, and its callback is
 * disconnected along with the destroyed loop.
 */
#include "player/OffThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace player {

void StartOffThread(std::function<void()> work, const QObject* context,
                    std::function<void()> done) {
    QThread* thread = QThread::create(std::move(work));
    QObject::connect(thread, &QThread::finished, context, std::move(done));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

bool RunOffThread(std::function<void()> work, std::chrono::milliseconds limit) {
    // With no application there is no event loop to wait in, so the work runs on the caller's
    // thread and the call reports true.
    if (QCoreApplication::instance() == nullptr) {
        work();
        return true;
    }
    QEventLoop loop;
    bool done = false;
    StartOffThread(std::move(work), &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return done;
}

} // namespace player
