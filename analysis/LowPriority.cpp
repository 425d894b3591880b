#include "analysis/LowPriority.h"

#include <new>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace analysis {

void lowerThreadPriority(int niceness) {
    // Linux keeps a nice value per thread; the thread id names this one alone.
    const auto self = static_cast<id_t>(::gettid());
    if (::getpriority(PRIO_PROCESS, self) < niceness)
        ::setpriority(PRIO_PROCESS, self, niceness);
}

} // namespace analysis

extern "C" {

struct TuvalLowTaskPool {
    GstTaskPool parent;
    int niceness;
};

struct TuvalLowTaskPoolClass {
    GstTaskPoolClass parent_class;
};

G_DEFINE_TYPE(TuvalLowTaskPool, tuval_low_task_pool, GST_TYPE_TASK_POOL)

// The default pool makes its shared thread pool here; these tasks need none.
static void tuval_low_task_pool_prepare(GstTaskPool*, GError**) {}
static void tuval_low_task_pool_cleanup(GstTaskPool*) {}

// Any thread that starts a graph's task. The handle is the task's own thread.
static gpointer tuval_low_task_pool_push(GstTaskPool* pool, GstTaskPoolFunction func, gpointer data,
                                         GError** error) {
    const int niceness = reinterpret_cast<TuvalLowTaskPool*>(pool)->niceness;
    try {
        return new std::thread([func, data, niceness] {
            analysis::lowerThreadPriority(niceness);
            func(data);
        });
    } catch (...) {
        g_set_error(error, GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "no thread for an analysis task");
        return nullptr;
    }
}

static void tuval_low_task_pool_join(GstTaskPool*, gpointer id) {
    auto* thread = static_cast<std::thread*>(id);
    if (thread->joinable())
        thread->join();
    delete thread;
}

static void tuval_low_task_pool_dispose_handle(GstTaskPool*, gpointer id) {
    auto* thread = static_cast<std::thread*>(id);
    if (thread->joinable())
        thread->detach();
    delete thread;
}

static void tuval_low_task_pool_class_init(TuvalLowTaskPoolClass* klass) {
    GstTaskPoolClass* pool = GST_TASK_POOL_CLASS(klass);
    pool->prepare = tuval_low_task_pool_prepare;
    pool->cleanup = tuval_low_task_pool_cleanup;
    pool->push = tuval_low_task_pool_push;
    pool->join = tuval_low_task_pool_join;
    pool->dispose_handle = tuval_low_task_pool_dispose_handle;
}

static void tuval_low_task_pool_init(TuvalLowTaskPool* self) {
    self->niceness = analysis::kAnalysisNiceness;
}

} // extern "C"

namespace analysis {

GstTaskPool* newLowPriorityTaskPool(int niceness) {
    auto* pool =
        static_cast<TuvalLowTaskPool*>(g_object_new(tuval_low_task_pool_get_type(), nullptr));
    pool->niceness = niceness;
    // A pool is a floating GstObject; the caller holds it from here.
    gst_object_ref_sink(pool);
    return GST_TASK_POOL(pool);
}

} // namespace analysis
