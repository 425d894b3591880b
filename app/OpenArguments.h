#pragma once

#include "player/Journal.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace app {

// What a path given on the command line is.
enum class TArgumentKind {
    Folder,   // listed in the browser
    Playlist, // a ".vpl" file, opened into the playlist
    Title,    // any other file: the deck's engine decides whether it plays
    Missing,  // nothing there
};
TArgumentKind ArgumentKind(const QString& path);

// What opening the arguments does to the player; the window gives one, tests a fake.
class IArgumentTarget {
public:
    virtual ~IArgumentTarget() = default;
    virtual void ListFolder(const QString& folder) = 0;
    virtual void OpenPlaylist(const QString& file) = 0;
    // The deck holds no title (nothing to lose by loading it).
    virtual bool DeckFree(int deck) const = 0;
    virtual void LoadDeck(int deck, const QString& file) = 0;
    // Appends the title to the end of the playlist.
    virtual void QueueTitle(const QString& file) = 0;
};

// Opens the paths in their order, as an operator would by hand: a folder is listed, a
// playlist opened, a title loaded on the first deck that holds none (deck 1 first), and
// once both decks hold one, queued at the end of the playlist, so the decks and then the
// playlist play the titles in the order given. A missing path is a Warning line. Nothing
// that plays is stopped or replaced. UI thread.
void OpenArguments(const QStringList& paths, IArgumentTarget& target,
                   const std::function<void(const std::string&, player::JournalLevel)>& journal);

} // namespace app
