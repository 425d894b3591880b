#pragma once

#include <utility>

namespace base {

// Marks something for the scope of one operation: set(true) now, set(false) on every way out
// of the scope. For a busy flag, an hourglass cursor, controls suspended during a long fill.
template <typename Set>
class [[nodiscard]] TScopedMark {
public:
    explicit TScopedMark(Set set)
        : m_set(std::move(set)) {
        m_set(true);
    }
    ~TScopedMark() { m_set(false); }
    TScopedMark(const TScopedMark&) = delete;
    TScopedMark& operator=(const TScopedMark&) = delete;

private:
    Set m_set;
};

// The mark as a flag: true for the scope.
inline auto ScopedFlag(bool& flag) {
    return TScopedMark([&flag](bool on) { flag = on; });
}

} // namespace base
