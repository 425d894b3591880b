/*
 * Classifies each command-line path by what is on disk and hands it to the matching target action,
 * writing one journal line per path.
 */
#include "app/OpenArguments.h"

#include <QFileInfo>

namespace app {

TArgumentKind ArgumentKind(const QString& path) {
    const QFileInfo info(path);
    // A directory is tested first, and a path that is neither a directory nor a regular file
    // counts as missing. The suffix test ignores case, so "Set.VPL" is treated as a playlist.
    if (info.isDir())
        return TArgumentKind::Folder;
    if (!info.isFile())
        return TArgumentKind::Missing;
    if (info.suffix().compare(QLatin1String("vpl"), Qt::CaseInsensitive) == 0)
        return TArgumentKind::Playlist;
    return TArgumentKind::Title;
}

void OpenArguments(const QStringList& paths, IArgumentTarget& target,
                   const std::function<void(const std::string&, player::JournalLevel)>& journal) {
    for (const QString& path : paths) {
        switch (ArgumentKind(path)) {
        case TArgumentKind::Folder:
            journal(player::formatJournalText("Argument, dossier : %s", {path}),
                    player::JournalLevel::Info);
            target.ListFolder(path);
            break;
        case TArgumentKind::Playlist:
            journal(player::formatJournalText("Argument, playlist : %s", {path}),
                    player::JournalLevel::Info);
            target.OpenPlaylist(path);
            break;
        case TArgumentKind::Title:
            journal(player::formatJournalText("Argument, titre : %s", {path}),
                    player::JournalLevel::Info);
            // Deck 1 is tried first. With both decks free, three titles fill deck 1, then deck 2,
            // and the third is queued.
            if (target.DeckFree(1))
                target.LoadDeck(1, path);
            else if (target.DeckFree(2))
                target.LoadDeck(2, path);
            else
                target.QueueTitle(path);
            break;
        case TArgumentKind::Missing:
            // A missing path only writes a Warning line, and the loop goes on with the next path.
            journal(player::formatJournalText("Argument introuvable : %s", {path}),
                    player::JournalLevel::Warning);
            break;
        }
    }
}

} // namespace app
