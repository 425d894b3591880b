#pragma once

#include <QtGlobal>
#include <exception>
#include <utility>

namespace base {

// Runs the work of a handler that the event loop calls (slot, timer, event override, bus
// drain, connected lambda). Qt's event dispatch cannot be unwound by an exception, so what
// the work throws stops here and is logged. True when the work completed. Out of memory is
// not recovered from, as in Qt itself.
template <typename Work>
bool guarded(const char* where, Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const std::exception& e) {
        qCritical("%s: %s", where, e.what());
    } catch (...) {
        qCritical("%s: unknown exception", where);
    }
    return false;
}

} // namespace base
