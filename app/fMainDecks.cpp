// The main window's decks: their controls, transport and volume handlers, the loads from the
// music pages, and the mixing controls with the cross-fade and the automatic sequence.
#include "app/DSTrackBar.h"
#include "app/DeckDisplays.h"
#include "app/fMain.h"
#include "library/AudioPlaylist.h"
#include "library/FileList.h"
#include "player/DeckController.h"
#include "player/DeckEngine.h"
#include "player/FadeTimer.h"
#include "player/Sequencer.h"
#include "widgets/LCD_Lab.h"

#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <memory>

namespace app {
namespace {

constexpr int kButtonSize = 45;

// The VBR lamp: dark when off; when on it flashes red once per second.
class TLamp final : public QWidget {
public:
    explicit TLamp(QWidget* parent)
        : QWidget(parent) {
        m_flash.setInterval(500);
        QObject::connect(&m_flash, &QTimer::timeout, this, [this] {
            m_lit = !m_lit;
            update();
        });
    }
    bool On() const { return m_on; }
    bool Lit() const { return m_on && m_lit; }
    void SetOn(bool on) {
        if (on == m_on)
            return;
        m_on = on;
        m_lit = on;
        on ? m_flash.start() : m_flash.stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(20, 20, 20));
        painter.setBrush(Lit() ? QColor(255, 40, 30) : QColor(70, 20, 20));
        painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }

private:
    QTimer m_flash;
    bool m_on = false;
    bool m_lit = false;
};

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry,
              int pixelSize = 12, bool bold = false) {
    auto* control = new QLabel(text, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    QFont font = control->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    control->setFont(font);
    return control;
}

QPushButton* deckButton(QWidget* parent, const QString& name, const QString& caption,
                        const QString& hint, int left, int top) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, top, kButtonSize, kButtonSize);
    QFont font = button->font();
    font.setPixelSize(20);
    button->setFont(font);
    return button;
}

// A deck's labels, lamp, counter, sliders and last position, as its controller fills them.
class TDeckView final : public player::IDeckView {
public:
    TDeckView(TMain& window, int deck)
        : m_window(window)
        , m_deck(deck) {}

    QLabel* fileName = nullptr;
    QLabel* titre = nullptr;
    QLabel* interprete = nullptr;
    QLabel* rate = nullptr;
    TLamp* lamp = nullptr;
    QSlider* volume = nullptr;
    QLabel* volumeText = nullptr;
    widgets::TLCDLabel* counter = nullptr;
    TDSTrackBar* track = nullptr;

    void ShowLoaded(const QString& path) override {
        fileName->setText(path);
        fileName->setToolTip(path);
        titre->clear();
        interprete->clear();
        rate->clear();
    }
    void ShowTitle(const QString& title, const QString& artist) override {
        titre->setText(title);
        interprete->setText(artist);
    }
    void ShowRate(const QString& text) override { rate->setText(text); }
    void ShowDuration(std::uint32_t ms) override {
        counter->SetCaption(MsToTimeText(static_cast<std::int32_t>(ms)));
    }
    void SetVbrLamp(bool on) override { lamp->SetOn(on); }
    void ShowVolume(double value) override {
        const QSignalBlocker quiet(volume);
        volume->setValue(static_cast<int>(value * 2.0));
        showVolumeText(value);
    }
    void ResetPosition() override {
        track->setValue(0);
        m_window.SetLastPosition(m_deck, 0);
    }
    void showVolumeText(double value) {
        volumeText->setText(QStringLiteral("%1%").arg(static_cast<int>(value / 100.0)));
    }

private:
    TMain& m_window;
    int m_deck;
};

// The playlist and the file list of the Navigation tab.
class TWindowSources final : public player::ITitleSources {
public:
    TWindowSources(TMain& window, QTreeView*& files)
        : m_window(window)
        , m_files(files) {}

    int PlaylistCount() const override { return m_window.AudioPlaylist().Count(); }
    QString PlaylistHead() const override { return m_window.AudioPlaylist().HeadPath(); }
    void RemovePlaylistHead() override { m_window.AudioPlaylist().RemoveHead(); }
    bool PlaylistShown() const override { return m_window.PlaylistShown(); }
    void StartSlideDown() override { m_window.StartDescendre(); }
    void SetSlideUp(bool running) override {
        running ? m_window.StartMonte() : m_window.StopMonte();
    }
    int FileCount() const override { return m_window.FileList().Count(); }
    QString FilePath(int row) const override { return m_window.FileList().FullPath(row); }
    void MarkPlayed(int row) override { m_window.FileList().MarkPlayed(row); }
    int SelectedFile() const override {
        const QItemSelectionModel* selection = m_files ? m_files->selectionModel() : nullptr;
        if (selection == nullptr)
            return -1;
        const QModelIndexList rows = selection->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    int NextFileIndex() const override { return m_window.FileList().NextFileIndex(); }
    void SetNextFileIndex(int row) override { m_window.FileList().SetNextFileIndex(row); }

private:
    TMain& m_window;
    QTreeView*& m_files;
};

// What differs between the decks on the window: names and hints.
struct DeckNames {
    const char* suffix; // "P1"
    const char* number; // "1"
};

} // namespace

TDeckDialogs TDeckDialogs::standard() {
    return {
        [](QWidget* parent, const QString& message) {
            QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), message);
        },
        // One box for the whole night: a later message replaces the text.
        [box = std::make_shared<QPointer<QMessageBox>>()](QWidget* parent, const QString& message) {
            if (box->isNull()) {
                *box =
                    new QMessageBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                                    message, QMessageBox::Ok, parent);
                (*box)->setModal(false);
                (*box)->setAttribute(Qt::WA_DeleteOnClose);
            }
            (*box)->setText(message);
            (*box)->show();
        },
    };
}

// The decks' parts, built once per window.
struct TMain::TDeckParts {
    TDeckParts(TMain& window, QTreeView*& files)
        : sources(window, files)
        , views{TDeckView(window, 1), TDeckView(window, 2)} {}

    TWindowSources sources;
    std::array<TDeckView, 2> views;
    std::array<std::unique_ptr<player::TDeckController>, 2> controllers;
    std::unique_ptr<player::TFadeTimer> fadTo;
    std::unique_ptr<player::TSequencer> sequencer;
};

void TMain::TDeckPartsDeleter::operator()(TDeckParts* parts) const {
    delete parts;
}

void TMain::buildDecks() {
    m_deckParts.reset(new TDeckParts(*this, lbFiles));
    TDeckParts& parts = *m_deckParts;
    const DeckNames names[] = {{"P1", "1"}, {"P2", "2"}};
    QLabel* areas[] = {m_deck1, m_deck2};
    QSlider* volumes[] = {VolumeP1, VolumeP2};
    widgets::TLCDLabel* counters[] = {lcdPiste1, lcdPiste2};
    TDSTrackBar* tracks[] = {&Track(1), &Track(2)};
    void (TMain::*handlers[2][5])() = {
        {&TMain::btPlayP1Click, &TMain::btPauseP1Click, &TMain::btStopP1Click,
         &TMain::btLoadP1Click, &TMain::VolumeP1Change},
        {&TMain::btPlayP2Click, &TMain::btPauseP2Click, &TMain::btStopP2Click,
         &TMain::btLoadP2Click, &TMain::VolumeP2Change},
    };
    for (int i = 0; i < 2; ++i) {
        const QString suffix = QString::fromLatin1(names[i].suffix);
        const QString piste = QStringLiteral(" Piste %1").arg(QLatin1String(names[i].number));
        QWidget* area = areas[i];
        TDeckView& view = parts.views[static_cast<std::size_t>(i)];
        const auto name = [&](const char* stem) {
            return QString::fromLatin1(stem) + suffix;
        };
        const auto numbered = [&](const char* stem) {
            return QString::fromLatin1(stem) + QLatin1String(names[i].number);
        };

        // Below the visual panel and the counter: file, title, artist and rate, then the
        // transport buttons above the position slider.
        view.fileName = label(area, "", {}, {8, 88, 222, 16}, 11, true);
        view.fileName->setObjectName(numbered("lbFileNamePlAudio"));
        view.lamp = new TLamp(area);
        view.lamp->setObjectName(numbered("ledPlay"));
        view.lamp->setGeometry(236, 88, 16, 16);
        label(area, "", QStringLiteral("Titre"), {8, 106, 62, 16}, 11);
        view.titre = label(area, "", {}, {70, 106, 182, 16}, 13, true);
        view.titre->setObjectName(name("lbTitre"));
        label(area, "", QStringLiteral("Interprète"), {8, 124, 62, 16}, 11);
        view.interprete = label(area, "", {}, {70, 124, 106, 16}, 12);
        view.interprete->setObjectName(name("lbInterprete"));
        view.rate = label(area, "", {}, {176, 124, 78, 16}, 11);
        view.rate->setObjectName(name("lbRate"));
        view.rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

        const struct {
            const char* stem;
            QString caption;
            const char* hint;
        } buttons[] = {{"btPlay", QStringLiteral("▶"), "Lecture"},
                       {"btPause", QStringLiteral("❚❚"), "Pause"},
                       {"btStop", QStringLiteral("■"), "Stop"},
                       {"btLoad", QStringLiteral("⏏"), "Chargement"}};
        for (int b = 0; b < 4; ++b) {
            QPushButton* button =
                deckButton(area, name(buttons[b].stem), buttons[b].caption,
                           QString::fromLatin1(buttons[b].hint) + piste, 8 + b * 52, 148);
            connect(button, &QPushButton::clicked, this, handlers[i][b]);
        }

        QSlider* volume = volumes[i];
        volume->setRange(10000, 20000); // half steps of 5000..10000
        volume->setValue(20000);
        volume->setSingleStep(1);
        volume->setPageStep(1000);
        volume->setTickPosition(QSlider::TicksBothSides);
        volume->setTickInterval(1000);
        volume->setFixedHeight(166);
        view.volume = volume;
        view.volumeText = label(this, "", {}, {volume->x() - 10, 182, 44, 14}, 11);
        view.volumeText->setObjectName(name("Volume") + QStringLiteral("Text"));
        view.volumeText->setAlignment(Qt::AlignCenter);
        view.showVolumeText(10000);
        connect(volume, &QSlider::valueChanged, this, handlers[i][4]);
        view.counter = counters[i];
        view.track = tracks[i];

        player::TDeckServices services = player::TDeckServices::standard();
        services.confirm = [this](const QString& q) {
            return m_dialogs.confirm(this, q);
        };
        services.alert = [this](const QString& m) {
            m_deckDialogs.alert(this, m);
        };
        services.notice = [this](const QString& m) {
            m_deckDialogs.notice(this, m);
        };
        services.busyCursor = [](bool busy) {
            busy ? QApplication::setOverrideCursor(Qt::WaitCursor)
                 : QApplication::restoreOverrideCursor();
        };
        parts.controllers[static_cast<std::size_t>(i)] = std::make_unique<player::TDeckController>(
            player::TDeckTexts::ForDeck(i + 1), Deck(i + 1), view, std::move(services));
    }
    Deck(1).SetEventHandler([this](player::TDeckEvent event, const player::TGraphResult& error) {
        Piste1DSEvent(event, error);
    });
    Deck(2).SetEventHandler([this](player::TDeckEvent event, const player::TGraphResult& error) {
        Piste2DSEvent(event, error);
    });

    parts.fadTo = std::make_unique<player::TFadeTimer>([this] { FadToTimer(); }, this);
    player::TSequencerServices services;
    services.journal = [](const std::string& text, player::JournalLevel level) {
        player::Journal().WriteLine(text, level);
    };
    services.fileExists = [](const QString& path) {
        return QFileInfo(path).isFile();
    };
    services.autoMix = [this] {
        return btAutoMix->isChecked();
    };
    services.mixTime = [this] {
        return edTimeMix->value();
    };
    services.lastPosition = [this](int deck) {
        return LastPosition(deck);
    };
    parts.sequencer = std::make_unique<player::TSequencer>(
        *parts.controllers[0], *parts.controllers[1], parts.sources, *parts.fadTo, services);

    btAutoMix->setText(QStringLiteral("Man."));
    btAutoMix->setToolTip(QStringLiteral("Mode automatique"));
    connect(btAutoMix, &QPushButton::toggled, this, &TMain::btAutoMixChange);
    edTimeMix->setSuffix(QStringLiteral("s"));
    connect(edTimeMix, &QSpinBox::valueChanged, this, &TMain::edTimeMixChange);
    connect(btMix, &QPushButton::clicked, this, &TMain::btMixClick);
}

player::TDeckController& TMain::DeckControl(int deck) {
    return *m_deckParts->controllers.at(static_cast<std::size_t>(deck - 1));
}

player::TSequencer& TMain::Sequencer() {
    return *m_deckParts->sequencer;
}

player::TLoadResult TMain::LoadDeck(int deck, const QString& path) {
    return DeckControl(deck).LoadDeck(path);
}

void TMain::RewindDeck(int deck) {
    DeckControl(deck).RewindDeck();
}

void TMain::btPlayP1Click() {
    DeckControl(1).btPlayClick();
}
void TMain::btPlayP2Click() {
    DeckControl(2).btPlayClick();
}
void TMain::btPauseP1Click() {
    DeckControl(1).btPauseClick();
}
void TMain::btPauseP2Click() {
    DeckControl(2).btPauseClick();
}
void TMain::btStopP1Click() {
    DeckControl(1).btStopClick();
}
void TMain::btStopP2Click() {
    DeckControl(2).btStopClick();
}
void TMain::btLoadP1Click() {
    loadDeckFromPages(1);
}
void TMain::btLoadP2Click() {
    loadDeckFromPages(2);
}
void TMain::VolumeP1Change() {
    DeckControl(1).SetVolumeSlider(VolumeP1->value() / 2.0);
}
void TMain::VolumeP2Change() {
    DeckControl(2).SetVolumeSlider(VolumeP2->value() / 2.0);
}

void TMain::Piste1DSEvent(player::TDeckEvent Event, const player::TGraphResult& EventError) {
    if (Event == player::TDeckEvent::PauseCompleted)
        BlankVisualPanel(1);
    Sequencer().DeckEvent(1, Event, EventError);
}
void TMain::Piste2DSEvent(player::TDeckEvent Event, const player::TGraphResult& EventError) {
    if (Event == player::TDeckEvent::PauseCompleted)
        BlankVisualPanel(2);
    Sequencer().DeckEvent(2, Event, EventError);
}

void TMain::btAutoMixChange() {
    btAutoMix->setText(btAutoMix->isChecked() ? QStringLiteral("Auto") : QStringLiteral("Man."));
}
void TMain::edTimeMixChange() {
    Sequencer().edTimeMixChange();
}
void TMain::btMixClick() {
    Sequencer().btMixClick();
}
void TMain::FadToTimer() {
    Sequencer().FadToTimer();
}
void TMain::AutoHandOver(int deck) {
    Sequencer().AutoHandOver(deck);
}

// The load buttons take their title from the page shown.
void TMain::loadDeckFromPages(int deck) {
    if (pgMusic->currentWidget() == tabIndexation)
        loadDeckFromIndexRow(deck);
    else
        loadDeckFromFileList(deck);
}

void TMain::loadDeckFromFileList(int deck) {
    if (const std::optional<QString> path = player::OperatorTitle(m_deckParts->sources))
        LoadDeck(deck, *path);
}

void TMain::resetCrossfade() {
    Sequencer().Reset();
}

void TMain::recomputeFadeInterval() {
    edTimeMixChange();
}

void TMain::stopFade() {
    m_deckParts->fadTo->Stop();
}

} // namespace app
