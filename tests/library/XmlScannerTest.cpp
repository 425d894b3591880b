/*
 * Tests for TXmlScanner that feed it byte arrays through a read-only QBuffer. The scan helper
 * pulls tokens with next() and attributes with nextAttribute() and attributeValue(), and turns
 * each document into compact text: a start element becomes "<name k=v>" and an end element becomes
 * "</name>". Any fault stops the walk and returns "fault: " followed by error(). One test compares
 * that text for accepted documents. Another checks that each refused input ends in a fault whose
 * message gives a line. The last shows that next() skips attributes the caller never read.
 */
#include "library/XmlScanner.h"

#include <QBuffer>
#include <gtest/gtest.h>

using library::TXmlScanner;
using Token = TXmlScanner::Token;

namespace {

// Every token and attribute of a document as text, or the fault that ended it.
QString scan(const QByteArray& bytes, qint64 maxBytes = 1 << 20, qsizetype maxUnits = 64) {
    // The buffer has to be opened for reading before the scanner is built on it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // maxBytes caps the whole document; the refusal test passes 128 so that its 207-byte "larger
    // than allowed" case trips it.
    TXmlScanner xml(buffer, maxBytes);
    QString out;
    for (;;) {
        const Token token = xml.next();
        // A fault ends the walk at once, so the text built so far is dropped and only the error is
        // kept.
        if (token == Token::Fault)
            return QStringLiteral("fault: ") + xml.error();
        if (token == Token::EndOfDocument)
            return out;
        const QString name =
            QString::fromLatin1(xml.name().data(), static_cast<qsizetype>(xml.name().size()));
        // An end element carries no attributes, and an empty element such as <a/> is reported as a
        // start and then an end, giving "<a></a>".
        if (token == Token::EndElement) {
            out += QStringLiteral("</%1>").arg(name);
            continue;
        }
        out += u'<' + name;
        while (xml.nextAttribute()) {
            // maxUnits bounds the decoded value: the 65-character value in the refusal test passes
            // the default 64, and the scanner answers with no value.
            const std::optional<QStringView> value = xml.attributeValue(maxUnits);
            if (!value)
                return QStringLiteral("fault: ") + xml.error();
            out += QStringLiteral(" %1=%2").arg(
                QString::fromLatin1(xml.attributeName().data(),
                                    static_cast<qsizetype>(xml.attributeName().size())),
                value->toString());
        }
        // nextAttribute() returns false both at the end of the attributes and on a fault, so
        // failed() tells the two apart.
        if (xml.failed())
            return QStringLiteral("fault: ") + xml.error();
        out += u'>';
    }
}

} // namespace

// Declarations, a byte-order mark, comments and processing instructions leave nothing in the
// output. Entity and character references are decoded. Raw CR LF, CR, LF and tab in a value each
// become one space, while &#13; keeps a real CR, as the XML standard's value normalisation
// requires.
TEST(XmlScanner, ReadsElementsAndAttributes) {
    const struct {
        QByteArray bytes;
        const char* scanned;
    } cases[] = {
        {"<a/>", "<a></a>"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone='yes' ?>\n<a b=\"1\"/>\n",
         "<a b=1></a>"},
        {"\xEF\xBB\xBF<a><b c='x' d = \"y\"></b><b/></a>", "<a><b c=x d=y></b><b></b></a>"},
        {"<!-- x - y --><?pi data?><a><!----></a><?pi?>", "<a></a>"},
        {"<a v=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x1F3B5;\"/>",
         "<a v=<>&\"'AB\xF0\x9F\x8E\xB5></a>"},
        {"<a v=\"1\r\n2\r3\n4\t5&#13;\"/>", "<a v=1 2 3 4 5\r></a>"},
        {"<a v=\"\xC3\xA9\xE2\x82\xAC\"/>", "<a v=\xC3\xA9\xE2\x82\xAC></a>"},
        {"<a><b><c/></b></a >", "<a><b><c></c></b></a>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scan(c.bytes), QString::fromUtf8(c.scanned)) << c.bytes.toStdString();
}

TEST(XmlScanner, RefusesWhatItsFilesNeverHold) {
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"nothing", ""},
        {"only a declaration", "<?xml version=\"1.0\"?>"},
        {"text", "<a>x</a>"},
        {"text before the root", "x<a/>"},
        {"CDATA", "<a><![CDATA[x]]></a>"},
        {"document type", "<!DOCTYPE a [<!ENTITY e \"x\">]><a v=\"&e;\"/>"},
        {"unknown entity", "<a v=\"&e;\"/>"},
        {"unterminated reference", "<a v=\"&amp\"/>"},
        {"reference to NUL", "<a v=\"&#0;\"/>"},
        {"reference past Unicode", "<a v=\"&#x110000;\"/>"},
        {"reference to a surrogate", "<a v=\"&#xD800;\"/>"},
        {"empty reference", "<a v=\"&#x;\"/>"},
        {"control character", "<a v=\"\x01\"/>"},
        {"'<' in a value", "<a v=\"<\"/>"},
        {"overlong UTF-8", "<a v=\"\xC0\xAF\"/>"},
        {"UTF-8 surrogate", "<a v=\"\xED\xA0\x80\"/>"},
        {"cut UTF-8", "<a v=\"\xE2\x82\"/>"},
        {"Latin-1", "<a v=\"caf\xE9\"/>"},
        {"U+FFFE", "<a v=\"\xEF\xBF\xBE\"/>"},
        {"UTF-16", QByteArray("\xFF\xFE<\0a\0/\0>\0", 10)},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"},
        {"XML 1.1", "<?xml version=\"1.1\"?><a/>"},
        {"declaration later", "<a/><?xml version=\"1.0\"?>"},
        {"declaration after a space", " <?xml version=\"1.0\"?><a/>"},
        {"mismatched end", "<a></b>"},
        {"unclosed", "<a><b/>"},
        {"second root", "<a/><b/>"},
        {"end without start", "</a>"},
        {"too deep", QByteArray("<a>").repeated(TXmlScanner::kMaxDepth + 1)},
        {"too many attributes",
         [] {
             QByteArray b = "<a";
             // The loop runs from 0 through kMaxAttributes inclusive, which writes one attribute
             // more than the limit.
             for (int i = 0; i <= TXmlScanner::kMaxAttributes; ++i)
                 b += " v" + QByteArray::number(i) + "=\"\"";
             return b + "/>";
         }()},
        {"repeated attribute", "<a v=\"1\" v=\"2\"/>"},
        {"attributes run together", "<a v=\"1\"w=\"2\"/>"},
        {"unquoted value", "<a v=1/>"},
        {"value too long", "<a v=\"" + QByteArray(65, 'x') + "\"/>"},
        {"long name", "<" + QByteArray(TXmlScanner::kMaxNameBytes + 1, 'a') + "/>"},
        {"name outside ASCII", "<\xC3\xA9/>"},
        {"namespace prefix", "<a:b/>"},
        {"'--' in a comment", "<!-- a -- b --><a/>"},
        {"unterminated comment", "<a/><!-- x"},
        {"unterminated value", "<a v=\"x"},
        {"larger than allowed", "<a>" + QByteArray(200, ' ') + "</a>"},
    };
    for (const auto& c : cases) {
        // Every case is scanned with the 128-byte cap, and only the last case is sized to exceed
        // it.
        const QString result = scan(c.bytes, 128);
        EXPECT_TRUE(result.startsWith("fault: ")) << c.what << ": " << result.toStdString();
        // The fault text must also carry the position where scanning stopped.
        EXPECT_TRUE(result.contains("(line ")) << c.what;
    }
}

TEST(XmlScanner, AttributesLeftUnreadAreSkipped) {
    QBuffer buffer;
    buffer.setData("<a x=\"1\" y=\"&amp;\"><b z=\"2\"/></a>");
    buffer.open(QIODevice::ReadOnly);
    TXmlScanner xml(buffer, 1 << 10);
    ASSERT_EQ(xml.next(), Token::StartElement);
    // Only x is named here; its value, and y with its reference, are left for next() to step over.
    ASSERT_TRUE(xml.nextAttribute()); // named, its value never read
    ASSERT_EQ(xml.next(), Token::StartElement);
    EXPECT_EQ(xml.name(), "b");
    ASSERT_EQ(xml.next(), Token::EndElement);
    ASSERT_EQ(xml.next(), Token::EndElement);
    EXPECT_EQ(xml.name(), "a");
    EXPECT_EQ(xml.next(), Token::EndOfDocument);
    // Skipping the unread attributes must not count as a fault.
    EXPECT_FALSE(xml.failed());
}
