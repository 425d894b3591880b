/*
 * Drives the main window's index tab with real mouse, wheel and key events through Qt Test. Before
 * each test, init writes five MP3 fixtures with ID3v1 tags into three folders. It then builds a
 * new TMain, TData and TAlpha keyboard and installs Operator's callbacks as the tab's dialogs.
 * Questions, the folder chooser, typed searches and error boxes are therefore answered from
 * Operator's fields and recorded there. Tests check that the grid, the table's cursor (RecNo), the
 * labels, the saved file and the audio playlist agree after scans, sorts, searches, selections and
 * deletions. cleanup destroys the window before the table and keyboard it was attached to.
 */
#include "app/IndexTab.h"

#include "app/fMain.h"
#include "library/AudioPlaylist.h"
#include "library/fAlpha.h"
#include "library/fData.h"
#include "player/DeckController.h"
#include "player/Journal.h"
#include "support/IndexFixtures.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <vector>

using app::TMain;
using namespace library;
namespace fx = support::index;

namespace {

// Answers the tab's questions and counts them.
struct Operator {
    // Returned to every yes/no question; tests set it false to refuse a deletion.
    bool answer = true;
    // Returned by the folder chooser. An empty value is what a cancelled chooser gives, and
    // cancelledChooserLeavesTableAndFile expects it to change nothing.
    QString folder;
    // Returned as the typed search text; nullopt acts as a cancelled keyboard.
    std::optional<QString> typed;
    QStringList questions;
    QStringList errors;
    int choosers = 0;

    // The lambdas are matched to TIndexDialogs by position. They capture this Operator, so the
    // fixture keeps its m_operator member in place, and resetting it in init does not break them.
    app::TIndexDialogs dialogs() {
        return {
            [this](QWidget*, const QString& q) {
                questions << q;
                return answer;
            },
            [this](QWidget*) {
                ++choosers;
                return folder;
            },
            [this](QWidget*) { return typed; },
            [this](QWidget*, const QString& e) { errors << e; },
        };
    }
};

// Main-window dialogs that accept every question and do nothing for the second callback.
app::TMainDialogs quietMain() {
    return {[](QWidget*, const QString&) { return true; },
            [](QWidget*) {
            }};
}

} // namespace

class IndexTabTest : public QObject {
    Q_OBJECT

private:
    // Folder given to TData, where the index file is saved.
    std::unique_ptr<QTemporaryDir> m_exe;
    std::unique_ptr<QTemporaryDir> m_music;
    std::unique_ptr<TMain> m_main;
    std::unique_ptr<TData> m_data;
    std::unique_ptr<TAlpha> m_alpha;
    Operator m_operator;

    QTableView* grid() { return m_main->findChild<QTableView*>("ListMusic"); }
    // qFatal stops the run, so a renamed button fails loudly instead of crashing on null.
    QPushButton* button(const char* name) {
        auto* b = m_main->findChild<QPushButton*>(QString::fromLatin1(name));
        if (!b)
            qFatal("no button %s", name);
        return b;
    }
    QString currentTitle() { return m_data->cdsMusic().AsString(fTitre); }
    // Sends a wheel event at the viewport centre with a vertical angle delta. Negative values move
    // down: −120 from row 2 lands on row 3.
    void wheel(int delta) {
        QWidget* viewport = grid()->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
    void scan() {
        m_operator.folder = m_music->path();
        QTest::mouseClick(button("btScanSubDir"), Qt::LeftButton);
    }
    // A click at a row's place on the grid, as the operator's mouse gives it.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        // Column 1 is clicked so that the point falls inside a cell of the row.
        const QRect place = grid()->visualRect(grid()->model()->index(row, 1));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, modifiers, place.center());
    }
    std::vector<int> selectedRows() {
        std::vector<int> rows;
        for (const QModelIndex& index : grid()->selectionModel()->selectedRows())
            rows.push_back(index.row());
        // Sorted because the selection model lists rows in the order they were selected.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

private slots:
    void init() {
        m_exe = std::make_unique<QTemporaryDir>();
        m_music = std::make_unique<QTemporaryDir>();
        const struct {
            const char* path;
            const char* title;
            const char* artist;
        } titles[] = {
            {"rock/soldat.mp3", "Soldat", "Zed"}, {"pop/lune.mp3", "Lune", "Anna"},
            {"jazz/solo.mp3", "solo", "Marc"},    {"pop/sable.mp3", "Sable", "Bea"},
            {"pop/zinc.mp3", "Zinc", "Carl"},
        };
        // The lower-case title "solo" lets the title sort show that case is ignored: Soldat comes
        // before solo.
        for (const auto& t : titles)
            QVERIFY(fx::put(m_music->path(), QString::fromLatin1(t.path),
                            fx::mp3File(20, {}, support::id3v1(t.title, t.artist))));
        // Clears the previous test's answers and counts before the dialogs are installed.
        m_operator = {};
        m_main = std::make_unique<TMain>(quietMain());
        m_data = std::make_unique<TData>(m_exe->path());
        m_alpha = std::make_unique<TAlpha>();
        // The index tab needs the table and keyboard before its dialogs are replaced below.
        m_main->attachIndex(*m_data, *m_alpha);
        m_main->IndexDialogs() = m_operator.dialogs();
        m_main->resize(1280, 800);
        m_main->show();
        // Makes the index tab current; IndexationActive and the find button's visibility depend on
        // it.
        m_main->findChild<QTabWidget*>("pgMusic")->setCurrentWidget(
            m_main->findChild<QWidget*>("tabIndexation"));
    }
    // The window goes first because it still refers to the keyboard and table.
    void cleanup() {
        m_main.reset();
        m_alpha.reset();
        m_data.reset();
    }

    // Leaving the tab, by switching to index 0, must hide the find button and make
    // IndexationActive false.
    void controlsAndTitles() {
        QVERIFY(m_main->IndexationActive());
        QVERIFY(button("btFindPlAudio")->isVisible());
        QCOMPARE(button("btScanSubDir")->text(), QStringLiteral("Scan Disk"));
        QCOMPARE(button("btAddBasePl")->toolTip(), QStringLiteral("Ajouter à la playlist Audio"));
        QCOMPARE(button("btFindPlAudio")->toolTip(),
                 QStringLiteral("Rechercher dans la base de donnée de la playlist Audio"));
        for (const char* name : {"DBNavigator1", "DBNavigator3"})
            QVERIFY(m_main->findChild<QWidget*>(QString::fromLatin1(name)));
        QStringList titles;
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            titles << grid()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Titre", "Interprete", "Duree", "Fichier", "V", "Kbs", "Ext",
                                      "Path"}));
        QCOMPARE(grid()->columnWidth(0), 153);
        QCOMPARE(grid()->columnWidth(7), 360);
        QCOMPARE(grid()->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
        m_main->findChild<QTabWidget*>("pgMusic")->setCurrentIndex(0);
        QVERIFY(!button("btFindPlAudio")->isVisible());
        QVERIFY(!m_main->IndexationActive());
    }

    // The first scan saves the file. One record is then deleted from memory, and a second,
    // cancelled chooser is opened; choosers counts both clicks. The table must keep 4 records and
    // the saved bytes must stay unchanged, so a cancel neither rescans nor saves.
    void cancelledChooserLeavesTableAndFile() {
        scan();
        const QByteArray before = [&] {
            QFile f(m_data->fileName());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!before.isEmpty());
        m_data->cdsMusic().MoveTo(1);
        m_data->cdsMusic().Delete();
        m_operator.folder.clear();
        QTest::mouseClick(button("btScanSubDir"), Qt::LeftButton);
        QCOMPARE(m_operator.choosers, 2);
        QCOMPARE(m_data->cdsMusic().RecordCount(), 4);
        QFile f(m_data->fileName());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // After a scan the table is sorted by path, and the cursor sits on the first row,
    // jazz/solo.mp3. Its Path field is the folder with a trailing slash. The scan must also
    // restore the override cursor.
    void scanFillsTheGridSortedByPath() {
        scan();
        QCOMPARE(grid()->model()->rowCount(), 5);
        QVERIFY(QFile::exists(m_data->fileName()));
        QCOMPARE(m_data->cdsMusic().AsString(fPath), m_music->path() + "/jazz/");
        QCOMPARE(m_main->IndexCurrentFile(), m_music->path() + "/jazz/solo.mp3");
        QCOMPARE(grid()->currentIndex().row(), 0);
        QCOMPARE(m_main->findChild<QLabel*>("lbTitre")->text(), QStringLiteral("solo"));
        QCOMPARE(m_main->findChild<QLabel*>("lbKbps")->text(), QStringLiteral("128"));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QVERIFY(m_operator.errors.isEmpty());
    }

    // Row 2 in path order is Sable. Sorting by artist must keep Sable current, now at row 1. Only
    // the sorted column's header turns bold.
    void titleClickSortsKeepingTheCurrentRow() {
        scan();
        // By path: jazz/solo, pop/lune, pop/sable, pop/zinc, rock/soldat.
        m_data->cdsMusic().MoveTo(2);
        QCOMPARE(currentTitle(), QStringLiteral("Sable"));
        const int artist = 1;
        QHeaderView* header = grid()->horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(artist) + 10, header->height() / 2));
        QCOMPARE(m_data->cdsMusic().IndexFieldNames(), QStringLiteral("Interprete"));
        QCOMPARE(currentTitle(), QStringLiteral("Sable"));
        QCOMPARE(grid()->currentIndex().row(), 1); // Anna, Bea, ...
        QVERIFY(grid()
                    ->model()
                    ->headerData(artist, Qt::Horizontal, Qt::FontRole)
                    .value<QFont>()
                    .bold());
        QVERIFY(
            !grid()->model()->headerData(7, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    }

    // SOLEIL, typed in capitals, matches no title and leaves the cursor on Soldat. "zi" then finds
    // Zinc at row 4, so the search ignores case.
    void searchTypesOnTheKeyboard() {
        scan();
        m_main->ListMusicTitleClick(0); // by title: Lune, Sable, Soldat, solo, Zinc
        m_operator.typed = QStringLiteral("SOLEIL");
        QTest::mouseClick(button("btFindPlAudio"), Qt::LeftButton);
        QCOMPARE(currentTitle(), QStringLiteral("Soldat"));
        // Cancelled keyboard: nothing moves. F3 searches too.
        m_operator.typed.reset();
        QTest::keyClick(grid(), Qt::Key_F3);
        QCOMPARE(currentTitle(), QStringLiteral("Soldat"));
        m_operator.typed = QStringLiteral("zi");
        QTest::keyClick(grid(), Qt::Key_F3);
        QCOMPARE(currentTitle(), QStringLiteral("Zinc"));
        QCOMPARE(grid()->currentIndex().row(), 4);
    }

    // With searchText cleared, the search opens the Alpha keyboard. The zero-delay timer clicks S
    // and Enter once that keyboard runs its event loop inside btFindPlAudioClick. In title order,
    // S lands on Sable.
    void searchThroughTheAlphaKeyboard() {
        scan();
        m_main->IndexDialogs().searchText = {};
        QTimer::singleShot(0, m_alpha.get(), [this] {
            QTest::mouseClick(m_alpha->findChild<QPushButton*>("btS"), Qt::LeftButton);
            QTest::mouseClick(m_alpha->findChild<QPushButton*>("btEnt"), Qt::LeftButton);
        });
        m_main->ListMusicTitleClick(0);
        m_main->btFindPlAudioClick();
        QCOMPARE(currentTitle(), QStringLiteral("Sable"));
    }

    // Each wheel event moves one row at most; 240 from row 1 stops at row 0, the first.
    void wheelMovesOneRow() {
        scan();
        m_data->cdsMusic().MoveTo(2);
        wheel(-120);
        QCOMPARE(m_data->cdsMusic().RecNo(), 3);
        wheel(120);
        wheel(120);
        QCOMPARE(m_data->cdsMusic().RecNo(), 1);
        wheel(240);
        QCOMPARE(m_data->cdsMusic().RecNo(), 0);
        QCOMPARE(grid()->currentIndex().row(), 0);
    }

    // Right after a scan the first row alone is selected, so one title is added. Rows picked in
    // the order 4, 1, 3 are added in grid order: lune, zinc, soldat. The cursor ends on the last
    // one added. Adding also starts the "descendre" timer, which slides the playlist into view.
    // With nothing selected, nothing is added.
    void selectedRowsGoToThePlaylist() {
        scan();
        library::TAudioPlaylist& playlist = m_main->AudioPlaylist();
        const int before = playlist.Count();
        QTest::mouseClick(button("btAddBasePl"), Qt::LeftButton); // one row selected: the first
        QCOMPARE(playlist.Count(), before + 1);
        grid()->clearSelection();
        for (int row : {4, 1, 3})
            grid()->selectionModel()->select(grid()->model()->index(row, 0),
                                             QItemSelectionModel::Select |
                                                 QItemSelectionModel::Rows);
        QTest::mouseClick(button("btAddBasePl"), Qt::LeftButton);
        QCOMPARE(playlist.Count(), before + 4);
        const QString folder = m_music->path();
        QCOMPARE(playlist.Column(before + 1, 0), QStringLiteral("lune.mp3"));
        QCOMPARE(playlist.Column(before + 1, 1), QStringLiteral("00:00:00"));
        QCOMPARE(playlist.Column(before + 1, 2), folder + "/pop/");
        QCOMPARE(playlist.Column(before + 2, 0), QStringLiteral("zinc.mp3"));
        QCOMPARE(playlist.Column(before + 3, 0), QStringLiteral("soldat.mp3"));
        QCOMPARE(currentTitle(), QStringLiteral("Soldat"));
        QCOMPARE(grid()->selectionModel()->selectedRows().size(), 3);
        // The playlist slides down into view.
        QVERIFY(m_main->findChild<QTimer*>("descendre")->isActive());
        QTRY_VERIFY(m_main->PlaylistShown());
        grid()->clearSelection();
        QTest::mouseClick(button("btAddBasePl"), Qt::LeftButton); // nothing selected
        QCOMPARE(playlist.Count(), before + 4);
    }

    // Mouse and keys on the grid select as in any table, and the table's current row follows
    // the grid's. By path: solo, lune, sable, zinc, soldat.
    void mouseAndKeysSelectRows() {
        scan();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        enum class Input { Click, Key, Button };
        struct Step {
            Input input;
            int rowOrKey;
            Qt::KeyboardModifiers modifiers = {};
            const char* button = nullptr;
        };
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        const struct {
            const char* what;
            std::vector<Step> steps;
            std::vector<int> selected;
            int current;
        } cases[] = {
            {"a click", {{Input::Click, 2}}, {2}, 2},
            {"Ctrl+click adds a row", {{Input::Click, 1}, {Input::Click, 3, ctrl}}, {1, 3}, 3},
            {"Ctrl+click on a selected row takes it out",
             {{Input::Click, 1}, {Input::Click, 3, ctrl}, {Input::Click, 1, ctrl}},
             {3},
             1},
            {"Shift+click selects from the row clicked first",
             {{Input::Click, 1}, {Input::Click, 3, shift}},
             {1, 2, 3},
             3},
            {"Shift+click upwards", {{Input::Click, 4}, {Input::Click, 2, shift}}, {2, 3, 4}, 2},
            {"Ctrl+click after Shift+click",
             {{Input::Click, 0}, {Input::Click, 1, shift}, {Input::Click, 4, ctrl}},
             {0, 1, 4},
             4},
            {"Shift+Down twice",
             {{Input::Click, 1},
              {Input::Key, Qt::Key_Down, shift},
              {Input::Key, Qt::Key_Down, shift}},
             {1, 2, 3},
             3},
            {"Ctrl+A", {{Input::Click, 2}, {Input::Key, Qt::Key_A, ctrl}}, {0, 1, 2, 3, 4}, 2},
            {"a plain click after a selection keeps its row alone",
             {{Input::Click, 1}, {Input::Click, 3, shift}, {Input::Click, 0}},
             {0},
             0},
            {"Down without Shift moves the selection",
             {{Input::Click, 1}, {Input::Click, 2, ctrl}, {Input::Key, Qt::Key_Down}},
             {3},
             3},
            {"a navigator button selects the row it moves to",
             {{Input::Click, 1}, {Input::Click, 2, ctrl}, {Input::Button, 0, {}, "nbNext"}},
             {3},
             3},
        };
        // Cases run in order on the same grid. Each one starts with a plain click, which resets
        // the selection left by the case before.
        for (const auto& c : cases) {
            for (const Step& step : c.steps) {
                switch (step.input) {
                case Input::Click:
                    clickRow(step.rowOrKey, step.modifiers);
                    break;
                case Input::Key:
                    QTest::keyClick(grid(), Qt::Key(step.rowOrKey), step.modifiers);
                    break;
                case Input::Button:
                    QTest::mouseClick(button(step.button), Qt::LeftButton);
                    break;
                }
            }
            // After every case, the grid's current row, the table's RecNo and the title label must
            // all point at the same record.
            const QByteArray what(c.what);
            QVERIFY2(selectedRows() == c.selected, what);
            QVERIFY2(grid()->currentIndex().row() == c.current, what);
            QVERIFY2(m_data->cdsMusic().RecNo() == c.current, what);
            QVERIFY2(m_main->findChild<QLabel*>("lbTitre")->text() == currentTitle(), what);
        }
    }

    // Rows clicked 3 then 1 are added in grid order, so lune comes before zinc.
    void ctrlClickedRowsGoToThePlaylistInGridOrder() {
        scan();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        library::TAudioPlaylist& playlist = m_main->AudioPlaylist();
        const int before = playlist.Count();
        clickRow(3);
        clickRow(1, Qt::ControlModifier);
        QTest::mouseClick(button("btAddBasePl"), Qt::LeftButton);
        QCOMPARE(playlist.Count(), before + 2);
        QCOMPARE(playlist.Column(before, 0), QStringLiteral("lune.mp3"));
        QCOMPARE(playlist.Column(before + 1, 0), QStringLiteral("zinc.mp3"));
        QCOMPARE(selectedRows(), (std::vector<int>{1, 3}));
    }

    // Shift selects rows 1 to 3. A refused Ctrl+Delete keeps all five records and the selection.
    // An accepted one leaves only the first and last rows in path order.
    void shiftClickedRowsAreDeletedAfterTheQuestion() {
        scan();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        clickRow(1);
        clickRow(3, Qt::ShiftModifier);
        m_operator.answer = false;
        QTest::keyClick(grid(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(m_operator.questions,
                 QStringList({"Supprimer tous les enregistrements sélectionnés ?"}));
        QCOMPARE(m_data->cdsMusic().RecordCount(), 5);
        QCOMPARE(selectedRows(), (std::vector<int>{1, 2, 3}));
        m_operator.answer = true;
        QTest::keyClick(grid(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(m_data->cdsMusic().RecordCount(), 2);
        QStringList left;
        for (int row = 0; row < 2; ++row)
            left << grid()->model()->index(row, 0).data().toString();
        QCOMPARE(left, QStringList({"solo", "Soldat"}));
    }

    // nbDelete asks the single-record question and Ctrl+Delete asks the selection question; each
    // deletes only after a yes. The navigator buttons then move over the two remaining records.
    void deletionsAskFirst() {
        scan();
        m_operator.answer = false;
        QTest::mouseClick(m_main->findChild<QPushButton*>("nbDelete"), Qt::LeftButton);
        QCOMPARE(m_operator.questions.last(), QStringLiteral("Supprimer l'enregistrement ?"));
        QCOMPARE(m_data->cdsMusic().RecordCount(), 5);
        m_operator.answer = true;
        QTest::mouseClick(m_main->findChild<QPushButton*>("nbDelete"), Qt::LeftButton);
        QCOMPARE(m_data->cdsMusic().RecordCount(), 4);
        for (int row : {0, 1})
            grid()->selectionModel()->select(grid()->model()->index(row, 0),
                                             QItemSelectionModel::Select |
                                                 QItemSelectionModel::Rows);
        QTest::keyClick(grid(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(m_operator.questions.last(),
                 QStringLiteral("Supprimer tous les enregistrements sélectionnés ?"));
        QCOMPARE(m_data->cdsMusic().RecordCount(), 2);
        QTest::mouseClick(m_main->findChild<QPushButton*>("nbLast"), Qt::LeftButton);
        QCOMPARE(m_data->cdsMusic().RecNo(), 1);
        QTest::mouseClick(m_main->findChild<QPushButton*>("nbFirst"), Qt::LeftButton);
        QCOMPARE(m_data->cdsMusic().RecNo(), 0);
        QTest::mouseClick(m_main->findChild<QPushButton*>("nbNext"), Qt::LeftButton);
        QCOMPARE(m_data->cdsMusic().RecNo(), 1);
        QTest::mouseClick(m_main->findChild<QPushButton*>("nbPrior"), Qt::LeftButton);
        QCOMPARE(m_data->cdsMusic().RecNo(), 0);
    }

    // The WAV file joins the scan as a sixth row. Sorted by file name, it is row 4. btLoadP2 must
    // load it into deck 2 paused, leave deck 1 inactive and show no deck message.
    void loadButtonsTakeTheCurrentRow() {
        // A title the decks can play among the others.
        QVERIFY(support::writeWav(m_music->filePath("pop/valse.wav"), 44100, 2, 3.0));
        QStringList boxes;
        const auto box = [&boxes](QWidget*, const QString& m) {
            boxes << m;
        };
        m_main->DeckDialogs() = {box, box};
        scan();
        m_main->ListMusicTitleClick(3); // by file name: lune, sable, soldat, solo, valse, zinc
        m_data->cdsMusic().MoveTo(4);
        const QString valse = m_music->path() + "/pop/valse.wav";
        QCOMPARE(m_main->IndexCurrentFile(), valse);
        QTest::mouseClick(button("btLoadP2"), Qt::LeftButton);
        QCOMPARE(m_main->findChild<QLabel*>("lbFileNamePlAudio2")->text(), valse);
        QCOMPARE(m_main->DeckControl(2).Graph().State(), player::TDeckState::Paused);
        QVERIFY(!m_main->DeckControl(1).Graph().Active());
        QVERIFY(boxes.isEmpty());
        QCOMPARE(m_data->cdsMusic().RecordCount(), 6); // the row stays in the index
    }

    // Pictures of the tab after a scan and of the keyboard, when a folder is named for them:
    // TUVAL_SHOTS=<folder> [TUVAL_SHOTS_MUSIC=<folder to scan>].
    void screenshots() {
        // Runs only when TUVAL_SHOTS names a folder; TUVAL_SHOTS_MUSIC may replace the folder
        // scanned.
        const QString shots = qEnvironmentVariable("TUVAL_SHOTS");
        if (shots.isEmpty())
            QSKIP("TUVAL_SHOTS not set");
        const QString music = qEnvironmentVariable("TUVAL_SHOTS_MUSIC", m_music->path());
        m_operator.folder = music;
        m_main->btScanSubDirClick();
        m_main->ListMusicTitleClick(1);
        m_data->cdsMusic().MoveTo(1);
        QTest::qWait(200);
        QVERIFY(m_main->grab().save(shots + "/index.png"));
        m_alpha->show();
        for (const char* k : {"btS", "btO", "btL"})
            QTest::mouseClick(m_alpha->findChild<QPushButton*>(k), Qt::LeftButton);
        QTest::qWait(200);
        QVERIFY(m_alpha->grab().save(shots + "/keyboard.png"));
        m_alpha->hide();
    }

    // Scanning an empty folder must keep the five records and report one error. The error names
    // the count and the folder, and the scan label is left empty.
    void aScanThatFindsNothingKeepsTheIndexAndSaysSo() {
        scan();
        QCOMPARE(m_data->cdsMusic().RecordCount(), 5);
        const QTemporaryDir unmounted;
        m_operator.folder = unmounted.path();
        QTest::mouseClick(button("btScanSubDir"), Qt::LeftButton);
        QCOMPARE(m_data->cdsMusic().RecordCount(), 5);
        QCOMPARE(m_operator.errors.size(), 1);
        QVERIFY2(m_operator.errors[0].contains("5 titres"), qPrintable(m_operator.errors[0]));
        QVERIFY(m_operator.errors[0].contains(unmounted.path()));
        QVERIFY(m_main->findChild<QLabel*>("lbScan")->text().isEmpty());
    }

    void failedSaveIsReported() {
        // A folder named music.xml stands where the index file would be saved, so the save fails.
        // Exactly one error must be reported, while the five records stay in memory and the cursor
        // is restored.
        QDir(m_exe->path()).mkdir("music.xml"); // a folder where the file should go
        scan();
        QCOMPARE(m_operator.errors.size(), 1);
        QCOMPARE(m_data->cdsMusic().RecordCount(), 5);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }
};

QTEST_MAIN(IndexTabTest)
#include "IndexTabTest.moc"
