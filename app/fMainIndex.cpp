// The Indexation tab: the music index grid with its field labels, navigators, search, scan
// and the button sending rows to the playlist. The table, its model, the scan and the
// browsing rules live in library/; this file builds the controls and forwards their events.

#include "app/IndexTab.h"
#include "app/fMain.h"
#include "library/IndexBrowser.h"
#include "library/fAlpha.h"
#include "library/fData.h"
#include "player/Journal.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <tuple>

namespace app {

// What the tab holds besides the members TMain declares itself.
struct TIndexTab {
    // Null until attachIndex runs; the navigator handlers check it before use.
    library::TData* data = nullptr;
    library::TAlpha* alpha = nullptr;
    // Created by attachIndex once the table and model exist; most handlers do nothing while it is
    // null.
    std::unique_ptr<library::TIndexBrowser> browser;
    // The third member, searchText, is empty by default, so the search falls back to the TAlpha
    // dialog.
    TIndexDialogs dialogs = TIndexDialogs::standard();
    QPushButton* btAddBasePl = nullptr;
    QPushButton* btScanSubDir = nullptr;
    QWidget* DBNavigator1 = nullptr;
    QWidget* DBNavigator3 = nullptr;
    QLabel* lbScan = nullptr;
    // Field labels of the current row, by field number.
    std::vector<std::pair<int, QLabel*>> fieldLabels;
    // Moving through the selected rows must not replace the selection.
    bool keepSelection = false;
    // Owns the event filter installed by hookIndexGrid, so the filter lives as long as the tab.
    std::unique_ptr<QObject> gridHook;
};

namespace {

constexpr int kButtonHeight = 40;
constexpr int kButtonColumnWidth = 150;

// The grid's wheel and Ctrl+Delete.
class GridHook : public QObject {
public:
    GridHook(TMain& main, QTableView& grid)
        : m_main(main)
        , m_grid(grid) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The wheel is caught on the viewport, which receives it, and is consumed, so it goes to
        // the browser instead of scrolling the grid.
        if (watched == m_grid.viewport() && event->type() == QEvent::Wheel) {
            m_main.ListMusicMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        }
        // Keys go to the view itself, not to its viewport.
        if (watched == &m_grid && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only the Ctrl bit is tested, so Ctrl+Shift+Delete also counts.
            if (key->key() == Qt::Key_Delete && key->modifiers() & Qt::ControlModifier) {
                m_main.ListMusicCtrlDelete();
                return true;
            }
        }
        // Returning false for every other event leaves Qt's normal handling unchanged.
        return false;
    }

private:
    TMain& m_main;
    QTableView& m_grid;
};

QPushButton* indexButton(QWidget* parent, const char* name, const QString& caption,
                         const QString& hint) {
    auto* control = new QPushButton(caption, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setToolTip(hint);
    control->setFocusPolicy(Qt::NoFocus);
    control->setMinimumHeight(kButtonHeight);
    return control;
}

QLabel* fieldLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Field labels are not selectable and use a fixed olive 11 px Arial.
    label->setStyleSheet(QStringLiteral("color: olive; font: 11px 'Arial';"));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

TIndexDialogs TIndexDialogs::standard() {
    // The members, in order: a confirm question, the scan-folder chooser, an empty searchText, and
    // an error box.
    return {
        [](QWidget* parent, const QString& question) {
            QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                            question, QMessageBox::Ok | QMessageBox::Cancel, parent);
            box.button(QMessageBox::Cancel)->setText(QStringLiteral("Annuler"));
            // True only when Ok was clicked; Cancel, Escape or closing the box all give false.
            return box.exec() == QMessageBox::Ok;
        },
        [](QWidget* parent) {
            QFileDialog chooser(parent, QStringLiteral("Vandrel"));
            chooser.setObjectName(QStringLiteral("BrowsePath"));
            chooser.setFileMode(QFileDialog::Directory);
            chooser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
            chooser.setLabelText(QFileDialog::LookIn,
                                 QStringLiteral("Choissisez le dossier de pub."));
            // An empty string means the user cancelled, and btScanSubDirClick stops on it.
            if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
                return QString();
            return chooser.selectedFiles().constFirst();
        },
        {},
        [](QWidget* parent, const QString& message) {
            QMessageBox::critical(parent, QGuiApplication::applicationDisplayName(), message);
        },
    };
}

void TMain::TIndexTabDeleter::operator()(TIndexTab* tab) const {
    delete tab;
}

void TMain::buildIndexationTab() {
    m_index.reset(new TIndexTab);
    TIndexTab& tab = *m_index;
    // Created without a parent; addTab below reparents it into pgMusic.
    tabIndexation = new QWidget;
    tabIndexation->setObjectName(QStringLiteral("tabIndexation"));

    ListMusic = new QTableView(tabIndexation);
    ListMusic->setObjectName(QStringLiteral("ListMusic"));
    ListMusic->setPalette(QApplication::style()->standardPalette());
    ListMusic->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListMusic->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListMusic->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListMusic->setWordWrap(false);
    ListMusic->verticalHeader()->setDefaultSectionSize(20);
    // The 12 px vertical header leaves room only for the row indicator, not for row numbers.
    ListMusic->verticalHeader()->setFixedWidth(12); // the row indicator
    ListMusic->horizontalHeader()->setSectionsClickable(true);
    ListMusic->horizontalHeader()->setHighlightSections(false);
    connect(ListMusic->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TMain::ListMusicTitleClick);

    btFindPlAudio =
        indexButton(tabIndexation, "btFindPlAudio", QStringLiteral("Rechercher"),
                    QStringLiteral("Rechercher dans la base de donnée de la playlist Audio"));
    tab.btAddBasePl = indexButton(tabIndexation, "btAddBasePl", QStringLiteral("Ajouter"),
                                  QStringLiteral("Ajouter à la playlist Audio"));
    tab.btScanSubDir = indexButton(tabIndexation, "btScanSubDir", QStringLiteral("Scan Disk"),
                                   QStringLiteral("Scan Disk"));
    connect(btFindPlAudio, &QPushButton::clicked, this, &TMain::btFindPlAudioClick);
    connect(tab.btAddBasePl, &QPushButton::clicked, this, &TMain::btAddBasePlClick);
    connect(tab.btScanSubDir, &QPushButton::clicked, this, &TMain::btScanSubDirClick);

    // The navigators: first and previous; next, last and delete.
    const auto navigator =
        [this](const char* name,
               std::initializer_list<
                   std::tuple<const char*, const char*, const char*, void (TMain::*)()>>
                   buttons) {
            auto* bar = new QWidget(tabIndexation);
            bar->setObjectName(QString::fromLatin1(name));
            auto* row = new QHBoxLayout(bar);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(2);
            // Each tuple gives a button's name, caption, hint and handler, and buttons are laid
            // out left to right in list order.
            for (const auto& [buttonName, caption, hint, handler] : buttons) {
                QPushButton* b = indexButton(bar, buttonName, QString::fromUtf8(caption),
                                             QString::fromUtf8(hint));
                connect(b, &QPushButton::clicked, this, handler);
                row->addWidget(b);
            }
            return bar;
        };
    tab.DBNavigator1 =
        navigator("DBNavigator1", {{"nbFirst", "|\u25C0", "Premier", &TMain::DBNavigatorFirst},
                                   {"nbPrior", "\u25C0", "Précédent", &TMain::DBNavigatorPrior}});
    tab.DBNavigator3 =
        navigator("DBNavigator3", {{"nbNext", "\u25B6", "Suivant", &TMain::DBNavigatorNext},
                                   {"nbLast", "\u25B6|", "Dernier", &TMain::DBNavigatorLast},
                                   {"nbDelete", "\u2716", "Supprimer", &TMain::DBNavigatorDelete}});
    tab.lbScan = new QLabel(tabIndexation);
    tab.lbScan->setObjectName(QStringLiteral("lbScan"));
    tab.lbScan->setStyleSheet(QStringLiteral("color: #ffff80;"));

    // Field labels: four stacked at the bottom left, duration and bit rate in the middle.
    auto* stacked = new QVBoxLayout;
    stacked->setSpacing(0);
    // The order of this list is the top-to-bottom order of the stacked labels.
    for (const int field :
         {library::fInterprete, library::fTitre, library::fPath, library::fFichier}) {
        QLabel* label =
            fieldLabel(tabIndexation, QStringLiteral("lb") + library::musicFieldName(field));
        tab.fieldLabels.emplace_back(field, label);
        stacked->addWidget(label);
    }
    auto* middle = new QHBoxLayout;
    middle->setSpacing(12);
    for (const int field : {library::fDuree, library::fKbps}) {
        QLabel* label =
            fieldLabel(tabIndexation, QStringLiteral("lb") + library::musicFieldName(field));
        tab.fieldLabels.emplace_back(field, label);
        middle->addWidget(label);
    }
    middle->addWidget(fieldLabel(tabIndexation, QStringLiteral("lbKbpsCaption")));
    // back() is still the fKbps label, because the caption label was added to the layout but not
    // to fieldLabels. This keeps the bit-rate field at least 24 px wide.
    tab.fieldLabels.back().second->setMinimumWidth(24);
    // The caption is found again by its object name, since the pointer from fieldLabel was not
    // kept.
    tabIndexation->findChild<QLabel*>(QStringLiteral("lbKbpsCaption"))
        ->setText(QStringLiteral("Kbps"));
    middle->addStretch();

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    for (QWidget* w : {static_cast<QWidget*>(tab.btScanSubDir),
                       static_cast<QWidget*>(tab.btAddBasePl), static_cast<QWidget*>(btFindPlAudio),
                       tab.DBNavigator1, tab.DBNavigator3, static_cast<QWidget*>(tab.lbScan)})
        buttons->addWidget(w);
    buttons->addStretch();

    auto* grid = new QGridLayout(tabIndexation);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // The grid fills row 0 across columns 0 and 1, the field labels fill row 1, and the button
    // column spans both rows on the right.
    grid->addWidget(ListMusic, 0, 0, 1, 2);
    grid->addLayout(stacked, 1, 0);
    grid->addLayout(middle, 1, 1, Qt::AlignTop);
    grid->addLayout(buttons, 0, 2, 2, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, kButtonColumnWidth);
    grid->setRowStretch(0, 1);

    pgMusic->addTab(tabIndexation, QStringLiteral("Indexation"));
    // Switching pages shows btFindPlAudio on Indexation and btShowPlAudio on any other page.
    connect(pgMusic, &QTabWidget::currentChanged, this, [this](int) {
        if (pgMusic->currentWidget() == tabIndexation)
            tabIndexationShow();
        else
            tabNavigationShow();
    });
}

void TMain::attachIndex(library::TData& data, library::TAlpha& alpha) {
    TIndexTab& tab = *m_index;
    tab.data = &data;
    tab.alpha = &alpha;
    library::TMusicTable& table = data.cdsMusic();
    library::TMusicModel& model = data.dtMusic();
    tab.browser = std::make_unique<library::TIndexBrowser>(table, model);
    ListMusic->setModel(&model);
    const auto& columns = library::musicGridColumns();
    // A column width of 0 or less falls back to 56 px.
    for (std::size_t c = 0; c < columns.size(); ++c)
        ListMusic->setColumnWidth(static_cast<int>(c),
                                  columns[c].width > 0 ? columns[c].width : 56);

    // Clicks and keys on the grid move the table; the table's currentChanged then reaches
    // showIndexCurrentRow, which finds the grid already on that row and returns without a loop.
    connect(ListMusic->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    m_index->data->cdsMusic().MoveTo(current.row());
            });
    connect(&table, &library::TMusicTable::currentChanged, this,
            [this](int position) { showIndexCurrentRow(position); });
    connect(&table, &library::TMusicTable::rowsReset, this,
            [this] { showIndexCurrentRow(m_index->data->cdsMusic().RecNo()); });
    // Fills the field labels once for the row the table already stands on.
    showIndexCurrentRow(table.RecNo());
}

void TMain::showIndexCurrentRow(int position) {
    TIndexTab& tab = *m_index;
    library::TMusicTable& table = tab.data->cdsMusic();
    // While the table's controls are disabled, neither the labels nor the grid follow its moves.
    if (table.ControlsDisabled())
        return;
    for (const auto& [field, label] : tab.fieldLabels)
        label->setText(field == library::fDuree
                           ? library::displayText(field, table.FieldValue(field))
                           : table.AsString(field));
    // When the grid itself moved the table (a click, a key), the grid already stands on the
    // row: the view tells its new current row before it applies the event's own selection
    // (toggle for Ctrl, a range from the anchor for Shift), which must not be replaced here.
    if (position < 0 || ListMusic->currentIndex().row() == position)
        return;
    const QModelIndex index = ListMusic->model()->index(position, 0);
    // With keepSelection set, only the current row moves and the selection stays as the user made
    // it; otherwise the new row becomes the only selected row.
    const auto flags = tab.keepSelection
                           ? QItemSelectionModel::NoUpdate
                           : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    ListMusic->selectionModel()->setCurrentIndex(index, flags);
    ListMusic->scrollTo(index);
}

void TMain::hookIndexGrid() {
    m_index->gridHook = std::make_unique<GridHook>(*this, *ListMusic);
    ListMusic->viewport()->installEventFilter(m_index->gridHook.get());
    ListMusic->installEventFilter(m_index->gridHook.get());
}

TIndexDialogs& TMain::IndexDialogs() {
    return m_index->dialogs;
}

bool TMain::IndexationActive() const {
    return pgMusic->currentWidget() == tabIndexation;
}

QString TMain::IndexCurrentFile() const {
    // Empty when no browser exists yet or the grid has no valid current row.
    if (!m_index->browser || !ListMusic->currentIndex().isValid())
        return {};
    return m_index->browser->currentFile();
}

// Nothing to load while the grid has no current row.
void TMain::loadDeckFromIndexRow(int deck) {
    const QString path = IndexCurrentFile();
    // LoadDeck's result is not checked here.
    if (!path.isEmpty())
        LoadDeck(deck, path);
}

void TMain::tabIndexationShow() {
    // btShowPlAudio is looked up by name, and a missing button is simply skipped.
    if (auto* show = findChild<QWidget*>(QStringLiteral("btShowPlAudio")))
        show->setVisible(false);
    btFindPlAudio->setVisible(true);
}

void TMain::tabNavigationShow() {
    if (auto* show = findChild<QWidget*>(QStringLiteral("btShowPlAudio")))
        show->setVisible(true);
    btFindPlAudio->setVisible(false);
}

void TMain::ListMusicTitleClick(int column) {
    if (m_index->browser)
        m_index->browser->sortByColumn(column);
}

void TMain::ListMusicMouseWheel(int angleDelta) {
    if (m_index->browser)
        m_index->browser->wheel(angleDelta);
}

std::vector<int> TMain::selectedIndexRows() const {
    std::vector<int> rows;
    // Empty when no model has been attached yet.
    if (!ListMusic->selectionModel())
        return rows;
    for (const QModelIndex& index : ListMusic->selectionModel()->selectedRows())
        rows.push_back(index.row());
    return rows;
}

void TMain::btAddBasePlClick() {
    if (!m_index->browser)
        return;
    // Set only while entriesOf runs, so any row moves it causes do not replace the selection being
    // read.
    m_index->keepSelection = true;
    const std::vector<library::TIndexEntry> entries =
        m_index->browser->entriesOf(selectedIndexRows());
    m_index->keepSelection = false;
    if (!entries.empty())
        AppendIndexEntriesToPlaylist(entries);
}

void TMain::btFindPlAudioClick() {
    if (!m_index->browser)
        return;
    // The searchText hook takes priority when set; otherwise the TAlpha dialog is shown centred on
    // the window. Cancelling either one gives nullopt and no search.
    const std::optional<QString> typed =
        m_index->dialogs.searchText ? m_index->dialogs.searchText(this)
                                    : (m_index->alpha->execCentredOn(this) == QDialog::Accepted
                                           ? std::optional<QString>(m_index->alpha->text())
                                           : std::nullopt);
    if (typed)
        m_index->browser->search(*typed);
}

void TMain::DBNavigatorFirst() {
    if (m_index->data)
        m_index->data->cdsMusic().First();
}
void TMain::DBNavigatorPrior() {
    if (m_index->data)
        m_index->data->cdsMusic().Prior();
}
void TMain::DBNavigatorNext() {
    if (m_index->data)
        m_index->data->cdsMusic().Next();
}
void TMain::DBNavigatorLast() {
    if (m_index->data)
        m_index->data->cdsMusic().Last();
}

void TMain::DBNavigatorDelete() {
    // data is read without a check because a browser exists only after attachIndex has set data.
    if (!m_index->browser || m_index->data->cdsMusic().IsEmpty())
        return;
    // Asks about a single title, then deletes only the current row.
    if (m_index->dialogs.confirm(this, library::TIndexBrowser::deleteQuestion(1)))
        m_index->browser->deleteCurrent();
}

void TMain::ListMusicCtrlDelete() {
    if (!m_index->browser || m_index->data->cdsMusic().IsEmpty())
        return;
    const std::vector<int> selected = selectedIndexRows();
    const int count = static_cast<int>(selected.size());
    if (!m_index->dialogs.confirm(this, library::TIndexBrowser::deleteQuestion(count)))
        return;
    // With no rows selected, the question is built for 0 and the current row is deleted instead.
    if (count == 0)
        m_index->browser->deleteCurrent();
    else
        m_index->browser->deleteRows(selected);
}

void TMain::btScanSubDirClick() {
    TIndexTab& tab = *m_index;
    // A scan lets events run: a second one asked for meanwhile would empty the table under it.
    if (!tab.data || tab.data->Scanning())
        return;
    const QString folder = tab.dialogs.browsePath(this);
    if (folder.isEmpty())
        return;
    player::Journal().WriteFormatted("Scan Disk : %s", {folder}, player::JournalLevel::Begin);
    // The wait cursor and the lbScan text are both set before the scan and undone after it,
    // whatever the result.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    tab.lbScan->setText(QStringLiteral("Scan..."));
    // The first callback keeps the window responsive during the scan; the second shows the running
    // file count, such as "Scan : 120 fichiers".
    const base::TResult<library::TData::TScanOutcome> result = tab.data->ScanDisk(
        folder, {[] { QCoreApplication::processEvents(); },
                 [&tab](int files) {
                     tab.lbScan->setText(QStringLiteral("Scan : %1 fichiers").arg(files));
                 }});
    tab.lbScan->clear();
    QGuiApplication::restoreOverrideCursor();
    player::Journal().WriteFormatted("Scan Disk : %d titres", {tab.data->cdsMusic().RecordCount()},
                                     player::JournalLevel::End);
    // A failed backup copy is only logged as a warning; the scan's own result still counts.
    if (result && result.Value().backupError)
        player::Journal().WriteLine(
            QStringLiteral("Copie de l'index impossible %1 : %2")
                .arg(tab.data->backupFileName(), *result.Value().backupError)
                .toStdString(),
            player::JournalLevel::Warning);
    // keptRows above 0 means the folder held no files, so the index kept its previous titles and
    // the user is told.
    if (result && result.Value().keptRows > 0) {
        const QString message =
            QStringLiteral("Aucun fichier trouvé dans %1 : l'index garde ses %2 titres")
                .arg(folder)
                .arg(result.Value().keptRows);
        player::Journal().WriteLine(message.toStdString(), player::JournalLevel::Warning);
        tab.dialogs.error(this, message);
    }
    // A failed scan is logged as an error and also shown in the error box.
    if (!result) {
        const QString message = QStringLiteral("Impossible d'enregistrer l'index %1 : %2")
                                    .arg(tab.data->fileName(), result.Error().text);
        player::Journal().WriteLine(message.toStdString(), player::JournalLevel::Error);
        tab.dialogs.error(this, message);
    }
}

void TMain::AppendIndexEntriesToPlaylist(const std::vector<library::TIndexEntry>& entries) {
    for (const library::TIndexEntry& entry : entries) {
        AudioPlaylist().AppendEntry(entry.fichier, entry.duree, entry.path);
        // StartDescendre is called once after each appended entry, not once for the whole batch.
        StartDescendre();
    }
}

} // namespace app
