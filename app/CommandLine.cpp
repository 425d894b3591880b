/*
 * Turns the program's arguments into one action and a list of absolute paths, and builds the texts
 * that the help and version actions print. Parsing stops at the first help, version or unknown
 * option, and any paths gathered before it are dropped. "--" ends option handling, so every later
 * argument, including ones that begin with '-', is taken as a path.
 */
#include "app/CommandLine.h"

#include "player/tuvalVersion.h"

#include <QDir>

namespace app {

TCommandLine TCommandLine::parse(const QStringList& arguments, const QString& workingFolder) {
    TCommandLine line;
    const QDir base(workingFolder);
    // After the first "--" every argument is a path, so a second "--" is kept as a file name.
    bool options = true;
    for (const QString& argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options &&
                   (argument == QLatin1String("-h") || argument == QLatin1String("--help"))) {
            // Returns at once, even after paths have been gathered: "a.mp3 -h" gives Help with no
            // paths.
            return {Action::Help, {}, {}};
        } else if (options &&
                   (argument == QLatin1String("-v") || argument == QLatin1String("--version"))) {
            return {Action::Version, {}, {}};
        } else if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return {Action::Error, {}, QStringLiteral("option inconnue : %1").arg(argument)};
        } else if (!argument.isEmpty()) {
            line.paths << QDir::cleanPath(base.absoluteFilePath(argument));
        }
    }
    return line;
}

QString HelpText(const QString& program) {
    return QStringLiteral(
               "Usage : %1 [OPTION]... [FICHIER | DOSSIER | PLAYLIST.vpl]...\n"
               "Lecteur audio à deux platines.\n"
               "\n"
               "  -h, --help     affiche cette aide et quitte\n"
               "  -v, --version  affiche la version et quitte\n"
               "\n"
               "Un dossier est listé dans le navigateur, une playlist (.vpl) est ouverte,\n"
               "un fichier audio est chargé sur une platine libre, sinon ajouté à la playlist.\n"
               "Si le lecteur tourne déjà, il reçoit les arguments et passe au premier plan.\n")
        .arg(program);
}

QString VersionText() {
    return QStringLiteral("Tuval %1\n").arg(QLatin1String(player::kVersion));
}

} // namespace app
