/*
 * Drives the main window's navigation through its widgets: the folder tree and its root edit, the
 * file list, and the playlist that slides over the file list when its button is clicked. Each case
 * gets a fresh window, temporary folder and Operator from init, and cleanup tears them down in an
 * order that lets a held listing thread return. Operator answers every navigation dialog and
 * records what was asked. SlowReaders wraps the standard summary readers to slow or hold reads in
 * chosen folders, so the cases can show that listings run off the window's thread, arrive in
 * batches, keep the next-row cursor and can be cancelled.
 */
#include "app/fMain.h"
#include "support/Gate.h"
#include "support/LatencyProbe.h"
#include "support/MediaFixtures.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

using app::TMain;

namespace {

// How long a test waits for a listing's worker before it gives up. Only a hang guard: the
// worker runs at low priority and on a test machine busy with other tests it takes its time.
constexpr int kWorkLimitMs = 60'000;

// Readers that stand for a slow file system: each read of a file whose path holds
// `marker` first sleeps, or without a sleep waits at the gate until the test opens it.
class SlowReaders {
public:
    // The marker is encoded with QFile::encodeName to match the local-encoded std::string paths
    // the readers receive. A zero sleep, the default, selects the gate instead of sleeping.
    explicit SlowReaders(QString marker, std::chrono::milliseconds sleep = {})
        : m_marker(QFile::encodeName(marker).toStdString())
        , m_sleep(sleep) {}

    // Returns a factory: each call of the outer function builds a reader that wraps a fresh
    // standard reader. The lambdas capture this, so the SlowReaders must outlive every listing
    // that uses them.
    library::TSummaryReaders readers() {
        return [this, standard = library::standardSummaryReaders()] {
            return [this, read = standard()](tags::TReaderKind kind, const std::string& path) {
                // Only paths holding the marker are delayed; every other path goes straight to the
                // standard reader.
                if (path.find(m_marker) != std::string::npos) {
                    if (m_sleep.count() > 0) {
                        // Counted before the sleep, so slept() tells how many slow reads have
                        // begun. It is atomic because the readers run on listing threads while the
                        // test reads the count on the window's thread.
                        ++m_slept;
                        std::this_thread::sleep_for(m_sleep);
                    } else {
                        // Holds the reading thread here until the test opens the gate; the gate
                        // counts arrivals and passes separately.
                        gate.pass();
                    }
                }
                // Delayed or not, the row comes from the standard reader, so the delay never
                // changes the listed data.
                return read(kind, path);
            };
        };
    }
    int slept() const { return m_slept; }

    // Public so cases can wait on arrived() and passed(); cleanup opens it so a held reader can
    // return before the window is destroyed.
    support::Gate gate;

private:
    std::string m_marker;
    std::chrono::milliseconds m_sleep;
    std::atomic<int> m_slept = 0;
};

// Answers the navigation's dialogs and records what was asked.
struct Operator {
    // Returned by the yes/no question, so clearAsksFirst can refuse and then accept.
    bool answer = true;
    // Returned by the folder chooser; left empty, it stands for a cancelled choice and leaves the
    // root edit unchanged.
    QString folder;
    QString openFile;
    QString saveFile;
    QStringList questions;
    QStringList messages;

    // The order is folder chooser, open file, save file, message, question. The lambdas capture
    // this and read the fields at call time, so they stay valid only while this Operator lives;
    // init assigns a new Operator into the same member, which keeps that address.
    app::TNavigationDialogs dialogs() {
        return {
            [this](QWidget*, const QString&) { return folder; },
            [this](QWidget*) { return openFile; },
            [this](QWidget*) { return saveFile; },
            [this](QWidget*, const QString& message) { messages << message; },
            [this](QWidget*, const QString& question) {
                questions << question;
                return answer;
            },
        };
    }
};

app::TMainDialogs quietMainDialogs() {
    return {[](QWidget*, const QString&) { return true; },
            [](QWidget*) {
            }};
}

} // namespace

class NavigationTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TMain> m_main;
    std::unique_ptr<QTemporaryDir> m_dir;
    Operator m_operator;
    std::unique_ptr<SlowReaders> m_slow; // outlives the window's listing threads

    // Unlike the lookup in the decks test, a missing control ends the whole run with qFatal.
    template <typename T>
    T* child(const char* name) {
        T* control = m_main->findChild<T*>(QString::fromLatin1(name));
        if (!control)
            qFatal("no control %s", name);
        return control;
    }

    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }

    // Makes the row current and the only one selected, as a click would, so the window's buttons
    // act on it.
    static void select(QTreeView* list, int row) {
        list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    }
    // Returns -1 when no row is selected.
    static int selected(QTreeView* list) {
        const auto rows = list->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    // Shows or hides the playlist with its button and waits for the slide to end.
    void slidePlaylist(bool shown) {
        // Clicks only when the state differs, since each click reverses the slide. It then waits
        // for both the hiding timer Monte and the showing timer descendre to stop.
        if (m_main->PlaylistShown() != shown)
            click("btShowPlAudio");
        QTRY_VERIFY(!child<QTimer>("Monte")->isActive() && !child<QTimer>("descendre")->isActive());
        QCOMPARE(m_main->PlaylistShown(), shown);
    }

    library::TAudioPlaylist& playlist() { return m_main->AudioPlaylist(); }
    library::TFileList& files() { return m_main->FileList(); }

private slots:
    // The window is built after the new Operator, so its navigation dialogs point at this case's
    // answers.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_operator = Operator{};
        m_main = std::make_unique<TMain>(quietMainDialogs());
        m_main->NavigationDialogs() = m_operator.dialogs();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        // The first show lists the start folder: its rows must not fall into a test's.
        QTRY_VERIFY_WITH_TIMEOUT(!files().Listing(), kWorkLimitMs);
    }

    // Opens the gate first so a reader held in it can return. The window and its listing threads
    // go next, then the readers they call, then the folder.
    void cleanup() {
        if (m_slow)
            m_slow->gate.open();
        m_main.reset();
        m_slow.reset();
        m_dir.reset();
    }

    void startsHiddenWithItsColumns() {
        QVERIFY(!m_main->PlaylistShown());
        auto* list = child<QTreeView>("lbPlAudio");
        // When hidden, the playlist sits wholly above the window's top edge.
        QVERIFY(list->y() + list->height() < 0);
        const QHeaderView* header = list->header();
        QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), "PlayList :");
        QCOMPARE(header->sectionSize(0), 341);
        QCOMPARE(header->sectionSize(1), 58);
        QCOMPARE(header->sectionSize(2), 50);
        const QHeaderView* fileHeader = child<QTreeView>("lbFiles")->header();
        QCOMPARE(fileHeader->model()->headerData(1, Qt::Horizontal).toString(), "Titre");
        QCOMPARE(fileHeader->sectionSize(0), 18);
        QCOMPARE(fileHeader->sectionSize(1), 323);
        QCOMPARE(child<QTreeView>("lbFiles")->toolTip(), "Liste Audio");
    }

    void showAndHideSlideInStepsAndReverse() {
        auto* list = child<QTreeView>("lbPlAudio");
        const int hiddenY = list->y();
        slidePlaylist(true);
        QCOMPARE(list->y(), child<QTreeView>("lbFiles")->y());
        // A hide moves the list up with Monte. Clicking again in mid-slide switches to descendre
        // and must end with the playlist shown.
        click("btShowPlAudio");
        QTRY_VERIFY(list->y() < child<QTreeView>("lbFiles")->y());
        click("btShowPlAudio"); // mid-slide: back down
        QVERIFY(child<QTimer>("descendre")->isActive());
        QVERIFY(!child<QTimer>("Monte")->isActive());
        QTRY_VERIFY(m_main->PlaylistShown());
        slidePlaylist(false);
        QCOMPARE(list->y(), hiddenY);
    }

    void clickingTheTreeListsTheFolderAndSlidesThePlaylistAway() {
        QVERIFY(support::writeWav(m_dir->filePath("b.wav"), 8000, 1, 2.0));
        QVERIFY(support::writeWav(m_dir->filePath("A.wav"), 8000, 1, 65.0));
        QVERIFY(QDir(m_dir->path()).mkdir("sub"));
        // Setting the edit's text alone sets the current folder, with a trailing slash added.
        child<QLineEdit>("cbDir")->setText(m_dir->path());
        QCOMPARE(files().CurrentFolder(), m_dir->path() + "/");
        slidePlaylist(true);

        // The folder model fills and sorts its rows from a worker thread whenever events run:
        // a plain index would point into mappings the proxy has since rebuilt.
        auto* tree = child<QTreeView>("lbDossier");
        const QPersistentModelIndex root(tree->currentIndex());
        QVERIFY(root.isValid());
        QCOMPARE(root.data().toString(), QDir(m_dir->path()).dirName());
        // Set to 3 so the click's reset of the next index to 0 is visible.
        files().SetNextFileIndex(3);
        // Clicks the root's on-screen rectangle. That lists the folder, resets the next index and
        // starts Monte to slide the playlist away.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(root).center());
        QCOMPARE(files().NextFileIndex(), 0);
        QVERIFY(child<QTimer>("Monte")->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!files().Listing(), kWorkLimitMs);
        // Rows read flag;name;duration, sorted by name: 65 s shows as 01:05 and 2 s as 00:02. The
        // sub folder gets no row.
        QCOMPARE(files().Rows(), QStringList({";A.wav;01:05", ";b.wav;00:02"}));
        QTRY_VERIFY(!child<QTimer>("Monte")->isActive());
        QVERIFY(!m_main->PlaylistShown());

        // The tree shows the root's folders, hidden ones too, and no files.
        QVERIFY(QDir(m_dir->path()).mkdir(".hidden"));
        // Expanding must show both sub and .hidden, two rows, and the root's WAV files must not
        // appear in the tree.
        tree->expand(root);
        QVERIFY(root.isValid());
        // A new folder reaches the model through the file watcher and the worker thread,
        // which a loaded machine may hold back.
        QTRY_COMPARE_WITH_TIMEOUT(tree->model()->rowCount(root), 2, 20000);
    }

    void rootTextThatNamesNoFolderGivesAnEmptyTree() {
        auto* tree = child<QTreeView>("lbDossier");
        // A path that names no folder empties the tree and clears CurrentFolder. The valid path
        // then brings back one row, the folder itself.
        child<QLineEdit>("cbDir")->setText(m_dir->path() + "/no such fold");
        QCOMPARE(tree->model()->rowCount(tree->rootIndex()), 0);
        QCOMPARE(files().CurrentFolder(), QString());
        child<QLineEdit>("cbDir")->setText(m_dir->path());
        QCOMPARE(tree->model()->rowCount(tree->rootIndex()), 1);
    }

    void chooserSetsTheRootAndCancelChangesNothing() {
        auto* edit = child<QLineEdit>("cbDir");
        edit->setText("/");
        m_operator.folder.clear();
        m_main->NavigationDialogs() = m_operator.dialogs();
        // Opens the folder chooser. An empty answer leaves the edit as it was; a folder answer is
        // written into it.
        m_main->cbDirCustomButtons0Click();
        QCOMPARE(edit->text(), "/");
        m_operator.folder = m_dir->path();
        m_main->NavigationDialogs() = m_operator.dialogs();
        m_main->cbDirCustomButtons0Click();
        QCOMPARE(edit->text(), m_dir->path());
    }

    void addOnlyWhileHiddenRemoveOnlyWhileShown() {
        files().SetCurrentFolder("/music/");
        // The 'V' flag on the second row is expected to become '#' once the row has been added.
        files().Assign({";a.mp3;01:00", "V;b.mp3;02:00"});
        select(child<QTreeView>("lbFiles"), 1);
        // Add copies the selected file row into the playlist as name;duration;folder and marks the
        // file row with '#'.
        click("btPlAudioAdd");
        QCOMPARE(playlist().Rows(), QStringList({"b.mp3;02:00;/music/"}));
        QCOMPARE(files().Row(1), "#;b.mp3;02:00");

        select(child<QTreeView>("lbPlAudio"), 0);
        // Removing works only while the playlist shows, and adding only while it is hidden.
        click("btPlAudioSupp"); // hidden: nothing
        QCOMPARE(playlist().Count(), 1);

        slidePlaylist(true);
        click("btPlAudioAdd"); // shown: nothing
        QCOMPARE(playlist().Count(), 1);
        select(child<QTreeView>("lbPlAudio"), 0);
        click("btPlAudioSupp");
        QCOMPARE(playlist().Count(), 0);
    }

    void movesStopAtTheEndsAndFollowTheEntry() {
        playlist().Assign({"a;;", "b;;", "c;;"});
        files().Assign({";x;", ";y;"});
        slidePlaylist(true);
        auto* list = child<QTreeView>("lbPlAudio");
        select(list, 0);
        // Up on the first row and Down on the last change nothing.
        click("btUpTitre");
        select(list, 2);
        click("btDnTitre");
        QCOMPARE(playlist().Rows(), QStringList({"a;;", "b;;", "c;;"}));
        // Two Ups move c from the bottom to the top, with the selection following it to row 0; the
        // file list is untouched.
        click("btUpTitre");
        click("btUpTitre");
        QCOMPARE(playlist().Rows(), QStringList({"c;;", "a;;", "b;;"}));
        QCOMPARE(selected(list), 0);
        QCOMPARE(files().Rows(), QStringList({";x;", ";y;"}));

        slidePlaylist(false); // hidden: the buttons move file-list rows
        select(child<QTreeView>("lbFiles"), 0);
        click("btDnTitre");
        QCOMPARE(files().Rows(), QStringList({";y;", ";x;"}));
        QCOMPARE(playlist().Rows(), QStringList({"c;;", "a;;", "b;;"}));
    }

    void clearAsksFirst() {
        playlist().Assign({"a;;", "b;;"});
        m_operator.answer = false;
        m_main->NavigationDialogs() = m_operator.dialogs();
        // A refused question leaves the playlist as it was; the text of the question is also
        // checked.
        click("btClearPlAudio");
        QCOMPARE(m_operator.questions, QStringList({"Effacer la Playlist Audio?"}));
        QCOMPARE(playlist().Count(), 2);
        m_operator.answer = true;
        m_main->NavigationDialogs() = m_operator.dialogs();
        click("btClearPlAudio");
        QCOMPARE(playlist().Count(), 0);
    }

    void openAppendsAndNamesTheFileInTheHeader() {
        const QString file = m_dir->filePath("three.vpl");
        // The file mixes CRLF and LF endings; both are expected to split rows.
        QVERIFY(support::writeFile(file, "c;03:00;/x/\r\nd;04:00;/x/\ne;05:00;/x/"));
        playlist().Assign({"a;01:00;/y/", "b;02:00;/y/"});
        m_operator.openFile = file;
        m_main->NavigationDialogs() = m_operator.dialogs();
        click("btOpenPlAudio");
        // Opening appends to the two rows already there instead of replacing them.
        QCOMPARE(playlist().Count(), 5);
        QCOMPARE(playlist().Row(0), "a;01:00;/y/");
        QCOMPARE(playlist().Row(4), "e;05:00;/x/");
        QVERIFY(m_operator.messages.isEmpty());
        const auto* header = child<QTreeView>("lbPlAudio")->header();
        QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), "PlayList : " + file);

        m_operator.openFile = m_dir->filePath("missing.vpl");
        m_main->NavigationDialogs() = m_operator.dialogs();
        click("btOpenPlAudio");
        // A failed load shows one message and keeps the rows, yet the header still names the file
        // that was tried.
        QCOMPARE(m_operator.messages, QStringList({"Erreur de chargement de playlist audio."}));
        QCOMPARE(playlist().Count(), 5);
        QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(),
                 "PlayList : " + m_operator.openFile);

        // An empty open answer is a cancel: no message and no change.
        m_operator.openFile.clear(); // cancelled
        m_main->NavigationDialogs() = m_operator.dialogs();
        click("btOpenPlAudio");
        QCOMPARE(m_operator.messages.size(), 1);
    }

    void saveReportsAFailedWrite() {
        playlist().Assign({"a;01:00;/y/"});
        // The folder in this path does not exist, so the write fails and the error message
        // appears.
        m_operator.saveFile = m_dir->filePath("no/folder/list.vpl");
        m_main->NavigationDialogs() = m_operator.dialogs();
        click("btSavePlAudio");
        QCOMPARE(m_operator.messages, QStringList({"Erreur de sauvegarde de playlist audio."}));
        m_operator.saveFile = m_dir->filePath("list.vpl");
        m_main->NavigationDialogs() = m_operator.dialogs();
        click("btSavePlAudio");
        QCOMPARE(m_operator.messages.size(), 1);
        QFile saved(m_operator.saveFile);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Each saved row ends in CRLF.
        QCOMPARE(saved.readAll(), QByteArray("a;01:00;/y/\r\n"));
    }

    // A folder whose every header takes 150 ms: the window goes on while the rows arrive,
    // a few at a time, each at its sorted place.
    void aSlowFolderNeverHoldsTheWindow() {
        constexpr int kFiles = 10;
        const QString slow = m_dir->filePath("slow");
        QVERIFY(QDir().mkpath(slow));
        QStringList expected;
        for (int i = kFiles - 1; i >= 0; --i) {
            const QString name = QStringLiteral("t%1.wav").arg(i);
            QVERIFY(support::writeWav(slow + "/" + name, 8000, 1, 1.0));
            // Filled from t9 down to t0 with prepend, so the expected list reads t0 to t9, the
            // sorted order.
            expected.prepend(";" + name + ";00:01");
        }
        // Every read under /slow/ takes 150 ms, which adds up to 1.5 s for the folder.
        m_slow =
            std::make_unique<SlowReaders>(QStringLiteral("/slow/"), std::chrono::milliseconds(150));
        SlowReaders& readers = *m_slow;
        files().SetReaders(readers.readers());
        std::vector<int> counts;
        // Records the count at each insert or reset, to show later that the rows arrived in
        // several batches.
        const auto seen = [&] {
            counts.push_back(files().Count());
        };
        auto* model = child<QTreeView>("lbFiles")->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, seen);
        connect(model, &QAbstractItemModel::modelReset, this, seen);

        support::LatencyProbe probe;
        probe.start();
        files().SetCurrentFolder(slow + "/");
        m_main->lbDossierClick();
        // The listing is still under way right after the click, so the click returned before the
        // folder was read.
        QVERIFY(files().Listing());
        bool answered = false;
        // A zero-delay timer fires only when the event loop runs again. Combined with the slept()
        // check, this shows the window answered before all ten reads had begun.
        QTimer::singleShot(0, this, [&] { answered = true; });
        QTRY_VERIFY(answered);
        QVERIFY2(readers.slept() < kFiles, "the window waited for the folder");
        QTRY_VERIFY_WITH_TIMEOUT(!files().Listing(), kWorkLimitMs);
        probe.stop();
        QCOMPARE(files().Rows(), expected);
        // More than two distinct counts means the rows came in more than one batch after the
        // reset.
        QVERIFY(std::set<int>(counts.begin(), counts.end()).size() > 2); // in batches
        qInfo("longest wait of the window: %.1f ms (each file: 150 ms)", probe.longestMs());
        // The window's longest stall must stay under half the total read time: 150 * 10 / 2 = 750
        // ms.
        QVERIFY(probe.longestMs() < 150.0 * kFiles / 2);
    }

    // A folder whose first header never comes until the test says so: another click lists
    // another folder meanwhile, and the stuck listing gives no row when it ends.
    void clickingAnotherFolderCancelsTheListingUnderWay() {
        const QString stuck = m_dir->filePath("stuck");
        const QString other = m_dir->filePath("other");
        for (const QString& folder : {stuck, other})
            QVERIFY(QDir().mkpath(folder));
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            QVERIFY(support::writeWav(stuck + "/" + name, 8000, 1, 1.0));
        QVERIFY(support::writeWav(other + "/x.wav", 8000, 1, 2.0));
        // No sleep is given, so reads under /stuck/ wait at the gate.
        m_slow = std::make_unique<SlowReaders>(QStringLiteral("/stuck/"));
        SlowReaders& readers = *m_slow;
        files().SetReaders(readers.readers());

        files().SetCurrentFolder(stuck + "/");
        m_main->lbDossierClick();
        // Waits until the stuck listing's first read is held at the gate.
        QTRY_COMPARE_WITH_TIMEOUT(readers.gate.arrived(), 1, kWorkLimitMs);
        files().SetCurrentFolder(other + "/");
        m_main->lbDossierClick();
        // The second folder's listing completes while the first is still held, and only its row
        // shows.
        QTRY_VERIFY_WITH_TIMEOUT(!files().Listing(), kWorkLimitMs);
        QCOMPARE(files().Rows(), QStringList({";x.wav;00:02"}));
        QCOMPARE(readers.gate.passed(), 0);

        readers.gate.open();
        // Releases the held read; the cancelled listing must then add no row and read no further
        // file.
        QTRY_COMPARE_WITH_TIMEOUT(readers.gate.passed(), 1, kWorkLimitMs);
        QTest::qWait(300); // time for a row of the stuck folder to arrive, if one would
        QCOMPARE(files().Rows(), QStringList({";x.wav;00:02"}));
        QCOMPARE(readers.gate.arrived(), 1); // it stopped after the file it was reading
    }

    // Rows inserted during a listing before the sequencing's next row keep it the next.
    void rowsListedBeforeTheNextRowKeepItNext() {
        // Written out of order; the listing sorts them a, b, c, d as they arrive.
        const QString slow = m_dir->filePath("slow");
        QVERIFY(QDir().mkpath(slow));
        for (const char* name : {"b.wav", "d.wav", "a.wav", "c.wav"})
            QVERIFY(support::writeWav(slow + "/" + name, 8000, 1, 1.0));
        m_slow =
            std::make_unique<SlowReaders>(QStringLiteral("/slow/"), std::chrono::milliseconds(150));
        files().SetReaders(m_slow->readers());
        files().SetCurrentFolder(slow + "/");
        m_main->lbDossierClick();
        // Waits for the first row to arrive and records its name before the rest come in.
        QTRY_VERIFY_WITH_TIMEOUT(files().Count() >= 1, kWorkLimitMs);
        const QString first = files().FileName(0);
        files().SetNextFileIndex(1); // the first row played: the row after it comes next
        QTRY_VERIFY_WITH_TIMEOUT(!files().Listing(), kWorkLimitMs);
        QCOMPARE(files().Count(), 4);
        // Rows sorted in before the recorded row push it down, and the next index moves with it,
        // so the row just before the next one is still the recorded one.
        QCOMPARE(files().FileName(files().NextFileIndex() - 1), first);
    }

    void shuffleButtonKeepsTheRowsAndTheCursor() {
        // The rows carry different flags, so the sorted comparison below shows the shuffle keeps
        // each row whole.
        files().Assign({"*;a;", ";b;", "#;c;", ";d;"});
        files().SetNextFileIndex(2);
        slidePlaylist(true); // the shuffle works whether or not the playlist shows
        click("btRandomTitre");
        QStringList rows = files().Rows();
        rows.sort();
        QCOMPARE(rows, QStringList({"#;c;", "*;a;", ";b;", ";d;"}));
        // The shuffle reorders only: the same rows with their flags, and the cursor stays at 2.
        QCOMPARE(files().NextFileIndex(), 2);
    }
};

QTEST_MAIN(NavigationTest)
#include "NavigationTest.moc"
