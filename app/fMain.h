#pragma once

#include "analysis/AnalysisService.h"
#include "app/NavigationDialogs.h"
#include "app/ObjectStorage.h"
#include "app/SettingsPlace.h"
#include "dsp/dspEqualizerBands.h"
#include "dsp/dspTypes.h"
#include "library/AudioPlaylist.h"
#include "library/FileList.h"
#include "library/PlaylistSlide.h"
#include "player/DeckPort.h"
#include "player/Player.h"
#include "player/TitleSources.h"
#include "tap/visBuffer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPainter;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class QTreeView;

namespace library {
class TColumnRowsModel;
class TFolderTreeModel;
} // namespace library

namespace widgets {
class TLCDLabel;
}

namespace library {
class TAlpha;
class TData;
class TDurableWriter;
struct TIndexEntry;
} // namespace library

namespace player {
class TDeckEngine;
class TPlayerSession;
} // namespace player

namespace app {

struct TIndexDialogs;
struct TIndexTab;
class TDeckVisualPanel;
class TPaintBox;
class TDSTrackBar;
class TSettingsAutosave;

// The questions and boxes the main window puts to the operator. Tests answer them without
// a modal loop.
// The boxes a deck shows: a load the operator started waits for OK; one the automatic
// sequence started does not stop it.
struct TDeckDialogs {
    std::function<void(QWidget* parent, const QString& message)> alert;
    std::function<void(QWidget* parent, const QString& message)> notice;

    static TDeckDialogs standard();
};

struct TMainDialogs {
    // Yes/No question with the question-mark icon; true for Yes.
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    std::function<void(QWidget* parent)> about;

    static TMainDialogs standard();
};

// The main window: both decks in the upper band with the mixing controls between them, the
// command panel at the right, the music pages at the bottom. It composes the controls and
// forwards their events; the work lives in the objects it owns. Its components carry their
// names as object names. UI thread only.
class TMain : public QWidget {
    Q_OBJECT
public:
    explicit TMain(TMainDialogs dialogs = TMainDialogs::standard(), QWidget* parent = nullptr,
                   TSettingsPlace settings = TSettingsPlace::standard());
    ~TMain() override;

    // False until the window is first shown; then closing asks the operator.
    bool ConfirmClose() const { return m_confirmClose; }

    // A second copy of the program asked this one to come forward.
    void bringToFront();

    void FormCreate();
    void FormShow();
    void FormResize();
    bool FormCloseQuery();
    // Closes as a quit the operator confirmed would, without the question: the system is
    // shutting down. Works from inside an open box too (the box is closed first).
    void QuitConfirmed();
    void FormClose();
    void FormDestroy();
    // Keys seen before the focused control; true when the key was handled here.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void btQuitteClick();
    void btFindPlAudioClick();

    // Settings and the processors' dialogs.
    void btEquaAudioClick();
    void btCompresseurAudioClick();
    // The saved equaliser slider positions, shared with the equaliser dialog.
    dsp::TEqBands& EqBands() { return m_eqBands; }
    // The dialogs the command panel's buttons show (they are made after this window).
    void SetProcessorWindows(QWidget* equalizer, QWidget* compressor);
    // The night's session file, brought back at the first show and kept until the close; the
    // program gives it, a window made without one keeps none. Before the window is shown.
    void KeepSession(const QString& file) { m_sessionFile = file; }

    // Indexation tab (fMainIndex.cpp). The data module and the keyboard are made after the
    // window; attachIndex binds them to the tab.
    void attachIndex(library::TData& data, library::TAlpha& alpha);
    void ListMusicTitleClick(int column);
    void ListMusicMouseWheel(int angleDelta);
    void ListMusicCtrlDelete();
    void btAddBasePlClick();
    void btScanSubDirClick();
    void DBNavigatorFirst();
    void DBNavigatorPrior();
    void DBNavigatorNext();
    void DBNavigatorLast();
    void DBNavigatorDelete();
    void tabIndexationShow();
    void tabNavigationShow();
    bool IndexationActive() const;
    // "Path" + "Fichier" of the index's current row, empty when the grid has none: what a
    // deck load button takes while the Indexation tab is active.
    QString IndexCurrentFile() const;
    TIndexDialogs& IndexDialogs();

    // The player the window shows and drives: both decks, the mixing and the sequence.
    player::TPlayer& Player() { return *m_player; }
    // The titles' measures the player reads.
    analysis::TAnalysisService& Analyses() { return *m_analyses; }

    // Deck counters and the wall clock (fMainDisplays.cpp). The counters follow the player's
    // position ticks.
    void TrackP1Timer(QObject* Sender, std::uint32_t CurrentPos, std::uint32_t StopPos);
    void TrackP2Timer(QObject* Sender, std::uint32_t CurrentPos, std::uint32_t StopPos);
    void TimerTimeTimer();
    // The position in ms of the deck's last tick, as the player keeps it.
    std::uint32_t LastPosition(int deck) const { return m_player->LastPosition(deck); }

    // Deck 1 or 2: its engine (the visual panel, the processors and the position slider bind
    // to it), and its position slider bound to the engine's graph.
    player::TDeckEngine& Deck(int number) {
        return *m_engines.at(static_cast<std::size_t>(number - 1));
    }
    TDSTrackBar& Track(int number) { return *m_tracks.at(static_cast<std::size_t>(number - 1)); }

    // Deck visual panels (fMainVisual.cpp).
    void pbVisualP1Paint(QObject* Sender, QPainter& Canvas);
    void pbVisualP2Paint(QObject* Sender, QPainter& Canvas);
    void pbVisualClick(QObject* Sender);
    void None1Click(QObject* Sender);
    void VisualPopupPopup(QObject* Sender);
    void Piste1FilterVisualData(QObject* Sender, const void* Buffer, std::uint32_t Size,
                                dsp::PDSStream Stream);
    void Piste2FilterVisualData(QObject* Sender, const void* Buffer, std::uint32_t Size,
                                dsp::PDSStream Stream);
    void Piste1SpectrumSpectrumData(const void* Sender, tap::PVisualBuffer Data, std::int32_t MinY,
                                    std::int32_t MaxY, std::int32_t NumSamples,
                                    std::int32_t Channels);
    void Piste2SpectrumSpectrumData(const void* Sender, tap::PVisualBuffer Data, std::int32_t MinY,
                                    std::int32_t MaxY, std::int32_t NumSamples,
                                    std::int32_t Channels);
    void Piste1WaveformWaveformData(const void* Sender, tap::PVisualBuffer Data, std::int32_t MinY,
                                    std::int32_t MaxY, std::int32_t NumSamples,
                                    std::int32_t Channels);
    void Piste2WaveformWaveformData(const void* Sender, tap::PVisualBuffer Data, std::int32_t MinY,
                                    std::int32_t MaxY, std::int32_t NumSamples,
                                    std::int32_t Channels);
    // A completed pause (event 14) of the deck: its panel goes black. The first thing the
    // deck's graph-event handler does.
    void BlankVisualPanel(int deck);
    std::uint8_t VisualMode() const { return m_visualMode; }
    TDeckVisualPanel& VisualPanel(int deck);

    // Folder browser, file list and audio playlist (fMainNavigation.cpp). The decks and the
    // sequencer take titles through the two models and the slide calls.
    library::TAudioPlaylist& AudioPlaylist() { return m_playlist; }
    library::TFileList& FileList() { return m_fileList; }
    bool PlaylistShown() const;
    void StartMonte();
    void StopMonte();
    void StartDescendre();
    TNavigationDialogs& NavigationDialogs() { return m_navigationDialogs; }
    void cbDirChange();
    void cbDirCustomButtons0Click();
    void lbDossierChange();
    void lbDossierClick();
    void btRandomTitreClick();
    void ChargementPiste11Click();
    void ChargementPiste21Click();
    void btShowPlAudioClick();
    void btUpTitreClick();
    void btDnTitreClick();
    void btPlAudioAddClick();
    void btPlAudioSuppClick();
    void btClearPlAudioClick();
    void btOpenPlAudioClick();
    void btSavePlAudioClick();
    void MonteTimer();
    void descendreTimer();
    // What the folder button and a click on the folder do: the folder becomes the browser's
    // root and the file list lists it.
    void ListFolder(const QString& folder);
    // What the open button does with the file chosen: appends the playlist file's entries.
    void OpenPlaylistFile(const QString& file);
    // Appends one title to the end of the playlist, with its duration.
    void QueueTitle(const QString& path);

    // Deck controls, transport, volume, the loads and the mixing controls (fMainDecks.cpp),
    // forwarded to the player.
    player::TDeckController& DeckControl(int deck);
    player::TSequencer& Sequencer();
    TDeckDialogs& DeckDialogs() { return m_deckDialogs; }
    base::TResult<> LoadDeck(int deck, const QString& path);
    void RewindDeck(int deck);
    void btPlayP1Click();
    void btPlayP2Click();
    void btPauseP1Click();
    void btPauseP2Click();
    void btStopP1Click();
    void btStopP2Click();
    void btLoadP1Click();
    void btLoadP2Click();
    void VolumeP1Change();
    void VolumeP2Change();
    // The decks' graph events as the player raises them.
    void Piste1DSEvent(player::TDeckEvent Event);
    void Piste2DSEvent(player::TDeckEvent Event);
    void btAutoMixChange();
    void edTimeMixChange();
    void btMixClick();
    // Loudness matching on or off for the titles that start from now on.
    void btNiveauAutoChange();

signals:
    // The window has closed after FormClose: the program ends.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUpperBand();
    // Indexation tab (fMainIndex.cpp).
    void buildIndexationTab();
    void showIndexCurrentRow(int position);
    std::vector<int> selectedIndexRows() const;
    // Appends the entries to the audio playlist and slides it into view.
    void AppendIndexEntriesToPlaylist(const std::vector<library::TIndexEntry>& entries);
    struct TIndexTabDeleter {
        void operator()(TIndexTab* tab) const;
    };
    std::unique_ptr<TIndexTab, TIndexTabDeleter> m_index;
    void buildDeckEngines();
    void buildCommandPanel();
    void buildMusicPages();
    void buildVisualPanels();
    void buildProcessorComponents();
    void alignControls();
    void layOutNavigation();
    void buildNavigationTab();
    void syncSlideTimers();
    void movePlaylist();
    void placePlaylistHidden();
    // An empty stored folder text stands for the default root.
    void restoreDefaultRoot();
    // Loads a deck from the playlist head or the selected file-list row (deck controller).
    void loadDeckFromFileList(int deck);

    // Steps of the window's life whose work belongs to the settings, decks, mixing,
    // browser, index and visual panels.
    void loadSettings();
    void saveSettings();
    void readEqualizerBands();
    void applyEqualizerBands();
    void writeEqualizerBands();
    void buildSettingsWriting();
    void submitStore(const QByteArray& bytes);
    void submitBands(const dsp::TEqBands& bands);
    void startAutosave();
    void finishSettingsWriting();
    // The night's session: brought back at the window's first show, kept until its close.
    void resumeSession();
    void closeSession();
    void hookIndexGrid();
    void createVisualImages();
    void freeVisualImages();
    void setVisualModeSpectrum();
    void recomputeFadeInterval();
    void listCurrentFolder();

    TMainDialogs m_dialogs;
    bool m_confirmClose = false;
    bool m_quitConfirmed = false;
    bool m_closed = false;

    TSettingsPlace m_settingsPlace;
    TObjectStorage BDR;
    dsp::TEqBands m_eqBands{};
    // Settings files are written on this worker; the autosave hands changes to it.
    std::unique_ptr<library::TDurableWriter> m_writer;
    std::unique_ptr<TSettingsAutosave> m_autosave;
    QStringList m_failingFiles; // files whose last write failed, journalled once
    QPointer<QWidget> m_equalizerWindow;
    QPointer<QWidget> m_compressorWindow;

    // Both decks' engines (Piste1, Piste2), which the player owns, and their position sliders
    // (TrackP1, TrackP2, children of the deck areas).
    std::array<player::TDeckEngine*, 2> m_engines{};
    std::array<TDSTrackBar*, 2> m_tracks{};

    // Components, children of this window.
    QLabel* m_deck1 = nullptr;
    QLabel* m_deck2 = nullptr;
    QSlider* VolumeP1 = nullptr;
    QSlider* VolumeP2 = nullptr;
    QPushButton* btAutoMix = nullptr;
    QPushButton* btRandomTitre = nullptr;
    QSpinBox* edTimeMix = nullptr;
    QPushButton* btMix = nullptr;
    QWidget* PanelCommand = nullptr;
    QPushButton* btEquaAudio = nullptr;
    QPushButton* btCompresseurAudio = nullptr;
    QPushButton* btQuitte = nullptr;
    QPushButton* btNiveauAuto = nullptr;
    QTabWidget* pgMusic = nullptr;
    QWidget* tabNavigation = nullptr;
    QLineEdit* cbDir = nullptr;
    QToolButton* cbDirButton = nullptr;
    QTreeView* lbDossier = nullptr;
    QTreeView* lbFiles = nullptr;
    QMenu* popPlAudio = nullptr;
    QTreeView* lbPlAudio = nullptr;
    QPushButton* btShowPlAudio = nullptr;
    QPushButton* btUpTitre = nullptr;
    QPushButton* btDnTitre = nullptr;
    QPushButton* btPlAudioAdd = nullptr;
    QPushButton* btPlAudioSupp = nullptr;
    QPushButton* btClearPlAudio = nullptr;
    QPushButton* btOpenPlAudio = nullptr;
    QPushButton* btSavePlAudio = nullptr;
    QTimer* Monte = nullptr;
    QTimer* descendre = nullptr;
    QWidget* tabIndexation = nullptr;
    QTableView* ListMusic = nullptr;
    QPushButton* btFindPlAudio = nullptr;

    // Deck counters and the wall clock (fMainDisplays.cpp).
    void buildDisplays();
    void startClock();
    void stopClock();
    bool m_clockStopped = false;
    widgets::TLCDLabel* edTime = nullptr;
    widgets::TLCDLabel* lcdPiste1 = nullptr;
    widgets::TLCDLabel* lcdPiste2 = nullptr;
    widgets::TLCDLabel* LCDLabel1 = nullptr;
    widgets::TLCDLabel* LCDLabel2 = nullptr;
    QTimer* TimerTime = nullptr;

    // Deck visual panels: one mode for both, a black bitmap, a panel per deck.
    std::uint8_t m_visualMode = 1;
    QImage BlankBitmap;
    std::array<std::unique_ptr<TDeckVisualPanel>, 2> m_visualPanels;
    TPaintBox* pbVisualP1 = nullptr;
    TPaintBox* pbVisualP2 = nullptr;
    QMenu* VisualPopup = nullptr;
    QAction* None1 = nullptr;
    QAction* Spectrum1 = nullptr;
    QAction* Waveform1 = nullptr;

    // The navigation's state. The item models listen to the rows above them and so are
    // destroyed first.
    TNavigationDialogs m_navigationDialogs;
    library::TAudioPlaylist m_playlist;
    library::TFileList m_fileList;
    library::TPlaylistSlide m_slide;
    library::TFolderTreeModel* m_folderTree = nullptr;
    std::unique_ptr<library::TColumnRowsModel> m_playlistModel;
    std::unique_ptr<library::TColumnRowsModel> m_fileListModel;

    // Deck panels, transport, volume, the loads and the mixing controls (fMainDecks.cpp).
    struct TDeckPanel;
    struct TDeckPanels;
    struct TDeckPanelsDeleter {
        void operator()(TDeckPanels* panels) const;
    };
    player::TPlayerServices playerServices();
    player::TPlaylistPanel playlistPanel();
    void buildDecks();
    TDeckPanel& DeckPanel(int deck);
    void loadDeckFromPages(int deck);
    // The Indexation tab's load: the music index's current row (fMainIndex.cpp).
    void loadDeckFromIndexRow(int deck);
    TDeckDialogs m_deckDialogs = TDeckDialogs::standard();
    std::unique_ptr<TDeckPanels, TDeckPanelsDeleter> m_deckPanels;

    // Measures the titles the player loads, on a worker at low priority; the player reads it
    // and is destroyed first.
    std::unique_ptr<analysis::TAnalysisService> m_analyses;
    // The player over the engines and the lists above; destroyed before them.
    player::TListSources m_sources{m_playlist, m_fileList};
    std::unique_ptr<player::TPlayer> m_player;
    QString m_sessionFile;
    // Listens to the player and the lists above; destroyed first.
    std::unique_ptr<player::TPlayerSession> m_session;
};

} // namespace app
