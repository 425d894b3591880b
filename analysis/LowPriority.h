#pragma once

#include <gst/gst.h>

namespace analysis {

// How far analysis work stands back for the decks and the window: the nice value of every
// thread it runs on (0 normal, 19 the lowest).
inline constexpr int kAnalysisNiceness = 19;

// Gives the calling thread, and no other thread of the process, the nice value. A value
// lower than the thread's current one needs a privilege and is left as it is.
void lowerThreadPriority(int niceness);

// A GStreamer task pool whose tasks each run on a thread of their own at the nice value.
// A graph's streaming threads come from a pool that every graph of the process shares, so
// lowering one of them would slow whichever deck's graph gets that thread next; these
// threads end with their task. The caller owns the returned reference.
GstTaskPool* newLowPriorityTaskPool(int niceness);

} // namespace analysis
