#pragma once

#include <QString>
#include <QStringList>

namespace app {

// What the program was asked to do by its arguments:
//   tuval [--help | --version] [--] [FILE | FOLDER | PLAYLIST.vpl]...
// Paths are made absolute against the folder the program was started from, since a running
// copy that receives them has its own.
struct TCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QStringList paths;
    QString error; // Action::Error: what was wrong, for the operator

    // arguments: without the program's own name.
    static TCommandLine parse(const QStringList& arguments, const QString& workingFolder);
};

// The texts --help and --version print.
QString HelpText(const QString& program);
QString VersionText();

// Exit status of a usage error, as the command-line tools of the project use.
inline constexpr int kUsageExitCode = 2;

} // namespace app
