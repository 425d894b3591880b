// What every deck promises through player::IDeck, held against the deck engine and against the
// scripted fake the deck controller's and the sequencer's tests use.

#include "player/DeckPort.h"

#include "player/DeckEngine.h"
#include "support/AllocationCounter.h"
#include "support/EventLoopWait.h"
#include "support/FakeDeck.h"
#include "support/MediaFixtures.h"
#include "tap/Media.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using player::TDeckEvent;
using player::TDeckState;

// The fake, scripted to behave as the engine does on a 600-ms tone and a corrupt file.
struct FakeRig {
    // The fake's duration and renderResult fields decide what its next RenderFile reports; load
    // sets both before every render.
    support::FakeDeck fake;

    player::IDeck& deck() { return fake; }
    // A bad load gives a failure with a message and a nonzero code, which wellFormed must accept
    // as it accepts the engine's own decode failure. On an inactive fake the contract expects
    // RenderFile to fail even when good is true.
    base::TResult<> load(bool good) {
        fake.duration = 600;
        fake.renderResult =
            good
                ? base::TResult<>()
                : base::TResult<>::Failure(QStringLiteral("Could not decode stream."), 0x8004022Fu);
        return fake.RenderFile(good ? QStringLiteral("tone.wav") : QStringLiteral("bad.mp3"));
    }
    // Stands for the event loop: what the deck posted is delivered.
    bool pumpUntil(const std::function<bool()>& cond) {
        fake.deliverPosted();
        return cond();
    }
    // Delivers whatever is still posted, so a test can then check that events of a cleared stream
    // never arrived.
    void settle() { fake.deliverPosted(); }
    // A playing fake ends when its test says so.
    void playToEnd() { fake.raise(TDeckEvent::Ended); }
};

// The engine, on a 600-ms tone and a corrupt MP3 made for the test.
struct EngineRig {
    player::TDeckEngine engine{QStringLiteral("Piste1")};
    QTemporaryDir dir;

    // The application is a static local, so the one QCoreApplication Qt allows is made by the
    // first rig and shared by every later test. The tone is 44100 Hz, two channels, 0.6 s, giving
    // the 600 ms the tests expect within 60 ms; bad.mp3 is 20000 copies of one byte.
    EngineRig() {
        static int argc = 1;
        static char name[] = "test_deck_port";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        EXPECT_TRUE(tap::initialiseMedia());
        EXPECT_TRUE(support::writeWav(dir.filePath(QStringLiteral("tone.wav")), 44100, 2, 0.6));
        EXPECT_TRUE(
            support::writeFile(dir.filePath(QStringLiteral("bad.mp3")), QByteArray(20000, '\x5a')));
    }
    player::IDeck& deck() { return engine; }
    base::TResult<> load(bool good) {
        return engine.RenderFile(
            dir.filePath(good ? QStringLiteral("tone.wav") : QStringLiteral("bad.mp3")));
    }
    // Runs the event loop until the condition holds or waitFor gives up; each check also expects
    // to run on the application's thread.
    bool pumpUntil(const std::function<bool()>& cond) {
        // Events reach the handler on the UI thread only.
        return support::waitFor([&] {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            return cond();
        });
    }
    // The condition never holds, so the event loop runs for the whole 300 ms and a late event has
    // its chance to arrive.
    void settle() {
        support::waitFor([] { return false; }, 300);
    }
    void playToEnd() {} // the tone ends by itself
};

// Typed suite: each TYPED_TEST below runs once with FakeRig and once with EngineRig, so the fake
// is held to the same promises as the engine.
template <typename Rig>
class DeckContract : public ::testing::Test {
protected:
    // The constructor body runs after rig, events and errorsOk are built, so the handler is
    // installed on a ready deck and writes into ready members.
    DeckContract() {
        rig.deck().SetEventHandler([this](TDeckEvent event, const base::TResult<>& error) {
            events.push_back(event);
            // errorsOk turns false for good if any event other than Error carries a failed result.
            errorsOk = errorsOk && (event == TDeckEvent::Error || error.Ok());
        });
    }
    int count(TDeckEvent event) const {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    // A failure counts only with a nonzero code and a message of the form "text ($hex).", for
    // example "Cannot open ($1f)." with lowercase hex digits.
    static bool wellFormed(const base::TResult<>& failure) {
        static const QRegularExpression form(QStringLiteral("^.+ \\(\\$[0-9a-f]+\\)\\.$"));
        return !failure.Ok() && failure.Error().code != 0 &&
               form.match(player::FailureMessage(failure.Error())).hasMatch();
    }

    Rig rig;
    std::vector<TDeckEvent> events;
    bool errorsOk = true;
};

using Rigs = ::testing::Types<FakeRig, EngineRig>;
TYPED_TEST_SUITE(DeckContract, Rigs);

// Before SetActive(true) every operation fails with a well-formed error, yet volume and balance
// are still clamped: 12000 reads back as 10000 and -20000 as -10000.
TYPED_TEST(DeckContract, InactiveDeckRefusesEveryOperation) {
    player::IDeck& deck = this->rig.deck();
    EXPECT_FALSE(deck.Active());
    EXPECT_EQ(deck.State(), TDeckState::Uninitialized);
    EXPECT_EQ(deck.Duration(), 0u);
    EXPECT_TRUE(this->wellFormed(this->rig.load(true)));
    EXPECT_TRUE(this->wellFormed(deck.Play()));
    EXPECT_TRUE(this->wellFormed(deck.Pause()));
    EXPECT_TRUE(this->wellFormed(deck.Stop()));
    deck.ClearGraph();
    EXPECT_EQ(deck.State(), TDeckState::Uninitialized);
    deck.SetVolume(12000);
    EXPECT_EQ(deck.Volume(), 10000);
    deck.SetBalance(-20000);
    EXPECT_EQ(deck.Balance(), -10000);
    EXPECT_TRUE(this->wellFormed(deck.Seek(100)));
}

// Walks Stopped, Paused, Playing, Ended, Stopped, then back to Uninitialized when the deck is made
// inactive, which also zeroes the duration.
TYPED_TEST(DeckContract, CuesPausesPlaysAndEnds) {
    player::IDeck& deck = this->rig.deck();
    deck.SetActive(true);
    EXPECT_EQ(deck.State(), TDeckState::Stopped);
    ASSERT_TRUE(this->rig.load(true).Ok());
    EXPECT_EQ(deck.State(), TDeckState::Stopped);
    EXPECT_NEAR(deck.Duration(), 600, 60);

    ASSERT_TRUE(deck.Pause().Ok());
    EXPECT_EQ(deck.State(), TDeckState::Paused);
    EXPECT_TRUE(this->events.empty()); // posted, not raised inside Pause
    ASSERT_TRUE(this->rig.pumpUntil([&] { return this->count(TDeckEvent::PauseCompleted) > 0; }));
    // The cueing pause leaves the title at its start.
    EXPECT_EQ(deck.Position(), 0u);

    ASSERT_TRUE(deck.Play().Ok());
    EXPECT_EQ(deck.State(), TDeckState::Playing);
    this->rig.playToEnd();
    ASSERT_TRUE(this->rig.pumpUntil([&] { return this->count(TDeckEvent::Ended) > 0; }));
    // Play after the cueing pause must not raise a second PauseCompleted.
    EXPECT_EQ(this->count(TDeckEvent::PauseCompleted), 1);
    EXPECT_EQ(this->count(TDeckEvent::Error), 0);
    EXPECT_TRUE(this->errorsOk);

    ASSERT_TRUE(deck.Stop().Ok());
    EXPECT_EQ(deck.State(), TDeckState::Stopped);
    deck.SetActive(false);
    EXPECT_EQ(deck.State(), TDeckState::Uninitialized);
    EXPECT_EQ(deck.Duration(), 0u);
}

// A failed render keeps the deck active and stopped with no title, and the next good render works
// without re-activating.
TYPED_TEST(DeckContract, FailedRenderLeavesAnActiveEmptyDeck) {
    player::IDeck& deck = this->rig.deck();
    deck.SetActive(true);
    const base::TResult<> failure = this->rig.load(false);
    EXPECT_TRUE(this->wellFormed(failure)) << player::FailureMessage(failure.Error()).toStdString();
    EXPECT_TRUE(deck.Active());
    EXPECT_EQ(deck.State(), TDeckState::Stopped);
    EXPECT_EQ(deck.Duration(), 0u);
    ASSERT_TRUE(this->rig.load(true).Ok());
    EXPECT_NEAR(deck.Duration(), 600, 60);
}

// Seeks a paused 600-ms title to its middle; the position may land up to 30 ms away.
TYPED_TEST(DeckContract, SeeksToAPositionOfTheLoadedTitle) {
    player::IDeck& deck = this->rig.deck();
    deck.SetActive(true);
    ASSERT_TRUE(this->rig.load(true).Ok());
    ASSERT_TRUE(deck.Pause().Ok());
    ASSERT_TRUE(this->rig.pumpUntil([&] { return this->count(TDeckEvent::PauseCompleted) > 0; }));
    deck.Seek(300);
    EXPECT_TRUE(this->rig.pumpUntil([&] {
        return std::abs(static_cast<int>(deck.Position()) - 300) <= 30;
    })) << deck.Position();
}

// The pause is cleared before anything is pumped, so the PauseCompleted it posted belongs to the
// dropped stream and must not reach the handler even after settling.
TYPED_TEST(DeckContract, ClearingDropsTheOldStreamsEvents) {
    player::IDeck& deck = this->rig.deck();
    deck.SetActive(true);
    ASSERT_TRUE(this->rig.load(true).Ok());
    ASSERT_TRUE(deck.Pause().Ok());
    deck.ClearGraph();
    EXPECT_EQ(deck.State(), TDeckState::Stopped);
    EXPECT_EQ(deck.Duration(), 0u);
    this->rig.settle();
    EXPECT_EQ(this->count(TDeckEvent::PauseCompleted), 0);
}

// Seek fails while nothing is loaded; then forward and backward seeks down to 0 each land within
// 30 ms and leave the deck paused.
TYPED_TEST(DeckContract, SeeksInTheLoadedTitleOnly) {
    player::IDeck& deck = this->rig.deck();
    deck.SetActive(true);
    EXPECT_TRUE(this->wellFormed(deck.Seek(100))) << "nothing loaded";
    ASSERT_TRUE(this->rig.load(true).Ok());
    ASSERT_TRUE(deck.Pause().Ok());
    ASSERT_TRUE(this->rig.pumpUntil([&] { return this->count(TDeckEvent::PauseCompleted) > 0; }));
    for (const std::uint32_t to : {300u, 120u, 0u}) {
        ASSERT_TRUE(deck.Seek(to).Ok()) << to;
        EXPECT_TRUE(this->rig.pumpUntil([&] {
            // Both sides are cast to int first: as unsigned values, a position of 110 against a
            // target of 120 would wrap to a huge number instead of -10.
            return std::abs(static_cast<int>(deck.Position()) - static_cast<int>(to)) <= 30;
        })) << to
            << " reached " << deck.Position();
        EXPECT_EQ(deck.State(), TDeckState::Paused) << to;
    }
    EXPECT_EQ(this->count(TDeckEvent::Error), 0);
}

// The title gain can be set while inactive, is reset to 0 dB by each load, is kept apart from the
// volume and survives a pause.
TYPED_TEST(DeckContract, TheTitleGainBelongsToTheTitle) {
    player::IDeck& deck = this->rig.deck();
    EXPECT_EQ(deck.TitleGain(), 0.0);
    deck.SetTitleGain(-6.5);
    EXPECT_EQ(deck.TitleGain(), -6.5);
    deck.SetActive(true);
    ASSERT_TRUE(this->rig.load(true).Ok());
    EXPECT_EQ(deck.TitleGain(), 0.0) << "each title starts at 0 dB";
    deck.SetTitleGain(4.0);
    deck.SetVolume(5000);
    EXPECT_EQ(deck.TitleGain(), 4.0) << "apart from the volume";
    EXPECT_EQ(deck.Volume(), 5000);
    ASSERT_TRUE(deck.Pause().Ok());
    EXPECT_EQ(deck.TitleGain(), 4.0);
}

// The engine applies the title's gain to the decoded samples the tap hands it, before the
// compressor and the equaliser, without allocating on the streaming thread.
TEST(DeckEngine, TheTitleGainScalesTheDecodedSamples) {
    player::TDeckEngine engine(QStringLiteral("Piste1"));
    // Both processors are off, so only the title gain can change the samples.
    engine.Compressor().setEnabled(false);
    engine.Equalizer().SetEnabled(false);
    // 4096 samples of 16000 make 8192 bytes, the size passed in and expected back in size.
    std::vector<std::int16_t> block(4096, 16000);
    dsp::DSStream stream;
    stream.Size = static_cast<std::uint32_t>(block.size() * 2);
    stream.SampleRate = 44100;
    stream.Channels = 2;
    stream.Bits = 16;
    std::uint32_t size = 0;
    engine.FilterPCMData(block.data(), stream.Size, size, &stream);
    EXPECT_EQ(size, stream.Size);
    EXPECT_EQ(block[0], 16000) << "0 dB leaves the samples as they are";

    // -6.0206 dB is a factor of 10^(-6.0206/20), about 0.5, so every 16000 becomes 8000.
    engine.SetTitleGain(-6.0206);
    // The allocation count is read just before the call and must not have moved after it.
    const std::size_t allocations = support::count();
    engine.FilterPCMData(block.data(), stream.Size, size, &stream);
    EXPECT_EQ(support::count(), allocations);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::int16_t v) { return v == 8000; }));

    // +12 dB is a factor of about 3.981, so 8000 becomes 31849; the next call would give about
    // 126800, which must be clamped to 32767 instead of wrapping.
    engine.SetTitleGain(12.0);
    engine.FilterPCMData(block.data(), stream.Size, size, &stream);
    EXPECT_EQ(block[1], 31849) << "8000 x 3.98";
    engine.FilterPCMData(block.data(), stream.Size, size, &stream);
    EXPECT_EQ(block[2], 32767) << "saturated, never wrapped";
}

} // namespace
