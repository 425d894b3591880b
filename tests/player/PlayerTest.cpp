// The player as its views and remote controls see it: its actions and its signals, over
// scripted decks on a manual clock, with no window.

#include "player/Player.h"

#include "support/SequencerRig.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using player::JournalLevel;
using player::TDeckState;
using support::SequencerRig;

QString title(int i) {
    return QStringLiteral("/music/t%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
}

// Everything the player signals, in order.
struct Signals {
    std::vector<std::pair<int, QString>> loaded; // deck, path
    std::vector<std::pair<int, TDeckState>> states;
    std::vector<int> heard;
    std::vector<std::tuple<int, int, bool>> started; // from, to, manual
    std::vector<std::pair<int, int>> finished;
    std::vector<std::tuple<int, std::uint32_t, std::uint32_t>> positions;
    std::vector<std::pair<QString, JournalLevel>> faults;
    std::vector<bool> automatic;
    std::vector<int> mixTimes;
    std::vector<std::pair<int, double>> volumes;

    explicit Signals(player::IPlayer& p) {
        using player::IPlayer;
        QObject::connect(&p, &IPlayer::TitleLoaded, [this](int d, const player::TLoadedTitle& t) {
            loaded.emplace_back(d, t.path);
        });
        QObject::connect(&p, &IPlayer::DeckStateChanged,
                         [this](int d, TDeckState s) { states.emplace_back(d, s); });
        QObject::connect(&p, &IPlayer::HeardDeckChanged, [this](int d) { heard.push_back(d); });
        QObject::connect(&p, &IPlayer::HandOverStarted, [this](int from, int to, bool manual) {
            started.emplace_back(from, to, manual);
        });
        QObject::connect(&p, &IPlayer::HandOverFinished,
                         [this](int from, int to) { finished.emplace_back(from, to); });
        QObject::connect(&p, &IPlayer::PositionChanged,
                         [this](int d, std::uint32_t pos, std::uint32_t dur) {
                             positions.emplace_back(d, pos, dur);
                         });
        QObject::connect(&p, &IPlayer::Fault, [this](const QString& text, JournalLevel level) {
            faults.emplace_back(text, level);
        });
        QObject::connect(&p, &IPlayer::AutomaticChanged,
                         [this](bool on) { automatic.push_back(on); });
        QObject::connect(&p, &IPlayer::MixTimeChanged, [this](int s) { mixTimes.push_back(s); });
        QObject::connect(&p, &IPlayer::VolumeChanged,
                         [this](int d, double v) { volumes.emplace_back(d, v); });
    }
    int faultsLike(const QString& prefix) const {
        return static_cast<int>(std::count_if(faults.begin(), faults.end(), [&](const auto& f) {
            return f.first.startsWith(prefix);
        }));
    }
};

// A night of fifty titles from a folder in automatic mode, followed through the signals
// alone: each title is announced before it is heard, the heard deck alternates without a
// gap, every hand-over that starts finishes, and the positions tick once a second.
TEST(Player, AFiftyTitleNightAsTheSignalsTellIt) {
    SequencerRig rig;
    Signals seen(rig.player);
    std::mt19937 random(50);
    std::uniform_int_distribution<std::uint32_t> length(40'000, 360'000);
    std::vector<QString> rows;
    for (int i = 0; i < 60; ++i) {
        rows.push_back(title(i));
        rig.addTitle(title(i), length(random));
    }
    rig.sources.setFiles(rows);
    rig.sources.next = 1;
    rig.startOn(1, title(0));
    while (rig.played.size() < 50 && rig.now < 24 * 3600 * 1000LL)
        rig.runUntil(rig.now + 10'000);

    ASSERT_EQ(rig.played.size(), 50u);
    EXPECT_EQ(rig.longestSilence, 0);
    ASSERT_GE(seen.loaded.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(seen.loaded[i], std::make_pair(i % 2 == 0 ? 1 : 2, title(int(i)))) << i;
        EXPECT_EQ(rig.played[i], seen.loaded[i]) << "announced, then heard, in order: " << i;
    }

    // The deck heard alternates, never none in between, and changes once per hand-over.
    ASSERT_GE(seen.heard.size(), 50u);
    for (std::size_t i = 0; i < seen.heard.size(); ++i)
        EXPECT_EQ(seen.heard[i], i % 2 == 0 ? 1 : 2) << i;
    EXPECT_EQ(rig.player.HeardDeck(), seen.heard.back());

    ASSERT_GE(seen.started.size(), 49u);
    EXPECT_LE(seen.started.size() - seen.finished.size(), 1u);
    for (std::size_t i = 0; i < seen.finished.size(); ++i) {
        const int from = i % 2 == 0 ? 1 : 2;
        const int to = 3 - from;
        EXPECT_EQ(seen.started[i], std::make_tuple(from, to, false)) << i;
        EXPECT_EQ(seen.finished[i], std::make_pair(from, to)) << i;
    }
    EXPECT_TRUE(seen.faults.empty());

    // A tick per second of each title played, and the last one kept as LastPosition.
    EXPECT_GT(seen.positions.size(), rig.now / 1000 - 60);
    EXPECT_LT(seen.positions.size(), rig.now / 1000 + 50 * 30);
    const auto [deck, position, duration] = seen.positions.back();
    EXPECT_EQ(rig.player.LastPosition(deck), position);
    EXPECT_GT(duration, position);
}

// A day and a night of automatic mode over a 200-title folder where one title in ten does
// not render or has vanished, one in twenty plays without a known duration, and once an hour
// the engine of the deck being heard stops on an error.
TEST(Player, TwentyFourHoursNeverFallSilent) {
    SequencerRig rig;
    Signals seen(rig.player);
    std::mt19937 random(24);
    std::uniform_int_distribution<std::uint32_t> length(40'000, 420'000);
    std::vector<QString> rows;
    for (int i = 0; i < 200; ++i) {
        rows.push_back(title(i));
        rig.addTitle(title(i), length(random), i % 10 != 3, i % 20 != 11);
    }
    rig.sources.setFiles(rows);
    rig.sources.next = 1;
    std::vector<std::pair<std::int64_t, int>> heard; // when, which deck
    QObject::connect(&rig.player, &player::IPlayer::HeardDeckChanged,
                     [&](int deck) { heard.emplace_back(rig.now, deck); });
    rig.startOn(1, title(0));
    std::uniform_int_distribution<int> pick(0, 199);
    std::uniform_int_distribution<std::int64_t> minute(1, 59);
    int failures = 0;
    for (int hour = 0; hour < 24; ++hour) {
        // Now and then a file vanishes from the folder and another comes back.
        rig.missing.insert(title(pick(random) / 10 * 10 + 7));
        rig.missing.erase(title(pick(random)));
        const std::int64_t end = rig.now + 3600'000;
        rig.runUntil(rig.now + minute(random) * 60'000);
        for (int n : {1, 2}) {
            if (rig.graph(n).Audible()) {
                rig.graph(n).Fail();
                ++failures;
                break;
            }
        }
        rig.runUntil(end);
    }
    EXPECT_EQ(failures, 24);
    EXPECT_EQ(rig.linesLike("Erreur de lecture").size(), 24u);
    EXPECT_EQ(seen.faultsLike(QStringLiteral("Erreur de lecture sur la piste")), 24);
    EXPECT_FALSE(rig.linesLike("Enchaînement direct").empty());
    const int loads = rig.graph1.renders + rig.graph2.renders;
    EXPECT_GT(rig.played.size(), 300u);
    EXPECT_LE(static_cast<int>(rig.played.size()), loads);
    EXPECT_GE(static_cast<int>(rig.played.size()) + 2, loads);
    EXPECT_LE(rig.longestSilence, rig.player.MixTime() * 1000);
    EXPECT_EQ(rig.maxLoadDepth, 1);
    EXPECT_TRUE(rig.alerts.empty());
    EXPECT_TRUE(rig.graph1.Playing() || rig.graph2.Playing());
    EXPECT_NE(rig.player.HeardDeck(), 0);
    // A take-over that loads the other deck first leaves none heard while it loads, which
    // takes no time on the rig's clock: a deck is heard all night long.
    ASSERT_FALSE(heard.empty());
    for (std::size_t i = 0; i + 1 < heard.size(); ++i) {
        if (heard[i].second == 0) {
            EXPECT_EQ(heard[i + 1].first, heard[i].first)
                << "no deck heard from " << heard[i].first;
        }
    }
}

// The operator's actions, each with what it signals.
TEST(Player, OperatorActionsAndWhatTheySignal) {
    SequencerRig rig;
    Signals seen(rig.player);
    rig.player.SetAutomatic(false);
    rig.player.SetAutomatic(false);
    EXPECT_EQ(seen.automatic, std::vector<bool>{false}) << "told once, not again for the same";
    rig.player.SetMixTime(25);
    EXPECT_EQ(rig.player.MixTime(), 20);
    EXPECT_EQ(rig.fadTo.interval, 445);
    rig.player.SetMixTime(6);
    EXPECT_EQ(seen.mixTimes, (std::vector<int>{20, 6}));
    EXPECT_EQ(rig.fadTo.interval, 134);

    rig.addTitle("/a", 180'000);
    rig.addTitle("/b", 120'000);
    EXPECT_EQ(rig.player.Title(1), std::nullopt);
    EXPECT_TRUE(rig.player.Load(1, "/a").Ok());
    ASSERT_TRUE(rig.player.Title(1));
    EXPECT_EQ(rig.player.Title(1)->path, "/a");
    EXPECT_EQ(rig.player.Title(1)->info->durationMs, 180'000u);
    EXPECT_EQ(seen.loaded, (std::vector<std::pair<int, QString>>{{1, "/a"}}));
    EXPECT_EQ(rig.player.State(1), TDeckState::Paused);
    EXPECT_TRUE(seen.heard.empty()) << "cued, not heard";

    rig.player.Play(1);
    EXPECT_EQ(seen.states.back(), std::make_pair(1, TDeckState::Playing));
    EXPECT_EQ(seen.heard, std::vector<int>{1});
    EXPECT_TRUE(rig.clock1.Running());
    rig.runUntil(10'500);
    EXPECT_EQ(seen.positions.size(), 10u);
    EXPECT_EQ(seen.positions.back(), std::make_tuple(1, 10'000u, 180'000u));

    // A pause stops the ticks and the deck is no longer heard; play goes on from there.
    rig.player.Pause(1);
    EXPECT_FALSE(rig.clock1.Running());
    EXPECT_EQ(seen.heard.back(), 0);
    rig.runUntil(30'000);
    EXPECT_EQ(seen.positions.size(), 10u);
    EXPECT_EQ(rig.player.LastPosition(1), 10'000u);
    rig.player.Play(1);
    rig.runUntil(31'000);
    EXPECT_EQ(seen.positions.back(), std::make_tuple(1, 11'500u, 180'000u));

    // The volume slider at its bottom silences the deck.
    rig.player.SetVolume(1, 5000);
    EXPECT_EQ(rig.graph1.Volume(), 0);
    EXPECT_EQ(seen.heard.back(), 0);
    rig.player.SetVolume(1, 10000);
    EXPECT_EQ(seen.heard.back(), 1);

    // The mix button: deck 2 loaded from the list, then a manual hand-over to it.
    rig.sources.setFiles({"/b"});
    rig.player.Mix();
    EXPECT_EQ(seen.loaded.back(), std::make_pair(2, QStringLiteral("/b")));
    EXPECT_EQ(seen.started, (std::vector<std::tuple<int, int, bool>>{{1, 2, true}}));
    rig.runUntil(rig.now + 47 * 134);
    EXPECT_EQ(seen.finished, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(rig.player.HeardDeck(), 2);
    EXPECT_EQ(rig.player.State(1), TDeckState::Paused);
    EXPECT_FALSE(seen.volumes.empty()) << "the fade moved the sliders";

    // Stop: back to the start, paused, not heard.
    rig.player.Stop(2);
    EXPECT_EQ(rig.player.State(2), TDeckState::Paused);
    EXPECT_EQ(rig.graph2.Position(), 0u);
    EXPECT_EQ(rig.player.HeardDeck(), 0);

    // A file that does not render: a box for the operator, a fault, and no title.
    EXPECT_EQ(player::LoadFailureOf(rig.player.Load(2, "/nowhere")),
              player::TLoadFailure::RenderFailed);
    EXPECT_EQ(rig.alerts.size(), 1u);
    EXPECT_EQ(seen.faultsLike(QStringLiteral("Erreur de chargement")), 1);
    EXPECT_EQ(rig.player.Title(2), std::nullopt);
}

// CanMix says what the mix button would do: for each situation it is true exactly when the
// button then starts a cross-fade.
TEST(Player, CanMixIsWhatTheMixButtonDoes) {
    struct Case {
        const char* name;
        bool load1, load2; // the deck holds a title (cued)
        bool play1, play2; // ... and plays
        double slider1, slider2;
        bool listed; // a title in the file list for an empty deck
        int out;     // the deck the button fades out, 0 for none
    };
    const Case cases[] = {
        {"nothing loaded", false, false, false, false, 10000, 10000, true, 0},
        {"one deck cued", true, false, false, false, 10000, 10000, true, 0},
        {"both cued, none plays", true, true, false, false, 10000, 10000, true, 0},
        {"plays, nothing to mix to", true, false, true, false, 10000, 10000, false, 0},
        {"plays, the list fills the other", true, false, true, false, 10000, 10000, true, 1},
        {"plays, the other cued", true, true, true, false, 10000, 10000, false, 1},
        {"deck 2 plays, deck 1 cued", true, true, false, true, 10000, 10000, false, 2},
        {"plays softer than the one cued", true, true, true, false, 8000, 10000, false, 0},
        {"plays louder than the one cued", true, true, true, false, 10000, 8000, false, 1},
        {"plays muted, the other empty", true, false, true, false, 5000, 10000, true, 1},
        {"both play, as loud", true, true, true, true, 10000, 10000, false, 2},
        {"both play, deck 1 louder", true, true, true, true, 10000, 9000, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequencerRig rig;
        Signals seen(rig.player);
        rig.player.SetAutomatic(false);
        rig.addTitle("/a", 180'000);
        rig.addTitle("/b", 180'000);
        rig.addTitle("/c", 180'000);
        const bool load[] = {c.load1, c.load2};
        const bool play[] = {c.play1, c.play2};
        const double slider[] = {c.slider1, c.slider2};
        for (int deck : {1, 2}) {
            if (load[deck - 1]) {
                ASSERT_TRUE(rig.player.Load(deck, deck == 1 ? "/a" : "/b").Ok());
                rig.processEvents();
            }
            if (play[deck - 1])
                rig.player.Play(deck);
            rig.player.SetVolume(deck, slider[deck - 1]);
        }
        if (c.listed)
            rig.sources.setFiles({"/c"});
        rig.runUntil(1'500);

        EXPECT_EQ(rig.player.CanMix(), c.out != 0);
        EXPECT_EQ(rig.sequencer.MixOut(), c.out);
        rig.player.Mix();
        if (c.out == 0) {
            EXPECT_TRUE(seen.started.empty());
        } else {
            // Both as loud: deck 1's fade is started, then replaced by deck 2's.
            ASSERT_FALSE(seen.started.empty());
            EXPECT_EQ(std::get<0>(seen.started.back()), c.out);
        }
    }
}

// While one of the sequencer's loads is under way the mix button does nothing, and CanMix
// says so.
TEST(Player, NoMixDuringALoad) {
    SequencerRig rig;
    rig.player.SetAutomatic(false);
    rig.addTitle("/a", 180'000);
    rig.addTitle("/b", 180'000);
    rig.sources.setFiles({"/b"});
    rig.startOn(1, "/a");
    std::optional<bool> duringLoad;
    rig.onProcessEvents = [&] {
        duringLoad = rig.player.CanMix();
    };
    rig.player.Mix();
    ASSERT_TRUE(duringLoad.has_value()) << "the load lets queued events run";
    EXPECT_FALSE(*duringLoad);
    EXPECT_TRUE(rig.sequencer.Fading());
}

// While a load's cueing pause lets queued events run, the deck's title is none: never the
// title it held before, never the new one before it is announced.
TEST(Player, ATitleIsNoneWhileItLoads) {
    SequencerRig rig;
    rig.player.SetAutomatic(false);
    rig.addTitle("/a", 180'000);
    rig.addTitle("/b", 180'000);
    rig.startOn(1, "/a");
    std::optional<std::optional<player::TLoadedTitle>> duringLoad;
    rig.onProcessEvents = [&] {
        duringLoad = rig.player.Title(1);
    };
    EXPECT_TRUE(rig.player.Load(1, "/b").Ok());
    ASSERT_TRUE(duringLoad.has_value());
    EXPECT_FALSE(duringLoad->has_value());
    ASSERT_TRUE(rig.player.Title(1).has_value());
    EXPECT_EQ(rig.player.Title(1)->path, "/b");
}

} // namespace
