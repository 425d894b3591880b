/*
 * Tests `SessionCodec`, which writes a `TSession` as JSON and reads it back, along with the
 * session file location and the restore helpers `dropVanishedFiles`, `arrangeListedRows` and
 * `planResume`. A file with the wrong shape, format, version or size is refused with a reason. In
 * an accepted file, a bad single value is left at its default and named in `skipped`. The restore
 * helpers take a callback that says whether a path still exists.
 */
#include "library/Session.h"

#include "library/SessionResume.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace library;

namespace {

// Sets every field. Playlist entries are `name;duration;folder`, and listed rows are
// `mark;file;duration`. Deck positions are in milliseconds, and `heardDeck` counts decks from 1,
// with 0 meaning none.
TSession fullSession() {
    TSession session;
    session.playlist = {QStringLiteral("été;03:25;/musique/"),
                        QStringLiteral("b.mp3;04:00;/autre/")};
    session.folder = QStringLiteral("/musique/");
    session.listedRows = {QStringLiteral("*;a.mp3;03:10"), QStringLiteral("V;b.mp3;04:00"),
                          QStringLiteral(";c.mp3;02:00")};
    session.nextFileIndex = 1;
    session.automatic = true;
    session.mixTime = 11;
    session.decks[0] = {QStringLiteral("/musique/a.mp3"), 81'500, TSessionDeckState::Playing};
    session.decks[1] = {QStringLiteral("/musique/b.mp3"), 0, TSessionDeckState::Paused};
    session.heardDeck = 1;
    session.closedCleanly = false;
    return session;
}

// `bytes` is a copy, so `good` stays intact for the next case.
QByteArray replaced(QByteArray bytes, const char* from, const char* to) {
    return bytes.replace(from, to);
}

} // namespace

TEST(SessionCodec, EverythingSurvivesTheRoundTrip) {
    const TSession session = fullSession();
    const base::TResult<TSessionRead> read = SessionCodec::decode(SessionCodec::encode(session));
    ASSERT_TRUE(read) << read.Error().text.toStdString();
    EXPECT_EQ(read.Value().session, session);
    EXPECT_TRUE(read.Value().skipped.isEmpty()) << read.Value().skipped.join(", ").toStdString();

    // A default session with only `closedCleanly` set must also survive the round trip.
    TSession closed;
    closed.closedCleanly = true;
    EXPECT_EQ(SessionCodec::decode(SessionCodec::encode(closed)).Value().session, closed);
}

TEST(SessionCodec, FilesThatAreNoSessionAreRefusedWithAReason) {
    const QByteArray good = SessionCodec::encode(fullSession());
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"empty", QByteArray(), "damaged"},
        {"garbage", QByteArray("\x00\xff\x13garbage", 10), "damaged"},
        {"cut short", good.left(good.size() / 2), "damaged"},
        {"a list, not an object", "[1, 2]", "damaged"},
        {"another format", replaced(good, "Tuval session", "Tuval settings"), "not a session"},
        {"another version", replaced(good, "\"version\":1", "\"version\":2"), "version 2"},
        {"no version", replaced(good, "\"version\":1", "\"versio\":1"), "version -1"},
        {"too large", QByteArray(SessionCodec::kMaxFileBytes + 1, ' '), "too large"},
    };
    for (const Case& c : cases) {
        const base::TResult<TSessionRead> read = SessionCodec::decode(c.bytes);
        ASSERT_FALSE(read) << c.name;
        EXPECT_TRUE(read.Error().text.contains(QLatin1String(c.reason)))
            << c.name << ": " << read.Error().text.toStdString();
    }
}

TEST(SessionCodec, BadValuesInAnAcceptedFileAreLeftOutOneByOne) {
    // The file is accepted, but each value here is wrong in its own way. These are a string for a
    // flag, `mixTime` 500, a negative index and non-strings in the playlist. `folder` is a number,
    // and `listed` is a string instead of a list. One deck has a huge position and an unknown
    // state, and the other has an empty file.
    const QByteArray bytes = R"({"format": "Tuval session", "version": 1,
        "automatic": "yes", "mixTime": 500, "heardDeck": 2, "nextFileIndex": -3,
        "playlist": ["a.mp3;01:00;/m/", 12, null, "b.mp3;01:00;/m/"],
        "folder": 7, "listed": "not a list",
        "decks": [{"file": "/m/a.mp3", "position": 1e12, "state": "dancing"},
                  {"file": "", "position": 5, "state": "playing"}]})";
    const base::TResult<TSessionRead> read = SessionCodec::decode(bytes);
    ASSERT_TRUE(read) << read.Error().text.toStdString();
    const TSession& session = read.Value().session;
    const TSession defaults;
    EXPECT_EQ(session.automatic, defaults.automatic);
    EXPECT_EQ(session.mixTime, defaults.mixTime);
    EXPECT_EQ(session.nextFileIndex, 0);
    // Only the two string entries survive; the 12 and the null are the 2 skipped entries.
    EXPECT_EQ(session.playlist, QStringList({"a.mp3;01:00;/m/", "b.mp3;01:00;/m/"}));
    EXPECT_TRUE(session.folder.isEmpty());
    EXPECT_TRUE(session.listedRows.isEmpty());
    // A deck keeps its title when its position or state is bad; an empty title is no deck.
    EXPECT_EQ(session.decks[0].file, QStringLiteral("/m/a.mp3"));
    EXPECT_EQ(session.decks[0].position, 0u);
    EXPECT_EQ(session.decks[0].state, TSessionDeckState::Empty);
    EXPECT_EQ(session.decks[1], TSessionDeck{});
    // Deck 2 holds nothing, so it cannot be the one heard.
    EXPECT_EQ(session.heardDeck, 0);
    const QString skipped = read.Value().skipped.join(QStringLiteral(" | "));
    // Each bad value is named once in `skipped`.
    for (const char* key : {"automatic", "mixTime", "nextFileIndex", "playlist: 2 entries",
                            "folder", "listed", "deck 1"})
        EXPECT_TRUE(skipped.contains(QLatin1String(key))) << key << " in " << skipped.toStdString();
}

TEST(SessionCodec, OverlongTextsAndListsAreCut) {
    // Made as bytes: a list this long takes seconds to build entry by entry under the
    // sanitizers.
    const QByteArray longText(SessionCodec::kMaxText + 1, 'y');
    QByteArray entries;
    for (int i = 0; i < SessionCodec::kMaxEntries + 5; ++i)
        entries += i == 3 ? "\"" + longText + "\"," : QByteArray("\"t\",");
    // Drops the trailing comma left by the last entry.
    entries.chop(1);
    const QByteArray bytes = R"({"format": "Tuval session", "version": 1, "folder": ")" + longText +
                             R"(", "playlist": [)" + entries + "]}";
    const base::TResult<TSessionRead> read = SessionCodec::decode(bytes);
    ASSERT_TRUE(read);
    // An overlong folder is emptied, not shortened.
    EXPECT_TRUE(read.Value().session.folder.isEmpty());
    // The list is cut to `kMaxEntries`, and the cut is reported once.
    EXPECT_EQ(read.Value().session.playlist.size(), SessionCodec::kMaxEntries);
    EXPECT_EQ(read.Value().skipped.filter(QStringLiteral("playlist: 5 entries")).size(), 1);
    EXPECT_EQ(read.Value().skipped.filter(QStringLiteral("folder")).size(), 1);
}

TEST(SessionCodec, LoadFileTellsAMissingFileFromADamagedOne) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("session.json"));
    const base::TResult<TSessionRead> missing = SessionCodec::loadFile(path);
    ASSERT_FALSE(missing);
    // A missing file gets its own code with no text, while a damaged file gets another code and a
    // reason.
    EXPECT_EQ(missing.Error().code, SessionCodec::kNoFile);
    EXPECT_TRUE(missing.Error().text.isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"format\": \"Tuval sess");
    file.close();
    const base::TResult<TSessionRead> damaged = SessionCodec::loadFile(path);
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.Error().code, SessionCodec::kNoFile);
    EXPECT_FALSE(damaged.Error().text.isEmpty());
}

TEST(SessionPlace, FollowsXdgStateHome) {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    // An absolute `XDG_STATE_HOME` is used as the base, with `tuval/session.json` added to it.
    qputenv("XDG_STATE_HOME", "/var/state-here");
    EXPECT_EQ(standardSessionFile(), QStringLiteral("/var/state-here/tuval/session.json"));
    // A relative value is ignored and the default `~/.local/state` is used instead.
    qputenv("XDG_STATE_HOME", "relative/is/ignored");
    EXPECT_TRUE(standardSessionFile().endsWith(QStringLiteral("/.local/state/tuval/session.json")));
    qputenv("XDG_STATE_HOME", saved);
}

TEST(SessionRestore, VanishedFilesAreDroppedAndNamed) {
    const QSet<QString> present = {QStringLiteral("/autre/b.mp3"),
                                   QStringLiteral("/musique/b.mp3")};
    // A playlist entry's path is its folder followed by its name. `"été;03:25;/musique/"` gives
    // `/musique/été`, which is absent. Deck 1's `a.mp3` is absent too, so that deck is cleared,
    // and because it was the heard deck, `heardDeck` falls to 0. `vanished` lists the paths in the
    // order they were found.
    const TSessionPruned pruned = dropVanishedFiles(
        fullSession(), [&](const QString& path) { return present.contains(path); });
    EXPECT_EQ(pruned.session.playlist, QStringList({"b.mp3;04:00;/autre/"}));
    EXPECT_EQ(pruned.session.decks[0], TSessionDeck{});
    EXPECT_EQ(pruned.session.decks[1].file, QStringLiteral("/musique/b.mp3"));
    EXPECT_EQ(pruned.session.heardDeck, 0);
    EXPECT_EQ(pruned.vanished, QStringList({"/musique/été", "/musique/a.mp3"}));
    // The rest of the session is untouched.
    EXPECT_EQ(pruned.session.listedRows, fullSession().listedRows);
    EXPECT_TRUE(pruned.session.automatic);
}

TEST(SessionRestore, TheFileListComesBackInItsOrderWithItsMarks) {
    const QStringList fresh = {";a.mp3;01:00", "V;b.mp3;02:00", ";c.mp3;03:00", ";d.mp3;04:00",
                               ";e.mp3;05:00"};
    struct Case {
        const char* name;
        QStringList saved;
        int savedNext;
        QStringList rows;
        int next;
    };
    // Saved rows keep their order and marks, and their `next` index is kept. Saved rows missing
    // from `fresh` are dropped, and `fresh` files that were not saved are appended in fresh order.
    // A row saved twice is placed once, at its first place. In the fourth case, the index 1 that
    // pointed to `gone.mp3` now points to `c.mp3`.
    const std::vector<Case> cases = {
        {"nothing saved", {}, 0, fresh, 0},
        {"same folder, marks back",
         {"*;a.mp3;01:00", "*;b.mp3;02:00", "#;c.mp3;03:00", ";d.mp3;04:00", ";e.mp3;05:00"},
         2,
         {"*;a.mp3;01:00", "*;b.mp3;02:00", "#;c.mp3;03:00", ";d.mp3;04:00", ";e.mp3;05:00"},
         2},
        {"shuffled order kept, VBR marker from the fresh listing",
         {";d.mp3;04:00", "*;b.mp3;02:00", ";a.mp3;01:00", ";e.mp3;05:00", ";c.mp3;03:00"},
         2,
         {";d.mp3;04:00", "*;b.mp3;02:00", ";a.mp3;01:00", ";e.mp3;05:00", ";c.mp3;03:00"},
         2},
        {"the next row vanished: the one after it",
         {"*;a.mp3;01:00", "*;gone.mp3;09:00", ";c.mp3;03:00"},
         1,
         {"*;a.mp3;01:00", ";c.mp3;03:00", "V;b.mp3;02:00", ";d.mp3;04:00", ";e.mp3;05:00"},
         1},
        {"every row played: the new files come next",
         {"*;a.mp3;01:00", "*;c.mp3;03:00"},
         2,
         {"*;a.mp3;01:00", "*;c.mp3;03:00", "V;b.mp3;02:00", ";d.mp3;04:00", ";e.mp3;05:00"},
         2},
        {"a row saved twice is placed once",
         {";e.mp3;05:00", "*;e.mp3;05:00"},
         0,
         {";e.mp3;05:00", ";a.mp3;01:00", "V;b.mp3;02:00", ";c.mp3;03:00", ";d.mp3;04:00"},
         0},
    };
    for (const Case& c : cases) {
        const TListedRows arranged = arrangeListedRows(fresh, c.saved, c.savedNext);
        EXPECT_EQ(arranged.rows, c.rows) << c.name;
        EXPECT_EQ(arranged.nextFileIndex, c.next) << c.name;
    }
    // With no fresh files, nothing is left and the index is reset to 0.
    const TListedRows gone = arrangeListedRows({}, fresh, 3);
    EXPECT_TRUE(gone.rows.isEmpty());
    EXPECT_EQ(gone.nextFileIndex, 0);
}

TEST(SessionResume, TheHeardDeckPlaysOnOnlyAfterAnUncleanEndInAutomaticMode) {
    const auto all = [](const QString&) {
        return true;
    };
    struct Case {
        const char* name;
        bool closedCleanly;
        bool automatic;
        int heardDeck;
        TSessionDeckState heardState;
        bool heardFileThere;
        int playDeck;
    };
    // A deck resumes only after an unclean end in automatic mode, when the heard deck is set, was
    // playing and its file is still there. The warning is non-empty exactly when a deck plays.
    const std::vector<Case> cases = {
        {"crash in automatic mode", false, true, 1, TSessionDeckState::Playing, true, 1},
        {"crash, deck 2 heard", false, true, 2, TSessionDeckState::Playing, true, 2},
        {"crash in manual mode", false, false, 1, TSessionDeckState::Playing, true, 0},
        {"clean exit", true, true, 1, TSessionDeckState::Playing, true, 0},
        {"crash while paused", false, true, 1, TSessionDeckState::Paused, true, 0},
        {"crash, nothing heard", false, true, 0, TSessionDeckState::Playing, true, 0},
        {"crash, the title has vanished", false, true, 1, TSessionDeckState::Playing, false, 0},
    };
    for (const Case& c : cases) {
        TSession saved = fullSession();
        saved.closedCleanly = c.closedCleanly;
        saved.automatic = c.automatic;
        saved.heardDeck = c.heardDeck;
        if (c.heardDeck > 0)
            saved.decks[static_cast<std::size_t>(c.heardDeck - 1)].state = c.heardState;
        const QString heardFile = c.heardDeck > 0
                                      ? saved.decks[static_cast<std::size_t>(c.heardDeck - 1)].file
                                      : QString();
        const TResumePlan plan = planResume(
            saved, [&](const QString& path) { return c.heardFileThere || path != heardFile; });
        EXPECT_EQ(plan.playDeck, c.playDeck) << c.name;
        EXPECT_EQ(plan.warning.isEmpty(), c.playDeck == 0) << c.name;
        // Whatever starts, everything that is still there comes back.
        EXPECT_EQ(plan.session.playlist, saved.playlist) << c.name;
        EXPECT_EQ(plan.session.listedRows, saved.listedRows) << c.name;
    }
    TSession saved = fullSession();
    // 3'725'999 ms is 3725 s, shown as 62:05: minutes do not roll over into hours, and the 999 ms
    // are dropped.
    saved.decks[0].position = 3'725'999; // over an hour into a long mix
    EXPECT_EQ(planResume(saved, all).warning,
              QStringLiteral("Reprise après un arrêt imprévu : a.mp3 à 62:05 sur la piste 1"));
    EXPECT_EQ(resumePositionText(0), QStringLiteral("00:00"));
    // 81'500 ms is 81 s, shown as 01:21.
    EXPECT_EQ(resumePositionText(81'500), QStringLiteral("01:21"));
}
