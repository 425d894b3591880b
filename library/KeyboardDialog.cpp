/*
 * Builds the parts shared by the on-screen keyboards and keeps a caret of its own, m_caret, where
 * keys insert text and before which Back deletes. The caret follows the edit box's cursor signals
 * except while setTextKeepingCaret rewrites the text, because setText moves the cursor to the end.
 * Derived dialogs lay out their widgets with placeEdit and addKey, and every showing empties the
 * text.
 */
#include "library/KeyboardDialog.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace library {

QFont keyFont(const QString& family, int pixels, bool bold) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

TKeyboardDialog::TKeyboardDialog(const QString& caption, QSize client, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(caption);
    setModal(true);
    setFixedSize(client);
}

void TKeyboardDialog::placeEdit(QRect edit, QRect close, const QFont& font, bool flatClose) {
    // placeEdit has to run before text(), FormShow or any insertion, because all of them
    // dereference edClavier.
    edClavier = new QLineEdit(this);
    edClavier->setObjectName(QStringLiteral("edClavier"));
    edClavier->setGeometry(edit);
    edClavier->setFont(font);
    connect(edClavier, &QLineEdit::cursorPositionChanged, this,
            [this](int, int position) { edClavierCursorPosChanged(position); });
    connect(edClavier, &QLineEdit::returnPressed, this, &QDialog::accept);
    SpeedButton1 = addKey("SpeedButton1", QStringLiteral("\u2715"), close,
                          keyFont(QStringLiteral("DejaVu Sans"), 36), flatClose);
    connect(SpeedButton1, &QPushButton::clicked, this, &TKeyboardDialog::SpeedButton1Click);
}

QPushButton* TKeyboardDialog::addKey(const char* name, const QString& caption, QRect geometry,
                                     const QFont& font, bool flat) {
    auto* key = new QPushButton(caption, this);
    key->setObjectName(QString::fromLatin1(name));
    key->setGeometry(geometry);
    key->setFont(font);
    key->setFlat(flat);
    // The edit box keeps the focus, so typed keys and its caret stay where they are.
    key->setFocusPolicy(Qt::NoFocus);
    // This keeps a key from becoming the dialog's default button, so Return in the edit box only
    // reaches its own accept connection.
    key->setAutoDefault(false);
    return key;
}

int TKeyboardDialog::execCentredOn(const QWidget* owner) {
    if (owner) {
        const QRect area = owner->frameGeometry();
        // The dialog is centred on the owner's frame: a 400×300 dialog over a frame centred at
        // (500, 400) moves to (300, 250).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    return exec();
}

QString TKeyboardDialog::text() const {
    return edClavier->text();
}

void TKeyboardDialog::FormShow() {
    setTextKeepingCaret(QString());
    m_caret = 0;
    edClavier->setFocus();
}

void TKeyboardDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The reset runs on every showing, after the base class has handled the event, so a reused
    // dialog starts empty.
    FormShow();
}

void TKeyboardDialog::edClavierCursorPosChanged(int position) {
    // While m_updating is set, the cursor signals raised by setText and setCursorPosition cannot
    // overwrite the caret being restored.
    if (!m_updating)
        m_caret = position;
}

void TKeyboardDialog::setTextKeepingCaret(const QString& text) {
    m_updating = true;
    edClavier->setText(text);
    // The caret is kept inside the new text, so a stale caret cannot point past its end.
    m_caret = std::clamp<int>(m_caret, 0, static_cast<int>(text.size()));
    edClavier->setCursorPosition(m_caret);
    m_updating = false;
}

void TKeyboardDialog::insertAtCaret(const QString& inserted) {
    QString text = edClavier->text();
    // With text "abc", caret 1 and "XY" inserted, the text becomes "aXYbc" and the caret moves to
    // 3.
    const int at = std::clamp<int>(m_caret, 0, static_cast<int>(text.size()));
    text.insert(at, inserted);
    m_caret = at + static_cast<int>(inserted.size());
    setTextKeepingCaret(text);
}

void TKeyboardDialog::btBackClick() {
    QString text = edClavier->text();
    const int at = std::clamp<int>(m_caret, 0, static_cast<int>(text.size()));
    // There is nothing to remove on an empty text or with the caret at the start.
    if (text.isEmpty() || at == 0)
        return;
    // A character outside the basic plane is two code units.
    const int width =
        at >= 2 && text.at(at - 1).isLowSurrogate() && text.at(at - 2).isHighSurrogate() ? 2 : 1;
    // With a surrogate pair at units 1–2 and the caret at 3, both units go and the caret moves to
    // 1.
    text.remove(at - width, width);
    m_caret = at - width;
    setTextKeepingCaret(text);
}

} // namespace library
