/*
 * Tests the application shell: the instance lock named after the executable, the local socket
 * through which a second copy hands its paths to the first, the splash window, the main window's
 * layout, and how the window closes on the Quit button, on function keys and on shutdown signals.
 * Each test function gets a fresh folder and a TJournal writing into it, made current by a
 * JournalScope; journal() reads that file back so tests can check which lines were written and in
 * what order. Operator supplies the window's dialog callbacks, answering every question with a set
 * value and counting questions and about boxes. startShown builds, starts and shows a first copy
 * with its search keyboard cancelled.
 */
#include "app/Application.h"
#include "app/IndexTab.h"
#include "app/SingleInstance.h"
#include "app/fInit.h"
#include "app/fMain.h"
#include "library/AudioPlaylist.h"
#include "player/Journal.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>

using app::Application;
using app::TInstanceLock;
using app::TMain;

namespace {

// Answers the main window's questions and counts them.
struct Operator {
    // The answer returned to every question.
    bool answer = true;
    // Incremented before whileAsking runs, so a callback that acts inside the question already
    // finds the question counted.
    int questions = 0;
    int aboutBoxes = 0;
    QString lastQuestion;
    // Runs inside the question, before it returns, so that events can arrive while the box is
    // open.
    std::function<void()> whileAsking;

    // The lambdas capture this, so they rely on the Operator staying at one address. m_operator is
    // a member that init resets by assignment, which keeps its address.
    app::TMainDialogs dialogs() {
        return {
            [this](QWidget*, const QString& question) {
                ++questions;
                lastQuestion = question;
                if (whileAsking)
                    whileAsking();
                return answer;
            },
            [this](QWidget*) { ++aboutBoxes; },
        };
    }
};

// Counts the key presses a control receives.
class KeyCounter : public QObject {
public:
    int presses = 0;

protected:
    // Only counts. Returning false lets every press go on to the control, so a key the main window
    // handles before the control shows here as no press.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

// qFatal ends the whole test program when a name is missing, instead of handing back null.
template <typename T>
T* child(TMain& main, const char* name) {
    T* control = main.findChild<T*>(QString::fromLatin1(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}

} // namespace

class ShellTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<player::TJournal> m_journal;
    // Reset before m_journal in cleanup, so the scope never outlives the journal it refers to.
    std::unique_ptr<player::JournalScope> m_scope;
    Operator m_operator;

    std::filesystem::path folder() const { return m_folder->path().toStdString(); }

    // Journal messages written so far, as "Label] text" without the time stamp.
    QStringList journal() const {
        std::ifstream in(m_journal->fileName(), std::ios::binary);
        QStringList messages;
        for (std::string line; std::getline(in, line);) {
            const auto cut = line.find("][");
            if (cut != std::string::npos)
                messages << QString::fromStdString(line.substr(cut + 2)).trimmed();
        }
        return messages;
    }
    // filter matches substrings, so this counts every line that contains message.
    int count(const QString& message) const { return journal().filter(message).size(); }

    // A started and shown first copy.
    std::unique_ptr<Application> startShown(const TInstanceLock& lock) {
        auto shell = std::make_unique<Application>(lock, m_operator.dialogs());
        // start returns false for a second copy, which would make this a second copy's shell.
        if (!shell->start())
            qFatal("the first copy did not start");
        // F3 opens the search keyboard: the operator cancels it.
        shell->main().IndexDialogs().searchText = [](QWidget*) {
            return std::optional<QString>();
        };
        if (!shell->showMain())
            qFatal("the first copy was not shown");
        if (!QTest::qWaitForWindowExposed(&shell->main()))
            qFatal("the main window was not shown");
        return shell;
    }

private slots:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_journal = std::make_unique<player::TJournal>(folder(), "tuval");
        // If the journal were not writing, every later journal check would read nothing.
        QVERIFY(m_journal->isWriting());
        m_scope = std::make_unique<player::JournalScope>(*m_journal);
        m_operator = Operator{};
    }

    void cleanup() {
        m_scope.reset();
        m_journal.reset();
        m_folder.reset();
    }

    void lockIsNamedAfterTheExecutableInUpperCase() {
        // The directory is dropped and the whole file name, extension included, is upper-cased.
        QCOMPARE(TInstanceLock::lockNameFor("/usr/local/bin/tuval"), std::string("TUVAL"));
        QCOMPARE(TInstanceLock::lockNameFor("Zem.exe"), std::string("ZEM.EXE"));
    }

    void lockIsHeldByOneCopyAtATime() {
        auto first = std::make_unique<TInstanceLock>("TUVAL", folder());
        QVERIFY(!first->isSecondInstance());
        // While the first lock lives, a second lock with the same name in the same folder reports
        // a second instance, and a lock with another name does not. Destroying the first lock
        // frees the name again.
        QVERIFY(TInstanceLock("TUVAL", folder()).isSecondInstance());
        QVERIFY(!TInstanceLock("OTHER", folder()).isSecondInstance());
        first.reset();
        QVERIFY(!TInstanceLock("TUVAL", folder()).isSecondInstance());
    }

    void secondCopyKnocksOnTheFirst() {
        const TInstanceLock firstLock("TUVAL", folder());
        app::TSingleInstance first(firstLock);
        QSignalSpy knocks(&first, &app::TSingleInstance::activationRequested);
        // A socket left by a copy that crashed does not stop the next one from listening.
        QLocalServer stale;
        // A server listens on the lock's socket path and closes again before the first copy
        // listens there.
        QVERIFY(stale.listen(firstLock.socketPath()));
        stale.close();
        QVERIFY(first.listen());

        const TInstanceLock secondLock("TUVAL", folder());
        const app::TSingleInstance second(secondLock);
        QVERIFY(second.isSecondInstance());
        // A copy holding a second-instance lock cannot listen.
        QVERIFY(!app::TSingleInstance(secondLock).listen());
        QVERIFY(second.activateFirst());
        // The knock arrives through the event loop, so the count is polled.
        QTRY_COMPARE(knocks.size(), 1);
    }

    void secondCopyHandsItsPathsOver() {
        const TInstanceLock firstLock("TUVAL", folder());
        app::TSingleInstance first(firstLock);
        QSignalSpy knocks(&first, &app::TSingleInstance::activationRequested);
        QVERIFY(first.listen());
        const TInstanceLock secondLock("TUVAL", folder());
        const QStringList paths = {QStringLiteral("/srv/son/Soirée d'été/01 - Aube.mp3"),
                                   QStringLiteral("/srv/son/Jazz")};
        // Each activation is its own signal, carrying the paths as its first argument, in order.
        // An activation with no paths carries an empty list.
        QVERIFY(app::TSingleInstance(secondLock).activateFirst(paths));
        QVERIFY(app::TSingleInstance(secondLock).activateFirst());
        QTRY_COMPARE(knocks.size(), 2);
        QCOMPARE(knocks.at(0).at(0).toStringList(), paths);
        QCOMPARE(knocks.at(1).at(0).toStringList(), QStringList());
    }

    // What a copy was started with is opened once its window is shown, and what a later copy
    // was started with reaches the running one: the folder is listed, the playlist opened,
    // the title loaded on a free deck. A box a load raises is answered, never left open.
    void pathsOnTheCommandLineAreOpened() {
        const QDir dir(m_folder->path());
        QVERIFY(dir.mkpath(QStringLiteral("Jazz")));
        const QString jazz = dir.filePath(QStringLiteral("Jazz"));
        const QString title = dir.filePath(QStringLiteral("Jazz/Aube.wav"));
        QVERIFY(support::writeWav(title, 44100, 2, 3.0));
        const QString playlist = dir.filePath(QStringLiteral("Soirée.vpl"));
        // A playlist row: name, duration and folder with a trailing slash, separated by semicolons
        // and ended by CRLF.
        QVERIFY(support::writeFile(
            playlist,
            (QStringLiteral("Aube.wav;00:03;") + jazz + QStringLiteral("/\r\n")).toUtf8()));

        const TInstanceLock firstLock("TUVAL", folder());
        Application first(firstLock, m_operator.dialogs());
        // The first copy starts with the Jazz folder, so once shown it lists that folder's one
        // title.
        QVERIFY(first.start({jazz}));
        QStringList boxes;
        const auto answer = [&boxes](QWidget*, const QString& message) {
            boxes << message;
        };
        // Both deck dialogs are replaced by a recorder, so the check that no box was raised is
        // exact.
        first.main().DeckDialogs() = {answer, answer};
        first.main().IndexDialogs().searchText = [](QWidget*) {
            return std::optional<QString>();
        };
        QVERIFY(first.showMain());
        QCOMPARE(child<QLineEdit>(first.main(), "cbDir")->text(), jazz);
        QCOMPARE(first.main().FileList().Count(), 1);

        const TInstanceLock secondLock("TUVAL", folder());
        {
            Application second(secondLock, m_operator.dialogs());
            // start returns false for the second copy; the playlist and the title go to the first
            // copy.
            QVERIFY(!second.start({playlist, title}));
        }
        QTRY_COMPARE(count("Argument, titre : " + title), 1);
        QCOMPARE(boxes, QStringList());
        // The title went to deck 1; deck 2 stays empty.
        QVERIFY(first.main().Player().Title(1).has_value());
        QVERIFY(!first.main().Player().Title(2).has_value());
        const library::TAudioPlaylist& queue = first.main().AudioPlaylist();
        QCOMPARE(queue.Count(), 1);
        QCOMPARE(queue.HeadPath(), title);
        // The playlist is either already shown or the timer named "descendre" is still running.
        QVERIFY(first.main().PlaylistShown() ||
                first.main().findChild<QTimer*>("descendre")->isActive());

        // A title no deck is free for goes to the end of the playlist, with its duration.
        first.main().QueueTitle(title);
        QCOMPARE(queue.Count(), 2);
        // The appended row keeps the folder's trailing slash but has no CRLF.
        QCOMPARE(queue.Row(1), QStringLiteral("Aube.wav;00:03;") + jazz + QStringLiteral("/"));
        QCOMPARE(m_operator.questions, 0);
    }

    void secondCopyWithoutFirstReachesNobody() {
        const TInstanceLock lock("TUVAL", folder());
        QVERIFY(!app::TSingleInstance(lock).activateFirst());
    }

    void splashIsABorderlessBlackPictureWithItsText() {
        app::TINIT splash;
        QCOMPARE(splash.size(), QSize(640, 480));
        QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(splash.palette().color(QPalette::Window), QColor(Qt::black));
        QCOMPARE(splash.geometry().center(), splash.screen()->geometry().center());

        QLabel* picture = nullptr;
        QLabel* text = nullptr;
        for (QLabel* label : splash.findChildren<QLabel*>())
            (label->text().isEmpty() ? picture : text) = label;
        QVERIFY(picture && text);
        QCOMPARE(picture->pixmap().size(), QSize(640, 480));
        QCOMPARE(text->text(), QStringLiteral("Chargement en cours ..."));
        QCOMPARE(text->font().family(), QStringLiteral("Arial"));
        QVERIFY(text->font().bold());
        QCOMPARE(text->font().pixelSize(), 29);
        // The text lies in the upper half of the 480-pixel-high picture.
        QVERIFY(text->geometry().bottom() < 240);
    }

    void mainWindowLayout() {
        const TInstanceLock lock("TUVAL", folder());
        auto shell = startShown(lock);
        TMain& main = shell->main();
        QVERIFY(main.windowTitle().startsWith(QStringLiteral("ZEM v1.00 béta")));
        QVERIFY(main.windowState().testFlag(Qt::WindowMaximized));
        QCOMPARE(main.palette().color(QPalette::Window), QColor(Qt::black));

        const QSize client = main.size();
        // The command panel takes the right 283 pixels, above a 274-pixel-high tab widget that
        // spans the full width at the bottom.
        QCOMPARE(child<QWidget>(main, "PanelCommand")->geometry(),
                 QRect(client.width() - 283, 0, 283, client.height() - 274));
        auto* pages = child<QTabWidget>(main, "pgMusic");
        QCOMPARE(pages->geometry(), QRect(0, client.height() - 274, client.width(), 274));
        QCOMPARE(pages->tabPosition(), QTabWidget::East);
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->tabText(0), QStringLiteral("Navigation"));
        QCOMPARE(pages->tabText(1), QStringLiteral("Indexation"));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tabNavigation"));
        QCOMPARE(child<QWidget>(main, "imgPiste1")->geometry(), QRect(11, 8, 260, 232));
        QCOMPARE(child<QWidget>(main, "imgPiste2")->geometry(), QRect(404, 8, 260, 232));
        QCOMPARE(child<QWidget>(main, "edTime")->pos(), QPoint(844, 75));
        QCOMPARE(child<QPushButton>(main, "btQuitte")->toolTip(), QStringLiteral("Quitter"));
        for (const char* name :
             {"VolumeP1", "VolumeP2", "btAutoMix", "btRandomTitre", "edTimeMix", "btMix",
              "btEquaAudio", "btCompresseurAudio", "ListMusic", "btFindPlAudio"})
            QVERIFY2(main.findChild<QWidget*>(name), name);
    }

    void navigationListsAfterStart() {
        const TInstanceLock lock("TUVAL", folder());
        auto shell = startShown(lock);
        TMain& main = shell->main();
        const int tabHeight = child<QWidget>(main, "tabNavigation")->height();
        const int editHeight = child<QLineEdit>(main, "cbDir")->height();
        auto* files = child<QTreeView>(main, "lbFiles");
        auto* playlist = child<QTreeView>(main, "lbPlAudio");
        // The folder tree fills the tab below the cbDir edit. The file list and the playlist each
        // fill the whole tab height.
        QCOMPARE(child<QTreeView>(main, "lbDossier")->height(), tabHeight - editHeight);
        QCOMPARE(files->height(), tabHeight);
        QCOMPARE(playlist->height(), tabHeight);
        QCOMPARE(files->y(), 0);
        QVERIFY(files->isVisible());
        // The playlist sits above the tab with a negative y, so it is hidden, and at most 155
        // pixels beyond its own height.
        QVERIFY(playlist->y() + playlist->height() <= 0);
        QVERIFY(playlist->y() > -playlist->height() - 155);
    }

    void startThenQuitWritesFormCreateToFormClose() {
        {
            const TInstanceLock lock("TUVAL", folder());
            auto shell = startShown(lock);
            // Once the window is shown, closing asks a question.
            QVERIFY(shell->main().ConfirmClose());
            QSignalSpy closed(&shell->main(), &TMain::closed);
            QTest::mouseClick(child<QPushButton>(shell->main(), "btQuitte"), Qt::LeftButton);
            QCOMPARE(m_operator.questions, 1);
            QCOMPARE(m_operator.lastQuestion, QStringLiteral("Désirez-vous quitter?"));
            QCOMPARE(closed.size(), 1);
            QVERIFY(!shell->main().isVisible());
        }
        const QStringList lines = journal();
        // The start line comes first, which is why Form Create must be at an index above 0. Form
        // Create, the resize and Form Close follow in that order, and Form Close, with an HH:MM:SS
        // elapsed time, is the last line.
        QVERIFY(lines.first().startsWith("Start  ] Processus"));
        const auto create = lines.indexOf("Begin  ] Form Create");
        const auto resize = lines.indexOf("Info   ] Resize Form : Main");
        const auto close = lines.indexOf(QRegularExpression(
            QStringLiteral("^End    \\] Form Close - Temps écoulé: \\d\\d:\\d\\d:\\d\\d$")));
        QVERIFY(create > 0);
        QVERIFY(resize > create);
        QVERIFY(close > resize);
        QCOMPARE(close, lines.size() - 1);
    }

    void quitAnsweredNoKeepsRunning() {
        const TInstanceLock lock("TUVAL", folder());
        auto shell = startShown(lock);
        m_operator.answer = false;
        QSignalSpy closed(&shell->main(), &TMain::closed);
        QTest::mouseClick(child<QPushButton>(shell->main(), "btQuitte"), Qt::LeftButton);
        // The button asks once and close() asks again. Two No answers leave the window visible,
        // with no closed signal and no Form Close line.
        QVERIFY(!shell->main().close());
        QCOMPARE(m_operator.questions, 2);
        QCOMPARE(closed.size(), 0);
        QVERIFY(shell->main().isVisible());
        QCOMPARE(count("Form Close"), 0);

        m_operator.answer = true;
        QVERIFY(shell->main().close());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(count("Form Close"), 1);
    }

    void shutdownSignalsCloseWithoutTheQuestion_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << SIGTERM << "SIGTERM";
        QTest::newRow("SIGHUP") << SIGHUP << "SIGHUP";
        QTest::newRow("SIGINT") << SIGINT << "SIGINT";
    }
    void shutdownSignalsCloseWithoutTheQuestion() {
        QFETCH(int, signal);
        QFETCH(QString, name);
        {
            const TInstanceLock lock("TUVAL", folder());
            auto shell = startShown(lock);
            // SetShutdownLimit is given 5 minutes so that it does not end the test.
            shell->SetShutdownLimit(std::chrono::minutes(5)); // this test never hangs
            QSignalSpy closed(&shell->main(), &TMain::closed);
            // The signal is raised in the test process itself. The close it causes comes later
            // through the event loop, so the closed count is polled.
            QVERIFY(std::raise(signal) == 0);
            QTRY_COMPARE(closed.size(), 1);
            QCOMPARE(m_operator.questions, 0);
            QVERIFY(!shell->main().isVisible());
        }
        const QStringList lines = journal();
        // The journal must name the signal, and the shutdown line must come before Form Close.
        const auto asked = lines.indexOf("System ] Arrêt demandé par le système (" + name + ")");
        const auto close = lines.indexOf(QRegularExpression("^End    \\] Form Close.*"));
        QVERIFY2(asked > 0, qPrintable(lines.join('\n')));
        QVERIFY(close > asked);
    }

    // The operator asked to quit and left the question open; then the system shuts down.
    void aShutdownAnswersTheQuestionLeftOpen() {
        const TInstanceLock lock("TUVAL", folder());
        auto shell = startShown(lock);
        shell->SetShutdownLimit(std::chrono::minutes(5));
        QSignalSpy closed(&shell->main(), &TMain::closed);
        // The answer is No, yet the SIGTERM raised inside the question must still end in one
        // close.
        m_operator.answer = false;
        m_operator.whileAsking = [] {
            std::raise(SIGTERM);
            QTest::qWait(100); // the question's own event loop
        };
        QTest::mouseClick(child<QPushButton>(shell->main(), "btQuitte"), Qt::LeftButton);
        QCOMPARE(m_operator.questions, 1);
        QCOMPARE(closed.size(), 1);
        // After 50 more ms, the closed count must still be 1 and only one Form Close line may
        // exist.
        QTest::qWait(50); // the close the shutdown queued finds the window closed
        QCOMPARE(closed.size(), 1);
        QCOMPARE(count("Form Close"), 1);
    }

    void closingBeforeTheFirstShowAsksNothing() {
        // A TMain that is never started or shown: ConfirmClose is false, close needs no question,
        // and Form Close is still written.
        TMain main(m_operator.dialogs());
        QVERIFY(!main.ConfirmClose());
        QVERIFY(main.close());
        QCOMPARE(m_operator.questions, 0);
        QCOMPARE(count("Form Close"), 1);
    }

    void functionKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<int>("resizeLines");
        QTest::addColumn<int>("aboutBoxes");
        QTest::newRow("F1 about box") << int(Qt::Key_F1) << true << 0 << 1;
        QTest::newRow("F3 index search") << int(Qt::Key_F3) << true << 0 << 0;
        QTest::newRow("F9 layout") << int(Qt::Key_F9) << true << 1 << 0;
        // Qt's F-key codes are consecutive, so key - Key_F1 + 1 names each row, e.g. "F5". These
        // keys are not handled by the window and reach the control.
        for (const int key :
             {Qt::Key_F2, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8, Qt::Key_F10})
            QTest::newRow(qPrintable(QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1)))
                << key << false << 0 << 0;
    }

    void functionKeys() {
        QFETCH(int, key);
        QFETCH(bool, handled);
        QFETCH(int, resizeLines);
        QFETCH(int, aboutBoxes);
        const TInstanceLock lock("TUVAL", folder());
        auto shell = startShown(lock);
        auto* focused = child<QLineEdit>(shell->main(), "cbDir");
        KeyCounter counter;
        focused->installEventFilter(&counter);
        const int resizesBefore = count("Resize Form : Main");
        const QSize sizeBefore = shell->main().size();

        // The key is sent to cbDir, where the counter sits.
        QTest::keyClick(focused, Qt::Key(key));
        QCOMPARE(counter.presses, handled ? 0 : 1);
        QCOMPARE(count("Resize Form : Main") - resizesBefore, resizeLines);
        QCOMPARE(m_operator.aboutBoxes, aboutBoxes);
        // F9 writes one resize line, yet the window's size stays the same.
        QCOMPARE(shell->main().size(), sizeBefore);
        QCOMPARE(m_operator.questions, 0);
    }

    void secondCopyEndsAtOnceAndBringsTheFirstForward_data() {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("first copy minimised") << true;
        QTest::newRow("first copy behind another window") << false;
    }

    void secondCopyEndsAtOnceAndBringsTheFirstForward() {
        QFETCH(bool, minimised);
        const TInstanceLock firstLock("TUVAL", folder());
        auto first = startShown(firstLock);
        QWidget other;
        if (minimised) {
            first->main().showMinimized();
            QTRY_VERIFY(first->main().isMinimized());
        } else {
            other.show();
            other.activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &other);
        }

        const TInstanceLock secondLock("TUVAL", folder());
        QVERIFY(secondLock.isSecondInstance());
        {
            Application second(secondLock, m_operator.dialogs());
            // start, showMain and run all return at once for the second copy, and its window is
            // never shown.
            QVERIFY(!second.start());
            QVERIFY(!second.showMain());
            QCOMPARE(second.run(), 0);
            QVERIFY(!second.main().isVisible());
        }
        if (minimised)
            QTRY_VERIFY(!first->main().isMinimized());
        QTRY_COMPARE(QApplication::activeWindow(), &first->main());
        QVERIFY(first->main().isVisible());
        QCOMPARE(m_operator.questions, 0);
        QCOMPARE(count("Form Close"), 0);
        // Two Form Create lines: the second copy's main window is also created, though never shown
        // or closed.
        QCOMPARE(count("Form Create"), 2);
    }
};

QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
