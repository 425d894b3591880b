#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

class QObject;

namespace app {

// The kinds of value the store keeps.
enum class TStoredType { Boolean, Text, Double, Single };

// One stored property: component and property names as the window's components carry them,
// the value's kind and the range a stored value must lie in to be applied. `zeroIsSetting`
// marks a number whose 0 is a setting of its own while its default is not 0: left out, it
// would come back as the default.
struct TStoredItem {
    QString component;
    QString property;
    TStoredType type;
    double minimum = 0;
    double maximum = 0;
    bool zeroIsSetting = false;
};

// One entry of the stored value.
struct TStoredEntry {
    QString component;
    QString property;
    TStoredType type;
    QVariant value;
    bool zeroIsSetting = false;
};

// The property store: chosen properties of the main window's components, kept in one file
// in the order of its items. Components are found by object name under the root, properties
// by name through Qt's property system (the name as given, else with a lower-case initial,
// as Qt's own widgets name them). A float of exactly 0 and an empty text are never written,
// but for the items whose 0 is a setting; booleans always are. Loading applies values through the
// properties' setters, so the components react; it stops at the first component it cannot find.
// Nothing read is trusted: a damaged or foreign file, a wrong kind or a value outside its item's
// range leaves the property as it was. Errors are silent: load and save return whether they worked.
// UI thread only.
class TObjectStorage {
public:
    static constexpr int kVersion = 1;
    static constexpr qint64 kMaxFileSize = 1 << 20;

    TObjectStorage(QString file, std::vector<TStoredItem> items);

    // The main window's items, in their order.
    static std::vector<TStoredItem> mainWindowItems();

    bool Load(QObject* root) const;
    // Written durably (a temporary file flushed and renamed over the old one).
    bool Save(const QObject* root) const;
    // The file's bytes for the root's present values.
    QByteArray Bytes(const QObject* root) const { return encode(collect(root)); }
    const QString& fileName() const { return m_file; }

    // The file's bytes for these entries, and back. Decoding refuses a file of another
    // format or version; entries it cannot read end the list.
    static QByteArray encode(const std::vector<TStoredEntry>& entries);
    static std::optional<std::vector<TStoredEntry>> decode(const QByteArray& bytes);

    std::vector<TStoredEntry> collect(const QObject* root) const;
    void apply(QObject* root, const std::vector<TStoredEntry>& entries) const;

private:
    const TStoredItem* itemFor(const TStoredEntry& entry) const;

    QString m_file;
    std::vector<TStoredItem> m_items;
};

} // namespace app
