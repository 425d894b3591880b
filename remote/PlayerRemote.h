#pragma once
// The player as a remote control sees it: the two-deck player narrowed to the one deck a
// listener cares about, the deck being heard.

#include "player/PlayerInterface.h"
#include "remote/RemotePlayer.h"

#include <array>
#include <cstdint>

namespace remote {

// Adapts player::IPlayer to IRemotePlayer. It follows the player's signals only, never a
// widget, and acts through the player's slots, as the window's buttons do.
//
// The deck it shows and steers (its focus) is the deck heard; while none is heard (paused,
// or between titles), the deck heard last as long as it holds a title, else the first deck
// that holds one, so a remote can start a deck the operator only cued. Volume is the focus
// deck's slider from its bottom (0) to its top (1). Next is the mix button, and CanMix what
// the player says the mix button would do now.
//
// Each of the player's signals makes it look again at what it shows; it signals what
// changed, once. UI thread only.
class TPlayerRemote final : public IRemotePlayer {
    Q_OBJECT
public:
    explicit TPlayerRemote(player::IPlayer& player, QObject* parent = nullptr);

    // The deck shown and steered; 0 when no deck holds a title.
    int FocusDeck() const;

    // IRemotePlayer
    TRemoteTitle HeardTitle() const override;
    TPlayback Playback() const override;
    std::int64_t PositionMs() const override;
    double Volume() const override;
    bool CanMix() const override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void SetVolume(double volume) override;
    void Mix() override;

private:
    // What the remote shows, to tell what changed.
    struct TShown {
        TRemoteTitle title;
        TPlayback playback = TPlayback::Stopped;
        double volume = 1.0;
        bool canMix = false;
    };
    static std::size_t index(int deck) { return static_cast<std::size_t>(deck - 1); }
    TShown shown() const;
    void refresh();

    player::IPlayer& m_player;
    int m_lastHeard = 0;
    std::array<std::uint64_t, 2> m_loads{};
    // The engine's duration from the position ticks, for a title the readers did not know.
    std::array<std::uint32_t, 2> m_tickDuration{};
    TShown m_shown;
};

} // namespace remote
