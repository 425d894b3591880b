/*
 * Pure functions over an optional analysis; nothing is kept between calls.
 */
#include "analysis/MixRules.h"

#include <algorithm>
#include <cmath>

namespace analysis {

// Example: at -10 LUFS with target -18, the gain is -8 dB. A title at -30 LUFS with peak -6 dBTP
// wants +12, but the ceiling allows -1 - (-6) = +5, so it gets +5.
double loudnessGainDb(const TTitleAnalysis& title, double targetLufs) {
    if (!std::isfinite(title.loudnessLufs) || !std::isfinite(targetLufs))
        return 0.0;
    double gain = targetLufs - title.loudnessLufs;
    // A silent title's peak sets no ceiling; an infinite one (a broken float file) the lowest.
    if (!std::isnan(title.truePeakDbtp))
        gain = std::min(gain, kPeakCeilingDbtp - title.truePeakDbtp);
    return std::clamp(gain, -kGainLimitDb, kGainLimitDb);
}

std::int64_t musicEndMs(std::int64_t durationMs, const std::optional<TTitleAnalysis>& title) {
    if (!title)
        return durationMs;
    if (!title->music)
        return 0;
    // A negative duration counts as 0, so the end is clamped into [0, duration].
    return std::clamp<std::int64_t>(title->music->endMs, 0, std::max<std::int64_t>(durationMs, 0));
}

std::int64_t timeLeftMs(std::int64_t positionMs, std::int64_t durationMs,
                        const std::optional<TTitleAnalysis>& title) {
    return std::max<std::int64_t>(musicEndMs(durationMs, title) - positionMs, 0);
}

std::int64_t startOffsetMs(const std::optional<TTitleAnalysis>& title) {
    // A start at 500 ms gives 0; one at 501 ms gives 501.
    if (!title || !title->music || title->music->startMs <= kLeadingSilenceMs)
        return 0;
    return title->music->startMs;
}

} // namespace analysis
