#pragma once

#include "base/Result.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace analysis {

// A level that nothing reached: the loudness of a silent title, the peak of an empty one.
inline constexpr double kSilentLevel = -std::numeric_limits<double>::infinity();

// Where the music is heard in a title: from the start of its first audible 100-ms block to
// the end of its last one, in milliseconds from the start of the file.
struct TMusicSpan {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;

    bool operator==(const TMusicSpan&) const = default;
};

// What the analysis of one title measured.
struct TTitleAnalysis {
    double loudnessLufs = kSilentLevel; // integrated loudness, EBU R128 gating
    double truePeakDbtp = kSilentLevel; // highest true peak of any channel
    std::int64_t durationMs = 0;        // decoded length
    std::optional<TMusicSpan> music;    // none when no block is audible

    bool operator==(const TTitleAnalysis&) const = default;
};

// The analysis of a title, or why there is none.
using TAnalysisResult = base::TResult<TTitleAnalysis>;

} // namespace analysis
