/*
 * Loads a title into one deck's graph and cues it paused at its start, restores a title on a fresh
 * graph after the output failed, and serves the transport buttons and the volume slider; free
 * helpers turn load failures into results and read a file's tags. LoadDeck and Restore refuse
 * nested calls through m_loading, and both reset the title state before rendering, so a failed
 * render leaves a deck holding no title. m_cueing marks the pause that cues a load until
 * TakeCueingPause or a start clears it, and m_started lets start announce each loaded title once.
 * Everything outside the graph and the view goes through TDeckServices.
 */
#include "player/DeckController.h"

#include "base/ScopedMark.h"
#include "player/OffThread.h"
#include "tags/AudioReaders.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

namespace player {
namespace {

// A file system that has not told within this time whether a title's file is there is taken
// as not having it; the preroll that follows has the same limit.
constexpr std::chrono::seconds kFileCheckLimit{5};

// The negated test also sends NaN to 0; otherwise rounds to milliseconds and caps at the uint32
// maximum, e.g. 215.4567 s gives 215457.
std::uint32_t durationMs(double seconds) {
    if (!(seconds > 0.0))
        return 0;
    return static_cast<std::uint32_t>(std::min(std::nearbyint(seconds * 1000.0), 4294967295.0));
}

// Integer division truncates the sample rate: 44100, 128, "Kbs" gives "44Khz/128Kbs".
QString rateText(long long sampleRate, long long second, const char* unit) {
    return QStringLiteral("%1Khz/%2%3").arg(sampleRate / 1000).arg(second).arg(QLatin1String(unit));
}

} // namespace

// The enum value travels as the error code so LoadFailureOf can read it back; Busy, and any value
// not listed, get the "Chargement en cours" text.
base::TResult<> LoadFailure(TLoadFailure why) {
    switch (why) {
    case TLoadFailure::Missing:
        return base::TResult<>::Failure(QStringLiteral("Fichier inconnu"), std::uint32_t(why));
    case TLoadFailure::Refused:
        return base::TResult<>::Failure(QStringLiteral("Chargement refusé"), std::uint32_t(why));
    case TLoadFailure::RenderFailed:
        return base::TResult<>::Failure(QStringLiteral("Erreur de chargement de fichier"),
                                        std::uint32_t(why));
    case TLoadFailure::OutputFailed:
        return base::TResult<>::Failure(QStringLiteral("Sortie audio indisponible"),
                                        std::uint32_t(why));
    case TLoadFailure::Busy:
        break;
    }
    return base::TResult<>::Failure(QStringLiteral("Chargement en cours"), std::uint32_t(why));
}

std::optional<TLoadFailure> LoadFailureOf(const base::TResult<>& result) {
    if (result)
        return std::nullopt;
    return TLoadFailure(result.Error().code);
}

// Success, Missing and RenderFailed settle the title; Refused, Busy and OutputFailed do not.
bool LoadSettlesTitle(const base::TResult<>& result) {
    const std::optional<TLoadFailure> failure = LoadFailureOf(result);
    return !failure || *failure == TLoadFailure::Missing || *failure == TLoadFailure::RenderFailed;
}

// A reader that reports a bit depth gives "Bits" text, otherwise the bit rate is shown; an absent
// title or artist becomes an empty string and an absent VBR flag false.
std::optional<TTitleInfo> ReadTitleInfo(const QString& path) {
    const std::optional<tags::TAudioSummary> file =
        tags::TAudioReaders().ReadFirstValid(path.toStdString());
    if (!file)
        return std::nullopt;
    TTitleInfo info;
    info.kind = file->reader;
    info.durationMs = durationMs(file->duration);
    info.rate = file->bits ? rateText(file->sampleRate, *file->bits, "Bits")
                           : rateText(file->sampleRate, file->bitRate, "Kbs");
    info.title = QString::fromStdString(file->title.value_or(std::string()));
    info.artist = QString::fromStdString(file->artist.value_or(std::string()));
    info.vbr = file->vbr.value_or(false);
    return info;
}

// Stores twice the clamped value rounded to an integer, e.g. 7500.3 becomes 15001 half steps
// (7500.5); NaN or a value landing on the stored step changes nothing and returns false.
bool TVolumeSteps::Set(double value) {
    if (std::isnan(value))
        return false;
    const double clamped = std::clamp(value, kMin, kMax);
    const int halfSteps = static_cast<int>(std::nearbyint(clamped * 2.0));
    if (halfSteps == m_halfSteps)
        return false;
    m_halfSteps = halfSteps;
    return true;
}

// Halving truncates, so 15001 half steps give 7500; the bottom gives 0 rather than 5000.
int TVolumeSteps::GraphVolume() const {
    return AtBottom() ? 0 : m_halfSteps / 2;
}

// Any number but 2 gets deck 1. The statics live for the whole program, so controllers can keep
// the returned reference; deck 1 writes "Lit le TAG", deck 2 writes "Lit le ID_TAG" for MPEG in
// place of "C'est un MP3".
const TDeckTexts& TDeckTexts::ForDeck(int number) {
    static const TDeckTexts deck1{
        1,
        "Piste1 Cleargraph",
        "Lecture du fichier : %S sur la piste 1",
        QStringLiteral("Fichier invalide sur piste 1 ."),
        "Piste1 Pause",
        "Play Piste 1 - bt",
        QStringLiteral("Sortie audio indisponible sur la piste 1."),
        true,
        false,
    };
    static const TDeckTexts deck2{
        2,
        "Piste2 Cleargraph",
        "Lecture du fichier : %S sur la piste 2",
        QStringLiteral("Fichier invalide sur piste 2."),
        "Piste2 Pause",
        "Play Piste 2 - bt",
        QStringLiteral("Sortie audio indisponible sur la piste 2."),
        false,
        true,
    };
    return number == 2 ? deck2 : deck1;
}

// confirm always answers yes and alert and notice show nothing; busyCursor, stateChanged and
// starting stay empty.
TDeckServices TDeckServices::standard() {
    TDeckServices services;
    services.journal = [](const std::string& text, JournalLevel level) {
        Journal().WriteLine(text, level);
    };
    services.fileExists = [](const QString& path) {
        return QFileInfo(path).isFile();
    };
    services.readTitle = &ReadTitleInfo;
    services.confirm = [](const QString&) {
        return true;
    };
    services.alert = [](const QString&) {
    };
    services.notice = [](const QString&) {
    };
    services.processEvents = [] {
        QCoreApplication::processEvents();
    };
    services.offThread = [](std::function<void()> work) {
        return RunOffThread(std::move(work), kFileCheckLimit);
    };
    return services;
}

// The texts are held by reference and must outlive the controller, which ForDeck's statics do.
TDeckController::TDeckController(const TDeckTexts& texts, IDeck& graph, IDeckView& view,
                                 TDeckServices services)
    : m_texts(texts)
    , m_graph(graph)
    , m_view(view)
    , m_services(std::move(services)) {}

void TDeckController::journal(const std::string& text, JournalLevel level) const {
    if (m_services.journal)
        m_services.journal(text, level);
}

// The inner block ends the busy cursor's mark before the End journal line is written, and the
// result is kept past it.
base::TResult<> TDeckController::LoadDeck(const QString& path, TLoadOrigin origin) {
    if (m_loading)
        return LoadFailure(TLoadFailure::Busy);
    const auto loading = base::ScopedFlag(m_loading);
    journal("Load Piste Audio", JournalLevel::Begin);
    base::TResult<> result;
    {
        const base::TScopedMark cursor([this](bool busy) {
            if (m_services.busyCursor)
                m_services.busyCursor(busy);
        });
        result = load(path, origin);
    }
    journal("Load Piste Audio", JournalLevel::End);
    return result;
}

// The work owns what it reads: after a timeout it ends unwaited, and its result goes with it.
TDeckController::TFileCheck TDeckController::checkFile(const QString& path, bool withTags) const {
    // The work copies the path and the service functions and writes into a shared check, so it
    // needs nothing from this object if it outlives a timeout; a timeout returns a default check
    // whose exists is false, which load reports as Missing.
    auto check = std::make_shared<TFileCheck>();
    auto work = [check, path, withTags, exists = m_services.fileExists,
                 read = m_services.readTitle] {
        check->exists = exists(path);
        if (check->exists && withTags && read)
            check->info = read(path);
    };
    if (!m_services.offThread) {
        work();
        return *check;
    }
    if (!m_services.offThread(std::move(work)))
        return {};
    return *check;
}

base::TResult<> TDeckController::load(const QString& path, TLoadOrigin origin) {
    const TFileCheck file = checkFile(path, true);
    if (!file.exists) {
        journal("Fichier inconnu", JournalLevel::Error);
        journal(formatJournalText("   Fichier : %s", {path}), JournalLevel::Data);
        return LoadFailure(TLoadFailure::Missing);
    }
    const std::optional<TTitleInfo>& info = file.info;

    // The sequence loads a deck that plays only when nothing is heard from it any more (its
    // title ended, its stream failed): it asks nobody.
    if (origin == TLoadOrigin::Operator && m_graph.Active() &&
        m_graph.State() == TDeckState::Playing &&
        !m_services.confirm(QStringLiteral("Un titre est en cours de lecture. ARRETER?")))
        return LoadFailure(TLoadFailure::Refused);

    // The graph is activated, stopped, cleared and switched off and on, and the title state is
    // reset before rendering, so any failure below leaves the deck empty.
    if (!m_graph.Active())
        m_graph.SetActive(true);
    journal(m_texts.clearGraphLine, JournalLevel::Info);
    // A fresh graph with the tap inside for every title.
    m_graph.Stop();
    m_graph.ClearGraph();
    m_graph.SetActive(false);
    m_graph.SetActive(true);
    m_hasTitle = false;
    m_path.clear();
    m_cueing = false;
    m_started = false;

    journal(formatJournalText(m_texts.readingLine, {path}), JournalLevel::Data);
    const base::TResult<> rendered = m_graph.RenderFile(path);
    // Called whatever the render gave, since a failed render may still have changed the graph's
    // state.
    graphChanged();
    // Tested before the plain failure because an output failure is also a failed result; a
    // sequencer load gets neither box nor journal line here.
    if (IsOutputFailure(rendered)) {
        // Nothing said about the title. The sequencer keeps its own account of the output.
        if (origin == TLoadOrigin::Operator) {
            m_services.alert(m_texts.outputMessage);
            // chopped(1) drops the message's final character, its period, from the journal line.
            journal(m_texts.outputMessage.chopped(1).toStdString(), JournalLevel::Error);
        }
        return LoadFailure(TLoadFailure::OutputFailed);
    }
    if (!rendered) {
        if (origin == TLoadOrigin::Operator) {
            m_services.alert(m_texts.invalidFileMessage);
            journal("Erreur de chargement de fichier", JournalLevel::Error);
        } else {
            // The sequence goes on: nobody has to close a box first.
            journal("Erreur de chargement de fichier", JournalLevel::Error);
            m_services.notice(m_texts.invalidFileMessage);
        }
        return LoadFailure(TLoadFailure::RenderFailed);
    }
    m_hasTitle = true;
    m_path = path;
    journal("Rendu ok", JournalLevel::Info);

    m_graph.SetBalance(0);
    // At the slider's bottom the graph gets volume 0.
    m_graph.SetVolume(m_volume.GraphVolume());
    RewindDeck();
    m_view.ResetPosition();

    journal(m_texts.pauseLine, JournalLevel::Action);
    // Set before Pause so the pause completing next is reported once by TakeCueingPause as the
    // cueing one.
    m_cueing = true;
    Pause();
    m_services.processEvents();

    if (m_texts.tagLine)
        journal("Lit le TAG", JournalLevel::Action);
    // With no reader knowing the file, no kind lines are written, but the view still gets the
    // path.
    if (info)
        journalKind(*info);
    m_view.ShowLoaded(path, info);
    return {};
}

// A kind other than these three writes nothing.
void TDeckController::journalKind(const TTitleInfo& info) const {
    switch (info.kind) {
    case TTitleInfo::Kind::Mpeg:
        if (m_texts.mpegIdTagLine)
            journal("Lit le ID_TAG", JournalLevel::Action);
        else
            journal("C'est un MP3", JournalLevel::Info);
        journal(info.vbr ? "Ce fichier est au format VBR" : "Ce fichier n'est pas au format VBR",
                JournalLevel::Info);
        break;
    case TTitleInfo::Kind::Wma:
        journal("C'est un WMA", JournalLevel::Info);
        break;
    case TTitleInfo::Kind::Wav:
        journal("C'est un WAV", JournalLevel::Info);
        break;
    }
}

void TDeckController::graphChanged() const {
    if (m_services.stateChanged)
        m_services.stateChanged();
}

void TDeckController::RewindDeck() {
    journal(formatJournalText("Rewind Piste %d.", {m_texts.number}), JournalLevel::Action);
    m_graph.SeekToStart();
}

void TDeckController::btPlayClick() {
    if (!m_graph.Active() || m_graph.State() == TDeckState::Uninitialized)
        return;
    journal(m_texts.playLine, JournalLevel::Action);
    start(TStartOrigin::Operator);
}

void TDeckController::btPauseClick() {
    if (!m_graph.Active() || m_graph.State() == TDeckState::Uninitialized)
        return;
    Pause();
}

// A Stop on a title never played counts as its first start here, so starting is called with
// Operator.
void TDeckController::btStopClick() {
    if (!m_graph.Active() || m_graph.State() == TDeckState::Uninitialized)
        return;
    // Ends paused at 0 without entering the engine's stopped state.
    RewindDeck();
    m_services.processEvents();
    Pause();
    m_services.processEvents();
    start(TStartOrigin::Operator);
    m_services.processEvents();
    Pause();
}

base::TResult<> TDeckController::Play() {
    return start(TStartOrigin::Sequencer);
}

base::TResult<> TDeckController::start(TStartOrigin by) {
    // Once the deck plays, no completed pause can be the cueing one any more.
    m_cueing = false;
    // The exchange marks the title started before the callback test, so a title counts as started
    // even with no starting callback; without a title m_started stays as it is.
    if (m_hasTitle && !std::exchange(m_started, true) && m_services.starting)
        m_services.starting(by);
    const base::TResult<> played = m_graph.Play();
    graphChanged();
    return played;
}

// Unlike load there is no confirmation, box, journal line, Stop or ClearGraph, and the file is
// checked without reading tags.
base::TResult<> TDeckController::Restore(const QString& path, std::uint32_t position) {
    if (m_loading)
        return LoadFailure(TLoadFailure::Busy);
    const auto loading = base::ScopedFlag(m_loading);
    if (!checkFile(path, false).exists)
        return LoadFailure(TLoadFailure::Missing);
    m_graph.SetActive(false);
    m_graph.SetActive(true);
    m_hasTitle = false;
    m_path.clear();
    m_cueing = false;
    m_started = false;
    const base::TResult<> rendered = m_graph.RenderFile(path);
    graphChanged();
    if (!rendered)
        return LoadFailure(IsOutputFailure(rendered) ? TLoadFailure::OutputFailed
                                                     : TLoadFailure::RenderFailed);
    m_hasTitle = true;
    m_path = path;
    // The title was heard before the outage: its gain again on the fresh graph, before the
    // seek decodes its samples, and no other start of it.
    m_started = true;
    if (m_services.starting)
        m_services.starting(TStartOrigin::Resumed);
    m_graph.SetBalance(0);
    m_graph.SetVolume(m_volume.GraphVolume());
    // Seek and then Pause with m_cueing set, so the completed pause is reported as the cueing one.
    m_graph.Seek(position);
    m_cueing = true;
    m_graph.Pause();
    graphChanged();
    return {};
}

// The on-off switch happens only on an active graph; ForgetTitle clears the title, path and cueing
// mark but not m_started.
void TDeckController::Renew() {
    if (m_graph.Active()) {
        m_graph.SetActive(false);
        m_graph.SetActive(true);
    }
    ForgetTitle();
    graphChanged();
}

void TDeckController::Pause() {
    m_graph.Pause();
    graphChanged();
}

void TDeckController::SetVolumeSlider(double value) {
    if (!m_volume.Set(value))
        return;
    // Shows the stored value, which may differ from the one asked: 12000 shows 10000.
    m_view.ShowVolume(m_volume.Value());
    VolumeChange();
}

void TDeckController::VolumeChange() {
    if (m_graph.Active())
        m_graph.SetVolume(m_volume.GraphVolume());
}

void TDeckController::Mute() {
    // Set directly because a slider already at its bottom makes SetVolumeSlider return early
    // without touching the graph.
    m_graph.SetVolume(0);
    SetVolumeSlider(0);
}

void TDeckController::ForgetTitle() {
    m_hasTitle = false;
    m_path.clear();
    m_cueing = false;
}

// Returns the mark and clears it, so a second call for the same load gives false.
bool TDeckController::TakeCueingPause() {
    return std::exchange(m_cueing, false);
}

} // namespace player
