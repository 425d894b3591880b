#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace widgets {

// The LCD label's enumerations, in their published order.
class TLCD {
    Q_GADGET
public:
    enum TDotMatrix { mat5x7, mat5x8, mat7x9, mat9x12, Hitachi, Hitachi2, dos5x7, CustomFont };
    Q_ENUM(TDotMatrix)
    // pix1x1 .. pix16x16: value k gives dots of k+1 x k+1 pixels.
    enum TPixelSize {
        pix1x1,
        pix2x2,
        pix3x3,
        pix4x4,
        pix5x5,
        pix6x6,
        pix7x7,
        pix8x8,
        pix9x9,
        pix10x10,
        pix11x11,
        pix12x12,
        pix13x13,
        pix14x14,
        pix15x15,
        pix16x16,
        pixCustom
    };
    Q_ENUM(TPixelSize)
    enum TPixelShape { spSquare, spShaped, spRound };
    Q_ENUM(TPixelShape)
    enum TMyBorder { frRaised, frLowered, frSingle, frNone };
    Q_ENUM(TMyBorder)
};

// A dot-matrix font: its matrix size, the codes it shows and which dots of a glyph are lit.
// Built-in fonts look into the static tables; a custom font owns its 256 glyph slots.
class TLCDFont {
public:
    // A built-in font; CustomFont gives mat5x7.
    static TLCDFont builtIn(TLCD::TDotMatrix matrix);

    // A custom font file image: little-endian 32-bit columns, rows, first and last code,
    // then one glyph of columns x rows bytes per code, 0 lit and 1 unlit. Anything else
    // (codes outside 0..255, a length that does not match the header, oversized matrices,
    // other glyph bytes) gives nothing.
    static std::optional<TLCDFont> parseCustom(std::span<const std::uint8_t> bytes);
    // The same from a file; nothing when it cannot be read or is refused.
    static std::optional<TLCDFont> loadCustom(const QString& fileName);

    // Largest custom matrix side: keeps a hostile header from allocating much.
    static constexpr int kMaxCustomSide = 64;

    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    int FirstCode() const { return m_first; }
    int LastCode() const { return m_last; }
    int Clamp(int code) const { return code < m_first ? m_first : code > m_last ? m_last : code; }
    // Whether the dot at (row, column) of the glyph of code is lit; unlit outside the font.
    bool Lit(int code, int row, int column) const;

private:
    TLCDFont() = default;

    TLCD::TDotMatrix m_matrix = TLCD::mat5x7;
    int m_columns = 5;
    int m_rows = 7;
    int m_first = 32;
    int m_last = 223;
    std::vector<std::uint8_t> m_custom; // 256 slots of columns x rows bytes, 1 lit
};

} // namespace widgets
