#pragma once

// The rules that turn a title's analysis into what the player does with it: the gain that
// brings it to the target loudness, the point the hand-over counts to, and where it starts.
// Without an analysis every rule gives the player's plain behaviour.

#include "analysis/TitleAnalysis.h"

#include <cstdint>
#include <optional>

namespace analysis {

inline constexpr double kDefaultTargetLufs = -18.0;
// Matching never moves a title by more than this, whatever its measure says.
inline constexpr double kGainLimitDb = 12.0;
// A boosted title's true peak stays at or under this.
inline constexpr double kPeakCeilingDbtp = -1.0;
// A title starts at its first audible block only when the silence before it is longer.
inline constexpr std::int64_t kLeadingSilenceMs = 500;

// The gain in dB that brings the title to the target loudness, within +-kGainLimitDb and
// never lifting its true peak over kPeakCeilingDbtp. A title with no measured loudness
// (silent) gets 0 dB. The limit wins over the ceiling for a peak beyond +11 dBTP, which only
// a broken floating-point file has.
double loudnessGainDb(const TTitleAnalysis& title, double targetLufs);

// Where the hand-over counts to: the end of the last audible block, never past the duration
// the deck reports; the duration itself without an analysis. A title with nothing audible
// ends at once.
std::int64_t musicEndMs(std::int64_t durationMs, const std::optional<TTitleAnalysis>& title);

// Time left to that point from a position, never negative.
std::int64_t timeLeftMs(std::int64_t positionMs, std::int64_t durationMs,
                        const std::optional<TTitleAnalysis>& title);

// Where the title starts when it comes in: its first audible block when more than
// kLeadingSilenceMs of silence precede it, else 0.
std::int64_t startOffsetMs(const std::optional<TTitleAnalysis>& title);

} // namespace analysis
