// The player with its titles measured: the gain each title starts at, the hand-over counted to
// the end of the music, and the start where the music begins, over scripted decks, a manual
// clock and analyses the tests script.

#include "player/Player.h"
#include "support/FakeAnalyses.h"
#include "support/SequencerRig.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using analysis::IAnalysisSource;
using support::FakeAnalyses;
using support::measure;
using support::SequencerRig;

QString title(int i) {
    return QStringLiteral("/music/t%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
}

struct GainCase {
    const char* name;
    int deck;
    double lufs, peak;
    double target;
    bool matching;
    double gain;
    const char* line; // nullptr: no line
};

// Each title starts at the gain that brings it to the target, within 12 dB and with its true
// peak at -1 dBTP at most; the journal says what was applied.
TEST(PlayerAnalysis, ATitleStartsAtTheGainItsMeasureGives) {
    const GainCase cases[] = {
        {"loud, brought down", 2, -13.5, -0.5, -18, true, -4.5,
         "Gain de la piste 2 : \u22124,5 dB (\u221213,5 LUFS)"},
        {"quiet, brought up", 1, -24.0, -10.0, -18, true, 6.0,
         "Gain de la piste 1 : +6,0 dB (\u221224,0 LUFS)"},
        {"very quiet, 12 dB at most", 1, -40.0, -30.0, -18, true, 12.0,
         "Gain de la piste 1 : +12,0 dB (\u221240,0 LUFS)"},
        {"peaks held at -1 dBTP", 2, -26.0, -4.0, -18, true, 3.0,
         "Gain de la piste 2 : +3,0 dB (\u221226,0 LUFS)"},
        {"another target", 1, -10.0, 0.0, -23, true, -12.0,
         "Gain de la piste 1 : \u221212,0 dB (\u221210,0 LUFS)"},
        {"at the target", 1, -18.0, -6.0, -18, true, 0.0,
         "Gain de la piste 1 : 0,0 dB (\u221218,0 LUFS)"},
        {"matching off", 1, -30.0, -12.0, -18, false, 0.0, nullptr},
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAnalyses analyses;
        SequencerRig rig(&analyses);
        rig.player.SetAutomatic(false);
        rig.player.SetLoudnessMatching(c.matching);
        rig.player.SetTargetLoudness(c.target);
        rig.addTitle("/a", 180'000);
        analyses.ready["/a"] = measure(c.lufs, c.peak, 180'000);
        std::vector<std::pair<int, double>> applied;
        QObject::connect(&rig.player, &player::IPlayer::TitleGainApplied,
                         [&](int deck, double db) { applied.emplace_back(deck, db); });
        // Cued at 0 dB; the gain comes as the title starts.
        rig.player.Load(c.deck, "/a");
        rig.processEvents();
        EXPECT_EQ(rig.graph(c.deck).titleGain, 0.0);
        rig.player.Play(c.deck);
        EXPECT_NEAR(rig.graph(c.deck).titleGain, c.gain, 1e-9);
        EXPECT_EQ(applied,
                  (std::vector<std::pair<int, double>>{{c.deck, rig.graph(c.deck).titleGain}}));
        const std::vector<std::string> lines = rig.linesLike("Gain de la piste");
        if (c.line)
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
        else
            EXPECT_TRUE(lines.empty());
        // Pausing and playing again changes nothing.
        rig.player.Pause(c.deck);
        rig.processEvents();
        analyses.ready["/a"] = measure(c.lufs - 10, c.peak - 10, 180'000);
        rig.player.Play(c.deck);
        EXPECT_NEAR(rig.graph(c.deck).titleGain, c.gain, 1e-9);
        EXPECT_EQ(applied.size(), 1u);
    }
}

// A title whose measure has not come back when it starts plays at 0 dB to its end, even once
// the measure arrives; the next title, measured in time, gets its gain.
TEST(PlayerAnalysis, ATitleNotMeasuredWhenItStartsStaysAtZero) {
    FakeAnalyses analyses;
    SequencerRig rig(&analyses);
    rig.player.SetMixTime(6);
    for (int i = 0; i < 3; ++i)
        rig.addTitle(title(i), 60'000);
    rig.sources.setFiles({title(0), title(1), title(2)});
    rig.sources.next = 1;
    rig.startOn(1, title(0));
    EXPECT_EQ(rig.graph1.titleGain, 0.0);
    EXPECT_EQ(rig.linesLike("Gain de la piste 1"),
              std::vector<std::string>{"Gain de la piste 1 : 0,0 dB (sans mesure)"});
    analyses.ready[title(0)] = measure(-28, -12, 60'000);
    analyses.ready[title(1)] = measure(-12, -1.5, 60'000);
    rig.runUntil(35'000);
    EXPECT_EQ(rig.graph1.titleGain, 0.0) << "never changed while it plays";
    rig.runUntil(50'000);
    ASSERT_EQ(rig.played.size(), 2u);
    EXPECT_EQ(rig.played[1], std::make_pair(2, title(1)));
    EXPECT_DOUBLE_EQ(rig.graph2.titleGain, -6.0);
    EXPECT_EQ(rig.graph1.titleGain, 0.0);
}

// The title just loaded is asked for now, and the one the sequence will take next ahead.
TEST(PlayerAnalysis, ALoadAsksForItsTitleNowAndTheNextAhead) {
    FakeAnalyses analyses;
    SequencerRig rig(&analyses);
    for (int i = 0; i < 4; ++i)
        rig.addTitle(title(i), 60'000);
    rig.sources.setFiles({title(0), title(1), title(2)});
    rig.sources.next = 1;
    using U = IAnalysisSource::TUrgency;
    rig.player.Load(1, title(0));
    EXPECT_EQ(analyses.requests,
              (std::vector<std::pair<QString, U>>{{title(0), U::Now}, {title(1), U::Ahead}}));
    // The playlist comes before the file list; a title already measured is not asked again.
    analyses.requests.clear();
    analyses.ready[title(0)] = measure(-18, -3, 60'000);
    rig.sources.playlist.push_back(title(3));
    rig.player.Load(2, title(0));
    EXPECT_EQ(analyses.requests, (std::vector<std::pair<QString, U>>{{title(3), U::Ahead}}));
    // Past the last row the file list wraps.
    analyses.requests.clear();
    analyses.ready.clear();
    rig.sources.playlist.clear();
    rig.sources.next = 3;
    rig.player.Load(1, title(2));
    EXPECT_EQ(analyses.requests,
              (std::vector<std::pair<QString, U>>{{title(2), U::Now}, {title(0), U::Ahead}}));
}

// A night of titles with long silent tails. Measured, each hand-over starts as the time left
// to the end of the music falls under the mix time's threshold, nothing falls silent, and
// the deck that went quiet is reloaded every time; unmeasured, the hand-over counts to the end
// of the file and the venue hears the tails.
TEST(PlayerAnalysis, TheHandOverCountsToTheEndOfTheMusic) {
    constexpr std::uint32_t kLength = 150'000;
    constexpr std::uint32_t kTail = 40'000;
    for (const bool measured : {true, false}) {
        SCOPED_TRACE(measured ? "measured" : "unmeasured");
        FakeAnalyses analyses;
        SequencerRig rig(&analyses);
        rig.player.SetMixTime(6);
        std::vector<QString> rows;
        for (int i = 0; i < 20; ++i) {
            rows.push_back(title(i));
            rig.library[title(i)] = {.durationMs = kLength, .musicEndMs = kLength - kTail};
            if (measured)
                analyses.ready[title(i)] = measure(-18, -3, kLength, 0, kLength - kTail);
        }
        rig.sources.setFiles(rows);
        rig.sources.next = 1;
        rig.startOn(1, title(0));
        rig.runUntil(10 * kLength);

        ASSERT_GE(rig.handOvers.size(), 10u);
        for (const auto& [out, fileLeft] : rig.handOvers) {
            const std::uint32_t end = measured ? kTail : 0;
            // One tick a second: between threshold - 1 s and the threshold of the deck.
            EXPECT_GE(fileLeft, end + 21'600 - player::HandOverMargin(out) - 1'000);
            EXPECT_LE(fileLeft, end + 21'600 - player::HandOverMargin(out));
        }
        if (measured) {
            EXPECT_EQ(rig.longestSilence, 0);
            // Every title once, in order: each deck was reloaded after it went quiet.
            ASSERT_GE(rig.played.size(), 10u);
            for (std::size_t i = 0; i < rig.played.size(); ++i)
                EXPECT_EQ(rig.played[i].second, title(static_cast<int>(i))) << i;
        } else {
            EXPECT_GT(rig.longestSilence, 10'000);
        }
    }
}

struct StartCase {
    const char* name;
    std::uint32_t lead; // ms of silence before the music
    bool automatic;
    std::optional<std::uint32_t> seek; // where the incoming title starts
};

// In automatic mode a title the sequence brings in starts where its music does when more than
// half a second of silence comes first; the operator's play starts at the top.
TEST(PlayerAnalysis, TheSequenceStartsATitleWhereItsMusicDoes) {
    const StartCase cases[] = {
        {"3 s of silence skipped", 3'000, true, 3'000},
        {"half a second kept", 500, true, std::nullopt},
        {"manual mode", 3'000, false, std::nullopt},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAnalyses analyses;
        SequencerRig rig(&analyses);
        rig.player.SetMixTime(6);
        rig.addTitle("/a", 60'000);
        rig.addTitle("/b", 60'000);
        analyses.ready["/a"] = measure(-18, -3, 60'000, c.lead);
        analyses.ready["/b"] = measure(-18, -3, 60'000, c.lead);
        rig.sources.setFiles({"/b"});
        // The operator's play: from the top, whatever the silence.
        rig.startOn(1, "/a");
        EXPECT_EQ(rig.graph1.position, 0u);
        rig.player.Load(2, "/b");
        rig.processEvents();
        rig.player.SetAutomatic(c.automatic);
        if (c.automatic) {
            rig.runUntil(45'000);
        } else {
            rig.player.Mix();
            rig.runUntil(rig.now + 1'000);
        }
        ASSERT_TRUE(rig.graph2.Playing());
        const auto sought =
            std::find_if(rig.graph2.calls.begin(), rig.graph2.calls.end(),
                         [](const QString& call) { return call.startsWith("Seek "); });
        if (c.seek) {
            ASSERT_NE(sought, rig.graph2.calls.end());
            EXPECT_EQ(*sought, QStringLiteral("Seek %1").arg(*c.seek));
            EXPECT_LT(sought - rig.graph2.calls.begin(),
                      std::find(sought, rig.graph2.calls.end(), "Play") - rig.graph2.calls.begin())
                << "sought before it plays";
            EXPECT_EQ(rig.player.LastPosition(2) >= *c.seek, true);
        } else {
            EXPECT_EQ(sought, rig.graph2.calls.end());
        }
        EXPECT_EQ(rig.played.back(), std::make_pair(2, QStringLiteral("/b")));
    }
}

// The output fails under a playing title and comes back: the title is restored on a fresh
// graph where it was, at the gain it started with, even when its measure came back only
// after it started (it stays at 0 dB); its leading silence is not skipped again.
TEST(PlayerAnalysis, ATitleRestoredAfterItsOutputFailedKeepsItsGain) {
    for (const bool measuredFirst : {true, false}) {
        SCOPED_TRACE(measuredFirst ? "measured before it started" : "measured after");
        FakeAnalyses analyses;
        SequencerRig rig(&analyses);
        rig.addTitle("/a", 180'000);
        const auto measured = measure(-13.5, -0.5, 180'000, 3'000);
        if (measuredFirst)
            analyses.ready["/a"] = measured;
        std::vector<double> applied;
        QObject::connect(&rig.player, &player::IPlayer::TitleGainApplied,
                         [&](int, double db) { applied.push_back(db); });
        rig.startOn(1, "/a");
        analyses.ready["/a"] = measured;
        const double gain = measuredFirst ? -4.5 : 0.0;
        EXPECT_NEAR(rig.graph1.titleGain, gain, 1e-9);
        rig.runUntil(70'000);
        const std::uint32_t position = rig.graph1.position;
        rig.loseOutput();
        rig.runUntil(75'000);
        rig.outputGone = false;
        rig.runUntil(110'000);

        ASSERT_EQ(rig.linesLike("Sortie audio r\u00e9tablie"),
                  std::vector<std::string>{"Sortie audio r\u00e9tablie sur la piste 1"});
        EXPECT_TRUE(rig.graph1.Audible());
        EXPECT_NEAR(rig.graph1.titleGain, gain, 1e-9);
        EXPECT_EQ(applied, std::vector<double>(applied.size(), gain));
        const auto seek = std::find_if(rig.graph1.calls.rbegin(), rig.graph1.calls.rend(),
                                       [](const QString& c) { return c.startsWith("Seek "); });
        ASSERT_NE(seek, rig.graph1.calls.rend());
        EXPECT_NEAR(seek->mid(5).toDouble(), position, 600);
    }
}

// The settings: matching on at -18 LUFS by default; the target stays within its range.
TEST(PlayerAnalysis, LoudnessSettings) {
    SequencerRig rig;
    EXPECT_TRUE(rig.player.Loudness().enabled);
    EXPECT_EQ(rig.player.Loudness().targetLufs, -18.0);
    rig.player.SetTargetLoudness(-60);
    EXPECT_EQ(rig.player.Loudness().targetLufs, player::TPlayer::kMinTargetLufs);
    rig.player.SetTargetLoudness(3);
    EXPECT_EQ(rig.player.Loudness().targetLufs, player::TPlayer::kMaxTargetLufs);
    rig.player.SetTargetLoudness(std::nan(""));
    EXPECT_EQ(rig.player.Loudness().targetLufs, player::TPlayer::kMaxTargetLufs);
    // Without analyses a title starts at 0 dB and the journal says nothing of it.
    rig.addTitle("/a", 60'000);
    rig.startOn(1, "/a");
    EXPECT_EQ(rig.graph1.titleGain, 0.0);
    EXPECT_TRUE(rig.linesLike("Gain de").empty());
}

} // namespace
