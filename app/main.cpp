#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DataPlaces.h"
#include "app/EventLoopProbe.h"
#include "app/SingleInstance.h"
#include "player/Journal.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    // --help and --version answer on the terminal before anything else starts: no journal,
    // no lock, no window (there may be no display).
    const app::TCommandLine line =
        app::TCommandLine::parse(argumentsOf(argc, argv), QDir::currentPath());
    const QString program = QString::fromLocal8Bit(argc > 0 ? argv[0] : "tuval");
    switch (line.action) {
    case app::TCommandLine::Action::Help:
        std::fputs(app::HelpText(program).toLocal8Bit().constData(), stdout);
        return 0;
    case app::TCommandLine::Action::Version:
        std::fputs(app::VersionText().toLocal8Bit().constData(), stdout);
        return 0;
    case app::TCommandLine::Action::Error:
        std::fprintf(stderr, "%s: %s\n%s", argv[0], line.error.toLocal8Bit().constData(),
                     app::HelpText(program).toLocal8Bit().constData());
        return app::kUsageExitCode;
    case app::TCommandLine::Action::Run:
        break;
    }

    // The journal and the single-instance lock exist before any window; the journal is the
    // last to go and writes the exit code.
    const player::JournalIdentity identity = player::JournalIdentity::current();
    const std::filesystem::path executable(identity.executablePath);
    const app::TDataPlaces places = app::TDataPlaces::current();
    const base::TResult<> folders = places.makeFolders();
    player::TJournal journal(places.journalFolder, executable.filename().string(), identity);
    player::JournalScope journalScope(journal);
    // Without its folders the program still plays; the journal or the index is not kept.
    if (!folders) {
        const QString line = QStringLiteral("Dossier impossible à créer : ") + folders.Error().text;
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        player::Journal().WriteLine(line.toStdString(), player::JournalLevel::Warning);
    }
    const app::TInstanceLock instanceLock(app::TInstanceLock::lockNameFor(executable),
                                          app::TInstanceLock::userFolder());
    int exitCode = 0;
    {
        QApplication application(argc, argv);
        const auto eventLoopProbe = app::TEventLoopProbe::fromEnvironment();
        app::Application tuval(instanceLock, app::TMainDialogs::standard(),
                               app::TSettingsPlace::standard(), places.indexFolder);
        tuval.start(line.paths);
        exitCode = tuval.run();
    }
    journal.setExitCode(exitCode);
    return exitCode;
}
