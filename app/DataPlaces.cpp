/*
 * Decides where the journal and the music index go. Facts::current reads the executable's path,
 * whether its folder is writable, whether the shared data folder sits beside it, the environment
 * and the home folder. choose turns those facts into places without touching the system, and
 * makeFolders then creates the installed copy's folders.
 */
#include "app/DataPlaces.h"

#include "library/MusicRoot.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace app {
namespace {

// An XDG base folder: the variable when it holds an absolute path (relative ones are
// invalid and ignored), else the default below the home folder.
QString baseFolder(const TDataPlaces::Facts& facts, const char* variable, const char* fallback) {
    // With no environment function set, the default under the home folder is used.
    const QString value = facts.environment ? facts.environment(variable) : QString();
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(facts.home + QLatin1Char('/') + QLatin1String(fallback));
}

} // namespace

TDataPlaces::Facts TDataPlaces::Facts::current() {
    Facts facts;
    std::error_code error;
    // The error_code overload does not throw; a failed read leaves the path empty, and so the
    // folder is empty too.
    facts.executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = facts.executable.parent_path();
    // access checks write permission for the real user of the process.
    facts.folderWritable = ::access(folder.c_str(), W_OK) == 0;
    facts.sharedFolderExists =
        QFileInfo(library::sharedDataFolder(QString::fromStdString(folder.string()))).isDir();
    facts.environment = [](const char* name) {
        return qEnvironmentVariable(name);
    };
    facts.home = QDir::homePath();
    return facts;
}

TDataPlaces TDataPlaces::choose(const Facts& facts) {
    const std::filesystem::path folder = facts.executable.parent_path();
    TDataPlaces places;
    // Root running from /usr/bin can write that folder, but the shared data folder beside it still
    // makes the copy installed.
    places.installed = !facts.folderWritable || facts.sharedFolderExists;
    if (!places.installed) {
        places.journalFolder = folder / "Log";
        places.indexFolder = QString::fromStdString(folder.string());
        return places;
    }
    // The executable's name without its extension names both subfolders. For /usr/bin/tuval with
    // XDG_STATE_HOME unset and home /home/u, the journal goes to /home/u/.local/state/tuval.
    const QString program = QString::fromStdString(facts.executable.stem().string());
    places.journalFolder =
        (baseFolder(facts, "XDG_STATE_HOME", ".local/state") + QLatin1Char('/') + program)
            .toStdString();
    places.indexFolder =
        baseFolder(facts, "XDG_DATA_HOME", ".local/share") + QLatin1Char('/') + program;
    return places;
}

base::TResult<> TDataPlaces::makeFolders() const {
    if (!installed)
        return {};
    // Stops at the first folder mkpath cannot make, so the index folder is not tried when the
    // journal's folder fails.
    for (const QString& folder : {QString::fromStdString(journalFolder.string()), indexFolder})
        if (!QDir().mkpath(folder))
            return base::TResult<>::Failure(folder);
    return {};
}

} // namespace app
