// Automatic mode over real graphs: three generated titles hand over deck 1 -> 2 -> 1.

#include "app/DSTrackBar.h"
#include "app/DeckDisplays.h"
#include "player/DeckEngine.h"
#include "player/FadeTimer.h"
#include "support/EventLoopWait.h"
#include "support/MediaFixtures.h"
#include "support/SequencerRig.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A real deck engine, with a track bar reading that engine's graph and a recording view that
// writes each reported position into lastPosition.
struct RealDeck {
    player::TDeckEngine deck;
    app::TDSTrackBar track;
    support::RecordingView view;
    std::uint32_t lastPosition = 0;
    explicit RealDeck(const QString& name)
        : deck(name) {
        track.SetFilterGraph(&deck.Graph());
        view.lastPosition = &lastPosition;
    }
};

TEST(DecksEndToEnd, AutomaticModeHandsOverBothWaysWithAReloadBetween) {
    // QApplication keeps a reference to argc, so argc and argv must outlive it for the whole test.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<QString> titles;
    for (int i = 1; i <= 3; ++i) {
        titles.push_back(dir.filePath(QStringLiteral("t%1.wav").arg(i)));
        // Three stereo 44.1 kHz titles of 25 seconds each.
        ASSERT_TRUE(support::writeWav(titles.back(), 44100, 2, 25.0));
    }

    std::vector<std::string> journal;
    RealDeck d1(QStringLiteral("Piste1")), d2(QStringLiteral("Piste2"));
    support::FakeSources sources;
    // The sources list holds titles 2 and 3. Title 1 is loaded into deck 1 directly, so the
    // handovers take from the list.
    sources.setFiles({titles[1], titles[2]});
    const auto services = [&] {
        player::TDeckServices s = player::TDeckServices::standard();
        s.journal = [&](const std::string& t, player::JournalLevel) {
            journal.push_back(t);
        };
        // Any alert or notice fails the test, because the handover should run without one.
        s.alert = [&](const QString& m) {
            ADD_FAILURE() << m.toStdString();
        };
        s.notice = s.alert;
        return s;
    };
    player::TDeckController deck1(player::TDeckTexts::ForDeck(1), d1.deck, d1.view, services());
    player::TDeckController deck2(player::TDeckTexts::ForDeck(2), d2.deck, d2.view, services());
    const int mixTime = 1;
    std::unique_ptr<player::TSequencer> sequencer;
    player::TFadeTimer fadTo([&] { sequencer->FadToTimer(); });
    player::TSequencerServices seq;
    seq.journal = [&](const std::string& t, player::JournalLevel) {
        journal.push_back(t);
    };
    seq.fileExists = [](const QString& p) {
        return QFileInfo(p).isFile();
    };
    seq.autoMix = [] {
        return true;
    };
    seq.mixTime = [&] {
        return mixTime;
    };
    seq.lastPosition = [&](int n) {
        return n == 1 ? d1.lastPosition : d2.lastPosition;
    };
    sequencer = std::make_unique<player::TSequencer>(deck1, deck2, sources, fadTo, seq);
    sequencer->edTimeMixChange();
    // With a mix time of 1, edTimeMixChange must set the fade timer's interval to 23.
    EXPECT_EQ(fadTo.Interval(), 23);
    d1.deck.SetEventHandler(
        [&](player::TDeckEvent e, const player::TGraphResult&) { sequencer->DeckEvent(1, e); });
    d2.deck.SetEventHandler(
        [&](player::TDeckEvent e, const player::TGraphResult&) { sequencer->DeckEvent(2, e); });
    for (int n : {1, 2}) {
        RealDeck& d = n == 1 ? d1 : d2;
        // On each position tick, the deck's track bar stores the position and starts a handover
        // when AutoHandOverDue says it is time, with automatic mode on and entries left in the
        // list.
        d.track.OnTimer = [&, n](QObject*, std::uint32_t position, std::uint32_t duration) {
            d.lastPosition = position;
            if (app::AutoHandOverDue({true, sources.HasEntries(), mixTime, position, duration,
                                      app::HandOverMargin(n)}))
                sequencer->AutoHandOver(n);
        };
    }

    ASSERT_EQ(deck1.LoadDeck(titles[0]), player::TLoadResult::Loaded);
    // Start deck 1 near its end to keep the test short.
    ASSERT_TRUE(d1.deck.Graph().SetCurrentPosition(20 * 10'000'000LL));
    deck1.btPlayClick();

    const auto count = [&](const std::string& line) {
        return std::count(journal.begin(), journal.end(), line);
    };
    // Waits up to a minute for the return fade from deck 2 to deck 1, which needs the first fade
    // and its handover to finish first.
    ASSERT_TRUE(support::waitFor([&] { return count("Fad RL - 2 -> 1") == 1; }, 60'000));
    // After the second fade deck 2 is reloaded with the list's first row again.
    ASSERT_TRUE(support::waitFor([&] { return count("Load Piste Audio") == 2 * 4; }, 10'000));
    const auto fad12 = std::find(journal.begin(), journal.end(), "Fad LR - 1 -> 2");
    const auto fad21 = std::find(journal.begin(), journal.end(), "Fad RL - 2 -> 1");
    ASSERT_LT(fad12, fad21);
    const std::string reload =
        "Lecture du fichier : " + titles[2].toStdString() + " sur la piste 1";
    // The reload of title 3 onto deck 1 is searched for only between the two fades, after deck 1
    // has paused.
    const auto reloaded = std::find(fad12, fad21, reload);
    EXPECT_NE(reloaded, fad21) << "deck 1 was reloaded after its pause";
    // At the end deck 1 plays at full volume, deck 2 is paused and silent with title 2 still
    // shown, and no fade is running.
    EXPECT_EQ(d1.deck.State(), player::TDeckState::Playing);
    EXPECT_EQ(d1.deck.Volume(), 10000);
    EXPECT_EQ(d2.deck.State(), player::TDeckState::Paused);
    EXPECT_EQ(d2.deck.Volume(), 0);
    EXPECT_EQ(d2.view.file, titles[1]);
    EXPECT_FALSE(sequencer->Fading());
}

} // namespace
