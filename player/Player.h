#pragma once

#include "analysis/AnalysisSource.h"
#include "player/DeckController.h"
#include "player/DeckPort.h"
#include "player/PlayerInterface.h"
#include "player/Sequencer.h"
#include "player/Timer.h"
#include "player/TitleSources.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace player {

// What the player reaches outside its decks: the journal, the file system and the readers,
// the operator's boxes, the event loop, its timers. The window gives the boxes and the
// cursor; tests give all of it.
struct TPlayerServices {
    // What both decks reach: the journal (the player's own lines too), the file system and the
    // readers, the operator's boxes, the event loop and the cursor. The player sets each deck's
    // stateChanged and starting itself.
    TDeckServices deck;
    // Makes FadTo, the decks' position clocks and the watch; empty for Qt timers, children of
    // the player.
    TTimerFactory timers;
    // ms of a steady clock, for the watch's stalls, retries and silences; empty: the system's.
    std::function<std::int64_t()> now;
    // Measures the titles (loudness, where the music starts and ends); it outlives the
    // player. None: every title plays at 0 dB from its start, handed over at its file's end.
    analysis::IAnalysisSource* analyses = nullptr;

    // The global journal, the file system, the readers and Qt's event loop; every question
    // answered Yes and no box shown (a view gives those).
    static TPlayerServices standard();
};

// Loudness matching: each title brought to the target loudness as it starts.
struct TLoudnessSettings {
    bool enabled = true;
    double targetLufs = -18.0;
};

// A title's gain as the deck panel and the journal show it: "−4,5 dB", "+6,0 dB", "0,0 dB".
std::string GainText(double decibels);

// The journal's line for the gain a deck's title starts at, with the loudness it was
// measured at: "Gain de la piste 2 : −4,5 dB (−13,5 LUFS)"; without a measure the gain alone.
std::string GainJournalLine(int deck, double gainDb, std::optional<double> loudnessLufs);

// Both decks, the cross-fade and the automatic sequence, as one player. It owns the decks'
// engines (through IDeck, so tests give fakes), their controllers, the sequencer, each deck's
// position clock and last position, automatic mode and the mix time, and knows which deck is
// heard.
//
// Each deck's position clock ticks once a second while the deck plays: the deck's position
// and duration are signalled, kept as its LastPosition, and handed to the sequencer, which
// decides the automatic hand-over. The watch ticks twice a second for as long as the player
// is open: the sequencer looks for stalls, failed outputs to retry and silences.
//
// With an analysis source, each title loaded is measured ahead, and the next title of the
// sequence after it. As a title starts, its gain is set from its measure (loudness matching)
// and stays for as long as it plays; a title whose measure has not come back by then plays at
// 0 dB. In automatic mode the hand-over counts to the end of the title's music rather than
// the end of its file, and a title the sequence starts begins where its music does when more
// than half a second of silence comes first. A title restored after its output failed plays
// on at the gain it started with. UI thread only.
class TPlayer final : public IPlayer {
    Q_OBJECT

public:
    static constexpr int kPositionIntervalMs = 1000;
    static constexpr int kDefaultMixTime = 6;
    static constexpr int kMaxMixTime = 20;

    TPlayer(std::array<std::unique_ptr<IDeck>, 2> decks, ITitleSources& sources,
            TPlayerServices services = TPlayerServices::standard(), QObject* parent = nullptr);
    ~TPlayer() override;
    TPlayer(const TPlayer&) = delete;
    TPlayer& operator=(const TPlayer&) = delete;

    // Deck 1 or 2.
    IDeck& Deck(int deck) { return *m_decks.at(index(deck)); }
    TDeckController& DeckControl(int deck) { return *m_controllers.at(index(deck)); }
    TSequencer& Sequencer() { return *m_sequencer; }
    const TSequencer& Sequencer() const { return *m_sequencer; }

    // IPlayer
    TDeckState State(int deck) const override { return m_decks.at(index(deck))->State(); }
    std::optional<TLoadedTitle> Title(int deck) const override;
    std::uint32_t LastPosition(int deck) const override { return m_lastPosition.at(index(deck)); }
    int HeardDeck() const override { return m_heard; }
    double VolumeSlider(int deck) const override {
        return m_controllers.at(index(deck))->VolumeSlider();
    }
    bool CanMix() const override { return m_sequencer->MixOut() != 0; }
    bool Automatic() const override { return m_automatic; }
    int MixTime() const override { return m_mixTime; }
    base::TResult<> Load(int deck, const QString& path) override;
    void Play(int deck) override;
    void Pause(int deck) override;
    void Stop(int deck) override;
    base::TResult<> Seek(int deck, std::uint32_t ms) override;
    void SetVolume(int deck, double slider) override;
    void Mix() override;
    void SetAutomatic(bool on) override;
    void SetMixTime(int seconds) override;

    // The Navigation tab's load: the playlist head when the playlist is shown, else the
    // selected file-list row; nothing when there is none. The entry is used up only when the
    // load settles it: a No or a busy deck keeps it.
    void LoadFromSources(int deck);
    void Rewind(int deck);
    // The title's own gain in dB, before the processors; each load starts at 0 dB.
    void SetTitleGain(int deck, double decibels) { Deck(deck).SetTitleGain(decibels); }

    // Loudness matching for the titles that start from now on; the target is kept within
    // kMinTargetLufs..kMaxTargetLufs.
    static constexpr double kMinTargetLufs = -36.0;
    static constexpr double kMaxTargetLufs = -6.0;
    const TLoudnessSettings& Loudness() const { return m_loudness; }
    void SetLoudnessMatching(bool on) { m_loudness.enabled = on; }
    void SetTargetLoudness(double lufs);

    // Window creation: both graphs inactive, positions 0, no cross-fade; the watch runs.
    void Reset();
    // Close: the clocks, the watch and the cross-fade stopped, both graphs cleared.
    void Close();

    // One tick of a deck's position clock, with the deck's position and duration in ms.
    void PositionTick(int deck, std::uint32_t position, std::uint32_t duration);
    // One step of the cross-fade, as FadTo's timeout runs it.
    void FadToTimer();
    // One tick of the watch: stalls, failed outputs, silences.
    void WatchTick();

private:
    class TDeckSignals;

    static std::size_t index(int deck) { return static_cast<std::size_t>(deck - 1); }
    void journal(const std::string& text, JournalLevel level);
    void deckEvent(int deck, TDeckEvent event, const base::TResult<>& error);
    // The deck's graph may have changed state: its clock and its signal follow.
    void deckChanged(int deck);
    void sequencerChanged(const TSequencerState& before, const TSequencerState& after);
    // The deck's title and the one after it are measured ahead.
    void requestAnalyses(int deck);
    std::optional<analysis::TTitleAnalysis> analysisOf(int deck) const;
    // The deck's title is about to be heard: its gain, and where it starts.
    void titleStarting(int deck, TStartOrigin by);
    std::uint32_t musicEnd(int deck, std::uint32_t duration) const;
    // After every action, tick and event: which deck is heard now.
    void settle();
    int loudestDeck() const;

    TPlayerServices m_services;
    ITitleSources& m_sources;
    std::array<std::unique_ptr<IDeck>, 2> m_decks;
    std::array<std::unique_ptr<TDeckSignals>, 2> m_views;
    std::array<std::unique_ptr<TDeckController>, 2> m_controllers;
    std::array<std::unique_ptr<ITimer>, 2> m_clocks;
    std::unique_ptr<ITimer> m_fadTo;
    std::unique_ptr<ITimer> m_watch;
    std::unique_ptr<TSequencer> m_sequencer;

    std::array<std::optional<TLoadedTitle>, 2> m_titles;
    // The gain each deck's title started with (dB), kept for as long as the title is loaded.
    std::array<double, 2> m_titleGains{};
    std::array<std::uint32_t, 2> m_lastPosition{};
    std::array<TDeckState, 2> m_states{TDeckState::Uninitialized, TDeckState::Uninitialized};
    // The deck's title ended or its engine failed since it last started: not heard.
    std::array<bool, 2> m_stopped{};
    bool m_automatic = false;
    int m_mixTime = kDefaultMixTime;
    TLoudnessSettings m_loudness;
    int m_heard = 0;
};

} // namespace player
