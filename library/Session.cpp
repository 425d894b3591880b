/*
 * Turns a TSession into compact JSON and back, and fits a saved session to the disk at a restart.
 * decode refuses the whole file only for its size, parse, format or version; past that the Reader
 * takes field by field, so a bad value costs only itself and is noted in `skipped`. loadFile
 * bounds the read before decode. dropVanishedFiles then removes titles whose files are gone, and
 * arrangeListedRows lays a fresh folder listing out in the saved order with the saved marks.
 */
#include "library/Session.h"

#include "library/FileList.h"
#include "library/ListColumns.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace library {
namespace {

const QString kFormat = QStringLiteral("Tuval session");

struct StateName {
    TSessionDeckState state;
    const char* name;
};
constexpr std::array<StateName, 4> kStateNames = {{
    {TSessionDeckState::Empty, "empty"},
    {TSessionDeckState::Stopped, "stopped"},
    {TSessionDeckState::Paused, "paused"},
    {TSessionDeckState::Playing, "playing"},
}};

QString stateName(TSessionDeckState state) {
    for (const StateName& entry : kStateNames)
        if (entry.state == state)
            return QLatin1String(entry.name);
    return {};
}

std::optional<TSessionDeckState> stateFromName(const QString& name) {
    for (const StateName& entry : kStateNames)
        if (name == QLatin1String(entry.name))
            return entry.state;
    return std::nullopt;
}

// Reads the fields of an accepted file, noting what it leaves out.
class Reader {
public:
    // Holds the caller's skipped list by reference, so that list must outlive the Reader. Each
    // reader below leaves the target as it was when the key is absent, with no note, and also when
    // the value is refused, with a note "key: why".
    explicit Reader(QStringList& skipped)
        : m_skipped(skipped) {}

    void flag(const QJsonObject& object, const char* key, bool& value) {
        const QJsonValue item = object.value(QLatin1String(key));
        if (item.isBool())
            value = item.toBool();
        else if (!item.isUndefined())
            skip(key, "not a boolean");
    }

    // A value passes only if it is a JSON number, finite, whole and within [minimum, maximum]; a
    // non-number reads as NaN through the default and fails the finite test. Example: a mixTime of
    // 6.5 fails the floor test, 25 fails the maximum of 20, and the text "6" is not a number at
    // all.
    template <typename Number>
    void number(const QJsonObject& object, const char* key, Number& value, double minimum,
                double maximum) {
        const QJsonValue item = object.value(QLatin1String(key));
        if (item.isUndefined())
            return;
        const double read = item.toDouble(std::nan(""));
        if (!item.isDouble() || !std::isfinite(read) || read != std::floor(read) ||
            read < minimum || read > maximum)
            skip(key, "out of range");
        else
            value = static_cast<Number>(read);
    }

    void text(const QJsonObject& object, const char* key, QString& value) {
        const QJsonValue item = object.value(QLatin1String(key));
        if (item.isString() && item.toString().size() <= SessionCodec::kMaxText)
            value = item.toString();
        else if (!item.isUndefined())
            skip(key, "not a text or too long");
    }

    // Appends to `values` rather than replacing them. Entries that are not texts, are longer than
    // kMaxText, or come after kMaxEntries are kept are counted into one note, as in "playlist: 3
    // entries left out".
    void texts(const QJsonObject& object, const char* key, QStringList& values) {
        const QJsonValue item = object.value(QLatin1String(key));
        if (item.isUndefined())
            return;
        if (!item.isArray()) {
            skip(key, "not a list");
            return;
        }
        int left = 0;
        for (const QJsonValue entry : item.toArray()) {
            if (entry.isString() && entry.toString().size() <= SessionCodec::kMaxText &&
                values.size() < SessionCodec::kMaxEntries)
                values.append(entry.toString());
            else
                ++left;
        }
        if (left > 0)
            skip(key, QStringLiteral("%1 entries left out").arg(left));
    }

    void deck(const QJsonValue& item, int number, TSessionDeck& deck) {
        const QString key = QStringLiteral("deck %1").arg(number);
        if (!item.isObject()) {
            skip(key, QStringLiteral("not an object"));
            return;
        }
        const QJsonObject object = item.toObject();
        text(object, "file", deck.file);
        // `this->` is needed because the parameter `number` hides the member template of the same
        // name.
        this->number(object, "position", deck.position, 0, SessionCodec::kMaxPosition);
        const QJsonValue state = object.value(QLatin1String("state"));
        if (const std::optional<TSessionDeckState> read = stateFromName(state.toString()))
            deck.state = *read;
        else
            skip(key, QStringLiteral("unknown state"));
        // A deck with no file is reset whole, so a position or state read beside an empty file
        // does not survive: an empty deck is always Empty at 0.
        if (deck.file.isEmpty())
            deck = {};
    }

private:
    void skip(const QString& key, const QString& why) {
        m_skipped.append(QStringLiteral("%1: %2").arg(key, why));
    }
    void skip(const char* key, const char* why) {
        skip(QString::fromLatin1(key), QString::fromLatin1(why));
    }
    void skip(const char* key, const QString& why) { skip(QString::fromLatin1(key), why); }

    QStringList& m_skipped;
};

// Only the played and in-playlist markers carry over from a saved row; any other marker reads as
// none.
QString markOf(const QString& row) {
    const QString marker = readColumn(row, TFileList::MarkerColumn);
    return marker == TFileList::kPlayedMarker || marker == TFileList::kInPlaylistMarker ? marker
                                                                                        : QString();
}

} // namespace

namespace SessionCodec {

QByteArray encode(const TSession& session) {
    QJsonArray decks;
    for (const TSessionDeck& deck : session.decks)
        decks.append(QJsonObject{{"file", deck.file},
                                 {"position", static_cast<qint64>(deck.position)},
                                 {"state", stateName(deck.state)}});
    const QJsonObject root{
        {"format", kFormat},
        {"version", kVersion},
        {"closedCleanly", session.closedCleanly},
        {"automatic", session.automatic},
        {"mixTime", session.mixTime},
        {"heardDeck", session.heardDeck},
        {"playlist", QJsonArray::fromStringList(session.playlist)},
        {"folder", session.folder},
        {"listed", QJsonArray::fromStringList(session.listedRows)},
        {"nextFileIndex", session.nextFileIndex},
        {"decks", decks},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// The checks run cheapest first (size, parse, format, version), each rejecting the whole file with
// a reason; only then are the fields read.
base::TResult<TSessionRead> decode(const QByteArray& bytes) {
    using Result = base::TResult<TSessionRead>;
    if (bytes.size() > kMaxFileBytes)
        return Result::Failure(QStringLiteral("file too large (%1 bytes)").arg(bytes.size()));
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return Result::Failure(QStringLiteral("damaged file (%1)").arg(parse.errorString()));
    const QJsonObject root = document.object();
    if (root.value("format").toString() != kFormat)
        return Result::Failure(QStringLiteral("not a session file"));
    const int version = root.value("version").toInt(-1);
    if (version != kVersion)
        return Result::Failure(QStringLiteral("version %1, not %2").arg(version).arg(kVersion));

    TSessionRead read;
    TSession& session = read.session;
    Reader field(read.skipped);
    field.flag(root, "closedCleanly", session.closedCleanly);
    field.flag(root, "automatic", session.automatic);
    field.number(root, "mixTime", session.mixTime, 0, 20);
    field.number(root, "heardDeck", session.heardDeck, 0, 2);
    field.texts(root, "playlist", session.playlist);
    field.text(root, "folder", session.folder);
    field.texts(root, "listed", session.listedRows);
    field.number(root, "nextFileIndex", session.nextFileIndex, 0, kMaxEntries);
    // A missing or non-array "decks" reads as an empty array; at() past its end gives an undefined
    // value, which deck() notes as not an object and leaves at its default.
    const QJsonArray decks = root.value("decks").toArray();
    for (int deck = 0; deck < 2; ++deck)
        field.deck(decks.at(deck), deck + 1, session.decks[static_cast<std::size_t>(deck)]);
    // heardDeck is already 0..2 here; one that names a deck left without a file becomes 0.
    if (session.heardDeck > 0 &&
        session.decks[static_cast<std::size_t>(session.heardDeck - 1)].file.isEmpty())
        session.heardDeck = 0;
    return read;
}

// A missing file is told apart from one that fails to open by the code kNoFile and an empty text.
base::TResult<TSessionRead> loadFile(const QString& path) {
    using Result = base::TResult<TSessionRead>;
    QFile file(path);
    if (!file.exists())
        return Result::Failure(QString(), kNoFile);
    if (!file.open(QIODevice::ReadOnly))
        return Result::Failure(file.errorString());
    if (file.size() > kMaxFileBytes)
        return Result::Failure(QStringLiteral("file too large (%1 bytes)").arg(file.size()));
    // Reading one byte past the limit means a file that grew after the size test still reaches
    // decode too large and is refused there.
    return decode(file.read(kMaxFileBytes + 1));
}

} // namespace SessionCodec

QString standardSessionFile() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/tuval/session.json");
}

// Works on its own copy and returns it. A playlist entry's path is column 2 followed by column 0,
// so "titre.mp3;03:25;/musique/" is looked up as "/musique/titre.mp3". `vanished` lists playlist
// paths first, then deck files; an empty deck is not looked up.
TSessionPruned dropVanishedFiles(TSession session,
                                 const std::function<bool(const QString& path)>& exists) {
    TSessionPruned pruned;
    QStringList playlist;
    for (const QString& entry : std::as_const(session.playlist)) {
        const QString path = readColumn(entry, 2) + readColumn(entry, 0);
        if (exists(path))
            playlist.append(entry);
        else
            pruned.vanished.append(path);
    }
    session.playlist = playlist;
    for (std::size_t deck = 0; deck < session.decks.size(); ++deck) {
        TSessionDeck& saved = session.decks[deck];
        if (saved.file.isEmpty() || exists(saved.file))
            continue;
        pruned.vanished.append(saved.file);
        saved = {};
        if (session.heardDeck == static_cast<int>(deck) + 1)
            session.heardDeck = 0;
    }
    pruned.session = std::move(session);
    return pruned;
}

// Rows match by file name alone. Each fresh row is taken once, `placed` keeping a name repeated in
// the saved list from taking it twice; when `fresh` repeats a name the later row wins the map and
// the earlier one follows with the new files. Example: saved [a, b, c], savedNext 1, b gone, fresh
// [a, c, d] give [a, c, d] with nextFileIndex 1, c being the first saved row at or after 1 still
// there.
TListedRows arrangeListedRows(const QStringList& fresh, const QStringList& saved, int savedNext) {
    QHash<QString, int> freshRow; // file name → row of the fresh listing
    for (int row = 0; row < fresh.size(); ++row)
        freshRow.insert(readColumn(fresh[row], TFileList::FileNameColumn), row);
    std::vector<bool> placed(static_cast<std::size_t>(fresh.size()), false);
    TListedRows arranged;
    arranged.nextFileIndex = -1;
    for (int row = 0; row < saved.size(); ++row) {
        const auto at = freshRow.constFind(readColumn(saved[row], TFileList::FileNameColumn));
        if (at == freshRow.constEnd() || placed[static_cast<std::size_t>(*at)])
            continue;
        placed[static_cast<std::size_t>(*at)] = true;
        if (row >= savedNext && arranged.nextFileIndex < 0)
            arranged.nextFileIndex = static_cast<int>(arranged.rows.size());
        // The fresh row gives the duration and other columns; only a played or queued mark from
        // the saved row is written over it, and without one the fresh row's own marker stays.
        QString restored = fresh[*at];
        const QString mark = markOf(saved[row]);
        if (!mark.isEmpty())
            restored = writeColumn(restored, TFileList::MarkerColumn, mark);
        arranged.rows.append(restored);
    }
    // No saved row at or after savedNext survived: the next row is the one right after the
    // restored rows, the first new file if there is one.
    if (arranged.nextFileIndex < 0)
        arranged.nextFileIndex = static_cast<int>(arranged.rows.size());
    for (int row = 0; row < fresh.size(); ++row)
        if (!placed[static_cast<std::size_t>(row)])
            arranged.rows.append(fresh[row]);
    return arranged;
}

} // namespace library
