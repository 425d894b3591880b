/*
 * Saves and restores chosen properties of the window's components as a JSON document. collect
 * reads each item's property through Qt's meta-object system, and encode turns the entries into a
 * format/version header plus a list of [component, [property, type, value]] arrays. Save writes
 * that list durably. Load reads the file back: decode checks the header, shapes and kinds, and
 * apply writes each value through the property's setter after checking it against its item's type
 * and range. The item list fixed at construction is shared by collect, apply and itemFor.
 */
#include "app/ObjectStorage.h"

#include "library/DurableFile.h"
#include "player/Player.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QObject>
#include <cmath>
#include <limits>

namespace app {
namespace {

// Both this string and kVersion must match on decode, so JSON written by anything else, or with
// another layout version, is refused whole.
const QString kFormat = QStringLiteral("Tuval settings");
// decode stops taking entries once this many have been read.
constexpr int kMaxEntries = 256;
// apply skips texts longer than this many characters.
constexpr int kMaxText = 4096;

const char* typeName(TStoredType type) {
    switch (type) {
    case TStoredType::Boolean:
        return "boolean";
    case TStoredType::Text:
        return "text";
    case TStoredType::Double:
        return "double";
    case TStoredType::Single:
        return "single";
    }
    return "";
}

// Matches only the names typeName writes, so an unknown type name gives nullopt and ends decoding.
std::optional<TStoredType> typeFromName(const QString& name) {
    for (TStoredType type :
         {TStoredType::Boolean, TStoredType::Text, TStoredType::Double, TStoredType::Single})
        if (name == QLatin1String(typeName(type)))
            return type;
    return std::nullopt;
}

QObject* findComponent(const QObject* root, const QString& name) {
    // The root itself may be the named component; otherwise findChild searches all descendants
    // recursively and returns the first match, or null.
    if (root->objectName() == name)
        return const_cast<QObject*>(root);
    return root->findChild<QObject*>(name);
}

std::optional<QMetaProperty> findProperty(const QObject* component, const QString& name) {
    const QMetaObject* meta = component->metaObject();
    // Tries the name as stored, then with a lower-case initial, so "Checked" is also looked up as
    // "checked", the name Qt's buttons give that property.
    for (QString candidate : {name, name.left(1).toLower() + name.mid(1)}) {
        const int index = meta->indexOfProperty(candidate.toLatin1().constData());
        if (index >= 0)
            return meta->property(index);
    }
    return std::nullopt;
}

// A value as stored for its kind, or nothing when the default is not written.
std::optional<QJsonValue> storedValue(const TStoredEntry& entry) {
    const QVariant& value = entry.value;
    switch (entry.type) {
    case TStoredType::Boolean:
        return QJsonValue(value.toBool());
    case TStoredType::Text: {
        const QString text = value.toString();
        return text.isEmpty() ? std::nullopt : std::optional<QJsonValue>(text);
    }
    case TStoredType::Double:
    case TStoredType::Single: {
        const double number = value.toDouble();
        // A zero is written only for items marked zeroIsSetting. A mix time of 0 is kept so the
        // hand-over stays off after reload, while an unmarked zero is left out and the component
        // keeps its own value.
        if (number == 0.0 && !entry.zeroIsSetting)
            return std::nullopt;
        return QJsonValue(number);
    }
    }
    return std::nullopt;
}

std::optional<QVariant> readValue(TStoredType type, const QJsonValue& value) {
    switch (type) {
    case TStoredType::Boolean:
        // The JSON kind must match the entry's declared type. For example, a number stored for a
        // boolean item gives nullopt, which ends decoding. Single values are read as doubles.
        return value.isBool() ? std::optional<QVariant>(value.toBool()) : std::nullopt;
    case TStoredType::Text:
        return value.isString() ? std::optional<QVariant>(value.toString()) : std::nullopt;
    case TStoredType::Double:
    case TStoredType::Single:
        return value.isDouble() ? std::optional<QVariant>(value.toDouble()) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

TObjectStorage::TObjectStorage(QString file, std::vector<TStoredItem> items)
    : m_file(std::move(file))
    , m_items(std::move(items)) {}

std::vector<TStoredItem> TObjectStorage::mainWindowItems() {
    using T = TStoredType;
    // Each item's minimum and maximum bound the numbers apply accepts. Boolean and text items keep
    // the 0/0 defaults, which apply never consults for them.
    std::vector<TStoredItem> items = {
        {"btAutoMix", "Checked", T::Boolean},
        {"cbDir", "Text", T::Text},
        // A mix time of 0 turns the automatic hand-over off.
        {"edTimeMix", "Value", T::Double, 0, 20, true},
        // Loudness matching and its target; files from before them keep the defaults.
        {"btNiveauAuto", "Checked", T::Boolean},
        {"Loudness", "TargetLUFS", T::Double, player::TPlayer::kMinTargetLufs,
         player::TPlayer::kMaxTargetLufs},
    };
    // Both decks get the same seven items, differing only by the Piste1/Piste2 prefix; for
    // example, "Piste2Compressor" has its Ratio limited to 0.01 through 20.
    for (const QString& deck : {QStringLiteral("Piste1"), QStringLiteral("Piste2")}) {
        const QString compressor = deck + QStringLiteral("Compressor");
        items.push_back({compressor, "Enabled", T::Boolean});
        items.push_back({compressor, "AttackTime", T::Single, 0.001, 10});
        items.push_back({compressor, "DecayTime", T::Single, 0.001, 10});
        items.push_back({compressor, "ThresholdDB", T::Single, -100, 0, true});
        items.push_back({compressor, "Ratio", T::Single, 0.01, 20});
        items.push_back({compressor, "GainDB", T::Single, -100, 100});
        items.push_back({deck + QStringLiteral("Equalizer"), "Enabled", T::Boolean});
    }
    return items;
}

QByteArray TObjectStorage::encode(const std::vector<TStoredEntry>& entries) {
    QJsonArray list;
    for (const TStoredEntry& entry : entries) {
        const std::optional<QJsonValue> value = storedValue(entry);
        // Values storedValue declines are absent from the file, so on load those components keep
        // whatever they already hold.
        if (!value)
            continue;
        list.append(
            QJsonArray{entry.component,
                       QJsonArray{entry.property, QLatin1String(typeName(entry.type)), *value}});
    }
    const QJsonObject root{{"format", kFormat}, {"version", kVersion}, {"entries", list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<std::vector<TStoredEntry>> TObjectStorage::decode(const QByteArray& bytes) {
    // Checked before parsing, so an oversized input is refused without being parsed.
    if (bytes.size() > kMaxFileSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A parse error or a non-object top level refuses the whole file: decode returns nullopt, not
    // an empty list.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // toInt(-1) makes a missing or non-integer version differ from kVersion.
    if (root.value("format").toString() != kFormat || root.value("version").toInt(-1) != kVersion)
        return std::nullopt;
    std::vector<TStoredEntry> entries;
    const QJsonArray list = root.value("entries").toArray();
    for (const QJsonValue& item : list) {
        // at() on a short array gives an undefined value, and toArray() on a non-array gives an
        // empty one, so a wrong-shaped item never fails here; its shape is checked below.
        const QJsonArray entry = item.toArray();
        const QJsonArray property = entry.at(1).toArray();
        const std::optional<TStoredType> type = typeFromName(property.at(1).toString());
        if (entry.size() != 2 || !entry.at(0).isString() || property.size() != 3 ||
            !property.at(0).isString() || !type || entries.size() >= kMaxEntries)
            break;
        const std::optional<QVariant> value = readValue(*type, property.at(2));
        if (!value)
            break;
        entries.push_back({entry.at(0).toString(), property.at(0).toString(), *type, *value});
    }
    // A missing or non-array "entries" value gives an empty list, which still counts as a valid
    // file.
    return entries;
}

const TStoredItem* TObjectStorage::itemFor(const TStoredEntry& entry) const {
    // The first item with the same component and property decides. A differing type gives null
    // without searching further, and an entry with no item gives null too, so apply skips it.
    for (const TStoredItem& item : m_items)
        if (item.component == entry.component && item.property == entry.property)
            return item.type == entry.type ? &item : nullptr;
    return nullptr;
}

std::vector<TStoredEntry> TObjectStorage::collect(const QObject* root) const {
    std::vector<TStoredEntry> entries;
    for (const TStoredItem& item : m_items) {
        // Components or properties absent under this root are skipped, so the list holds only what
        // could be read.
        const QObject* component = findComponent(root, item.component);
        if (!component)
            continue;
        const std::optional<QMetaProperty> property = findProperty(component, item.property);
        if (!property)
            continue;
        // zeroIsSetting is copied from the item so storedValue can decide without the item list.
        entries.push_back({item.component, item.property, item.type, property->read(component),
                           item.zeroIsSetting});
    }
    return entries;
}

void TObjectStorage::apply(QObject* root, const std::vector<TStoredEntry>& entries) const {
    for (const TStoredEntry& entry : entries) {
        QObject* component = findComponent(root, entry.component);
        // return, not continue: the first entry whose component is missing stops the load, and
        // later entries stay unapplied.
        if (!component)
            return;
        const TStoredItem* item = itemFor(entry);
        const std::optional<QMetaProperty> property =
            item ? findProperty(component, entry.property) : std::nullopt;
        if (!property)
            continue;
        if (entry.type == TStoredType::Text && entry.value.toString().size() > kMaxText)
            continue;
        if (entry.type == TStoredType::Double || entry.type == TStoredType::Single) {
            const double number = entry.value.toDouble();
            // item is non-null here, because a null item left property empty. NaN and infinities
            // fail isfinite. The bounds come from the item, so a stored Ratio of 25 exceeds 20 and
            // leaves the compressor's ratio unchanged.
            if (!std::isfinite(number) || number < item->minimum || number > item->maximum)
                continue;
        }
        // The value goes through the property's setter, so the component reacts as it would to any
        // other change of that property.
        property->write(component, entry.value);
    }
}

bool TObjectStorage::Load(QObject* root) const {
    QFile file(m_file);
    // A file over the limit is refused before reading. Reading one byte past the limit still lets
    // decode refuse a file that grew in the meantime.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return false;
    const std::optional<std::vector<TStoredEntry>> entries = decode(file.read(kMaxFileSize + 1));
    if (!entries)
        return false;
    // Load reports success once the file decodes, even when apply skipped entries or stopped
    // early.
    apply(root, *entries);
    return true;
}

bool TObjectStorage::Save(const QObject* root) const {
    // The bytes are built from the root's present values at the moment of saving.
    return !library::WriteFileDurably(m_file, Bytes(root));
}

} // namespace app
