/*
 * Checks the player's fault timers, each driven by explicit millisecond times rather than a clock.
 * A retry delay doubles up to a cap. A stall watch flags a heard deck whose position stops moving.
 * A silence watch reports when silence begins, each retry, and when sound comes back. Each test
 * makes fresh watches and feeds them a scripted series of times and readings.
 */
#include "player/FaultWatch.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using player::TRetryDelay;
using player::TSilenceWatch;
using player::TStallWatch;
using TStep = TSilenceWatch::TStep;

// Each Next doubles the last delay, starting from 1000 ms; 16000 doubled would be 32000, so from
// there it stays at 30000.
TEST(RetryDelay, DoublesUpToThirtySecondsAndStartsOverWhenReset) {
    TRetryDelay delay;
    std::vector<std::int64_t> seen;
    for (int i = 0; i < 8; ++i)
        seen.push_back(delay.Next());
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1'000, 2'000, 4'000, 8'000, 16'000, 30'000, 30'000,
                                               30'000}));
    delay.Reset();
    EXPECT_EQ(delay.Last(), 0);
    EXPECT_EQ(delay.Next(), 1'000);
}

// One position a second, as the slider ticks.
struct Feed {
    std::int64_t at;
    std::uint32_t position;
    bool heard;
    bool stalled;
};

// Stalled comes once, on the tick 3000 ms after the position last changed or the deck was last
// heard again (4000 but not 3999 in the second case), and is false on the ticks after it.
TEST(StallWatch, AHeardDeckStandingStillForThreeSecondsIsStalledOnce) {
    struct Case {
        const char* what;
        std::vector<Feed> feeds;
    };
    const Case cases[] = {
        {"moving", {{0, 0, true, false}, {1000, 1000, true, false}, {5000, 5000, true, false}}},
        {"stands still",
         {{0, 500, true, false},
          {1000, 1500, true, false},
          {2000, 1500, true, false},
          {3999, 1500, true, false},
          {4000, 1500, true, true},
          {5000, 1500, true, false}}},
        {"not heard (paused, muted) never stalls",
         {{0, 500, false, false}, {4000, 500, false, false}, {9000, 500, false, false}}},
        {"heard again counts from then",
         {{0, 500, true, false},
          {2000, 500, false, false},
          {3000, 500, true, false},
          {5500, 500, true, false},
          {6000, 500, true, true}}},
        {"moves again, then stands still again",
         {{0, 500, true, false},
          {3000, 500, true, true},
          {4000, 900, true, false},
          {6900, 900, true, false},
          {7000, 900, true, true}}},
    };
    for (const Case& c : cases) {
        TStallWatch watch;
        for (const Feed& f : c.feeds)
            EXPECT_EQ(watch.Tick(f.at, f.position, f.heard), f.stalled) << c.what << " at " << f.at;
    }
}

TEST(StallWatch, ResetForgetsWhatWasSeen) {
    TStallWatch watch;
    watch.Tick(0, 100, true);
    watch.Reset();
    // After Reset, 3500 is the first sight of position 100, so the stall comes 3000 ms later, at
    // 6500.
    EXPECT_FALSE(watch.Tick(3500, 100, true));
    EXPECT_TRUE(watch.Tick(6500, 100, true));
}

// Ticks every 250 ms, silent until 18000; the retries after the silence begins fall 1000, 2000,
// 4000 and 8000 ms apart.
TEST(SilenceWatch, ActsAfterTwoSecondsThenRetriesWithGrowingDelaysUntilHeard) {
    TSilenceWatch watch;
    std::vector<std::pair<std::int64_t, TStep>> steps;
    for (std::int64_t t = 0; t <= 20'000; t += 250) {
        const TStep step = watch.Tick(t, t >= 18'000);
        if (step != TStep::None)
            steps.emplace_back(t, step);
    }
    EXPECT_EQ(steps, (std::vector<std::pair<std::int64_t, TStep>>{
                         {2'000, TStep::SilenceBegan},
                         {3'000, TStep::Try},
                         {5'000, TStep::Try},
                         {9'000, TStep::Try},
                         {17'000, TStep::Try},
                         {18'000, TStep::MusicBack},
                     }));
    EXPECT_FALSE(watch.Silent());
}

// Sound at 2100 ends the first gap before it reaches 2000 ms; the silence counted again from 3000
// reaches it at 5000.
TEST(SilenceWatch, AShortGapIsNoSilence) {
    TSilenceWatch watch;
    EXPECT_EQ(watch.Tick(0, false), TStep::None);
    EXPECT_EQ(watch.Tick(1'900, false), TStep::None);
    EXPECT_EQ(watch.Tick(2'100, true), TStep::None);
    EXPECT_EQ(watch.Tick(3'000, false), TStep::None);
    EXPECT_EQ(watch.Tick(4'500, false), TStep::None);
    EXPECT_EQ(watch.Tick(5'000, false), TStep::SilenceBegan);
}

} // namespace
