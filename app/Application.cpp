/*
 * Builds the program's windows and runs them in a fixed order. The constructor settles the
 * single-instance state and whether settings may be written. start() builds the splash, the main
 * window, the index and the equaliser and compressor processors, and the first copy also begins
 * listening for later copies, for the remote control and for shutdown requests. showMain() then
 * shows the window and opens the kept paths, and run() adds the message loop. Paths from any
 * command line reach the window through the TWindowArguments adapter, and ShutdownRequested arms a
 * deadline once before asking the window to quit.
 */
#include "app/Application.h"

#include "app/OpenArguments.h"
#include "app/RemoteControl.h"
#include "app/ShutdownSignals.h"
#include "app/SingleInstance.h"
#include "app/fInit.h"
#include "dsp/formAudioCompressor.h"
#include "dsp/formAudioEqualizer.h"
#include "library/fAlpha.h"
#include "library/fClavier.h"
#include "library/fData.h"
#include "player/DeckEngine.h"
#include "player/Journal.h"
#include "remote/PlayerRemote.h"

#include <QApplication>
#include <QScreen>
#include <QSessionManager>
#include <utility>

namespace app {
namespace {

// The main window as the command line's paths reach it.
class TWindowArguments final : public IArgumentTarget {
public:
    explicit TWindowArguments(TMain& window)
        : m_window(window) {}

    void ListFolder(const QString& folder) override { m_window.ListFolder(folder); }
    // A playlist given on the command line is brought into view by starting the descent when the
    // playlist is hidden.
    void OpenPlaylist(const QString& file) override {
        m_window.OpenPlaylistFile(file);
        if (!m_window.PlaylistShown())
            m_window.StartDescendre();
    }
    // A deck counts as free when the player holds no title on it.
    bool DeckFree(int deck) const override { return !m_window.Player().Title(deck); }
    // A deck still busy with a load (a knock handled while it loads) leaves the title queued.
    void LoadDeck(int deck, const QString& file) override {
        if (player::LoadFailureOf(m_window.LoadDeck(deck, file)) == player::TLoadFailure::Busy)
            QueueTitle(file);
    }
    // Like a playlist, a queued title brings the playlist into view when it is hidden.
    void QueueTitle(const QString& file) override {
        m_window.QueueTitle(file);
        if (!m_window.PlaylistShown())
            m_window.StartDescendre();
    }

private:
    TMain& m_window;
};

} // namespace

Application::Application(const TInstanceLock& lock, TMainDialogs dialogs, TSettingsPlace settings,
                         QString indexFolder)
    : m_instance(std::make_unique<TSingleInstance>(lock))
    , m_dialogs(std::move(dialogs))
    , m_settings(std::move(settings))
    , m_indexFolder(indexFolder.isEmpty() ? library::TData::defaultFolder()
                                          : std::move(indexFolder)) {
    // A second copy reads the settings but never writes them.
    m_settings.writable = m_settings.writable && !isSecondInstance();
    QGuiApplication::setApplicationDisplayName(kApplicationTitle);
    // The program ends when the main window closes, whatever other window is open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

Application::~Application() = default;

bool Application::isSecondInstance() const {
    return m_instance->isSecondInstance();
}

bool Application::start(const QStringList& paths) {
    // The splash is shown and events are processed first so it paints before the slow construction
    // below.
    auto splash = std::make_unique<TINIT>();
    splash->show();
    QCoreApplication::processEvents();

    m_main = std::make_unique<TMain>(m_dialogs, nullptr, m_settings);
    m_main->KeepSession(m_settings.sessionFile());
    m_clavier = std::make_unique<library::TClavier>();
    m_data = std::make_unique<library::TData>(m_indexFolder, [](const QString& why) {
        player::Journal().WriteLine(why.toStdString(), player::JournalLevel::Error);
    });
    m_alpha = std::make_unique<library::TAlpha>();
    // The processors take each deck's equaliser and compressor from the main window, so they can
    // only be made after m_main.
    m_equalizerAudio = std::make_unique<dsp::TEqualizerAudio>(
        m_main->Deck(1).Equalizer(), m_main->Deck(2).Equalizer(), m_main->EqBands());
    m_compressorAudio = std::make_unique<dsp::TCompressorAudio>(m_main->Deck(1).Compressor(),
                                                                m_main->Deck(2).Compressor());
    m_main->SetProcessorWindows(m_equalizerAudio.get(), m_compressorAudio.get());
    m_main->attachIndex(*m_data, *m_alpha);

    splash->hide();
    splash.reset();
    // Set for a second copy too; showMain tests both this flag and the instance state.
    m_started = true;

    // A second copy has still built every window above; it only hands its paths over and then
    // stops.
    if (isSecondInstance()) {
        m_instance->activateFirst(paths);
        return false;
    }
    // The paths wait here until showMain, which opens them once the window is visible.
    m_startPaths = paths;
    m_instance->listen();
    m_remotePlayer = std::make_unique<remote::TPlayerRemote>(m_main->Player());
    m_remote =
        std::make_unique<TRemoteControl>(*m_remotePlayer, [this] { m_main->bringToFront(); });
    // The main window is the connection's context, so the handler stops running once that window
    // is destroyed.
    QObject::connect(m_instance.get(), &TSingleInstance::activationRequested, m_main.get(),
                     [this](const QStringList& handed) {
                         m_main->bringToFront();
                         openArguments(handed);
                     });
    listenForShutdown();
    return true;
}

void Application::openArguments(const QStringList& paths) {
    // Before start() there is no window, and an empty list has nothing to open.
    if (!m_main || paths.isEmpty())
        return;
    // The adapter holds only a reference to the window and lives just for this call.
    TWindowArguments window(*m_main);
    OpenArguments(paths, window, [](const std::string& text, player::JournalLevel level) {
        player::Journal().WriteLine(text, level);
    });
}

void Application::listenForShutdown() {
    m_shutdownSignals = std::make_unique<TShutdownSignals>();
    QObject::connect(m_shutdownSignals.get(), &TShutdownSignals::received, m_main.get(),
                     [this](int signal) {
                         ShutdownRequested(QString::fromLatin1(TShutdownSignals::Name(signal)));
                     });
    // The desktop session ending: nobody is there to answer "Désirez-vous quitter?".
    auto sessionEnding = [this](QSessionManager& manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
        ShutdownRequested(QStringLiteral("fin de session"));
    };
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QObject::connect(gui, &QGuiApplication::commitDataRequest, m_main.get(), sessionEnding);
    QObject::connect(gui, &QGuiApplication::saveStateRequest, m_main.get(), sessionEnding);
}

void Application::ShutdownRequested(const QString& why) {
    // A second request while the deadline is armed is ignored, so the limit is never restarted and
    // the journal gets one line.
    if (m_deadline.Armed())
        return;
    player::Journal().WriteFormatted("Arrêt demandé par le système (%s)", {why},
                                     player::JournalLevel::System);
    // If the close has not finished within m_shutdownLimit (2500 ms by default), the callback
    // writes a warning and closes the journal.
    m_deadline.Arm(m_shutdownLimit, [] {
        player::Journal().WriteLine("Arrêt forcé : la fermeture ne s'est pas terminée",
                                    player::JournalLevel::Warning);
        player::Journal().Close();
    });
    m_main->QuitConfirmed();
}

bool Application::showMain() {
    if (!m_started || isSecondInstance())
        return false;
    // Without a window manager a maximise request is not honoured: take the screen too.
    if (const QScreen* screen = m_main->screen())
        m_main->setGeometry(screen->availableGeometry());
    m_main->showMaximized();
    // std::exchange empties m_startPaths, so calling showMain again does not reopen them.
    openArguments(std::exchange(m_startPaths, {}));
    m_remote->Start();
    return true;
}

int Application::run() {
    if (!showMain())
        return 0;
    // The loop's exit code is 0 whenever the main window's closed signal ends it.
    QObject::connect(m_main.get(), &TMain::closed, [] { QCoreApplication::exit(0); });
    return QCoreApplication::exec();
}

} // namespace app
