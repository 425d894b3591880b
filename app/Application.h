#pragma once

#include "app/ExitDeadline.h"
#include "app/fMain.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace dsp {
class TCompressorAudio;
class TEqualizerAudio;
} // namespace dsp
namespace remote {
class TPlayerRemote;
}
namespace library {
class TAlpha;
class TClavier;
class TData;
} // namespace library

namespace app {

class TINIT;
class TInstanceLock;
class TRemoteControl;
class TShutdownSignals;
class TSingleInstance;

// The application's title, by which a second copy finds the first.
inline const QString kApplicationTitle = QStringLiteral("Brelt Tuval");

// The program's windows and their order of life: splash, windows in order, splash freed,
// message loop until the main window closes, windows destroyed in reverse order. The
// journal and the single-instance lock exist before it and outlive it. UI thread only.
class Application {
public:
    // Needs the QApplication object; sets the application's title.
    // indexFolder: where the music index file lives (see TDataPlaces).
    explicit Application(const TInstanceLock& lock, TMainDialogs dialogs = TMainDialogs::standard(),
                         TSettingsPlace settings = TSettingsPlace::standard(),
                         QString indexFolder = QString());
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Shows the splash, creates the windows, frees the splash. A second copy then asks the
    // first to come forward and hands it the paths; false for it, it ends without showing
    // anything. The first copy opens the paths once its window is shown.
    bool start(const QStringList& paths = {});
    // Shows the main window maximised, opens the paths given to start() and publishes the
    // remote control; false (nothing shown) for a second copy.
    bool showMain();
    // Opens paths named on a command line, this copy's or a later one's (OpenArguments).
    void openArguments(const QStringList& paths);
    // Shows the main window and runs the message loop until it closes; a second copy
    // returns at once. The exit code.
    int run();

    TMain& main() { return *m_main; }
    bool isSecondInstance() const;

    // The system asks the program to end (a signal, the desktop session ending): the main
    // window closes as a confirmed quit, and the process ends even if the close hangs.
    void ShutdownRequested(const QString& why);
    // How long that close may take before the process ends anyway.
    void SetShutdownLimit(std::chrono::milliseconds limit) { m_shutdownLimit = limit; }

private:
    void listenForShutdown();

    // First made, last destroyed: it also covers the windows' destruction.
    TExitDeadline m_deadline;
    // A system that shuts down waits a few seconds before it kills what is left.
    std::chrono::milliseconds m_shutdownLimit{2500};
    std::unique_ptr<TSingleInstance> m_instance;
    TMainDialogs m_dialogs;
    TSettingsPlace m_settings;
    QString m_indexFolder;
    QStringList m_startPaths;
    bool m_started = false;
    std::unique_ptr<TMain> m_main;
    std::unique_ptr<library::TClavier> m_clavier;
    std::unique_ptr<library::TData> m_data;
    std::unique_ptr<library::TAlpha> m_alpha;
    std::unique_ptr<dsp::TEqualizerAudio> m_equalizerAudio;
    std::unique_ptr<dsp::TCompressorAudio> m_compressorAudio;
    // The first copy's remote control: the player as the desktop's session bus sees it.
    // Destroyed before the window and its player.
    std::unique_ptr<remote::TPlayerRemote> m_remotePlayer;
    std::unique_ptr<TRemoteControl> m_remote;
    std::unique_ptr<TShutdownSignals> m_shutdownSignals;
};

} // namespace app
