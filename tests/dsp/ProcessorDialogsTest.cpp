/*
 * Builds the equaliser and compressor dialogs over real processor objects and checks three things:
 * that the controls open on the stored values, that moving a slider or choosing a preset writes
 * through to both processors, and that closing the equaliser dialog stores the slider positions
 * back into the band array it was given. Every test constructs its own dialog. `init` resets the
 * band array and the default locale before each test, so label formatting starts in the C locale.
 * Controls are found by object name, and a missing name aborts the whole run.
 */
#include "dsp/dspCompressor.h"
#include "dsp/dspEqualizer.h"
#include "dsp/formAudioCompressor.h"
#include "dsp/formAudioEqualizer.h"

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QSlider>
#include <QTest>

using dsp::BandTable;
using dsp::TCompressorAudio;
using dsp::TEqualizerAudio;

namespace {

// Searches the whole child tree by object name. `qFatal` stops the run here, so a renamed widget
// fails with its name instead of a later null dereference.
template <typename T>
T* control(QWidget& window, const QString& name) {
    T* found = window.findChild<T*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

// Band sliders and labels are named by index, so `band(dialog, 4)` finds "eq4" and
// `bandLabel(dialog, 4)` reads "lab4".
QSlider* band(QWidget& window, int i) {
    return control<QSlider>(window, QStringLiteral("eq%1").arg(i));
}
QString bandLabel(QWidget& window, int i) {
    return control<QLabel>(window, QStringLiteral("lab%1").arg(i))->text();
}

} // namespace

class ProcessorDialogsTest : public QObject {
    Q_OBJECT

    dsp::TDCEqualizer m_eq1;
    // The two decks handed to the equaliser dialog; sliders and presets are expected to reach
    // both.
    dsp::TDCEqualizer m_eq2;
    // Saved slider positions; the dialog reads them on opening and writes them back when it
    // closes.
    dsp::TEqBands m_bands{};

private slots:
    // Qt Test runs this before every test function. Resetting the locale undoes the French default
    // set in `compressorLabelsFollowTheLocale`, so later labels keep a decimal point.
    void init() {
        m_bands = {};
        QLocale::setDefault(QLocale::c());
    }

    void equaliserOpensOnTheSavedPositions() {
        m_bands[4] = -30;
        m_bands[10] = 9;
        TEqualizerAudio dialog(m_eq1, m_eq2, m_bands);
        QCOMPARE(dialog.size(), QSize(333, 195));
        QCOMPARE(band(dialog, 4)->value(), -30);
        // A label shows the negated position divided by 5, so -30 gives 6.
        QCOMPARE(bandLabel(dialog, 4), QStringLiteral("6"));
        QCOMPARE(control<QComboBox>(dialog, "cmbEqualizerPreset")->count(), 19);
        QCOMPARE(control<QComboBox>(dialog, "cmbEqualizerPreset")->currentText(),
                 QStringLiteral("(Default)"));
        // The deck gets the negated position at the slider's bin: -30 stores 30.
        QCOMPARE(m_eq2.GetBand(0, BandTable[4]), std::int8_t(30));
        band(dialog, 4)->setValue(10);
        // Showing and then closing is what stores the slider positions, so `m_bands[4]` takes the
        // new 10.
        dialog.show();
        dialog.close();
        QCOMPARE(m_bands[4], std::int8_t(10));
        QCOMPARE(m_bands[10], std::int8_t(9)); // entry 10 is kept as it was
    }

    // Position -100 on slider 3 stores 100 in bins 16 to 28 of channel 0 on both decks. Bins 15
    // and 29 and channel 1 stay at 0, and the label reads 100 / 5 = 20.
    void sliderAtTheTopBoostsItsBinsOnBothDecks() {
        TEqualizerAudio dialog(m_eq1, m_eq2, m_bands);
        band(dialog, 3)->setValue(-100);
        for (dsp::TDCEqualizer* eq : {&m_eq1, &m_eq2}) {
            QCOMPARE(eq->GetBand(0, 15), std::int8_t(0));
            for (int bin = 16; bin <= 28; ++bin)
                QCOMPARE(eq->GetBand(0, bin), std::int8_t(100));
            QCOMPARE(eq->GetBand(0, 29), std::int8_t(0));
            QCOMPARE(eq->GetBand(1, 20), std::int8_t(0)); // channel 0 only
        }
        QCOMPARE(bandLabel(dialog, 3), QStringLiteral("20"));
    }

    // Traced through the rule label = -position / 5, rounded: -3 gives 0.6 and shows 1, -2 gives
    // 0.4 and shows 0, 62 gives -12.4 and shows -12.
    void labelsRoundToEven_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::newRow("-2") << -2 << "0";
        QTest::newRow("-3") << -3 << "1";
        QTest::newRow("-100") << -100 << "20";
        QTest::newRow("100") << 100 << "-20";
        QTest::newRow("-12.5 dB down to even") << 62 << "-12";
    }
    void labelsRoundToEven() {
        QFETCH(int, position);
        QFETCH(QString, label);
        TEqualizerAudio dialog(m_eq1, m_eq2, m_bands);
        band(dialog, 0)->setValue(position);
        QCOMPARE(bandLabel(dialog, 0), label);
    }

    void presetSetsEveryChannelAndTheSliders() {
        // Set beforehand so that the check below shows the preset turns separate mode off.
        m_eq1.SetSeperate(true);
        TEqualizerAudio dialog(m_eq1, m_eq2, m_bands);
        auto* presets = control<QComboBox>(dialog, "cmbEqualizerPreset");
        const int rock = presets->findText(QStringLiteral("Rock"));
        QCOMPARE(rock, 14);
        presets->setCurrentIndex(rock);
        // The change handler is called directly after the index is set, so the test does not
        // depend on the combo's signal.
        dialog.cmbEqualizerPresetChange();

        const int positions[] = {-40, -30, 30, 40, 20, -20, -40, -40, -40, -40};
        // Each label is the negated position divided by 5, e.g. -40 gives 8.
        const char* labels[] = {"8", "6", "-6", "-8", "-4", "4", "8", "8", "8", "8"};
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(band(dialog, i)->value(), positions[i]);
            QCOMPARE(bandLabel(dialog, i), QString::fromLatin1(labels[i]));
            // All ten channels of both decks receive the negated position at the band's bin.
            for (dsp::TDCEqualizer* eq : {&m_eq1, &m_eq2})
                for (int channel = 0; channel < 10; ++channel)
                    QCOMPARE(eq->GetBand(channel, BandTable[i]), std::int8_t(-positions[i]));
        }
        QVERIFY(!m_eq1.Seperate());
        QVERIFY(!dialog.Updating());
        dialog.show();
        dialog.close();
        // On close, slider 2's preset position of 30 is stored like a hand-set one.
        QCOMPARE(m_bands[2], std::int8_t(30));
    }

    // The sliders carry scaled values: times in milliseconds (0.2 s is 200), threshold in
    // hundredths of a dB (-14 is -1400), ratio times 100. The labels print times with three
    // decimals and dB or ratio with two. Opening the dialog also copies deck1's threshold to
    // deck2.
    void compressorOpensOnTheFormValues() {
        dsp::TDCCompressor deck1;
        dsp::TDCCompressor deck2;
        deck1.setThresholdDB(-14.0f);
        TCompressorAudio dialog(deck1, deck2);
        QCOMPARE(dialog.size(), QSize(474, 229));
        QCOMPARE(control<QSlider>(dialog, "tbAttack")->value(), 200);
        QCOMPARE(control<QSlider>(dialog, "tbDecay")->value(), 1000);
        QCOMPARE(control<QSlider>(dialog, "tbThreshold")->value(), -1400);
        QCOMPARE(control<QSlider>(dialog, "tbRatio")->value(), 200);
        QCOMPARE(control<QSlider>(dialog, "tbGain")->value(), 0);
        QCOMPARE(control<QLabel>(dialog, "Label6")->text(), QStringLiteral("0.200 s"));
        QCOMPARE(control<QLabel>(dialog, "Label8")->text(), QStringLiteral("1.000 s"));
        QCOMPARE(control<QLabel>(dialog, "Label3")->text(), QStringLiteral("-14.00 db"));
        QCOMPARE(control<QLabel>(dialog, "Label10")->text(), QStringLiteral("2.00"));
        QCOMPARE(control<QLabel>(dialog, "Label12")->text(), QStringLiteral("0.00 db"));
        QCOMPARE(deck2.ThresholdDB(), -14.0f);
    }

    void compressorLabelsFollowTheLocale() {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        dsp::TDCCompressor deck1;
        dsp::TDCCompressor deck2;
        TCompressorAudio dialog(deck1, deck2);
        // The French locale prints a decimal comma.
        QCOMPARE(control<QLabel>(dialog, "Label6")->text(), QStringLiteral("0,200 s"));
    }

    void compressorClampsAndCopiesToDeck2() {
        dsp::TDCCompressor deck1;
        dsp::TDCCompressor deck2;
        deck1.setGainDB(-3.0f);
        deck1.SetAttackTime(9.0f);
        deck2.setRatio(7.0f);
        // Opening clamps deck1 (gain -3 dB rises to 0, attack 9 s drops to 3 s) and copies its
        // values over deck2's, which is why deck2's ratio of 7 becomes 2.
        TCompressorAudio dialog(deck1, deck2);
        QCOMPARE(deck1.GainDB(), 0.0f);
        QCOMPARE(deck2.GainDB(), 0.0f);
        QCOMPARE(deck2.AttackTime(), 3.0f);
        QCOMPARE(deck2.Ratio(), 2.0f);

        // Ratio slider 100 means 1.0, applied to both decks.
        control<QSlider>(dialog, "tbRatio")->setValue(100);
        QCOMPARE(deck1.Ratio(), 1.0f);
        QCOMPARE(deck2.Ratio(), 1.0f);
        // The gain slider is in tenths of a dB: 1000 gives 100 dB.
        control<QSlider>(dialog, "tbGain")->setValue(1000);
        QCOMPARE(deck2.GainDB(), 100.0f);
        QCOMPARE(control<QLabel>(dialog, "Label12")->text(), QStringLiteral("100.00 db"));
    }
};

// `QTEST_MAIN` supplies `main`. The `.moc` include is needed because the `Q_OBJECT` class is
// declared in this source file.
QTEST_MAIN(ProcessorDialogsTest)
#include "ProcessorDialogsTest.moc"
