#include "library/MusicXml.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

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

QString valueText(int field, const QVariant& value) {
    switch (kMusicFields[static_cast<std::size_t>(field)].type) {
    case TFieldType::Time:
        return value.toTime().toString(kTimeFormat);
    case TFieldType::Boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case TFieldType::String:
    case TFieldType::Memo:
        return xmlSafe(value.toString());
    default:
        return value.toString();
    }
}

// The stored text as a field value; nullopt when it does not fit the field.
std::optional<QVariant> parseValue(int field, QStringView text) {
    bool ok = false;
    switch (kMusicFields[static_cast<std::size_t>(field)].type) {
    case TFieldType::String: {
        const int size = kMusicFields[static_cast<std::size_t>(field)].size;
        // Longer texts are never written; reading them is a sign of a foreign file.
        if (text.size() > 2 * size)
            return std::nullopt;
        return fitToField(field, text.toString());
    }
    case TFieldType::Memo:
        if (text.size() > kMaxMemoCharacters)
            return std::nullopt;
        return text.toString();
    case TFieldType::Time: {
        const QTime time = QTime::fromString(text.toString(), kTimeFormat);
        if (!time.isValid())
            return std::nullopt;
        return time;
    }
    case TFieldType::Boolean:
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
        return std::nullopt;
    case TFieldType::AutoInc: {
        const qlonglong number = text.toLongLong(&ok);
        if (!ok || number < 1)
            return std::nullopt;
        return number;
    }
    case TFieldType::Integer: {
        const int number = text.toInt(&ok);
        if (!ok)
            return std::nullopt;
        return number;
    }
    }
    return std::nullopt;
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
        if (!ok || data.nextNdx < 1)
            return refuse(QStringLiteral("row numbering missing"));
        while (nextChild()) {
            if (m_xml.name() != u"row")
                return refuse(QStringLiteral("unexpected element in the rows"));
            TMusicRow row;
            for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
                const int field = musicFieldNumber(attribute.name());
                if (field < 0)
                    return refuse(QStringLiteral("unknown field %1").arg(attribute.name()));
                const std::optional<QVariant> value = parseValue(field, attribute.value());
                if (!value)
                    return refuse(QStringLiteral("bad %1 value in row %2")
                                      .arg(attribute.name())
                                      .arg(data.rows.size() + 1));
                row[static_cast<std::size_t>(field)] = *value;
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
    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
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
    for (const TMusicRow& row : table.Rows()) {
        xml.writeEmptyElement(QStringLiteral("row"));
        for (int f = 0; f < kMusicFieldCount; ++f) {
            const QVariant& value = row[static_cast<std::size_t>(f)];
            if (value.isValid())
                xml.writeAttribute(names[f], valueText(f, value));
        }
    }
    xml.writeEndElement();

    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError();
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
