#pragma once
// Threads of long work beside the window (the index load and scan, the folder listings).

#include <sys/resource.h>
#include <unistd.h>

namespace library {

// Lowers the calling thread's priority: when the processors are busy, the window's thread and
// the audio threads go first, and the work takes what they leave. Linux gives each thread its
// own nice value; a thread may always lower its own priority.
inline void yieldToTheWindow() {
    constexpr int kNice = 5;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNice);
}

} // namespace library
