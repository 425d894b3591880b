// The player as a remote control sees it: the real player over scripted decks on a manual
// clock (no window, no bus), read and steered through the adapter as the MPRIS2 adaptor
// does.
#include "remote/PlayerRemote.h"

#include "remote/Mpris2.h"
#include "support/SequencerRig.h"

#include <QDBusObjectPath>
#include <gtest/gtest.h>

namespace {

using remote::TPlayback;
using support::SequencerRig;

// How often each of the adapter's signals came.
struct Changes {
    int title = 0, playback = 0, volume = 0, canMix = 0;

    explicit Changes(remote::IRemotePlayer& remote) {
        using remote::IRemotePlayer;
        QObject::connect(&remote, &IRemotePlayer::titleChanged, [this] { ++title; });
        QObject::connect(&remote, &IRemotePlayer::playbackChanged, [this] { ++playback; });
        QObject::connect(&remote, &IRemotePlayer::volumeChanged, [this] { ++volume; });
        QObject::connect(&remote, &IRemotePlayer::canMixChanged, [this] { ++canMix; });
    }
};

class PlayerRemote : public ::testing::Test {
protected:
    PlayerRemote() {
        rig.player.SetAutomatic(false);
        rig.addTitle("/music/Aube.mp3", 180'000);
        rig.library["/music/Aube.mp3"].title = QStringLiteral("Aube");
        rig.library["/music/Aube.mp3"].artist = QStringLiteral("Tuval Démo");
        rig.addTitle("/music/Midi.mp3", 120'000);
        rig.library["/music/Midi.mp3"].title = QStringLiteral("Midi");
        rig.library["/music/Midi.mp3"].artist = QStringLiteral("Tuval Démo");
    }
    void load(int deck, const QString& path) {
        EXPECT_TRUE(rig.player.Load(deck, path).Ok()) << path.toStdString();
        rig.processEvents();
    }

    SequencerRig rig;
    remote::TPlayerRemote remote{rig.player};
    Changes changes{remote};
};

// A short evening through the remote: two titles cued, play, next (the mix to the other
// deck), pause, as playerctl would drive it, with what it shows and signals at each step.
TEST_F(PlayerRemote, CueingPlayingMixingPausing) {
    EXPECT_EQ(remote.HeardTitle().deck, 0);
    EXPECT_EQ(remote.Playback(), TPlayback::Stopped);
    EXPECT_FALSE(remote.CanMix());
    remote.Play(); // nothing to play: nothing happens
    EXPECT_EQ(rig.graph1.calls.size(), 0u);

    // Cued titles: nothing heard, the first deck holding a title shows.
    load(1, "/music/Aube.mp3");
    load(2, "/music/Midi.mp3");
    remote::TRemoteTitle shown = remote.HeardTitle();
    EXPECT_EQ(shown.deck, 1);
    EXPECT_EQ(shown.load, 1u);
    EXPECT_EQ(shown.path, "/music/Aube.mp3");
    EXPECT_EQ(shown.title, "Aube");
    EXPECT_EQ(shown.artist, "Tuval Démo");
    EXPECT_EQ(shown.durationMs, 180'000);
    EXPECT_EQ(remote.Playback(), TPlayback::Paused);
    EXPECT_EQ(changes.title, 1) << "deck 2's load is not the title shown";
    EXPECT_EQ(changes.playback, 1);
    EXPECT_FALSE(remote.CanMix()) << "nothing plays";

    // Play: deck 1 heard; the mix button now has a cross-fade to start.
    remote.Play();
    EXPECT_EQ(rig.player.HeardDeck(), 1);
    EXPECT_EQ(remote.Playback(), TPlayback::Playing);
    EXPECT_EQ(changes.playback, 2);
    EXPECT_TRUE(remote.CanMix());
    EXPECT_EQ(changes.canMix, 1);
    rig.runUntil(10'500);
    EXPECT_EQ(remote.PositionMs(), 10'000);
    EXPECT_EQ(changes.title, 1) << "ticks are no new title";

    // Next: the mix button's cross-fade; deck 2 heard once it is the louder.
    remote.Mix();
    EXPECT_EQ(rig.player.Sequencer().FadeDirection(), 0);
    rig.runUntil(rig.now + 47 * 134);
    EXPECT_EQ(rig.player.HeardDeck(), 2);
    EXPECT_EQ(remote.HeardTitle().title, "Midi");
    EXPECT_EQ(remote.HeardTitle().deck, 2);
    EXPECT_EQ(remote.Playback(), TPlayback::Playing);
    EXPECT_EQ(changes.title, 2);
    EXPECT_EQ(rig.player.State(1), player::TDeckState::Paused);

    // Pause acts on the deck heard; the remote keeps showing it.
    remote.Pause();
    EXPECT_EQ(rig.player.State(2), player::TDeckState::Paused);
    EXPECT_EQ(rig.player.State(1), player::TDeckState::Paused);
    EXPECT_EQ(rig.player.HeardDeck(), 0);
    EXPECT_EQ(remote.HeardTitle().title, "Midi");
    EXPECT_EQ(remote.Playback(), TPlayback::Paused);
    EXPECT_FALSE(remote.CanMix());
    remote.Play();
    EXPECT_EQ(rig.player.HeardDeck(), 2);
    EXPECT_EQ(rig.player.State(1), player::TDeckState::Paused) << "the other deck stays cued";

    // Stop: back to the start of the title heard, paused.
    rig.runUntil(rig.now + 5'500);
    remote.Stop();
    EXPECT_EQ(rig.graph2.Position(), 0u);
    EXPECT_EQ(remote.Playback(), TPlayback::Paused);
    EXPECT_EQ(remote.HeardTitle().deck, 2);
}

// The volume is the focus deck's slider, bottom to top as 0 to 1, both ways; a fade moving
// the slider is told too.
TEST_F(PlayerRemote, VolumeIsTheFocusDecksSlider) {
    EXPECT_EQ(remote.Volume(), 1.0) << "no deck: full";
    load(1, "/music/Aube.mp3");
    remote.Play();
    const struct {
        double set;
        double slider;
        double read;
    } cases[] = {
        {0.5, 7500, 0.5},  {0.0, 5000, 0.0},  {1.0, 10000, 1.0},
        {1.7, 10000, 1.0}, {-2.0, 5000, 0.0}, {0.25, 6250, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const int before = changes.volume;
        remote.SetVolume(c.set);
        EXPECT_EQ(rig.player.VolumeSlider(1), c.slider);
        EXPECT_EQ(remote.Volume(), c.read);
        EXPECT_LE(changes.volume, before + 1);
    }
    EXPECT_EQ(rig.player.VolumeSlider(2), 10000) << "only the focus deck";
    EXPECT_EQ(changes.volume, 5) << "one per change, none for a value it already had";

    rig.player.SetVolume(1, 9000); // the operator's slider
    EXPECT_EQ(remote.Volume(), 0.8);
    EXPECT_EQ(changes.volume, 6);
}

// Each load is a new track even with the same file; while the deck is being reloaded it holds
// no title, and the remote says so. A title without tags shows its file name, and its length
// once the engine's ticks know it.
TEST_F(PlayerRemote, EachLoadIsANewTrack) {
    rig.addTitle("/music/Untagged take.wav", 90'000);
    rig.library["/music/Untagged take.wav"].readable = false;
    std::vector<std::pair<int, std::uint64_t>> told; // deck and load, at each titleChanged
    QObject::connect(&remote, &remote::IRemotePlayer::titleChanged, [&] {
        told.emplace_back(remote.HeardTitle().deck, remote.HeardTitle().load);
    });

    load(1, "/music/Aube.mp3");
    remote.Play();
    const remote::TRemoteTitle first = remote.HeardTitle();
    load(1, "/music/Aube.mp3"); // asks before replacing what plays; the rig says Yes
    const remote::TRemoteTitle second = remote.HeardTitle();
    EXPECT_EQ(second.path, first.path);
    EXPECT_EQ(second.load, first.load + 1);
    const auto trackId = [](const remote::TRemoteTitle& title) {
        return remote::MprisMetadata(title)
            .value(QStringLiteral("mpris:trackid"))
            .value<QDBusObjectPath>()
            .path();
    };
    EXPECT_NE(trackId(second), trackId(first));
    using Told = std::vector<std::pair<int, std::uint64_t>>;
    EXPECT_EQ(told, (Told{{1, 1}, {0, 0}, {1, 2}}));

    load(1, "/music/Untagged take.wav");
    remote.Play();
    EXPECT_EQ(remote.HeardTitle().title, "Untagged take");
    EXPECT_EQ(remote.HeardTitle().artist, "");
    EXPECT_EQ(remote.HeardTitle().durationMs, 0);
    const std::size_t titles = told.size();
    rig.runUntil(rig.now + 2'500);
    EXPECT_EQ(remote.HeardTitle().durationMs, 90'000);
    EXPECT_EQ(told.size(), titles + 1) << "once, at the first tick";
}

// CanMix follows the player: a title cued on the other deck, or a title listed for it,
// changes it; a listed title shows at the next position tick.
TEST_F(PlayerRemote, CanMixFollowsTheMixButton) {
    load(1, "/music/Aube.mp3");
    remote.Play();
    EXPECT_FALSE(remote.CanMix());
    rig.sources.setFiles({"/music/Midi.mp3"});
    EXPECT_EQ(changes.canMix, 0);
    rig.runUntil(1'500);
    EXPECT_TRUE(remote.CanMix());
    EXPECT_EQ(changes.canMix, 1);
    rig.sources.setFiles({});
    rig.runUntil(2'500);
    EXPECT_FALSE(remote.CanMix());
    EXPECT_EQ(changes.canMix, 2);

    load(2, "/music/Midi.mp3");
    EXPECT_TRUE(remote.CanMix());
    EXPECT_EQ(changes.canMix, 3);
    remote.Pause();
    EXPECT_FALSE(remote.CanMix());
    EXPECT_EQ(changes.canMix, 4);
}

// The remote never holds a deck the player has forgotten: a title whose engine failed is
// not shown, and the other deck's title is.
TEST_F(PlayerRemote, ATitleThePlayerForgetsIsNotShown) {
    load(1, "/music/Aube.mp3");
    load(2, "/music/Midi.mp3");
    remote.Play();
    rig.runUntil(2'500);
    rig.graph1.Fail();
    rig.processEvents();
    EXPECT_FALSE(rig.player.Title(1).has_value());
    EXPECT_EQ(remote.HeardTitle().deck, 2);
    EXPECT_EQ(remote.HeardTitle().title, "Midi");
    EXPECT_EQ(remote.Playback(), TPlayback::Paused);
}

} // namespace
