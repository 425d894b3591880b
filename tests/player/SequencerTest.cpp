/*
 * Tests the sequencer's pure helpers (fade level table, fade step interval, hand-over trigger,
 * title picking) and, on the rig's fake decks and manual clock, the automatic sequence: hand-overs
 * with a cross-fade and a reload of the quiet deck, the mix button, the playlist and file list as
 * sources, and take-overs when the deck being heard stops. Each scenario fills the rig's library
 * with addTitle, sets the sources, starts a deck with startOn, then moves time with runUntil. It
 * then checks the fake graphs, the journal lines and the rig's counters, such as played,
 * longestSilence and maxLoadDepth. Sources must be set before startOn, because the hand-over reads
 * them from the first tick.
 */
#include "player/Sequencer.h"

#include "support/SequencerRig.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using player::TDeckState;
using player::TPanelRule;
using support::SequencerRig;

// Pads the index to three digits, so title(7) is "/music/t007.mp3" and paths sort in numeric order
// up to 999.
QString title(int i) {
    return QStringLiteral("/music/t%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
}

// Each row gives the incoming and outgoing levels for one fade step c between 45 and 90. At c = 45
// the incoming deck is at 7071 and the outgoing deck at full level, and at c = 90 the two values
// are swapped.
TEST(Crossfade, SliderCurvesFollowTheTable) {
    struct Row {
        int c, in, out;
    };
    for (const Row r :
         {Row{45, 7071, 10000}, Row{50, 7660, 9961}, Row{55, 8191, 9848}, Row{60, 8660, 9659},
          Row{65, 9063, 9396}, Row{70, 9396, 9063}, Row{75, 9659, 8660}, Row{80, 9848, 8191},
          Row{85, 9961, 7660}, Row{90, 10000, 7071}}) {
        EXPECT_EQ(player::FadeLevels(r.c).in, r.in) << r.c;
        EXPECT_EQ(player::FadeLevels(r.c).out, r.out) << r.c;
    }
    // Mirror rule over the whole range: the incoming level at c equals the outgoing level at 135 -
    // c. For example, at c = 50 the incoming level is 7660, which is the outgoing level of row 85.
    for (int c = 45; c <= 90; ++c)
        EXPECT_EQ(player::FadeLevels(c).in, player::FadeLevels(135 - c).out) << c;
}

// The interval is the rig time between two fade steps. Mix time 0 still gives 1, not 0, and the
// default mix of 6 gives 134, the value the hand-over test reads from fadTo.interval.
TEST(Crossfade, IntervalFollowsTheMixTime) {
    EXPECT_EQ(player::FadeInterval(0), 1);
    EXPECT_EQ(player::FadeInterval(6), 134);
    EXPECT_EQ(player::FadeInterval(20), 445);
}

// The hand-over trigger of a position tick: automatic mode, a title listed, and less than the
// mix time's threshold left, deck 1 900 ms earlier and deck 2 500 ms.
TEST(HandOverTrigger, DueBelowTheThresholdOnlyInAutomaticModeWithTitlesListed) {
    // One trigger case: the mode and list flags, the mix time, the deck whose tick it is, the time
    // left in ms (negative once the position passes the end) and the expected answer.
    struct Case {
        const char* name;
        bool automatic, listed;
        int mix, deck, leftMs;
        bool due;
    };
    // Threshold 6 x 3600 - 900 = 20 700 ms for deck 1, 21 100 for deck 2.
    for (const Case c : {
             Case{"deck 1 just under 20.7 s", true, true, 6, 1, 20'699, true},
             Case{"deck 1 at 20.7 s", true, true, 6, 1, 20'700, false},
             Case{"deck 2 just under 21.1 s", true, true, 6, 2, 21'099, true},
             Case{"deck 2 at 21.1 s", true, true, 6, 2, 21'100, false},
             Case{"mix 20, deck 1 under 71.1 s", true, true, 20, 1, 71'099, true},
             Case{"mix 20, deck 1 at 71.1 s", true, true, 20, 1, 71'100, false},
             Case{"mix 20, deck 2 under 71.5 s", true, true, 20, 2, 71'499, true},
             Case{"mix 0 at the very end", true, true, 0, 1, 0, false},
             Case{"manual mode", false, true, 6, 1, 1000, false},
             Case{"both lists empty", true, false, 6, 1, 1000, false},
             Case{"position past the end", true, true, 6, 1, -100, false},
             Case{"position far past the end", true, true, 6, 2, -30'000, false},
         }) {
        const std::uint32_t duration = 240'000;
        // The position is the duration minus the time left. For "deck 1 at 20.7 s" that is 240 000
        // - 20 700 = 219 300, exactly at the threshold, so the trigger is not due; one ms less is
        // due. With mix 0 the threshold is 0 - 900, below anything that can remain, so even the
        // very end never triggers.
        const player::THandOverTest test{
            c.automatic,
            c.listed,
            static_cast<std::uint32_t>(c.mix),
            static_cast<std::uint32_t>(std::int64_t{duration} - c.leftMs),
            duration,
            player::HandOverMargin(c.deck)};
        EXPECT_EQ(player::AutoHandOverDue(test), c.due) << c.name;
    }
}

// Deck 1 playing title 1, deck 2 empty, the file list holding the rest.
struct Sequence : ::testing::Test {
    // A fresh rig for each TEST_F, so no deck, journal or source state carries over between tests.
    SequencerRig rig;
    // Adds titles 1 to count, each ms long, to the library and lists them, in order, as the file
    // list rows 0 to count - 1.
    void files(int count, std::uint32_t ms = 180'000) {
        std::vector<QString> paths;
        for (int i = 1; i <= count; ++i) {
            rig.addTitle(title(i), ms);
            paths.push_back(title(i));
        }
        rig.sources.setFiles(paths);
    }
    // Marks row 0 as taken by the title deck 1 starts with, and makes row 1 (title 2) the next to
    // take.
    void start() {
        rig.sources.next = 1;
        rig.sources.marked[0] = true;
        rig.startOn(1, title(1));
    }
};

TEST_F(Sequence, AHandOverLoadsFadesThenReloadsTheQuietDeck) {
    files(4);
    start();
    // At 159 s, 21 s remain, which is still above deck 1's threshold, so deck 2 must be untouched.
    rig.runUntil(159'000);
    EXPECT_FALSE(rig.graph2.Active()) << "nothing before the threshold";
    rig.runUntil(160'000); // 20 s left: 20 000 + 900 < 21 600
    EXPECT_EQ(rig.graph2.file, title(2));
    EXPECT_EQ(rig.linesLike("Fad"), (std::vector<std::string>{"Fad LR - 1 -> 2"}));
    EXPECT_TRUE(rig.sequencer.Fading());
    // Deck 2 is loaded at volume 0 and only rises with the fade's first step.
    EXPECT_EQ(rig.graph2.Volume(), 0) << "cued silent";
    EXPECT_EQ(rig.fadTo.interval, 134);

    // One interval later, deck 2 plays at step 45's incoming level, 7071, while deck 1 is still at
    // full level.
    rig.runUntil(160'000 + 134);
    EXPECT_EQ(rig.graph2.State(), TDeckState::Playing);
    EXPECT_EQ(rig.graph2.Volume(), 7071);
    EXPECT_EQ(rig.graph1.Volume(), 10000);

    // After 46 intervals the fade is over. Deck 1 has been reloaded with title 3, paused at 0 and
    // muted, its slider left at 5000. Rows 1 and 2 are marked and the file list goes on at row 3.
    rig.runUntil(160'000 + 46 * 134);
    EXPECT_FALSE(rig.sequencer.Fading());
    EXPECT_EQ(rig.sequencer.FadeStep(), 45);
    EXPECT_EQ(rig.graph2.Volume(), 10000);
    EXPECT_EQ(rig.graph1.file, title(3)) << "the quiet deck holds the following title";
    EXPECT_EQ(rig.graph1.State(), TDeckState::Paused);
    EXPECT_EQ(rig.graph1.Position(), 0u);
    EXPECT_EQ(rig.graph1.Volume(), 0);
    EXPECT_EQ(rig.deck1.VolumeSlider(), 5000);
    EXPECT_EQ(rig.fadTo.starts, 1);
    EXPECT_EQ(rig.sources.next, 3);
    EXPECT_TRUE(rig.sources.marked[1] && rig.sources.marked[2]);
}

// Fifty titles: the playlist first, then the file list from NextFileIndex, wrapping.
TEST_F(Sequence, FiftyTitlesPlayOnceInOrderWithEveryHandOverAtItsThreshold) {
    // The fixed seed makes the title lengths, and so every threshold tick, the same on each run.
    std::mt19937 random(15);
    std::uniform_int_distribution<std::uint32_t> length(45'000, 300'000);
    std::vector<QString> expected = {"/opening.mp3"};
    rig.addTitle("/opening.mp3", 200'000);
    // Playlist entry 1 is missing from disk and entry 4 does not render, so only the other four
    // are expected to play after the opening title.
    for (int i = 0; i < 6; ++i) {
        const QString p = QStringLiteral("/playlist/p%1.mp3").arg(i);
        rig.sources.playlist.push_back(p);
        if (i == 1) {
            rig.missing.insert(p);
        } else if (i == 4) {
            rig.addTitle(p, 100'000, false);
        } else {
            rig.addTitle(p, length(random));
            expected.push_back(p);
        }
    }
    std::vector<QString> rows;
    // Rows where i % 11 == 7 are missing (7, 18, 29, 40, 51) and rows where i % 13 == 5 do not
    // render (5, 18, 31, 44, 57).
    for (int i = 0; i < 60; ++i) {
        rows.push_back(title(i));
        if (i % 11 == 7)
            rig.missing.insert(title(i));
        else
            rig.addTitle(title(i), length(random), i % 13 != 5);
    }
    rig.sources.setFiles(rows);
    rig.sources.next = 40;
    // Walks the file list from row 40 with wrap-around, skipping both kinds of bad row. Row 40 is
    // missing, so the first file title expected is t041, and rows 0 onward follow after row 59.
    for (int k = 0; expected.size() < 50; ++k) {
        const int i = (40 + k) % 60;
        if (i % 11 != 7 && i % 13 != 5)
            expected.push_back(title(i));
    }
    // With shown set, the playlist is drained before the file list is used.
    rig.sources.shown = true;
    rig.startOn(1, "/opening.mp3");

    // Steps of 10 s, capped at one day of rig time, so a sequence that stalls ends the loop
    // instead of hanging.
    while (rig.played.size() < 50 && rig.now < 24 * 3600 * 1000LL)
        rig.runUntil(rig.now + 10'000);
    const auto& handOvers = rig.handOvers;
    ASSERT_EQ(rig.played.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(rig.played[i].second, expected[i]) << i;
        // Titles alternate decks, starting on deck 1, because each hand-over fades into the other
        // deck.
        EXPECT_EQ(rig.played[i].first, i % 2 == 0 ? 1 : 2) << i;
    }
    ASSERT_GE(handOvers.size(), 49u);
    // Each hand-over records the outgoing deck and the ms left at its tick. Ticks come 1 s apart,
    // so the first tick below the threshold leaves between threshold - 1000 and the threshold.
    for (std::size_t i = 0; i < 49; ++i) {
        const auto [out, left] = handOvers[i];
        EXPECT_EQ(out, i % 2 == 0 ? 1 : 2);
        // The first tick below 20.7 s (deck 1) or 21.1 s (deck 2), ticks a second apart.
        const std::uint32_t threshold = out == 1 ? 20'700 : 21'100;
        EXPECT_LT(left, threshold) << i;
        EXPECT_GE(left + 1000, threshold) << i;
    }
    EXPECT_EQ(rig.maxLoadDepth, 1) << "no load starts inside another";
    EXPECT_EQ(rig.loadDepth, 0);
    EXPECT_EQ(rig.longestSilence, 0);
    EXPECT_TRUE(rig.alerts.empty()) << "no box waits for the operator";
    EXPECT_FALSE(rig.notices.empty()) << "the unplayable titles were shown";
    EXPECT_GE(rig.sources.slideUp.has_value() || rig.sources.slideDowns > 0, true);

    // Journal of one cycle, in order: the hand-over's load, the fade, the reload.
    const std::vector<std::string> all = rig.lines();
    // After deck 2 fades into deck 1, the next two journal lines show deck 2 being loaded again
    // and its graph being cleared.
    const auto first = std::find(all.begin(), all.end(), "Fad RL - 2 -> 1");
    ASSERT_NE(first, all.end());
    EXPECT_EQ(*(first + 1), "Load Piste Audio") << "deck 2's pause reloads it after the fade";
    EXPECT_EQ(*(first + 2), "Piste2 Cleargraph");
}

TEST_F(Sequence, MixTimeZeroNeverTriggersTitlesFollowAtTheirEndAndTheReloadStillApplies) {
    files(3, 60'000);
    rig.player.SetMixTime(0);
    // With mix 0 the fade interval is already 1 before any title plays.
    EXPECT_EQ(rig.fadTo.interval, 1);
    start();
    rig.runUntil(59'999);
    EXPECT_FALSE(rig.graph2.Active()) << "the trigger never fires";
    rig.runUntil(121'000);
    EXPECT_TRUE(rig.linesLike("Fad").empty());
    // Without a fade, each title starts on the other deck the moment the previous one ends, so no
    // gap is recorded.
    EXPECT_EQ(rig.played,
              (std::vector<std::pair<int, QString>>{{1, title(1)}, {2, title(2)}, {1, title(3)}}))
        << "each title starts as the one before ends";
    EXPECT_EQ(rig.longestSilence, 0);

    // Pausing within 15 s of the end replaces the title.
    SequencerRig other;
    other.player.SetMixTime(0);
    other.addTitle("/a", 60'000);
    other.addTitle("/b", 60'000);
    other.sources.setFiles({"/b"});
    other.startOn(1, "/a");
    // 46 000 ms into a 60 000 ms title leaves 14 s, inside the 15 s window that applies at mix 0.
    other.runUntil(46'000);
    other.deck1.btPauseClick();
    other.runUntil(47'000);
    EXPECT_EQ(other.graph1.file, "/b");
}

// With automatic mode off, nothing is loaded at the end. The graph stays in the Playing state at
// position 60 000 and only the first start is recorded.
TEST_F(Sequence, WithAutomaticModeOffTheTitlePlaysToItsEndAndStays) {
    files(3, 60'000);
    rig.player.SetAutomatic(false);
    start();
    rig.runUntil(120'000);
    EXPECT_FALSE(rig.graph2.Active());
    EXPECT_EQ(rig.graph1.file, title(1));
    EXPECT_EQ(rig.graph1.Position(), 60'000u);
    EXPECT_EQ(rig.graph1.State(), TDeckState::Playing);
    EXPECT_EQ(rig.played.size(), 1u);
}

TEST_F(Sequence, AnOperatorPauseReloadsOnlyNearTheEnd) {
    struct Case {
        std::uint32_t left;
        bool reloads;
    };
    // The reload window is (4 x M + 15) s. With the rig's mix time of 6 it is 39 s, so a pause
    // with 30 s left reloads the deck and one with 60 s left keeps its title.
    for (const Case c : {Case{30'000, true}, Case{60'000, false}}) {
        SequencerRig r;
        r.addTitle("/a", 180'000);
        r.addTitle("/b", 180'000);
        r.sources.setFiles({"/b"});
        r.startOn(1, "/a");
        r.runUntil(180'000 - c.left);
        r.deck1.btPauseClick();
        r.runUntil(r.now + 500);
        EXPECT_EQ(r.graph1.file, c.reloads ? "/b" : "/a") << c.left;
        if (c.reloads) {
            // A reloaded deck waits muted, as the quiet deck does after a hand-over.
            EXPECT_EQ(r.graph1.Volume(), 0);
        }
    }
}

// load2, play1 and play2 set up the decks before the click. fadeDirection is the expected
// FadeDirection, with -1 meaning no fade should start. loads2 expects the click to take /c from
// the file list for deck 2.
struct MixCase {
    const char* name;
    bool load2, play1, play2, pause1;
    int volume2;
    int fadeDirection; // -1: no fade
    bool loads2;
};

// Direction 0 goes with a fade that brings deck 2 in (see the manual mix test below). When both
// decks play at the same volume the expected direction is 1. When deck 1 is paused, or nothing
// plays, no fade starts.
TEST_F(Sequence, MixButtonCases) {
    for (const MixCase m : {
             MixCase{"deck 2 never loaded", false, true, false, false, 10000, 0, true},
             MixCase{"deck 1 paused, deck 2 never loaded", false, false, false, true, 10000, -1,
                     true},
             MixCase{"both playing at equal volume", true, true, true, false, 10000, 1, false},
             MixCase{"both playing, deck 2 quieter", true, true, true, false, 8000, 0, false},
             MixCase{"deck 2 loaded, neither playing", true, false, false, true, 10000, -1, false},
         }) {
        SequencerRig r;
        for (const char* p : {"/a", "/b", "/c", "/d"})
            r.addTitle(p, 180'000);
        r.sources.setFiles({"/c", "/d"});
        r.player.SetAutomatic(false);
        r.deck1.LoadDeck("/a");
        if (m.load2)
            r.deck2.LoadDeck("/b");
        r.processEvents();
        if (m.play1)
            r.deck1.btPlayClick();
        if (m.play2)
            r.deck2.btPlayClick();
        r.deck2.SetVolumeSlider(m.volume2);
        r.runUntil(10'000);
        r.sequencer.btMixClick();
        // Deck 2 holds /c if the click loaded it, /b if it was loaded beforehand, or nothing.
        EXPECT_EQ(r.graph2.file, m.loads2 ? "/c" : (m.load2 ? "/b" : "")) << m.name;
        EXPECT_EQ(r.sequencer.Fading(), m.fadeDirection >= 0) << m.name;
        if (m.fadeDirection >= 0) {
            EXPECT_EQ(r.sequencer.FadeDirection(), m.fadeDirection) << m.name;
            EXPECT_TRUE(r.sequencer.ManualMix()) << m.name;
        }
    }
}

TEST_F(Sequence, AManualMixLoadsTheOutgoingDeckAndLeavesItsSliderMidway) {
    for (const char* p : {"/a", "/b", "/c"})
        rig.addTitle(p, 180'000);
    rig.sources.setFiles({"/b", "/c"});
    rig.sources.playlist = {"/c"};
    rig.player.SetAutomatic(false);
    rig.startOn(1, "/a");
    rig.runUntil(10'000);
    // The click itself both loads deck 2 and starts a manual cross-fade.
    rig.sequencer.btMixClick();
    EXPECT_EQ(rig.graph2.file, "/c") << "the playlist comes first";
    // The playlist's only entry was taken, so it is now empty and the panel is set to slide up.
    EXPECT_EQ(rig.sources.slideUp, true) << "the playlist is now empty";
    // Twenty intervals in, the fade is partly done when the button is pressed again.
    rig.runUntil(10'000 + 20 * 134);
    // Pressed during the cross-fade: it starts again at step 45.
    rig.sequencer.btMixClick();
    EXPECT_EQ(rig.sequencer.FadeStep(), 45);
    EXPECT_EQ(rig.sequencer.FadeDirection(), 0);
    // 47 intervals after the restart, the fade has finished. Deck 1 now holds the next file, /b,
    // paused at 0 with its slider at 7071, not the 5000 the automatic hand-over leaves.
    rig.runUntil(rig.now + 47 * 134);
    EXPECT_FALSE(rig.sequencer.Fading());
    EXPECT_FALSE(rig.sequencer.ManualMix());
    EXPECT_EQ(rig.graph1.file, "/b");
    EXPECT_EQ(rig.graph1.State(), TDeckState::Paused);
    EXPECT_EQ(rig.graph1.Position(), 0u);
    EXPECT_EQ(rig.deck1.VolumeSlider(), 7071);
    EXPECT_EQ(rig.graph2.State(), TDeckState::Playing);
    EXPECT_EQ(rig.graph2.Volume(), 10000);
    EXPECT_TRUE(rig.linesLike("Fad").empty()) << "the mix button writes no Fad line";
}

// With no playlist entries and no files, the click finds no title. It leaves the sequencer idle
// and deck 1 playing.
TEST_F(Sequence, TheMixButtonWithBothListsEmptyLeavesTheDecksAlone) {
    rig.addTitle("/a", 180'000);
    rig.startOn(1, "/a");
    rig.runUntil(5'000);
    rig.sequencer.btMixClick();
    EXPECT_FALSE(rig.sequencer.SequencerBusy());
    EXPECT_FALSE(rig.graph2.Active());
    EXPECT_FALSE(rig.sequencer.Fading());
    EXPECT_EQ(rig.graph1.State(), TDeckState::Playing);
}

TEST_F(Sequence, TakeNextTitleSkipsMissingEntriesAndMarksRows) {
    rig.sources.playlist = {"/gone1", "/gone2", "/third", "/fourth"};
    rig.missing = {"/gone1", "/gone2", "/r1"};
    rig.sources.setFiles({"/r0", "/r1", "/r2"});
    rig.sources.next = 1;
    // The two missing heads are dropped on the way, so the playlist keeps only "/fourth". Because
    // entries remain, the SlideUp rule sets slideUp to false.
    EXPECT_EQ(rig.sequencer.TakeNextTitle(TPanelRule::SlideUp), "/third");
    EXPECT_EQ(rig.sources.playlist, std::deque<QString>{"/fourth"});
    EXPECT_EQ(rig.sources.slideUp, false) << "entries remain: Monte is stopped";
    // Under SlideDown, taking the last playlist entry counts one slide down.
    EXPECT_EQ(rig.sequencer.TakeNextTitle(TPanelRule::SlideDown), "/fourth");
    EXPECT_EQ(rig.sources.slideDowns, 1);
    // The file list from NextFileIndex, skipping the missing row and wrapping.
    EXPECT_EQ(rig.sequencer.TakeNextTitle(TPanelRule::SlideUp), "/r2");
    EXPECT_EQ(rig.sequencer.TakeNextTitle(TPanelRule::SlideUp), "/r0");
    EXPECT_EQ(rig.sources.next, 1);
    EXPECT_EQ(rig.sources.marked, (std::vector<bool>{true, true, true}));
    rig.missing = {"/r0", "/r1", "/r2"};
    // When every row is missing, no title is returned.
    EXPECT_EQ(rig.sequencer.TakeNextTitle(TPanelRule::SlideUp), std::nullopt);
}

// Per rule: SlideDown counts a slide down only when the entry taken was the last. SlideUp sets
// slideUp to true when the list empties and to false otherwise. SlideUpWhenEmpty sets it only when
// the list empties.
TEST_F(Sequence, PanelRulesByCaller) {
    struct Case {
        TPanelRule rule;
        int entries;
        std::optional<bool> slideUp;
        int slideDowns;
    };
    for (const Case c :
         {Case{TPanelRule::SlideDown, 1, std::nullopt, 1},
          Case{TPanelRule::SlideDown, 2, std::nullopt, 0}, Case{TPanelRule::SlideUp, 1, true, 0},
          Case{TPanelRule::SlideUp, 2, false, 0}, Case{TPanelRule::SlideUpWhenEmpty, 1, true, 0},
          Case{TPanelRule::SlideUpWhenEmpty, 2, std::nullopt, 0}}) {
        SequencerRig r;
        r.sources.playlist = {"/x", "/y"};
        // Resizing to 1 keeps just "/x"; resizing to 2 keeps both entries.
        r.sources.playlist.resize(static_cast<std::size_t>(c.entries));
        r.sources.playlist[0] = "/x";
        r.sequencer.TakeNextTitle(c.rule);
        EXPECT_EQ(r.sources.slideUp, c.slideUp);
        EXPECT_EQ(r.sources.slideDowns, c.slideDowns);
    }
}

TEST(OperatorTitle, TakesThePlaylistHeadWhenShownElseTheSelectedRow) {
    support::FakeSources s;
    s.playlist = {"/p0", "/p1"};
    s.setFiles({"/f0", "/f1", "/f2"});
    s.selected = 1;
    s.shown = true;
    // While the playlist is shown, its head is taken and removed.
    EXPECT_EQ(player::OperatorTitle(s), "/p0");
    EXPECT_EQ(s.playlist.size(), 1u);
    s.shown = false;
    // While it is hidden, the selected row is taken, marked, and next becomes the row after it.
    EXPECT_EQ(player::OperatorTitle(s), "/f1");
    EXPECT_TRUE(s.marked[1]);
    EXPECT_EQ(s.next, 2);
    s.selected = -1;
    // With no row selected (-1), no title comes back.
    EXPECT_EQ(player::OperatorTitle(s), std::nullopt);
    s.shown = true;
    s.playlist.clear();
    // A shown but empty playlist also gives nothing; the selected file row is not used instead.
    EXPECT_EQ(player::OperatorTitle(s), std::nullopt);
}

TEST_F(Sequence, AnUnplayableNextTitleIsSkippedAndNoneMeansNoFade) {
    files(4);
    rig.library[title(2)].renders = false;
    start();
    rig.runUntil(161'000);
    // Title 2 does not render, so the hand-over loads title 3 and still fades.
    EXPECT_EQ(rig.graph2.file, title(3)) << "the unplayable title was skipped";
    EXPECT_TRUE(rig.sequencer.Fading());

    SequencerRig r;
    r.addTitle("/a", 180'000);
    r.addTitle("/bad1", 180'000, false);
    r.addTitle("/bad2", 180'000, false);
    r.sources.setFiles({"/bad1", "/bad2"});
    r.startOn(1, "/a");
    r.runUntil(179'000);
    EXPECT_FALSE(r.deck2.HasTitle());
    // Both candidates fail to render, so deck 2 stays empty and no fade starts. The failures go to
    // notices, not to alerts.
    EXPECT_FALSE(r.sequencer.Fading()) << "no fade into an empty deck";
    EXPECT_EQ(r.graph1.State(), TDeckState::Playing) << "the playing deck plays on";
    EXPECT_GT(r.graph1.Volume(), 0);
    EXPECT_TRUE(r.alerts.empty());
    EXPECT_FALSE(r.notices.empty());
    EXPECT_EQ(r.maxLoadDepth, 1);
}

// A folder of titles shorter than the reload window: each load's cueing pause would find
// the title within (4 x M + 15) s of its end.
TEST_F(Sequence, ShortTitlesDoNotChainReloads) {
    // Twenty-second titles, shorter than the 39 s reload window at the rig's mix time of 6.
    files(40, 20'000);
    start();
    // Each title hands over at its first tick (20 s < 20.7 s) and plays on while faded in:
    // every title loaded is played, none is loaded only to be replaced.
    rig.runUntil(120'000);
    const int loads = rig.graph1.renders + rig.graph2.renders;
    EXPECT_GE(rig.played.size(), 10u);
    // One load may be cued and not yet played when time stops, hence the + 1.
    EXPECT_LE(loads, static_cast<int>(rig.played.size()) + 1);
    EXPECT_EQ(rig.longestSilence, 0);

    // An operator's title within the reload window stays cued; a later pause replaces it.
    SequencerRig r;
    for (int i = 0; i < 10; ++i)
        r.addTitle(title(i), 30'000);
    r.sources.setFiles({title(1), title(2), title(3)});
    // By hand, deck 2 gets title 0 (30 s long); the file list supplies the replacement.
    r.deck2.LoadDeck(title(0));
    r.runUntil(1000);
    EXPECT_EQ(r.graph2.file, title(0));
    r.deck2.btPlayClick();
    r.runUntil(3000);
    // Paused about 28 s before its end, inside the window, so title 1 from the file list replaces
    // the operator's title.
    r.deck2.btPauseClick();
    r.runUntil(3500);
    EXPECT_EQ(r.graph2.file, title(1));
}

// What the playing deck's stop must leave behind: the other deck heard at full level from
// the same moment, the stopped deck paused and muted, one load at a time.
void expectTakenOver(const SequencerRig& r, int stopped, const QString& next, const char* name) {
    const int other = stopped == 1 ? 2 : 1;
    const support::ScriptedDeck& in = stopped == 1 ? r.graph2 : r.graph1;
    const support::ScriptedDeck& out = stopped == 1 ? r.graph1 : r.graph2;
    ASSERT_FALSE(r.played.empty()) << name;
    EXPECT_EQ(r.played.back(), std::make_pair(other, next)) << name;
    EXPECT_TRUE(in.Audible()) << name;
    EXPECT_EQ(in.Volume(), 10000) << name;
    EXPECT_EQ(out.State(), TDeckState::Paused) << name;
    EXPECT_EQ(out.Volume(), 0) << name;
    EXPECT_EQ(r.longestSilence, 0) << name;
    EXPECT_EQ(r.maxLoadDepth, 1) << name;
    // A take-over writes exactly one "Enchaînement direct" line naming both decks, and writes no
    // Fad line.
    EXPECT_EQ(r.linesLike("Enchaînement direct"),
              std::vector<std::string>{stopped == 1 ? "Enchaînement direct - 1 -> 2"
                                                    : "Enchaînement direct - 2 -> 1"})
        << name;
    EXPECT_TRUE(r.linesLike("Fad").empty()) << name;
}

// The deck being heard stops with no hand-over under way: its engine fails in the middle of
// the title, or the title ends without the trigger having fired (a duration the engine does
// not know, a mix time of 0).
TEST(StoppedDeck, TheOtherDeckTakesOverAtOnceInAutomaticMode) {
    // error makes the engine fail at stopAt; otherwise the title simply ends there. durationKnown
    // false hides the length from the trigger, so it never fires.
    struct Case {
        const char* name;
        bool error; // else the title plays to its end
        std::uint32_t length;
        bool durationKnown;
        int mixTime;
        bool otherCued; // else the other deck was never loaded
        std::int64_t stopAt;
    };
    for (const Case c : {
             Case{"error, other deck empty", true, 180'000, true, 6, false, 60'000},
             Case{"error, other deck cued", true, 180'000, true, 6, true, 60'000},
             Case{"error within the reload window", true, 180'000, true, 6, false, 150'000},
             Case{"end, duration unknown", false, 90'000, false, 6, false, 90'000},
             Case{"end, duration unknown, other deck cued", false, 90'000, false, 6, true, 90'000},
             Case{"end, mix time 0", false, 90'000, true, 0, false, 90'000},
         }) {
        SequencerRig r;
        r.player.SetMixTime(c.mixTime);
        // The fourth argument tells the rig whether the engine reports this title's duration.
        r.addTitle("/a", c.length, true, c.durationKnown);
        for (const char* p : {"/b", "/c", "/d", "/e"})
            r.addTitle(p, 180'000);
        r.sources.setFiles({"/c", "/d", "/e"});
        // A cued other deck is muted, as it would be after a reload.
        if (c.otherCued) {
            r.deck2.LoadDeck("/b");
            r.processEvents();
            r.deck2.Mute();
        }
        r.startOn(1, "/a");
        r.runUntil(c.stopAt);
        if (c.error)
            r.graph1.Fail();
        // One ms after the stop is enough: the take-over must not wait for a tick.
        r.runUntil(c.stopAt + 1);
        // A cued deck plays what it holds (/b); an empty one is loaded with the file list's first
        // row (/c).
        expectTakenOver(r, 1, c.otherCued ? "/b" : "/c", c.name);
        const std::vector<std::string> errors = r.linesLike("Erreur de lecture");
        if (c.error) {
            ASSERT_EQ(errors, std::vector<std::string>{"Erreur de lecture sur la piste 1"});
            const auto line = std::find_if(r.journal.begin(), r.journal.end(), [](const auto& l) {
                return l.text == "Erreur de lecture sur la piste 1";
            });
            EXPECT_EQ(line->level, player::JournalLevel::Error);
            ASSERT_NE(line + 1, r.journal.end());
            // The engine's message follows on its own line at Data level.
            EXPECT_EQ((line + 1)->text, "   Erreur : Internal data stream error. ($80004005).");
            EXPECT_EQ((line + 1)->level, player::JournalLevel::Data);
        } else {
            EXPECT_TRUE(errors.empty()) << c.name;
        }

        // And the night goes on from there.
        r.runUntil(c.stopAt + 600'000);
        EXPECT_GE(r.played.size(), 4u) << c.name;
        EXPECT_EQ(r.longestSilence, 0) << c.name;
        EXPECT_EQ(r.maxLoadDepth, 1) << c.name;
        EXPECT_TRUE(r.alerts.empty()) << c.name;
    }
}

TEST(StoppedDeck, WhenNothingLoadsTheJournalSaysSo) {
    SequencerRig r;
    r.addTitle("/a", 180'000);
    r.addTitle("/bad", 180'000, false);
    r.sources.setFiles({"/bad", "/gone"});
    r.missing.insert("/gone");
    r.startOn(1, "/a");
    r.runUntil(60'000);
    r.graph1.Fail();
    r.runUntil(61'000);
    // "/bad" does not render and "/gone" is missing, so no title is left for deck 2 and only the
    // journal line is written.
    EXPECT_FALSE(r.deck2.HasTitle());
    EXPECT_FALSE(r.graph2.Playing());
    EXPECT_EQ(r.linesLike("Aucun titre"),
              std::vector<std::string>{"Aucun titre jouable pour prendre la suite de la piste 1"});
    EXPECT_EQ(r.maxLoadDepth, 1);
    EXPECT_FALSE(r.sequencer.SequencerBusy());
}

// By hand nothing happens beyond the error's journal lines: the title that ends stays at its
// end and the other deck stays as the operator left it.
TEST(StoppedDeck, InManualModeNothingElseHappens) {
    for (const bool error : {true, false}) {
        SequencerRig r;
        r.player.SetAutomatic(false);
        r.addTitle("/a", 60'000);
        r.addTitle("/b", 180'000);
        r.addTitle("/c", 180'000);
        r.sources.setFiles({"/c"});
        r.deck2.LoadDeck("/b");
        r.processEvents();
        r.startOn(1, "/a");
        r.runUntil(30'000);
        if (error)
            r.graph1.Fail();
        r.runUntil(120'000);
        EXPECT_EQ(r.played.size(), 1u) << error;
        EXPECT_EQ(r.graph1.State(), TDeckState::Playing) << error;
        EXPECT_EQ(r.graph1.file, "/a") << error;
        EXPECT_EQ(r.graph2.State(), TDeckState::Paused) << error;
        EXPECT_EQ(r.graph2.file, "/b") << error;
        // Two renders, one per deck's initial load, show that no load followed the stop.
        EXPECT_EQ(r.graph1.renders + r.graph2.renders, 2) << "no load" << error;
        EXPECT_FALSE(r.sequencer.Fading()) << error;
        EXPECT_TRUE(r.linesLike("Enchaînement").empty()) << error;
        EXPECT_EQ(r.linesLike("Erreur de lecture").size(), error ? 1u : 0u);
    }
}

// The deck being heard fails while the sequencer is loading the other one (its reload after
// a pause): no load starts inside that load, and the take-over follows as soon as it is over.
TEST(StoppedDeck, AStopDuringASequencerLoadWaitsForTheLoad) {
    SequencerRig r;
    for (const char* p : {"/a", "/b", "/c", "/d"})
        r.addTitle(p, 180'000);
    r.sources.setFiles({"/c", "/d"});
    // Both decks are started on titles 180 s long, deck 2 first.
    r.startOn(2, "/b");
    r.startOn(1, "/a");
    r.runUntil(150'000);
    // Re-installs itself on each processEvents call until one happens while the sequencer is busy.
    // That places deck 2's failure inside deck 1's reload.
    std::function<void()> failInsideLoad = [&] {
        if (r.sequencer.SequencerBusy())
            r.graph2.Fail();
        else
            r.onProcessEvents = failInsideLoad;
    };
    r.onProcessEvents = failInsideLoad;
    r.deck1.btPauseClick(); // 30 s left: deck 1 is reloaded with the next title
    r.runUntil(150'001);
    EXPECT_EQ(r.graph1.file, "/c");
    expectTakenOver(r, 2, "/c", "stop during a load");
    // After the take-over, deck 2 is paused 30 s before its end, inside the window, so it is
    // reloaded with /d.
    EXPECT_EQ(r.graph2.file, "/d") << "deck 2, paused 30 s before its end, is reloaded";
    // In the journal: the error inside the load, the take-over after its end.
    const std::vector<std::string> all = r.lines();
    const auto error = std::find(all.begin(), all.end(), "Erreur de lecture sur la piste 2");
    const auto takeOver = std::find(all.begin(), all.end(), "Enchaînement direct - 2 -> 1");
    ASSERT_NE(error, all.end());
    ASSERT_NE(takeOver, all.end());
    // The load's closing "Load Piste Audio" line falls between the error and the take-over, so the
    // take-over came only after the load ended.
    EXPECT_NE(std::find(error, takeOver, "Load Piste Audio"), takeOver) << "the load's End line";
}

// During a cross-fade: the incoming deck failing calls the fade off and the outgoing deck
// plays on at full level until the next tick hands over again; the outgoing deck failing
// changes nothing, the fade brings the other deck in.
TEST(StoppedDeck, ACrossFadeIntoAFailedDeckIsCalledOff) {
    for (const int failing : {2, 1}) {
        SequencerRig r;
        std::vector<QString> paths;
        for (int i = 1; i <= 4; ++i) {
            r.addTitle(title(i), 180'000);
            paths.push_back(title(i));
        }
        r.sources.setFiles(paths);
        r.sources.next = 1;
        r.startOn(1, title(1));
        // The hand-over starts at 160 s; ten intervals later the fade is under way.
        r.runUntil(160'000 + 10 * 134);
        ASSERT_TRUE(r.sequencer.Fading());
        r.graph(failing).Fail();
        r.runUntil(r.now + 1);
        if (failing == 2) {
            EXPECT_FALSE(r.sequencer.Fading());
            EXPECT_EQ(r.graph1.Volume(), 10000);
            EXPECT_TRUE(r.graph1.Audible());
            EXPECT_EQ(r.graph2.State(), TDeckState::Paused);
            EXPECT_EQ(r.graph2.Volume(), 0);
            EXPECT_EQ(r.linesLike("Mixage interrompu"),
                      std::vector<std::string>{"Mixage interrompu, la piste 1 continue"});
            // Title 2 was used up by the failed deck, so the repeated hand-over loads title 3.
            r.runUntil(r.now + 1000); // deck 1's next tick: the hand-over again
            EXPECT_EQ(r.graph2.file, title(3));
            EXPECT_TRUE(r.sequencer.Fading());
        } else {
            EXPECT_TRUE(r.sequencer.Fading());
            EXPECT_TRUE(r.graph2.Audible());
        }
        r.runUntil(200'000);
        EXPECT_FALSE(r.sequencer.Fading()) << failing;
        EXPECT_TRUE(r.graph2.Audible()) << failing;
        EXPECT_EQ(r.graph2.Volume(), 10000) << failing;
        EXPECT_EQ(r.graph1.State(), TDeckState::Paused) << failing;
        EXPECT_EQ(r.longestSilence, 0) << failing;
        EXPECT_EQ(r.maxLoadDepth, 1) << failing;
        EXPECT_TRUE(r.linesLike("Enchaînement").empty()) << failing;
    }
}

// A deck that fails while it waits cued is not faded into: the hand-over loads it again.
TEST(StoppedDeck, ACuedDeckThatFailsIsLoadedAgainAtTheHandOver) {
    SequencerRig r;
    std::vector<QString> paths;
    for (int i = 1; i <= 5; ++i) {
        r.addTitle(title(i), 180'000);
        paths.push_back(title(i));
    }
    r.sources.setFiles(paths);
    r.sources.next = 1;
    r.startOn(1, title(1));
    // At 170 s, the fade that ended around 166 s has left deck 2 playing title 2 and deck 1 cued
    // with title 3.
    r.runUntil(170'000);
    ASSERT_EQ(r.graph1.file, title(3)) << "deck 1 waits cued";
    r.graph1.Fail();
    r.runUntil(171'000);
    EXPECT_FALSE(r.deck1.HasTitle());
    EXPECT_TRUE(r.graph2.Audible()) << "the deck being heard plays on";
    EXPECT_TRUE(r.linesLike("Enchaînement").empty());
    r.runUntil(360'000);
    // Deck 2's hand-over, about 21 s before title 2 ends near 340 s, loads deck 1 again with title
    // 4, because title 3 is gone with the failure.
    EXPECT_EQ(r.played.back(), std::make_pair(1, title(4)));
    EXPECT_EQ(r.longestSilence, 0);
    EXPECT_EQ(r.maxLoadDepth, 1);
}

} // namespace
