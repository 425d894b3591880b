#include "player/OffThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace player {

bool RunOffThread(std::function<void()> work, std::chrono::milliseconds limit) {
    if (QCoreApplication::instance() == nullptr) {
        work();
        return true;
    }
    QThread* thread = QThread::create(std::move(work));
    // A thread that outlives the wait deletes itself once it ends.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QEventLoop loop;
    bool done = false;
    QObject::connect(thread, &QThread::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    return done;
}

} // namespace player
