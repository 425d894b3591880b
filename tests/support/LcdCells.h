#pragma once

#include "widgets/LCD_Lab.h"

#include <QImage>
#include <QString>

namespace support {

// Where the centre of dot (row, column) of cell (line, cell) lies in a label's image.
inline QPoint lcdDotCentre(const widgets::TLCDLook& look, const widgets::TLCDFont& font, int line,
                           int cell, int row, int column) {
    const widgets::TLCDMetrics m = widgets::lcdMetrics(look, font);
    const int x = look.BorderSpace + 1 + cell * (m.cellWidth + look.CharSpacing) +
                  column * (m.dotWidth + look.PixelSpacing) + m.dotWidth / 2;
    const int y = look.BorderSpace + 1 + line * (m.cellHeight + look.LineSpacing) +
                  row * (m.dotHeight + look.PixelSpacing) + m.dotHeight / 2;
    return {x, y};
}

// Whether the dot centre shows the lit colour.
inline bool lcdDotLit(const QImage& image, const widgets::TLCDLook& look,
                      const widgets::TLCDFont& font, int line, int cell, int row, int column) {
    return image.pixelColor(lcdDotCentre(look, font, line, cell, row, column)) == look.PixelOn;
}

// The text an LCD image shows, read back from its dot centres: each cell becomes the first
// code of the font whose glyph has exactly those dots lit, or '?' when none has.
inline QString lcdText(const QImage& image, const widgets::TLCDLook& look,
                       const widgets::TLCDFont& font) {
    QString text;
    for (int line = 0; line < look.TextLines; ++line) {
        for (int cell = 0; cell < look.NoOfChars; ++cell) {
            QChar shown = QLatin1Char('?');
            for (int code = font.FirstCode(); code <= font.LastCode(); ++code) {
                bool same = true;
                for (int row = 0; same && row < font.Rows(); ++row)
                    for (int column = 0; same && column < font.Columns(); ++column)
                        same = font.Lit(code, row, column) ==
                               lcdDotLit(image, look, font, line, cell, row, column);
                if (same) {
                    shown = QChar(code);
                    break;
                }
            }
            text += shown;
        }
    }
    return text;
}

inline QString lcdText(widgets::TLCDLabel& label) {
    return lcdText(label.Image(), label.Look(), label.Font());
}

} // namespace support
