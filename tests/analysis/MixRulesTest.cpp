// The rules from a title's analysis to the gain, the hand-over point and the start.

#include "analysis/MixRules.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using analysis::TMusicSpan;
using analysis::TTitleAnalysis;

// Used for the cases of silent, unmeasured and unbounded values.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 200 s title with music over its whole length, so only the two levels vary.
TTitleAnalysis measured(double lufs, double peak) {
    TTitleAnalysis t;
    t.loudnessLufs = lufs;
    t.truePeakDbtp = peak;
    t.durationMs = 200'000;
    t.music = TMusicSpan{0, 200'000};
    return t;
}

// The levels are fixed, so only the span and the duration vary.
TTitleAnalysis spanning(std::int64_t start, std::int64_t end, std::int64_t duration) {
    TTitleAnalysis t = measured(-18, -3);
    t.durationMs = duration;
    t.music = TMusicSpan{start, end};
    return t;
}

struct GainCase {
    const char* what;
    double lufs;
    double peak;
    double target;
    double gain;
};

// The table implies gain = target − loudness, capped so that peak + gain stays at or below a
// ceiling of -1 dBTP, then held within ±12. For example, -26 wants +8, but peak -4 allows +3. Peak
// -0.5 gets -0.5. Non-finite loudness or target gives 0, an unknown peak adds no cap, and an
// infinite peak gives -12.
TEST(LoudnessGain, FromTheTableOfCases) {
    const GainCase cases[] = {
        {"at the target", -18, -3, -18, 0},
        {"loud title lowered", -8.5, -0.1, -18, -9.5},
        {"quiet title lifted", -24, -10, -18, 6},
        {"other target", -20, -12, -14, 6},
        {"lift stopped by the peak ceiling", -26, -4, -18, 3},
        {"lift refused when already over the ceiling", -24, -0.5, -18, -0.5},
        {"peak ceiling exactly reached", -22, -5, -18, 4},
        {"lift held at the limit", -40, -30, -18, 12},
        {"cut held at the limit", 0, -1, -18, -12},
        {"float file far over full scale: the limit wins", -30, 14, -18, -12},
        {"silent title", -kInf, -kInf, -18, 0},
        {"unmeasured loudness", kNaN, -3, -18, 0},
        {"no peak known", -24, -kInf, -18, 6},
        {"unmeasured peak", -24, kNaN, -18, 6},
        {"infinite peak", -24, kInf, -18, -12},
        {"no target", -24, -3, kNaN, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(analysis::loudnessGainDb(measured(c.lufs, c.peak), c.target), c.gain, 1e-9)
            << c.what;
}

// A sweep over the grid checks the ±12 limit and the ceiling for every pair.
TEST(LoudnessGain, NeverLiftsTheTruePeakOverTheCeiling) {
    for (double lufs = -60; lufs <= 0; lufs += 0.7)
        for (double peak = -40; peak <= 0; peak += 0.9) {
            const double gain = analysis::loudnessGainDb(measured(lufs, peak), -18);
            EXPECT_LE(gain, 12.0);
            EXPECT_GE(gain, -12.0);
            EXPECT_LE(peak + gain, analysis::kPeakCeilingDbtp + 1e-9) << lufs << " " << peak;
        }
}

struct EndCase {
    const char* what;
    std::optional<TTitleAnalysis> title;
    std::int64_t duration;
    std::int64_t position;
    std::int64_t end;
    std::int64_t left;
};

// The end is the span's end clamped to the reported duration (181000 becomes 180500). Without an
// analysis the end is the duration, and with nothing audible it is 0. Time left is the end minus
// the position, never below 0.
TEST(MixPoint, TimeLeftCountsToTheLastAudibleBlock) {
    TTitleAnalysis silent = measured(-kInf, -kInf);
    silent.music.reset();
    const EndCase cases[] = {
        {"no analysis: end of the file", std::nullopt, 180'000, 150'000, 180'000, 30'000},
        {"12 s silent tail", spanning(0, 168'000, 180'000), 180'000, 150'000, 168'000, 18'000},
        {"music to the end", spanning(0, 180'000, 180'000), 180'000, 170'000, 180'000, 10'000},
        {"past the last block", spanning(0, 168'000, 180'000), 180'000, 170'000, 168'000, 0},
        {"deck reports a shorter duration", spanning(0, 181'000, 181'000), 180'500, 0, 180'500,
         180'500},
        {"nothing audible hands over at once", silent, 60'000, 1'000, 0, 0},
        {"position past the file end", std::nullopt, 60'000, 61'000, 60'000, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(analysis::musicEndMs(c.duration, c.title), c.end) << c.what;
        EXPECT_EQ(analysis::timeLeftMs(c.position, c.duration, c.title), c.left) << c.what;
    }
}

// An offset is given only when the music starts after 500 ms: 500 gives 0 and 600 gives 600.
TEST(MixPoint, StartsAtTheFirstAudibleBlockAfterMoreThanHalfASecond) {
    TTitleAnalysis silent = measured(-kInf, -kInf);
    silent.music.reset();
    const struct {
        std::optional<TTitleAnalysis> title;
        std::int64_t offset;
    } cases[] = {
        {std::nullopt, 0},
        {silent, 0},
        {spanning(0, 100'000, 100'000), 0},
        {spanning(400, 100'000, 100'000), 0},
        {spanning(500, 100'000, 100'000), 0},
        {spanning(600, 100'000, 100'000), 600},
        {spanning(3'200, 100'000, 100'000), 3'200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analysis::startOffsetMs(c.title), c.offset)
            << (c.title && c.title->music ? c.title->music->startMs : -1);
}

} // namespace
