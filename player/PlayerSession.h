#pragma once

// The night's session, kept from the player and its lists and brought back at the next
// start. The player's signals and the lists' changes tell the keeper when to write; a start
// reads what the last run left and carries out its plan (library/SessionResume.h):
//
//   start ── Resume(): read the file ── refused? Error line, nothing comes back
//                      plan ── playlist, folder (its saved rows at once, listed afresh on
//                              a worker behind them, saved order and marks kept),
//                              automatic mode, mix time, both decks loaded and cued at
//                              their positions ── the heard deck plays on (unclean end,
//                              automatic mode) with a Warning line
//                      from then on: a write on every change, every 5 s while a deck plays
//   close ── Close(): the last write, marked closed cleanly, before the graphs are cleared
//
// UI thread.

#include "library/Session.h"
#include "library/SessionResume.h"
#include "player/DeckController.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace library {
class TAudioPlaylist;
class TDurableWriter;
class TFileList;
class TSessionKeeper;
} // namespace library

namespace player {

class TPlayer;

// What the session reads and restores.
struct TSessionParts {
    TPlayer& player;
    library::TAudioPlaylist& playlist;
    library::TFileList& files;
};

// What the session reaches outside them; tests give all of it.
struct TSessionServices {
    TJournalWrite journal;
    // Files and folders.
    std::function<bool(const QString& path)> exists;
    // Lists a folder's audio files away from the UI thread, then hands their rows, as the file
    // list shows them, to `listed` on the UI thread, unless `context` is gone by then.
    using TListed = std::function<void(QStringList rows)>;
    std::function<void(const QString& folder, const QObject* context, TListed listed)> listFolder;
    std::chrono::milliseconds playingPeriod = std::chrono::seconds(5);

    // The global journal, the file system, library::listAudioRows on a thread of its own.
    static TSessionServices standard();
};

// The session as the player and its lists hold it now.
library::TSession TakeSession(const TPlayer& player, const library::TAudioPlaylist& playlist,
                              const library::TFileList& files);

class TPlayerSession {
public:
    TPlayerSession(TSessionParts parts, QString path, library::TDurableWriter& writer,
                   TSessionServices services = TSessionServices::standard());
    ~TPlayerSession();
    TPlayerSession(const TPlayerSession&) = delete;
    TPlayerSession& operator=(const TPlayerSession&) = delete;

    // Brings back what the last run left (nothing for a missing or refused file), then keeps
    // the file from now on. Once; the plan carried out.
    library::TResumePlan Resume();
    // The last write, marked closed cleanly; false when it did not reach the disk in time.
    bool Close(std::chrono::milliseconds limit);

    const QString& fileName() const { return m_path; }
    // Writes handed to the writer so far.
    int Submitted() const;

private:
    void restore(const library::TResumePlan& plan);
    void restoreFolder(const library::TSession& session);
    void relisted(const QString& folder, const QStringList& fresh);
    void cue(int deck, const library::TSessionDeck& saved);
    void keep();
    void journalSome(const char* format, const QStringList& items, JournalLevel level) const;
    void journal(const QString& text, JournalLevel level) const;

    TSessionParts m_parts;
    QString m_path;
    TSessionServices m_services;
    std::unique_ptr<library::TSessionKeeper> m_keeper;
    bool m_resumed = false;
};

} // namespace player
