#pragma once

#include "widgets/LCD_Font.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

namespace widgets {

// How an LCD label looks: every published property but the caption and the font file.
struct TLCDLook {
    TLCD::TDotMatrix DotMatrix = TLCD::mat5x7;
    TLCD::TPixelSize PixelSize = TLCD::pix2x2;
    int PixelSpacing = 1;
    TLCD::TPixelShape PixelShape = TLCD::spSquare;
    int PixelWidth = 2;
    int PixelHeight = 2;
    int CharSpacing = 2;
    int LineSpacing = 2;
    int BorderSpace = 3;
    int TextLines = 1;
    int NoOfChars = 10;
    QColor BackGround = QColor(0xC0, 0xC0, 0xC0);
    TLCD::TMyBorder BorderStyle = TLCD::frLowered;
    QColor BorderColor = Qt::black;
    QColor PixelOn = Qt::black;
    QColor PixelOff = QColor(0xAA, 0xAA, 0xAA);
};

// A colour written as 0x00BBGGRR.
QColor colorFromBgr(std::uint32_t bgr);
// Each of red, green and blue halved, alpha kept.
QColor dimmed(QColor color);

// Sizes derived from a look and its font.
struct TLCDMetrics {
    int dotWidth;
    int dotHeight;
    int cellWidth;
    int cellHeight;
};
TLCDMetrics lcdMetrics(const TLCDLook& look, const TLCDFont& font);
// The size the label takes for its cells.
QSize lcdFixedSize(const TLCDLook& look, const TLCDFont& font);
// The cell counts that fit a size (each at least 1).
void lcdAutoFit(TLCDLook& look, const TLCDFont& font, QSize size);

// The frame colours of the raised and lowered borders.
struct TLCDFrameColors {
    QColor highlight;
    QColor shadow;
};

// Draws the label into an image of the given size: background, frame and, when enabled, the
// caption's bytes cell after cell (code 0 once the caption ends), clamped into the font.
void renderLCD(QImage& image, const TLCDLook& look, const TLCDFont& font,
               const std::string& caption, bool enabled, const TLCDFrameColors& frame);

// A dot-matrix display of its caption, sized to whole character cells. Rendering happens
// off-screen once per change; painting copies the image. UI thread only.
class TLCDLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(widgets::TLCD::TDotMatrix DotMatrix READ DotMatrix WRITE SetDotMatrix)
    Q_PROPERTY(widgets::TLCD::TPixelSize PixelSize READ PixelSize WRITE SetPixelSize)
    Q_PROPERTY(int PixelSpacing READ PixelSpacing WRITE SetPixelSpacing)
    Q_PROPERTY(widgets::TLCD::TPixelShape PixelShape READ PixelShape WRITE SetPixelShape)
    Q_PROPERTY(int PixelWidth READ PixelWidth WRITE SetPixelWidth)
    Q_PROPERTY(int PixelHeight READ PixelHeight WRITE SetPixelHeight)
    Q_PROPERTY(int CharSpacing READ CharSpacing WRITE SetCharSpacing)
    Q_PROPERTY(int LineSpacing READ LineSpacing WRITE SetLineSpacing)
    Q_PROPERTY(int BorderSpace READ BorderSpace WRITE SetBorderSpace)
    Q_PROPERTY(int TextLines READ TextLines WRITE SetTextLines)
    Q_PROPERTY(int NoOfChars READ NoOfChars WRITE SetNoOfChars)
    Q_PROPERTY(QColor BackGround READ BackGround WRITE SetBackGround)
    Q_PROPERTY(widgets::TLCD::TMyBorder BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(QColor BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(QColor PixelOn READ PixelOn WRITE SetPixelOn)
    Q_PROPERTY(QColor PixelOff READ PixelOff WRITE SetPixelOff)
    Q_PROPERTY(QString filename READ filename WRITE Setfilename)

public:
    // Shows a refused value's message; the window that holds the label supplies the box.
    using TErrorBox = std::function<void(QWidget* parent, const QString& message)>;

    explicit TLCDLabel(QWidget* parent = nullptr);
    ~TLCDLabel() override;

    TErrorBox ErrorBox;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    TLCD::TDotMatrix DotMatrix() const { return m_look.DotMatrix; }
    void SetDotMatrix(TLCD::TDotMatrix matrix);
    TLCD::TPixelSize PixelSize() const { return m_look.PixelSize; }
    void SetPixelSize(TLCD::TPixelSize size);
    int PixelSpacing() const { return m_look.PixelSpacing; }
    void SetPixelSpacing(int value);
    TLCD::TPixelShape PixelShape() const { return m_look.PixelShape; }
    void SetPixelShape(TLCD::TPixelShape shape);
    int PixelWidth() const { return m_look.PixelWidth; }
    void SetPixelWidth(int value);
    int PixelHeight() const { return m_look.PixelHeight; }
    void SetPixelHeight(int value);
    int CharSpacing() const { return m_look.CharSpacing; }
    void SetCharSpacing(int value);
    int LineSpacing() const { return m_look.LineSpacing; }
    void SetLineSpacing(int value);
    int BorderSpace() const { return m_look.BorderSpace; }
    void SetBorderSpace(int value);
    int TextLines() const { return m_look.TextLines; }
    void SetTextLines(int value);
    int NoOfChars() const { return m_look.NoOfChars; }
    void SetNoOfChars(int value);
    QColor BackGround() const { return m_look.BackGround; }
    void SetBackGround(const QColor& color);
    TLCD::TMyBorder BorderStyle() const { return m_look.BorderStyle; }
    void SetBorderStyle(TLCD::TMyBorder style);
    QColor BorderColor() const { return m_look.BorderColor; }
    void SetBorderColor(const QColor& color);
    QColor PixelOn() const { return m_look.PixelOn; }
    void SetPixelOn(const QColor& color);
    QColor PixelOff() const { return m_look.PixelOff; }
    void SetPixelOff(const QColor& color);
    QString filename() const { return m_filename; }
    void Setfilename(const QString& name);

    const TLCDLook& Look() const { return m_look; }
    const TLCDFont& Font() const { return m_font; }
    // The colour of a lit dot's corners with spShaped.
    QColor DimmedPixelOn() const { return dimmed(m_look.PixelOn); }
    // What the next paint shows (rendered now when a change made it stale).
    const QImage& Image();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Takes a value that passed its test, or shows the message and keeps the old one.
    void setChecked(int& field, int value, bool refused, const char* message);
    // Stores a changed value, applies the fixed layout and marks the image stale.
    void changed();
    void applyLayout();

    TLCDLook m_look;
    TLCDFont m_font = TLCDFont::builtIn(TLCD::mat5x7);
    QString m_caption;
    std::string m_captionBytes;
    QString m_filename;
    QSize m_lastSize;
    QImage m_image;
    bool m_stale = true;
};

} // namespace widgets
