#pragma once
// Short work that may block on the file system (a file on a slow share), done away from the
// window's thread while that thread goes on handling its events.

#include <chrono>
#include <functional>

class QObject;

namespace player {

// Starts `work` on a thread of its own; once it has returned, `done` runs on the thread of
// `context`, unless `context` is gone by then. The thread deletes itself when it ends.
void StartOffThread(std::function<void()> work, const QObject* context, std::function<void()> done);

// Runs `work` on a thread of its own and handles the calling thread's events until it returns,
// `limit` at most. False when it did not return in time: it then runs on to its end unwaited,
// so it must own (or share) everything it touches. Callers guard against their own re-entry,
// as for any nested event loop. Without a Qt application, `work` runs in place. UI thread.
bool RunOffThread(std::function<void()> work, std::chrono::milliseconds limit);

} // namespace player
