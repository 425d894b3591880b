// The Navigation tab of the main window: the folder browser, the file list and the audio
// playlist sliding over it. The rows and the slide live in library/; this file builds the
// controls and forwards their events. UI thread only.

#include "app/MainLayout.h"
#include "app/fMain.h"
#include "library/ColumnRowsModel.h"
#include "library/FolderTreeModel.h"
#include "library/MusicRoot.h"
#include "player/DeckController.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace app {
namespace {

constexpr int kFolderColumnWidth = 260;
constexpr int kFolderEditHeight = 24;
constexpr int kFolderButtonWidth = 40;
constexpr int kColumnGap = 4;
constexpr int kButtonSize = 44;
constexpr int kButtonColumns = 2;
// Space kept at the tab's right edge for the two button columns: 2 × (44 + 4) = 96 pixels.
constexpr int kButtonColumnWidth = kButtonColumns * (kButtonSize + kColumnGap);

// Builds a flat, read-only list over a column model with single whole-row selection. Widths go to
// sections 0, 1, 2… in order, and a last section that does not stretch keeps them exact.
QTreeView* columnList(QWidget* parent, const char* name, QAbstractItemModel* model,
                      std::initializer_list<int> widths) {
    auto* list = new QTreeView(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    list->header()->setMinimumSectionSize(12);
    int column = 0;
    for (int width : widths)
        list->header()->resizeSection(column++, width);
    return list;
}

// Without focus, clicking a button leaves the keyboard focus in the list. Only the size is set
// here; layOutNavigation places the button.
QPushButton* navigationButton(QWidget* parent, const char* name, const QString& caption,
                              const QString& hint) {
    auto* control = new QPushButton(caption, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setToolTip(hint);
    control->setFocusPolicy(Qt::NoFocus);
    control->resize(kButtonSize, kButtonSize);
    return control;
}

// Returns -1 when nothing is selected. btPlAudioAddClick and btPlAudioSuppClick treat a negative
// row as no selection.
int selectedRow(const QTreeView* list) {
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// ClearAndSelect with Rows makes this row both the current index and the only selected row.
void selectRow(QTreeView* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
}

} // namespace

// Creates the tab's controls and models, connects their signals, then roots the folder tree at the
// start folder.
void TMain::buildNavigationTab() {
    m_navigationDialogs = TNavigationDialogs::standard();

    cbDir = new QLineEdit(tabNavigation);
    cbDir->setObjectName(QStringLiteral("cbDir"));
    // Leaves room on the right so typed text does not run under the "…" button, which is a child
    // of the edit and is placed at its right end by layOutNavigation.
    cbDir->setTextMargins(0, 0, kFolderButtonWidth, 0);
    cbDirButton = new QToolButton(cbDir);
    cbDirButton->setObjectName(QStringLiteral("cbDirButton"));
    cbDirButton->setText(QStringLiteral("…"));
    cbDirButton->setCursor(Qt::ArrowCursor);
    cbDirButton->setFocusPolicy(Qt::NoFocus);

    m_folderTree = new library::TFolderTreeModel(this);
    lbDossier = new QTreeView(tabNavigation);
    lbDossier->setObjectName(QStringLiteral("lbDossier"));
    lbDossier->setModel(m_folderTree);
    lbDossier->setHeaderHidden(true);
    // Hides every column after the first and, with the header hidden, the folder tree shows names
    // only.
    for (int column = 1; column < m_folderTree->columnCount(); ++column)
        lbDossier->hideColumn(column);

    m_fileListModel = std::make_unique<library::TColumnRowsModel>(
        m_fileList,
        QStringList{QStringLiteral("?"), QStringLiteral("Titre"), QStringLiteral("Durée")});
    // The file list's three section widths below add up to 399 pixels.
    m_fileListModel->SetCentred(library::TFileList::MarkerColumn);
    lbFiles = columnList(tabNavigation, "lbFiles", m_fileListModel.get(), {18, 323, 58});
    lbFiles->setToolTip(QStringLiteral("Liste Audio"));
    // The menu is opened by the customContextMenuRequested lambda below, not by Qt.
    lbFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    popPlAudio = new QMenu(lbFiles);
    popPlAudio->setObjectName(QStringLiteral("popPlAudio"));
    QAction* load1 = popPlAudio->addAction(QStringLiteral("Chargement Piste 1"));
    load1->setObjectName(QStringLiteral("ChargementPiste11"));
    QAction* load2 = popPlAudio->addAction(QStringLiteral("Chargement Piste 2"));
    load2->setObjectName(QStringLiteral("ChargementPiste21"));

    m_playlistModel = std::make_unique<library::TColumnRowsModel>(
        m_playlist,
        QStringList{QStringLiteral("PlayList :"), QStringLiteral("Durée"), QStringLiteral("Path")});
    lbPlAudio = columnList(tabNavigation, "lbPlAudio", m_playlistModel.get(), {341, 58, 50});
    lbPlAudio->setStyleSheet(
        QStringLiteral("QTreeView#lbPlAudio { background: rgb(255, 255, 128); color: black; }"
                       "QHeaderView::section { color: navy; font-weight: bold; }"));
    // The playlist takes the same x and width as the file list. Raising it makes it draw over the
    // file list as it slides.
    lbPlAudio->raise();

    btShowPlAudio = navigationButton(tabNavigation, "btShowPlAudio", QStringLiteral("Liste"),
                                     QStringLiteral("Afficher/Cacher la playlist Audio"));
    btUpTitre = navigationButton(tabNavigation, "btUpTitre", QStringLiteral("▲"),
                                 QStringLiteral("Remonte dans la playlist Audio"));
    btDnTitre = navigationButton(tabNavigation, "btDnTitre", QStringLiteral("▼"),
                                 QStringLiteral("Descend dans la playlist Audio"));
    btPlAudioAdd = navigationButton(tabNavigation, "btPlAudioAdd", QStringLiteral("+"),
                                    QStringLiteral("Ajouter à la playlist Audio"));
    btPlAudioSupp = navigationButton(tabNavigation, "btPlAudioSupp", QStringLiteral("−"),
                                     QStringLiteral("Supprimer de la playlist Audio"));
    btClearPlAudio = navigationButton(tabNavigation, "btClearPlAudio", QStringLiteral("Eff."),
                                      QStringLiteral("Effacer la playlist Audio"));
    btOpenPlAudio = navigationButton(tabNavigation, "btOpenPlAudio", QStringLiteral("Ouv."),
                                     QStringLiteral("Ouvrir une playlist Audio"));
    btSavePlAudio = navigationButton(tabNavigation, "btSavePlAudio", QStringLiteral("Sauv."),
                                     QStringLiteral("Sauvegarder une playlist Audio"));
    // Holding ▲ or ▼ resends clicked after 400 ms and then every 150 ms. Because the selection
    // follows the moved entry, the entry keeps moving.
    for (QPushButton* held : {btUpTitre, btDnTitre}) {
        held->setAutoRepeat(true);
        held->setAutoRepeatDelay(400);
        held->setAutoRepeatInterval(150);
    }

    // One timer per slide direction, both at the slide's interval. They are started and stopped
    // only by syncSlideTimers, so they mirror m_slide's running state.
    Monte = new QTimer(this);
    Monte->setObjectName(QStringLiteral("Monte"));
    descendre = new QTimer(this);
    descendre->setObjectName(QStringLiteral("descendre"));
    for (QTimer* timer : {Monte, descendre})
        timer->setInterval(library::TPlaylistSlide::kIntervalMs);

    connect(cbDir, &QLineEdit::textChanged, this, &TMain::cbDirChange);
    connect(cbDirButton, &QToolButton::clicked, this, &TMain::cbDirCustomButtons0Click);
    connect(lbDossier->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TMain::lbDossierChange);
    connect(lbDossier, &QTreeView::clicked, this, &TMain::lbDossierClick);
    // A right-click on a row selects it first, so the load actions act on the row under the
    // cursor. On empty space the current selection is kept and the menu still opens.
    connect(lbFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (lbFiles->indexAt(at).isValid())
            selectRow(lbFiles, lbFiles->indexAt(at).row());
        popPlAudio->popup(lbFiles->viewport()->mapToGlobal(at));
    });
    connect(load1, &QAction::triggered, this, &TMain::ChargementPiste11Click);
    connect(load2, &QAction::triggered, this, &TMain::ChargementPiste21Click);
    connect(btRandomTitre, &QPushButton::clicked, this, &TMain::btRandomTitreClick);
    connect(btShowPlAudio, &QPushButton::clicked, this, &TMain::btShowPlAudioClick);
    connect(btUpTitre, &QPushButton::clicked, this, &TMain::btUpTitreClick);
    connect(btDnTitre, &QPushButton::clicked, this, &TMain::btDnTitreClick);
    connect(btPlAudioAdd, &QPushButton::clicked, this, &TMain::btPlAudioAddClick);
    connect(btPlAudioSupp, &QPushButton::clicked, this, &TMain::btPlAudioSuppClick);
    connect(btClearPlAudio, &QPushButton::clicked, this, &TMain::btClearPlAudioClick);
    connect(btOpenPlAudio, &QPushButton::clicked, this, &TMain::btOpenPlAudioClick);
    connect(btSavePlAudio, &QPushButton::clicked, this, &TMain::btSavePlAudioClick);
    connect(Monte, &QTimer::timeout, this, &TMain::MonteTimer);
    connect(descendre, &QTimer::timeout, this, &TMain::descendreTimer);

    // setText reaches cbDirChange through textChanged. The explicit call also covers a start
    // folder equal to the current text, when no textChanged is emitted.
    cbDir->setText(library::firstStartRoot(library::defaultMusicRoot(), library::demoFolder()));
    cbDirChange();
}

void TMain::layOutNavigation() {
    // Worked example: tab width 800 gives listLeft 264, buttonsLeft 704 and listWidth 436. At
    // width 300, buttonsLeft stays 264 and listWidth is clamped to 0.
    const NavigationHeights heights = navigationHeights(tabNavigation->height(), kFolderEditHeight);
    const int listLeft = kFolderColumnWidth + kColumnGap;
    const int buttonsLeft = std::max(listLeft, tabNavigation->width() - kButtonColumnWidth);
    const int listWidth = std::max(0, buttonsLeft - kColumnGap - listLeft);
    cbDir->setGeometry(0, 0, kFolderColumnWidth, kFolderEditHeight);
    cbDirButton->setGeometry(cbDir->width() - kFolderButtonWidth, 0, kFolderButtonWidth,
                             kFolderEditHeight);
    lbDossier->setGeometry(0, kFolderEditHeight, kFolderColumnWidth, heights.folderTree);
    // Both lists keep their current y. The playlist's y comes from movePlaylist, which runs after
    // SetHeight so Top reflects the new height.
    lbFiles->setGeometry(listLeft, lbFiles->y(), listWidth, heights.fileList);
    lbPlAudio->setGeometry(listLeft, lbPlAudio->y(), listWidth, heights.playlist);
    m_slide.SetHeight(heights.playlist);
    movePlaylist();

    // Index i goes to column i % 2, row i / 2, giving the rows Liste|Ouv., ▲|Sauv., ▼|+, Eff.|−,
    // spaced 48 pixels apart.
    QPushButton* const order[] = {btShowPlAudio, btOpenPlAudio, btUpTitre,      btSavePlAudio,
                                  btDnTitre,     btPlAudioAdd,  btClearPlAudio, btPlAudioSupp};
    for (int i = 0; i < int(std::size(order)); ++i)
        order[i]->move(buttonsLeft + (i % kButtonColumns) * (kButtonSize + kColumnGap),
                       (i / kButtonColumns) * (kButtonSize + kColumnGap));
}

bool TMain::PlaylistShown() const {
    return m_slide.Shown();
}

void TMain::StartMonte() {
    m_slide.StartUp();
    syncSlideTimers();
}

// Stops only an upward slide, so a downward slide already running is left alone.
void TMain::StopMonte() {
    if (m_slide.MonteRunning())
        m_slide.Stop();
    syncSlideTimers();
}

void TMain::StartDescendre() {
    m_slide.StartDown();
    syncSlideTimers();
}

// An active QTimer restarts when start is called. Checking isActive first keeps a running timer's
// tick phase.
void TMain::syncSlideTimers() {
    const auto follow = [](QTimer* timer, bool running) {
        if (!running)
            timer->stop();
        else if (!timer->isActive())
            timer->start();
    };
    follow(Monte, m_slide.MonteRunning());
    follow(descendre, m_slide.DescendreRunning());
}

// The panel's shown position is the file list's own top.
void TMain::movePlaylist() {
    // When Top equals kShownTop, the panel sits exactly at the file list's top.
    lbPlAudio->move(lbPlAudio->x(),
                    lbFiles->y() + m_slide.Top() - library::TPlaylistSlide::kShownTop);
}

// Takes the slide height from the widget's current height before placing the panel hidden, then
// stops both timers and moves the panel.
void TMain::placePlaylistHidden() {
    m_slide.SetHeight(lbPlAudio->height());
    m_slide.PlaceHidden();
    syncSlideTimers();
    movePlaylist();
}

void TMain::restoreDefaultRoot() {
    // Acts only on an empty field, so rootOrDefault is given empty text.
    if (cbDir->text().isEmpty())
        cbDir->setText(library::rootOrDefault(cbDir->text()));
}

// SetRoot's index becomes the view's root, and the root item is made current and expanded. With an
// invalid root, currentChanged may not fire, so lbDossierChange is called directly to update the
// file list's folder.
void TMain::cbDirChange() {
    lbDossier->setRootIndex(m_folderTree->SetRoot(cbDir->text()));
    const QModelIndex root = m_folderTree->RootItem();
    lbDossier->setCurrentIndex(root);
    lbDossier->expand(root);
    if (!root.isValid())
        lbDossierChange();
}

// An empty result, as on cancel, leaves the field unchanged. A chosen folder reaches cbDirChange
// through textChanged.
void TMain::cbDirCustomButtons0Click() {
    const QString chosen = m_navigationDialogs.chooseFolder(this, cbDir->text());
    if (!chosen.isEmpty())
        cbDir->setText(chosen);
}

// Only records the folder. Listing waits for a click (lbDossierClick), so moving through the tree
// with the keyboard lists nothing.
void TMain::lbDossierChange() {
    m_fileList.SetCurrentFolder(library::TFileList::folderWithSeparator(
        m_folderTree->FolderPath(lbDossier->currentIndex())));
}

void TMain::lbDossierClick() {
    listCurrentFolder();
}

// After listing, the playlist panel starts its upward slide.
void TMain::listCurrentFolder() {
    m_fileList.ListCurrentFolder();
    StartMonte();
}

void TMain::btRandomTitreClick() {
    m_fileList.Shuffle();
}

void TMain::ChargementPiste11Click() {
    loadDeckFromFileList(1);
}

void TMain::ChargementPiste21Click() {
    loadDeckFromFileList(2);
}

void TMain::btShowPlAudioClick() {
    m_slide.Toggle();
    syncSlideTimers();
}

// The tick moves the slide first and the sync comes last, so a tick that ends the slide also stops
// its timer.
void TMain::MonteTimer() {
    m_slide.MonteTick();
    movePlaylist();
    syncSlideTimers();
}

void TMain::descendreTimer() {
    m_slide.DescendreTick();
    movePlaylist();
    syncSlideTimers();
}

// The selection follows the moved entry, so holding the button keeps moving it.
void TMain::btUpTitreClick() {
    // The panel's state picks the list and the rows together. row - 1 is selected only when MoveUp
    // returns true.
    QTreeView* list = PlaylistShown() ? lbPlAudio : lbFiles;
    library::TColumnRows& rows =
        PlaylistShown() ? static_cast<library::TColumnRows&>(m_playlist) : m_fileList;
    const int row = selectedRow(list);
    if (rows.MoveUp(row))
        selectRow(list, row - 1);
}

// The same as btUpTitreClick, moving the entry one row down.
void TMain::btDnTitreClick() {
    QTreeView* list = PlaylistShown() ? lbPlAudio : lbFiles;
    library::TColumnRows& rows =
        PlaylistShown() ? static_cast<library::TColumnRows&>(m_playlist) : m_fileList;
    const int row = selectedRow(list);
    if (rows.MoveDown(row))
        selectRow(list, row + 1);
}

// Adds only a selected file and only while m_slide reports Hidden. The entry takes the file list's
// name, duration and current folder, and the file row gets the in-playlist marker.
void TMain::btPlAudioAddClick() {
    const int row = selectedRow(lbFiles);
    if (row < 0 || !m_slide.Hidden())
        return;
    m_playlist.AppendEntry(m_fileList.FileName(row), m_fileList.Duration(row),
                           m_fileList.CurrentFolder());
    m_fileList.SetMarker(row, library::TFileList::kInPlaylistMarker);
}

// Removes only while the playlist is shown and one of its rows is selected.
void TMain::btPlAudioSuppClick() {
    const int row = selectedRow(lbPlAudio);
    if (PlaylistShown() && row >= 0)
        m_playlist.Remove(row);
}

void TMain::btClearPlAudioClick() {
    // The playlist is cleared only when the warning is answered yes.
    if (m_navigationDialogs.warningYesNo(this, QStringLiteral("Effacer la Playlist Audio?")))
        m_playlist.Clear();
}

void TMain::btOpenPlAudioClick() {
    const QString file = m_navigationDialogs.openPlaylist(this);
    if (!file.isEmpty())
        OpenPlaylistFile(file);
}

// setText first re-roots the tree through cbDirChange. The SetCurrentFolder that follows then sets
// the folder to the given one, whatever the tree's current item gave.
void TMain::ListFolder(const QString& folder) {
    cbDir->setText(folder);
    m_fileList.SetCurrentFolder(library::TFileList::folderWithSeparator(folder));
    listCurrentFolder();
}

// The duration is kUnknownDuration when ReadTitleInfo returns no info. The folder is the file's
// absolute directory with a separator.
void TMain::QueueTitle(const QString& path) {
    const QFileInfo file(path);
    const std::optional<player::TTitleInfo> info = player::ReadTitleInfo(path);
    m_playlist.AppendEntry(file.fileName(),
                           info ? library::shortDurationText(info->durationMs)
                                : library::TFileList::kUnknownDuration,
                           library::TFileList::folderWithSeparator(file.absolutePath()));
}

// The caption shows the file's name even when loading failed and an error was shown.
void TMain::OpenPlaylistFile(const QString& file) {
    if (!m_playlist.AppendFromFile(file))
        m_navigationDialogs.message(this,
                                    QStringLiteral("Erreur de chargement de playlist audio."));
    m_playlistModel->SetCaption(library::TAudioPlaylist::FileNameColumn,
                                QStringLiteral("PlayList : ") + file);
}

// An empty name, as on cancel, saves nothing. A failed save shows an error message.
void TMain::btSavePlAudioClick() {
    const QString file = m_navigationDialogs.savePlaylist(this);
    if (file.isEmpty())
        return;
    if (!m_playlist.SaveToFile(file))
        m_navigationDialogs.message(this,
                                    QStringLiteral("Erreur de sauvegarde de playlist audio."));
}

} // namespace app
