#pragma once

// A strict, bounded reader for XML that keeps its data in attributes, the form the music
// index is written in: a few levels of elements with attributes and nothing between them but
// white space, comments and processing instructions.
//
// It reads the device in blocks, in UTF-8 only, and refuses what such a file never holds:
// text, CDATA, document type declarations (so no entity can expand), other encodings, names
// outside ASCII or with a namespace prefix, nesting deeper than kMaxDepth, more than
// kMaxAttributes attributes on an element, a value longer than its caller allows, more bytes
// than a given limit. Whatever the input, it holds the names of the open elements and one
// attribute value, no more: memory is bounded by what the caller keeps, time is linear in the
// bytes. What it accepts is well-formed XML.
//
// Use: next() until EndOfDocument or Fault; after a StartElement, nextAttribute() and
// attributeValue() in turn until nextAttribute() is false. Attributes left unread are read
// and dropped by next(). An empty element (`<a/>`) gives a start and an end.

#include <QString>
#include <QStringView>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

namespace library {

class TXmlScanner {
public:
    static constexpr int kMaxDepth = 8;
    static constexpr int kMaxAttributes = 16;
    static constexpr int kMaxNameBytes = 64;

    enum class Token { StartElement, EndElement, EndOfDocument, Fault };

    TXmlScanner(QIODevice& device, qint64 maxBytes);

    Token next();
    // The element the last StartElement or EndElement was about.
    std::string_view name() const { return m_name; }

    // Moves to the next attribute of the element just started; false past the last one or on
    // a fault.
    bool nextAttribute();
    std::string_view attributeName() const { return m_attributeName; }
    // The value of the attribute just named, with references resolved and white space
    // normalised as XML does; valid until the next call. Nothing (a fault) when it holds more
    // than `maxUnits` UTF-16 code units.
    std::optional<QStringView> attributeValue(qsizetype maxUnits);

    bool failed() const { return m_failed; }
    // Why the document was refused, and on which line.
    const QString& error() const { return m_error; }
    // Refuses the document for a reason of the caller's; the first reason given is kept.
    void fail(const QString& why);

private:
    enum class State { Content, InTag, ValuePending };

    // The next byte without taking it, -1 at the end (or on a fault).
    int peek() { return m_at != m_end || refill() ? static_cast<unsigned char>(*m_at) : -1; }
    int get() {
        const int b = peek();
        if (b >= 0) {
            ++m_at;
            m_line += b == '\n' ? 1 : 0;
        }
        return b;
    }
    bool refill();
    bool fault(const QString& why);
    Token faultToken(const QString& why);
    bool skipSpaces();
    bool expect(char byte, const char* what);

    bool readName(int first, std::string& out);
    bool readValue(qsizetype maxUnits, bool keep);
    bool readReference(char32_t& c);
    bool readUtf8(int first, char32_t& c);
    bool append(char32_t c, qsizetype maxUnits, bool keep);
    bool tooLong(qsizetype maxUnits);
    void takePlainRun(qsizetype maxUnits, bool keep);
    bool skipRestOfTag();
    bool startTag(int first);
    Token endTag();
    bool skipChar(int b);
    bool markupDeclaration();
    bool processingInstruction(bool first);
    bool declaration();

    QIODevice& m_device;
    const qint64 m_maxBytes;
    qint64 m_read = 0;
    QByteArray m_block;
    const char* m_at = nullptr;
    const char* m_end = nullptr;
    bool m_atEnd = false;
    qint64 m_line = 1;

    State m_state = State::Content;
    bool m_started = false;
    bool m_declarationAllowed = true;
    bool m_selfClosed = false;
    bool m_rootClosed = false;
    char m_quote = '"';
    int m_attributes = 0;
    std::vector<std::string> m_open;
    std::vector<std::string> m_tagAttributes; // names seen in the tag being read
    std::string m_name;
    std::string m_attributeName;
    std::u16string m_value;

    bool m_failed = false;
    QString m_error;
};

} // namespace library
