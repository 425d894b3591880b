/*
 * Turns a title analysis into the probe's JSON fields: on failure a null "analysis" and the error
 * text; otherwise a nested object with loudness and true peak rounded to hundredths, the duration,
 * the music's start and end (null when none was found), and the gain and start offset the mix
 * rules give at the default target loudness.
 */
#include "AnalysisFields.h"

#include "analysis/MixRules.h"

#include <cmath>

namespace app {
namespace {

// Hundredths of a dB or LU are finer than anyone hears.
double hundredths(double value) {
    // Rounds half away from zero at two decimals, e.g. -14.236 becomes -1423.6, rounds to -1424,
    // then -14.24.
    return std::round(value * 100) / 100;
}

} // namespace

JsonObject analysisFields(const analysis::TAnalysisResult& result) {
    JsonObject line;
    if (!result) {
        return line.addNull("analysis").add("analysis_error", result.Error().text.toStdString());
    }
    const analysis::TTitleAnalysis& title = result.Value();
    JsonObject fields;
    fields.add("loudness_lufs", hundredths(title.loudnessLufs))
        .add("true_peak_dbtp", hundredths(title.truePeakDbtp))
        .add("duration_ms", title.durationMs);
    // Both music bounds are null together when the analysis found no music.
    if (title.music)
        fields.add("music_start_ms", title.music->startMs).add("music_end_ms", title.music->endMs);
    else
        fields.addNull("music_start_ms").addNull("music_end_ms");
    fields.add("gain_db", hundredths(analysis::loudnessGainDb(title, analysis::kDefaultTargetLufs)))
        .add("start_offset_ms", analysis::startOffsetMs(title));
    return line.add("analysis", fields);
}

} // namespace app
