/*
 * Adapts the two-deck player to the remote interface. Every player signal ends in refresh, which
 * rebuilds a snapshot with shown() and emits only the signals whose part of it differs. The state
 * kept across signals has three parts: per-deck load counts, so a reload of the same file still
 * reads as a new title; per-deck durations taken from position ticks; and the last deck reported
 * heard. The constructor seeds the last heard deck and the snapshot after connecting, so the first
 * refresh compares against real state.
 */
#include "remote/PlayerRemote.h"

#include "player/DeckController.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace remote {
namespace {

// Volume maps the slider linearly onto 0 to 1: a slider at the bottom gives 0, at the top 1, and
// halfway between them 0.5.
constexpr double kSliderBottom = player::TVolumeSteps::kMin;
constexpr double kSliderRange = player::TVolumeSteps::kMax - player::TVolumeSteps::kMin;

} // namespace

TPlayerRemote::TPlayerRemote(player::IPlayer& player, QObject* parent)
    : IRemotePlayer(parent)
    , m_player(player) {
    using player::IPlayer;
    connect(&m_player, &IPlayer::TitleLoaded, this, [this](int deck, const player::TLoadedTitle&) {
        // index turns deck 1 or 2 into 0 or 1; at() throws for any other deck. The old title's
        // tick duration is cleared so it cannot stand in for the new one.
        ++m_loads.at(index(deck));
        m_tickDuration.at(index(deck)) = 0;
        refresh();
    });
    connect(&m_player, &IPlayer::PositionChanged, this,
            [this](int deck, std::uint32_t, std::uint32_t duration) {
                // Kept for a title whose tags give no duration; HeardTitle falls back to it.
                m_tickDuration.at(index(deck)) = duration;
                refresh();
            });
    connect(&m_player, &IPlayer::HeardDeckChanged, this, [this](int deck) {
        // Deck 0 means nothing is heard; the last real deck is kept so a paused deck stays in
        // focus.
        if (deck != 0)
            m_lastHeard = deck;
        refresh();
    });
    connect(&m_player, &IPlayer::DeckStateChanged, this, &TPlayerRemote::refresh);
    connect(&m_player, &IPlayer::DeckEventRaised, this, &TPlayerRemote::refresh);
    connect(&m_player, &IPlayer::VolumeChanged, this, &TPlayerRemote::refresh);
    connect(&m_player, &IPlayer::HandOverStarted, this, &TPlayerRemote::refresh);
    connect(&m_player, &IPlayer::HandOverFinished, this, &TPlayerRemote::refresh);
    m_lastHeard = m_player.HeardDeck();
    // Taken after m_lastHeard is seeded, because shown() goes through FocusDeck.
    m_shown = shown();
}

int TPlayerRemote::FocusDeck() const {
    // The deck heard is settled after the player's actions, while a load reports along the
    // way: a deck counts only as long as it holds a title.
    for (const int deck : {m_player.HeardDeck(), m_lastHeard})
        if (deck != 0 && m_player.Title(deck))
            return deck;
    // Falls back to the first deck holding a title, e.g. a deck only cued.
    for (int deck = 1; deck <= 2; ++deck)
        if (m_player.Title(deck))
            return deck;
    return 0;
}

TRemoteTitle TPlayerRemote::HeardTitle() const {
    const int deck = FocusDeck();
    if (deck == 0)
        return {};
    const std::optional<player::TLoadedTitle> loaded = m_player.Title(deck);
    if (!loaded)
        return {};
    TRemoteTitle title;
    title.deck = deck;
    title.load = m_loads.at(index(deck));
    title.path = loaded->path;
    std::uint32_t durationMs = 0;
    if (loaded->info) {
        title.title = loaded->info->title;
        title.artist = loaded->info->artist;
        durationMs = loaded->info->durationMs;
    }
    // A title without tags is known by its file name, as the file list shows it.
    if (title.title.isEmpty())
        title.title = QFileInfo(loaded->path).completeBaseName();
    // A title whose info gives 0 ms takes the engine's figure, e.g. 0 from the tags and 180000
    // from the ticks gives 180000.
    title.durationMs = durationMs != 0 ? durationMs : m_tickDuration.at(index(deck));
    return title;
}

TPlayback TPlayerRemote::Playback() const {
    const int deck = FocusDeck();
    if (deck == 0)
        return TPlayback::Stopped;
    // A focus deck that is not heard holds a title but is silent, so it reads as paused.
    return deck == m_player.HeardDeck() ? TPlayback::Playing : TPlayback::Paused;
}

std::int64_t TPlayerRemote::PositionMs() const {
    const int deck = FocusDeck();
    return deck == 0 ? 0 : m_player.LastPosition(deck);
}

double TPlayerRemote::Volume() const {
    const int deck = FocusDeck();
    if (deck == 0)
        return 1.0;
    return (m_player.VolumeSlider(deck) - kSliderBottom) / kSliderRange;
}

bool TPlayerRemote::CanMix() const {
    return m_player.CanMix();
}

void TPlayerRemote::Play() {
    if (const int deck = FocusDeck())
        m_player.Play(deck);
}

void TPlayerRemote::Pause() {
    if (const int deck = FocusDeck())
        m_player.Pause(deck);
}

void TPlayerRemote::Stop() {
    if (const int deck = FocusDeck())
        m_player.Stop(deck);
}

void TPlayerRemote::SetVolume(double volume) {
    // NaN becomes 0, and 1.7 clamps to 1.0 before mapping back onto the slider's range.
    const double clamped = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    if (const int deck = FocusDeck())
        m_player.SetVolume(deck, kSliderBottom + clamped * kSliderRange);
}

void TPlayerRemote::Mix() {
    m_player.Mix();
}

TPlayerRemote::TShown TPlayerRemote::shown() const {
    return {HeardTitle(), Playback(), Volume(), CanMix()};
}

void TPlayerRemote::refresh() {
    const TShown now = shown();
    // m_shown holds the new snapshot before any signal goes out, so a slot that reads back sees
    // current values.
    const TShown before = std::exchange(m_shown, now);
    // The defaulted == compares every field, including load, so reloading the same file still
    // signals.
    if (now.title != before.title)
        emit titleChanged();
    if (now.playback != before.playback)
        emit playbackChanged();
    if (now.volume != before.volume)
        emit volumeChanged();
    if (now.canMix != before.canMix)
        emit canMixChanged();
}

} // namespace remote
