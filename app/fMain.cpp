/*
 * Builds the main window's controls in a fixed order, wires them to the player and the settings,
 * and routes the window's show, resize, key and close events to the Form* steps. Construction
 * builds everything and runs FormCreate. A non-spontaneous show runs FormShow, which arms the
 * close question. An accepted close runs FormClose once, and QuitConfirmed closes without the
 * question. Keys reach FormKeyDown through an application-wide event filter that only handles this
 * window's widgets.
 */
#include "app/fMain.h"

#include "app/DSTrackBar.h"
#include "app/DeckBackground.h"
#include "app/DeckVisualPanel.h"
#include "app/LoudnessProperties.h"
#include "app/MainLayout.h"
#include "app/SettingsAutosave.h"
#include "base/Guarded.h"
#include "library/ColumnRowsModel.h"
#include "library/DurableWriter.h"
#include "player/DeckEngine.h"
#include "player/Journal.h"
#include "player/PlayerSession.h"
#include "player/tuvalVersion.h"
#include "widgets/LCD_Lab.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace app {
namespace {

// Works on a copy of the given palette; roles not set here keep their values.
QPalette darkPalette(QPalette palette) {
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(220, 220, 230));
    palette.setColor(QPalette::Base, QColor(16, 16, 22));
    palette.setColor(QPalette::AlternateBase, QColor(26, 26, 34));
    palette.setColor(QPalette::Text, QColor(230, 230, 240));
    palette.setColor(QPalette::Button, QColor(40, 42, 52));
    palette.setColor(QPalette::ButtonText, QColor(235, 235, 245));
    palette.setColor(QPalette::Highlight, QColor(40, 90, 170));
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    return palette;
}

// A default QRect is invalid, so omitting the geometry leaves the control where it is.
template <typename Control>
Control* named(Control* control, const char* name, QRect geometry = {}) {
    control->setObjectName(QString::fromLatin1(name));
    if (geometry.isValid())
        control->setGeometry(geometry);
    return control;
}

// NoFocus means clicking a button never takes the focus from the control that holds it.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                    QRect geometry) {
    auto* control = named(new QPushButton(caption, parent), name, geometry);
    control->setToolTip(hint);
    control->setFocusPolicy(Qt::NoFocus);
    return control;
}

// The background is rendered once, at the area's design size.
QLabel* deckArea(QWidget* parent, const char* name, QRect geometry, QColor accent) {
    auto* area = named(new QLabel(parent), name, geometry);
    area->setPixmap(QPixmap::fromImage(renderDeckBackground(geometry.size(), accent)));
    return area;
}

} // namespace

TMainDialogs TMainDialogs::standard() {
    return {
        [](QWidget* parent, const QString& question) {
            QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                            question, QMessageBox::Yes | QMessageBox::No, parent);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("Oui"));
            box.button(QMessageBox::No)->setText(QStringLiteral("Non"));
            return box.exec() == QMessageBox::Yes;
        },
        [](QWidget* parent) {
            QMessageBox::about(parent, QStringLiteral("À propos de Tuval"),
                               QStringLiteral("ZEM v1.00 béta\nTuval %1\n\n"
                                              "Lecteur de musique à deux platines.")
                                   .arg(QString::fromLatin1(player::kVersion)));
        },
    };
}

TMain::TMain(TMainDialogs dialogs, QWidget* parent, TSettingsPlace settings)
    : QWidget(parent)
    , m_dialogs(std::move(dialogs))
    , m_settingsPlace(std::move(settings))
    , BDR(m_settingsPlace.storeFile(), TObjectStorage::mainWindowItems()) {
    setObjectName("Main");
    setWindowTitle(
        QStringLiteral("ZEM v1.00 béta - Tuval %1").arg(QString::fromLatin1(player::kVersion)));
    setPalette(darkPalette(palette()));
    setAutoFillBackground(true);
    resize(layout::kDesignClient);

    // The order matters: the deck areas must exist before the engines put their track bars in
    // them, the player must exist before the command panel reads its loudness state, and edTime
    // must exist before alignControls raises it.
    buildUpperBand();
    buildDeckEngines();
    buildProcessorComponents();
    buildCommandPanel();
    buildMusicPages();
    buildDisplays();
    buildDecks();
    buildVisualPanels();
    alignControls();
    // Key preview: every key reaches FormKeyDown before the focused control.
    qApp->installEventFilter(this);
    buildSettingsWriting();
    loadSettings();
    FormCreate();
}

TMain::~TMain() {
    FormDestroy();
}

void TMain::buildUpperBand() {
    m_deck1 = deckArea(this, "imgPiste1", layout::kDeck1, QColor(60, 140, 255));
    m_deck2 = deckArea(this, "imgPiste2", layout::kDeck2, QColor(255, 120, 40));

    VolumeP1 = named(new QSlider(Qt::Vertical, this), "VolumeP1", {278, 14, 24, 180});
    VolumeP2 = named(new QSlider(Qt::Vertical, this), "VolumeP2", {373, 14, 24, 180});
    for (QSlider* volume : {VolumeP1, VolumeP2}) {
        // Volumes run from 5000 to 10000 and start at full.
        volume->setRange(5000, 10000);
        volume->setValue(10000);
        volume->setFocusPolicy(Qt::NoFocus);
    }
    btAutoMix = button(this, "btAutoMix", QStringLiteral("Man."), {}, {307, 14, 62, 32});
    btAutoMix->setCheckable(true);
    btRandomTitre =
        button(this, "btRandomTitre", QStringLiteral("Aléa"),
               QStringLiteral("Change l'ordre des titres aléatoirement"), {307, 54, 62, 32});
    edTimeMix = named(new QSpinBox(this), "edTimeMix", {307, 94, 62, 28});
    // The mix time runs from 0 to 20 seconds, 6 by default.
    edTimeMix->setRange(0, 20);
    edTimeMix->setValue(6);
    edTimeMix->setSuffix(QStringLiteral(" s"));
    btMix = button(this, "btMix", QStringLiteral("Mixage des titres"),
                   QStringLiteral("Oblige le mixage Audio entre deux titres"), {276, 204, 124, 36});
}

// Both engines, their position sliders, and the player that owns the engines.
void TMain::buildDeckEngines() {
    const char* names[] = {"Piste1", "Piste2"};
    const char* tracks[] = {"TrackP1", "TrackP2"};
    QLabel* areas[] = {m_deck1, m_deck2};
    std::array<std::unique_ptr<player::IDeck>, 2> decks;
    // The player takes ownership of each engine through decks; m_engines keeps only raw pointers,
    // valid while the player lives.
    for (std::size_t i = 0; i < m_engines.size(); ++i) {
        auto engine = std::make_unique<player::TDeckEngine>(QString::fromLatin1(names[i]));
        m_engines[i] = engine.get();
        decks[i] = std::move(engine);
        // The bar sits 8 px in from each side and 28 px above the area's bottom, 20 px high; for a
        // 260 px high area, y is 232.
        m_tracks[i] = named(new TDSTrackBar(areas[i]), tracks[i],
                            {8, areas[i]->height() - 28, areas[i]->width() - 16, 20});
        m_tracks[i]->SetFilterGraph(&m_engines[i]->Graph());
    }
    // m_sources needs its panel before the player, which is given m_sources, is made.
    m_sources.SetPanel(playlistPanel());
    analysis::TAnalysisServiceOptions analyses;
    analyses.cacheFile = analysis::standardCacheFile(QStringLiteral("tuval"));
    m_analyses = std::make_unique<analysis::TAnalysisService>(std::move(analyses));
    m_player =
        std::make_unique<player::TPlayer>(std::move(decks), m_sources, playerServices(), this);
}

void TMain::buildCommandPanel() {
    PanelCommand = named(new QWidget(this), "PanelCommand");
    QPalette black = PanelCommand->palette();
    black.setColor(QPalette::Window, Qt::black);
    PanelCommand->setPalette(black);
    PanelCommand->setAutoFillBackground(true);
    btEquaAudio = button(PanelCommand, "btEquaAudio", QStringLiteral("Equalizer"),
                         QStringLiteral("Parametrage de l'Equalizer Audio"), {12, 150, 124, 36});
    btCompresseurAudio =
        button(PanelCommand, "btCompresseurAudio", QStringLiteral("Compresseur"),
               QStringLiteral("Parametrage du Compresseur Audio"), {147, 150, 124, 36});
    btQuitte = button(PanelCommand, "btQuitte", QStringLiteral("Quitter"),
                      QStringLiteral("Quitter"), {191, 196, 80, 40});
    btNiveauAuto = button(PanelCommand, "btNiveauAuto", QStringLiteral("Niveau auto"),
                          QStringLiteral("Chaque titre au même niveau sonore"), {12, 196, 124, 40});
    btNiveauAuto->setCheckable(true);
    btNiveauAuto->setChecked(m_player->Loudness().enabled);
    connect(btNiveauAuto, &QPushButton::toggled, this, &TMain::btNiveauAutoChange);
    connect(btQuitte, &QPushButton::clicked, this, &TMain::btQuitteClick);
    connect(btEquaAudio, &QPushButton::clicked, this, &TMain::btEquaAudioClick);
    connect(btCompresseurAudio, &QPushButton::clicked, this, &TMain::btCompresseurAudioClick);
}

void TMain::buildMusicPages() {
    pgMusic = named(new QTabWidget(this), "pgMusic");
    pgMusic->setTabPosition(QTabWidget::East);
    pgMusic->setFocusPolicy(Qt::NoFocus);

    tabNavigation = named(new QWidget, "tabNavigation");
    buildNavigationTab();
    pgMusic->addTab(tabNavigation, QStringLiteral("Navigation"));

    buildIndexationTab();

    pgMusic->setCurrentWidget(tabNavigation);
}

// The two bands follow the window's edges; everything else keeps its design place.
void TMain::alignControls() {
    const BandGeometry bands = alignBands(size());
    PanelCommand->setGeometry(bands.commandPanel);
    pgMusic->setGeometry(bands.musicPages);
    // The quit button is anchored 12 px from the panel's bottom-right corner; for a 280x240 panel
    // and an 80x40 button it lands at (188, 188).
    btQuitte->move(bands.commandPanel.width() - btQuitte->width() - 12,
                   bands.commandPanel.height() - btQuitte->height() - 12);
    // raise puts edTime above its siblings after the bands have moved.
    edTime->raise();
}

void TMain::FormCreate() {
    player::Journal().WriteLine("Form Create", player::JournalLevel::Begin);
    // Drags start only past the platform's drag threshold: Qt's views and sliders do so.
    m_confirmClose = false;
    readEqualizerBands();
    hookIndexGrid();
    // Graphs inactive, positions 0, no cross-fade.
    m_player->Reset();
    // Qt widgets are double-buffered already.
    createVisualImages();
    applyEqualizerBands();
    setVisualModeSpectrum();
}

void TMain::FormShow() {
    m_confirmClose = true;
    loadSettings();
    restoreDefaultRoot();
    recomputeFadeInterval();
    listCurrentFolder();
    FormResize();
    placePlaylistHidden();
    startClock();
    startAutosave();
    resumeSession();
}

void TMain::FormResize() {
    player::Journal().WriteLine("Resize Form : Main", player::JournalLevel::Info);
    layOutNavigation();
}

bool TMain::FormCloseQuery() {
    // No question is asked before the first show or once a shutdown has confirmed the quit.
    if (!m_confirmClose || m_quitConfirmed)
        return true;
    // A shutdown that arrives while the question is open answers it.
    return m_dialogs.confirm(this, QStringLiteral("Désirez-vous quitter?")) || m_quitConfirmed;
}

void TMain::QuitConfirmed() {
    // It runs only once; further shutdown requests, or ones after the close, do nothing.
    if (m_closed || m_quitConfirmed)
        return;
    m_quitConfirmed = true;
    // A box open in a nested event loop returns first; the close runs once it has.
    if (QWidget* box = QApplication::activeModalWidget())
        box->close();
    // Queued, so close runs from the event loop after the modal box's own loop has returned.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMain::FormClose() {
    // Settings are saved after the session and the player have closed, and writing is finished
    // last, after that final save.
    writeEqualizerBands();
    stopClock();
    closeSession();
    m_player->Close();
    saveSettings();
    finishSettingsWriting();
    player::Journal().WriteLine("Form Close", player::JournalLevel::End);
}

void TMain::FormDestroy() {
    freeVisualImages();
}

// Modifiers are ignored; any key other than F1, F3 and F9 returns false and reaches the focused
// control.
bool TMain::FormKeyDown(int key, Qt::KeyboardModifiers) {
    switch (key) {
    case Qt::Key_F1:
        m_dialogs.about(this);
        return true;
    case Qt::Key_F3:
        btFindPlAudioClick();
        return true;
    case Qt::Key_F9:
        FormResize();
        return true;
    default:
        return false;
    }
}

void TMain::btQuitteClick() {
    close();
}

void TMain::bringToFront() {
    if (isMinimized()) {
        // Clears only the minimized bit and keeps the other state bits.
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        show();
    } else {
        raise();
        activateWindow();
    }
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // Keys meant for other windows, such as dialogs, pass through untouched.
    if (static_cast<QWidget*>(watched)->window() != this)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    bool handled = false;
    // handled stays false unless FormKeyDown returns true inside the guard.
    base::guarded("TMain::FormKeyDown",
                  [&] { handled = FormKeyDown(key->key(), key->modifiers()); });
    return handled;
}

void TMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events from the window system, such as a restore, skip FormShow; only a show the
    // program asks for runs it.
    if (!event->spontaneous())
        FormShow();
}

void TMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bands are placed before FormResize lays out the navigation inside them.
    alignControls();
    FormResize();
}

void TMain::closeEvent(QCloseEvent* event) {
    // After the first accepted close, further close events are accepted without asking or saving
    // again.
    if (m_closed) {
        event->accept();
        return;
    }
    bool close = false;
    base::guarded("TMain::FormCloseQuery", [&] { close = FormCloseQuery(); });
    if (!close) {
        event->ignore();
        return;
    }
    // Set before the saving, so a close event arriving during FormClose is accepted straight away.
    m_closed = true;
    saveSettings();
    FormClose();
    event->accept();
    // Emitted only after FormClose has finished.
    emit closed();
}

} // namespace app
