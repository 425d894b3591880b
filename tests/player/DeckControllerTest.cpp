/*
 * Tests for TDeckController, each deck built on a SequencerRig that supplies the graphs, the
 * recording views, the journal and a clock. The fixture passes every service in as a lambda, so a
 * test can steer what the deck sees: a missing file, a failed render, the operator's answer, slow
 * or dead file checks, and the title info that is read. The tests then check the journal lines and
 * their levels in order, the view labels, the graph state and position, whether a message went out
 * as an alert or a notice, and that the busy cursor ends balanced. ReadTitleInfo is also tested
 * against real WAV and MP3 files.
 */
#include "player/DeckController.h"

#include "player/OffThread.h"
#include "support/CoreApplication.h"
#include "support/EventLoopWait.h"
#include "support/Gate.h"
#include "support/MediaFixtures.h"
#include "support/SequencerRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

const auto* const g_app = ::testing::AddGlobalTestEnvironment(
    new support::CoreApplicationEnvironment("test_deck_controller"));

using player::JournalLevel;
using player::LoadFailureOf;
using player::TDeckState;
using player::TLoadFailure;
using player::TLoadOrigin;
using support::SequencerRig;

player::TTitleInfo vbrMp3() {
    player::TTitleInfo info;
    info.kind = player::TTitleInfo::Kind::Mpeg;
    info.durationMs = 205'900;
    info.rate = QStringLiteral("44Khz/128Kbs");
    info.title = QStringLiteral("Titre v1");
    info.artist = QStringLiteral("Interprète v1");
    info.vbr = true;
    return info;
}

// Deck controllers with a reader and a cursor the test controls.
struct ControllerFixture : ::testing::Test {
    SequencerRig rig;
    // Returned to readTitle at each call, so a change a test makes before LoadDeck is what the
    // deck reads.
    std::optional<player::TTitleInfo> info = vbrMp3();
    // Raised by busy(true) and lowered by busy(false); it must be back at 0 after each load,
    // failed ones included.
    int cursorDepth = 0;
    int cursorChanges = 0;
    // With a limit, file checks run on a worker; a share that answers slowly or not at all.
    std::optional<std::chrono::milliseconds> offThreadLimit;
    // Holds a file check on /dead/ until the test opens it, which stands in for a share that never
    // answers.
    support::Gate deadShare;
    std::unique_ptr<player::TDeckController> decks[2];

    void SetUp() override {
        rig.addTitle("/m/a.mp3", 205'900);
        rig.addTitle("/m/b.mp3", 100'000);
        // The false flag makes rendering fail for this title, which the render-failure test relies
        // on.
        rig.addTitle("/m/bad.mp3", 100'000, false);
        rig.addTitle("/slow/a.mp3", 100'000);
        rig.addTitle("/dead/a.mp3", 100'000);
        for (int n : {1, 2}) {
            player::TDeckServices s;
            s.journal = [this](const std::string& t, JournalLevel l) {
                rig.journal.push_back({t, l, rig.now});
            };
            // Any thread. Past the gate the fixture is not touched: it may be gone by then.
            s.fileExists = [this](const QString& p) {
                // Existence is read before the sleep or the gate, so nothing after them touches
                // the fixture.
                const bool exists = !rig.missing.count(p);
                if (p.startsWith("/slow/"))
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (p.startsWith("/dead/"))
                    deadShare.pass();
                return exists;
            };
            // With no limit the check runs inline and always succeeds. With a limit,
            // RunOffThread's result is passed through, and a timed-out check fails the load as
            // Missing.
            s.offThread = [this](std::function<void()> work) {
                if (!offThreadLimit) {
                    work();
                    return true;
                }
                return player::RunOffThread(std::move(work), *offThreadLimit);
            };
            s.readTitle = [this](const QString&) {
                return info;
            };
            // The question is stored with the alerts, so a test can read its text there.
            // rig.answerReplace gives the answer.
            s.confirm = [this](const QString& q) {
                rig.alerts.push_back(q);
                return rig.answerReplace;
            };
            // Operator loads report through alert and sequencer loads through notice, which the
            // render-failure test tells apart.
            s.alert = [this](const QString& m) {
                rig.alerts.push_back(m);
            };
            s.notice = [this](const QString& m) {
                rig.notices.push_back(m);
            };
            // The nested-load test reaches into a running load through rig.onProcessEvents, which
            // this call reaches.
            s.processEvents = [this] {
                rig.processEvents();
            };
            s.busyCursor = [this](bool busy) {
                cursorDepth += busy ? 1 : -1;
                ++cursorChanges;
            };
            // Only the texts, the graph and the view differ between the two decks; every service
            // is built the same way.
            decks[n - 1] = std::make_unique<player::TDeckController>(
                player::TDeckTexts::ForDeck(n), rig.graph(n), n == 1 ? rig.view1 : rig.view2,
                std::move(s));
        }
    }
    // Decks are numbered from 1, as in the journal texts.
    player::TDeckController& deck(int n) { return *decks[n - 1]; }
    std::vector<std::string> lines() const { return rig.lines(); }
};

TEST_F(ControllerFixture, LoadingAVbrMp3WritesTheLinesInOrderAndShowsTheTitle) {
    EXPECT_TRUE(deck(1).LoadDeck("/m/a.mp3").Ok());
    const std::vector<std::string> expected = {
        "Load Piste Audio", "Piste1 Cleargraph", "Lecture du fichier : /m/a.mp3 sur la piste 1",
        "Rendu ok",         "Rewind Piste 1.",   "Piste1 Pause",
        "Lit le TAG",       "C'est un MP3",      "Ce fichier est au format VBR",
        "Load Piste Audio"};
    // The load is bracketed by a Begin and an End line with the same text, and the tag line is an
    // Action.
    EXPECT_EQ(lines(), expected);
    const std::vector<JournalLevel> levels = {
        JournalLevel::Begin,  JournalLevel::Info,   JournalLevel::Data,   JournalLevel::Info,
        JournalLevel::Action, JournalLevel::Action, JournalLevel::Action, JournalLevel::Info,
        JournalLevel::Info,   JournalLevel::End};
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(rig.journal[i].level, levels[i]) << rig.journal[i].text;

    EXPECT_EQ(rig.view1.file, "/m/a.mp3");
    EXPECT_EQ(rig.view1.title, "Titre v1");
    EXPECT_EQ(rig.view1.artist, "Interprète v1");
    EXPECT_EQ(rig.view1.rate, "44Khz/128Kbs");
    EXPECT_EQ(rig.view1.duration, 205'900u);
    EXPECT_TRUE(rig.view1.vbrLamp);
    EXPECT_TRUE(deck(1).HasTitle());
    EXPECT_EQ(rig.graph1.State(), TDeckState::Paused);
    EXPECT_EQ(rig.graph1.Position(), 0u);
    EXPECT_EQ(cursorDepth, 0);
    // Two changes mean the cursor was set busy once and released once.
    EXPECT_EQ(cursorChanges, 2);
}

TEST_F(ControllerFixture, DeckTwoDiffersOnlyByItsTexts) {
    info->vbr = false;
    deck(2).LoadDeck("/m/a.mp3");
    const std::vector<std::string> expected = {"Load Piste Audio",
                                               "Piste2 Cleargraph",
                                               "Lecture du fichier : /m/a.mp3 sur la piste 2",
                                               "Rendu ok",
                                               "Rewind Piste 2.",
                                               "Piste2 Pause",
                                               "Lit le ID_TAG",
                                               "Ce fichier n'est pas au format VBR",
                                               "Load Piste Audio"};
    EXPECT_EQ(lines(), expected);
    // The tag-reading line keeps the Action level under deck 2's wording.
    EXPECT_EQ(rig.journal[6].level, JournalLevel::Action);
    EXPECT_FALSE(rig.view2.vbrLamp);
    EXPECT_EQ(rig.view2.title, "Titre v1");
}

TEST_F(ControllerFixture, WavAndWmaShowTheirTypeLineAndRate) {
    struct Case {
        player::TTitleInfo::Kind kind;
        const char* line;
    };
    for (const Case c : {Case{player::TTitleInfo::Kind::Wav, "C'est un WAV"},
                         Case{player::TTitleInfo::Kind::Wma, "C'est un WMA"}}) {
        rig.journal.clear();
        info->kind = c.kind;
        rig.view1.vbrLamp = true;
        deck(1).LoadDeck("/m/b.mp3");
        const std::vector<std::string> got = lines();
        // A WAV or WMA load writes nine lines, with its type line right after the tag line.
        ASSERT_EQ(got.size(), 9u);
        EXPECT_EQ(got[6], "Lit le TAG");
        EXPECT_EQ(got[7], c.line);
        EXPECT_TRUE(rig.view1.vbrLamp) << "the lamp changes only for MPEG files";
    }
}

TEST_F(ControllerFixture, AnUnknownTypeLoadsWithEmptyLabelsAndThePreviousCounter) {
    (void)deck(1).LoadDeck("/m/a.mp3");
    // With no info read, the load still succeeds. The title and rate labels are emptied, while the
    // duration (205 900, not b's 100 000) and the lamp keep the previous title's values.
    info.reset();
    deck(1).LoadDeck("/m/b.mp3");
    EXPECT_TRUE(deck(1).HasTitle());
    EXPECT_EQ(rig.view1.file, "/m/b.mp3");
    EXPECT_TRUE(rig.view1.title.isEmpty());
    EXPECT_TRUE(rig.view1.rate.isEmpty());
    EXPECT_EQ(rig.view1.duration, 205'900u);
    EXPECT_TRUE(rig.view1.vbrLamp);
}

TEST_F(ControllerFixture, AMissingFileWritesTwoLinesAndOneEnd) {
    rig.missing.insert("/m/gone.mp3");
    EXPECT_EQ(LoadFailureOf(deck(1).LoadDeck("/m/gone.mp3")), TLoadFailure::Missing);
    const std::vector<std::string> expected = {"Load Piste Audio", "Fichier inconnu",
                                               "   Fichier : /m/gone.mp3", "Load Piste Audio"};
    EXPECT_EQ(lines(), expected);
    // The missing file is journalled as an Error and then its path as Data; no box is shown and
    // the graph stays inactive.
    EXPECT_EQ(rig.journal[1].level, JournalLevel::Error);
    EXPECT_EQ(rig.journal[2].level, JournalLevel::Data);
    EXPECT_TRUE(rig.alerts.empty());
    EXPECT_FALSE(rig.graph1.Active()) << "nothing was activated";
    EXPECT_EQ(cursorDepth, 0);
}

TEST_F(ControllerFixture, ARenderFailureSaysSoByOriginAndLeavesTheDeckEmpty) {
    struct Case {
        int deck;
        TLoadOrigin origin;
        const char* message;
    };
    for (const Case c : {Case{1, TLoadOrigin::Operator, "Fichier invalide sur piste 1 ."},
                         Case{2, TLoadOrigin::Operator, "Fichier invalide sur piste 2."},
                         Case{1, TLoadOrigin::Sequencer, "Fichier invalide sur piste 1 ."}}) {
        rig.alerts.clear();
        rig.notices.clear();
        rig.journal.clear();
        deck(c.deck).LoadDeck("/m/a.mp3");
        support::RecordingView& view = c.deck == 1 ? rig.view1 : rig.view2;
        EXPECT_EQ(LoadFailureOf(deck(c.deck).LoadDeck("/m/bad.mp3", c.origin)),
                  TLoadFailure::RenderFailed);
        const auto& boxes = c.origin == TLoadOrigin::Operator ? rig.alerts : rig.notices;
        const auto& none = c.origin == TLoadOrigin::Operator ? rig.notices : rig.alerts;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.message);
        EXPECT_TRUE(none.empty());
        EXPECT_FALSE(deck(c.deck).HasTitle());
        // The graph stays active from the earlier good load, and HasTitle is false after the
        // failed one.
        EXPECT_TRUE(rig.graph(c.deck).Active());
        EXPECT_EQ(view.file, "/m/a.mp3") << "the labels keep the previous title";
        const std::vector<std::string> got = lines();
        EXPECT_EQ(got[got.size() - 2], "Erreur de chargement de fichier");
        EXPECT_EQ(got.back(), "Load Piste Audio");
        EXPECT_EQ(cursorDepth, 0);
    }
}

TEST_F(ControllerFixture, ReplacingAPlayingTitleAsksAndNoChangesNothing) {
    (void)deck(1).LoadDeck("/m/a.mp3");
    deck(1).btPlayClick();
    rig.runUntil(5000);
    rig.answerReplace = false;
    rig.alerts.clear();
    rig.journal.clear();
    // Counting renders shows that a refused replace never rebuilt the graph.
    const int renders = rig.graph1.renders;
    EXPECT_EQ(LoadFailureOf(deck(1).LoadDeck("/m/b.mp3")), TLoadFailure::Refused);
    ASSERT_EQ(rig.alerts.size(), 1u);
    EXPECT_EQ(rig.alerts[0], "Un titre est en cours de lecture. ARRETER?");
    EXPECT_EQ(rig.graph1.renders, renders);
    EXPECT_EQ(rig.graph1.State(), TDeckState::Playing);
    EXPECT_EQ(rig.graph1.Position(), 5000u);
    EXPECT_EQ(rig.view1.file, "/m/a.mp3");
    // A refusal writes only the Begin and End lines and leaves the title playing at 5000 ms.
    EXPECT_EQ(lines(), (std::vector<std::string>{"Load Piste Audio", "Load Piste Audio"}));

    rig.answerReplace = true;
    EXPECT_TRUE(deck(1).LoadDeck("/m/b.mp3").Ok());
    EXPECT_EQ(rig.graph1.State(), TDeckState::Paused);
}

TEST_F(ControllerFixture, ALoadStartedFromAnEventInsideALoadOfTheSameDeckIsRefused) {
    base::TResult<> nested;
    // Each event pump inside the outer load tries to load deck 1 again. The inner call is refused
    // as Busy, so it does not recurse, and the outer load completes with a.mp3.
    rig.onProcessEvents = [&] {
        nested = deck(1).LoadDeck("/m/b.mp3");
    };
    (void)deck(1).LoadDeck("/m/a.mp3");
    EXPECT_EQ(LoadFailureOf(nested), TLoadFailure::Busy);
    EXPECT_EQ(rig.graph1.file, "/m/a.mp3");
}

TEST_F(ControllerFixture, TransportActsOnlyOnAnActiveGraph) {
    deck(1).btPlayClick();
    deck(1).btPauseClick();
    deck(1).btStopClick();
    deck(1).SetVolumeSlider(7000);
    EXPECT_FALSE(rig.graph1.Active());
    EXPECT_TRUE(lines().empty());
    // With no graph active, the buttons do nothing and write nothing; the slider value is kept and
    // applied when the next load activates the graph.
    EXPECT_EQ(rig.graph1.Volume(), 10000) << "the slider keeps the value for the next load";
    (void)deck(1).LoadDeck("/m/a.mp3");
    EXPECT_EQ(rig.graph1.Volume(), 7000);

    rig.journal.clear();
    deck(1).btPlayClick();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Play Piste 1 - bt"}));
    EXPECT_EQ(rig.graph1.State(), TDeckState::Playing);
    deck(1).btPauseClick();
    EXPECT_EQ(rig.graph1.State(), TDeckState::Paused);
}

TEST_F(ControllerFixture, StopEndsPausedAtTheStartWithoutEnteringTheStoppedState) {
    deck(2).LoadDeck("/m/a.mp3");
    // Stop behaves the same from playing and from paused: it rewinds to 0, stays Paused, and
    // writes only the rewind line.
    for (bool playing : {true, false}) {
        deck(2).btPlayClick();
        rig.runUntil(rig.now + 30'000);
        if (!playing)
            deck(2).btPauseClick();
        rig.journal.clear();
        deck(2).btStopClick();
        EXPECT_EQ(rig.graph2.State(), TDeckState::Paused);
        EXPECT_EQ(rig.graph2.Position(), 0u);
        EXPECT_EQ(lines(), (std::vector<std::string>{"Rewind Piste 2."}));
    }
}

TEST_F(ControllerFixture, VolumeSliderStepsClampAndTheBottomIsSilence) {
    (void)deck(1).LoadDeck("/m/a.mp3");
    struct Case {
        double set;
        double slider;
        int volume;
    };
    // The slider is clamped to 5000..10000 and kept in half steps: 7500.7 becomes 7500.5, 5000.2
    // becomes 5000, and -3 becomes 5000. The graph gets the integer part, 7500 from 7500.5, except
    // at the bottom step, where 5000 gives 0.
    for (const Case c :
         {Case{7500.7, 7500.5, 7500}, Case{12000, 10000, 10000}, Case{5000.5, 5000.5, 5000},
          Case{5000, 5000, 0}, Case{-3, 5000, 0}, Case{5000.2, 5000, 0}}) {
        deck(1).SetVolumeSlider(c.set);
        EXPECT_EQ(deck(1).VolumeSlider(), c.slider) << c.set;
        EXPECT_EQ(rig.view1.volume, c.slider) << c.set;
        EXPECT_EQ(rig.graph1.Volume(), c.volume) << c.set;
    }
    // A change is raised only when the stored step changes.
    rig.graph1.SetVolume(1234);
    // 5000.1 falls on the stored 5000 step, so the graph is not set and keeps 1234.
    deck(1).SetVolumeSlider(5000.1);
    EXPECT_EQ(rig.graph1.Volume(), 1234);
}

TEST_F(ControllerFixture, TheCueingPauseIsTakenOnceAndForgottenOncePlaying) {
    deck(1).LoadDeck("/m/a.mp3", TLoadOrigin::Sequencer);
    // A sequencer load leaves one cueing pause. The first take returns true, and a second take
    // returns false.
    EXPECT_TRUE(deck(1).TakeCueingPause());
    EXPECT_FALSE(deck(1).TakeCueingPause());
    deck(1).LoadDeck("/m/b.mp3");
    deck(1).Play();
    // After a further load and Play, no cueing pause is left.
    EXPECT_FALSE(deck(1).TakeCueingPause());
}

// The readers over files made by the test: the rate texts, and ID3v1 before ID3v2.
TEST(ReadTitleInfo, ReadsWavAndTaggedMp3Files) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath("tone.wav");
    // A two-second, 44.1 kHz stereo WAV written by the test.
    ASSERT_TRUE(support::writeWav(wav, 44100, 2, 2.0));
    const std::optional<player::TTitleInfo> w = player::ReadTitleInfo(wav);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->kind, player::TTitleInfo::Kind::Wav);
    EXPECT_EQ(w->rate, "44Khz/16Bits");
    EXPECT_EQ(w->durationMs, 2000u);
    EXPECT_TRUE(w->title.isEmpty());

    const QString mp3 = dir.filePath("tagged.mp3");
    QProcess lame;
    // This needs the lame encoder on the path. The title is longer than the 30 bytes of an ID3v1
    // field, so the truncated text proves the v1 tag was read first.
    lame.start("lame", {"--quiet", "-b", "128", "--add-id3v2", "--tt",
                        "A title far longer than thirty characters", "--ta", "Artiste", wav, mp3});
    ASSERT_TRUE(lame.waitForFinished(60'000));
    ASSERT_EQ(lame.exitCode(), 0);
    const std::optional<player::TTitleInfo> m = player::ReadTitleInfo(mp3);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, player::TTitleInfo::Kind::Mpeg);
    EXPECT_EQ(m->rate, "44Khz/128Kbs");
    EXPECT_EQ(m->title, "A title far longer than thirty") << "ID3v1 comes first";
    EXPECT_EQ(m->artist, "Artiste");
    EXPECT_FALSE(m->vbr);
    EXPECT_NEAR(m->durationMs, 2000, 100);

    const QString junk = dir.filePath("junk.ogg");
    ASSERT_TRUE(support::writeFile(junk, QByteArray(4000, 'x')));
    // 4000 bytes of filler with no known format give no info.
    EXPECT_FALSE(player::ReadTitleInfo(junk));
}

// A share that answers slowly holds no event: the load goes on once it answers. One that never
// answers fails the load as a missing file, and the deck loads the next title at once.
TEST_F(ControllerFixture, FileChecksOnASlowShareHoldNoEvents) {
    // A limit of 10 s is well above the 300 ms the slow share sleeps, so the check finishes off
    // the thread. Timer ticks counted during the load show events kept running.
    offThreadLimit = std::chrono::milliseconds(10'000);
    int ticks = 0;
    QTimer clock;
    clock.setInterval(5);
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start();
    ASSERT_TRUE(deck(1).LoadDeck("/slow/a.mp3").Ok());
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(rig.view1.title, "Titre v1");
    EXPECT_EQ(rig.graph1.State(), TDeckState::Paused);

    // A limit of 200 ms gives up on the dead share while its worker is still held at the gate.
    offThreadLimit = std::chrono::milliseconds(200);
    ticks = 0;
    EXPECT_EQ(LoadFailureOf(deck(2).LoadDeck("/dead/a.mp3")), TLoadFailure::Missing);
    EXPECT_GT(ticks, 0);
    const std::vector<std::string> journal = lines();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "Fichier inconnu"), journal.end());
    EXPECT_TRUE(deck(2).LoadDeck("/m/b.mp3").Ok());
    EXPECT_EQ(rig.view2.file, "/m/b.mp3");
    EXPECT_EQ(cursorDepth, 0);

    // Releasing the held worker, and waiting until it passes the gate, lets it finish before the
    // fixture that owns the gate is destroyed.
    deadShare.open();
    EXPECT_TRUE(support::waitFor([&] { return deadShare.passed() == 1; }));
}

} // namespace
