// The position slider bound to a deck's graph: it ticks while the graph plays and seeks where
// the operator releases it.

#include "app/DSTrackBar.h"
#include "support/EventLoopWait.h"
#include "support/MediaFixtures.h"
#include "tap/Media.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

using support::waitFor;

// A graph with its events recorded, as the deck engine wires it.
struct Deck {
    // Graph events are appended to events in arrival order. SetActive(true) comes before any file
    // is rendered.
    player::TFilterGraph graph;
    std::vector<int> events;

    Deck() {
        graph.OnDSEvent = [this](QObject*, int event, int, int) {
            events.push_back(event);
        };
        graph.SetActive(true);
    }
    // Polls through waitFor until the event code appears anywhere among those recorded, and
    // returns false if it never does.
    bool waitEvent(int event) {
        return waitFor(
            [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
};

class TrackBarTest : public ::testing::Test {
protected:
    // Runs once for the suite: one QApplication, the media layer, and a 0.6 s stereo tone at 44100
    // Hz in a folder that TearDownTestSuite deletes.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_track_bar";
        static char* argv[] = {name, nullptr};
        static QApplication application(argc, argv);
        ASSERT_TRUE(tap::initialiseMedia());
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(support::writeWav(path("tone.wav"), 44100, 2, 0.6));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString path(const char* name) { return s_dir->filePath(QString::fromLatin1(name)); }
    static QTemporaryDir* s_dir;
};
QTemporaryDir* TrackBarTest::s_dir = nullptr;

TEST_F(TrackBarTest, TrackBarTicksOnlyWhilePlaying) {
    Deck deck;
    app::TDSTrackBar track;
    track.SetFilterGraph(&deck.graph);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ticks;
    track.OnTimer = [&](QObject*, std::uint32_t pos, std::uint32_t stop) {
        ticks.emplace_back(pos, stop);
    };
    ASSERT_TRUE(deck.graph.RenderFile(path("tone.wav")).Ok());
    EXPECT_FALSE(track.Ticking());
    deck.graph.Play();
    EXPECT_TRUE(track.Ticking());
    // Tick is called by hand rather than by the timer. Its stop value, about 600, is the length of
    // the 0.6 s tone.
    track.Tick();
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_NEAR(ticks[0].second, 600u, 60u);
    EXPECT_EQ(track.minimum(), 0);
    EXPECT_EQ(track.maximum(), 0); // shorter than one interval
    track.SeekToSlider();          // Max 0 never fails
    track.OnTimer = [&](QObject*, std::uint32_t, std::uint32_t) {
        throw std::runtime_error("counter failed");
    };
    // Setting 10 first shows that the tick recomputed the maximum, back to 0, before the callback
    // threw.
    track.setMaximum(10);
    track.Tick(); // the throw stops in the tick, which has done its own work first
    EXPECT_EQ(track.maximum(), 0);
    deck.graph.Pause();
    EXPECT_FALSE(track.Ticking());
    deck.graph.Play();
    deck.graph.Stop();
    EXPECT_FALSE(track.Ticking());
    track.SetFilterGraph(nullptr);
}

TEST_F(TrackBarTest, TrackBarSeeksToTheReleasedPosition) {
    // A 4 s mono file at 8000 Hz; it must give a maximum of 4, where the 0.6 s tone gave 0.
    ASSERT_TRUE(support::writeWav(path("long.wav"), 8000, 1, 4.0));
    Deck deck;
    app::TDSTrackBar track;
    track.SetFilterGraph(&deck.graph);
    ASSERT_TRUE(deck.graph.RenderFile(path("long.wav")).Ok());
    // Paused rather than played, so the position stays where the seek puts it; the tick waits for
    // the paused event.
    deck.graph.Pause();
    ASSERT_TRUE(deck.waitEvent(player::kEcPaused));
    track.Tick();
    EXPECT_EQ(track.maximum(), 4);
    track.setValue(2);
    track.SeekToSlider();
    // The position divided by 10000 gives milliseconds, so slider value 2 must land within 50 ms
    // of 2000 ms.
    ASSERT_TRUE(waitFor([&] {
        const auto p = deck.graph.CurrentPosition();
        return p && std::abs(*p / 10000 - 2000) < 50;
    }));
    track.SetFilterGraph(nullptr);
}

} // namespace
