// The decks on the main window: controls, a load, the transport, the volume and the mixing
// controls. With TUVAL_SHOT set to a file name, the window is also saved there while deck 1
// plays.

#include "app/fMain.h"
#include "player/DeckController.h"
#include "player/DeckEngine.h"
#include "player/Sequencer.h"
#include "support/EventLoopWait.h"
#include "support/MediaFixtures.h"
#include "widgets/LCD_Lab.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Qt Test runs these cases in declaration order on one shared window, so each case depends on the
// one before it. The loads happen in aLoadShowsTheTitleAndTheTransportPlaysIt,
// stopEndsPausedAtTheStart stops the deck that case started, and the mix case plays deck 1 against
// the deck 2 loaded there.
class MainDecksTest : public QObject {
    Q_OBJECT

private:
    // Holds the two generated WAV titles for the whole run; QTemporaryDir deletes its folder when
    // it is destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<app::TMain> m_main;
    // Collects every message a deck dialog would have shown; the load and transport case expects
    // it to stay empty.
    QStringList m_boxes;

    // Finds a control by its object name. A missing control only logs a warning and returns null,
    // so the failure shows up in the caller's QVERIFY or at the dereference.
    template <typename T>
    T* child(const char* name) {
        T* found = m_main->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr)
            qWarning("no control %s", name);
        return found;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // The titles last 25.9 s and 65.0 s. Loading the first is expected to show 00:00:25, with
        // the fraction dropped.
        QVERIFY(support::writeWav(m_dir.filePath("Premier titre.wav"), 44100, 2, 25.9));
        QVERIFY(support::writeWav(m_dir.filePath("Second titre.wav"), 44100, 2, 65.0));
        // The main-window dialogs answer at once: the first always returns true and the second
        // does nothing, so no case ever blocks on a modal box.
        app::TMainDialogs dialogs{[](QWidget*, const QString&) { return true; },
                                  [](QWidget*) {
                                  }};
        m_main = std::make_unique<app::TMain>(dialogs);
        // Set after construction, so both deck dialogs only append their message to m_boxes.
        m_main->DeckDialogs() = {
            [this](QWidget*, const QString& m) { m_boxes << m; },
            [this](QWidget*, const QString& m) { m_boxes << m; },
        };
        m_main->show();
        // Waits until the window is mapped, so the size checks and mouse clicks act on real
        // geometry.
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    }

    void controlsCarryTheirNamesAndHints() {
        for (const char* deck : {"1", "2"}) {
            const QString n = QString::fromLatin1(deck);
            auto* play = child<QPushButton>(qPrintable("btPlayP" + n));
            QVERIFY(play);
            QCOMPARE(play->size(), QSize(45, 45));
            QCOMPARE(play->toolTip(), "Lecture Piste " + n);
            QCOMPARE(child<QPushButton>(qPrintable("btPauseP" + n))->toolTip(), "Pause Piste " + n);
            QCOMPARE(child<QPushButton>(qPrintable("btStopP" + n))->toolTip(), "Stop Piste " + n);
            QCOMPARE(child<QPushButton>(qPrintable("btLoadP" + n))->toolTip(),
                     "Chargement Piste " + n);
            QVERIFY(child<QLabel>(qPrintable("lbFileNamePlAudio" + n)));
            QVERIFY(child<QLabel>(qPrintable("lbTitreP" + n)));
            QVERIFY(child<QLabel>(qPrintable("lbInterpreteP" + n)));
            QVERIFY(child<QLabel>(qPrintable("lbRateP" + n)));
            QVERIFY(child<QWidget>(qPrintable("ledPlay" + n)));
            QVERIFY(child<QSlider>(qPrintable("VolumeP" + n)));
        }
        QCOMPARE(child<QPushButton>("btMix")->text(), "Mixage des titres");
        QCOMPARE(child<QPushButton>("btMix")->toolTip(),
                 "Oblige le mixage Audio entre deux titres");
        QCOMPARE(child<QSpinBox>("edTimeMix")->suffix(), "s");
        // Before any load, neither deck's graph is active.
        QVERIFY(!m_main->DeckControl(1).Graph().Active());
        QVERIFY(!m_main->DeckControl(2).Graph().Active());
    }

    void mixSettingsFollowTheirSetters() {
        auto* automatic = child<QPushButton>("btAutoMix");
        automatic->setChecked(true);
        QCOMPARE(automatic->text(), "Auto");
        automatic->setChecked(false);
        QCOMPARE(automatic->text(), "Man.");
        // FadTo drives the fade. It stays idle until a mix starts, and its interval follows
        // edTimeMix: 445 ms at 20 s and 134 ms at 6 s. The 6 s value stays in place for the mix
        // case.
        auto* fadTo = child<QTimer>("FadTo");
        QVERIFY(fadTo);
        QVERIFY(!fadTo->isActive());
        child<QSpinBox>("edTimeMix")->setValue(20);
        QCOMPARE(fadTo->interval(), 445);
        child<QSpinBox>("edTimeMix")->setValue(6);
        QCOMPARE(fadTo->interval(), 134);
    }

    void aLoadShowsTheTitleAndTheTransportPlaysIt() {
        const QString first = m_dir.filePath("Premier titre.wav");
        // A load leaves the deck paused, not playing, with its file name, format and length
        // already shown.
        QVERIFY(m_main->LoadDeck(1, first).Ok());
        QCOMPARE(child<QLabel>("lbFileNamePlAudio1")->text(), first);
        QCOMPARE(child<QLabel>("lbFileNamePlAudio1")->toolTip(), first);
        QCOMPARE(child<QLabel>("lbRateP1")->text(), "44Khz/16Bits");
        QCOMPARE(child<widgets::TLCDLabel>("lcdPiste1")->Caption(), "00:00:25");
        QCOMPARE(m_main->DeckControl(1).Graph().State(), player::TDeckState::Paused);

        QVERIFY(m_main->LoadDeck(2, m_dir.filePath("Second titre.wav")).Ok());
        // The gain label stays empty until the deck starts playing.
        QVERIFY(child<QLabel>("lbGainP1")->text().isEmpty());
        QTest::mouseClick(child<QPushButton>("btPlayP1"), Qt::LeftButton);
        QCOMPARE(m_main->DeckControl(1).Graph().State(), player::TDeckState::Playing);
        // The panel shows the gain the title started at, measured in time or not.
        QCOMPARE(child<QLabel>("lbGainP1")->text(),
                 QString::fromStdString(player::GainText(m_main->Deck(1).TitleGain())));
        // Only the deck that plays shows a gain; deck 2 is loaded but silent.
        QVERIFY(child<QLabel>("lbGainP2")->text().isEmpty());

        child<QSlider>("VolumeP2")->setValue(10000); // the bottom: 5000
        // At the slider's bottom the graph volume is 0; at 15001 it is expected to be 7500.
        QCOMPARE(m_main->DeckControl(2).Graph().Volume(), 0);
        child<QSlider>("VolumeP2")->setValue(15001);
        QCOMPARE(m_main->DeckControl(2).Graph().Volume(), 7500);
        // Puts deck 2's slider back at 20000 before the mix case.
        child<QSlider>("VolumeP2")->setValue(20000);
        // Neither the loads, the play nor the volume changes raised a deck dialog.
        QVERIFY(m_boxes.isEmpty());

        // Runs only when TUVAL_SHOT names a file: the window is enlarged, left running while deck
        // 1 plays, then grabbed and saved to that path.
        if (const QByteArray shot = qgetenv("TUVAL_SHOT"); !shot.isEmpty()) {
            m_main->resize(1280, 760);
            // The condition never holds, so the wait ends only at its 3500 ms limit.
            support::waitFor([] { return false; }, 3500);
            QVERIFY(m_main->grab().save(QString::fromLocal8Bit(shot)));
        }
    }

    void stopEndsPausedAtTheStart() {
        QTest::mouseClick(child<QPushButton>("btStopP1"), Qt::LeftButton);
        // Stop leaves the deck paused, not stopped. The bound of 500 allows for playback that ran
        // before the stop took effect.
        QCOMPARE(m_main->DeckControl(1).Graph().State(), player::TDeckState::Paused);
        QVERIFY(m_main->DeckControl(1).Graph().Position() < 500);
    }

    void theMixButtonFadesToThePlayingDecksPartner() {
        // Starts deck 1 again, then forces a mix: the sequencer starts fading at once, and the
        // test expects direction 0 for a fade that leaves deck 1.
        QTest::mouseClick(child<QPushButton>("btPlayP1"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>("btMix"), Qt::LeftButton);
        QVERIFY(m_main->Sequencer().Fading());
        QCOMPARE(m_main->Sequencer().FadeDirection(), 0);
        // The 20 s limit covers the 6 s mix time set earlier, plus a slow machine.
        QVERIFY(support::waitFor([&] { return !m_main->Sequencer().Fading(); }, 20'000));
        QCOMPARE(m_main->DeckControl(2).Graph().State(), player::TDeckState::Playing);
        // After the fade, the source deck ends paused and its partner plays.
        QCOMPARE(m_main->DeckControl(1).Graph().State(), player::TDeckState::Paused);
    }

    // Destroys the window before the test object's temporary folder goes.
    void cleanupTestCase() { m_main.reset(); }
};

} // namespace

QTEST_MAIN(MainDecksTest)
#include "MainDecksTest.moc"
