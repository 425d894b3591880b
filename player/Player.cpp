/*
 * Drives two decks as one player and turns their callbacks into IPlayer signals. The constructor
 * gives each deck a TDeckSignals view, a TDeckController whose journal, stateChanged and starting
 * callbacks lead back into the player, a position clock and an engine event handler; then it
 * builds the FadTo and watch timers and the sequencer over both controllers. Each operator action,
 * clock tick, fade step, watch tick and engine event goes to a controller or the sequencer and
 * then calls settle. settle works out the heard deck again from the shared per-deck state (titles,
 * stopped flags, states) and signals only when it changes. titleStarting sets each title's gain
 * from the analysis source and picks where the title starts.
 */
#include "player/Player.h"

#include "analysis/MixRules.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace player {

// A deck's controller reports what it shows through the player's signals. UI thread.
class TPlayer::TDeckSignals final : public IDeckView {
public:
    // Built by the player, which owns it through m_views, so the player it points back to outlives
    // it.
    TDeckSignals(TPlayer& player, int deck)
        : m_player(player)
        , m_deck(deck) {}

    void ShowLoaded(const QString& path, const std::optional<TTitleInfo>& info) override {
        // emplace replaces any earlier title. It must be stored before requestAnalyses, which
        // reads m_titles to find the path it asks to measure.
        TLoadedTitle& title = m_player.m_titles.at(index(m_deck)).emplace(TLoadedTitle{path, info});
        emit m_player.TitleLoaded(m_deck, title);
        m_player.requestAnalyses(m_deck);
    }
    void ShowVolume(double value) override { emit m_player.VolumeChanged(m_deck, value); }
    // Each successful load, before its cueing pause lets queued events run: until it is
    // shown the deck holds a new title that is not yet told, not the one before.
    void ResetPosition() override {
        // Clearing m_stopped makes the new title eligible in loudestDeck as soon as its engine
        // plays.
        m_player.m_titles.at(index(m_deck)).reset();
        m_player.m_lastPosition.at(index(m_deck)) = 0;
        m_player.m_stopped.at(index(m_deck)) = false;
    }

private:
    TPlayer& m_player;
    int m_deck;
};

namespace {

// One decimal with a comma, the minus sign U+2212 and, when asked, a plus sign.
std::string decimalText(double value, bool plusSign) {
    // The sign is taken from the rounded value. -0.04 rounds to -0, which is not below 0, so it
    // gives "0,0" with no minus sign. -4.5 gives -45 tenths, then "4.5", "4,5" and "−4,5". 2.25
    // rounds half away from zero to 23 tenths, giving "+2,3" when a plus sign is asked for.
    const double tenths = std::round(value * 10.0);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.1f", std::abs(tenths) / 10.0);
    std::string text = digits;
    std::replace(text.begin(), text.end(), '.', ',');
    if (tenths < 0)
        return "\u2212" + text;
    // Zero never takes a plus sign, so a 0 dB gain reads "0,0 dB".
    return tenths > 0 && plusSign ? "+" + text : text;
}

} // namespace

std::string GainText(double decibels) {
    return decimalText(decibels, true) + " dB";
}

// A loudness that is absent or not finite (NaN or infinite) is written as "sans mesure" rather
// than as a number.
std::string GainJournalLine(int deck, double gainDb, std::optional<double> loudnessLufs) {
    std::string line = "Gain de la piste " + std::to_string(deck) + " : " + GainText(gainDb);
    if (loudnessLufs && std::isfinite(*loudnessLufs))
        line += " (" + decimalText(*loudnessLufs, false) + " LUFS)";
    else
        line += " (sans mesure)";
    return line;
}

// timers and now stay empty and analyses null; the constructor then fills in Qt timers.
TPlayerServices TPlayerServices::standard() {
    TPlayerServices services;
    services.deck = TDeckServices::standard();
    return services;
}

// The order matters. The timer factory is set before any clock is made, each view exists before
// the controller that takes it, and the sequencer comes last because it needs both controllers and
// m_fadTo.
TPlayer::TPlayer(std::array<std::unique_ptr<IDeck>, 2> decks, ITitleSources& sources,
                 TPlayerServices services, QObject* parent)
    : IPlayer(parent)
    , m_services(std::move(services))
    , m_sources(sources)
    , m_decks(std::move(decks)) {
    // Default timers are Qt timers parented to the player.
    if (!m_services.timers)
        m_services.timers = [this](const QString& name, std::function<void()> onTimeout) {
            return std::make_unique<TQtTimer>(name, std::move(onTimeout), this);
        };
    for (int deck = 1; deck <= 2; ++deck) {
        const std::size_t i = index(deck);
        m_views[i] = std::make_unique<TDeckSignals>(*this, deck);
        // Each deck gets its own copy of the shared deck services with three callbacks replaced.
        // The copy's journal goes through the player's journal, which calls the original
        // m_services.deck.journal, so it does not recurse.
        TDeckServices s = m_services.deck;
        s.journal = [this](const std::string& text, JournalLevel level) {
            journal(text, level);
        };
        s.stateChanged = [this, deck] {
            deckChanged(deck);
        };
        s.starting = [this, deck](TStartOrigin by) {
            titleStarting(deck, by);
        };
        m_controllers[i] = std::make_unique<TDeckController>(TDeckTexts::ForDeck(deck), *m_decks[i],
                                                             *m_views[i], std::move(s));
        // Each tick reads position and duration straight from the engine.
        m_clocks[i] = m_services.timers(QStringLiteral("PositionP%1").arg(deck), [this, deck] {
            IDeck& d = Deck(deck);
            PositionTick(deck, d.Position(), d.Duration());
        });
        m_clocks[i]->SetInterval(kPositionIntervalMs);
        m_decks[i]->SetEventHandler([this, deck](TDeckEvent event, const base::TResult<>& error) {
            deckEvent(deck, event, error);
        });
        // Starts from the engine's current state, so deckChanged signals only real changes.
        m_states[i] = m_decks[i]->State();
    }
    m_fadTo = m_services.timers(QStringLiteral("FadTo"), [this] { FadToTimer(); });
    m_watch = m_services.timers(QStringLiteral("Watch"), [this] { WatchTick(); });
    m_watch->SetInterval(TSequencer::kWatchIntervalMs);
    TSequencerServices s;
    s.journal = [this](const std::string& text, JournalLevel level) {
        journal(text, level);
    };
    s.fileExists = m_services.deck.fileExists;
    // autoMix and mixTime read the live fields on each call, so SetAutomatic and SetMixTime reach
    // the sequencer without being pushed.
    s.autoMix = [this] {
        return m_automatic;
    };
    s.mixTime = [this] {
        return m_mixTime;
    };
    s.lastPosition = [this](int deck) {
        return LastPosition(deck);
    };
    s.changed = [this](const TSequencerState& before, const TSequencerState& after) {
        sequencerChanged(before, after);
    };
    s.musicEnd = [this](int deck, std::uint32_t duration) {
        return musicEnd(deck, duration);
    };
    s.now = m_services.now;
    m_sequencer = std::make_unique<TSequencer>(*m_controllers[0], *m_controllers[1], m_sources,
                                               *m_fadTo, std::move(s));
    // Called once here, as SetMixTime does after each change.
    m_sequencer->edTimeMixChange();
    m_watch->Start();
}

TPlayer::~TPlayer() {
    // The engines' events and the controllers' reports stop here, before their parts go.
    for (auto& deck : m_decks)
        deck->SetEventHandler({});
}

// Gated by the controller: a title still stored in m_titles is not returned once the controller
// reports none.
std::optional<TLoadedTitle> TPlayer::Title(int deck) const {
    if (!m_controllers.at(index(deck))->HasTitle())
        return std::nullopt;
    return m_titles.at(index(deck));
}

void TPlayer::journal(const std::string& text, JournalLevel level) {
    if (m_services.deck.journal)
        m_services.deck.journal(text, level);
    // Every line goes to the journal service when one is set; Warning and Error lines also raise
    // Fault.
    if (level == JournalLevel::Warning || level == JournalLevel::Error)
        emit Fault(QString::fromStdString(text), level);
}

base::TResult<> TPlayer::Load(int deck, const QString& path) {
    const base::TResult<> result = DeckControl(deck).LoadDeck(path);
    // settle runs even when the load fails, since the attempt may still have changed what plays.
    settle();
    return result;
}

void TPlayer::LoadFromSources(int deck) {
    const std::optional<TTitlePick> pick = OperatorPick(m_sources);
    // The pick is used up only when the load settles the title; a refusal or a busy deck keeps it.
    if (pick && LoadSettlesTitle(Load(deck, pick->path)))
        UseUp(m_sources, *pick);
}

void TPlayer::Play(int deck) {
    DeckControl(deck).btPlayClick();
    settle();
}

void TPlayer::Pause(int deck) {
    DeckControl(deck).btPauseClick();
    // The controller acts first, then the sequencer learns that the operator stopped the deck.
    m_sequencer->OperatorStopped(deck);
    settle();
}

void TPlayer::Stop(int deck) {
    DeckControl(deck).btStopClick();
    m_sequencer->OperatorStopped(deck);
    settle();
}

base::TResult<> TPlayer::Seek(int deck, std::uint32_t ms) {
    // Goes to the engine, not the controller. On success the position is stored and signalled at
    // once, without waiting for the next tick; on failure nothing changes.
    base::TResult<> result = Deck(deck).Seek(ms);
    if (result) {
        m_lastPosition.at(index(deck)) = ms;
        emit PositionChanged(deck, ms, Deck(deck).Duration());
    }
    return result;
}

void TPlayer::Rewind(int deck) {
    DeckControl(deck).RewindDeck();
}

void TPlayer::SetVolume(int deck, double slider) {
    DeckControl(deck).SetVolumeSlider(slider);
    settle();
}

void TPlayer::Mix() {
    m_sequencer->btMixClick();
    settle();
}

void TPlayer::SetAutomatic(bool on) {
    if (on == m_automatic)
        return;
    m_automatic = on;
    emit AutomaticChanged(on);
}

void TPlayer::SetMixTime(int seconds) {
    // For example, 25 becomes 20 and -3 becomes 0. The sequencer is told even when the value is
    // unchanged, but MixTimeChanged is raised only on a real change.
    const int clamped = std::clamp(seconds, 0, kMaxMixTime);
    const bool changed = clamped != m_mixTime;
    m_mixTime = clamped;
    m_sequencer->edTimeMixChange();
    if (changed)
        emit MixTimeChanged(clamped);
}

void TPlayer::SetTargetLoudness(double lufs) {
    // Non-finite input is ignored; -40 is stored as -36.
    if (std::isfinite(lufs))
        m_loudness.targetLufs = std::clamp(lufs, kMinTargetLufs, kMaxTargetLufs);
}

void TPlayer::requestAnalyses(int deck) {
    analysis::IAnalysisSource* analyses = m_services.analyses;
    if (analyses == nullptr)
        return;
    using TUrgency = analysis::IAnalysisSource::TUrgency;
    // A path that already has a result is not asked again.
    const auto request = [analyses](const QString& path, TUrgency urgency) {
        if (!analyses->Result(path))
            analyses->Request(path, urgency);
    };
    // The deck's own title is asked Now and the upcoming one Ahead; with no stored title only the
    // upcoming one is asked.
    if (const std::optional<TLoadedTitle>& title = m_titles.at(index(deck)))
        request(title->path, TUrgency::Now);
    if (const std::optional<QString> upcoming = UpcomingTitle(m_sources))
        request(*upcoming, TUrgency::Ahead);
}

std::optional<analysis::TTitleAnalysis> TPlayer::analysisOf(int deck) const {
    const TDeckController& d = *m_controllers.at(index(deck));
    if (!d.HasTitle() || m_services.analyses == nullptr)
        return std::nullopt;
    // May still be nullopt when the source has not measured the path yet.
    return m_services.analyses->Result(d.Path());
}

void TPlayer::titleStarting(int deck, TStartOrigin by) {
    const std::optional<analysis::TTitleAnalysis> measure = analysisOf(deck);
    double& gain = m_titleGains.at(index(deck));
    // Set before the first sample is heard, and kept until the next load: a title restored
    // after an outage plays on at the gain it started with.
    if (by != TStartOrigin::Resumed)
        gain = m_loudness.enabled && measure
                   ? analysis::loudnessGainDb(*measure, m_loudness.targetLufs)
                   : 0.0;
    Deck(deck).SetTitleGain(gain);
    // The journal line is written only when matching is on and a source exists, even if the
    // measure is missing.
    if (m_loudness.enabled && m_services.analyses != nullptr)
        journal(GainJournalLine(deck, gain,
                                measure ? std::optional(measure->loudnessLufs) : std::nullopt),
                JournalLevel::Info);
    emit TitleGainApplied(deck, gain);
    // A restored title is sought to where it was by its deck, after this.
    if (by == TStartOrigin::Resumed)
        return;
    // Only a sequencer start in automatic mode skips leading silence. An operator start with a
    // -4.5 dB gain still seeks to 0, so its cued samples are decoded again at that gain; with gain
    // 0 and offset 0 no seek happens.
    const bool skipSilence = m_automatic && by == TStartOrigin::Sequencer;
    const auto from =
        static_cast<std::uint32_t>(skipSilence ? analysis::startOffsetMs(measure) : 0);
    // The cued samples went through the tap at 0 dB: the seek has them decoded again at the
    // title's gain, and starts the title where its music does.
    if (from > 0 || gain != 0.0)
        (void)Seek(deck, from);
    // Asks again, because the upcoming title may differ from the one asked at load time.
    requestAnalyses(deck);
}

std::uint32_t TPlayer::musicEnd(int deck, std::uint32_t duration) const {
    // In manual mode the hand-over counts to the file's end.
    if (!m_automatic)
        return duration;
    const std::optional<analysis::TTitleAnalysis> measure = analysisOf(deck);
    return static_cast<std::uint32_t>(analysis::musicEndMs(duration, measure));
}

void TPlayer::Reset() {
    // deckChanged runs after each deck is set inactive, so its clock stops and its state is
    // signalled.
    for (int deck = 1; deck <= 2; ++deck) {
        Deck(deck).SetActive(false);
        deckChanged(deck);
    }
    m_lastPosition = {};
    m_sequencer->Reset();
    // Restarted because Close stops it.
    m_watch->Start();
    settle();
}

void TPlayer::Close() {
    // The watch stops first, so no watch tick runs while the graphs are cleared.
    m_watch->Stop();
    m_sequencer->Reset();
    for (int deck = 1; deck <= 2; ++deck) {
        m_clocks[index(deck)]->Stop();
        Deck(deck).ClearGraph();
        deckChanged(deck);
    }
    settle();
}

void TPlayer::PositionTick(int deck, std::uint32_t position, std::uint32_t duration) {
    // Stored before the sequencer sees the tick, so its lastPosition callback already reads this
    // tick's value.
    m_lastPosition.at(index(deck)) = position;
    emit PositionChanged(deck, position, duration);
    m_sequencer->PositionTick(deck, position, duration);
    settle();
}

void TPlayer::FadToTimer() {
    m_sequencer->FadToTimer();
    settle();
}

void TPlayer::WatchTick() {
    m_sequencer->WatchTick();
    settle();
}

void TPlayer::deckEvent(int deck, TDeckEvent event, const base::TResult<>& error) {
    // Any event other than PauseCompleted takes the deck out of loudestDeck until deckChanged sees
    // it playing again or a new load resets the flag. The signal goes out before the sequencer
    // acts.
    if (event != TDeckEvent::PauseCompleted)
        m_stopped.at(index(deck)) = true;
    emit DeckEventRaised(deck, event);
    m_sequencer->DeckEvent(deck, event, error);
    settle();
}

void TPlayer::deckChanged(int deck) {
    const std::size_t i = index(deck);
    const TDeckState state = m_decks[i]->State();
    // The clock runs while the deck plays; a deck that goes on playing keeps its rhythm.
    if (state != TDeckState::Playing)
        m_clocks[i]->Stop();
    else if (!m_clocks[i]->Running())
        m_clocks[i]->Start();
    // The signal and the m_stopped reset happen only when the state differs from the one last
    // signalled.
    if (state == m_states[i])
        return;
    if (state == TDeckState::Playing)
        m_stopped[i] = false;
    m_states[i] = state;
    emit DeckStateChanged(deck, state);
}

void TPlayer::sequencerChanged(const TSequencerState& before, const TSequencerState& after) {
    if (before.fade == after.fade)
        return;
    // Cases: no fade to a fade raises Started; a fade to none raises Finished. A fade to a new
    // fade at step 45 raises Finished for the old one, then Started for the new one. Any other
    // change between two fades raises nothing.
    const bool replaced = after.fade && after.fade->step == 45;
    if (before.fade && (!after.fade || replaced))
        emit HandOverFinished(before.fade->out, before.fade->in());
    if (after.fade && (!before.fade || replaced))
        emit HandOverStarted(after.fade->out, after.fade->in(), after.fade->manual);
}

// A candidate has a title, is not stopped and is playing. The highest volume wins, and volume 0
// never wins because a deck must beat 0. On a tie above 0 the deck already heard stays: with both
// at 70 and m_heard 2, deck 1 is picked first, then deck 2 takes over.
int TPlayer::loudestDeck() const {
    int heard = 0;
    int loudest = 0;
    for (int deck = 1; deck <= 2; ++deck) {
        const std::size_t i = index(deck);
        const IDeck& d = *m_decks[i];
        if (!m_controllers[i]->HasTitle() || m_stopped[i] || d.State() != TDeckState::Playing)
            continue;
        const int volume = d.Volume();
        if (volume > loudest || (volume == loudest && volume > 0 && deck == m_heard)) {
            heard = deck;
            loudest = volume;
        }
    }
    return heard;
}

// HeardDeckChanged is raised only when the result differs.
void TPlayer::settle() {
    const int heard = loudestDeck();
    if (heard == m_heard)
        return;
    m_heard = heard;
    emit HeardDeckChanged(heard);
}

} // namespace player
