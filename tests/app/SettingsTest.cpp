/*
 * Tests how the main window's settings outlive a run: a store file of control values that
 * TObjectStorage encodes and decodes, and an INI band file of eleven equaliser bands built by
 * EqBandsIniBytes and read by ReadEqBands. Each test function gets a fresh temporary folder in
 * init, and place() points every TMain at it, so the files one run leaves are what the next TMain
 * on the same place reads. A run is usually opened, changed and ended with closeAccepted, after
 * which both files exist. Other tests wait for the autosave instead, or open a place that is not
 * writable and check that nothing appears.
 */
#include "app/Application.h"
#include "app/BandFile.h"
#include "app/ObjectStorage.h"
#include "app/SingleInstance.h"
#include "app/fMain.h"
#include "player/DeckEngine.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using app::TMain;
using app::TObjectStorage;
using app::TSettingsPlace;
using app::TStoredEntry;
using app::TStoredType;

namespace {

// Dialog callbacks for TMain: the question callback answers yes to everything, so a close is
// always accepted, and the about box callback does nothing.
app::TMainDialogs quietDialogs() {
    return {[](QWidget*, const QString&) { return true; },
            [](QWidget*) {
            }};
}

// Gives an empty array when the file is missing or cannot be opened, so an absent file compares as
// empty.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QSaveFile makes the file appear whole only on commit. A failed QVERIFY here returns from this
// helper alone: the test is marked failed, but the caller goes on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    QVERIFY(file.commit());
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private:
    // Recreated in init for each test function, so no file from one test reaches another;
    // destroying it removes the folder and its contents.
    std::unique_ptr<QTemporaryDir> m_folder;

    // Both storeFile() and bandFile() come from this place. With writable false, as in
    // aSecondCopyWritesNothing, neither file is created.
    TSettingsPlace place(bool writable = true) const { return {m_folder->path(), writable}; }

    // One run of the window: created, shown, closed with the close accepted.
    std::unique_ptr<TMain> open(bool writable = true) {
        return std::make_unique<TMain>(quietDialogs(), nullptr, place(writable));
    }
    // The window is shown first because showing loads the stored values. close() returns true only
    // when the close is accepted, which quietDialogs makes sure of.
    static void closeAccepted(TMain& main) {
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(main.close());
    }
    template <typename T>
    static T* control(TMain& main, const char* name) {
        // Gives null when no child has that type and object name; callers use the result directly.
        return main.findChild<T*>(QString::fromLatin1(name));
    }

private slots:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    // Five entries go in and three come back, in order: btAutoMix false is kept, while the empty
    // cbDir text and the 0.0 mix time are left out as defaults. Of the two cbDir entries only the
    // non-empty one survives, and its accented path comes back unchanged.
    void encodingLeavesDefaultsOutAndRoundTrips() {
        const std::vector<TStoredEntry> entries = {
            {"btAutoMix", "Checked", TStoredType::Boolean, false},
            {"cbDir", "Text", TStoredType::Text, QString()},
            {"edTimeMix", "Value", TStoredType::Double, 0.0},
            {"Piste1Compressor", "Ratio", TStoredType::Single, 2.5},
            {"cbDir", "Text", TStoredType::Text, QStringLiteral("/musique/été")},
        };
        const auto decoded = TObjectStorage::decode(TObjectStorage::encode(entries));
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), std::size_t(3));
        QCOMPARE((*decoded)[0].component, QStringLiteral("btAutoMix"));
        QCOMPARE((*decoded)[0].value.toBool(), false);
        QCOMPARE((*decoded)[1].value.toDouble(), 2.5);
        QCOMPARE((*decoded)[2].value.toString(), QStringLiteral("/musique/été"));
    }

    // Each row must make decode refuse the bytes: nothing at all, garbage, half of a good file,
    // another version number, another format name, and one byte past kMaxFileSize. The version and
    // format rows edit a real encoding, so they depend on encode writing exactly "version": 1 and
    // the format name.
    void hostileFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good =
            TObjectStorage::encode({{"btAutoMix", "Checked", TStoredType::Boolean, true}});
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x00\xff\x13garbage", 10);
        QTest::newRow("truncated") << good.left(good.size() / 2);
        QTest::newRow("other version")
            << QByteArray(good).replace("\"version\": 1", "\"version\": 9");
        QTest::newRow("other format") << QByteArray(good).replace("Tuval settings", "Something");
        QTest::newRow("too large") << QByteArray(TObjectStorage::kMaxFileSize + 1, ' ');
    }
    void hostileFilesAreRefused() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!TObjectStorage::decode(bytes));
    }

    void badEntriesEndTheListOrAreSkipped() {
        // A wrong kind of value ends the list; a value out of range is not applied.
        const QByteArray bytes = R"({"format": "Tuval settings", "version": 1, "entries": [
            ["edTimeMix", ["Value", "double", 500]],
            ["btAutoMix", ["Checked", "boolean", true]],
            ["cbDir", ["Text", "text", 12]],
            ["btAutoMix", ["Checked", "boolean", false]]]})";
        const auto entries = TObjectStorage::decode(bytes);
        QVERIFY(entries);
        // Only edTimeMix and the first btAutoMix are decoded: the cbDir entry holding a number
        // ends the list, so the last btAutoMix false is never seen.
        QCOMPARE(entries->size(), std::size_t(2));
        auto main = open();
        // apply is called directly with the main window's items rather than through a file. 500 is
        // refused, so the spin box keeps its design value of 6, while the checked state is
        // applied.
        TObjectStorage(QString(), TObjectStorage::mainWindowItems()).apply(main.get(), *entries);
        QCOMPARE(control<QSpinBox>(*main, "edTimeMix")->value(), 6);
        QVERIFY(control<QPushButton>(*main, "btAutoMix")->isChecked());
    }

    // apply stops at the first component it does not know. edTimeMix 12 comes before noSuchThing
    // and is set; btAutoMix true comes after it and is never applied, so the button stays
    // unchecked.
    void loadingStopsAtAnUnknownComponent() {
        auto main = open();
        const TObjectStorage store(QString(), TObjectStorage::mainWindowItems());
        store.apply(main.get(), {{"edTimeMix", "Value", TStoredType::Double, 12.0},
                                 {"noSuchThing", "Value", TStoredType::Double, 1.0},
                                 {"btAutoMix", "Checked", TStoredType::Boolean, true}});
        QCOMPARE(control<QSpinBox>(*main, "edTimeMix")->value(), 12);
        QVERIFY(!control<QPushButton>(*main, "btAutoMix")->isChecked());
    }

    // With no files at all, the window shows the design values. Closing it writes both the store
    // file and a band file.
    void firstStartHasTheDesignValuesAndWritesBothFiles() {
        {
            auto main = open();
            QVERIFY(!control<QPushButton>(*main, "btAutoMix")->isChecked());
            QCOMPARE(control<QSpinBox>(*main, "edTimeMix")->value(), 6);
            QVERIFY(control<QPushButton>(*main, "btNiveauAuto")->isChecked());
            QVERIFY(main->Player().Loudness().enabled);
            QCOMPARE(main->Player().Loudness().targetLufs, -18.0);
            for (int deck = 1; deck <= 2; ++deck) {
                QVERIFY(!main->Deck(deck).Compressor().Enabled());
                QCOMPARE(main->Deck(deck).Compressor().ThresholdDB(), -14.0f);
                QVERIFY(!main->Deck(deck).Equalizer().Enabled());
            }
            QCOMPARE(main->EqBands(), dsp::TEqBands{});
            closeAccepted(*main);
        }
        QVERIFY(QFile::exists(place().storeFile()));
        const QByteArray ini = readAll(place().bandFile());
        QVERIFY(ini.contains("[EQAudio]"));
        // Eleven keys, Band0 through Band10, each with value 0 followed by a newline.
        for (int band = 0; band <= 10; ++band)
            QVERIFY2(ini.contains(QStringLiteral("Band%1=0\n").arg(band).toLatin1()), ini);
    }

    void settingsSurviveARestart() {
        {
            auto main = open();
            control<QPushButton>(*main, "btAutoMix")->setChecked(true);
            control<QSpinBox>(*main, "edTimeMix")->setValue(0);
            // Only deck 2's compressor and deck 1's equaliser change. The later check that deck
            // 2's equaliser is still off shows that each deck is stored apart.
            main->Deck(2).Compressor().setRatio(4.0f);
            main->Deck(1).Equalizer().SetEnabled(true);
            control<QPushButton>(*main, "btNiveauAuto")->setChecked(false);
            main->Player().SetTargetLoudness(-23.5);
            closeAccepted(*main);
        }
        auto main = open();
        QVERIFY(control<QPushButton>(*main, "btAutoMix")->isChecked());
        QVERIFY(!control<QPushButton>(*main, "btNiveauAuto")->isChecked());
        QVERIFY(!main->Player().Loudness().enabled);
        QCOMPARE(main->Player().Loudness().targetLufs, -23.5);
        // 0 is a mix time of its own (no automatic hand-over): it is stored.
        QCOMPARE(control<QSpinBox>(*main, "edTimeMix")->value(), 0);
        QCOMPARE(main->Deck(2).Compressor().Ratio(), 4.0f);
        QVERIFY(main->Deck(1).Equalizer().Enabled());
        QVERIFY(!main->Deck(2).Equalizer().Enabled());
    }

    // A file written before loudness matching: its values come back, and matching is on at
    // its default target.
    void aFileFromBeforeLoudnessMatchingLoadsAsBefore() {
        // The store file's folder does not exist before a first run, so it is created first. The
        // file holds no loudness entry, so btNiveauAuto and the target fall back to their design
        // values.
        QVERIFY(QDir().mkpath(QFileInfo(place().storeFile()).path()));
        writeAll(place().storeFile(),
                 TObjectStorage::encode({{"btAutoMix", "Checked", TStoredType::Boolean, true},
                                         {"edTimeMix", "Value", TStoredType::Double, 9.0},
                                         {"Piste1Compressor", "Ratio", TStoredType::Single, 3.0}}));
        auto main = open();
        QVERIFY(control<QPushButton>(*main, "btAutoMix")->isChecked());
        QCOMPARE(control<QSpinBox>(*main, "edTimeMix")->value(), 9);
        QCOMPARE(main->Deck(1).Compressor().Ratio(), 3.0f);
        QVERIFY(control<QPushButton>(*main, "btNiveauAuto")->isChecked());
        QVERIFY(main->Player().Loudness().enabled);
        QCOMPARE(main->Player().Loudness().targetLufs, -18.0);
    }

    // A threshold of 0 is not the design value (-14), so it is stored and comes back. A gain of 0
    // is the design value: the second run sets deck 2's gain back to 0 and closes, the rewritten
    // file then holds no GainDB at all, and the third run reads 0 for it.
    void aZeroThatIsASettingComesBack() {
        {
            auto main = open();
            main->Deck(1).Compressor().setThresholdDB(0.0f);
            main->Deck(2).Compressor().setThresholdDB(-30.0f);
            main->Deck(2).Compressor().setGainDB(6.0f);
            closeAccepted(*main);
        }
        // Snapshot of the file written by the first run, taken before the second run rewrites it.
        const QByteArray stored = readAll(place().storeFile());
        {
            auto main = open();
            QCOMPARE(main->Deck(1).Compressor().ThresholdDB(), 0.0f);
            QCOMPARE(main->Deck(2).Compressor().ThresholdDB(), -30.0f);
            QCOMPARE(main->Deck(2).Compressor().GainDB(), 6.0f);
            // Once shown: showing loads the stored values again.
            main->show();
            QVERIFY(QTest::qWaitForWindowExposed(main.get()));
            main->Deck(2).Compressor().setGainDB(0.0f);
            QVERIFY(main->close());
        }
        // A gain of 0 is its default: left out, as an empty folder text is.
        QVERIFY2(stored.count("GainDB") == 1, stored);
        QVERIFY2(!readAll(place().storeFile()).contains("GainDB"), readAll(place().storeFile()));
        auto main = open();
        QCOMPARE(main->Deck(2).Compressor().GainDB(), 0.0f);
        QCOMPARE(main->Deck(1).Compressor().ThresholdDB(), 0.0f);
    }

    void bandValuesBeyondTheSlidersAreNotApplied() {
        writeAll(place().bandFile(), "[EQAudio]\nBand0=129\nBand1=156\nBand2=-101\nBand3=100\n"
                                     "Band4=-100\nBand5=-129\nBand10=120\n");
        auto main = open();
        // 129 is -127 and -129 is 127 by their low 8 bits: past the sliders' -100..100.
        const dsp::TEqBands expected = {0, -100, 0, 100, -100, 0, 0, 0, 0, 0, 120};
        QCOMPARE(main->EqBands(), expected);
        for (int deck = 1; deck <= 2; ++deck) {
            // Both decks' equalisers receive the same bands. GetBand's second argument is a bin
            // index, not a band number (see bandFileValuesReachBothEqualisers).
            QCOMPARE(main->Deck(deck).Equalizer().GetBand(0, 0), std::int8_t(0));
            QCOMPARE(main->Deck(deck).Equalizer().GetBand(0, 3), std::int8_t(100));
        }
    }

    // The padding alone is kApp::kMaxBandFileBytes long, so the file is over the limit and is not
    // read: the bands stay 0. Band 2 is then changed to 40, yet after the close the file is still
    // byte for byte what was written.
    void anOversizedBandFileIsNeitherReadNorRewritten() {
        const QByteArray padded =
            "[EQAudio]\nBand3=5\n[Other]\nPad=" + QByteArray(app::kMaxBandFileBytes, 'x') + "\n";
        writeAll(place().bandFile(), padded);
        {
            auto main = open();
            QCOMPARE(main->EqBands(), dsp::TEqBands{});
            main->EqBands()[2] = 40;
            closeAccepted(*main);
        }
        QCOMPARE(readAll(place().bandFile()), padded);
        // At the limit it is read and written as before.
        const QByteArray fits = padded.left(static_cast<int>(app::kMaxBandFileBytes) - 1) + "\n";
        writeAll(place().bandFile(), fits);
        auto main = open();
        QCOMPARE(main->EqBands()[3], std::int8_t(5));
        closeAccepted(*main);
        QVERIFY(readAll(place().bandFile()).contains("Band2=0"));
    }

    // Band5=200 reads as the signed byte -56, Band6=junk reads as 0, and Band10=7 is kept. On each
    // equaliser, band 3 at 5 fills bins 16 through 28 with -5 and leaves bins 15 and 29 at 0, and
    // band 5 at -56 puts 56 in bin 48. The rewritten file stores -56, not 200.
    void bandFileValuesReachBothEqualisers() {
        writeAll(place().bandFile(), "[EQAudio]\nBand3=5\nBand5=200\nBand10=7\nBand6=junk\n");
        {
            auto main = open();
            QCOMPARE(main->EqBands()[3], std::int8_t(5));
            QCOMPARE(main->EqBands()[5], std::int8_t(-56));
            QCOMPARE(main->EqBands()[6], std::int8_t(0));
            for (int deck = 1; deck <= 2; ++deck) {
                const dsp::TDCEqualizer& eq = main->Deck(deck).Equalizer();
                QCOMPARE(eq.GetBand(0, 15), std::int8_t(0));
                for (int bin = 16; bin <= 28; ++bin)
                    QCOMPARE(eq.GetBand(0, bin), std::int8_t(-5));
                QCOMPARE(eq.GetBand(0, 29), std::int8_t(0));
                QCOMPARE(eq.GetBand(0, 48), std::int8_t(56));
            }
            closeAccepted(*main);
        }
        const QByteArray ini = readAll(place().bandFile());
        QVERIFY2(ini.contains("Band10=7\n"), ini);
        QVERIFY2(ini.contains("Band5=-56\n"), ini);
    }

    // A crash or a power cut after a change loses at most the last moments of it.
    void changesReachTheFilesWithoutAClose() {
        auto main = open();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        control<QSpinBox>(*main, "edTimeMix")->setValue(11);
        control<QPushButton>(*main, "btAutoMix")->setChecked(true);
        main->EqBands()[2] = 40;
        // Reads the store file on every call. It gives 0.0 when the file is missing, undecodable
        // or has no edTimeMix entry, so the QTRY checks below keep polling until the autosave has
        // written.
        const auto storedMixTime = [this] {
            const auto entries = TObjectStorage::decode(readAll(place().storeFile()));
            if (entries)
                for (const TStoredEntry& entry : *entries)
                    if (entry.component == "edTimeMix")
                        return entry.value.toDouble();
            return 0.0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(storedMixTime(), 11.0, 10'000);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(place().bandFile()).contains("Band2=40\n"), 10'000);
        // A dragged control is written once it stops, not at every step.
        for (int value = 1; value <= 20; ++value) {
            control<QSpinBox>(*main, "edTimeMix")->setValue(value);
            // The steps are 20 ms apart and only the final value, 20, is waited for; the values in
            // between are not checked.
            QTest::qWait(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(storedMixTime(), 20.0, 10'000);
        // What the autosave wrote is what the next start reads.
        main.reset();
        auto again = open();
        QVERIFY(control<QPushButton>(*again, "btAutoMix")->isChecked());
        QCOMPARE(again->EqBands()[2], std::int8_t(40));
    }

    // Each row gives the band file's bytes before and after EqBandsIniBytes, with band 0 at 1,
    // band 10 at -3 and the rest at 0. Another section is kept, followed by a blank line and the
    // new section. Inside [EQAudio] the old Band keys are dropped and the full set is written
    // after the kept Extra key, while Band0 in [Z] is left alone. A second [EQAudio] is cut down
    // to its header, and the bands go into the first one.
    void bandFileKeepsWhatItDoesNotOwn_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray bands = "Band0=1\nBand1=0\nBand2=0\nBand3=0\nBand4=0\nBand5=0\n"
                                 "Band6=0\nBand7=0\nBand8=0\nBand9=0\nBand10=-3\n";
        QTest::newRow("no file") << QByteArray() << "[EQAudio]\n" + bands;
        QTest::newRow("other section")
            << QByteArray("[Other]\nkey=value\n") << "[Other]\nkey=value\n\n[EQAudio]\n" + bands;
        QTest::newRow("keys replaced, others kept")
            << QByteArray("[EQAudio]\nBand0=9\nExtra=1\nBand10=7\n\n[Z]\nBand0=5\n")
            << "[EQAudio]\nExtra=1\n" + bands + "\n[Z]\nBand0=5\n";
        QTest::newRow("section twice") << QByteArray("[EQAudio]\nBand1=4\n[EQAudio]\nBand2=4\n")
                                       << "[EQAudio]\n" + bands + "[EQAudio]\n";
    }
    void bandFileKeepsWhatItDoesNotOwn() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        dsp::TEqBands bands{};
        bands[0] = 1;
        bands[10] = -3;
        QCOMPARE(app::EqBandsIniBytes(before, bands), after);
        // And QSettings reads it back.
        writeAll(place().bandFile(), after);
        // What EqBandsIniBytes wrote must decode back to the same eleven values.
        QCOMPARE(app::ReadEqBands(place().bandFile()), bands);
    }

    void aSecondCopyWritesNothing() {
        // Writable false: the autosave wait and the close both pass, and neither file may exist
        // afterwards.
        auto main = open(false);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        control<QPushButton>(*main, "btAutoMix")->setChecked(true);
        main->EqBands()[1] = 3;
        QTest::qWait(1500); // the autosave's time
        closeAccepted(*main);
        QVERIFY(!QFile::exists(place().storeFile()));
        QVERIFY(!QFile::exists(place().bandFile()));
    }

    void aDamagedFileGivesTheDesignValues() {
        QDir().mkpath(QFileInfo(place().storeFile()).absolutePath());
        QByteArray damaged =
            TObjectStorage::encode({{"btAutoMix", "Checked", TStoredType::Boolean, true},
                                    {"edTimeMix", "Value", TStoredType::Double, 9.0}});
        // Dropping the last 20 bytes breaks the encoding, so decode refuses the whole file. The
        // window then shows the design values, not the part of the file before the cut.
        damaged.chop(20);
        writeAll(place().storeFile(), damaged);
        auto main = open();
        QVERIFY(!control<QPushButton>(*main, "btAutoMix")->isChecked());
        QCOMPARE(control<QSpinBox>(*main, "edTimeMix")->value(), 6);
    }

    void aCrashInTheMiddleOfAWriteLeavesNothingBehindAfterTheNextStart() {
        {
            auto main = open();
            closeAccepted(*main);
        }
        const QString folder = QFileInfo(place().storeFile()).absolutePath();
        // A temporary file is left beside each target, as a write cut short would leave it. The
        // next start must delete both and keep the real store file.
        writeAll(folder + "/.Data Tuval.tmp-AbCdEf", "half a file");
        writeAll(m_folder->path() + "/.zem.ini.tmp-123456", "half");
        auto main = open();
        QVERIFY(!QFile::exists(folder + "/.Data Tuval.tmp-AbCdEf"));
        QVERIFY(!QFile::exists(m_folder->path() + "/.zem.ini.tmp-123456"));
        QVERIFY(QFile::exists(place().storeFile()));
    }

    void aFailedSaveKeepsTheOldFiles() {
        {
            auto main = open();
            control<QSpinBox>(*main, "edTimeMix")->setValue(11);
            closeAccepted(*main);
        }
        const QByteArray store = readAll(place().storeFile());
        const QByteArray bands = readAll(place().bandFile());
        QVERIFY(!store.isEmpty() && !bands.isEmpty());
        {
            auto main = open();
            control<QSpinBox>(*main, "edTimeMix")->setValue(17);
            main->EqBands()[2] = 40;
            // The FileSizeLimit of 16 stays in scope during the close. Both files must then still
            // hold the first run's bytes: mix time 11, not 17, and band 2 not at 40.
            const support::FileSizeLimit full(16);
            closeAccepted(*main);
        }
        QCOMPARE(readAll(place().storeFile()), store);
        QCOMPARE(readAll(place().bandFile()), bands);
    }
};

QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
