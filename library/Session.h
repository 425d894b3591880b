#pragma once

// The night's session: what a restart after a crash, a power cut or a shutdown needs to
// carry on where the player was. A value; the player's owner takes a snapshot on the UI
// thread (copies of the list texts, which Qt shares rather than copies) and the codec turns
// it into bytes on the writing worker.
//
// The file, JSON in UTF-8:
//
//   {"format": "Tuval session", "version": 1, "closedCleanly": false,
//    "automatic": true, "mixTime": 6, "heardDeck": 1,
//    "playlist": ["titre.mp3;03:25;/musique/", ...],
//    "folder": "/musique/", "listed": ["*;a.mp3;03:10", ";b.mp3;04:00", ...],
//    "nextFileIndex": 1,
//    "decks": [{"file": "/musique/a.mp3", "position": 81000, "state": "playing"},
//              {"file": "", "position": 0, "state": "empty"}]}

#include "base/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace library {

enum class TSessionDeckState { Empty, Stopped, Paused, Playing };

struct TSessionDeck {
    QString file;               // full path; empty when nothing is loaded
    std::uint32_t position = 0; // milliseconds into the title
    TSessionDeckState state = TSessionDeckState::Empty;

    bool operator==(const TSessionDeck&) const = default;
};

struct TSession {
    QStringList playlist;   // the audio playlist's entries "file name;duration;folder"
    QString folder;         // the file list's folder, ending with "/"
    QStringList listedRows; // the file list's rows "marker;file name;duration", in order
    int nextFileIndex = 0;  // the file list's next row for the automatic sequencing
    bool automatic = false;
    int mixTime = 6; // seconds
    std::array<TSessionDeck, 2> decks;
    int heardDeck = 0; // 1 or 2, 0 when neither deck was heard
    bool closedCleanly = false;

    bool operator==(const TSession&) const = default;
};

// An accepted file: the session, and the parts of it that were left out, and why.
struct TSessionRead {
    TSession session;
    QStringList skipped;
};

namespace SessionCodec {

inline constexpr int kVersion = 1;
// A session is the playlist and one folder's rows, a few hundred bytes each: a larger file
// is not one.
inline constexpr qint64 kMaxFileBytes = 32LL << 20;
inline constexpr int kMaxEntries = 200'000; // per list
inline constexpr int kMaxText = 4096;       // characters per text
inline constexpr std::uint32_t kMaxPosition = 24u * 3600u * 1000u;

// The code of the failure loadFile gives for a file that is not there (no session yet).
inline constexpr std::uint32_t kNoFile = 1;

QByteArray encode(const TSession& session);
// Refuses a file that is not JSON, another format, another version or too large, saying why;
// within an accepted file, a value of the wrong kind or out of range is left at its default
// and a list entry that is not a text or too long is left out, each noted in `skipped`.
base::TResult<TSessionRead> decode(const QByteArray& bytes);
// A missing file fails with the code kNoFile and no text.
base::TResult<TSessionRead> loadFile(const QString& path);

} // namespace SessionCodec

// $XDG_STATE_HOME (else ~/.local/state)/tuval/session.json
QString standardSessionFile();

// What a session still holds once the files it names that have since vanished are dropped:
// playlist entries, and deck titles (the deck then empty, and no longer the heard deck).
struct TSessionPruned {
    TSession session;
    QStringList vanished; // full paths dropped
};
TSessionPruned dropVanishedFiles(TSession session,
                                 const std::function<bool(const QString& path)>& exists);

// The file list after a restart: the folder listed afresh (`fresh`) put back in the saved
// order with the saved played ("*") and queued ("#") marks; files new to the folder follow
// in their listed order, files gone from it are dropped. The next row is the first saved one
// at or after the saved next row that is still there.
struct TListedRows {
    QStringList rows;
    int nextFileIndex = 0;
};
TListedRows arrangeListedRows(const QStringList& fresh, const QStringList& saved, int savedNext);

} // namespace library
