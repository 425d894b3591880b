// The automatic sequence under faults, on the rig's fake decks and manual clock: stalls,
// outputs that fail, starts that fail, busy decks and No answers, silences nothing fills.

#include "player/Sequencer.h"
#include "support/SequencerRig.h"

#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <set>

namespace {

using player::JournalLevel;
using player::TDeckState;
using support::SequencerRig;

QString title(int i) {
    return QStringLiteral("/music/t%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
}

// Deck 1 playing title 1 from the start, deck 2 cued with title 2 (muted) or empty, the file
// list holding titles 1 to `count` with the sequence going on at title 3 (or 2).
void startNight(SequencerRig& r, bool otherCued, int count = 12, std::uint32_t ms = 180'000) {
    std::vector<QString> paths;
    for (int i = 1; i <= count; ++i) {
        r.addTitle(title(i), ms);
        paths.push_back(title(i));
    }
    r.sources.setFiles(paths);
    r.sources.marked[0] = true;
    r.sources.next = 1;
    if (otherCued) {
        r.sources.marked[1] = true;
        r.sources.next = 2;
        r.deck2.LoadDeck(title(2));
        r.processEvents();
        r.deck2.Mute();
    }
    r.startOn(1, title(1));
}

const support::JournalLine* lineAt(const SequencerRig& r, const std::string& text) {
    for (const support::JournalLine& l : r.journal)
        if (l.text == text)
            return &l;
    return nullptr;
}

std::int64_t longestSilenceSince(const SequencerRig& r, std::int64_t from) {
    std::int64_t longest = 0;
    for (const auto& [begin, end] : r.silences)
        if (end > from)
            longest = std::max(longest, end - std::max(begin, from));
    return std::max(longest, r.longestSilence > 0 && r.silences.empty() ? r.longestSilence : 0);
}

TEST(Stall, TheOtherDeckTakesOverAndTheStalledGraphIsGivenUp) {
    for (const bool otherCued : {true, false}) {
        SequencerRig r;
        startNight(r, otherCued);
        r.runUntil(60'000);
        r.graph1.Stall();
        const std::size_t callsBefore = r.graph1.calls.size();
        r.runUntil(64'000);
        const char* name = otherCued ? "other deck cued" : "other deck empty";

        EXPECT_EQ(r.linesLike("Piste 1 bloquée"),
                  std::vector<std::string>{"Piste 1 bloquée : la piste 2 prend la suite"})
            << name;
        EXPECT_EQ(lineAt(r, "Piste 1 bloquée : la piste 2 prend la suite")->level,
                  JournalLevel::Warning);
        EXPECT_TRUE(r.graph2.Audible()) << name;
        EXPECT_EQ(r.graph2.Volume(), 10000) << name;
        EXPECT_EQ(r.graph2.file, otherCued ? title(2) : title(2)) << name;
        EXPECT_LE(longestSilenceSince(r, 60'000), 3'500) << name;
        // The stuck graph was given up for a fresh one, without a stop first.
        const std::vector<QString> after(r.graph1.calls.begin() + callsBefore,
                                         r.graph1.calls.end());
        EXPECT_NE(std::find(after.begin(), after.end(), QStringLiteral("SetActive 0")), after.end())
            << name;
        EXPECT_EQ(std::count(after.begin(), after.end(), QStringLiteral("Pause")), 0) << name;
        EXPECT_FALSE(r.deck1.HasTitle()) << name;

        // And the night goes on, deck 1 included.
        r.runUntil(900'000);
        EXPECT_GE(r.played.size(), 6u) << name;
        EXPECT_GE(std::count_if(r.played.begin(), r.played.end(),
                                [](const auto& p) { return p.first == 1; }),
                  2)
            << name;
        EXPECT_LE(r.longestSilence, 3'500) << name;
        EXPECT_EQ(r.maxLoadDepth, 1) << name;
    }
}

TEST(Stall, InManualModeItIsOnlyNoted) {
    SequencerRig r;
    r.player.SetAutomatic(false);
    startNight(r, true);
    r.runUntil(60'000);
    r.graph1.Stall();
    r.runUntil(120'000);
    EXPECT_EQ(r.linesLike("Piste 1 bloquée"), std::vector<std::string>{"Piste 1 bloquée"});
    EXPECT_FALSE(r.graph2.Playing());
    EXPECT_TRUE(r.deck1.HasTitle());
}

// The incoming deck of a cross-fade that never moves, or stops moving half-way.
TEST(Stall, AnIncomingDeckThatDoesNotMoveCallsTheFadeOff) {
    struct Case {
        const char* name;
        int mixTime;
        std::int64_t stallAfterStart; // -1: stuck from its start
        const char* line;
    };
    const Case cases[] = {
        {"stuck from its start", 6, -1, "Piste 2 ne démarre pas : la piste 1 continue"},
        {"stuck from its start, mix time 0", 0, -1, "Piste 2 ne démarre pas : la piste 1 continue"},
        {"stuck half-way", 6, 1'500, "Piste 2 bloquée : la piste 1 prend la suite"},
    };
    for (const Case& c : cases) {
        SequencerRig r;
        r.player.SetMixTime(c.mixTime);
        startNight(r, true, 12, 60'000);
        r.runUntil(30'000);
        if (c.stallAfterStart < 0)
            r.graph2.Stall();
        r.player.Mix(); // a fade from 1 to 2 now, whatever the mix time
        if (c.stallAfterStart >= 0) {
            r.runUntil(r.now + c.stallAfterStart);
            ASSERT_TRUE(r.graph2.Audible()) << c.name;
            r.graph2.Stall();
        }
        r.runUntil(r.now + 4'000);
        EXPECT_EQ(r.linesLike(std::string(c.line).substr(0, 7)), std::vector<std::string>{c.line})
            << c.name;
        EXPECT_FALSE(r.sequencer.Fading()) << c.name;
        EXPECT_EQ(r.graph1.State(), TDeckState::Playing) << c.name;
        EXPECT_EQ(r.graph1.Volume(), 10000) << c.name;
        EXPECT_TRUE(r.graph1.Audible()) << c.name;
        EXPECT_EQ(r.longestSilence, 0) << c.name;
    }
}

// Both decks' output goes (the sound server restarts) while deck 1 carries the music.
TEST(Output, AnOutageUsesUpNothingAndTheTitleResumesWhereItWas) {
    for (const std::int64_t outage : {5'000, 12'000, 60'000, 120'000}) {
        SequencerRig r;
        startNight(r, true);
        r.runUntil(70'000);
        const std::uint32_t position = r.graph1.position;
        const std::vector<QString> usedBefore = r.sources.usedUp;
        r.loseOutput();
        r.runUntil(70'000 + outage);
        r.outputGone = false;
        r.runUntil(70'000 + outage + 31'000);
        const std::string name = std::to_string(outage / 1000) + " s";

        EXPECT_EQ(r.linesLike("Sortie audio"),
                  (std::vector<std::string>{"Sortie audio indisponible sur la piste 1",
                                            "Sortie audio rétablie sur la piste 1"}))
            << name;
        EXPECT_EQ(lineAt(r, "Sortie audio indisponible sur la piste 1")->level,
                  JournalLevel::Error);
        EXPECT_TRUE(r.graph1.Audible()) << name;
        EXPECT_EQ(r.graph1.file, title(1)) << name;
        EXPECT_EQ(r.deck1.VolumeSlider(), 10000) << name;
        EXPECT_EQ(r.sources.usedUp, usedBefore) << name;
        // Restored at the position it had (within one watch tick), then played on.
        const auto seek = std::find_if(r.graph1.calls.rbegin(), r.graph1.calls.rend(),
                                       [](const QString& c) { return c.startsWith("Seek "); });
        ASSERT_NE(seek, r.graph1.calls.rend()) << name;
        EXPECT_NEAR(seek->mid(5).toDouble(), position, 600) << name;
        // At most the outage and one retry delay.
        const std::int64_t delay = std::min<std::int64_t>(30'000, outage);
        EXPECT_LE(r.longestSilence, outage + delay + 500) << name;
        // One try per delay, not one per tick: 1, 2, 4 ... 30 s.
        EXPECT_LE(r.graph1.renderFailures, 2 + outage / 30'000 + 5) << name;
        EXPECT_TRUE(r.linesLike("Silence").empty()) << name;
    }
}

TEST(Output, InManualModeTheTitleIsKeptCuedAndNothingStarts) {
    SequencerRig r;
    r.player.SetAutomatic(false);
    startNight(r, true);
    r.runUntil(70'000);
    r.loseOutput();
    r.runUntil(80'000);
    r.outputGone = false;
    r.runUntil(120'000);
    EXPECT_EQ(r.linesLike("Sortie audio rétablie"),
              std::vector<std::string>{"Sortie audio rétablie sur la piste 1"});
    EXPECT_TRUE(r.deck1.HasTitle());
    EXPECT_EQ(r.graph1.file, title(1));
    EXPECT_EQ(r.graph1.State(), TDeckState::Paused);
    EXPECT_FALSE(r.graph2.Playing());
}

// A start that fails (the engine's or the output's failure) calls the fade off: the outgoing
// deck plays on at its level, and the journal says why once.
TEST(Start, AFailingPlayCallsTheFadeOff) {
    for (const bool output : {false, true}) {
        SequencerRig r;
        startNight(r, true, 12, 60'000);
        r.runUntil(30'000);
        if (output) {
            r.outputGone = true; // the cued deck meets it at its start
        } else {
            r.graph2.failNextPlay = true;
        }
        r.player.Mix();
        r.runUntil(31'000);
        if (output)
            r.outputGone = false;
        const char* name = output ? "output" : "engine";
        EXPECT_FALSE(r.sequencer.Fading()) << name;
        EXPECT_EQ(r.graph1.Volume(), 10000) << name;
        EXPECT_TRUE(r.graph1.Audible()) << name;
        EXPECT_EQ(r.linesLike("Mixage interrompu"),
                  std::vector<std::string>{"Mixage interrompu, la piste 1 continue"})
            << name;
        EXPECT_EQ(r.linesLike(output ? "Sortie audio indisponible" : "Erreur de lecture").size(),
                  1u)
            << name;
        r.runUntil(600'000);
        EXPECT_EQ(r.longestSilence, 0) << name;
        EXPECT_GE(r.played.size(), 4u) << name;
    }
}

// While an operator's question is open on deck 1 (the deck is busy) and answered No, the
// sequence goes on on deck 2 and loses no entry.
TEST(Sources, ABusyDeckAndANoAnswerUseUpNothing) {
    SequencerRig r;
    startNight(r, false, 12, 60'000);
    r.runUntil(20'000);
    const base::TResult<> answer = r.operatorAsks(1, title(9), 90'000, false);
    EXPECT_EQ(player::LoadFailureOf(answer), player::TLoadFailure::Refused);
    r.runUntil(300'000);
    // Every entry used up was played, or waits cued on a deck.
    for (const QString& used : r.sources.usedUp) {
        const bool played = std::any_of(r.played.begin(), r.played.end(),
                                        [&](const auto& p) { return p.second == used; });
        EXPECT_TRUE(played || used == r.graph1.file || used == r.graph2.file) << used.toStdString();
    }
    EXPECT_GE(r.played.size(), 5u);
    // When the last title ends with the box still open, the silence watch starts the deck
    // that is not busy.
    EXPECT_LE(r.longestSilence, 2'600);
}

TEST(Sources, AnOperatorsPickIsUsedUpOnlyWhenTheLoadSettlesIt) {
    support::FakeSources s;
    s.playlist = {"/p0", "/p1"};
    s.shown = true;
    const std::optional<player::TTitlePick> pick = player::OperatorPick(s);
    ASSERT_TRUE(pick);
    using player::TLoadFailure;
    for (const TLoadFailure failure :
         {TLoadFailure::Refused, TLoadFailure::Busy, TLoadFailure::OutputFailed}) {
        if (player::LoadSettlesTitle(player::LoadFailure(failure)))
            player::UseUp(s, *pick);
    }
    EXPECT_EQ(s.playlist.size(), 2u);
    EXPECT_TRUE(player::LoadSettlesTitle(base::TResult<>()));
    for (const TLoadFailure failure : {TLoadFailure::Missing, TLoadFailure::RenderFailed})
        EXPECT_TRUE(player::LoadSettlesTitle(player::LoadFailure(failure)));
    player::UseUp(s, *pick);
    EXPECT_EQ(s.playlist, (std::deque<QString>{"/p1"}));
    // Used up once: the entry now at the head is another one.
    player::UseUp(s, *pick);
    EXPECT_EQ(s.playlist, (std::deque<QString>{"/p1"}));
}

TEST(Sources, AnOutputThatFailsDuringAHandOverLoadUsesUpNothing) {
    SequencerRig r;
    startNight(r, false, 12, 60'000);
    r.runUntil(35'000); // before the trigger
    r.outputGone = true;
    r.graph1.outputGone = nullptr; // deck 1 plays on: only deck 2's output is gone
    r.runUntil(45'000);
    EXPECT_EQ(r.sources.usedUp, std::vector<QString>{});
    EXPECT_EQ(r.linesLike("Sortie audio indisponible"),
              std::vector<std::string>{"Sortie audio indisponible sur la piste 2"});
    r.outputGone = false;
    r.runUntil(300'000);
    EXPECT_EQ(r.linesLike("Sortie audio rétablie"),
              std::vector<std::string>{"Sortie audio rétablie sur la piste 2"});
    EXPECT_EQ(r.sources.usedUp.front(), title(2));
    EXPECT_GE(r.played.size(), 4u);
}

// Mix time 0: no hand-over; a title that ends is followed at once, or after the silence
// watch's tries when nothing loads at first.
TEST(Silence, IsFilledByBoundedTriesWithGrowingDelays) {
    SequencerRig r;
    r.player.SetMixTime(0);
    r.addTitle("/a", 30'000);
    std::vector<QString> rows;
    for (int i = 0; i < 10; ++i) {
        rows.push_back(title(i));
        r.addTitle(title(i), 60'000, false); // none renders for now
    }
    r.sources.setFiles(rows);
    r.startOn(1, "/a");
    r.runUntil(30'000);                              // "/a" ends
    std::vector<std::pair<std::int64_t, int>> tries; // when, renders failed so far
    int failed = 0;
    for (std::int64_t t = 30'000; t < 90'000; t += 250) {
        r.runUntil(t);
        const int now = r.graph1.renderFailures + r.graph2.renderFailures;
        if (now != failed)
            tries.emplace_back(t, now - failed);
        failed = now;
    }
    // Each try loads a few entries at most.
    for (const auto& [at, count] : tries)
        EXPECT_LE(count, player::TSequencer::kEntriesPerTry) << at;
    // The take-over at the end, the silence's first try 2 s later, then 1, 2, 4, 8, 16 s on.
    ASSERT_GE(tries.size(), 6u);
    EXPECT_LE(tries[0].first, 30'250);
    EXPECT_NEAR(static_cast<double>(tries[1].first), 32'000, 600);
    EXPECT_NEAR(static_cast<double>(tries[2].first - tries[1].first), 1'000, 600);
    EXPECT_NEAR(static_cast<double>(tries[3].first - tries[2].first), 2'000, 600);
    EXPECT_NEAR(static_cast<double>(tries[4].first - tries[3].first), 4'000, 600);
    EXPECT_NEAR(static_cast<double>(tries[5].first - tries[4].first), 8'000, 600);
    EXPECT_EQ(r.linesLike("Silence"),
              std::vector<std::string>{"Silence : aucune piste n'est entendue"});

    // Every entry proved unplayable: the list wraps, and the next try finds what plays now.
    r.library[title(4)].renders = true;
    r.runUntil(r.now + 150'000);
    EXPECT_TRUE(r.graph1.Audible() || r.graph2.Audible());
    // One line when a silence starts, one when the music is back.
    const std::size_t silences = r.linesLike("Silence").size();
    const std::size_t backs = r.linesLike("La musique reprend").size();
    EXPECT_GE(backs, 1u);
    EXPECT_TRUE(backs == silences || backs + 1 == silences) << silences << " " << backs;
    EXPECT_EQ(r.maxLoadDepth, 1);
}

TEST(Silence, AnOperatorsPauseIsNeverOverridden) {
    SequencerRig r;
    startNight(r, true);
    r.runUntil(60'000);
    r.player.Pause(1);
    r.runUntil(300'000);
    EXPECT_FALSE(r.graph1.Playing());
    EXPECT_FALSE(r.graph2.Playing());
    EXPECT_TRUE(r.linesLike("Silence").empty());
    // Playing again re-arms the watch.
    r.player.Play(1);
    r.runUntil(320'000);
    EXPECT_TRUE(r.graph1.Audible());
}

} // namespace

// A day and a night of automatic mode over a 200-title folder (one title in ten does not
// render, one in twelve ends 30 s before its duration says) with a fault every 5 to 25
// minutes, drawn at random: a stall of the deck heard, an outage of both decks' output for 5
// to 120 s, an engine error, a start that fails, an operator's question held open on the
// deck heard and answered No, files that vanish and come back.
TEST(Faults, ADayOfFaultsNeverFallsSilentForLong) {
    SequencerRig r;
    std::mt19937 random(2424);
    std::uniform_int_distribution<std::uint32_t> length(40'000, 420'000);
    std::vector<QString> rows;
    std::set<QString> unplayable;
    for (int i = 0; i < 200; ++i) {
        rows.push_back(title(i));
        const bool renders = i % 10 != 3;
        r.library[title(i)] = {.durationMs = length(random),
                               .renders = renders,
                               .endsEarlyMs = i % 12 == 5 ? 30'000u : 0u};
        if (!renders)
            unplayable.insert(title(i));
    }
    r.sources.setFiles(rows);
    r.sources.next = 1;
    r.startOn(1, title(0));

    enum Fault { Stall, Outage, EngineError, FailingStart, BusyAndNo, Vanish, kFaults };
    std::uniform_int_distribution<int> kind(0, kFaults - 1);
    std::uniform_int_distribution<std::int64_t> gap(5 * 60'000, 25 * 60'000);
    std::uniform_int_distribution<std::int64_t> outageLength(5'000, 120'000);
    std::uniform_int_distribution<std::int64_t> hold(10'000, 60'000);
    std::uniform_int_distribution<int> pick(0, 199);
    std::vector<std::pair<std::int64_t, std::int64_t>> outages;
    std::set<QString> everMissing;
    int stalls = 0, errors = 0, faults = 0;
    constexpr std::int64_t kDay = 24 * 3600 * 1000LL;
    while (r.now < kDay) {
        r.runUntil(r.now + gap(random));
        const bool fading = r.sequencer.Fading();
        const int heard = r.graph1.Audible() && !r.graph2.Audible()   ? 1
                          : r.graph2.Audible() && !r.graph1.Audible() ? 2
                                                                      : 0;
        ++faults;
        switch (kind(random)) {
        case Stall:
            if (heard != 0 && !fading) {
                r.graph(heard).Stall();
                ++stalls;
            }
            break;
        case Outage: {
            const std::int64_t from = r.now;
            const std::int64_t to = from + outageLength(random);
            r.loseOutput();
            r.runUntil(to);
            r.outputGone = false;
            outages.emplace_back(from, to);
            break;
        }
        case EngineError:
            if (heard != 0 && !fading) {
                r.graph(heard).Fail();
                ++errors;
            }
            break;
        case FailingStart:
            // The deck that comes in next fails to start.
            r.graph(heard == 1 ? 2 : 1).failNextPlay = true;
            break;
        case BusyAndNo:
            if (heard != 0)
                r.operatorAsks(heard, title(pick(random)), hold(random), false);
            break;
        case Vanish: {
            const QString gone = title(pick(random));
            r.missing.insert(gone);
            everMissing.insert(gone);
            r.missing.erase(title(pick(random)));
            break;
        }
        }
    }
    r.runUntil(r.now + 600'000);

    // No silence longer than 5 s, but for an outage: at most its length and one retry delay.
    std::int64_t longestPlain = 0, worstOverOutage = 0;
    for (const auto& [begin, end] : r.silences) {
        const auto outage = std::find_if(outages.begin(), outages.end(), [&](const auto& o) {
            return begin <= o.second && end >= o.first;
        });
        if (outage == outages.end()) {
            longestPlain = std::max(longestPlain, end - begin);
        } else {
            const std::int64_t length = outage->second - outage->first;
            EXPECT_LE(end - begin, length + std::min<std::int64_t>(30'000, length) + 1'000)
                << "silence at " << begin << " over the outage from " << outage->first;
            worstOverOutage = std::max(worstOverOutage, end - begin - length);
        }
    }
    EXPECT_LE(longestPlain, 5'000);
    std::cout << "faults " << faults << ", stalls " << stalls << ", outages " << outages.size()
              << ", titles started " << r.played.size() << "; longest silence out of outages "
              << longestPlain << " ms, beyond an outage " << worstOverOutage << " ms\n";

    // The sources lose only titles that played or proved unplayable.
    std::set<QString> started;
    for (const auto& p : r.played)
        started.insert(p.second);
    for (const support::ScriptedDeck* g : {&r.graph1, &r.graph2})
        for (const QString& failed : g->failedStarts)
            unplayable.insert(failed);
    for (const QString& used : r.sources.usedUp)
        EXPECT_TRUE(started.count(used) || unplayable.count(used) || everMissing.count(used) ||
                    used == r.graph1.file || used == r.graph2.file)
            << used.toStdString() << " used up without playing";

    // Each fault named once.
    EXPECT_EQ(r.linesLike("Piste 1 bloquée").size() + r.linesLike("Piste 2 bloquée").size() +
                  r.linesLike("Piste 1 ne démarre pas").size() +
                  r.linesLike("Piste 2 ne démarre pas").size(),
              static_cast<std::size_t>(stalls));
    EXPECT_EQ(r.linesLike("Erreur de lecture").size(), static_cast<std::size_t>(errors) +
                                                           r.graph1.failedStarts.size() +
                                                           r.graph2.failedStarts.size());
    for (const auto& [from, to] : outages) {
        for (const char* d : {"1", "2"}) {
            const std::string down = std::string("Sortie audio indisponible sur la piste ") + d;
            const std::string back = std::string("Sortie audio rétablie sur la piste ") + d;
            const auto within = [&](const std::string& text, std::int64_t a, std::int64_t b) {
                return std::count_if(r.journal.begin(), r.journal.end(), [&](const auto& l) {
                    return l.text == text && l.at >= a && l.at <= b;
                });
            };
            EXPECT_LE(within(down, from, to), 1) << "outage at " << from;
            EXPECT_LE(within(back, from, to + 31'000), 1) << "outage at " << from;
        }
    }
    EXPECT_EQ(r.linesLike("Sortie audio indisponible").size(),
              r.linesLike("Sortie audio rétablie").size());
    EXPECT_GE(r.linesLike("Sortie audio indisponible").size(), outages.size());
    EXPECT_GT(r.played.size(), 300u);
    EXPECT_TRUE(r.alerts.empty());
    EXPECT_TRUE(r.graph1.Audible() || r.graph2.Audible());
}
