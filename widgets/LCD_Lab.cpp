/*
 * Lays out and renders TLCDLabel, a dot-matrix display widget. Free functions derive the dot and
 * cell metrics, the fixed widget size and an auto-fit of cells to a given size, and renderLCD
 * paints the background, the frame and every cell into a QImage. The label's setters store into
 * m_look (refusing bad values through ErrorBox) and call changed, which re-applies the layout,
 * marks the image stale and schedules a paint. Image renders only when the image is stale. When
 * the widget was resized from outside, it first fits the cell counts to the new size and snaps
 * back.
 */
#include "widgets/LCD_Lab.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace widgets {

// The lowest byte is red, so 0xFFFBF0 gives (240, 251, 255).
QColor colorFromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>(bgr >> 8 & 0xFF),
                  static_cast<int>(bgr >> 16 & 0xFF));
}

// Halves each colour channel with integer division and keeps the alpha. It gives the corner colour
// of lit shaped dots.
QColor dimmed(QColor color) {
    return QColor(color.red() / 2, color.green() / 2, color.blue() / 2, color.alpha());
}

// For a fixed pixel size, a dot is enum value + 1 pixels square, and spacing falls only between
// dots. mat5x7 at pix2x2 with spacing 1 gives cells of 5*2 + 4 = 14 by 7*2 + 6 = 20.
TLCDMetrics lcdMetrics(const TLCDLook& look, const TLCDFont& font) {
    TLCDMetrics m{look.PixelWidth, look.PixelHeight, 0, 0};
    if (look.PixelSize != TLCD::pixCustom)
        m.dotWidth = m.dotHeight = static_cast<int>(look.PixelSize) + 1;
    m.cellWidth = font.Columns() * m.dotWidth + (font.Columns() - 1) * look.PixelSpacing;
    m.cellHeight = font.Rows() * m.dotHeight + (font.Rows() - 1) * look.PixelSpacing;
    return m;
}

// The extra 2 is the one-pixel frame ring on each side. Character and line spacing fall only
// between cells.
QSize lcdFixedSize(const TLCDLook& look, const TLCDFont& font) {
    const TLCDMetrics m = lcdMetrics(look, font);
    return {2 * look.BorderSpace + (look.NoOfChars - 1) * look.CharSpacing +
                look.NoOfChars * m.cellWidth + 2,
            2 * look.BorderSpace + (look.TextLines - 1) * look.LineSpacing +
                look.TextLines * m.cellHeight + 2};
}

// This inverts lcdFixedSize without its + 2. n cells need n * (cw + cs) - cs + 2 * bs, so a width
// of 200 with cw 14, cs 2 and bs 3 gives 196 / 16 = 12. A too-small size still gets 1.
void lcdAutoFit(TLCDLook& look, const TLCDFont& font, QSize size) {
    const TLCDMetrics m = lcdMetrics(look, font);
    look.NoOfChars = std::max(1, (size.width() + look.CharSpacing - 2 * look.BorderSpace) /
                                     (look.CharSpacing + m.cellWidth));
    look.TextLines = std::max(1, (size.height() + look.LineSpacing - 2 * look.BorderSpace) /
                                     (look.LineSpacing + m.cellHeight));
}

namespace {

void drawCharacter(QPainter& painter, const TLCDLook& look, const TLCDFont& font,
                   const TLCDMetrics& m, int code, int x0, int y0) {
    const QColor dim = dimmed(look.PixelOn);
    // Only pix1x1 draws single pixels. A 1 x 1 pixCustom dot still goes through the shape
    // branches.
    const bool single = m.dotWidth == 1 && m.dotHeight == 1 && look.PixelSize == TLCD::pix1x1;
    for (int row = 0; row < font.Rows(); ++row) {
        for (int column = 0; column < font.Columns(); ++column) {
            const bool lit = font.Lit(code, row, column);
            const QColor& color = lit ? look.PixelOn : look.PixelOff;
            const QRect box(x0 + column * (m.dotWidth + look.PixelSpacing),
                            y0 + row * (m.dotHeight + look.PixelSpacing), m.dotWidth, m.dotHeight);
            // The painter's pen is NoPen, set by renderLCD, so ellipses are drawn without an
            // outline. The corners of round dots keep the background painted earlier.
            if (single || look.PixelShape == TLCD::spSquare) {
                painter.fillRect(box, color);
            } else if (look.PixelShape == TLCD::spRound) {
                painter.setBrush(color);
                painter.drawEllipse(box);
            } else if (!lit) {
                painter.fillRect(box, look.PixelOff);
            } else {
                painter.fillRect(box, dim);
                painter.setBrush(look.PixelOn);
                painter.drawEllipse(box);
            }
        }
    }
}

} // namespace

// The painter paints over the whole image, background first and then the frame. A disabled label
// stops after the frame. Cells start one pixel inside the frame ring, at BorderSpace + 1.
void renderLCD(QImage& image, const TLCDLook& look, const TLCDFont& font,
               const std::string& caption, bool enabled, const TLCDFrameColors& frame) {
    const int width = image.width();
    const int height = image.height();
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.fillRect(0, 0, width, height, look.BackGround);
    if (look.BorderStyle != TLCD::frNone) {
        const QColor outline = look.BorderStyle == TLCD::frRaised    ? frame.shadow
                               : look.BorderStyle == TLCD::frLowered ? frame.highlight
                                                                     : look.BorderColor;
        painter.fillRect(0, 0, width, 1, outline);
        painter.fillRect(0, height - 1, width, 1, outline);
        painter.fillRect(0, 0, 1, height, outline);
        painter.fillRect(width - 1, 0, 1, height, outline);
        // A lowered frame keeps the highlight outline on its bottom and right edges. Redrawing the
        // top and left edges in shadow makes it look sunken, and a raised frame is the reverse.
        if (look.BorderStyle != TLCD::frSingle) {
            // The top and left edges again: a raised frame is lit there, a lowered one shaded.
            const QColor edge = look.BorderStyle == TLCD::frRaised ? frame.highlight : frame.shadow;
            painter.fillRect(0, 0, width, 1, edge);
            painter.fillRect(0, 0, 1, height, edge);
        }
    }
    if (!enabled)
        return;

    const TLCDMetrics m = lcdMetrics(look, font);
    std::size_t next = 0;
    int y = look.BorderSpace + 1;
    for (int line = 0; line < look.TextLines; ++line) {
        int x = look.BorderSpace + 1;
        for (int cell = 0; cell < look.NoOfChars; ++cell) {
            // Past the caption's end every cell shows code 0, clamped like any other.
            const int code =
                next < caption.size() ? static_cast<unsigned char>(caption[next++]) : 0;
            drawCharacter(painter, look, font, m, font.Clamp(code), x, y);
            x += m.cellWidth + look.CharSpacing;
        }
        y += m.cellHeight + look.LineSpacing;
    }
}

// WA_OpaquePaintEvent fits because paintEvent covers the whole widget with the image. applyLayout
// sets the initial fixed size.
TLCDLabel::TLCDLabel(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    applyLayout();
}

TLCDLabel::~TLCDLabel() = default;

// The caption is cut to 255 characters. Setting the same text again skips the re-render.
void TLCDLabel::SetCaption(const QString& caption) {
    const QString text = caption.left(255);
    if (text == m_caption)
        return;
    m_caption = text;
    // The cells take the caption's bytes up to its first zero.
    const QByteArray bytes = text.toLatin1();
    m_captionBytes.assign(bytes.constData(), qstrnlen(bytes.constData(), bytes.size()));
    changed();
}

// previous is taken before DotMatrix is overwritten, and a CustomFont value counts as mat5x7. A
// failed load then restores a built-in matrix, so builtIn never receives CustomFont from here.
void TLCDLabel::SetDotMatrix(TLCD::TDotMatrix matrix) {
    const TLCD::TDotMatrix previous =
        m_look.DotMatrix == TLCD::CustomFont ? TLCD::mat5x7 : m_look.DotMatrix;
    m_look.DotMatrix = matrix;
    if (matrix == TLCD::CustomFont) {
        if (std::optional<TLCDFont> custom = TLCDFont::loadCustom(m_filename)) {
            m_font = std::move(*custom);
            changed();
            return;
        }
        m_look.DotMatrix = previous;
    }
    m_font = TLCDFont::builtIn(m_look.DotMatrix);
    changed();
}

// Every call tries to load the file, even when the name is unchanged or empty. An empty name fails
// and falls back like any failed load.
void TLCDLabel::Setfilename(const QString& name) {
    m_filename = name;
    SetDotMatrix(TLCD::CustomFont);
}

void TLCDLabel::SetPixelSize(TLCD::TPixelSize size) {
    if (size == m_look.PixelSize)
        return;
    m_look.PixelSize = size;
    changed();
}

void TLCDLabel::SetPixelShape(TLCD::TPixelShape shape) {
    if (shape == m_look.PixelShape)
        return;
    m_look.PixelShape = shape;
    changed();
}

void TLCDLabel::SetBorderStyle(TLCD::TMyBorder style) {
    if (style == m_look.BorderStyle)
        return;
    m_look.BorderStyle = style;
    changed();
}

namespace {
// Returns whether the value changed, so the colour setters redraw only on a real change.
bool store(QColor& field, const QColor& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void TLCDLabel::SetBackGround(const QColor& color) {
    if (store(m_look.BackGround, color))
        changed();
}
void TLCDLabel::SetBorderColor(const QColor& color) {
    if (store(m_look.BorderColor, color))
        changed();
}
void TLCDLabel::SetPixelOn(const QColor& color) {
    if (store(m_look.PixelOn, color))
        changed();
}
void TLCDLabel::SetPixelOff(const QColor& color) {
    if (store(m_look.PixelOff, color))
        changed();
}

// A refused value raises the message (if ErrorBox is set) and leaves the field and the image
// untouched. An accepted value equal to the current one does nothing.
void TLCDLabel::setChecked(int& field, int value, bool refused, const char* message) {
    if (refused) {
        if (ErrorBox)
            ErrorBox(this, QString::fromLatin1(message));
        return;
    }
    if (field == value)
        return;
    field = value;
    changed();
}

void TLCDLabel::SetPixelSpacing(int value) {
    setChecked(m_look.PixelSpacing, value, value < 0, "Pixel spacing can't be less than zero!");
}
void TLCDLabel::SetCharSpacing(int value) {
    setChecked(m_look.CharSpacing, value, value < 0, "Character spacing can't be less than zero!");
}
void TLCDLabel::SetLineSpacing(int value) {
    setChecked(m_look.LineSpacing, value, value < 0, "Line spacing can't be less than zero!");
}
void TLCDLabel::SetBorderSpace(int value) {
    setChecked(m_look.BorderSpace, value, value < 0, "Border spacing can't be less than zero!");
}
void TLCDLabel::SetTextLines(int value) {
    setChecked(m_look.TextLines, value, value <= 0, "Display needs at least on line!");
}
void TLCDLabel::SetNoOfChars(int value) {
    setChecked(m_look.NoOfChars, value, value <= 0, "Display needs at least one character!");
}
// Without pixCustom, the value is ignored with no message, because applyLayout would overwrite it
// from the pixel size anyway.
void TLCDLabel::SetPixelWidth(int value) {
    if (m_look.PixelSize != TLCD::pixCustom)
        return;
    setChecked(m_look.PixelWidth, value, value <= 0, "Display pixel width must be 1 or greater!");
}
void TLCDLabel::SetPixelHeight(int value) {
    if (m_look.PixelSize != TLCD::pixCustom)
        return;
    setChecked(m_look.PixelHeight, value, value <= 0, "Display pixel height must be 1 or greate!");
}

void TLCDLabel::changed() {
    applyLayout();
    m_stale = true;
    update();
}

// m_lastSize is recorded before resize, so the resize event this causes sees a matching size and
// doesn't start an auto-fit.
void TLCDLabel::applyLayout() {
    if (m_look.PixelSize != TLCD::pixCustom)
        m_look.PixelWidth = m_look.PixelHeight = static_cast<int>(m_look.PixelSize) + 1;
    m_lastSize = lcdFixedSize(m_look, m_font);
    if (size() != m_lastSize)
        resize(m_lastSize);
}

// A size that differs from m_lastSize can only come from outside. The fit changes NoOfChars and
// TextLines, then applyLayout snaps the widget to whole cells.
const QImage& TLCDLabel::Image() {
    if (size() != m_lastSize) {
        // Resized from outside: as many cells as fit, then snapped to them.
        lcdAutoFit(m_look, m_font, size());
        applyLayout();
        m_stale = true;
    }
    // A new image is allocated only when the size changed. Otherwise the existing one is
    // re-rendered in place, and the palette's Light and Dark become the frame's highlight and
    // shadow.
    if (m_stale || m_image.size() != size()) {
        if (m_image.size() != size())
            m_image = QImage(size(), QImage::Format_RGB32);
        const QPalette& colors = palette();
        renderLCD(m_image, m_look, m_font, m_captionBytes, isEnabled(),
                  {colors.color(QPalette::Light), colors.color(QPalette::Dark)});
        m_stale = false;
    }
    return m_image;
}

void TLCDLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Image());
}

// A resize from applyLayout itself matches m_lastSize and is skipped. Any other resize is fitted
// and snapped at once.
void TLCDLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (size() != m_lastSize)
        Image();
}

// The enabled state and the palette change what is drawn but not the layout, so these only mark
// the image stale and repaint.
void TLCDLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) {
        m_stale = true;
        update();
    }
}

} // namespace widgets
