// The analysis cache on disk: found again only for the same file, kept across a restart,
// rebuilt when damaged, and never in the way when it cannot be kept at all.

#include "analysis/AnalysisCache.h"

#include "support/Encoders.h"

#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using analysis::TAnalysisCache;
using analysis::TFileStamp;
using analysis::TMusicSpan;
using analysis::TTitleAnalysis;

// A title with a music span, compared after a round trip through the cache.
TTitleAnalysis song() {
    return {-13.5, -0.8, 201'337, TMusicSpan{1'200, 189'000}};
}

// A title with no music span, so an empty optional is stored and read back too.
TTitleAnalysis silence() {
    return {analysis::kSilentLevel, analysis::kSilentLevel, 5'000, std::nullopt};
}

class AnalysisCacheTest : public ::testing::Test {
protected:
    // The default path sits in a subfolder that does not exist yet, so the cache has to create it
    // before Available can be true.
    std::string file(const char* name = "cache/analysis.sqlite") const {
        return m_dir.filePath(QString::fromUtf8(name)).toStdString();
    }
    QTemporaryDir m_dir;
};

// An arbitrary size and a nanosecond modification time too large for 32 bits; the misses below
// change one part by one unit.
constexpr TFileStamp kStamp{4'000'123, 1'700'000'000'123'456'789};

TEST_F(AnalysisCacheTest, FindsWhatWasStoredForTheSameFileOnly) {
    TAnalysisCache cache(file());
    ASSERT_TRUE(cache.Available());
    cache.Store("/music/a.mp3", kStamp, song());
    cache.Store("/music/silent.wav", kStamp, silence());
    EXPECT_EQ(cache.Find("/music/a.mp3", kStamp), song());
    EXPECT_EQ(cache.Find("/music/silent.wav", kStamp), silence());
    // A lookup hits only when path, size and time all match, and the path is compared with its
    // case kept.
    const struct {
        const char* what;
        const char* path;
        TFileStamp stamp;
    } misses[] = {
        {"other path", "/music/b.mp3", kStamp},
        {"other size", "/music/a.mp3", {kStamp.size + 1, kStamp.modifiedNs}},
        {"other time", "/music/a.mp3", {kStamp.size, kStamp.modifiedNs + 1}},
        {"path differing in case", "/music/A.mp3", kStamp},
    };
    for (const auto& m : misses)
        EXPECT_FALSE(cache.Find(m.path, m.stamp)) << m.what;
}

// One row per path: storing a new stamp makes the old stamp miss.
TEST_F(AnalysisCacheTest, AChangedFileReplacesItsRow) {
    TAnalysisCache cache(file());
    cache.Store("/music/a.mp3", kStamp, song());
    const TFileStamp edited{kStamp.size - 10, kStamp.modifiedNs + 5'000'000'000};
    TTitleAnalysis louder = song();
    louder.loudnessLufs = -9.0;
    cache.Store("/music/a.mp3", edited, louder);
    EXPECT_FALSE(cache.Find("/music/a.mp3", kStamp));
    EXPECT_EQ(cache.Find("/music/a.mp3", edited), louder);
}

TEST_F(AnalysisCacheTest, KeptAcrossARestart) {
    // Each temporary is destroyed at the end of its statement, so the second cache reads what the
    // first left on disk. The path has non-ASCII letters and a space.
    TAnalysisCache(file()).Store("/music/ü é.mp3", kStamp, song());
    EXPECT_EQ(TAnalysisCache(file()).Find("/music/ü é.mp3", kStamp), song());
}

TEST_F(AnalysisCacheTest, ADamagedFileIsRebuilt) {
    // Three kinds of damage: 5000 filler bytes, an empty file, and a file holding only the start
    // of the SQLite header. Each round first writes a real database, so the damage replaces one.
    const std::vector<std::vector<std::uint8_t>> damages = {
        std::vector<std::uint8_t>(5000, 0x5a),
        {},
        std::vector<std::uint8_t>{'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't'},
    };
    for (std::size_t k = 0; k < damages.size(); ++k) {
        TAnalysisCache(file()).Store("/music/a.mp3", kStamp, song());
        support::writeFile(file(), damages[k]);
        TAnalysisCache cache(file());
        EXPECT_TRUE(cache.Available()) << k;
        EXPECT_FALSE(cache.Find("/music/a.mp3", kStamp)) << k;
        cache.Store("/music/b.mp3", kStamp, song());
        EXPECT_EQ(cache.Find("/music/b.mp3", kStamp), song()) << k;
    }
}

TEST_F(AnalysisCacheTest, DamageWhileOpenIsRebuiltOnTheNextUse) {
    TAnalysisCache cache(file());
    cache.Store("/music/a.mp3", kStamp, song());
    // The file is overwritten while the cache holds it open; the next Find misses, Store rebuilds,
    // and a new instance finds the rebuilt row on disk.
    support::writeFile(file(), std::vector<std::uint8_t>(8192, 0xA5));
    EXPECT_FALSE(cache.Find("/music/a.mp3", kStamp));
    cache.Store("/music/b.mp3", kStamp, song());
    EXPECT_EQ(cache.Find("/music/b.mp3", kStamp), song());
    EXPECT_EQ(TAnalysisCache(file()).Find("/music/b.mp3", kStamp), song());
}

TEST_F(AnalysisCacheTest, ADatabaseOfAnotherLayoutIsEmptied) {
    // sqlite3_open does not create folders, hence the directories. The table and user_version of
    // another layout must not be read as a cache, so the old row is dropped and the file reused.
    std::filesystem::create_directories(std::filesystem::path(file()).parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE titles (path TEXT, gain REAL);"
                           "INSERT INTO titles VALUES ('/music/a.mp3', 3.0);"
                           "PRAGMA user_version = 77;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    TAnalysisCache cache(file());
    ASSERT_TRUE(cache.Available());
    EXPECT_FALSE(cache.Find("/music/a.mp3", kStamp));
    cache.Store("/music/a.mp3", kStamp, song());
    EXPECT_EQ(cache.Find("/music/a.mp3", kStamp), song());
}

TEST_F(AnalysisCacheTest, NoPlaceForADatabaseForgetsQuietly) {
    // A plain file named blocker stands where the folder should be, so no database can be created;
    // Store and Find then do nothing and miss without failing.
    support::writeFile(file("blocker"), {1, 2, 3});
    TAnalysisCache cache(file("blocker/analysis.sqlite"));
    EXPECT_FALSE(cache.Available());
    cache.Store("/music/a.mp3", kStamp, song());
    EXPECT_FALSE(cache.Find("/music/a.mp3", kStamp));
}

TEST_F(AnalysisCacheTest, FileStampFollowsSizeAndModificationTime) {
    const std::string path = file("title.wav");
    // A missing file has no stamp.
    EXPECT_FALSE(analysis::fileStamp(path));
    support::writeFile(path, std::vector<std::uint8_t>(1234, 7));
    const auto first = analysis::fileStamp(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 1234);
    // Moving the time 3 s later shifts modifiedNs by exactly 3,000,000,000, so the stamp is in
    // nanoseconds, and the size stays the same.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                               std::chrono::seconds(3));
    const auto touched = analysis::fileStamp(path);
    ASSERT_TRUE(touched);
    EXPECT_EQ(touched->size, 1234);
    EXPECT_EQ(touched->modifiedNs - first->modifiedNs, 3'000'000'000);
    // A folder gets no stamp.
    EXPECT_FALSE(analysis::fileStamp(m_dir.path().toStdString())) << "a folder";
}

} // namespace
