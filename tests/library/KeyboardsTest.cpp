/*
 * Qt Test checks of the two on-screen keyboard dialogs, TAlpha (letters and digits) and TClavier
 * (keypad). They check the fixed pixel layout, captions and fonts, then typing, driven by mouse
 * clicks on child buttons found by object name. The helpers abort the run through qFatal when a
 * key name is missing, so a renamed key stops the run instead of dereferencing null. Tests of a
 * modal dialog queue their clicks with a zero-delay single-shot timer before calling exec. exec
 * blocks until the dialog closes, and the queued lambda then runs inside the dialog's own event
 * loop.
 */
#include "library/fAlpha.h"
#include "library/fClavier.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using library::TAlpha;
using library::TClavier;

namespace {

// findChild searches the whole widget tree by default, so keys nested in layouts or frames are
// still found.
QPushButton* key(QWidget& keyboard, const QString& name) {
    auto* button = keyboard.findChild<QPushButton*>(name);
    if (!button)
        qFatal("no key %s", qPrintable(name));
    return button;
}

// QTest::mouseClick with no position clicks the centre of the button, so the button's geometry
// must be inside the window for the click to land.
void press(QWidget& keyboard, const QString& name) {
    QTest::mouseClick(key(keyboard, name), Qt::LeftButton);
}

// Unlike key, this returns null when no child has that name, and callers use the result without a
// check.
QLineEdit* edit(QWidget& keyboard) {
    return keyboard.findChild<QLineEdit*>(QStringLiteral("edClavier"));
}

} // namespace

class KeyboardsTest : public QObject {
    Q_OBJECT

private slots:
    // The layout is absolute: each expected rectangle is a pixel position inside the 671 by 316
    // window, so moving or resizing a key breaks these comparisons.
    void alphaGeometryAndCaptions() {
        TAlpha alpha;
        QCOMPARE(alpha.size(), QSize(671, 316));
        QCOMPARE(alpha.windowTitle(), QStringLiteral("Clavier Alpha-numérique"));
        QVERIFY(alpha.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(alpha.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(edit(alpha)->geometry(), QRect(0, 0, 601, 66));
        QCOMPARE(key(alpha, "SpeedButton1")->geometry(), QRect(601, 0, 70, 68));
        QCOMPARE(key(alpha, "bt1")->geometry(), QRect(29, 67, 57, 63));
        QCOMPARE(key(alpha, "bt2")->geometry(), QRect(85, 67, 58, 63));
        QCOMPARE(key(alpha, "btA")->geometry(), QRect(2, 129, 57, 63));
        QCOMPARE(key(alpha, "btBack")->geometry(), QRect(569, 129, 101, 63));
        QCOMPARE(key(alpha, "btQ")->geometry().topLeft(), QPoint(30, 191));
        QCOMPARE(key(alpha, "btEnt")->geometry(), QRect(590, 191, 80, 125));
        QCOMPARE(key(alpha, "btShift")->geometry(), QRect(0, 253, 113, 63));
        QCOMPARE(key(alpha, "btN")->geometry().topLeft(), QPoint(395, 253));
        QCOMPARE(key(alpha, "btSpc")->geometry(), QRect(452, 253, 139, 63));
        QCOMPARE(key(alpha, "btEnt")->text(), QStringLiteral("Entrée"));
        QCOMPARE(key(alpha, "btShift")->text(), QStringLiteral("Maj."));
        QCOMPARE(key(alpha, "btSpc")->text(), QStringLiteral("Espace"));
        QCOMPARE(key(alpha, "btA")->font().pixelSize(), 36);
        QVERIFY(key(alpha, "btA")->font().bold());
        QCOMPARE(edit(alpha)->font().pixelSize(), 53);
        // Every key lies inside the window; none takes the focus from the edit box.
        for (QPushButton* button : alpha.findChildren<QPushButton*>()) {
            // The message carries the object name, so a failing check names the key that lies
            // outside the window.
            QVERIFY2(alpha.rect().contains(button->geometry()), qPrintable(button->objectName()));
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        }
        // 42 push buttons in all, counting the close button and the special keys, so adding or
        // removing any key changes this total.
        QCOMPARE(alpha.findChildren<QPushButton*>().size(), 11 + 10 + 10 + 6 + 5);
    }

    // In the default layout the letter keys type capitals; the shifted layout types small letters,
    // as checked further on.
    void alphaTypingKeepsTheCaret() {
        TAlpha alpha;
        alpha.show();
        for (const char* k : {"btA", "btB", "btC"})
            press(alpha, QString::fromLatin1(k));
        QCOMPARE(alpha.text(), QStringLiteral("ABC"));
        press(alpha, "btBack");
        QCOMPARE(alpha.text(), QStringLiteral("AB"));
        // A caret moved into the text is where keys insert.
        edit(alpha)->setCursorPosition(1);
        // The caret is at 1 after "A", so the space goes there and the caret moves to 2. Z then
        // gives "A ZB" with the caret at 3.
        press(alpha, "btSpc");
        press(alpha, "btZ");
        QCOMPARE(alpha.text(), QStringLiteral("A ZB"));
        QCOMPARE(edit(alpha)->cursorPosition(), 3);
        // Backspace removes the character before the caret: "Z" goes and the caret falls back to
        // 2.
        press(alpha, "btBack");
        QCOMPARE(alpha.text(), QStringLiteral("A B"));
        QCOMPARE(edit(alpha)->cursorPosition(), 2);
        // Typed on a physical keyboard, then a key: both land at the caret.
        QTest::keyClicks(edit(alpha), QStringLiteral("x"));
        press(alpha, "btMoins");
        QCOMPARE(alpha.text(), QStringLiteral("A x-B"));
        edit(alpha)->setCursorPosition(0);
        press(alpha, "btBack"); // at the start: nothing
        QCOMPARE(alpha.text(), QStringLiteral("A x-B"));
    }

    // Backspace with no text leaves the text empty and the caret at 0, not negative.
    void alphaBackspaceOnEmptyText() {
        TAlpha alpha;
        alpha.show();
        press(alpha, "btBack");
        QCOMPARE(alpha.text(), QString());
        QCOMPARE(alpha.caret(), 0);
    }

    void alphaShiftLayouts() {
        TAlpha alpha;
        alpha.show();
        press(alpha, "btShift");
        QVERIFY(alpha.shifted());
        // The characters the digit keys type in layout B, in the order of the names below.
        const QStringList layoutB = {"+", "'", ",", ";", ".", "&", "*", "!", "=", ":"};
        const QStringList names = {"bt1", "bt2", "bt3", "bt4", "bt5",
                                   "bt6", "bt7", "bt8", "bt9", "bt0"};
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(alpha.keyText(key(alpha, names[i])), layoutB[i]);
        // In a button caption "&" marks a mnemonic, so "&&" is needed to display one "&". keyText
        // must give the typed character, not the raw caption.
        QCOMPARE(key(alpha, "bt6")->text(), QStringLiteral("&&")); // shows one "&"
        QCOMPARE(alpha.keyText(key(alpha, "btMoins")), QStringLiteral("-"));
        // Shift toggles the layout but keeps its own caption in both states.
        QCOMPARE(key(alpha, "btShift")->text(), QStringLiteral("Maj."));
        press(alpha, "bt1");
        press(alpha, "bt6");
        press(alpha, "btA");
        press(alpha, "btM");
        // Shifted, bt1 types "+" and bt6 types "&", while A and M type small letters.
        QCOMPARE(alpha.text(), QStringLiteral("+&am"));
        press(alpha, "btShift");
        QVERIFY(!alpha.shifted());
        press(alpha, "bt1");
        press(alpha, "btA");
        QCOMPARE(alpha.text(), QStringLiteral("+&am1A"));
        // (i + 1) % 10 gives 1 to 9, then 0 for bt0: the digit captions come back once the layout
        // is unshifted.
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(key(alpha, names[i])->text(), QString::number((i + 1) % 10));
    }

    // S is typed in layout A (capital) and Shift is pressed before Return, so the second showing
    // starts in layout B. That is why btO types a small "o".
    void alphaReturnEscapeAndSecondShowing() {
        TAlpha alpha;
        // Return typed in the edit box: OK, with the text kept for the caller.
        QTimer::singleShot(0, &alpha, [&] {
            press(alpha, "btS");
            press(alpha, "btShift");
            QTest::keyClick(edit(alpha), Qt::Key_Return);
        });
        QCOMPARE(alpha.execCentredOn(nullptr), int(QDialog::Accepted));
        QCOMPARE(alpha.text(), QStringLiteral("S"));
        // Shown again: empty text, caret 0, the layout as left (B).
        QTimer::singleShot(0, &alpha, [&] {
            QCOMPARE(alpha.text(), QString());
            QCOMPARE(alpha.caret(), 0);
            press(alpha, "btO");
            QTest::keyClick(edit(alpha), Qt::Key_Escape);
        });
        QCOMPARE(alpha.execCentredOn(nullptr), int(QDialog::Rejected));
        // After Escape the dialog is rejected, yet the typed text stays readable until the next
        // showing clears it.
        QCOMPARE(alpha.text(), QStringLiteral("o"));
        // The Enter key and the close button.
        QTimer::singleShot(0, &alpha, [&] { press(alpha, "btEnt"); });
        QCOMPARE(alpha.exec(), int(QDialog::Accepted));
        QTimer::singleShot(0, &alpha, [&] { press(alpha, "SpeedButton1"); });
        QCOMPARE(alpha.exec(), int(QDialog::Rejected));
    }

    // Only the horizontal centre is compared, within 2 pixels, using the frame geometry of both
    // windows.
    void alphaCentresOnItsOwner() {
        QWidget owner;
        owner.setGeometry(100, 100, 1000, 700);
        owner.show();
        TAlpha alpha;
        QTimer::singleShot(0, &alpha, [&] {
            QVERIFY(qAbs(alpha.frameGeometry().center().x() - owner.frameGeometry().center().x()) <=
                    2);
            // reject ends the exec started below, so the test does not block.
            alpha.reject();
        });
        alpha.execCentredOn(&owner);
    }

    // The keypad grid is built from 71 by 66 cells. bt0 spans three columns (213) and btBack and
    // btEnter span two rows (132).
    void clavierKeypad() {
        TClavier clavier;
        QCOMPARE(clavier.size(), QSize(284, 329));
        QCOMPARE(clavier.windowTitle(), QStringLiteral("Clavier numérique"));
        QCOMPARE(key(clavier, "bt7")->geometry(), QRect(0, 65, 71, 66));
        QCOMPARE(key(clavier, "bt3")->geometry(), QRect(142, 197, 71, 66));
        QCOMPARE(key(clavier, "bt0")->geometry(), QRect(0, 263, 213, 66));
        QCOMPARE(key(clavier, "btBack")->geometry(), QRect(213, 65, 71, 132));
        QCOMPARE(key(clavier, "btEnter")->geometry(), QRect(213, 197, 71, 132));
        QCOMPARE(key(clavier, "btEnter")->text(), QStringLiteral("Entr."));
        QVERIFY(key(clavier, "bt5")->isFlat());
        QCOMPARE(key(clavier, "bt5")->font().pixelSize(), 59);
        clavier.show();
        for (const char* k : {"bt1", "bt0", "bt9"})
            press(clavier, QString::fromLatin1(k));
        press(clavier, "btBack");
        // 1, 0, 9, then backspace removes the 9.
        QCOMPARE(clavier.text(), QStringLiteral("10"));
        clavier.hide();
        // Hiding and then running exec shows the dialog again, which clears the text. The lambda
        // checks this before typing 4 and pressing Enter.
        QTimer::singleShot(0, &clavier, [&] {
            QCOMPARE(clavier.text(), QString());
            press(clavier, "bt4");
            press(clavier, "btEnter");
        });
        QCOMPARE(clavier.exec(), int(QDialog::Accepted));
        QCOMPARE(clavier.text(), QStringLiteral("4"));
    }
};

// QTEST_MAIN supplies main. The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp, not in a header.
QTEST_MAIN(KeyboardsTest)
#include "KeyboardsTest.moc"
