#include "analysis/AnalysisCache.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>

namespace analysis {
namespace {

// Raised whenever a row's meaning changes; a database of another layout is emptied.
constexpr int kLayout = 1;

// Row layout: loudness and peak are NULL for levels that were not finite, and music_start and
// music_end are NULL when no block was audible. Store's INSERT names no columns, so it depends on
// exactly this column order.
constexpr const char* kCreate = "CREATE TABLE titles ("
                                " path TEXT PRIMARY KEY,"
                                " size INTEGER NOT NULL,"
                                " modified INTEGER NOT NULL,"
                                " loudness REAL,"
                                " peak REAL,"
                                " duration INTEGER NOT NULL,"
                                " music_start INTEGER,"
                                " music_end INTEGER)";

struct StatementRelease {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementRelease>;

// Returns an empty handle when preparing fails, since s then stays null; callers test it and read
// sqlite3_errcode for the reason.
Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return Statement(s);
}

// Extended result codes carry the primary code in their low byte, so SQLITE_IOERR_READ (266) masks
// to SQLITE_IOERR (10). Busy and locked codes are not in the list, so a database another
// connection holds is left in place.
bool isDamage(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR ||
           primary == SQLITE_SCHEMA || primary == SQLITE_ERROR;
}

// The one integer a query returns, none when it fails.
std::optional<std::int64_t> queryInteger(sqlite3* db, const char* sql) {
    Statement s = prepare(db, sql);
    if (!s || sqlite3_step(s.get()) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(s.get(), 0);
}

// quick_check answers with a single row reading exactly "ok" when it finds nothing wrong; any
// other first row, or no row at all, counts as unhealthy.
bool healthy(sqlite3* db) {
    Statement s = prepare(db, "PRAGMA quick_check");
    if (!s || sqlite3_step(s.get()) != SQLITE_ROW)
        return false;
    const auto* verdict = sqlite3_column_text(s.get(), 0);
    return verdict && std::string(reinterpret_cast<const char*>(verdict)) == "ok";
}

bool execute(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// An empty table of this layout in place of whatever the database held.
bool makeLayout(sqlite3* db) {
    // Short-circuits: if dropping or creating the table fails, user_version is not set and open
    // reports failure.
    return execute(db, "DROP TABLE IF EXISTS titles") && execute(db, kCreate) &&
           execute(db, "PRAGMA user_version = " + std::to_string(kLayout));
}

// Removes the database together with the journal and WAL companions SQLite may leave beside it, so
// a fresh open cannot pick up pages of the old one; names that do not exist are ignored.
void removeDatabaseFiles(const std::string& file) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(file + suffix, ignored);
}

// A non-finite level becomes NULL, which columnLevel reads back as kSilentLevel.
void bindLevel(sqlite3_stmt* s, int index, double level) {
    if (std::isfinite(level))
        sqlite3_bind_double(s, index, level);
    else
        sqlite3_bind_null(s, index);
}

double columnLevel(sqlite3_stmt* s, int index) {
    return sqlite3_column_type(s, index) == SQLITE_NULL ? kSilentLevel
                                                        : sqlite3_column_double(s, index);
}

} // namespace

// Only regular files get a stamp; directories, devices and missing paths give none. The time is
// seconds times 10^9 plus nanoseconds, so 1 s and 250 ns become 1000000250.
std::optional<TFileStamp> fileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return TFileStamp{static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                          st.st_mtim.tv_nsec};
}

// Opens at most twice: a database that fails to open is closed, its files are deleted and a new
// one is tried; if that fails too, the cache runs without a database.
TAnalysisCache::TAnalysisCache(std::string databaseFile)
    : m_file(std::move(databaseFile)) {
    if (!open()) {
        // Whatever is there cannot serve: start from nothing, once.
        close();
        removeDatabaseFiles(m_file);
        if (!open())
            close();
    }
}

TAnalysisCache::~TAnalysisCache() {
    close();
}

// sqlite3_open_v2 hands back a connection even when it fails, which is why every false return here
// is followed by close. The busy timeout lets a statement wait up to one second for another
// connection's lock before it fails.
bool TAnalysisCache::open() {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(m_file).parent_path(), ignored);
    if (sqlite3_open_v2(m_file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(m_db, 1000);
    if (!healthy(m_db))
        return false;
    const auto layout = queryInteger(m_db, "PRAGMA user_version");
    if (!layout)
        return false;
    // A database with another user_version, including a brand-new one at 0, has its table replaced
    // by an empty one of this layout.
    return *layout == kLayout || makeLayout(m_db);
}

// sqlite3_close_v2 accepts a null handle, so close may safely run again after an earlier close.
void TAnalysisCache::close() {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// A failure that is not damage, such as a busy database, leaves the connection as it is; damage
// costs every stored analysis.
void TAnalysisCache::recover(int code) {
    if (!isDamage(code))
        return;
    close();
    removeDatabaseFiles(m_file);
    if (!open())
        close();
}

std::optional<TTitleAnalysis> TAnalysisCache::Find(const std::string& path,
                                                   const TFileStamp& stamp) {
    if (!m_db)
        return std::nullopt;
    Statement s = prepare(m_db, "SELECT loudness, peak, duration, music_start, music_end"
                                " FROM titles WHERE path = ?1 AND size = ?2 AND modified = ?3");
    if (!s) {
        recover(sqlite3_errcode(m_db));
        return std::nullopt;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The length is passed explicitly, so
    // the whole encoded path is compared.
    sqlite3_bind_text(s.get(), 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s.get(), 2, stamp.size);
    sqlite3_bind_int64(s.get(), 3, stamp.modifiedNs);
    const int step = sqlite3_step(s.get());
    // SQLITE_DONE with no row is an ordinary miss, including when the file changed after it was
    // stored; only other codes go to recover.
    if (step != SQLITE_ROW) {
        if (step != SQLITE_DONE) {
            // The statement is finalized before recover closes the connection; otherwise close_v2
            // would leave the connection alive until the statement went.
            s.reset();
            recover(step);
        }
        return std::nullopt;
    }
    TTitleAnalysis found;
    found.loudnessLufs = columnLevel(s.get(), 0);
    found.truePeakDbtp = columnLevel(s.get(), 1);
    found.durationMs = sqlite3_column_int64(s.get(), 2);
    // Both music columns are written together, so a non-NULL start means the end is present too.
    if (sqlite3_column_type(s.get(), 3) != SQLITE_NULL)
        found.music =
            TMusicSpan{sqlite3_column_int64(s.get(), 3), sqlite3_column_int64(s.get(), 4)};
    return found;
}

void TAnalysisCache::Store(const std::string& path, const TFileStamp& stamp,
                           const TTitleAnalysis& analysis) {
    // Two attempts at most. After damage, recover rebuilds an empty database and the insert is
    // tried once more on it. A failure that is not damage simply retries on the same connection.
    // With no database, the loop never runs.
    for (int attempt = 0; attempt < 2 && m_db; ++attempt) {
        Statement s = prepare(m_db, "INSERT OR REPLACE INTO titles"
                                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        int code = s ? SQLITE_OK : sqlite3_errcode(m_db);
        if (s) {
            sqlite3_bind_text(s.get(), 1, path.data(), static_cast<int>(path.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(s.get(), 2, stamp.size);
            sqlite3_bind_int64(s.get(), 3, stamp.modifiedNs);
            bindLevel(s.get(), 4, analysis.loudnessLufs);
            bindLevel(s.get(), 5, analysis.truePeakDbtp);
            sqlite3_bind_int64(s.get(), 6, analysis.durationMs);
            // Without a music span, parameters 7 and 8 stay unbound, and SQLite stores unbound
            // parameters as NULL.
            if (analysis.music) {
                sqlite3_bind_int64(s.get(), 7, analysis.music->startMs);
                sqlite3_bind_int64(s.get(), 8, analysis.music->endMs);
            }
            code = sqlite3_step(s.get());
            if (code == SQLITE_DONE)
                return;
        }
        s.reset();
        recover(code);
    }
}

} // namespace analysis
