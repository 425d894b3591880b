#pragma once

#include "analysis/LowPriority.h"
#include "analysis/TitleAnalysis.h"

#include <atomic>
#include <string>

namespace analysis {

// Measures a title on a decode of its own: a graph from the file to an application sink,
// running as fast as the decoder goes, with its streaming threads at the analysis nice value.
// Nothing of a deck's graph is touched. Call from a worker thread: Analyse blocks until the
// file is decoded.
class TTitleAnalyser {
public:
    explicit TTitleAnalyser(int niceness = kAnalysisNiceness);
    ~TTitleAnalyser();
    TTitleAnalyser(const TTitleAnalyser&) = delete;
    TTitleAnalyser& operator=(const TTitleAnalyser&) = delete;

    // The file's analysis, or why there is none. Returns soon after cancel becomes true,
    // with a failure. One call at a time per analyser.
    TAnalysisResult Analyse(const std::string& path, const std::atomic<bool>& cancel) const;

private:
    GstTaskPool* m_pool;
};

} // namespace analysis
