/*
 * Builds the numeric keypad from a table of digit keys, each inserting its own number, with
 * backspace and Enter beside the digit block.
 */
#include "library/fClavier.h"

#include <QPushButton>
#include <array>

namespace library {
namespace {

// One key's width and height; the digit block is three keys wide, 3 × 71 = 213, the left edge of
// backspace and Enter.
constexpr int kKey = 71;
constexpr int kRow = 66;

struct DigitKey {
    int number;
    QRect geometry;
};

// Rows run 7-8-9 at the top down to a "0" spanning all three columns.
constexpr std::array<DigitKey, 10> kDigits = {{
    {7, {0, 65, kKey, kRow}},
    {8, {71, 65, kKey, kRow}},
    {9, {142, 65, kKey, kRow}},
    {4, {0, 131, kKey, kRow}},
    {5, {71, 131, kKey, kRow}},
    {6, {142, 131, kKey, kRow}},
    {1, {0, 197, kKey, kRow}},
    {2, {71, 197, kKey, kRow}},
    {3, {142, 197, kKey, kRow}},
    {0, {0, 263, 213, kRow}},
}};

} // namespace

TClavier::TClavier(QWidget* parent)
    : TKeyboardDialog(QStringLiteral("Clavier numérique"), {284, 329}, parent) {
    setObjectName(QStringLiteral("Clavier"));
    placeEdit({0, 0, 216, 65}, {214, 0, 70, 66}, keyFont(QStringLiteral("Times New Roman"), 53),
              true);
    const QFont font = keyFont(QStringLiteral("Times New Roman"), 59);
    for (const DigitKey& digit : kDigits) {
        const QByteArray name = "bt" + QByteArray::number(digit.number);
        QPushButton* key =
            addKey(name.constData(), QString::number(digit.number), digit.geometry, font, true);
        // The number is captured by value, so each key inserts its own digit.
        connect(key, &QPushButton::clicked, this, [this, n = digit.number] { btClick(n); });
    }
    // Backspace and Enter are each two rows tall, 2 × 66 = 132.
    QPushButton* btBack = addKey("btBack", QStringLiteral("\u2190"), {213, 65, 71, 132},
                                 keyFont(QStringLiteral("DejaVu Sans"), 59), true);
    QPushButton* btEnter = addKey("btEnter", QStringLiteral("Entr."), {213, 197, 71, 132},
                                  keyFont(QStringLiteral("Times New Roman"), 27), true);
    connect(btBack, &QPushButton::clicked, this, &TClavier::btBackClick);
    connect(btEnter, &QPushButton::clicked, this, &TClavier::btEnterClick);
}

} // namespace library
