/*
 * Qt tests for TLCDLabel, the dot-matrix display widget. They set properties, then read the
 * rendered Image through support helpers that decode cells or sample pixels, with the pixel
 * geometry worked out from lcdFixedSize. The tests cover defaults and property access by name, how
 * captions fill cells and clamp codes for each built-in font, glyph shapes, refused values and
 * their error boxes, custom pixel sizes, auto-fit on resize, disabled rendering, frame and dot
 * shapes, and custom font files, both well-formed and refused ones. Recorded swaps the label's
 * ErrorBox for a recorder, so refusals can be checked without a dialog.
 */
#include "widgets/LCD_Lab.h"

#include "support/LcdCells.h"
#include "support/TempFile.h"

#include <QTest>
#include <cstring>

using widgets::TLCD;
using widgets::TLCDFont;
using widgets::TLCDLabel;

// QTest data columns need a registered metatype, and the dot-matrix enum is used as one.
Q_DECLARE_METATYPE(TLCD::TDotMatrix)

namespace {

// A label whose error boxes are recorded instead of shown.
struct Recorded {
    // A label whose error messages are collected in order, so a test can count how many boxes one
    // set call raised.
    TLCDLabel label;
    QStringList messages;

    // Setting ErrorBox replaces whatever the label would have shown with an append to messages.
    Recorded() {
        label.ErrorBox = [this](QWidget*, const QString& message) {
            messages << message;
        };
    }
};

// Builds a font file image in the layout parseCustom reads: columns, rows, first and last code as
// little-endian 32-bit values, followed by the raw glyph bytes. For example, 2 x 2 for code 65
// with four glyph bytes gives 20 bytes.
std::vector<std::uint8_t> fontFile(std::uint32_t columns, std::uint32_t rows, std::uint32_t first,
                                   std::uint32_t last, const std::vector<std::uint8_t>& glyphs) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t value : {columns, rows, first, last})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    bytes.insert(bytes.end(), glyphs.begin(), glyphs.end());
    return bytes;
}

// The dots of the cell, row by row, '#' lit.
QStringList cellDots(TLCDLabel& label, int cell) {
    // The grid's shape comes from the label's current font, so the same cell gives 7 strings under
    // mat5x7 and 10 under Hitachi2.
    const QImage& image = label.Image();
    QStringList rows;
    for (int row = 0; row < label.Font().Rows(); ++row) {
        QString dots;
        for (int column = 0; column < label.Font().Columns(); ++column)
            dots += support::lcdDotLit(image, label.Look(), label.Font(), 0, cell, row, column)
                        ? QLatin1Char('#')
                        : QLatin1Char('.');
        rows << dots;
    }
    return rows;
}

// The one-pixel outer ring is skipped because the frame is drawn there, and every pixel inside it
// must equal BackGround.
bool onlyBackgroundAndFrame(TLCDLabel& label) {
    const QImage& image = label.Image();
    for (int y = 1; y < image.height() - 1; ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            if (image.pixelColor(x, y) != label.BackGround())
                return false;
    return true;
}

} // namespace

class LCD_LabTest : public QObject {
    Q_OBJECT

private slots:
    // The default size works out as lcdFixedSize: 166 = 2*3 + 9*2 + 10*14 + 2 with 2 x 2 dots (a
    // cell is 5*2 + 4*1 = 14 wide), and 28 = 6 + 20 + 2.
    void constructionDefaults() {
        TLCDLabel label;
        QCOMPARE(label.size(), QSize(166, 28));
        QCOMPARE(label.NoOfChars(), 10);
        QCOMPARE(label.DotMatrix(), TLCD::mat5x7);
        QCOMPARE(label.BackGround(), QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(label.PixelOff(), QColor(0xAA, 0xAA, 0xAA));
        QCOMPARE(label.BorderStyle(), TLCD::frLowered);
        // Every published property can be written and read by name, enums by their key.
        QVERIFY(label.setProperty("Caption", QStringLiteral("Tuval")));
        QVERIFY(label.setProperty("DotMatrix", QStringLiteral("Hitachi")));
        QCOMPARE(label.DotMatrix(), TLCD::Hitachi);
        QCOMPARE(label.property("Caption").toString(), QStringLiteral("Tuval"));
        QCOMPARE(support::lcdText(label), QStringLiteral("Tuval     "));
    }

    // Each row gives a font, a cell count, a caption and the text the cells should show. Codes
    // outside a font's range are clamped into it: mat5x8 stops at 126 ('~'), and Hitachi starts at
    // 32 (blank). Text past the cell count is cut off.
    void captionFillsTheCells_data() {
        QTest::addColumn<TLCD::TDotMatrix>("matrix");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::newRow("seven cells") << TLCD::Hitachi << 7 << "Reste: 00:00:00"
                                     << "Reste: ";
        QTest::newRow("blanks after") << TLCD::mat5x7 << 5 << "ab"
                                      << "ab   ";
        QTest::newRow("mat5x8 clamps 200 to tilde") << TLCD::mat5x8 << 2 << "\u00C8~"
                                                    << "~~";
        QTest::newRow("Hitachi clamps 10 to blank") << TLCD::Hitachi << 3 << "\nA"
                                                    << " A ";
        QTest::newRow("Hitachi yen and arrow") << TLCD::Hitachi << 2 << "\\~"
                                               << "\\~";
        QTest::newRow("mat7x9") << TLCD::mat7x9 << 4 << "Az0~"
                                << "Az0~";
        QTest::newRow("mat9x12") << TLCD::mat9x12 << 4 << "Mg#}"
                                 << "Mg#}";
        QTest::newRow("dos5x7 low codes") << TLCD::dos5x7 << 3 << "\u0001\u00DBx"
                                          << "\u0001\u00DBx";
        QTest::newRow("zero ends the caption")
            << TLCD::mat5x7 << 3 << QString::fromLatin1("a\0b", 3) << "a  ";
    }
    // The matrix is set before the caption, and both orders must end with the same rendering,
    // because each setter re-renders the label.
    void captionFillsTheCells() {
        QFETCH(TLCD::TDotMatrix, matrix);
        QFETCH(int, cells);
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        TLCDLabel label;
        label.SetDotMatrix(matrix);
        label.SetNoOfChars(cells);
        label.SetCaption(caption);
        QCOMPARE(support::lcdText(label), shown);
    }

    // mat5x8 is mat5x7's 'A' with an eighth row, all unlit. Hitachi's 'A' matches mat5x7's.
    void glyphShapes() {
        TLCDLabel label;
        label.SetCaption(QStringLiteral("A"));
        const QStringList a{".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#"};
        QCOMPARE(cellDots(label, 0), a);
        label.SetDotMatrix(TLCD::mat5x8);
        QCOMPARE(cellDots(label, 0), a + QStringList{"....."});
        label.SetDotMatrix(TLCD::Hitachi);
        QCOMPARE(cellDots(label, 0), a);
        // The controller's yen sign at 92 and its full block at 223.
        label.SetCaption(QString(QChar(92)) + QChar(223));
        QCOMPARE(cellDots(label, 0),
                 QStringList({"#...#", ".#.#.", "#####", "..#..", "#####", "..#..", "..#.."}));
        QCOMPARE(cellDots(label, 1), QStringList(7, "#####"));
        // Hitachi2: the 5x7 glyph over three unlit rows up to 193, then 5x10 glyphs.
        label.SetDotMatrix(TLCD::Hitachi2);
        // Hitachi2 cells are 10 rows tall: 10*2 + 9*1 = 29, plus 2*3 border space and the 2-pixel
        // frame, makes 37.
        QCOMPARE(label.height(), 2 * 3 + 10 * 2 + 9 + 2);
        // Code 92 is below 194, so it takes the 7-row Hitachi glyph, and rows 7..9 fall outside
        // that table and stay unlit.
        QCOMPARE(cellDots(label, 0).mid(7), QStringList(3, "....."));
        QCOMPARE(cellDots(label, 1), QStringList(10, "#####"));
        // mat5x7 codes past its table stay inside the font and show the controller's glyph.
        label.SetDotMatrix(TLCD::mat5x7);
        label.SetCaption(QString(QChar(200)));
        // mat5x7 keeps the range 32..223, so 200 is not clamped, and Lit answers from the Hitachi
        // table.
        QCOMPARE(support::lcdText(label).at(0), QChar(200));
        // The PC set's code 0 is blank and code 1 is not.
        label.SetDotMatrix(TLCD::dos5x7);
        label.SetCaption(QString(QChar(1)));
        // Cell 1 is past the caption's end, so it shows code 0. dos5x7 starts at 0, so code 0 is
        // not clamped to a printable code.
        QCOMPARE(cellDots(label, 1), QStringList(7, "....."));
        QVERIFY(cellDots(label, 0) != QStringList(7, "....."));
    }

    // The messages are compared word for word with the strings in the label's setters.
    void refusedValues_data() {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("PixelSpacing")
            << QByteArray("PixelSpacing") << -1 << "Pixel spacing can't be less than zero!";
        QTest::newRow("CharSpacing")
            << QByteArray("CharSpacing") << -1 << "Character spacing can't be less than zero!";
        QTest::newRow("LineSpacing")
            << QByteArray("LineSpacing") << -2 << "Line spacing can't be less than zero!";
        QTest::newRow("BorderSpace")
            << QByteArray("BorderSpace") << -1 << "Border spacing can't be less than zero!";
        QTest::newRow("TextLines")
            << QByteArray("TextLines") << 0 << "Display needs at least on line!";
        QTest::newRow("NoOfChars")
            << QByteArray("NoOfChars") << -3 << "Display needs at least one character!";
        QTest::newRow("PixelWidth")
            << QByteArray("PixelWidth") << 0 << "Display pixel width must be 1 or greater!";
        QTest::newRow("PixelHeight")
            << QByteArray("PixelHeight") << -1 << "Display pixel height must be 1 or greate!";
    }
    void refusedValues() {
        QFETCH(QByteArray, property);
        QFETCH(int, value);
        QFETCH(QString, message);
        Recorded r;
        // pixCustom is set first because SetPixelWidth and SetPixelHeight return early otherwise,
        // and their rows would then raise no box.
        r.label.SetPixelSize(TLCD::pixCustom);
        r.label.SetCaption(QStringLiteral("12:34"));
        // After a refusal, the field and the rendered image must both be unchanged, and old + 1
        // must then be accepted without a second box.
        const QImage before = r.label.Image();
        const int old = r.label.property(property).toInt();
        r.label.setProperty(property, value);
        QCOMPARE(r.messages, QStringList{message});
        QCOMPARE(r.label.property(property).toInt(), old);
        QCOMPARE(r.label.Image(), before);
        // A good value passes without a box.
        r.label.setProperty(property, old + 1);
        QCOMPARE(r.label.property(property).toInt(), old + 1);
        QCOMPARE(r.messages.size(), 1);
    }

    // Without pixCustom, a width of 4 and a height of 0 are both dropped silently: the width stays
    // 2 from pix2x2, and no box is raised.
    void pixelWidthOnlyWithCustomSize() {
        Recorded r;
        r.label.SetCaption(QStringLiteral("A"));
        r.label.SetPixelWidth(4);
        r.label.SetPixelHeight(0);
        QCOMPARE(r.label.PixelWidth(), 2);
        QCOMPARE(r.label.size(), QSize(166, 28));
        QVERIFY(r.messages.isEmpty());

        r.label.SetPixelSize(TLCD::pixCustom);
        r.label.SetPixelWidth(4);
        QCOMPARE(r.label.PixelWidth(), 4);
        // Cells of 5 x 4 + 4 = 24 pixels.
        QCOMPARE(r.label.width(), 6 + 9 * 2 + 10 * 24 + 2);
        // Row 0 of A is .###.: the first dot's box (x 4..7) is unlit, the second's (9..12) lit.
        const QImage& image = r.label.Image();
        QCOMPARE(image.pixelColor(7, 4), r.label.PixelOff());
        QCOMPARE(image.pixelColor(8, 4), r.label.BackGround());
        QCOMPARE(image.pixelColor(9, 4), r.label.PixelOn());
        QCOMPARE(image.pixelColor(12, 4), r.label.PixelOn());
        // Back to a fixed size: the dot follows it again.
        r.label.SetPixelSize(TLCD::pix3x3);
        QCOMPARE(r.label.PixelWidth(), 3);
    }

    // A widget that isn't shown gets its resize event later, so the Image call does the fit here.
    // (200 + 2 - 6) / 16 = 12 cells and (28 + 2 - 6) / 22 = 1 line, which snap to 6 + 22 + 12*14 +
    // 2 = 198.
    void autoFit() {
        TLCDLabel label;
        label.resize(200, 28);
        label.Image();
        QCOMPARE(label.NoOfChars(), 12);
        QCOMPARE(label.TextLines(), 1);
        QCOMPARE(label.size(), QSize(198, 28));

        // Shown: the resize itself snaps.
        TLCDLabel shown;
        // Once the label is shown, resizeEvent fits at once: 60 gives (56 / 16) = 3 cells and (56
        // / 22) = 2 lines. A 1 x 1 size still keeps one cell and one line.
        shown.show();
        shown.resize(60, 60);
        QCOMPARE(shown.NoOfChars(), 3);
        QCOMPARE(shown.TextLines(), 2);
        QCOMPARE(shown.size(), QSize(6 + 2 * 2 + 3 * 14 + 2, 6 + 2 + 2 * 20 + 2));
        shown.resize(1, 1);
        QCOMPARE(shown.NoOfChars(), 1);
        QCOMPARE(shown.TextLines(), 1);
    }

    // A caption of 8s lights many dots. Once the label is disabled, only BackGround and the red
    // frame ring are left.
    void disabledShowsBackgroundAndFrame() {
        TLCDLabel label;
        label.SetBorderStyle(TLCD::frSingle);
        label.SetBorderColor(Qt::red);
        label.SetCaption(QStringLiteral("88888888"));
        QVERIFY(!onlyBackgroundAndFrame(label));
        label.setEnabled(false);
        QVERIFY(onlyBackgroundAndFrame(label));
        QCOMPARE(label.Image().pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(label.Image().pixelColor(label.width() - 1, label.height() - 1), QColor(Qt::red));
    }

    // A lowered frame is outlined in the palette's Light colour, then its top and left edges are
    // redrawn Dark. The top-left corner is therefore dark and the bottom-right light, and frRaised
    // swaps the two.
    void framesAndShapes() {
        TLCDLabel label;
        QPalette colors = label.palette();
        colors.setColor(QPalette::Light, Qt::white);
        colors.setColor(QPalette::Dark, Qt::darkGray);
        label.setPalette(colors);
        const QPoint topLeft(0, 0);
        const QPoint bottomRight(label.width() - 1, label.height() - 1);
        QCOMPARE(label.Image().pixelColor(topLeft), QColor(Qt::darkGray));
        QCOMPARE(label.Image().pixelColor(bottomRight), QColor(Qt::white));
        label.SetBorderStyle(TLCD::frRaised);
        QCOMPARE(label.Image().pixelColor(topLeft), QColor(Qt::white));
        QCOMPARE(label.Image().pixelColor(bottomRight), QColor(Qt::darkGray));
        label.SetBorderStyle(TLCD::frNone);
        QCOMPARE(label.Image().pixelColor(topLeft), label.BackGround());

        // spShaped: a lit dot is the dimmed colour at its corners and PixelOn at its centre.
        label.SetPixelOn(widgets::colorFromBgr(0xFFFBF0));
        // 0xFFFBF0 read as BGR is (240, 251, 255), and halving each channel gives (120, 125, 127).
        QCOMPARE(label.DimmedPixelOn(), QColor(0x78, 0x7D, 0x7F));
        label.SetPixelSize(TLCD::pix4x4);
        label.SetPixelShape(TLCD::spShaped);
        label.SetCaption(QStringLiteral("H"));
        // With 4 x 4 dots, (2, 2) off the centre is the box corner, which the ellipse doesn't
        // cover. 5 pixels down (4 + 1 spacing) is row 1 of 'H', which is lit in column 0.
        const QPoint dot = support::lcdDotCentre(label.Look(), label.Font(), 0, 0, 0, 0);
        QCOMPARE(label.Image().pixelColor(dot), label.PixelOn());
        QCOMPARE(label.Image().pixelColor(dot - QPoint(2, 2)), label.DimmedPixelOn());
        QCOMPARE(label.Image().pixelColor(dot + QPoint(0, 5)), label.PixelOn()); // row 1
        const QPoint unlit = support::lcdDotCentre(label.Look(), label.Font(), 0, 0, 0, 1);
        QCOMPARE(label.Image().pixelColor(unlit - QPoint(2, 2)), label.PixelOff());
        // spRound: both kinds of dot are discs on the background.
        label.SetPixelShape(TLCD::spRound);
        QCOMPARE(label.Image().pixelColor(dot), label.PixelOn());
        QCOMPARE(label.Image().pixelColor(dot - QPoint(2, 2)), label.BackGround());
        QCOMPARE(label.Image().pixelColor(unlit), label.PixelOff());
        // pix1x1: single pixels whatever the shape.
        label.SetPixelSize(TLCD::pix1x1);
        // With pix1x1 a cell is 5 + 4 = 9 pixels wide, so the width is 6 + 18 + 90 + 2 = 116.
        QCOMPARE(label.width(), 6 + 9 * 2 + 10 * 9 + 2);
        QCOMPARE(support::lcdText(label), QStringLiteral("H         "));
    }

    void customFontPolarity() {
        // One 3 x 3 glyph for code 65 whose byte 0 (lit) sits in the middle.
        const support::TempFile file(fontFile(3, 3, 65, 65, {1, 1, 1, 1, 0, 1, 1, 1, 1}));
        TLCDLabel label;
        label.SetCaption(QStringLiteral("AB"));
        label.Setfilename(QString::fromStdString(file.path()));
        QCOMPARE(label.DotMatrix(), TLCD::CustomFont);
        // A cell is 3*2 + 2*1 = 8 pixels wide.
        QCOMPARE(label.width(), 6 + 9 * 2 + 10 * (3 * 2 + 2) + 2);
        QCOMPARE(cellDots(label, 0), QStringList({"...", ".#.", "..."}));
        // Codes outside the file are clamped into its range (B shows A's glyph).
        QCOMPARE(cellDots(label, 1), QStringList({"...", ".#.", "..."}));
        // The same byte in a built-in table leaves the dot unlit: A's centre dot is off there.
        label.SetDotMatrix(TLCD::mat5x7);
        QCOMPARE(cellDots(label, 0)[1], QStringLiteral("#...#"));
    }

    // Each row must be refused by parseCustom: a header under 16 bytes, a code over 255, first
    // after last, a glyph length off by one byte in either direction, a side over kMaxCustomSide,
    // a side that would wrap the size, zero columns, and a glyph byte other than 0 or 1.
    void hostileFontFiles_data() {
        QTest::addColumn<std::vector<std::uint8_t>>("bytes");
        const std::vector<std::uint8_t> glyph(4, 0);
        QTest::newRow("empty") << std::vector<std::uint8_t>{};
        QTest::newRow("short header") << std::vector<std::uint8_t>{2, 0, 0, 0, 2, 0};
        QTest::newRow("last code past 255") << fontFile(2, 2, 255, 256, {0, 0, 0, 0, 0, 0, 0, 0});
        QTest::newRow("first code past 255") << fontFile(2, 2, 0x80000000u, 0x80000000u, glyph);
        QTest::newRow("last before first") << fontFile(2, 2, 66, 65, glyph);
        QTest::newRow("one byte short") << fontFile(2, 2, 65, 65, {0, 0, 0});
        QTest::newRow("one byte more") << fontFile(2, 2, 65, 65, {0, 0, 0, 0, 0});
        QTest::newRow("huge matrix") << fontFile(0x10000, 0x10000, 0, 255, glyph);
        QTest::newRow("wrapping size") << fontFile(0xFFFFFFFFu, 2, 65, 65, glyph);
        QTest::newRow("zero columns") << fontFile(0, 2, 65, 65, {});
        QTest::newRow("glyph byte 2") << fontFile(2, 2, 65, 65, {0, 1, 2, 0});
    }
    void hostileFontFiles() {
        QFETCH(std::vector<std::uint8_t>, bytes);
        const support::TempFile file(bytes);
        TLCDLabel label;
        label.SetDotMatrix(TLCD::Hitachi);
        label.SetCaption(QStringLiteral("\\"));
        label.Setfilename(QString::fromStdString(file.path()));
        // A refused file leaves the previous matrix, the size and the rendered caption as they
        // were. Backslash stays code 92 under Hitachi.
        QCOMPARE(label.DotMatrix(), TLCD::Hitachi);
        QCOMPARE(label.size(), QSize(166, 28));
        QCOMPARE(support::lcdText(label).left(1), QStringLiteral("\\"));
        QVERIFY(!TLCDFont::parseCustom(bytes));
    }

    // A file that can't be opened keeps the built-in matrix that was set.
    void missingFontFileFallsBack() {
        TLCDLabel label;
        label.SetDotMatrix(TLCD::mat9x12);
        label.Setfilename(QStringLiteral("/nonexistent/font.lcd"));
        QCOMPARE(label.DotMatrix(), TLCD::mat9x12);
        // From a loaded custom font, a failed load gives mat5x7.
        const support::TempFile good(fontFile(2, 2, 65, 65, {0, 1, 1, 0}));
        label.Setfilename(QString::fromStdString(good.path()));
        QCOMPARE(label.DotMatrix(), TLCD::CustomFont);
        // An empty name always fails to load. Coming from CustomFont, the previous matrix counts
        // as mat5x7, so that is where the label falls back.
        label.Setfilename(QString());
        QCOMPARE(label.DotMatrix(), TLCD::mat5x7);
    }
};

// The test class is declared in this .cpp, so its moc output must be included here.
QTEST_MAIN(LCD_LabTest)
#include "LCD_LabTest.moc"
