// Automatic mode over real graphs and real timers, with no window: three generated titles
// hand over deck 1 -> 2 -> 1.

#include "player/DeckEngine.h"
#include "player/Player.h"
#include "support/EventLoopWait.h"
#include "support/MediaFixtures.h"
#include "support/SequencerRig.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Three 25-s titles: deck 1 plays the first, the sources hand out the other two, and the test
// waits for a fade to deck 2 and back to deck 1.
TEST(DecksEndToEnd, AutomaticModeHandsOverBothWaysWithAReloadBetween) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<QString> titles;
    for (int i = 1; i <= 3; ++i) {
        titles.push_back(dir.filePath(QStringLiteral("t%1.wav").arg(i)));
        ASSERT_TRUE(support::writeWav(titles.back(), 44100, 2, 25.0));
    }

    std::vector<std::string> journal;
    support::FakeSources sources;
    // The rows the player loads from after the first title: the second and third generated titles.
    sources.setFiles({titles[1], titles[2]});
    player::TPlayerServices services = player::TPlayerServices::standard();
    services.deck.journal = [&](const std::string& t, player::JournalLevel) {
        journal.push_back(t);
    };
    // Any alert or notice fails the test at once; journal lines are only collected for the checks
    // below.
    services.deck.alert = [&](const QString& m) {
        ADD_FAILURE() << m.toStdString();
    };
    services.deck.notice = services.deck.alert;
    auto engine1 = std::make_unique<player::TDeckEngine>(QStringLiteral("Piste1"));
    auto engine2 = std::make_unique<player::TDeckEngine>(QStringLiteral("Piste2"));
    // References are taken before the engines' ownership moves into the player, so the test can
    // still read their state.
    player::TDeckEngine& d1 = *engine1;
    player::TDeckEngine& d2 = *engine2;
    player::TPlayer decks({std::move(engine1), std::move(engine2)}, sources, services);
    decks.SetAutomatic(true);
    decks.SetMixTime(1);
    EXPECT_EQ(decks.findChild<QTimer*>(QStringLiteral("FadTo"))->interval(), 23);

    ASSERT_TRUE(decks.Load(1, titles[0]).Ok());
    // Start deck 1 near its end to keep the test short.
    ASSERT_TRUE(d1.Graph().SetCurrentPosition(20 * 10'000'000LL));
    decks.Play(1);

    const auto count = [&](const std::string& line) {
        return std::count(journal.begin(), journal.end(), line);
    };
    // Up to 60 s for the second fade to show in the journal.
    ASSERT_TRUE(support::waitFor([&] { return count("Fad RL - 2 -> 1") == 1; }, 60'000));
    // After the second fade deck 2 is reloaded with the list's first row again.
    ASSERT_TRUE(support::waitFor([&] { return count("Load Piste Audio") == 2 * 4; }, 10'000));
    // Both fade lines must be there, the first before the second.
    const auto fad12 = std::find(journal.begin(), journal.end(), "Fad LR - 1 -> 2");
    const auto fad21 = std::find(journal.begin(), journal.end(), "Fad RL - 2 -> 1");
    ASSERT_LT(fad12, fad21);
    const std::string reload =
        "Lecture du fichier : " + titles[2].toStdString() + " sur la piste 1";
    // The reload of deck 1 with the third title is looked for only between the two fades.
    const auto reloaded = std::find(fad12, fad21, reload);
    EXPECT_NE(reloaded, fad21) << "deck 1 was reloaded after its pause";
    // At the end deck 1 is heard at full volume, deck 2 is paused at volume 0 holding the second
    // title, and no fade is running.
    EXPECT_EQ(d1.State(), player::TDeckState::Playing);
    EXPECT_EQ(d1.Volume(), 10000);
    EXPECT_EQ(d2.State(), player::TDeckState::Paused);
    EXPECT_EQ(d2.Volume(), 0);
    ASSERT_TRUE(decks.Title(2));
    EXPECT_EQ(decks.Title(2)->path, titles[1]);
    EXPECT_EQ(decks.HeardDeck(), 1);
    EXPECT_FALSE(decks.Sequencer().Fading());
}

} // namespace
