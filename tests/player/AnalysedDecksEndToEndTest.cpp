// Automatic mode over real graphs, real timers and the analysis service on titles made with
// ffmpeg, with no window: a loud title that ends in 10 s of silence hands over before its
// silence to a title 20 dB quieter that begins with 2 s of silence, which comes in where its
// music starts and brought up to the level of the first.

#include "analysis/AnalysisService.h"
#include "analysis/MixRules.h"
#include "player/DeckEngine.h"
#include "player/Player.h"
#include "support/EventLoopWait.h"
#include "support/LoudnessFixtures.h"
#include "support/SequencerRig.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <vector>

namespace {

TEST(AnalysedDecksEndToEnd, HandOverBeforeTheSilenceToAQuietTitleBroughtUp) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString loud = dir.filePath(QStringLiteral("loud.wav"));
    const QString quiet = dir.filePath(QStringLiteral("quiet.wav"));
    ASSERT_TRUE(support::makeAudio(support::thenSilence(support::pinkNoise(10, 0), 10),
                                   loud.toStdString()));
    ASSERT_TRUE(support::makeAudio(support::afterSilence(support::pinkNoise(20, -20), 2),
                                   quiet.toStdString()));
    const auto loudLevel = support::ffmpegLoudness(loud.toStdString());
    const auto quietLevel = support::ffmpegLoudness(quiet.toStdString());
    ASSERT_TRUE(loudLevel && quietLevel);
    // A target both titles reach within the 12 dB the gain may move.
    const double target = (loudLevel->lufs + quietLevel->lufs) / 2;

    // The test's own priority: on a loaded machine the analysis's would starve it.
    analysis::TAnalysisServiceOptions options;
    options.cacheFile = dir.filePath(QStringLiteral("analysis.sqlite"));
    options.niceness = 0;
    analysis::TAnalysisService analyses(options);

    struct Line {
        std::string text;
        std::uint32_t position1; // deck 1's position when it was written
    };
    std::vector<Line> journal;
    support::FakeSources sources;
    sources.setFiles({quiet});
    auto engine1 = std::make_unique<player::TDeckEngine>(QStringLiteral("Piste1"));
    auto engine2 = std::make_unique<player::TDeckEngine>(QStringLiteral("Piste2"));
    player::TDeckEngine& d1 = *engine1;
    player::TPlayerServices services = player::TPlayerServices::standard();
    services.deck.journal = [&](const std::string& t, player::JournalLevel) {
        journal.push_back({t, d1.Position()});
    };
    services.deck.alert = [&](const QString& m) {
        ADD_FAILURE() << m.toStdString();
    };
    services.deck.notice = services.deck.alert;
    services.analyses = &analyses;
    player::TPlayer decks({std::move(engine1), std::move(engine2)}, sources, services);
    decks.SetAutomatic(true);
    decks.SetMixTime(2);
    decks.SetTargetLoudness(target);
    // What each deck started at, kept before the sequence moves on and reloads it.
    std::map<int, std::vector<double>> gains;
    std::optional<std::uint32_t> firstPosition2;
    QObject::connect(&decks, &player::IPlayer::TitleGainApplied,
                     [&](int deck, double db) { gains[deck].push_back(db); });
    QObject::connect(&decks, &player::IPlayer::PositionChanged,
                     [&](int deck, std::uint32_t position, std::uint32_t) {
                         if (deck == 2 && !firstPosition2)
                             firstPosition2 = position;
                     });

    // Loading the first title asks for it and for the next one of the list.
    ASSERT_TRUE(decks.Load(1, loud).Ok());
    ASSERT_TRUE(
        support::waitFor([&] { return analyses.Result(loud) && analyses.Result(quiet); }, 120'000));
    const analysis::TTitleAnalysis loudMeasure = *analyses.Result(loud);
    const analysis::TTitleAnalysis quietMeasure = *analyses.Result(quiet);
    ASSERT_TRUE(loudMeasure.music && quietMeasure.music);
    EXPECT_NEAR(loudMeasure.music->endMs, 10'000, 100);
    EXPECT_NEAR(quietMeasure.music->startMs, 2'000, 100);
    decks.Play(1);
    EXPECT_NEAR(d1.TitleGain(), target - loudMeasure.loudnessLufs, 1e-9);

    const auto find = [&](const std::string& text) {
        return std::find_if(journal.begin(), journal.end(),
                            [&](const Line& l) { return l.text == text; });
    };
    ASSERT_TRUE(support::waitFor([&] { return find("Fad LR - 1 -> 2") != journal.end(); }, 60'000));
    // With two seconds of mix time the hand-over starts under 6.3 s before the music ends (at
    // the first tick past 3.7 s), never in the silence after it, even when a loaded machine
    // holds the ticks back for seconds; counted to the end of the file it would start at 13.7 s.
    const std::uint32_t handOver = find("Fad LR - 1 -> 2")->position1;
    EXPECT_LT(handOver, 10'000u);
    EXPECT_GT(handOver, 10'000u - 6'300u - 1'500u);

    ASSERT_TRUE(support::waitFor([&] { return !decks.Sequencer().Fading(); }, 20'000));
    EXPECT_EQ(decks.HeardDeck(), 2);
    // The quiet title came in where its music starts, brought up: both are heard at the
    // target within 1 LU, after ffmpeg's own measure.
    ASSERT_TRUE(firstPosition2);
    EXPECT_EQ(*firstPosition2, quietMeasure.music->startMs);
    ASSERT_EQ(gains[1].size(), 1u);
    ASSERT_EQ(gains[2].size(), 1u);
    EXPECT_GT(gains[2][0], 6.0);
    EXPECT_NEAR(gains[2][0], analysis::loudnessGainDb(quietMeasure, target), 1e-9);
    EXPECT_NEAR(loudLevel->lufs + gains[1][0], target, 1.0);
    EXPECT_NEAR(quietLevel->lufs + gains[2][0], target, 1.0);
    EXPECT_NE(find(player::GainJournalLine(2, gains[2][0], quietMeasure.loudnessLufs)),
              journal.end());
}

} // namespace
