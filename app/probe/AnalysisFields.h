#pragma once

#include "JsonObject.h"
#include "analysis/TitleAnalysis.h"

namespace app {

// The analysis of a file as the player would use it: its measures, and the gain, hand-over
// point and start the rules give at the default target loudness. A failed analysis gives
// "analysis": null and why.
JsonObject analysisFields(const analysis::TAnalysisResult& result);

} // namespace app
