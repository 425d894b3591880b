#include "player/Sequencer.h"

#include "base/ScopedMark.h"

#include <algorithm>
#include <chrono>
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

std::optional<TTitlePick> OperatorPick(const ITitleSources& sources) {
    if (sources.PlaylistShown()) {
        if (sources.PlaylistCount() < 1)
            return std::nullopt;
        return TTitlePick{sources.PlaylistHead(), -1};
    }
    const int row = sources.SelectedFile();
    if (row < 0 || row >= sources.FileCount())
        return std::nullopt;
    return TTitlePick{sources.FilePath(row), row};
}

std::optional<TTitlePick> NextPick(const ITitleSources& sources) {
    if (sources.PlaylistCount() > 0)
        return TTitlePick{sources.PlaylistHead(), -1};
    const int rows = sources.FileCount();
    if (rows < 1)
        return std::nullopt;
    int row = sources.NextFileIndex();
    if (row < 0 || row >= rows)
        row = 0;
    return TTitlePick{sources.FilePath(row), row};
}

bool UseUp(ITitleSources& sources, const TTitlePick& pick) {
    if (pick.row < 0) {
        // The operator may have changed the playlist while the title loaded.
        if (sources.PlaylistCount() < 1 || sources.PlaylistHead() != pick.path)
            return false;
        sources.RemovePlaylistHead();
        return true;
    }
    if (pick.row < sources.FileCount() && sources.FilePath(pick.row) == pick.path) {
        sources.MarkPlayed(pick.row);
        sources.SetNextFileIndex(pick.row + 1);
    }
    return false;
}

std::optional<QString> OperatorTitle(ITitleSources& sources) {
    const std::optional<TTitlePick> pick = OperatorPick(sources);
    if (!pick)
        return std::nullopt;
    UseUp(sources, *pick);
    return pick->path;
}

std::optional<QString> UpcomingTitle(const ITitleSources& sources) {
    const std::optional<TTitlePick> pick = NextPick(sources);
    if (!pick)
        return std::nullopt;
    return pick->path;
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

std::int64_t TSequencer::now() const {
    if (m_services.now)
        return m_services.now();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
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

    std::optional<TFadeStart> starting = fade.starting;
    if (c == kIdleStep && in.Graph().State() != TDeckState::Uninitialized) {
        if (!playChecked(fade.in(), false)) {
            callOffFade();
            m_services.journal(
                formatJournalText("Mixage interrompu, la piste %d continue", {fade.out}),
                JournalLevel::Action);
            return;
        }
        starting = TFadeStart{now(), in.Graph().Position()};
    }
    // The outgoing deck goes only once the incoming one is heard to move.
    if (starting) {
        if (in.Graph().Position() != starting->position) {
            starting.reset();
        } else if (now() - starting->at >= kStartCheckMs) {
            callOffFade();
            m_services.journal(formatJournalText("Piste %d ne démarre pas : la piste %d continue",
                                                 {fade.in(), fade.out}),
                               JournalLevel::Warning);
            in.Renew(); // its stream may be stuck: a fresh graph for the next title
            return;
        } else if (c == kLastStep) {
            change([&](TSequencerState& s) { s.fade->starting = starting; });
            return; // the last step waits
        }
    }
    const TFadeLevels levels = FadeLevels(c);
    in.SetVolumeSlider(levels.in);
    out.SetVolumeSlider(levels.out);

    if (c == kLastStep && out.Graph().State() != TDeckState::Uninitialized) {
        out.Pause();
        if (fade.manual) {
            // Idle before the load, which lets queued ticks run.
            change([](TSequencerState& s) { s.fade.reset(); });
            loadNext(out, fade.out == 1 ? TPanelRule::SlideUp : TPanelRule::SlideUpWhenEmpty,
                     false);
            takeOverAfterLoad();
            return;
        }
        out.Pause();
        out.Mute();
    }
    change([&](TSequencerState& s) {
        if (!s.fade) // called off meanwhile
            return;
        if (c + 1 > kLastStep) {
            s.fade.reset();
        } else {
            s.fade->step = static_cast<std::uint8_t>(c + 1);
            s.fade->starting = starting;
        }
    });
}

void TSequencer::startFade(int out, bool manual) {
    change([&](TSequencerState& s) { s.fade = TFade{out, kIdleStep, manual, std::nullopt}; });
}

void TSequencer::callOffFade() {
    if (!m_state.fade)
        return;
    const TFade fade = *m_state.fade;
    change([](TSequencerState& s) { s.fade.reset(); });
    deck(fade.out).SetVolumeSlider(TVolumeSteps::kMax);
    TDeckController& in = deck(fade.in());
    if (in.Graph().State() == TDeckState::Playing) {
        in.Pause();
        in.Mute();
    }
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
    // A deck whose output failed hands nothing over (its clock may tick on); one whose title
    // is being restored keeps it for that.
    if (outage(out) || restoring(other(out)))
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
        deckStopped(number, event, error);
        break;
    case TDeckEvent::Error:
        if (IsOutputFailure(error)) {
            const bool fading = Fading();
            const bool carrying = !fading && heard(number);
            if (fading && number == m_state.fade->in())
                callOffFade();
            outputFailed(number, carrying);
        } else {
            deckStopped(number, event, error);
        }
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
    // A pause that completes after the deck was started again (a restored title) is stale.
    if (d.Graph().State() == TDeckState::Playing)
        return;
    if (SequencerBusy() || !m_services.autoMix() || !m_sources.HasEntries() || outage(number))
        return;
    const std::uint32_t duration = d.Graph().Duration();
    const std::uint32_t end = musicEnd(number, duration);
    const std::uint32_t position = m_services.lastPosition(number);
    // Paused in the silence after its music, a title is over.
    const std::uint32_t left = end < duration && position >= end ? 0 : end - position;
    const std::uint64_t window = (static_cast<std::uint64_t>(m_services.mixTime()) * 4 + 15) * 1000;
    // A title paused this near its end is done with even when no next one loads now (the
    // deck busy, nothing playable): the next hand-over loads the deck rather than fade into
    // the last seconds of the old title.
    if (window >= left && loadNext(d, TPanelRule::SlideUp, true) != TNextLoad::Loaded)
        d.ForgetTitle();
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

int TSequencer::MixOut() const {
    if (SequencerBusy())
        return 0;
    // btMixClick's choice: an empty deck is loaded first and muted; then mixBothDecks', where
    // with both decks as loud the second fade started wins.
    int out = 0;
    for (const TDeckController* playing : {&m_deck1, &m_deck2}) {
        const TDeckController& in = playing == &m_deck1 ? m_deck2 : m_deck1;
        if (!playing->HasTitle() || playing->Graph().State() != TDeckState::Playing)
            continue;
        if (!in.HasTitle() && !m_sources.HasEntries())
            continue;
        const int inVolume = in.HasTitle() ? in.Graph().Volume() : 0;
        if (playing->Graph().Volume() >= inVolume)
            out = playing->Number();
    }
    return out;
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
        change([number](TSequencerState& s) { s.stoppedDuringLoad = number; });
        return;
    }
    takeOverFromStoppedDeck(number);
}

void TSequencer::takeOverAfterLoad() {
    if (SequencerBusy() || m_state.stoppedDuringLoad == 0)
        return;
    const int stopped = m_state.stoppedDuringLoad;
    change([](TSequencerState& s) { s.stoppedDuringLoad = 0; });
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
        callOffFade();
        m_services.journal(
            formatJournalText("Mixage interrompu, la piste %d continue", {other(number)}),
            JournalLevel::Action);
    } else {
        // Only the deck carrying the music matters; a cued or second deck stopping does not.
        if (stopped.Graph().State() != TDeckState::Playing ||
            next.Graph().State() == TDeckState::Playing)
            return;
        if (!next.HasTitle() && loadNext(next, TPanelRule::SlideDown, true) != TNextLoad::Loaded) {
            m_services.journal(
                formatJournalText("Aucun titre jouable pour prendre la suite de la piste %d",
                                  {number}),
                JournalLevel::Error);
            return;
        }
        m_services.journal(
            formatJournalText("Enchaînement direct - %d -> %d", {number, other(number)}),
            JournalLevel::Action);
        // A start that fails is told by playChecked; the silence watch takes it from there.
        startCarrying(other(number));
    }
    stopped.Pause();
    stopped.Mute();
}

bool TSequencer::playing(int number) {
    TDeckController& d = deck(number);
    return d.HasTitle() && d.Graph().State() == TDeckState::Playing;
}

bool TSequencer::heard(int number) {
    return playing(number) && deck(number).Graph().Volume() > 0;
}

bool TSequencer::startCarrying(int number) {
    deck(number).SetVolumeSlider(TVolumeSteps::kMax);
    return playChecked(number, true);
}

bool TSequencer::carryOn(int number, TPanelRule rule) {
    TDeckController& next = deck(number);
    if (restoring(number))
        return false;
    if (!next.HasTitle() && loadNext(next, rule, true) != TNextLoad::Loaded)
        return false;
    return startCarrying(number);
}

bool TSequencer::playChecked(int number, bool carrying) {
    const base::TResult<> result = deck(number).Play();
    if (result) {
        outputWorks(number);
        return true;
    }
    if (IsOutputFailure(result)) {
        outputFailed(number, carrying);
        return false;
    }
    m_services.journal(formatJournalText("Erreur de lecture sur la piste %d", {number}),
                       JournalLevel::Error);
    m_services.journal(formatJournalText("   Erreur : %s", {FailureMessage(result.Error())}),
                       JournalLevel::Data);
    deck(number).Renew();
    return false;
}

void TSequencer::OperatorStopped(int) {
    change([](TSequencerState& s) {
        s.started = false;
        s.silence.Reset();
    });
}

void TSequencer::WatchTick() {
    // Loads pump events: a tick inside one comes again later.
    if (SequencerBusy())
        return;
    const std::int64_t t = now();
    for (int number : {1, 2}) {
        const bool isHeard = heard(number);
        const std::uint32_t position = deck(number).Graph().Position();
        if (isHeard)
            m_lastSeen[index(number)] = position;
        if (m_stalls[index(number)].Tick(t, position, isHeard))
            deckStalled(number);
    }
    for (int number : {1, 2})
        if (restoring(number) && t >= outage(number)->due && !SequencerBusy())
            retryOutput(number);
    superviseSilence();
}

void TSequencer::deckStalled(int number) {
    const int next = other(number);
    if (!m_services.autoMix()) {
        m_services.journal(formatJournalText("Piste %d bloquée", {number}), JournalLevel::Warning);
        return;
    }
    m_services.journal(
        formatJournalText("Piste %d bloquée : la piste %d prend la suite", {number, next}),
        JournalLevel::Warning);
    const bool fading = Fading();
    // Nothing waits for the stuck stream: the deck gets a fresh, empty graph at once.
    if (fading && number == m_state.fade->in())
        callOffFade();
    deck(number).Renew();
    m_stalls[index(number)].Reset();
    if (fading)
        return; // the other deck was heard already, and stays
    if (!heard(next))
        carryOn(next, TPanelRule::SlideDown);
}

void TSequencer::outputFailed(int number, bool carrying) {
    TDeckController& d = deck(number);
    if (!outage(number))
        m_services.journal(formatJournalText("Sortie audio indisponible sur la piste %d", {number}),
                           JournalLevel::Error);
    TOutage next = outage(number).value_or(TOutage{});
    if (d.HasTitle()) {
        next.path = d.Path();
        next.position = std::max(d.Graph().Position(), m_lastSeen[index(number)]);
        next.volume = d.VolumeSlider();
        next.play = next.play || carrying;
    }
    next.due = now() + next.delay.Next();
    change([&](TSequencerState& s) { s.outage[index(number)] = next; });
    d.ForgetTitle(); // nothing fades into it meanwhile
    m_stalls[index(number)].Reset();
}

void TSequencer::outputWorks(int number) {
    if (!outage(number))
        return;
    change([number](TSequencerState& s) { s.outage[index(number)].reset(); });
    m_services.journal(formatJournalText("Sortie audio rétablie sur la piste %d", {number}),
                       JournalLevel::Info);
}

void TSequencer::retryOutput(int number) {
    const TOutage held = *outage(number);
    // The operator loaded the deck meanwhile: that load proved the output works.
    if (deck(number).HasTitle())
        return outputWorks(number);
    base::TResult<> result;
    {
        const base::TScopedMark busy([this, number](bool on) {
            change([&](TSequencerState& s) { s.loading = on ? number : 0; });
        });
        result = deck(number).Restore(held.path, held.position);
    }
    const std::optional<TLoadFailure> failure = LoadFailureOf(result);
    if (failure == TLoadFailure::OutputFailed || failure == TLoadFailure::Busy ||
        failure == TLoadFailure::Refused) {
        // A busy deck is not the output's doing: tried again at the first delay.
        const bool output = failure == TLoadFailure::OutputFailed;
        change([&](TSequencerState& s) {
            TOutage& o = *s.outage[index(number)];
            o.due = now() + (output ? o.delay.Next() : TRetryDelay::kFirstMs);
        });
        return;
    }
    if (failure) {
        // The title has gone meanwhile: nothing left to restore; the next load tells about
        // the output, and the silence is not left waiting for the watch.
        change([number](TSequencerState& s) { s.outage[index(number)]->path.clear(); });
        if (m_services.autoMix() && m_state.started && !heard(other(number)))
            fillSilence();
        return;
    }
    outputWorks(number);
    // It plays again when it was carrying the music, or when nothing else is heard in a
    // night the operator has not stopped.
    if (m_services.autoMix() && !heard(other(number)) && (held.play || m_state.started)) {
        deck(number).SetVolumeSlider(held.play ? held.volume : TVolumeSteps::kMax);
        playChecked(number, true);
    } else {
        deck(number).Mute(); // cued, silent, as the sequence cues a title
    }
}

void TSequencer::superviseSilence() {
    const bool anyHeard = heard(1) || heard(2);
    if (anyHeard && !m_state.started)
        change([](TSequencerState& s) { s.started = true; });
    // Only a night that has started is watched; a title being restored is the outage's.
    if (!m_services.autoMix() || !m_state.started || restoring(1) || restoring(2)) {
        if (m_state.silence != TSilenceWatch{})
            change([](TSequencerState& s) { s.silence.Reset(); });
        return;
    }
    TSilenceWatch::TStep step = TSilenceWatch::TStep::None;
    change([&](TSequencerState& s) { step = s.silence.Tick(now(), anyHeard); });
    switch (step) {
    case TSilenceWatch::TStep::None:
        break;
    case TSilenceWatch::TStep::SilenceBegan:
        m_services.journal("Silence : aucune piste n'est entendue", JournalLevel::Warning);
        fillSilence();
        break;
    case TSilenceWatch::TStep::Try:
        fillSilence();
        break;
    case TSilenceWatch::TStep::MusicBack:
        m_services.journal("La musique reprend", JournalLevel::Info);
        break;
    }
}

// One try, of bounded work: a deck that holds a title is started, else the next titles are
// loaded on a free deck, kEntriesPerTry at most.
void TSequencer::fillSilence() {
    callOffFade();
    for (int number : {1, 2})
        if (deck(number).HasTitle())
            return void(startCarrying(number));
    // A deck that is busy (an operator's box on it) or whose output failed leaves the try to
    // the other one.
    for (int number : {1, 2}) {
        switch (loadNext(deck(number), TPanelRule::SlideUp, true)) {
        case TNextLoad::Loaded:
            startCarrying(number);
            return;
        case TNextLoad::NothingPlayable:
            return;
        case TNextLoad::Blocked:
            break;
        }
    }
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
    // The playlist, then the file list, wrapping once at most.
    const int entries = m_sources.PlaylistCount() + m_sources.FileCount();
    for (int tried = 0; tried < entries; ++tried) {
        const std::optional<TTitlePick> pick = NextPick(m_sources);
        if (!pick)
            return std::nullopt;
        if (UseUp(m_sources, *pick))
            applyPanelRule(rule);
        if (m_services.fileExists(pick->path))
            return pick->path;
    }
    return std::nullopt;
}

TSequencer::TNextLoad TSequencer::loadNext(TDeckController& target, TPanelRule rule, bool mute) {
    // After an output failure the deck is tried again only once its delay has passed.
    if (SequencerBusy() || (outage(target.Number()) && now() < outage(target.Number())->due))
        return TNextLoad::Blocked;
    const base::TScopedMark busy([this, &target](bool on) {
        change([&](TSequencerState& s) { s.loading = on ? target.Number() : 0; });
    });
    // A few entries at most: a folder of unplayable files cannot keep us here, the silence
    // watch comes back for the next ones.
    const int entries = m_sources.PlaylistCount() + m_sources.FileCount();
    for (int tried = 0; tried < std::min(entries, kEntriesPerTry); ++tried) {
        const std::optional<TTitlePick> pick = NextPick(m_sources);
        if (!pick)
            return TNextLoad::NothingPlayable;
        // A missing file is used up without a load.
        const base::TResult<> result = m_services.fileExists(pick->path)
                                           ? target.LoadDeck(pick->path, TLoadOrigin::Sequencer)
                                           : LoadFailure(TLoadFailure::Missing);
        if (!LoadSettlesTitle(result)) {
            if (LoadFailureOf(result) == TLoadFailure::OutputFailed)
                outputFailed(target.Number(), false);
            return TNextLoad::Blocked; // refused, busy, or the output failed: nothing used up
        }
        if (UseUp(m_sources, *pick))
            applyPanelRule(rule);
        if (result) {
            outputWorks(target.Number());
            if (mute)
                target.Mute();
            return TNextLoad::Loaded;
        }
    }
    return TNextLoad::NothingPlayable;
}

} // namespace player
