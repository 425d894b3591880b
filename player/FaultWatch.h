#pragma once

#include <cstdint>
#include <optional>

namespace player {

// The delays between tries at something that keeps failing (an output that is gone, a
// silence nothing would fill): 1, 2, 4, 8, 16 s, then 30 s for as long as it takes.
class TRetryDelay {
public:
    static constexpr std::int64_t kFirstMs = 1'000;
    static constexpr std::int64_t kLongestMs = 30'000;

    // The delay before the next try, each one twice the last, up to the longest.
    std::int64_t Next();
    // The delay Next gave last; 0 before the first.
    std::int64_t Last() const { return m_last; }
    // It worked: the next failure starts again at the first delay.
    void Reset() { m_last = 0; }
    bool operator==(const TRetryDelay&) const = default;

private:
    std::int64_t m_last = 0;
};

// Whether a deck that is playing and heard still moves. Fed with its position now and then
// (the slider's ticks); a position that stood still for kStallMs while heard is a stall,
// reported once until the deck moves again or is reset.
class TStallWatch {
public:
    static constexpr std::int64_t kStallMs = 3'000;

    // now and position in ms. True once, when the stall is found.
    bool Tick(std::int64_t now, std::uint32_t position, bool heard);
    // A new title, a pause, a fresh graph: what was seen before says nothing any more.
    void Reset();

private:
    std::optional<std::uint32_t> m_position;
    std::int64_t m_since = 0;
    bool m_reported = false;
};

// How long the music has been silent, in automatic mode, and when to try to fill it. Fed
// with whether anything is heard now and then (the watch timer's ticks): a silence of
// kSilenceMs starts the tries, one at once and each next one after a growing delay, until
// something is heard.
class TSilenceWatch {
public:
    static constexpr std::int64_t kSilenceMs = 2'000;

    enum class TStep {
        None,         // nothing to do
        SilenceBegan, // the silence is long enough to act on: note it, and try now
        Try,          // another try is due
        MusicBack,    // something is heard again after a silence that was noted
    };

    TStep Tick(std::int64_t now, bool heard);
    bool Silent() const { return m_noted; }
    // Not watching any more (manual mode, the operator's pause): a later silence starts over.
    void Reset();
    bool operator==(const TSilenceWatch&) const = default;

private:
    std::optional<std::int64_t> m_silentSince;
    std::optional<std::int64_t> m_nextTry;
    bool m_noted = false;
    TRetryDelay m_delay;
};

} // namespace player
