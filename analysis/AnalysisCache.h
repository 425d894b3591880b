#pragma once

#include "analysis/TitleAnalysis.h"

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

namespace analysis {

// What tells one version of a file from another without reading it.
struct TFileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // modification time, nanoseconds since the epoch

    bool operator==(const TFileStamp&) const = default;
};

// The stamp of a file as it is now; none when it cannot be read.
std::optional<TFileStamp> fileStamp(const std::string& path);

// Analyses kept in an SQLite database, one row per path, found again only while the file
// keeps the size and modification time it had when it was analysed. The cache is a help,
// never a need: a database that cannot be read is deleted and made anew, and when none can
// be made every lookup misses and every store is dropped. One thread at a time.
class TAnalysisCache {
public:
    explicit TAnalysisCache(std::string databaseFile);
    ~TAnalysisCache();
    TAnalysisCache(const TAnalysisCache&) = delete;
    TAnalysisCache& operator=(const TAnalysisCache&) = delete;

    std::optional<TTitleAnalysis> Find(const std::string& path, const TFileStamp& stamp);
    void Store(const std::string& path, const TFileStamp& stamp, const TTitleAnalysis& analysis);
    // False while no database is open: the cache then forgets everything.
    bool Available() const { return m_db != nullptr; }

private:
    bool open();
    void close();
    // After a failed statement: a damaged database is replaced by an empty one.
    void recover(int code);

    std::string m_file;
    sqlite3* m_db = nullptr;
};

} // namespace analysis
