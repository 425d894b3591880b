// The main window's decks: their panels, the transport, volume and load buttons, and the
// mixing controls, each forwarding to the player; and the panels following its signals.
#include "app/DSTrackBar.h"
#include "app/DeckDisplays.h"
#include "app/fMain.h"
#include "player/DeckEngine.h"
#include "player/Player.h"
#include "widgets/LCD_Lab.h"

#include <QApplication>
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

// Side of each square transport button in pixels; buildDecks spaces them 52 px apart, which leaves
// 7 px between buttons.
constexpr int kButtonSize = 45;

// The VBR lamp: dark when off; when on it flashes red once per second.
class TLamp final : public QWidget {
public:
    explicit TLamp(QWidget* parent)
        : QWidget(parent) {
        // The timer flips m_lit every 500 ms, so a lamp that is on shows 500 ms lit and 500 ms
        // dark, one full flash per second.
        m_flash.setInterval(500);
        QObject::connect(&m_flash, &QTimer::timeout, this, [this] {
            m_lit = !m_lit;
            update();
        });
    }
    bool On() const { return m_on; }
    // Checking m_on as well means a lamp turned off paints dark even if m_lit was left true when
    // the timer stopped.
    bool Lit() const { return m_on && m_lit; }
    void SetOn(bool on) {
        // Setting the same state again returns early, so repeated calls do not restart the timer
        // or break the flash rhythm.
        if (on == m_on)
            return;
        m_on = on;
        // Turning on starts the lamp lit at once, rather than waiting for the first 500 ms tick.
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
        // The ellipse is inset by 1 px on each side so the antialiased outline is not clipped at
        // the widget's edge.
        painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }

private:
    QTimer m_flash;
    bool m_on = false;
    bool m_lit = false;
};

// Builds a label with its name, text, geometry and font in one call; buildDecks passes an empty
// name and often renames the label afterwards.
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
    // NoFocus keeps a click from taking keyboard focus away from the rest of the window.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, top, kButtonSize, kButtonSize);
    QFont font = button->font();
    font.setPixelSize(20);
    button->setFont(font);
    return button;
}

// What differs between the decks on the window: names and hints.
struct DeckNames {
    // Appended to stems for the object names of buttons and labels, such as btPlay plus P1.
    const char* suffix; // "P1"
    // Appended to stems for the numbered names, such as ledPlay plus 1, and used in the hints as "
    // Piste 1".
    const char* number; // "1"
};

} // namespace

// A deck's labels, lamp, counter and sliders, as the player's signals fill them.
struct TMain::TDeckPanel {
    QLabel* fileName = nullptr;
    QLabel* titre = nullptr;
    QLabel* interprete = nullptr;
    QLabel* rate = nullptr;
    QLabel* gain = nullptr;
    TLamp* lamp = nullptr;
    QSlider* volume = nullptr;
    QLabel* volumeText = nullptr;
    widgets::TLCDLabel* counter = nullptr;
    TDSTrackBar* track = nullptr;

    // The path and its hint; title, artist and rate from the readers. Without them the
    // counter keeps its text, and only an MPEG file moves the lamp.
    void showTitle(const player::TLoadedTitle& loaded) {
        // The position slider goes back to 0 and every text field is cleared before anything is
        // filled, so nothing from the previous title stays on screen when the new one has no info.
        track->setValue(0);
        fileName->setText(loaded.path);
        fileName->setToolTip(loaded.path);
        titre->clear();
        interprete->clear();
        rate->clear();
        gain->clear();
        if (!loaded.info)
            return;
        const player::TTitleInfo& info = *loaded.info;
        // The counter shows the full duration until PositionChanged ticks start replacing it with
        // the time left.
        counter->SetCaption(MsToTimeText(static_cast<std::int32_t>(info.durationMs)));
        rate->setText(info.rate);
        titre->setText(info.title);
        interprete->setText(info.artist);
        // Only MPEG titles change the lamp; for any other kind it keeps whatever state the
        // previous title left.
        if (info.kind == player::TTitleInfo::Kind::Mpeg)
            lamp->SetOn(info.vbr);
    }
    void showGain(double decibels) {
        gain->setText(QString::fromStdString(player::GainText(decibels)));
    }
    void showVolume(double value) {
        // Blocking the slider's signals keeps this update from firing VolumeP1Change or
        // VolumeP2Change, which would send the same value back to the player.
        const QSignalBlocker quiet(volume);
        // Player volume is half the slider value: a player value of 7500 puts the slider at 15000.
        volume->setValue(static_cast<int>(value * 2.0));
        showVolumeText(value);
    }
    void showVolumeText(double value) {
        // The player value divided by 100 and truncated gives the percent: 10000 shows 100%,
        // 7499.5 shows 74%.
        volumeText->setText(QStringLiteral("%1%").arg(static_cast<int>(value / 100.0)));
    }
};

// Index 0 is deck 1 and index 1 is deck 2; DeckPanel converts between the two.
struct TMain::TDeckPanels : std::array<TDeckPanel, 2> {};

void TMain::TDeckPanelsDeleter::operator()(TDeckPanels* panels) const {
    delete panels;
}

TDeckDialogs TDeckDialogs::standard() {
    return {
        [](QWidget* parent, const QString& message) {
            // The plain alert is a modal warning, so the caller waits until it is dismissed.
            QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), message);
        },
        // One box for the whole night: a later message replaces the text.
        [box = std::make_shared<QPointer<QMessageBox>>()](QWidget* parent, const QString& message) {
            // QPointer becomes null once the box closes and deletes itself, so the next notice
            // builds a new box. The shared_ptr lets every copy of this lambda share one pointer.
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

// The window's part of the player's services: its boxes and its cursor.
player::TPlayerServices TMain::playerServices() {
    player::TPlayerServices services = player::TPlayerServices::standard();
    // The player's questions go through the window's general dialogs, while alerts and notices go
    // through m_deckDialogs, which tests can replace.
    services.deck.confirm = [this](const QString& q) {
        return m_dialogs.confirm(this, q);
    };
    services.deck.alert = [this](const QString& m) {
        m_deckDialogs.alert(this, m);
    };
    services.deck.notice = [this](const QString& m) {
        m_deckDialogs.notice(this, m);
    };
    services.analyses = m_analyses.get();
    // Each true must be matched by a false, because Qt stacks override cursors and
    // restoreOverrideCursor removes only one of them.
    services.deck.busyCursor = [](bool busy) {
        busy ? QApplication::setOverrideCursor(Qt::WaitCursor)
             : QApplication::restoreOverrideCursor();
    };
    return services;
}

// What the player's title sources see of the Navigation tab.
player::TPlaylistPanel TMain::playlistPanel() {
    return {
        [this] { return PlaylistShown(); },
        [this] { StartDescendre(); },
        [this](bool running) { running ? StartMonte() : StopMonte(); },
        [this] {
            // Returns -1 when the file list or its selection model is missing, or when nothing is
            // selected. Otherwise it returns the row of the first entry in selectedRows(), which
            // is not always the lowest selected row.
            const QItemSelectionModel* selection = lbFiles ? lbFiles->selectionModel() : nullptr;
            if (selection == nullptr)
                return -1;
            const QModelIndexList rows = selection->selectedRows();
            return rows.isEmpty() ? -1 : rows.first().row();
        },
    };
}

void TMain::buildDecks() {
    m_deckPanels.reset(new TDeckPanels);
    // Entry i of names, areas, volumes, counters and handlers all belong to deck i+1.
    const DeckNames names[] = {{"P1", "1"}, {"P2", "2"}};
    QLabel* areas[] = {m_deck1, m_deck2};
    QSlider* volumes[] = {VolumeP1, VolumeP2};
    widgets::TLCDLabel* counters[] = {lcdPiste1, lcdPiste2};
    // Columns 0 to 3 follow the order of the buttons array below (play, pause, stop, load), and
    // column 4 is the volume handler. Reordering either list changes which handler each button
    // triggers.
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
        TDeckPanel& panel = (*m_deckPanels)[static_cast<std::size_t>(i)];
        const auto name = [&](const char* stem) {
            return QString::fromLatin1(stem) + suffix;
        };
        const auto numbered = [&](const char* stem) {
            return QString::fromLatin1(stem) + QLatin1String(names[i].number);
        };

        // Below the visual panel and the counter: file, title, artist and rate, then the
        // transport buttons above the position slider.
        panel.fileName = label(area, "", {}, {8, 88, 222, 16}, 11, true);
        // The helper was given an empty name, so the real name is set here, as with the labels
        // below.
        panel.fileName->setObjectName(numbered("lbFileNamePlAudio"));
        panel.lamp = new TLamp(area);
        panel.lamp->setObjectName(numbered("ledPlay"));
        panel.lamp->setGeometry(236, 88, 16, 16);
        label(area, "", QStringLiteral("Titre"), {8, 106, 62, 16}, 11);
        panel.titre = label(area, "", {}, {70, 106, 182, 16}, 13, true);
        panel.titre->setObjectName(name("lbTitre"));
        label(area, "", QStringLiteral("Interprète"), {8, 124, 62, 16}, 11);
        panel.interprete = label(area, "", {}, {70, 124, 106, 16}, 12);
        panel.interprete->setObjectName(name("lbInterprete"));
        panel.rate = label(area, "", {}, {176, 124, 78, 16}, 11);
        panel.rate->setObjectName(name("lbRate"));
        panel.rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The gain the title plays at, once it has started.
        panel.gain = label(area, "", {}, {212, 163, 46, 14}, 11);
        panel.gain->setObjectName(name("lbGain"));
        panel.gain->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        panel.gain->setToolTip(QStringLiteral("Gain de niveau du titre"));

        const struct {
            const char* stem;
            QString caption;
            const char* hint;
        } buttons[] = {{"btPlay", QStringLiteral("▶"), "Lecture"},
                       {"btPause", QStringLiteral("❚❚"), "Pause"},
                       {"btStop", QStringLiteral("■"), "Stop"},
                       {"btLoad", QStringLiteral("⏏"), "Chargement"}};
        // The buttons sit at x = 8, 60, 112 and 164 on the deck area, each with a hint such as
        // "Lecture Piste 1".
        for (int b = 0; b < 4; ++b) {
            QPushButton* button =
                deckButton(area, name(buttons[b].stem), buttons[b].caption,
                           QString::fromLatin1(buttons[b].hint) + piste, 8 + b * 52, 148);
            connect(button, &QPushButton::clicked, this, handlers[i][b]);
        }

        QSlider* volume = volumes[i];
        // The slider is divided by 2 before it reaches the player, so 10000 to 20000 maps to
        // player volumes 5000 to 10000. A page step of 1000 is 500 in player units.
        volume->setRange(10000, 20000); // half steps of 5000..10000
        // Set before the valueChanged connection below, so this starting value never reaches the
        // player.
        volume->setValue(20000);
        volume->setSingleStep(1);
        volume->setPageStep(1000);
        volume->setTickPosition(QSlider::TicksBothSides);
        volume->setTickInterval(1000);
        volume->setFixedHeight(166);
        panel.volume = volume;
        // The text is placed on the window, not on the deck area, 10 px left of the slider's x and
        // below it.
        panel.volumeText = label(this, "", {}, {volume->x() - 10, 182, 44, 14}, 11);
        panel.volumeText->setObjectName(name("Volume") + QStringLiteral("Text"));
        panel.volumeText->setAlignment(Qt::AlignCenter);
        // 10000 matches the slider's 20000 divided by 2, so the text reads 100%.
        panel.showVolumeText(10000);
        // From here on, every slider move, including keyboard steps, calls the deck's volume
        // handler.
        connect(volume, &QSlider::valueChanged, this, handlers[i][4]);
        panel.counter = counters[i];
        // Track counts decks from 1, while this loop counts from 0.
        panel.track = &Track(i + 1);
    }

    using player::TPlayer;
    connect(
        m_player.get(), &TPlayer::TitleLoaded, this,
        [this](int deck, const player::TLoadedTitle& title) { DeckPanel(deck).showTitle(title); });
    connect(m_player.get(), &TPlayer::TitleGainApplied, this,
            [this](int deck, double decibels) { DeckPanel(deck).showGain(decibels); });
    connect(m_player.get(), &TPlayer::VolumeChanged, this,
            [this](int deck, double value) { DeckPanel(deck).showVolume(value); });
    connect(m_player.get(), &TPlayer::PositionChanged, this,
            [this](int deck, std::uint32_t position, std::uint32_t duration) {
                (this->*(deck == 1 ? &TMain::TrackP1Timer : &TMain::TrackP2Timer))(
                    m_player.get(), position, duration);
            });
    connect(m_player.get(), &TPlayer::DeckEventRaised, this,
            [this](int deck, player::TDeckEvent event) {
                (this->*(deck == 1 ? &TMain::Piste1DSEvent : &TMain::Piste2DSEvent))(event);
            });
    // A change reported by the player also updates the button's caption, because setChecked emits
    // toggled when the checked state changes and that runs btAutoMixChange.
    connect(m_player.get(), &TPlayer::AutomaticChanged, btAutoMix, &QPushButton::setChecked);
    // setValue emits valueChanged only when the value differs, and then edTimeMixChange passes the
    // value back to the player through SetMixTime.
    connect(m_player.get(), &TPlayer::MixTimeChanged, edTimeMix, &QSpinBox::setValue);

    // The starting caption matches an unchecked button; btAutoMixChange keeps it in step
    // afterwards.
    btAutoMix->setText(QStringLiteral("Man."));
    btAutoMix->setToolTip(QStringLiteral("Mode automatique"));
    connect(btAutoMix, &QPushButton::toggled, this, &TMain::btAutoMixChange);
    edTimeMix->setSuffix(QStringLiteral("s"));
    connect(edTimeMix, &QSpinBox::valueChanged, this, &TMain::edTimeMixChange);
    connect(btMix, &QPushButton::clicked, this, &TMain::btMixClick);
}

TMain::TDeckPanel& TMain::DeckPanel(int deck) {
    // at() throws std::out_of_range for any deck outside 1 and 2, instead of reading past the
    // array.
    return m_deckPanels->at(static_cast<std::size_t>(deck - 1));
}

player::TDeckController& TMain::DeckControl(int deck) {
    return m_player->DeckControl(deck);
}

player::TSequencer& TMain::Sequencer() {
    return m_player->Sequencer();
}

base::TResult<> TMain::LoadDeck(int deck, const QString& path) {
    return m_player->Load(deck, path);
}

void TMain::RewindDeck(int deck) {
    m_player->Rewind(deck);
}

void TMain::btPlayP1Click() {
    m_player->Play(1);
}
void TMain::btPlayP2Click() {
    m_player->Play(2);
}
void TMain::btPauseP1Click() {
    m_player->Pause(1);
}
void TMain::btPauseP2Click() {
    m_player->Pause(2);
}
void TMain::btStopP1Click() {
    m_player->Stop(1);
}
void TMain::btStopP2Click() {
    m_player->Stop(2);
}
void TMain::btLoadP1Click() {
    loadDeckFromPages(1);
}
void TMain::btLoadP2Click() {
    loadDeckFromPages(2);
}
void TMain::VolumeP1Change() {
    // Halved for the same slider-to-player mapping that showVolume reverses.
    m_player->SetVolume(1, VolumeP1->value() / 2.0);
}
void TMain::VolumeP2Change() {
    m_player->SetVolume(2, VolumeP2->value() / 2.0);
}

// A completed pause (event 14) blanks the deck's visual panel before the sequence acts on it.
void TMain::Piste1DSEvent(player::TDeckEvent Event) {
    if (Event == player::TDeckEvent::PauseCompleted)
        BlankVisualPanel(1);
}
void TMain::Piste2DSEvent(player::TDeckEvent Event) {
    if (Event == player::TDeckEvent::PauseCompleted)
        BlankVisualPanel(2);
}

void TMain::btAutoMixChange() {
    // The caption follows the checked state: Auto when checked, Man. when not.
    btAutoMix->setText(btAutoMix->isChecked() ? QStringLiteral("Auto") : QStringLiteral("Man."));
    m_player->SetAutomatic(btAutoMix->isChecked());
}
void TMain::edTimeMixChange() {
    m_player->SetMixTime(edTimeMix->value());
}
void TMain::btMixClick() {
    m_player->Mix();
}
void TMain::btNiveauAutoChange() {
    m_player->SetLoudnessMatching(btNiveauAuto->isChecked());
}

// The load buttons take their title from the page shown.
void TMain::loadDeckFromPages(int deck) {
    // Loads the Indexation grid's current row when that tab is shown; any other page loads from
    // the player's title sources.
    if (pgMusic->currentWidget() == tabIndexation)
        loadDeckFromIndexRow(deck);
    else
        loadDeckFromFileList(deck);
}

void TMain::loadDeckFromFileList(int deck) {
    m_player->LoadFromSources(deck);
}

void TMain::recomputeFadeInterval() {
    // Sends the spin box's current value to the player again through SetMixTime.
    edTimeMixChange();
}

} // namespace app
