#pragma once

#include "analysis/TitleAnalysis.h"

#include <QString>
#include <optional>

namespace analysis {

// Where the player gets the analyses of its titles: it asks for a path and later reads what
// has come back, never waiting for it. The service answers in the program; tests give their
// own. UI thread.
class IAnalysisSource {
public:
    // Now goes before every waiting request (the title just cued); Ahead waits its turn (the
    // title after it).
    enum class TUrgency { Now, Ahead };

    virtual ~IAnalysisSource() = default;
    // Asks for the analysis of a file.
    virtual void Request(const QString& path, TUrgency urgency) = 0;
    // The analysis that has come back for the path; none before it has, or when it failed.
    virtual std::optional<TTitleAnalysis> Result(const QString& path) const = 0;
};

} // namespace analysis
