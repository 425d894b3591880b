#include "library/MusicXml.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace library::MusicXml {
namespace {

const QString kRoot = QStringLiteral("musicIndex");
const QString kTimeFormat = QStringLiteral("HH:mm:ss.zzz");

QString typeName(TFieldType type) {
    switch (type) {
    case TFieldType::AutoInc:
        return QStringLiteral("autoinc");
    case TFieldType::String:
        return QStringLiteral("string");
    case TFieldType::Time:
        return QStringLiteral("time");
    case TFieldType::Integer:
        return QStringLiteral("integer");
    case TFieldType::Boolean:
        return QStringLiteral("boolean");
    case TFieldType::Memo:
        return QStringLiteral("memo");
    }
    return {};
}

// XML 1.0 cannot carry control characters or lone surrogates, even as references: such a
// character (from a damaged tag) becomes U+FFFD so the file stays readable.
QString xmlSafe(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        const bool control = c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
        const bool nonCharacter = c == 0xFFFE || c == 0xFFFF;
        bool loneSurrogate = false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
                ++i;
            else
                loneSurrogate = true;
        } else if (QChar::isLowSurrogate(c)) {
            loneSurrogate = true;
        }
        if (control || nonCharacter || loneSurrogate)
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

// kTimeFormat written without the general date-time formatter.
QString timeText(QTime time) {
    const int parts[] = {time.hour(), time.minute(), time.second(), time.msec()};
    char16_t units[12];
    char16_t* out = units;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0)
            *out++ = i == 3 ? u'.' : u':';
        if (i == 3)
            *out++ = static_cast<char16_t>(u'0' + parts[i] / 100);
        *out++ = static_cast<char16_t>(u'0' + parts[i] / 10 % 10);
        *out++ = static_cast<char16_t>(u'0' + parts[i] % 10);
    }
    return QString(reinterpret_cast<const QChar*>(units), 12);
}

QString valueText(int field, const QVariant& value) {
    switch (kMusicFields[static_cast<std::size_t>(field)].type) {
    case TFieldType::Time:
        return timeText(value.toTime());
    case TFieldType::Boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case TFieldType::String:
    case TFieldType::Memo:
        return xmlSafe(value.toString());
    case TFieldType::AutoInc:
    case TFieldType::Integer:
        return QString::number(value.toLongLong());
    }
    return {};
}

// The writer fills a text buffer that goes to the device in large UTF-8 pieces: encoding
// and writing each attribute on its own costs more than building it.
class BufferedText {
public:
    explicit BufferedText(QIODevice& device)
        : m_device(device) {
        m_text.reserve(kFlushUnits + kFlushUnits / 4);
    }
    QString* text() { return &m_text; }
    bool flushIfFull() { return m_text.size() < kFlushUnits || flush(); }
    bool flush() {
        const QByteArray bytes = m_text.toUtf8();
        m_text.resize(0);
        m_failed = m_failed || m_device.write(bytes) != bytes.size();
        return !m_failed;
    }

private:
    static constexpr qsizetype kFlushUnits = 1 << 16;
    QIODevice& m_device;
    QString m_text;
    bool m_failed = false;
};

// Two decimal digits; -1 when they are not.
int twoDigits(QStringView text, qsizetype at) {
    const char16_t tens = text[at].unicode();
    const char16_t units = text[at + 1].unicode();
    if (tens < u'0' || tens > u'9' || units < u'0' || units > u'9')
        return -1;
    return (tens - u'0') * 10 + (units - u'0');
}

// "HH:mm:ss.zzz" as the writer writes it, read without the general date-time parser.
std::optional<QTime> parseWrittenTime(QStringView text) {
    if (text.size() != 12 || text[2] != u':' || text[5] != u':' || text[8] != u'.')
        return std::nullopt;
    const int hours = twoDigits(text, 0);
    const int minutes = twoDigits(text, 3);
    const int seconds = twoDigits(text, 6);
    const int hundreds = twoDigits(text, 9);
    const char16_t last = text[11].unicode();
    if (hours < 0 || minutes < 0 || seconds < 0 || hundreds < 0 || last < u'0' || last > u'9')
        return std::nullopt;
    const QTime time(hours, minutes, seconds, hundreds * 10 + (last - u'0'));
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

// The stored text as a field value; null when it does not fit the field.
QVariant parseValue(int field, QStringView text) {
    bool ok = false;
    switch (kMusicFields[static_cast<std::size_t>(field)].type) {
    case TFieldType::String: {
        const int size = kMusicFields[static_cast<std::size_t>(field)].size;
        // Longer texts are never written; reading them is a sign of a foreign file.
        if (text.size() > 2 * size)
            return {};
        if (text.size() <= size) // fits already: code units bound the characters
            return text.toString();
        return fitToField(field, text.toString());
    }
    case TFieldType::Memo:
        if (text.size() > kMaxMemoCharacters)
            return {};
        return text.toString();
    case TFieldType::Time: {
        if (const std::optional<QTime> written = parseWrittenTime(text))
            return *written;
        const QTime time = QTime::fromString(text.toString(), kTimeFormat);
        return time.isValid() ? QVariant(time) : QVariant();
    }
    case TFieldType::Boolean:
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
        return {};
    case TFieldType::AutoInc: {
        const qlonglong number = text.toLongLong(&ok);
        if (!ok || number < 1 || number > kMaxNdx)
            return {};
        return number;
    }
    case TFieldType::Integer: {
        const int number = text.toInt(&ok);
        if (!ok)
            return {};
        return number;
    }
    }
    return {};
}

// The field an attribute names; attributes come in field order, so `expected` is tried first.
int fieldOfAttribute(QStringView name, int expected) {
    static const std::array<QString, kMusicFieldCount> names = [] {
        std::array<QString, kMusicFieldCount> out;
        for (int f = 0; f < kMusicFieldCount; ++f)
            out[static_cast<std::size_t>(f)] = musicFieldName(f);
        return out;
    }();
    if (expected < kMusicFieldCount && name == names[static_cast<std::size_t>(expected)])
        return expected;
    return musicFieldNumber(name);
}

class Reader {
public:
    explicit Reader(QIODevice& device)
        : m_xml(&device) {}

    TMusicReadResult run() {
        TMusicData data;
        if (!expectRoot() || !readFields() || !readIndexes(data) || !readRows(data))
            return fail();
        // Nothing but the end of the root and of the document may follow.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement() || m_xml.tokenType() == QXmlStreamReader::DTD)
                return fail(QStringLiteral("unexpected content after the rows"));
        }
        if (m_xml.hasError())
            return fail();
        return {std::move(data), {}};
    }

private:
    TMusicReadResult fail(const QString& why = {}) {
        if (m_error.isEmpty())
            m_error = !why.isEmpty()     ? why
                      : m_xml.hasError() ? QStringLiteral("%1 (line %2, column %3)")
                                               .arg(m_xml.errorString())
                                               .arg(m_xml.lineNumber())
                                               .arg(m_xml.columnNumber())
                                         : QStringLiteral("not a music index");
        return {std::nullopt, m_error};
    }
    bool refuse(const QString& why) {
        m_error = why;
        return false;
    }

    // The next element start inside the current element; false at its end or on a fault.
    bool nextChild() {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            switch (m_xml.tokenType()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                m_xml.raiseError(QStringLiteral("document type declarations are not accepted"));
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace()) {
                    m_xml.raiseError(QStringLiteral("unexpected text"));
                    return false;
                }
                break;
            default:
                break;
            }
        }
        return false;
    }

    bool expectRoot() {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.tokenType() == QXmlStreamReader::DTD)
                return refuse(QStringLiteral("document type declarations are not accepted"));
            if (m_xml.isStartElement())
                break;
        }
        if (!m_xml.isStartElement())
            return false;
        if (m_xml.name() != kRoot)
            return refuse(QStringLiteral("root element \"%1\" is not \"%2\"")
                              .arg(m_xml.name().toString(), kRoot));
        if (m_xml.attributes().value(QLatin1String("version")) != u"1")
            return refuse(QStringLiteral("unknown index version"));
        return true;
    }

    bool readFields() {
        if (!nextChild() || m_xml.name() != u"fields")
            return refuse(QStringLiteral("field definitions missing"));
        int field = 0;
        while (nextChild()) {
            const QXmlStreamAttributes a = m_xml.attributes();
            if (m_xml.name() != u"field" || field >= kMusicFieldCount)
                return refuse(QStringLiteral("unexpected field definitions"));
            const TFieldDef& def = kMusicFields[static_cast<std::size_t>(field)];
            const QString size = def.size > 0 ? QString::number(def.size) : QString();
            if (a.value(QLatin1String("name")) != QLatin1String(def.name) ||
                a.value(QLatin1String("type")) != typeName(def.type) ||
                a.value(QLatin1String("size")) != size)
                return refuse(QStringLiteral("field %1 does not match").arg(field));
            m_xml.skipCurrentElement();
            ++field;
        }
        if (field != kMusicFieldCount)
            return refuse(QStringLiteral("field definitions incomplete"));
        return !m_xml.hasError();
    }

    bool readIndexes(TMusicData& data) {
        if (!nextChild() || m_xml.name() != u"indexes")
            return refuse(QStringLiteral("index definitions missing"));
        while (nextChild()) {
            const QXmlStreamAttributes a = m_xml.attributes();
            const QStringView fields = a.value(QLatin1String("fields"));
            if (m_xml.name() != u"index" || musicFieldNumber(fields) < 0 ||
                a.value(QLatin1String("name")).size() > 64 ||
                data.indexDefs.size() >= kMusicFieldCount)
                return refuse(QStringLiteral("unexpected index definition"));
            data.indexDefs.push_back(
                {a.value(QLatin1String("name")).toString(), fields.toString()});
            m_xml.skipCurrentElement();
        }
        return !m_xml.hasError();
    }

    bool readRows(TMusicData& data) {
        if (!nextChild() || m_xml.name() != u"rows")
            return refuse(QStringLiteral("rows missing"));
        bool ok = false;
        data.nextNdx = m_xml.attributes().value(QLatin1String("nextNdx")).toLongLong(&ok);
        if (!ok || data.nextNdx < 1 || data.nextNdx > kMaxNdx + 1)
            return refuse(QStringLiteral("row numbering missing"));
        // Written rows take a hundred bytes or more: room for them at once.
        if (const qint64 bytes = m_xml.device() ? m_xml.device()->size() : 0; bytes > 0)
            data.rows.reserve(
                static_cast<std::size_t>(std::min<qint64>(data.nextNdx - 1, bytes / 100)));
        while (nextChild()) {
            if (m_xml.name() != u"row")
                return refuse(QStringLiteral("unexpected element in the rows"));
            TMusicRow row;
            int expected = 0;
            // A const list: iterating it must not copy the attributes.
            const QXmlStreamAttributes attributes = m_xml.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                const int field = fieldOfAttribute(attribute.name(), expected);
                expected = field + 1;
                if (field < 0)
                    return refuse(QStringLiteral("unknown field %1").arg(attribute.name()));
                QVariant value = parseValue(field, attribute.value());
                if (!value.isValid())
                    return refuse(QStringLiteral("bad %1 value in row %2")
                                      .arg(attribute.name())
                                      .arg(data.rows.size() + 1));
                row[static_cast<std::size_t>(field)] = std::move(value);
            }
            if (!row[fNDX].isValid())
                return refuse(QStringLiteral("row %1 without NDX").arg(data.rows.size() + 1));
            data.rows.push_back(std::move(row));
            m_xml.skipCurrentElement();
        }
        if (m_xml.hasError())
            return false;
        // The end of <rows>; then the end of the root.
        return !nextChild() && !m_xml.hasError();
    }

    QXmlStreamReader m_xml;
    QString m_error;
};

} // namespace

bool write(QIODevice& device, const TMusicTable& table) {
    // A writer on a text buffer declares no encoding: the declaration is written here.
    static const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (device.write(kDeclaration) != kDeclaration.size())
        return false;
    BufferedText buffer(device);
    QXmlStreamWriter xml(buffer.text());
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeCharacters(QStringLiteral("\n"));
    xml.writeStartElement(kRoot);
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));

    xml.writeStartElement(QStringLiteral("fields"));
    for (const TFieldDef& def : kMusicFields) {
        xml.writeEmptyElement(QStringLiteral("field"));
        xml.writeAttribute(QStringLiteral("name"), QString::fromLatin1(def.name));
        xml.writeAttribute(QStringLiteral("type"), typeName(def.type));
        if (def.size > 0)
            xml.writeAttribute(QStringLiteral("size"), QString::number(def.size));
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("indexes"));
    for (const TIndexDef& index : table.IndexDefs()) {
        xml.writeEmptyElement(QStringLiteral("index"));
        xml.writeAttribute(QStringLiteral("name"), xmlSafe(index.name));
        xml.writeAttribute(QStringLiteral("fields"), index.fields);
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("rows"));
    xml.writeAttribute(QStringLiteral("nextNdx"), QString::number(table.NextNdx()));
    QStringList names;
    for (int f = 0; f < kMusicFieldCount; ++f)
        names.push_back(musicFieldName(f));
    const QString rowName = QStringLiteral("row");
    for (int position = 0; position < table.RecordCount(); ++position) {
        const TMusicRow& row = table.RowAt(position);
        xml.writeEmptyElement(rowName);
        for (int f = 0; f < kMusicFieldCount; ++f) {
            const QVariant& value = row[static_cast<std::size_t>(f)];
            if (value.isValid())
                xml.writeAttribute(names[f], valueText(f, value));
        }
        if (!buffer.flushIfFull())
            return false;
    }
    xml.writeEndElement();

    xml.writeEndElement();
    xml.writeEndDocument();
    return buffer.flush();
}

QByteArray toBytes(const TMusicTable& table) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer, table);
    return bytes;
}

TMusicReadResult read(QIODevice& device) {
    return Reader(device).run();
}

TMusicReadResult fromBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer);
}

std::optional<QString> saveFile(const QString& path, const TMusicTable& table) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!write(file, table)) {
        file.cancelWriting();
        return file.errorString().isEmpty() ? QStringLiteral("write failed") : file.errorString();
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

TMusicReadResult loadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    if (file.size() > kMaxFileBytes)
        return {std::nullopt, QStringLiteral("file too large")};
    return read(file);
}

} // namespace library::MusicXml
