/*
 * Implements the retry backoff and the two watches fed by periodic ticks. TRetryDelay doubles from
 * 1 s up to a 30 s cap. TStallWatch flags a position unchanged for 3 s while heard. TSilenceWatch
 * notes a 2 s silence, then asks for tries spaced by its backoff until sound returns.
 */
#include "player/FaultWatch.h"

#include <algorithm>
#include <utility>

namespace player {

std::int64_t TRetryDelay::Next() {
    // After 16000 comes 32000, capped to 30000.
    m_last = m_last == 0 ? kFirstMs : std::min(m_last * 2, kLongestMs);
    return m_last;
}

bool TStallWatch::Tick(std::int64_t now, std::uint32_t position, bool heard) {
    // A first tick, an unheard tick or a moved position restarts the stall clock.
    if (!heard || !m_position || *m_position != position) {
        m_position = heard ? std::optional<std::uint32_t>(position) : std::nullopt;
        m_since = now;
        m_reported = false;
        return false;
    }
    if (m_reported || now - m_since < kStallMs)
        return false;
    m_reported = true;
    return true;
}

void TStallWatch::Reset() {
    m_position.reset();
    m_reported = false;
}

TSilenceWatch::TStep TSilenceWatch::Tick(std::int64_t now, bool heard) {
    if (heard) {
        m_silentSince.reset();
        m_nextTry.reset();
        m_delay.Reset();
        // Only a noted silence reports MusicBack; a shorter gap gives None.
        return std::exchange(m_noted, false) ? TStep::MusicBack : TStep::None;
    }
    if (!m_silentSince)
        m_silentSince = now;
    if (!m_noted) {
        if (now - *m_silentSince < kSilenceMs)
            return TStep::None;
        m_noted = true;
        // Silent from 0: a tick at 2000 gives SilenceBegan with the next try at 3000. A tick at
        // 3000 gives Try, with the next at 5000.
        m_nextTry = now + m_delay.Next();
        return TStep::SilenceBegan;
    }
    if (now < *m_nextTry)
        return TStep::None;
    m_nextTry = now + m_delay.Next();
    return TStep::Try;
}

void TSilenceWatch::Reset() {
    m_silentSince.reset();
    m_nextTry.reset();
    m_noted = false;
    m_delay.Reset();
}

} // namespace player
