#include "app/SettingsPlace.h"

#include <QDir>
#include <QStandardPaths>

namespace app {

TSettingsPlace TSettingsPlace::standard() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(xdg))
        return {xdg, true};
    return {QDir::homePath() + QStringLiteral("/.config"), true};
}

QString TSettingsPlace::storeFile() const {
    return configFolder + QStringLiteral("/Brelt/Tuval/1.X/Data Tuval");
}

QString TSettingsPlace::bandFile() const {
    return configFolder + QStringLiteral("/zem.ini");
}

} // namespace app
