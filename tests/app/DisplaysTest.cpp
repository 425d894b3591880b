/*
 * Runs the main form under QtTest and checks its LCD displays: how time texts are formatted, where
 * each display sits and how it looks, the per-deck remaining-time counters, and the clock timer
 * from show to close. Each slot builds its own TMain with quietDialogs, so no dialog waits for a
 * user. child finds controls by object name and stops the run if a name is absent. Rows in the
 * _data slots feed the slot of the same name.
 */
#include "app/DeckDisplays.h"
#include "app/fMain.h"
#include "support/LcdCells.h"
#include "widgets/LCD_Lab.h"

#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTime>
#include <QTimer>

using app::TMain;
using widgets::TLCD;
using widgets::TLCDLabel;

namespace {

// Both dialog hooks return at once: the first always answers true and the second does nothing.
app::TMainDialogs quietDialogs() {
    return {[](QWidget*, const QString&) { return true; },
            [](QWidget*) {
            }};
}

template <typename T>
T* child(QObject& parent, const char* name) {
    T* control = parent.findChild<T*>(QString::fromLatin1(name));
    // qFatal ends the whole run, so a renamed control fails loudly instead of crashing on a null
    // pointer.
    if (!control)
        qFatal("no control %s", name);
    return control;
}

} // namespace

class DisplaysTest : public QObject {
    Q_OBJECT

private slots:
    // Times wrap within one day. 90,000,000 ms is 25 h, giving 01:00:00. 2,147,483,647 ms is 24
    // days plus 73,883 s, giving 20:31:23. Negative values count back from midnight, so -1,000
    // gives 23:59:59.
    void timeTexts_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "00:00:00";
        QTest::newRow("seconds truncated") << 205'999 << "00:03:25";
        QTest::newRow("last second of the day") << 86'399'999 << "23:59:59";
        QTest::newRow("25 hours wrap") << 90'000'000 << "01:00:00";
        QTest::newRow("largest") << 2'147'483'647 << "20:31:23";
        QTest::newRow("one second short") << -1000 << "23:59:59";
        QTest::newRow("smallest") << int{INT32_MIN} << "03:28:36";
    }
    void timeTexts() {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(app::MsToTimeText(ms), text);
    }

    void displaysHaveTheirFormValues_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("shown");
        QTest::newRow("edTime") << QByteArray("edTime") << QRect(844, 75, 111, 35) << "00:00";
        QTest::newRow("lcdPiste1")
            << QByteArray("lcdPiste1") << QRect(133, 64, 134, 28) << "00:00:00";
        QTest::newRow("lcdPiste2")
            << QByteArray("lcdPiste2") << QRect(524, 65, 134, 28) << "00:00:00";
        QTest::newRow("LCDLabel1")
            << QByteArray("LCDLabel1") << QRect(16, 64, 118, 28) << "Reste: ";
        QTest::newRow("LCDLabel2")
            << QByteArray("LCDLabel2") << QRect(409, 65, 118, 28) << "Reste: ";
    }
    void displaysHaveTheirFormValues() {
        QFETCH(QByteArray, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, shown);
        TMain main(quietDialogs());
        auto* label = child<TLCDLabel>(main, name.constData());
        QCOMPARE(label->geometry(), geometry);
        QCOMPARE(label->DotMatrix(), TLCD::Hitachi);
        QCOMPARE(support::lcdText(*label), shown);
        const QImage& image = label->Image();
        // The clock differs from the deck counters in pixel shape and colours, so it has its own
        // checks.
        if (name == "edTime") {
            QCOMPARE(label->PixelShape(), TLCD::spShaped);
            QCOMPARE(label->PixelOn(), QColor(Qt::yellow));
            QCOMPARE(image.pixelColor(0, 0), QColor(0x40, 0, 0));
        } else {
            QCOMPARE(image.pixelColor(0, 0), QColor(0, 0, 0x80)); // frSingle 0x800000
            QCOMPARE(image.pixelColor(1, 1), QColor(0, 0, 0x40));
            QCOMPARE(label->PixelOn(), QColor(0xF0, 0xFB, 0xFF));
        }
    }

    // Counters show the remaining time, duration minus position. 210,999 - 5,000 = 205,999 ms,
    // which is cut down to 00:03:25.
    void slidersTicksCountDown() {
        TMain main(quietDialogs());
        auto* counter1 = child<TLCDLabel>(main, "lcdPiste1");
        auto* counter2 = child<TLCDLabel>(main, "lcdPiste2");
        // Through the player's position ticks, as its clock raises them while a deck plays.
        main.Player().PositionTick(1, 5'000, 210'999);
        QCOMPARE(support::lcdText(*counter1), QStringLiteral("00:03:25"));
        QCOMPARE(main.LastPosition(1), 5'000u);
        QCOMPARE(main.LastPosition(2), 0u);
        main.Player().PositionTick(2, 60'000, 90'000'000 + 60'000);
        QCOMPARE(support::lcdText(*counter2), QStringLiteral("01:00:00"));
        QCOMPARE(main.LastPosition(2), 60'000u);
        // Past the end the counter shows something and nothing fails.
        main.TrackP1Timer(nullptr, 3'000, 1'000);
        QCOMPARE(support::lcdText(*counter1), QStringLiteral("23:59:58"));
        QCOMPARE(counter2->Caption(), QStringLiteral("01:00:00"));
    }

    void clockTicksFromShowUntilClose() {
        TMain main(quietDialogs());
        auto* clock = child<TLCDLabel>(main, "edTime");
        auto* timer = child<QTimer>(main, "TimerTime");
        QVERIFY(!timer->isActive());
        main.show();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        const QTime shown = QTime::fromString(clock->Caption(), QStringLiteral("HH:mm:ss"));
        QVERIFY2(shown.isValid(), qPrintable(clock->Caption()));
        // Adding a full day before taking the remainder keeps the difference positive if midnight
        // passes between the two readings. A gap of up to 2 s is allowed.
        QVERIFY((shown.secsTo(QTime::currentTime()) + 86'400) % 86'400 <= 2);
        // Five cells: hours and minutes.
        QCOMPARE(support::lcdText(*clock), clock->Caption().left(5));
        // Overwriting the caption and waiting for it to change proves the timer really redraws the
        // clock.
        clock->SetCaption(QStringLiteral("--:--"));
        QTRY_VERIFY_WITH_TIMEOUT(clock->Caption() != QStringLiteral("--:--"), 3000);
        main.FormClose();
        QVERIFY(!timer->isActive());
        main.hide();
        // After FormClose, showing the form again must not restart the clock timer.
        main.show();
        QVERIFY(!timer->isActive());
    }
};

// The moc file included below is needed because the Q_OBJECT class is declared in this source
// file.
QTEST_MAIN(DisplaysTest)
#include "DisplaysTest.moc"
