/*
 * Formats milliseconds as clock text and gives the main window's LCD labels their look. Every form
 * first applies the shared settings: dot matrix, spacings, one text line, cell count and a modal
 * error box. The deck forms then add square pixels, a single border, their colours and a starting
 * caption. The clock form instead uses shaped pixels, no border and its own colours.
 */
#include "app/DeckDisplays.h"

#include "widgets/LCD_Lab.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace app {

QString MsToTimeText(std::int32_t ms) {
    constexpr std::int64_t kDay = 86'400'000;
    // The double modulo maps any value, negative ones included, into one day: -1000 ms gives
    // 86399000, shown as 23:59:59.
    const std::int64_t ofDay = ((std::int64_t{ms} % kDay) + kDay) % kDay;
    // Seconds are truncated, so 59999 ms shows 00:00:59.
    const std::int64_t seconds = ofDay / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace {

using widgets::colorFromBgr;
using widgets::TLCD;

// What the five displays share: Hitachi dots, spacing 1, 2 between cells, 3 inside the frame.
void applyCommonForm(widgets::TLCDLabel& label, TLCD::TPixelSize size, int cells) {
    // Errors the label reports open a modal critical box titled with the application's display
    // name, which blocks until it is dismissed.
    label.ErrorBox = [](QWidget* parent, const QString& message) {
        QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), message,
                        QMessageBox::Ok, parent);
        box.exec();
    };
    label.SetDotMatrix(TLCD::Hitachi);
    label.SetPixelSize(size);
    label.SetPixelSpacing(1);
    label.SetCharSpacing(2);
    label.SetLineSpacing(2);
    label.SetBorderSpace(3);
    label.SetTextLines(1);
    label.SetNoOfChars(cells);
}

void applyDeckForm(widgets::TLCDLabel& label, int cells, const QString& caption) {
    // Deck labels use 2x2 pixels, while the clock uses 3x3.
    applyCommonForm(label, TLCD::pix2x2, cells);
    label.SetPixelShape(TLCD::spSquare);
    label.SetBackGround(colorFromBgr(0x400000));
    label.SetBorderStyle(TLCD::frSingle);
    label.SetBorderColor(colorFromBgr(0x800000));
    label.SetPixelOn(colorFromBgr(0xFFFBF0));
    label.SetPixelOff(colorFromBgr(0x800000));
    label.SetCaption(caption);
}

} // namespace

void applyClockForm(widgets::TLCDLabel& label) {
    applyCommonForm(label, TLCD::pix3x3, 5);
    label.SetPixelShape(TLCD::spShaped);
    label.SetBackGround(colorFromBgr(0x000040));
    label.SetBorderStyle(TLCD::frNone);
    label.SetPixelOn(colorFromBgr(0x00FFFF));
    label.SetPixelOff(colorFromBgr(0x004080));
    label.SetCaption(QStringLiteral("00:00"));
}

void applyCounterForm(widgets::TLCDLabel& label) {
    // Eight cells hold the "00:00:00" the counter starts with.
    applyDeckForm(label, 8, QStringLiteral("00:00:00"));
}

void applyCaptionForm(widgets::TLCDLabel& label) {
    applyDeckForm(label, 7, QStringLiteral("Reste: 00:00:00"));
}

} // namespace app
