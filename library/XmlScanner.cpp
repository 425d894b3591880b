/*
 * A pull scanner for the XML subset the music index uses, reading the device in 64 KiB blocks
 * under a byte cap. next() returns a start tag, an end tag, the document's end or a fault; after a
 * start tag the caller pulls attributes with nextAttribute() and attributeValue(), and whatever it
 * leaves is read and dropped by the following next(). The first fault keeps its message with the
 * line, and every later call fails. Text outside tags, document types and CDATA are refused;
 * comments and instructions are checked, then skipped.
 */
#include "library/XmlScanner.h"

#include <QIODevice>
#include <algorithm>

namespace library {
namespace {

constexpr qsizetype kBlockBytes = 1 << 16;

bool isSpace(int b) {
    return b == ' ' || b == '\t' || b == '\n' || b == '\r';
}

// ASCII names without a namespace prefix: all the index uses.
bool isNameStart(int b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
}

// Digits, '-' and '.' may follow a name's first byte but not begin it; ':' is no name byte, so a
// prefixed name is refused.
bool isNameByte(int b) {
    return isNameStart(b) || (b >= '0' && b <= '9') || b == '-' || b == '.';
}

// The characters XML 1.0 allows in a document.
bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

QString nameText(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

TXmlScanner::TXmlScanner(QIODevice& device, qint64 maxBytes)
    : m_device(device)
    , m_maxBytes(maxBytes)
    , m_block(kBlockBytes, Qt::Uninitialized) {}

// Only the first fault's message is kept; later faults leave it as it was.
void TXmlScanner::fail(const QString& why) {
    if (m_failed)
        return;
    m_failed = true;
    m_error = QStringLiteral("%1 (line %2)").arg(why).arg(m_line);
}

bool TXmlScanner::fault(const QString& why) {
    fail(why);
    return false;
}

TXmlScanner::Token TXmlScanner::faultToken(const QString& why) {
    fail(why);
    return Token::Fault;
}

// Stops for good once the input has ended or a fault was met. Example: with a 128 MiB cap and 128
// MiB read, room is 1 byte; if the device still gives one, m_read passes the cap and the file is
// refused.
bool TXmlScanner::refill() {
    if (m_atEnd || m_failed)
        return false;
    // One byte past the limit is enough to tell the file is too large.
    const qint64 room = std::min<qint64>(kBlockBytes, m_maxBytes + 1 - m_read);
    const qint64 got = room > 0 ? m_device.read(m_block.data(), room) : 0;
    if (got < 0) {
        m_atEnd = true;
        return fault(QStringLiteral("read error: %1").arg(m_device.errorString()));
    }
    m_read += got;
    if (m_read > m_maxBytes) {
        m_atEnd = true;
        return fault(QStringLiteral("larger than %1 bytes").arg(m_maxBytes));
    }
    // Zero bytes is the end of data: false, with no fault.
    if (got == 0) {
        m_atEnd = true;
        return false;
    }
    m_at = m_block.constData();
    m_end = m_at + got;
    return true;
}

// Tells whether any space was skipped; nextAttribute and declaration use this to require space
// before each attribute.
bool TXmlScanner::skipSpaces() {
    bool skipped = false;
    while (isSpace(peek())) {
        get();
        skipped = true;
    }
    return skipped;
}

bool TXmlScanner::expect(char byte, const char* what) {
    return get() == static_cast<unsigned char>(byte) ||
           fault(QStringLiteral("malformed %1").arg(QLatin1String(what)));
}

// If the last start tag was not read to its end, its remaining attributes are read and dropped
// first, so a caller may stop taking attributes at any point.
TXmlScanner::Token TXmlScanner::next() {
    if (m_failed || (m_state != State::Content && !skipRestOfTag()))
        return Token::Fault;
    // "/>" was met in nextAttribute: the element startTag pushed is closed here without reading
    // input, m_name taking its name.
    if (std::exchange(m_selfClosed, false)) {
        m_name = std::move(m_open.back());
        m_open.pop_back();
        m_rootClosed = m_open.empty();
        return Token::EndElement;
    }
    // Only at the very first call; an 0xEF not followed by 0xBB 0xBF is refused.
    if (!std::exchange(m_started, true) && peek() == 0xEF) {
        // A UTF-8 byte order mark.
        get();
        if (get() != 0xBB || get() != 0xBF)
            return faultToken(QStringLiteral("not UTF-8"));
    }
    for (;;) {
        // The XML declaration may only open the file.
        const bool first = std::exchange(m_declarationAllowed, false);
        const int b = get();
        // The input may end only once the root element was closed and none is open.
        if (b < 0) {
            if (m_failed)
                return Token::Fault;
            if (!m_open.empty())
                return faultToken(
                    QStringLiteral("the file ends inside <%1>").arg(nameText(m_open.back())));
            if (!m_rootClosed)
                return faultToken(QStringLiteral("no element"));
            return Token::EndOfDocument;
        }
        if (isSpace(b))
            continue;
        // The index keeps its data in attributes, so any text outside a tag is a fault.
        if (b != '<')
            return faultToken(QStringLiteral("unexpected text"));
        const int kind = get();
        if (kind == '?') {
            if (!processingInstruction(first))
                return Token::Fault;
        } else if (kind == '!') {
            if (!markupDeclaration())
                return Token::Fault;
        } else if (kind == '/') {
            return endTag();
        } else {
            return startTag(kind) ? Token::StartElement : Token::Fault;
        }
    }
}

// A name holds at most kMaxNameBytes bytes; a byte above 0x7F right after it is refused rather
// than taken as the name's end.
bool TXmlScanner::readName(int first, std::string& out) {
    out.clear();
    if (!isNameStart(first))
        return fault(first >= 0x80 ? QStringLiteral("a name outside ASCII")
                                   : QStringLiteral("malformed name"));
    out.push_back(static_cast<char>(first));
    while (isNameByte(peek())) {
        out.push_back(static_cast<char>(get()));
        if (out.size() > static_cast<std::size_t>(kMaxNameBytes))
            return fault(QStringLiteral("a name longer than %1 bytes").arg(kMaxNameBytes));
    }
    if (peek() >= 0x80)
        return fault(QStringLiteral("a name outside ASCII"));
    return true;
}

// Depth is tested before the push, so at most kMaxDepth elements are ever open. The attribute
// count and the names seen are reset for the new tag's duplicate test.
bool TXmlScanner::startTag(int first) {
    if (m_rootClosed)
        return fault(QStringLiteral("content after the root element"));
    if (m_open.size() >= static_cast<std::size_t>(kMaxDepth))
        return fault(QStringLiteral("elements nested deeper than %1").arg(kMaxDepth));
    if (!readName(first, m_name))
        return false;
    m_open.push_back(m_name);
    m_state = State::InTag;
    m_attributes = 0;
    m_tagAttributes.clear();
    return true;
}

// Space is allowed before '>'; the name must match the innermost open element, and closing the
// root marks it closed so no second root may open.
TXmlScanner::Token TXmlScanner::endTag() {
    if (!readName(get(), m_name))
        return Token::Fault;
    skipSpaces();
    if (!expect('>', "end tag"))
        return Token::Fault;
    if (m_open.empty() || m_open.back() != m_name)
        return faultToken(QStringLiteral("</%1> closes no open element").arg(nameText(m_name)));
    m_open.pop_back();
    m_rootClosed = m_open.empty();
    return Token::EndElement;
}

// A value the caller did not take is read through without being kept, to reach its closing quote.
// Returns false at '>' or "/>" (the tag's end, state back to Content), on a fault, or outside a
// tag. Space must precede each attribute: <row a="1"b="2"> is refused.
bool TXmlScanner::nextAttribute() {
    if (m_state == State::ValuePending) {
        m_state = State::InTag;
        if (!readValue(0, false))
            return false;
    }
    if (m_state != State::InTag || m_failed)
        return false;
    const bool spaced = skipSpaces();
    const int b = get();
    if (b == '>' || b == '/') {
        if (b == '/' && !expect('>', "empty element"))
            return false;
        m_selfClosed = b == '/';
        m_state = State::Content;
        return false;
    }
    if (!spaced)
        return fault(QStringLiteral("malformed tag"));
    if (++m_attributes > kMaxAttributes)
        return fault(QStringLiteral("more than %1 attributes").arg(kMaxAttributes));
    if (!readName(b, m_attributeName))
        return false;
    if (std::find(m_tagAttributes.begin(), m_tagAttributes.end(), m_attributeName) !=
        m_tagAttributes.end())
        return fault(QStringLiteral("attribute %1 repeated").arg(nameText(m_attributeName)));
    m_tagAttributes.push_back(m_attributeName);
    skipSpaces();
    if (!expect('=', "attribute"))
        return false;
    skipSpaces();
    const int quote = get();
    if (quote != '"' && quote != '\'')
        return fault(QStringLiteral("malformed attribute"));
    m_quote = static_cast<char>(quote);
    // The value stays unread after its opening quote until attributeValue or the next call.
    m_state = State::ValuePending;
    return true;
}

// Gives a value once per attribute, as a view of m_value that holds until the next value is read;
// maxUnits counts UTF-16 units.
std::optional<QStringView> TXmlScanner::attributeValue(qsizetype maxUnits) {
    if (m_state != State::ValuePending)
        return std::nullopt;
    m_state = State::InTag;
    if (!readValue(maxUnits, true))
        return std::nullopt;
    return QStringView(m_value.data(), static_cast<qsizetype>(m_value.size()));
}

bool TXmlScanner::skipRestOfTag() {
    while (nextAttribute()) {
    }
    return !m_failed;
}

// Printable ASCII other than the quote, '&' and '<' stands for itself: most of a value.
void TXmlScanner::takePlainRun(qsizetype maxUnits, bool keep) {
    // Bounds the fast scan to the room left under maxUnits, so it cannot pass the limit: with 128
    // allowed and 120 held, at most 8 bytes are taken. Without keeping, the rest of the block may
    // be scanned. The run also stops at the block's end, where the byte-by-byte path takes over.
    const char* run = m_at;
    const qsizetype room =
        keep ? std::max<qsizetype>(0, maxUnits - static_cast<qsizetype>(m_value.size()))
             : m_end - m_at;
    const char* end = m_at + std::min<qsizetype>(m_end - m_at, room);
    while (run != end && *run >= 0x20 && *run < 0x7F && *run != m_quote && *run != '&' &&
           *run != '<')
        ++run;
    if (keep)
        m_value.append(m_at, run);
    m_at = run;
}

// Fast runs of plain ASCII alternate with one decoded character at a time until the opening quote
// comes back; the other quote character stands for itself inside.
bool TXmlScanner::readValue(qsizetype maxUnits, bool keep) {
    m_value.clear();
    for (;;) {
        takePlainRun(maxUnits, keep);
        const int b = get();
        if (b < 0)
            return fault(QStringLiteral("the file ends inside a value"));
        if (b == static_cast<unsigned char>(m_quote))
            return true;
        char32_t c = static_cast<char32_t>(b);
        if (b == '<') {
            return fault(QStringLiteral("'<' in a value"));
        } else if (b == '&') {
            // A reference is decoded as written, so "&#10;" keeps its line feed where a literal
            // one becomes a space.
            if (!readReference(c))
                return false;
        } else if (b == '\r' || b == '\n' || b == '\t') {
            // Literal line ends and tabs read as spaces, a CR LF pair as one.
            if (b == '\r' && peek() == '\n')
                get();
            c = U' ';
        } else if (b >= 0x80) {
            if (!readUtf8(b, c))
                return false;
        } else if (b < 0x20) {
            return fault(QStringLiteral("a control character"));
        }
        if (!append(c, maxUnits, keep))
            return false;
    }
}

// Counts UTF-16 units and tests before appending, so m_value never passes maxUnits: with 127 of
// 128 held, a character above U+FFFF needs two units and is refused.
bool TXmlScanner::append(char32_t c, qsizetype maxUnits, bool keep) {
    if (!keep)
        return true;
    const qsizetype units = c >= 0x10000 ? 2 : 1;
    if (static_cast<qsizetype>(m_value.size()) + units > maxUnits)
        return tooLong(maxUnits);
    if (units == 1) {
        m_value.push_back(static_cast<char16_t>(c));
    } else {
        m_value.push_back(QChar::highSurrogate(c));
        m_value.push_back(QChar::lowSurrogate(c));
    }
    return true;
}

bool TXmlScanner::tooLong(qsizetype maxUnits) {
    return fault(QStringLiteral("attribute %1 longer than %2 characters")
                     .arg(nameText(m_attributeName))
                     .arg(maxUnits));
}

// Up to 10 bytes between '&' and ';'. The five predefined entities are tried first; anything else
// must be numeric, "&#" decimal or "&#x" hexadecimal, with a lowercase x only.
bool TXmlScanner::readReference(char32_t& c) {
    std::string name;
    for (int b = get(); b != ';'; b = get()) {
        if (b < 0 || name.size() >= 10 || !(isNameByte(b) || b == '#'))
            return fault(QStringLiteral("malformed reference"));
        name.push_back(static_cast<char>(b));
    }
    static constexpr std::pair<std::string_view, char32_t> kEntities[] = {
        {"lt", U'<'}, {"gt", U'>'}, {"amp", U'&'}, {"quot", U'"'}, {"apos", U'\''}};
    for (const auto& [entity, value] : kEntities)
        if (name == entity) {
            c = value;
            return true;
        }
    if (name.size() < 2 || name[0] != '#')
        return fault(QStringLiteral("unknown entity &%1;").arg(nameText(name)));
    const bool hex = name[1] == 'x';
    const std::string_view digits = std::string_view(name).substr(hex ? 2 : 1);
    std::uint32_t value = 0;
    for (const char d : digits) {
        const int digit = d >= '0' && d <= '9'          ? d - '0'
                          : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                          : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                        : -1;
        if (digit < 0)
            return fault(QStringLiteral("malformed reference"));
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    // Nine digits at most: the value cannot wrap before this test.
    if (digits.empty() || !isXmlChar(value))
        return fault(QStringLiteral("a reference to a character XML does not carry"));
    c = value;
    return true;
}

// The lead-byte ranges refuse stray continuation bytes, C0, C1 and F5 to FF; `low` refuses
// overlong forms, so E0 80 80 decodes to 0, below 0x800, and fails. Surrogates and values past
// U+10FFFF fail too, then isXmlChar refuses characters such as U+FFFE.
bool TXmlScanner::readUtf8(int first, char32_t& c) {
    int more = 0;
    char32_t low = 0; // the least a sequence of this length may encode
    if (first >= 0xC2 && first <= 0xDF) {
        more = 1;
        c = static_cast<char32_t>(first & 0x1F);
        low = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        more = 2;
        c = static_cast<char32_t>(first & 0x0F);
        low = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        more = 3;
        c = static_cast<char32_t>(first & 0x07);
        low = 0x10000;
    } else {
        return fault(QStringLiteral("not UTF-8"));
    }
    for (int i = 0; i < more; ++i) {
        const int b = get();
        if (b < 0x80 || b > 0xBF)
            return fault(QStringLiteral("not UTF-8"));
        c = (c << 6) | static_cast<char32_t>(b & 0x3F);
    }
    if (c < low || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return fault(QStringLiteral("not UTF-8"));
    return isXmlChar(c) || fault(QStringLiteral("a character XML does not carry"));
}

// A character of a comment or an instruction, which are skipped: checked all the same, so
// that whatever is accepted is XML.
bool TXmlScanner::skipChar(int b) {
    char32_t c = 0;
    if (b >= 0x80)
        return readUtf8(b, c);
    // Tab, line feed and carriage return are the only bytes below 0x20 let through.
    return b >= 0x20 || isSpace(b) || fault(QStringLiteral("a control character"));
}

bool TXmlScanner::markupDeclaration() {
    // Only a comment: a document type declaration could define entities, CDATA is text.
    if (peek() != '-')
        return fault(QStringLiteral("document type declarations and CDATA are not accepted"));
    get();
    if (!expect('-', "comment"))
        return false;
    // "--" may only end the comment.
    for (int dashes = 0;;) {
        const int b = get();
        if (b < 0)
            return fault(QStringLiteral("the file ends inside a comment"));
        // After two dashes in a row the next byte must be '>', so "--" inside a comment and "--->"
        // are refused while "<!---->" passes.
        if (dashes == 2)
            return b == '>' || fault(QStringLiteral("malformed comment"));
        if (!skipChar(b))
            return false;
        dashes = b == '-' ? dashes + 1 : 0;
    }
}

bool TXmlScanner::processingInstruction(bool first) {
    std::string target;
    if (!readName(get(), target))
        return false;
    // The target is compared without case, so "XML" or "Xml" is refused as a misplaced
    // declaration, and "xml" itself is accepted only as the file's first markup.
    std::string lower = target;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) {
        return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
    });
    if (lower == "xml") {
        if (!first || target != "xml")
            return fault(QStringLiteral("misplaced XML declaration"));
        return declaration();
    }
    // Any other target must be followed by space or '?'; its body is checked and skipped up to
    // "?>".
    if (!isSpace(peek()) && peek() != '?')
        return fault(QStringLiteral("malformed processing instruction"));
    for (int previous = 0;;) {
        const int b = get();
        if (b < 0)
            return fault(QStringLiteral("the file ends inside a processing instruction"));
        if (b == '>' && previous == '?')
            return true;
        if (!skipChar(b))
            return false;
        previous = b;
    }
}

// <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, encoding and standalone optional.
bool TXmlScanner::declaration() {
    // version must come first and only once; encoding must then be UTF-8 in any case and
    // standalone yes or no. Values are kept to 16 characters, and "?>" needs a version seen.
    bool version = false;
    for (;;) {
        const bool spaced = skipSpaces();
        const int b = get();
        if (b == '?')
            return expect('>', "XML declaration") &&
                   (version || fault(QStringLiteral("XML declaration without a version")));
        if (!spaced || !readName(b, m_attributeName))
            return fault(QStringLiteral("malformed XML declaration"));
        skipSpaces();
        if (!expect('=', "XML declaration"))
            return false;
        skipSpaces();
        const int quote = get();
        if (quote != '"' && quote != '\'')
            return fault(QStringLiteral("malformed XML declaration"));
        m_quote = static_cast<char>(quote);
        if (!readValue(16, true))
            return false;
        const QStringView value(m_value.data(), static_cast<qsizetype>(m_value.size()));
        if (m_attributeName == "version") {
            if (version || value != u"1.0")
                return fault(QStringLiteral("not XML 1.0"));
            version = true;
        } else if (m_attributeName == "encoding") {
            if (!version || value.compare(u"UTF-8", Qt::CaseInsensitive) != 0)
                return fault(QStringLiteral("not UTF-8"));
        } else if (m_attributeName != "standalone" || !version ||
                   (value != u"yes" && value != u"no")) {
            return fault(QStringLiteral("malformed XML declaration"));
        }
    }
}

} // namespace library
