/*
 * Tests `TPlaylistSlide`, a panel that moves in `kStep` steps between a hidden top just above its
 * area and `kShownTop`. Nothing moves unless the caller ticks: `Toggle`, `StartUp` or `StartDown`
 * start one of two timers, `MonteTick` moves the panel up, and `DescendreTick` moves it down.
 */
#include "library/PlaylistSlide.h"

#include <gtest/gtest.h>

using library::TPlaylistSlide;
using Motion = TPlaylistSlide::TMotion;

namespace {

// Runs whichever timer the slide asks for until it rests; the number of ticks.
int runToRest(TPlaylistSlide& slide) {
    int ticks = 0;
    // The 100-tick cap ends the loop even if the slide never comes to rest.
    while (slide.Motion() != Motion::None && ticks < 100) {
        if (slide.MonteRunning())
            slide.MonteTick();
        else
            slide.DescendreTick();
        ++ticks;
    }
    return ticks;
}

TEST(PlaylistSlide, StartsHiddenAboveItsAreaForAnyHeight) {
    for (int height : {0, 1, 154, 155, 156, 200, 309, 310, 700}) {
        TPlaylistSlide slide(height);
        EXPECT_TRUE(slide.Hidden()) << height;
        // Hidden means the top lies above `-height`, but by less than one `kStep`.
        EXPECT_LT(slide.Top(), -height);
        EXPECT_GE(slide.Top() + TPlaylistSlide::kStep, -height) << "one step too far";
        EXPECT_EQ(slide.Motion(), Motion::None);
    }
}

TEST(PlaylistSlide, ShowThenHideEndsExactlyAtEachPosition) {
    for (int height : {154, 155, 250, 480}) {
        TPlaylistSlide slide(height);
        const int hiddenTop = slide.Top();
        slide.Toggle();
        EXPECT_TRUE(slide.DescendreRunning());
        runToRest(slide);
        EXPECT_TRUE(slide.Shown()) << height << " top " << slide.Top();
        slide.Toggle();
        EXPECT_TRUE(slide.MonteRunning());
        runToRest(slide);
        EXPECT_TRUE(slide.Hidden());
        EXPECT_EQ(slide.Top(), hiddenTop);
    }
}

TEST(PlaylistSlide, ToggleMidSlideReversesBothWays) {
    TPlaylistSlide slide(480);
    slide.Toggle();
    // For a height of 480, one tick leaves the panel between its two positions.
    slide.DescendreTick();
    ASSERT_FALSE(slide.Shown());
    ASSERT_FALSE(slide.Hidden());
    slide.Toggle(); // sliding down: goes back up
    EXPECT_TRUE(slide.MonteRunning());
    runToRest(slide);
    EXPECT_TRUE(slide.Hidden());

    slide.Toggle();
    runToRest(slide);
    ASSERT_TRUE(slide.Shown());
    slide.Toggle();
    slide.MonteTick();
    ASSERT_FALSE(slide.Hidden());
    slide.Toggle(); // sliding up: comes back down
    EXPECT_TRUE(slide.DescendreRunning());
    runToRest(slide);
    EXPECT_TRUE(slide.Shown());
}

TEST(PlaylistSlide, SlidingTowardsWhereItAlreadyIsMovesNothing) {
    TPlaylistSlide slide(300);
    const int hiddenTop = slide.Top();
    slide.StartUp();
    // Starting up while already hidden still takes one tick to stop, and it moves nothing.
    EXPECT_EQ(runToRest(slide), 1);
    EXPECT_EQ(slide.Top(), hiddenTop);

    slide.StartDown();
    runToRest(slide);
    ASSERT_TRUE(slide.Shown());
    slide.StartDown();
    runToRest(slide);
    EXPECT_EQ(slide.Top(), TPlaylistSlide::kShownTop);
}

TEST(PlaylistSlide, GrowingWhileHiddenKeepsItHidden) {
    TPlaylistSlide slide(150);
    // Growing while hidden keeps it hidden, and shrinking while shown keeps it shown.
    slide.SetHeight(600);
    EXPECT_TRUE(slide.Hidden());
    slide.Toggle();
    runToRest(slide);
    EXPECT_TRUE(slide.Shown());
    slide.SetHeight(100);
    EXPECT_TRUE(slide.Shown());
}

} // namespace
