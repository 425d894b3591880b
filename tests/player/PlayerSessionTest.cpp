// The night's session over the player with scripted decks: what a run leaves in the file is
// what the next start brings back, and whatever is wrong with the file is survived.

#include "player/PlayerSession.h"

#include "library/AudioPlaylist.h"
#include "library/DurableWriter.h"
#include "library/FileList.h"
#include "player/Player.h"
#include "support/EventLoopWait.h"
#include "support/SequencerRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using library::TSession;
using library::TSessionDeckState;
using player::JournalLevel;
using player::TDeckState;
using namespace std::chrono_literals;

const QString kFolder = QStringLiteral("/music/");

QString path(const char* name) {
    return kFolder + QLatin1String(name);
}

void ensureApplication() {
    static int argc = 1;
    static char name[] = "test_player_session";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

QByteArray contents(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool writeBytes(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// The world one run of the program sees: the files of the music folder, the session file in
// a temporary state folder. Runs made from it share both, as two starts of the program do.
struct World {
    QTemporaryDir state;
    std::set<QString> files{path("a.mp3"), path("b.mp3"), path("c.mp3"), path("d.mp3")};
    std::uint32_t durationMs = 240'000;

    QString sessionFile() const { return state.filePath(QStringLiteral("tuval/session.json")); }
    QStringList listed() const {
        QStringList rows;
        for (const QString& file : files)
            if (file.startsWith(kFolder))
                rows.append(QStringLiteral(";%1;04:00").arg(file.mid(kFolder.size())));
        return rows;
    }
};

// One run: the player over two scripted decks and the real lists, with its session.
class ProgramRun {
public:
    explicit ProgramRun(World& world)
        : m_world(world) {
        session = std::make_unique<player::TPlayerSession>(
            player::TSessionParts{player, playlist, files}, world.sessionFile(), writer,
            sessionServices());
    }

    World& m_world;
    std::int64_t now = 0;
    std::vector<support::JournalLine> journal;
    // A folder listing handed over when the test says (a slow share), not at once.
    bool deferListing = false;
    std::function<void()> pendingListing;
    std::map<QString, support::ManualTimer*> timers;
    library::TAudioPlaylist playlist;
    library::TFileList files;
    player::TListSources sources{playlist, files};
    library::TDurableWriter writer;

private:
    std::unique_ptr<support::ScriptedDeck> m_made1 = makeDeck();
    std::unique_ptr<support::ScriptedDeck> m_made2 = makeDeck();

public:
    support::ScriptedDeck& graph1 = *m_made1;
    support::ScriptedDeck& graph2 = *m_made2;
    player::TPlayer player{{std::move(m_made1), std::move(m_made2)}, sources, playerServices()};
    std::unique_ptr<player::TPlayerSession> session;

    support::ScriptedDeck& graph(int deck) { return deck == 1 ? graph1 : graph2; }

    // What the file holds once every write so far is on the disk.
    std::optional<TSession> saved() {
        // The keeper writes on the next turn of the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        writer.Flush(10s);
        const base::TResult<library::TSessionRead> read =
            library::SessionCodec::loadFile(m_world.sessionFile());
        return read ? std::optional<TSession>(read.Value().session) : std::nullopt;
    }
    // The position clock's tick after `seconds` more of playing.
    void play(int deck, std::uint32_t seconds) {
        graph(deck).position += seconds * 1000;
        player.PositionTick(deck, graph(deck).position, graph(deck).duration);
    }
    std::vector<std::string> linesAt(JournalLevel level) const {
        std::vector<std::string> out;
        for (const support::JournalLine& line : journal)
            if (line.level == level)
                out.push_back(line.text);
        return out;
    }
    std::vector<QString> seeks(int deck) {
        std::vector<QString> out;
        for (const QString& call : graph(deck).calls)
            if (call.startsWith(QStringLiteral("Seek ")) || call == QStringLiteral("Play"))
                out.push_back(call);
        return out;
    }

private:
    std::unique_ptr<support::ScriptedDeck> makeDeck() {
        return std::make_unique<support::ScriptedDeck>(
            now, [this](const QString& p) -> std::optional<support::ScriptedTitle> {
                if (!m_world.files.count(p))
                    return std::nullopt;
                return support::ScriptedTitle{m_world.durationMs};
            });
    }
    void processEvents() {
        while (!graph1.posted.empty() || !graph2.posted.empty()) {
            graph1.deliverPosted();
            graph2.deliverPosted();
        }
    }
    player::TPlayerServices playerServices() {
        player::TPlayerServices s;
        s.deck.journal = [this](const std::string& text, JournalLevel level) {
            journal.push_back({text, level, now});
        };
        s.deck.fileExists = [this](const QString& p) {
            return m_world.files.count(p) > 0;
        };
        s.deck.readTitle = [this](const QString& p) -> std::optional<player::TTitleInfo> {
            if (!m_world.files.count(p))
                return std::nullopt;
            player::TTitleInfo info;
            info.kind = player::TTitleInfo::Kind::Mpeg;
            info.durationMs = m_world.durationMs;
            return info;
        };
        s.deck.confirm = [](const QString&) {
            return true;
        };
        s.deck.alert = [](const QString&) {
        };
        s.deck.notice = [](const QString&) {
        };
        s.deck.processEvents = [this] {
            processEvents();
        };
        s.timers = [this](const QString& name, std::function<void()> onTimeout) {
            auto timer = std::make_unique<support::ManualTimer>(now, std::move(onTimeout));
            timers[name] = timer.get();
            return timer;
        };
        return s;
    }
    player::TSessionServices sessionServices() {
        player::TSessionServices s;
        s.journal = [this](const std::string& text, JournalLevel level) {
            journal.push_back({text, level, now});
        };
        s.exists = [this](const QString& p) {
            if (p == kFolder)
                return std::any_of(m_world.files.begin(), m_world.files.end(),
                                   [](const QString& f) { return f.startsWith(kFolder); });
            return m_world.files.count(p) > 0;
        };
        s.listFolder = [this](const QString& folder, const QObject*,
                              player::TSessionServices::TListed listed) {
            auto hand = [this, folder, listed = std::move(listed)] {
                listed(folder == kFolder ? m_world.listed() : QStringList());
            };
            if (deferListing)
                pendingListing = std::move(hand);
            else
                hand();
        };
        s.playingPeriod = 50ms;
        return s;
    }
};

// The evening as the operator left it: a queue, the folder with a played title, automatic
// mode, deck 1 heard at 1:21 into a.mp3, b.mp3 cued on deck 2.
void playAnEvening(ProgramRun& run) {
    run.session->Resume();
    run.playlist.AppendEntry(QStringLiteral("c.mp3"), QStringLiteral("04:00"), kFolder);
    run.playlist.AppendEntry(QStringLiteral("d.mp3"), QStringLiteral("04:00"), kFolder);
    run.files.SetCurrentFolder(kFolder);
    run.files.Assign(run.m_world.listed());
    run.files.MarkPlayed(0);
    run.files.SetNextFileIndex(1);
    run.player.SetMixTime(8);
    run.player.SetAutomatic(true);
    run.player.Load(1, path("a.mp3"));
    run.player.Play(1);
    run.player.Load(2, path("b.mp3"));
    run.play(1, 81);
}

class PlayerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(m_world.state.isValid());
    }
    World m_world;
};

// A crash (the run ends without its close): the next start has the queue, the folder and its
// marks back, both decks cued, and the deck that was heard playing on from its position.
TEST_F(PlayerSessionTest, AfterACrashTheHeardDeckPlaysOnWhereItWas) {
    {
        ProgramRun first(m_world);
        playAnEvening(first);
        // The position is written while the deck plays, with no other change.
        ASSERT_TRUE(support::waitFor([&] {
            const std::optional<TSession> saved = first.saved();
            return saved && saved->decks[0].position == 81'000;
        }));
        const std::optional<TSession> saved = first.saved();
        EXPECT_FALSE(saved->closedCleanly);
        EXPECT_EQ(saved->heardDeck, 1);
        EXPECT_EQ(saved->decks[0].state, TSessionDeckState::Playing);
        EXPECT_EQ(saved->decks[1].file, path("b.mp3"));
        EXPECT_EQ(saved->decks[1].state, TSessionDeckState::Paused);
    }
    ProgramRun second(m_world);
    const library::TResumePlan plan = second.session->Resume();
    EXPECT_EQ(plan.playDeck, 1);
    EXPECT_EQ(second.playlist.Rows(), (QStringList{"c.mp3;04:00;/music/", "d.mp3;04:00;/music/"}));
    EXPECT_EQ(second.files.CurrentFolder(), kFolder);
    EXPECT_EQ(second.files.Marker(0), library::TFileList::kPlayedMarker);
    EXPECT_EQ(second.files.NextFileIndex(), 1);
    EXPECT_TRUE(second.player.Automatic());
    EXPECT_EQ(second.player.MixTime(), 8);
    // Deck 1 sought before it plays; deck 2 cued at its start.
    EXPECT_EQ(second.seeks(1), (std::vector<QString>{"Seek 81000", "Play"}));
    EXPECT_TRUE(second.seeks(2).empty());
    EXPECT_EQ(second.player.State(1), TDeckState::Playing);
    EXPECT_EQ(second.player.Title(2)->path, path("b.mp3"));
    EXPECT_EQ(second.player.HeardDeck(), 1);
    EXPECT_EQ(second.player.LastPosition(1), 81'000u);
    EXPECT_EQ(second.linesAt(JournalLevel::Warning),
              (std::vector<std::string>{
                  "Reprise après un arrêt imprévu : a.mp3 à 01:21 sur la piste 1"}));
    // And the run goes on being kept.
    second.play(1, 10);
    ASSERT_TRUE(support::waitFor([&] {
        const std::optional<TSession> saved = second.saved();
        return saved && saved->decks[0].position == 91'000;
    }));
    // And the night goes on: near the end of a.mp3 the sequence fades into the cued b.mp3.
    std::vector<std::pair<int, int>> handOvers;
    QObject::connect(&second.player, &player::IPlayer::HandOverStarted,
                     [&](int from, int to, bool) { handOvers.emplace_back(from, to); });
    second.play(1, 240 - 91 - 5);
    EXPECT_EQ(handOvers, (std::vector<std::pair<int, int>>{{1, 2}}));
}

// Nothing starts by itself unless the end was unclean and the player was in automatic mode;
// everything else comes back all the same.
TEST_F(PlayerSessionTest, NothingPlaysAfterACleanExitOrInManualMode) {
    const struct {
        const char* name;
        bool close;
        bool automatic;
    } cases[] = {
        {"clean exit, automatic", true, true},
        {"clean exit, manual", true, false},
        {"crash, manual", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_world.sessionFile());
        {
            ProgramRun first(m_world);
            playAnEvening(first);
            first.player.SetAutomatic(c.automatic);
            if (c.close)
                EXPECT_TRUE(first.session->Close(10s));
            else
                ASSERT_TRUE(support::waitFor([&] {
                    const std::optional<TSession> saved = first.saved();
                    return saved && saved->decks[0].position == 81'000 &&
                           saved->automatic == c.automatic;
                }));
        }
        ProgramRun second(m_world);
        EXPECT_EQ(second.session->Resume().playDeck, 0);
        EXPECT_EQ(second.playlist.Count(), 2);
        EXPECT_EQ(second.files.Marker(0), library::TFileList::kPlayedMarker);
        EXPECT_EQ(second.player.Automatic(), c.automatic);
        // Cued where it was, not playing.
        EXPECT_EQ(second.seeks(1), (std::vector<QString>{"Seek 81000"}));
        EXPECT_NE(second.player.State(1), TDeckState::Playing);
        EXPECT_NE(second.player.State(2), TDeckState::Playing);
        EXPECT_EQ(second.player.HeardDeck(), 0);
        EXPECT_TRUE(second.linesAt(JournalLevel::Warning).empty());
    }
}

// A file that is no session, or one past the size limit: a start with nothing restored, an
// Error line, a copy of the file kept, and a good session written over it.
TEST_F(PlayerSessionTest, AFileThatIsNoSessionGivesAnEmptyStartAndAnErrorLine) {
    TSession other;
    other.playlist = QStringList{QStringLiteral("c.mp3;04:00;/music/")};
    const QByteArray good = library::SessionCodec::encode(other);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* why;
    } cases[] = {
        {"damaged", good.left(good.size() / 2), "damaged file"},
        {"foreign", QByteArray(good).replace("Tuval session", "Other session"),
         "not a session file"},
        {"another version", QByteArray(good).replace("\"version\":1", "\"version\":7"),
         "version 7, not 1"},
        {"binary", QByteArray("\x00\xff\xfe garbage", 12), "damaged file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(m_world.state.filePath(QStringLiteral("tuval"))));
        ASSERT_TRUE(writeBytes(m_world.sessionFile(), c.bytes));
        ProgramRun run(m_world);
        run.session->Resume();
        EXPECT_EQ(run.playlist.Count(), 0);
        EXPECT_EQ(run.graph1.renders + run.graph2.renders, 0);
        const std::vector<std::string> errors = run.linesAt(JournalLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Session illisible, rien n'est repris : ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.why), std::string::npos) << errors[0];
        EXPECT_EQ(contents(m_world.sessionFile() + QStringLiteral(".illisible")), c.bytes);
        const std::optional<TSession> saved = run.saved();
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->playlist.isEmpty());
    }

    // Past the size limit: refused unread (a sparse file).
    QFile large(m_world.sessionFile());
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(library::SessionCodec::kMaxFileBytes + 1));
    large.close();
    ProgramRun run(m_world);
    run.session->Resume();
    const std::vector<std::string> errors = run.linesAt(JournalLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("file too large"), std::string::npos) << errors[0];
}

// Titles and a folder gone since (a disk not mounted), values out of range: what is still
// there comes back, the rest is journalled, and nothing plays a title that is not there.
TEST_F(PlayerSessionTest, WhatHasVanishedIsSkippedAndNamed) {
    {
        ProgramRun first(m_world);
        playAnEvening(first);
        ASSERT_TRUE(support::waitFor([&] {
            const std::optional<TSession> saved = first.saved();
            return saved && saved->decks[0].position == 81'000;
        }));
    }
    // a.mp3 (deck 1, heard) and c.mp3 (first in the queue) are gone.
    m_world.files.erase(path("a.mp3"));
    m_world.files.erase(path("c.mp3"));
    {
        ProgramRun second(m_world);
        EXPECT_EQ(second.session->Resume().playDeck, 0);
        EXPECT_EQ(second.playlist.Rows(), QStringList{"d.mp3;04:00;/music/"});
        EXPECT_FALSE(second.player.Title(1));
        EXPECT_EQ(second.player.Title(2)->path, path("b.mp3"));
        EXPECT_EQ(second.files.Count(), 2); // the folder listed afresh
        EXPECT_EQ(second.linesAt(JournalLevel::Warning),
                  (std::vector<std::string>{"Session : titre disparu : /music/c.mp3",
                                            "Session : titre disparu : /music/a.mp3"}));
        EXPECT_EQ(second.graph1.renders + second.graph1.renderFailures, 0);
    }

    // The whole folder gone: the list stays as the start made it, and says why.
    m_world.files.clear();
    ProgramRun third(m_world);
    third.session->Resume();
    EXPECT_EQ(third.files.Count(), 0);
    const std::vector<std::string> warnings = third.linesAt(JournalLevel::Warning);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Session : dossier disparu : /music/"),
              warnings.end());
}

// The folder comes back at once as it was saved, so the sequence goes on from its cursor; the
// listing behind it brings the folder's files as they are now, keeping the order and the marks
// the list has by then. A folder the operator listed meanwhile is left alone.
TEST_F(PlayerSessionTest, TheFolderComesBackAtOnceAndIsListedAgainBehindIt) {
    {
        ProgramRun first(m_world);
        playAnEvening(first);
        ASSERT_TRUE(support::waitFor([&] {
            const std::optional<TSession> saved = first.saved();
            return saved && saved->decks[0].position == 81'000;
        }));
    }
    m_world.files.erase(path("c.mp3"));
    m_world.files.insert(path("e.mp3"));
    {
        ProgramRun second(m_world);
        second.deferListing = true;
        second.session->Resume();
        EXPECT_EQ(second.files.Rows(),
                  (QStringList{"*;a.mp3;04:00", ";b.mp3;04:00", ";c.mp3;04:00", ";d.mp3;04:00"}));
        EXPECT_EQ(second.files.NextFileIndex(), 1);
        second.files.MarkPlayed(1); // b.mp3 played before the listing came
        second.files.SetNextFileIndex(2);
        ASSERT_TRUE(second.pendingListing);
        second.pendingListing();
        EXPECT_EQ(second.files.Rows(),
                  (QStringList{"*;a.mp3;04:00", "*;b.mp3;04:00", ";d.mp3;04:00", ";e.mp3;04:00"}));
        EXPECT_EQ(second.files.NextFileIndex(), 2);
    }
    ProgramRun third(m_world);
    third.deferListing = true;
    third.session->Resume();
    third.files.SetCurrentFolder(QStringLiteral("/autre/"));
    third.files.Assign({});
    third.pendingListing();
    EXPECT_EQ(third.files.Count(), 0);
}

TEST_F(PlayerSessionTest, ValuesOutOfRangeAreLeftOutAndTheRestComesBack) {
    TSession saved;
    saved.playlist = QStringList{QStringLiteral("c.mp3;04:00;/music/")};
    saved.decks[1] = {path("b.mp3"), 5000, TSessionDeckState::Paused};
    QByteArray bytes = library::SessionCodec::encode(saved);
    bytes.replace("\"mixTime\":6", "\"mixTime\":99")
        .replace("\"automatic\":false", "\"automatic\":\"yes\"");
    ASSERT_TRUE(QDir().mkpath(m_world.state.filePath(QStringLiteral("tuval"))));
    ASSERT_TRUE(writeBytes(m_world.sessionFile(), bytes));
    ProgramRun run(m_world);
    run.session->Resume();
    EXPECT_EQ(run.playlist.Count(), 1);
    EXPECT_EQ(run.player.MixTime(), player::TPlayer::kDefaultMixTime);
    EXPECT_FALSE(run.player.Automatic());
    EXPECT_EQ(run.seeks(2), (std::vector<QString>{"Seek 5000"}));
    const std::vector<std::string> warnings = run.linesAt(JournalLevel::Warning);
    ASSERT_EQ(warnings.size(), 2u);
    for (const std::string& line : warnings)
        EXPECT_EQ(line.rfind("Session : partie ignorée : ", 0), 0u) << line;
    EXPECT_TRUE(run.linesAt(JournalLevel::Error).empty());
}

} // namespace
