#include "player/Sequencer.h"

#include "base/ScopedMark.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace player {
namespace {

constexpr int kLastStep = 90;

long double degrees(int angle) {
    return angle * std::numbers::pi_v<long double> / 180.0L;
}

} // namespace

int FadeInterval(int mixSeconds) {
    return std::max(mixSeconds, 0) * 1000 / 45 + 1;
}

TFadeLevels FadeLevels(int step) {
    return {static_cast<int>(std::trunc(std::sin(degrees(step)) * 10000.0L)),
            static_cast<int>(std::trunc(std::cos(degrees(step - 45)) * 10000.0L))};
}

std::uint32_t HandOverMargin(int deck) {
    return deck == 1 ? 900 : 500;
}

bool AutoHandOverDue(const THandOverTest& test) {
    if (!test.automatic || !test.titlesListed || test.position > test.duration)
        return false;
    const std::uint64_t left = test.duration - test.position;
    return left + test.margin < std::uint64_t{test.mixTime} * 3600;
}

std::optional<QString> OperatorTitle(ITitleSources& sources) {
    if (sources.PlaylistShown()) {
        if (sources.PlaylistCount() < 1)
            return std::nullopt;
        QString path = sources.PlaylistHead();
        sources.RemovePlaylistHead();
        return path;
    }
    const int row = sources.SelectedFile();
    if (row < 0 || row >= sources.FileCount())
        return std::nullopt;
    sources.MarkPlayed(row);
    sources.SetNextFileIndex(row + 1);
    return sources.FilePath(row);
}

std::optional<QString> UpcomingTitle(const ITitleSources& sources) {
    if (sources.PlaylistCount() > 0)
        return sources.PlaylistHead();
    const int rows = sources.FileCount();
    if (rows < 1)
        return std::nullopt;
    const int row = sources.NextFileIndex();
    return sources.FilePath(row < 0 || row >= rows ? 0 : row);
}

TSequencer::TSequencer(TDeckController& deck1, TDeckController& deck2, ITitleSources& sources,
                       ITimer& fadTo, TSequencerServices services)
    : m_deck1(deck1)
    , m_deck2(deck2)
    , m_sources(sources)
    , m_timer(fadTo)
    , m_services(std::move(services)) {}

void TSequencer::enter(TSequencerState next) {
    const TSequencerState before = std::exchange(m_state, std::move(next));
    // FadTo runs exactly while a cross-fade is under way; one entered at its first step,
    // fresh or pressed again, starts it anew.
    if (m_state.fade && m_state.fade != before.fade && m_state.fade->step == kIdleStep)
        m_timer.Start();
    else if (!m_state.fade && before.fade)
        m_timer.Stop();
    if (m_services.changed && m_state != before)
        m_services.changed(before, m_state);
}

void TSequencer::edTimeMixChange() {
    m_timer.SetInterval(FadeInterval(m_services.mixTime()));
}

void TSequencer::Reset() {
    TSequencerState idle;
    idle.loading = m_state.loading;
    enter(idle);
}

void TSequencer::FadToTimer() {
    if (!m_state.fade)
        return;
    const TFade fade = *m_state.fade;
    const int c = fade.step;
    TDeckController& out = deck(fade.out);
    TDeckController& in = deck(fade.in());

    if (c == kIdleStep && in.Graph().State() != TDeckState::Uninitialized)
        in.Play();
    const TFadeLevels levels = FadeLevels(c);
    in.SetVolumeSlider(levels.in);
    out.SetVolumeSlider(levels.out);

    TSequencerState next = m_state;
    if (c == kLastStep && out.Graph().State() != TDeckState::Uninitialized) {
        out.Pause();
        if (fade.manual) {
            // Idle before the load, which lets queued ticks run.
            next.fade.reset();
            enter(next);
            loadNext(out, fade.out == 1 ? TPanelRule::SlideUp : TPanelRule::SlideUpWhenEmpty,
                     false);
            takeOverAfterLoad();
            return;
        }
        out.Pause();
        out.Mute();
    }
    if (c + 1 > kLastStep)
        next.fade.reset();
    else
        next.fade->step = static_cast<std::uint8_t>(c + 1);
    enter(next);
}

void TSequencer::startFade(int out, bool manual) {
    TSequencerState next = m_state;
    next.fade = TFade{out, kIdleStep, manual};
    enter(next);
}

void TSequencer::PositionTick(int deck, std::uint32_t position, std::uint32_t duration) {
    const std::uint32_t end = musicEnd(deck, duration);
    // In the silence after its music a title is over: the hand-over is due at once.
    if (end < duration)
        position = std::min(position, end);
    const THandOverTest test{m_services.autoMix(),
                             m_sources.HasEntries(),
                             static_cast<std::uint32_t>(std::max(0, m_services.mixTime())),
                             position,
                             end,
                             HandOverMargin(deck)};
    if (AutoHandOverDue(test))
        AutoHandOver(deck);
}

std::uint32_t TSequencer::musicEnd(int number, std::uint32_t duration) const {
    return m_services.musicEnd ? m_services.musicEnd(number, duration) : duration;
}

void TSequencer::AutoHandOver(int out) {
    // A load is pumping events: the trigger comes again at the next tick.
    if (SequencerBusy())
        return;
    TDeckController& in = deck(other(out));
    if (!in.HasTitle())
        loadNext(in, TPanelRule::SlideDown, true);
    // Fading into an empty deck would end in silence: the playing deck plays on.
    if (in.HasTitle() && !Fading()) {
        m_services.journal(out == 1 ? "Fad LR - 1 -> 2" : "Fad RL - 2 -> 1", JournalLevel::Action);
        startFade(out, false);
    }
    takeOverAfterLoad();
}

void TSequencer::DeckEvent(int number, TDeckEvent event, const base::TResult<>& error) {
    switch (event) {
    case TDeckEvent::PauseCompleted:
        reloadAfterPause(number);
        break;
    case TDeckEvent::Ended:
    case TDeckEvent::Error:
        deckStopped(number, event, error);
        break;
    }
    takeOverAfterLoad();
}

void TSequencer::reloadAfterPause(int number) {
    TDeckController& d = deck(number);
    // A title just loaded is not replaced by its own cueing pause: with titles shorter than
    // the reload window, each load would set off the next.
    if (d.TakeCueingPause())
        return;
    if (SequencerBusy() || !m_services.autoMix() || !m_sources.HasEntries())
        return;
    const std::uint32_t duration = d.Graph().Duration();
    const std::uint32_t end = musicEnd(number, duration);
    const std::uint32_t position = m_services.lastPosition(number);
    // Paused in the silence after its music, a title is over.
    const std::uint32_t left = end < duration && position >= end ? 0 : end - position;
    const std::uint64_t window = (static_cast<std::uint64_t>(m_services.mixTime()) * 4 + 15) * 1000;
    if (window >= left)
        loadNext(d, TPanelRule::SlideUp, true);
}

void TSequencer::btMixClick() {
    if (SequencerBusy())
        return;
    const bool has1 = m_deck1.HasTitle();
    const bool has2 = m_deck2.HasTitle();
    if (has1 != has2)
        loadNext(has1 ? m_deck2 : m_deck1, TPanelRule::SlideUp, true);
    if (m_deck1.HasTitle() && m_deck2.HasTitle())
        mixBothDecks();
    takeOverAfterLoad();
}

void TSequencer::mixBothDecks() {
    const int v1 = m_deck1.Graph().Volume();
    const int v2 = m_deck2.Graph().Volume();
    if (m_deck1.Graph().State() == TDeckState::Playing && v1 >= v2)
        startFade(1, true);
    if (m_deck2.Graph().State() == TDeckState::Playing && v2 >= v1)
        startFade(2, true);
}

void TSequencer::deckStopped(int number, TDeckEvent cause, const base::TResult<>& error) {
    TDeckController& stopped = deck(number);
    if (cause == TDeckEvent::Error) {
        m_services.journal(formatJournalText("Erreur de lecture sur la piste %d", {number}),
                           JournalLevel::Error);
        if (!error.Ok())
            m_services.journal(formatJournalText("   Erreur : %s", {FailureMessage(error.Error())}),
                               JournalLevel::Data);
    }
    // Broken, or played out in automatic mode: never to be faded into again. By hand a title
    // that ends stays at its end, and the operator decides what comes next.
    const bool automatic = m_services.autoMix();
    if (cause == TDeckEvent::Error || automatic)
        stopped.ForgetTitle();
    if (!automatic)
        return;
    if (SequencerBusy()) {
        TSequencerState next = m_state;
        next.stoppedDuringLoad = number;
        enter(next);
        return;
    }
    takeOverFromStoppedDeck(number);
}

void TSequencer::takeOverAfterLoad() {
    if (SequencerBusy() || m_state.stoppedDuringLoad == 0)
        return;
    TSequencerState next = m_state;
    const int stopped = std::exchange(next.stoppedDuringLoad, 0);
    enter(next);
    takeOverFromStoppedDeck(stopped);
}

void TSequencer::takeOverFromStoppedDeck(int number) {
    TDeckController& stopped = deck(number);
    TDeckController& next = deck(other(number));
    if (m_state.fade) {
        // A cross-fade away from the stopped deck brings the music in anyway.
        if (number != m_state.fade->in())
            return;
        // One into it would pause the deck that still plays: call it off instead.
        TSequencerState calledOff = m_state;
        calledOff.fade.reset();
        enter(calledOff);
        next.SetVolumeSlider(TVolumeSteps::kMax);
        m_services.journal(
            formatJournalText("Mixage interrompu, la piste %d continue", {other(number)}),
            JournalLevel::Action);
    } else {
        // Only the deck carrying the music matters; a cued or second deck stopping does not.
        if (stopped.Graph().State() != TDeckState::Playing ||
            next.Graph().State() == TDeckState::Playing)
            return;
        if (!next.HasTitle() && !loadNext(next, TPanelRule::SlideDown, true)) {
            m_services.journal(
                formatJournalText("Aucun titre jouable pour prendre la suite de la piste %d",
                                  {number}),
                JournalLevel::Error);
            return;
        }
        m_services.journal(
            formatJournalText("Enchaînement direct - %d -> %d", {number, other(number)}),
            JournalLevel::Action);
        next.SetVolumeSlider(TVolumeSteps::kMax);
        next.Play();
    }
    stopped.Pause();
    stopped.Mute();
}

void TSequencer::applyPanelRule(TPanelRule rule) {
    const bool empty = m_sources.PlaylistCount() == 0;
    switch (rule) {
    case TPanelRule::SlideDown:
        if (empty)
            m_sources.StartSlideDown();
        break;
    case TPanelRule::SlideUp:
        m_sources.SetSlideUp(empty);
        break;
    case TPanelRule::SlideUpWhenEmpty:
        if (empty)
            m_sources.SetSlideUp(true);
        break;
    }
}

std::optional<QString> TSequencer::TakeNextTitle(TPanelRule rule) {
    while (m_sources.PlaylistCount() > 0) {
        const QString path = m_sources.PlaylistHead();
        m_sources.RemovePlaylistHead();
        applyPanelRule(rule);
        if (m_services.fileExists(path))
            return path;
    }
    // The playlist ran out (or was empty): the file list goes on, wrapping once at most.
    const int rows = m_sources.FileCount();
    if (rows < 1)
        return std::nullopt;
    for (int tried = 0; tried < rows; ++tried) {
        int row = m_sources.NextFileIndex();
        if (row < 0 || row >= rows)
            row = 0;
        const QString path = m_sources.FilePath(row);
        m_sources.MarkPlayed(row);
        m_sources.SetNextFileIndex(row + 1);
        if (m_services.fileExists(path))
            return path;
    }
    return std::nullopt;
}

bool TSequencer::loadNext(TDeckController& target, TPanelRule rule, bool mute) {
    const base::TScopedMark busy([this, &target](bool on) {
        TSequencerState next = m_state;
        next.loading = on ? target.Number() : 0;
        enter(next);
    });
    // Every entry at most once, so a folder of unplayable files cannot keep us here.
    int attempts = std::max(1, m_sources.PlaylistCount() + m_sources.FileCount());
    while (attempts-- > 0) {
        const std::optional<QString> path = TakeNextTitle(rule);
        if (!path)
            return false;
        const base::TResult<> result = target.LoadDeck(*path, TLoadOrigin::Sequencer);
        if (result) {
            if (mute)
                target.Mute();
            return true;
        }
        const std::optional<TLoadFailure> failure = LoadFailureOf(result);
        if (failure != TLoadFailure::RenderFailed && failure != TLoadFailure::Missing)
            return false;
    }
    return false;
}

} // namespace player
