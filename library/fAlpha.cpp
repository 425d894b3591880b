/*
 * Builds the alphanumeric keyboard from per-row tables of captions and left edges, then switches
 * captions between two layouts. The constructor records each character key in m_keys, digit row
 * first, so the first ten entries are the digit keys that btShiftClick relabels from kDigitsA or
 * kDigitsB, and "-" is the eleventh. shifted() reads the layout back from the text of the key
 * named "btA", so keyName and the text stored by setKeyText must stay in step. A click inserts a
 * key's stored text, not its shown caption.
 */
#include "library/fAlpha.h"

#include <QLineEdit>
#include <QPushButton>
#include <array>

namespace library {
namespace {

constexpr int kRowHeight = 63;
// Row tops step by one pixel less than kRowHeight (67 + 63 = 130, next top 129), so rows overlap
// by a pixel as keys do.
constexpr std::array<int, 4> kRowTop = {67, 129, 191, 253};
// Captions of the digit row's first ten keys in layout A and layout B; index d is the d-th key of
// kRows[0].
const char16_t* const kDigitsA[10] = {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0"};
const char16_t* const kDigitsB[10] = {u"+", u"'", u",", u";", u".", u"&", u"*", u"!", u"=", u":"};

struct RowKeys {
    const char* captions; // one character per key
    std::array<int, 11> lefts;
    int end; // left edge of what follows the last key
};

// Each key reaches one pixel over the next key's left edge, so widths are 57 or 58.
constexpr std::array<RowKeys, 4> kRows = {{
    {"1234567890-", {29, 85, 142, 199, 256, 312, 369, 426, 483, 539, 596}, 652},
    {"AZERTYUIOP", {2, 58, 115, 172, 229, 285, 342, 399, 456, 512}, 569},
    {"QSDFGHJKLM", {30, 86, 142, 198, 254, 310, 366, 422, 478, 534}, 590},
    {"WXCVBN", {112, 168, 225, 282, 339, 395}, 452},
}};

// Object names of the character keys: "bt" plus the caption, "btMoins" for "-"; shifted() finds
// "btA" by this name.
QString keyName(QChar c) {
    if (c == u'-')
        return QStringLiteral("btMoins");
    return QStringLiteral("bt") + c;
}

} // namespace

TAlpha::TAlpha(QWidget* parent)
    : TKeyboardDialog(QStringLiteral("Clavier Alpha-numérique"), {671, 316}, parent) {
    setObjectName(QStringLiteral("Alpha"));
    placeEdit({0, 0, 601, 66}, {601, 0, 70, 68}, keyFont(QStringLiteral("Times New Roman"), 53),
              false);
    const QFont font = keyFont(QStringLiteral("Arial"), 36);
    for (std::size_t row = 0; row < kRows.size(); ++row) {
        const RowKeys& keys = kRows[row];
        const int count = static_cast<int>(std::char_traits<char>::length(keys.captions));
        for (int k = 0; k < count; ++k) {
            const QChar c = QLatin1Char(keys.captions[k]);
            const int left = keys.lefts[static_cast<std::size_t>(k)];
            // The last key of a row takes its width from the row's end: for "-", 652 - 596 + 1 =
            // 57.
            const int next = k + 1 < count ? keys.lefts[static_cast<std::size_t>(k + 1)] : keys.end;
            QPushButton* button =
                addKey(keyName(c).toLatin1().constData(), QString(c),
                       {left, kRowTop[row], next - left + 1, kRowHeight}, font, false);
            m_keys.push_back({button, QString(c)});
            connect(button, &QPushButton::clicked, this, [this, button] { btClick(button); });
        }
    }
    btBack = addKey("btBack", QStringLiteral("\u2190"), {569, 129, 101, kRowHeight},
                    keyFont(QStringLiteral("DejaVu Sans"), 59), false);
    btEnt = addKey("btEnt", QStringLiteral("Entrée"), {590, 191, 80, 125},
                   keyFont(QStringLiteral("Arial"), 21), false);
    btShift = addKey("btShift", QStringLiteral("Maj."), {0, 253, 113, kRowHeight}, font, false);
    btSpc = addKey("btSpc", QStringLiteral("Espace"), {452, 253, 139, kRowHeight}, font, false);
    connect(btBack, &QPushButton::clicked, this, &TAlpha::btBackClick);
    connect(btEnt, &QPushButton::clicked, this, &TAlpha::btEntClick);
    connect(btShift, &QPushButton::clicked, this, &TAlpha::btShiftClick);
    connect(btSpc, &QPushButton::clicked, this, &TAlpha::btSpcClick);
}

// The text is kept unescaped, since that is what keyText returns for insertion.
void TAlpha::setKeyText(Key& key, const QString& text) {
    key.text = text;
    // A caption's "&" marks a shortcut; doubled it shows itself.
    key.button->setText(QString(text).replace(u'&', QStringLiteral("&&")));
}

// Linear search over the character keys; any other button, or null, gives an empty string.
QString TAlpha::keyText(const QPushButton* key) const {
    for (const Key& k : m_keys)
        if (k.button == key)
            return k.text;
    return {};
}

// In layout A this key holds "A"; any other text, or no such key, counts as layout B.
bool TAlpha::shifted() const {
    const QPushButton* a = findChild<QPushButton*>(QStringLiteral("btA"));
    return keyText(a) != u"A";
}

void TAlpha::btClick(QPushButton* key) {
    insertAtCaret(keyText(key));
}

void TAlpha::btShiftClick() {
    const bool toB = !shifted();
    for (Key& key : m_keys) {
        // Going to B the bound is 'A': "Q" becomes "q", while digits, "-" and the layout-B symbols
        // all lie below 'A' and are skipped. Going back the bound is 'a', so only lower-case
        // letters change.
        const bool letter = key.text.size() == 1 && key.text.at(0) >= QChar(toB ? u'A' : u'a');
        if (letter)
            setKeyText(key, toB ? key.text.toLower() : key.text.toUpper());
    }
    // The digit row's first ten keys; "-" keeps its caption.
    for (std::size_t d = 0; d < 10; ++d)
        setKeyText(m_keys[d], QString::fromUtf16(toB ? kDigitsB[d] : kDigitsA[d]));
}

} // namespace library
