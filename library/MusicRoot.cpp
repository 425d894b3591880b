/*
 * Picks the folder the browser starts at: by default the user's music folder, or the home folder
 * when that is missing or not a folder. On a first start it picks the demo folder instead when the
 * music folder shows no non-empty audio file within a bounded scan. The demo folder is looked for
 * beside the executable first, then in the shared data folder derived from the executable's
 * folder.
 */
#include "library/MusicRoot.h"

#include "library/FileList.h"
#include "library/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

namespace library {

QString defaultMusicRoot() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return music;
    return QDir::homePath();
}

QString sharedDataFolder(const QString& executableFolder) {
    return QDir::cleanPath(executableFolder + QLatin1Char('/') +
                           QLatin1String(kSharedFromExecutable));
}

QString demoFolder(const QString& executableFolder) {
    const QString beside = executableFolder + QStringLiteral("/demo");
    if (QFileInfo(beside).isDir())
        return beside;
    return sharedDataFolder(executableFolder) + QStringLiteral("/demo");
}

QString demoFolder() {
    return demoFolder(QCoreApplication::applicationDirPath());
}

bool holdsAudioFile(const QString& folder, int maxEntries) {
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // `seen` counts every file visited, audio or not, so the scan stops after `maxEntries` files
    // even when none match. An audio file of zero bytes does not count as found.
    for (int seen = 0; it.hasNext() && seen < maxEntries; ++seen) {
        it.next();
        if (isAudioFileName(it.fileName()) && it.fileInfo().size() > 0)
            return true;
    }
    return false;
}

QString firstStartRoot(const QString& musicFolder, const QString& demo) {
    if (!holdsAudioFile(musicFolder) && QFileInfo(demo).isDir())
        return demo;
    return musicFolder;
}

QString rootOrDefault(const QString& text) {
    return text.isEmpty() ? defaultMusicRoot() : text;
}

} // namespace library
