/*
 * Checks the main window's layout helpers as plain functions: alignBands splits a client size into
 * a command panel 283 wide at the top right and a music-page band 274 high along the bottom, and
 * navigationHeights sizes the navigation tab's lists.
 */
#include "app/MainLayout.h"

#include <gtest/gtest.h>

TEST(MainLayout, BandsAtDesignSizeAndMaximised) {
    const app::BandGeometry design = app::alignBands({782, 522});
    EXPECT_EQ(design.commandPanel, QRect(499, 0, 283, 248));
    EXPECT_EQ(design.musicPages, QRect(0, 248, 782, 274));
    const app::BandGeometry screen = app::alignBands({1280, 800});
    EXPECT_EQ(screen.commandPanel, QRect(997, 0, 283, 526));
    EXPECT_EQ(screen.musicPages, QRect(0, 526, 1280, 274));
    // With only 100 px of height, the music pages take all of it and the command panel keeps the
    // full width but drops to zero height.
    const app::BandGeometry tiny = app::alignBands({200, 100});
    EXPECT_EQ(tiny.commandPanel, QRect(0, 0, 200, 0));
    EXPECT_EQ(tiny.musicPages, QRect(0, 0, 200, 100));
}

TEST(MainLayout, NavigationListsFillTheTab) {
    // Only the folder tree gives up the 24 px, so 266 - 24 = 242; the file list and the playlist
    // keep the full 266.
    const app::NavigationHeights heights = app::navigationHeights(266, 24);
    EXPECT_EQ(heights.folderTree, 242);
    EXPECT_EQ(heights.fileList, 266);
    EXPECT_EQ(heights.playlist, 266);
}
