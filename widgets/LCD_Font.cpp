/*
 * Implements TLCDFont, which decides whether a dot of a glyph is lit. Built-in fonts read fixed
 * DotTable views of the static arrays. builtIn starts from the default 5x7 font over codes 32..223
 * and changes only what differs for each matrix. parseCustom checks a file image in full before it
 * builds a custom font with 256 slots indexed directly by code. Lit checks the code and the dot
 * against the font's range, then picks the table. mat5x7 and Hitachi2 borrow from the Hitachi
 * table for the codes they don't hold themselves.
 */
#include "widgets/LCD_Font.h"

#include "widgets/LCD_Fonts.h"

#include <QFile>
#include <array>

namespace widgets {
namespace {

// A built-in table: the codes it holds and its glyph size.
struct DotTable {
    // The dots are stored one byte per dot, glyph after glyph, each row by row, with 1 meaning
    // lit.
    std::span<const std::uint8_t> dots;
    int first;
    int last;
    int columns;
    int rows;

    // There are no checks against negative values here, because Lit rejects negative rows and
    // columns, and codes outside its own range, first. In kMat5x7, for example, 'A' (65) starts at
    // (65 - 32) * 35 = 1155.
    bool lit(int code, int row, int column) const {
        if (code < first || code > last || row >= rows || column >= columns)
            return false;
        const auto glyph = static_cast<std::size_t>((code - first) * columns * rows);
        return dots[glyph + static_cast<std::size_t>(row * columns + column)] == 1;
    }
};

const DotTable kMat5x7{fonts::mat5x7Dots, 32, 126, 5, 7};
const DotTable kMat5x8{fonts::mat5x8Dots, 32, 126, 5, 8};
const DotTable kMat7x9{fonts::mat7x9Dots, 32, 126, 7, 9};
const DotTable kMat9x12{fonts::mat9x12Dots, 32, 126, 9, 12};
const DotTable kHitachi{fonts::hitachiDots, 32, 223, 5, 7};
// Hitachi2 holds only the 10-row glyphs for codes 194..223, and lower codes come from kHitachi.
const DotTable kHitachi2{fonts::hitachi2Dots, 194, 223, 5, 10};
const DotTable kDos5x7{fonts::dos5x7Dots, 0, 255, 5, 7};

// The caller must leave at + 4 bytes available. parseCustom does this by checking the 16-byte
// header first.
std::uint32_t readLE32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kSlots = 256;

} // namespace

// The member defaults are 5 x 7 over codes 32..223, and each case overrides only what differs.
// mat5x7 and Hitachi keep the limit of 223, so mat5x7 can show Hitachi glyphs from 127 up.
TLCDFont TLCDFont::builtIn(TLCD::TDotMatrix matrix) {
    TLCDFont font;
    font.m_matrix = matrix == TLCD::CustomFont ? TLCD::mat5x7 : matrix;
    switch (font.m_matrix) {
    case TLCD::mat5x8:
        font.m_rows = 8;
        font.m_last = 126;
        break;
    case TLCD::mat7x9:
        font.m_columns = 7;
        font.m_rows = 9;
        font.m_last = 126;
        break;
    case TLCD::mat9x12:
        font.m_columns = 9;
        font.m_rows = 12;
        font.m_last = 126;
        break;
    case TLCD::Hitachi2:
        font.m_rows = 10;
        break;
    case TLCD::dos5x7:
        font.m_first = 0;
        font.m_last = 255;
        break;
    default:
        break;
    }
    return font;
}

// The sides are bounded before they are multiplied, so glyphSize is at most 4096, and the expected
// length (at most 256 * 4096) can't overflow.
std::optional<TLCDFont> TLCDFont::parseCustom(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize)
        return std::nullopt;
    const std::uint32_t columns = readLE32(bytes, 0);
    const std::uint32_t rows = readLE32(bytes, 4);
    const std::uint32_t first = readLE32(bytes, 8);
    const std::uint32_t last = readLE32(bytes, 12);
    if (columns < 1 || columns > kMaxCustomSide || rows < 1 || rows > kMaxCustomSide)
        return std::nullopt;
    if (first > 255 || last > 255 || first > last)
        return std::nullopt;
    const std::size_t glyphSize = std::size_t{columns} * rows;
    const std::span<const std::uint8_t> glyphs = bytes.subspan(kHeaderSize);
    // first <= last is already checked, so last - first + 1 is at least 1. For example, 2 x 2 with
    // codes 65..65 needs exactly 4 bytes.
    if (glyphs.size() != (last - first + 1) * glyphSize)
        return std::nullopt;

    TLCDFont font;
    font.m_matrix = TLCD::CustomFont;
    font.m_columns = static_cast<int>(columns);
    font.m_rows = static_cast<int>(rows);
    font.m_first = static_cast<int>(first);
    font.m_last = static_cast<int>(last);
    // All 256 slots are allocated, so Lit can index by code without subtracting first. Codes
    // outside first..last stay at 0, and Lit never reaches them.
    font.m_custom.assign(kSlots * glyphSize, 0);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // On a bad byte, the partly filled font is discarded along with the rest of the file.
        if (glyphs[i] > 1)
            return std::nullopt;
        // The file marks a lit dot with 0.
        font.m_custom[first * glyphSize + i] = glyphs[i] == 0 ? 1 : 0;
    }
    return font;
}

// A file over 16 + 256 * 64 * 64 bytes is refused before it is read. Reading at most one byte
// beyond that limit means a file that grew after the check still fails parseCustom's exact length
// test.
std::optional<TLCDFont> TLCDFont::loadCustom(const QString& fileName) {
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr qint64 kLargest =
        kHeaderSize + kSlots * std::size_t{kMaxCustomSide} * std::size_t{kMaxCustomSide};
    if (file.size() > kLargest)
        return std::nullopt;
    const QByteArray bytes = file.read(kLargest + 1);
    return parseCustom(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size())));
}

// This bounds check is what keeps every table lookup below in range, including those in
// DotTable::lit, which doesn't check for negative values.
bool TLCDFont::Lit(int code, int row, int column) const {
    if (code < m_first || code > m_last || row < 0 || column < 0 || row >= m_rows ||
        column >= m_columns)
        return false;
    switch (m_matrix) {
    case TLCD::mat5x7:
        // The table holds ASCII; the codes past it show the controller's glyphs.
        return code <= kMat5x7.last ? kMat5x7.lit(code, row, column)
                                    : kHitachi.lit(code, row, column);
    case TLCD::mat5x8:
        return kMat5x8.lit(code, row, column);
    case TLCD::mat7x9:
        return kMat7x9.lit(code, row, column);
    case TLCD::mat9x12:
        return kMat9x12.lit(code, row, column);
    case TLCD::Hitachi:
        return kHitachi.lit(code, row, column);
    case TLCD::Hitachi2:
        return code >= kHitachi2.first ? kHitachi2.lit(code, row, column)
                                       : kHitachi.lit(code, row, column);
    case TLCD::dos5x7:
        return kDos5x7.lit(code, row, column);
    // Slot code holds rows * columns bytes in row order. This matches parseCustom's first *
    // glyphSize offset, because glyphSize is the same product.
    case TLCD::CustomFont: {
        const auto at = (static_cast<std::size_t>(code) * static_cast<std::size_t>(m_rows) +
                         static_cast<std::size_t>(row)) *
                            static_cast<std::size_t>(m_columns) +
                        static_cast<std::size_t>(column);
        return m_custom[at] == 1;
    }
    }
    // Reached only by a matrix value that none of the cases match.
    return false;
}

} // namespace widgets
