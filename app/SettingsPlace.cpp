/*
 * Builds the settings paths from the XDG folders, each file name appended to its folder. Because
 * standard() always fills the state folder, sessionFile() is empty only for a place built by hand
 * without one.
 */
#include "app/SettingsPlace.h"

#include <QDir>
#include <QStandardPaths>

namespace app {

namespace {

// An XDG folder from its variable, else its default under the home folder.
QString xdgFolder(const char* variable, const QString& underHome) {
    const QString folder = qEnvironmentVariable(variable);
    // An unset or relative value is ignored, as the XDG base directory rules ask. For example,
    // XDG_CONFIG_HOME set to "cfg" still yields the home folder plus "/.config".
    return QDir::isAbsolutePath(folder) ? folder : QDir::homePath() + underHome;
}

} // namespace

TSettingsPlace TSettingsPlace::standard() {
    return {xdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")), true,
            xdgFolder("XDG_STATE_HOME", QStringLiteral("/.local/state"))};
}

QString TSettingsPlace::storeFile() const {
    return configFolder + QStringLiteral("/Brelt/Tuval/1.X/Data Tuval");
}

QString TSettingsPlace::bandFile() const {
    return configFolder + QStringLiteral("/zem.ini");
}

QString TSettingsPlace::sessionFile() const {
    return stateFolder.isEmpty() ? QString() : stateFolder + QStringLiteral("/tuval/session.json");
}

} // namespace app
