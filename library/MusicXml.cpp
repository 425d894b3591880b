/*
 * Reads and writes the music index as XML. The writer streams a "musicIndex" root (version 1)
 * holding the field definitions, the index definitions and the rows, each row an empty element
 * with one attribute per non-null field. Reader walks the same structure in the same order over
 * TXmlScanner: it requires the field definitions to match kMusicFields exactly, parses each
 * attribute into its field's type, and shares repeated texts through TextPool. Writing and reading
 * are both bounded by kMaxFileBytes. saveFile writes through QSaveFile, so the target is replaced
 * only after the whole index has been written.
 */
#include "library/MusicXml.h"

#include "library/XmlScanner.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <algorithm>
#include <vector>

namespace library::MusicXml {
namespace {

const QString kRoot = QStringLiteral("musicIndex");
// The layout timeText writes and parseWrittenTime expects; it is also the fallback format for
// QTime::fromString when the fast parse fails.
const QString kTimeFormat = QStringLiteral("HH:mm:ss.zzz");

// These names are written into the field definitions and compared again by readFields, so changing
// one makes files already saved unreadable.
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
    // Works on a copy; the loop index can skip one unit, the low half of a valid surrogate pair.
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        // Tab, line feed and carriage return are the only controls XML 1.0 allows.
        const bool control = c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
        const bool nonCharacter = c == 0xFFFE || c == 0xFFFF;
        bool loneSurrogate = false;
        // A high surrogate followed by a low one is a valid pair: i steps over the low half and
        // both are kept. A high surrogate with nothing valid after it is replaced.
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
    // Example: 01:02:03.045 gives "01:02:03.045": two digits each for hours, minutes and seconds,
    // then three for milliseconds (0, 4, 5). That is exactly 12 code units.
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

// Strings and memos go through xmlSafe; times, flags and numbers use the forms that parseValue
// accepts back.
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
// and writing each attribute on its own costs more than building it. It refuses to write
// more than the reader takes.
class BufferedText {
public:
    // `written` starts at the bytes already on the device (the declaration), so the limit covers
    // the whole file and not just the buffered part.
    BufferedText(QIODevice& device, qint64 written, qint64 maxBytes)
        : m_device(device)
        , m_written(written)
        , m_maxBytes(maxBytes) {
        // flushIfFull runs only after a whole row, so the text can pass kFlushUnits by one row;
        // the extra quarter of capacity keeps that from reallocating.
        m_text.reserve(kFlushUnits + kFlushUnits / 4);
    }
    QString* text() { return &m_text; }
    // Below kFlushUnits nothing is written and the answer is true.
    bool flushIfFull() { return m_text.size() < kFlushUnits || flush(); }
    bool flush() {
        const QByteArray bytes = m_text.toUtf8();
        m_text.resize(0);
        m_written += bytes.size();
        // The size is counted before the write, so the chunk that would pass maxBytes is never
        // written. Both flags stay set, and every later flush fails without touching the device.
        m_tooLarge = m_tooLarge || m_written > m_maxBytes;
        m_failed = m_failed || m_tooLarge || m_device.write(bytes) != bytes.size();
        return !m_failed;
    }
    bool tooLarge() const { return m_tooLarge; }

private:
    static constexpr qsizetype kFlushUnits = 1 << 16;
    QIODevice& m_device;
    QString m_text;
    qint64 m_written;
    qint64 m_maxBytes;
    bool m_failed = false;
    bool m_tooLarge = false;
};

// Two decimal digits; -1 when they are not.
int twoDigits(QStringView text, qsizetype at) {
    // The caller guarantees that `at + 1` is inside the text; parseWrittenTime checks the length
    // first.
    const char16_t tens = text[at].unicode();
    const char16_t units = text[at + 1].unicode();
    if (tens < u'0' || tens > u'9' || units < u'0' || units > u'9')
        return -1;
    return (tens - u'0') * 10 + (units - u'0');
}

// "HH:mm:ss.zzz" as the writer writes it, read without the general date-time parser.
std::optional<QTime> parseWrittenTime(QStringView text) {
    // Only the exact 12-unit layout is accepted; anything else gets nullopt and parseValue falls
    // back to the general parser.
    if (text.size() != 12 || text[2] != u':' || text[5] != u':' || text[8] != u'.')
        return std::nullopt;
    const int hours = twoDigits(text, 0);
    const int minutes = twoDigits(text, 3);
    const int seconds = twoDigits(text, 6);
    const int hundreds = twoDigits(text, 9);
    const char16_t last = text[11].unicode();
    if (hours < 0 || minutes < 0 || seconds < 0 || hundreds < 0 || last < u'0' || last > u'9')
        return std::nullopt;
    // The first two millisecond digits are read as a pair. Example: "045" gives 04 * 10 + 5 = 45
    // ms.
    const QTime time(hours, minutes, seconds, hundreds * 10 + (last - u'0'));
    // Fields out of range, such as hour 25, make an invalid QTime and get nullopt; the fallback
    // parse rejects them too, so the row is refused.
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

// Texts that rows repeat (a folder, an artist, an extension) held once for all of them: a
// venue's index holds a dozen titles per folder. A fixed table of recent texts found by
// hash, so that unique texts cost no more than a miss, and memory stays bounded.
class TextPool {
public:
    QString get(int field, QStringView text) {
        // FNV-1a over the code units, the field mixed in.
        std::uint64_t hash = 14695981039346656037ULL ^ static_cast<std::uint64_t>(field);
        for (const QChar unit : text)
            hash = (hash ^ unit.unicode()) * 1099511628211ULL;
        // The low 16 bits of the hash pick one of kSlots slots. A different text with the same
        // slot overwrites it, so each slot shares only the most recent text.
        QString& slot = m_slots[static_cast<std::size_t>(hash) & (kSlots - 1)];
        // A matching slot is returned as an implicitly shared QString copy, so rows with the same
        // folder share one buffer.
        if (slot.isNull() || slot != text)
            slot = text.toString();
        return slot;
    }

private:
    // The table size is fixed at 65 536 strings, whatever the number of rows read.
    static constexpr std::size_t kSlots = 1 << 16;
    std::vector<QString> m_slots = std::vector<QString>(kSlots);
};

// Only these three fields go through the pool; titles, file names and memos are stored as they
// are.
bool isPooled(int field) {
    return field == fInterprete || field == fPath || field == fType;
}

// The most UTF-16 code units a stored value of the field may take.
qsizetype maxUnits(int field) {
    const TFieldDef& def = kMusicFields[static_cast<std::size_t>(field)];
    switch (def.type) {
    case TFieldType::String:
        // Longer texts are never written; reading them is a sign of a foreign file.
        return 2 * def.size;
    case TFieldType::Memo:
        return kMaxMemoCharacters;
    default:
        // Times, numbers, NDX values and "true"/"false" fit easily within 32 units.
        return 32;
    }
}

// The stored text as a field value; null when it does not fit the field.
QVariant parseValue(int field, QStringView text, TextPool& pool) {
    bool ok = false;
    switch (kMusicFields[static_cast<std::size_t>(field)].type) {
    case TFieldType::String:
        // More units than the size can still be few enough characters when surrogate pairs are
        // present, so fitToField cuts by characters. Example: "Type" (size 4) with "flac" is 4
        // units and goes straight to the pool.
        if (text.size() > kMusicFields[static_cast<std::size_t>(field)].size)
            return fitToField(field, text.toString());
        // Fits already: code units bound the characters.
        return isPooled(field) ? pool.get(field, text) : text.toString();
    case TFieldType::Memo:
        // Already bounded to kMaxMemoCharacters units by the limit given to the scanner.
        return text.toString();
    case TFieldType::Time: {
        if (const std::optional<QTime> written = parseWrittenTime(text))
            return *written;
        const QTime time = QTime::fromString(text.toString(), kTimeFormat);
        return time.isValid() ? QVariant(time) : QVariant();
    }
    case TFieldType::Boolean:
        // Only the lowercase words valueText writes are accepted; anything else is null and the
        // row is refused.
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
        return {};
    case TFieldType::AutoInc: {
        // Outside 1 to kMaxNdx the NDX is null, which readRow refuses.
        const qlonglong number = text.toLongLong(&ok);
        if (!ok || number < 1 || number > kMaxNdx)
            return {};
        return number;
    }
    case TFieldType::Integer: {
        // toInt fails on text out of int range, which also makes the value null and the row
        // refused.
        const int number = text.toInt(&ok);
        if (!ok)
            return {};
        return number;
    }
    }
    return {};
}

// The field an attribute names; attributes come in field order, so `expected` is tried first.
int fieldOfAttribute(std::string_view name, int expected) {
    // Example: a row whose "Duree" is null has no Duree attribute, so after "Interprete" the
    // expected name misses once and the linear search finds "Kbps".
    if (expected < kMusicFieldCount &&
        name == kMusicFields[static_cast<std::size_t>(expected)].name)
        return expected;
    for (int f = 0; f < kMusicFieldCount; ++f)
        if (name == kMusicFields[static_cast<std::size_t>(f)].name)
            return f;
    return -1;
}

using Token = TXmlScanner::Token;

// The index's structure over the scanner: the root, then the field definitions, the index
// definitions and the rows, each an element of empty elements.
class Reader {
public:
    // The scanner is given the same byte bound that saveFile and loadFile apply.
    explicit Reader(QIODevice& device)
        : m_xml(device, kMaxFileBytes) {}

    base::TResult<TMusicData> run() {
        TMusicData data;
        // The steps follow the written order. A step that returns false without refusing, such as
        // one that meets an unexpected token, reports the generic message.
        if (!expectRoot() || !readFields() || !readIndexes(data) || !readRows(data) || !expectEnd())
            return base::TResult<TMusicData>::Failure(
                m_xml.failed() ? m_xml.error() : QStringLiteral("not a music index"));
        return data;
    }

private:
    // Records the reason in the scanner, so run reports it instead of the generic message.
    bool refuse(const QString& why) {
        m_xml.fail(why);
        return false;
    }

    bool startOf(std::string_view name, const QString& missing) {
        return (m_xml.next() == Token::StartElement && m_xml.name() == name) || refuse(missing);
    }

    // The attributes of the element just started: those named are kept, the others dropped.
    bool attributes(std::initializer_list<std::pair<std::string_view, QString*>> wanted) {
        while (m_xml.nextAttribute()) {
            // Every attribute of these structural elements is bounded to 256 units, even the ones
            // that are dropped. If a name repeats, the last value wins.
            const std::optional<QStringView> value = m_xml.attributeValue(256);
            if (!value)
                return false;
            for (const auto& [name, out] : wanted)
                if (m_xml.attributeName() == name)
                    *out = value->toString();
        }
        return !m_xml.failed();
    }

    // The end of the element just started, which holds no other element: nesting could
    // only hide data, and unbounded nesting would cost memory to read.
    template <typename Where>
    bool endOfEmpty(Where&& where) {
        // Text or any other token ends the element with false and no message. `where` builds the
        // message only when one is needed.
        const Token token = m_xml.next();
        if (token == Token::StartElement)
            return refuse(QStringLiteral("an element inside %1").arg(where()));
        return token == Token::EndElement;
    }

    bool expectRoot() {
        const Token token = m_xml.next();
        if (token != Token::StartElement)
            return token == Token::Fault ? false : refuse(QStringLiteral("no root element"));
        if (m_xml.name() != "musicIndex")
            return refuse(QStringLiteral("root element \"%1\" is not \"musicIndex\"")
                              .arg(QLatin1String(m_xml.name())));
        QString version;
        if (!attributes({{"version", &version}}))
            return false;
        // Only the exact version "1" is read.
        return version == u"1" || refuse(QStringLiteral("unknown index version"));
    }

    bool readFields() {
        if (!startOf("fields", QStringLiteral("field definitions missing")))
            return false;
        // Position in the file must equal position in kMusicFields. Example: the second definition
        // must be name "Titre", type "string", size "128".
        int field = 0;
        for (Token token = m_xml.next(); token != Token::EndElement; token = m_xml.next()) {
            if (token != Token::StartElement)
                return false;
            if (m_xml.name() != "field" || field >= kMusicFieldCount)
                return refuse(QStringLiteral("unexpected field definitions"));
            QString name;
            QString type;
            QString size;
            if (!attributes({{"name", &name}, {"type", &type}, {"size", &size}}))
                return false;
            const TFieldDef& def = kMusicFields[static_cast<std::size_t>(field)];
            if (name != QLatin1String(def.name) || type != typeName(def.type) ||
                size != (def.size > 0 ? QString::number(def.size) : QString()))
                return refuse(QStringLiteral("field %1 does not match").arg(field));
            if (!endOfEmpty([] { return QStringLiteral("a field definition"); }))
                return false;
            ++field;
        }
        // Fewer definitions than kMusicFieldCount are refused just as more are.
        return field == kMusicFieldCount || refuse(QStringLiteral("field definitions incomplete"));
    }

    bool readIndexes(TMusicData& data) {
        if (!startOf("indexes", QStringLiteral("index definitions missing")))
            return false;
        for (Token token = m_xml.next(); token != Token::EndElement; token = m_xml.next()) {
            if (token != Token::StartElement)
                return false;
            QString name;
            QString fields;
            if (m_xml.name() != "index" || !attributes({{"name", &name}, {"fields", &fields}}))
                return refuse(QStringLiteral("unexpected index definition"));
            // `fields` must be a single known field name. Names are limited to 64 units and the
            // list to kMusicFieldCount entries; an empty list is accepted.
            if (musicFieldNumber(fields) < 0 || name.size() > 64 ||
                data.indexDefs.size() >= kMusicFieldCount)
                return refuse(QStringLiteral("unexpected index definition"));
            data.indexDefs.push_back({name, fields});
            if (!endOfEmpty([] { return QStringLiteral("an index definition"); }))
                return false;
        }
        return true;
    }

    bool readRows(TMusicData& data) {
        if (!startOf("rows", QStringLiteral("rows missing")))
            return false;
        QString numbering;
        if (!attributes({{"nextNdx", &numbering}}))
            return false;
        bool ok = false;
        data.nextNdx = numbering.toLongLong(&ok);
        // kMaxNdx + 1 is allowed: it follows a table whose last number given was kMaxNdx.
        if (!ok || data.nextNdx < 1 || data.nextNdx > kMaxNdx + 1)
            return refuse(QStringLiteral("row numbering missing"));
        // Room for the rows the numbering announces, at once: growing by doubling would
        // hold twice the rows at its peak. Pages no row reaches are never touched.
        data.rows.reserve(
            static_cast<std::size_t>(std::min<qint64>(data.nextNdx - 1, kMaxMusicRows)));
        for (Token token = m_xml.next(); token != Token::EndElement; token = m_xml.next()) {
            if (token != Token::StartElement)
                return false;
            // A 1-based count, used only in messages and in the row limit.
            const std::size_t number = data.rows.size() + 1;
            if (m_xml.name() != "row")
                return refuse(QStringLiteral("unexpected element in the rows"));
            // The row past kMaxMusicRows fails the whole read; it is not dropped.
            if (number > static_cast<std::size_t>(kMaxMusicRows))
                return refuse(QStringLiteral("more than %1 rows").arg(kMaxMusicRows));
            TMusicRow row;
            if (!readRow(row, number))
                return false;
            // Every row must carry its NDX. The reader does not check NDX values for duplicates.
            if (!row[fNDX].isValid())
                return refuse(QStringLiteral("row %1 without NDX").arg(number));
            if (!endOfEmpty([number] { return QStringLiteral("row %1").arg(number); }))
                return false;
            data.rows.push_back(std::move(row));
        }
        return true;
    }

    bool readRow(TMusicRow& row, std::size_t number) {
        // Fields without an attribute stay null. A field named twice keeps the later value,
        // because row[field] is overwritten.
        int expected = 0;
        while (m_xml.nextAttribute()) {
            const int field = fieldOfAttribute(m_xml.attributeName(), expected);
            if (field < 0)
                return refuse(
                    QStringLiteral("unknown field %1").arg(QLatin1String(m_xml.attributeName())));
            expected = field + 1;
            // Each field's value is bounded by maxUnits, so an oversized attribute stops the read
            // before it is copied.
            const std::optional<QStringView> text = m_xml.attributeValue(maxUnits(field));
            if (!text)
                return false;
            QVariant value = parseValue(field, *text, m_pool);
            if (!value.isValid())
                return refuse(QStringLiteral("bad %1 value in row %2")
                                  .arg(QLatin1String(m_xml.attributeName()))
                                  .arg(number));
            row[static_cast<std::size_t>(field)] = std::move(value);
        }
        return !m_xml.failed();
    }

    // The end of the root, and nothing after it but white space and comments.
    bool expectEnd() {
        // Anything but the root's end, then the end of the document, fails.
        const Token token = m_xml.next();
        if (token == Token::StartElement)
            return refuse(QStringLiteral("unexpected content after the rows"));
        if (token != Token::EndElement)
            return false;
        return m_xml.next() == Token::EndOfDocument;
    }

    TXmlScanner m_xml;
    // Each Reader has its own pool, so texts are shared only within one read.
    TextPool m_pool;
};

} // namespace

namespace {

enum class WriteResult { Written, Failed, TooLarge };

WriteResult writeIndex(QIODevice& device, const TMusicTable& table, qint64 maxBytes) {
    // A writer on a text buffer declares no encoding: the declaration is written here.
    static const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // A limit too small even for the declaration is reported as too large, not as a failure.
    if (kDeclaration.size() > maxBytes)
        return WriteResult::TooLarge;
    if (device.write(kDeclaration) != kDeclaration.size())
        return WriteResult::Failed;
    // From here on, all output goes through the buffer and is counted against maxBytes.
    BufferedText buffer(device, kDeclaration.size(), maxBytes);
    const auto failed = [&buffer] {
        return buffer.tooLarge() ? WriteResult::TooLarge : WriteResult::Failed;
    };
    // The writer appends to the buffer's QString, which flush empties after each piece.
    QXmlStreamWriter xml(buffer.text());
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    // The writer writes no declaration of its own, so the line break after ours is put in here.
    xml.writeCharacters(QStringLiteral("\n"));
    xml.writeStartElement(kRoot);
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));

    xml.writeStartElement(QStringLiteral("fields"));
    for (const TFieldDef& def : kMusicFields) {
        xml.writeEmptyElement(QStringLiteral("field"));
        xml.writeAttribute(QStringLiteral("name"), QString::fromLatin1(def.name));
        xml.writeAttribute(QStringLiteral("type"), typeName(def.type));
        // The size attribute is left out for sizes of 0, which readFields matches as an empty
        // size.
        if (def.size > 0)
            xml.writeAttribute(QStringLiteral("size"), QString::number(def.size));
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("indexes"));
    for (const TIndexDef& index : table.IndexDefs()) {
        xml.writeEmptyElement(QStringLiteral("index"));
        // Index names pass through xmlSafe; the field names are written as they are.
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
    // Rows go out in the table's present order, so a file that is read back needs no sorting to
    // keep it.
    for (int position = 0; position < table.RecordCount(); ++position) {
        const TMusicRow& row = table.RowAt(position);
        xml.writeEmptyElement(rowName);
        for (int f = 0; f < kMusicFieldCount; ++f) {
            const QVariant& value = row[static_cast<std::size_t>(f)];
            // Null values get no attribute, and the reader leaves them null.
            if (value.isValid())
                xml.writeAttribute(names[f], valueText(f, value));
        }
        // Checked once per row: a failure or the size limit stops writing at the next row
        // boundary.
        if (!buffer.flushIfFull())
            return failed();
    }
    xml.writeEndElement();

    xml.writeEndElement();
    xml.writeEndDocument();
    // The final flush carries the closing tags and any rows still buffered.
    return buffer.flush() ? WriteResult::Written : failed();
}

} // namespace

bool write(QIODevice& device, const TMusicTable& table, qint64 maxBytes) {
    // True only when every byte was written within the limit; a failure may leave part of the
    // index on the device.
    return writeIndex(device, table, maxBytes) == WriteResult::Written;
}

QByteArray toBytes(const TMusicTable& table) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Uses write's default byte limit; the byte array holds whatever was written.
    write(buffer, table);
    return bytes;
}

base::TResult<TMusicData> read(QIODevice& device) {
    return Reader(device).run();
}

base::TResult<TMusicData> fromBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer);
}

base::TResult<> saveFile(const QString& path, const TMusicTable& table) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return base::TResult<>::Failure(file.errorString());
    // Writing goes to QSaveFile's temporary file. On failure cancelWriting discards it, and any
    // index already at `path` is left as it was.
    if (const WriteResult result = writeIndex(file, table, kMaxFileBytes);
        result != WriteResult::Written) {
        file.cancelWriting();
        if (result == WriteResult::TooLarge)
            return base::TResult<>::Failure(
                QStringLiteral("the index would pass %1 MB").arg(kMaxFileBytes >> 20));
        return base::TResult<>::Failure(
            file.errorString().isEmpty() ? QStringLiteral("write failed") : file.errorString());
    }
    if (!file.commit())
        return base::TResult<>::Failure(file.errorString());
    return {};
}

base::TResult<TMusicData> loadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return base::TResult<TMusicData>::Failure(file.errorString());
    // A file over the limit is refused before any parsing; the scanner's own bound still covers
    // the read itself.
    if (file.size() > kMaxFileBytes)
        return base::TResult<TMusicData>::Failure(QStringLiteral("file too large"));
    return read(file);
}

} // namespace library::MusicXml
