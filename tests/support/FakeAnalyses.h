#pragma once

#include "analysis/AnalysisSource.h"

#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace support {

// Analyses scripted by the test: a measure for a path comes back once the test says it is
// ready, and every request is recorded.
class FakeAnalyses : public analysis::IAnalysisSource {
public:
    std::map<QString, analysis::TTitleAnalysis> ready;
    std::vector<std::pair<QString, TUrgency>> requests;

    void Request(const QString& path, TUrgency urgency) override {
        requests.emplace_back(path, urgency);
    }
    std::optional<analysis::TTitleAnalysis> Result(const QString& path) const override {
        const auto found = ready.find(path);
        if (found == ready.end())
            return std::nullopt;
        return found->second;
    }
};

// A title's measure: its loudness and true peak, its length and where its music is heard.
inline analysis::TTitleAnalysis measure(double lufs, double peak, std::int64_t durationMs,
                                        std::int64_t musicStartMs = 0,
                                        std::optional<std::int64_t> musicEndMs = std::nullopt) {
    analysis::TTitleAnalysis a;
    a.loudnessLufs = lufs;
    a.truePeakDbtp = peak;
    a.durationMs = durationMs;
    a.music = analysis::TMusicSpan{musicStartMs, musicEndMs.value_or(durationMs)};
    return a;
}

} // namespace support
