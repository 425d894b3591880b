#include "library/MusicRoot.h"

#include "library/FileList.h"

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

QString demoFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/demo");
}

bool holdsAudioFile(const QString& folder, int maxEntries) {
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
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
