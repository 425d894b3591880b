/*
 * Saves and restores the player's session. TakeSession snapshots the player, playlist and file
 * list into a library::TSession. TPlayerSession owns a TSessionKeeper that calls TakeSession after
 * it is told of a change. Resume runs once: it reads the file, plans the resume against files that
 * still exist, and restores the mix settings, lists, decks and perhaps playback. Then keep wires
 * the player's signals and the lists' watchers to the keeper. Close and the destructor detach the
 * watchers.
 */
#include "player/PlayerSession.h"

#include "library/AudioPlaylist.h"
#include "library/BackgroundWork.h"
#include "library/DurableFile.h"
#include "library/FileList.h"
#include "library/SessionKeeper.h"
#include "player/OffThread.h"
#include "player/Player.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace player {
namespace {

using library::TSessionDeckState;

// A long list of vanished titles (a disk not mounted) is journalled by its first few.
constexpr int kJournalledItems = 10;

// No title means Empty whatever the engine says; a title on an Uninitialized engine is saved as
// Empty too.
TSessionDeckState sessionState(const IPlayer& player, int deck) {
    if (!player.Title(deck))
        return TSessionDeckState::Empty;
    switch (player.State(deck)) {
    case TDeckState::Playing:
        return TSessionDeckState::Playing;
    case TDeckState::Paused:
        return TSessionDeckState::Paused;
    case TDeckState::Stopped:
        return TSessionDeckState::Stopped;
    case TDeckState::Uninitialized:
        break;
    }
    return TSessionDeckState::Empty;
}

} // namespace

TSessionServices TSessionServices::standard() {
    TSessionServices services;
    services.journal = [](const std::string& text, JournalLevel level) {
        Journal().WriteLine(text, level);
    };
    services.exists = [](const QString& path) {
        return QFileInfo::exists(path);
    };
    services.listFolder = [](const QString& folder, const QObject* context, TListed listed) {
        // The rows live in a shared pointer held by both closures, so the worker fills the very
        // list that done hands on.
        auto rows = std::make_shared<QStringList>();
        StartOffThread(
            [folder, rows] {
                library::yieldToTheWindow();
                *rows = library::listAudioRows(folder);
            },
            context, [rows, listed = std::move(listed)] { listed(std::move(*rows)); });
    };
    return services;
}

// Empty decks keep their default file and position.
library::TSession TakeSession(const TPlayer& player, const library::TAudioPlaylist& playlist,
                              const library::TFileList& files) {
    library::TSession session;
    session.playlist = playlist.Rows();
    session.folder = files.CurrentFolder();
    session.listedRows = files.Rows();
    session.nextFileIndex = files.NextFileIndex();
    session.automatic = player.Automatic();
    session.mixTime = player.MixTime();
    session.heardDeck = player.HeardDeck();
    for (int deck = 1; deck <= 2; ++deck) {
        library::TSessionDeck& saved = session.decks[static_cast<std::size_t>(deck - 1)];
        saved.state = sessionState(player, deck);
        if (saved.state == TSessionDeckState::Empty)
            continue;
        saved.file = player.Title(deck)->path;
        saved.position = player.LastPosition(deck);
    }
    // A heard deck that saved no file is reset: heardDeck 2 with deck 2 Empty becomes 0.
    if (session.heardDeck > 0 &&
        session.decks[static_cast<std::size_t>(session.heardDeck - 1)].file.isEmpty())
        session.heardDeck = 0;
    return session;
}

// The keeper's snapshot lambda captures this, and it reads m_path and m_services.playingPeriod, so
// those must be initialized before m_keeper.
TPlayerSession::TPlayerSession(TSessionParts parts, QString path, library::TDurableWriter& writer,
                               TSessionServices services)
    : m_parts(parts)
    , m_path(std::move(path))
    , m_services(std::move(services))
    , m_keeper(std::make_unique<library::TSessionKeeper>(
          m_path, [this] { return TakeSession(m_parts.player, m_parts.playlist, m_parts.files); },
          writer, m_services.playingPeriod)) {}

// The watchers hold a lambda on the keeper, which dies with this session.
TPlayerSession::~TPlayerSession() {
    m_parts.playlist.SetWatcher({});
    m_parts.files.SetWatcher({});
}

int TPlayerSession::Submitted() const {
    return m_keeper->Submitted();
}

library::TResumePlan TPlayerSession::Resume() {
    // A second call returns an empty plan and does nothing.
    if (m_resumed)
        return {};
    m_resumed = true;
    // Stale temporaries are removed before reading.
    library::RemoveStaleTemporaries(m_path);
    const base::TResult<library::TSessionRead> read = library::SessionCodec::loadFile(m_path);
    library::TResumePlan plan;
    if (read) {
        journalSome("Session : partie ignorée : %s", read.Value().skipped, JournalLevel::Warning);
        plan = library::planResume(read.Value().session, m_services.exists);
        // Skipped parts are journalled first, then the plan is built with the exists service and
        // applied.
        restore(plan);
    } else if (read.Error().code != library::SessionCodec::kNoFile) {
        // The next write replaces it: a copy is kept for whoever wants to know what it was.
        const QString copy = m_path + QStringLiteral(".illisible");
        // A missing file is silent, while an unreadable one is copied to path plus ".illisible"
        // and journalled as an error.
        const base::TResult<> kept = library::KeepBackup(m_path, copy);
        journal(QStringLiteral("Session illisible, rien n'est repris : %1 : %2 (%3)")
                    .arg(m_path, read.Error().text,
                         kept ? QStringLiteral("copie : ") + copy
                              : QStringLiteral("copie impossible : ") + kept.Error().text),
                JournalLevel::Error);
    }
    // Runs in every case, so changes are saved from here on even after an unreadable file.
    keep();
    return plan;
}

bool TPlayerSession::Close(std::chrono::milliseconds limit) {
    // Detached before closing, so list changes made during the close submit nothing.
    m_parts.playlist.SetWatcher({});
    m_parts.files.SetWatcher({});
    return m_keeper->Close(limit);
}

void TPlayerSession::restore(const library::TResumePlan& plan) {
    const library::TSession& session = plan.session;
    journalSome("Session : titre disparu : %s", plan.vanished, JournalLevel::Warning);
    TPlayer& player = m_parts.player;
    // The mix time is restored before automatic mode, and the playlist before the folder.
    player.SetMixTime(session.mixTime);
    player.SetAutomatic(session.automatic);
    m_parts.playlist.Assign(session.playlist);
    restoreFolder(session);
    for (int deck = 1; deck <= 2; ++deck) {
        const library::TSessionDeck& saved = session.decks[static_cast<std::size_t>(deck - 1)];
        if (!saved.file.isEmpty())
            cue(deck, saved);
    }
    // Play only when the plan names a deck and that deck's cue actually loaded a title.
    if (plan.playDeck == 0 || !player.Title(plan.playDeck))
        return;
    journal(plan.warning, JournalLevel::Warning);
    player.Play(plan.playDeck);
}

// The saved rows come back at once, so that the sequence can go on from the saved cursor
// while a folder on a slow share is listed again on a worker.
void TPlayerSession::restoreFolder(const library::TSession& session) {
    if (session.folder.isEmpty())
        return;
    // A vanished folder is journalled and the list is left untouched.
    if (!m_services.exists(session.folder)) {
        journal(QStringLiteral("Session : dossier disparu : %1").arg(session.folder),
                JournalLevel::Warning);
        return;
    }
    library::TFileList& files = m_parts.files;
    files.SetCurrentFolder(session.folder);
    files.Assign(session.listedRows);
    // Clamped to the restored rows: a saved 12 with 10 rows becomes 10.
    files.SetNextFileIndex(std::clamp<int>(session.nextFileIndex, 0, files.Count()));
    // The keeper is the context, so the relisting is dropped if the keeper is gone by the time the
    // worker ends.
    m_services.listFolder(
        session.folder, m_keeper.get(),
        [this, folder = session.folder](QStringList fresh) { relisted(folder, fresh); });
}

// The fresh listing in the order and with the marks the list has now (titles played since the
// start included), unless the operator has listed a folder since.
void TPlayerSession::relisted(const QString& folder, const QStringList& fresh) {
    library::TFileList& files = m_parts.files;
    // Skipped when the operator moved to another folder or a listing is under way.
    if (files.CurrentFolder() != folder || files.Listing())
        return;
    const library::TListedRows listed =
        library::arrangeListedRows(fresh, files.Rows(), files.NextFileIndex());
    files.Assign(listed.rows);
    files.SetNextFileIndex(listed.nextFileIndex);
}

// Loaded as the sequence loads (no box waits for the operator at start), then cued at the
// saved position.
void TPlayerSession::cue(int deck, const library::TSessionDeck& saved) {
    TPlayer& player = m_parts.player;
    // A failed load returns here without a seek.
    if (!player.DeckControl(deck).LoadDeck(saved.file, TLoadOrigin::Sequencer))
        return;
    // Position 0 needs no seek, since each load starts at 0.
    if (saved.position == 0)
        return;
    // A failed seek leaves the title cued and is journalled as a warning.
    const base::TResult<> sought = player.Seek(deck, saved.position);
    if (!sought)
        journal(QStringLiteral("Session : position %1 impossible sur la piste %2 : %3")
                    .arg(library::resumePositionText(saved.position))
                    .arg(deck)
                    .arg(FailureMessage(sought.Error())),
                JournalLevel::Warning);
}

void TPlayerSession::keep() {
    library::TSessionKeeper& keeper = *m_keeper;
    TPlayer& player = m_parts.player;
    // Connections use the keeper as context, so they drop when the keeper is destroyed.
    const auto changed = [&keeper] {
        keeper.Changed();
    };
    QObject::connect(&player, &IPlayer::TitleLoaded, &keeper, changed);
    QObject::connect(&player, &IPlayer::HeardDeckChanged, &keeper, changed);
    QObject::connect(&player, &IPlayer::HandOverFinished, &keeper, changed);
    QObject::connect(&player, &IPlayer::AutomaticChanged, &keeper, changed);
    QObject::connect(&player, &IPlayer::MixTimeChanged, &keeper, changed);
    // Besides the change, whether either deck plays is passed to the keeper on every state change,
    // and once more below for the restored state.
    QObject::connect(&player, &IPlayer::DeckStateChanged, &keeper, [&keeper, &player] {
        keeper.Changed();
        keeper.SetPlaying(player.State(1) == TDeckState::Playing ||
                          player.State(2) == TDeckState::Playing);
    });
    m_parts.playlist.SetWatcher(changed);
    m_parts.files.SetWatcher(changed);
    keeper.SetPlaying(player.State(1) == TDeckState::Playing ||
                      player.State(2) == TDeckState::Playing);
    // The restored state is submitted at once.
    keeper.Changed();
}

void TPlayerSession::journalSome(const char* format, const QStringList& items,
                                 JournalLevel level) const {
    // The format's "%s" is replaced by each item. At most 10 lines are written: 13 items give 10
    // lines, then "Session : 3 de plus".
    for (int i = 0; i < std::min<int>(items.size(), kJournalledItems); ++i)
        journal(QString::fromUtf8(format).replace(QStringLiteral("%s"), items[i]), level);
    if (items.size() > kJournalledItems)
        journal(QStringLiteral("Session : %1 de plus").arg(items.size() - kJournalledItems), level);
}

void TPlayerSession::journal(const QString& text, JournalLevel level) const {
    // Without a journal service the lines are dropped.
    if (m_services.journal)
        m_services.journal(text.toStdString(), level);
}

} // namespace player
