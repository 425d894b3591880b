/*
 * Checks the command-line parser, the help and version texts, how opened arguments are sent to a
 * window, and where the data folders are chosen. The parser cases run through one parameterised
 * test. Each names its arguments, the expected action and the absolute paths, resolved against
 * /home/dj/Musique. OpenArguments drives FakeWindow, which records each call as a verb and a file
 * name and tracks which of two decks hold a title, while a lambda sorts journal lines by level.
 * TDataPlaces::choose gets made-up facts instead of the real environment, and the folder-making
 * and demo lookups run inside temporary directories.
 */
#include "app/CommandLine.h"

#include "app/DataPlaces.h"
#include "app/OpenArguments.h"
#include "library/MusicRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using app::TCommandLine;
using Action = app::TCommandLine::Action;

namespace {

// One parser case: a test name, the raw arguments, the action expected and the absolute paths
// expected, in order.
struct LineCase {
    const char* name;
    QStringList arguments;
    Action action;
    QStringList paths;
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, ReadsOptionsAndPaths) {
    const LineCase& c = GetParam();
    // The start folder is passed in, so relative arguments resolve the same way on any machine.
    const TCommandLine line = TCommandLine::parse(c.arguments, QStringLiteral("/home/dj/Musique"));
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.paths, c.paths);
    // The error text must be empty exactly when the action is not Error.
    EXPECT_EQ(line.error.isEmpty(), c.action != Action::Error);
}

// The suite names each instance after its name field, so those names must stay valid test
// identifiers with underscores and no spaces.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        LineCase{"nothing", {}, Action::Run, {}}, LineCase{"help", {"--help"}, Action::Help, {}},
        LineCase{"short_help_after_a_path", {"a.mp3", "-h"}, Action::Help, {}},
        LineCase{"version", {"--version"}, Action::Version, {}},
        LineCase{"short_version", {"-v"}, Action::Version, {}},
        LineCase{"unknown_option", {"a.mp3", "--shuffle"}, Action::Error, {}},
        // Relative paths are made absolute against the folder the program started in: the
        // running copy that receives them has its own.
        LineCase{"relative_and_absolute",
                 {"Soirée/01 - Aube.mp3", "/srv/son/fête.vpl", "../Jazz/"},
                 Action::Run,
                 {"/home/dj/Musique/Soirée/01 - Aube.mp3", "/srv/son/fête.vpl", "/home/dj/Jazz"}},
        LineCase{"dash_dash_ends_options",
                 {"--", "--help", "-v"},
                 Action::Run,
                 {"/home/dj/Musique/--help", "/home/dj/Musique/-v"}},
        LineCase{"empty_argument_skipped", {"", "b.wav"}, Action::Run, {"/home/dj/Musique/b.wav"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Given the program name, the help text must begin with a usage line that uses it. The version
// text must name the program with a major version of 1.
TEST(CommandLineTexts, HelpNamesTheOptionsAndVersionTheProgram) {
    const QString help = app::HelpText(QStringLiteral("tuval"));
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage : tuval ")));
    EXPECT_TRUE(help.contains(QStringLiteral("--help")));
    EXPECT_TRUE(help.contains(QStringLiteral("--version")));
    EXPECT_TRUE(app::VersionText().startsWith(QStringLiteral("Tuval 1.")));
}

// Records what the window was asked to do; decks hold a title once loaded.
class FakeWindow final : public app::IArgumentTarget {
public:
    // Each call the window received, as "verb filename", in order.
    std::vector<std::string> calls;
    // Indexed by deck - 1, since decks are numbered 1 and 2.
    bool held[2] = {false, false};
    // When set, LoadDeck records the call but leaves the deck free, as if the load failed.
    bool loadsFail = false;

    void ListFolder(const QString& folder) override { record("list", folder); }
    void OpenPlaylist(const QString& file) override { record("playlist", file); }
    bool DeckFree(int deck) const override { return !held[deck - 1]; }
    void LoadDeck(int deck, const QString& file) override {
        record("deck" + std::to_string(deck), file);
        held[deck - 1] = !loadsFail;
    }
    void QueueTitle(const QString& file) override { record("queue", file); }

private:
    // Only the file name is kept, so the expectations do not depend on the temporary folder's
    // path.
    void record(const std::string& what, const QString& path) {
        calls.push_back(what + " " + QFileInfo(path).fileName().toStdString());
    }
};

class OpenArgumentsTest : public ::testing::Test {
protected:
    // Creates the Jazz folder and five one-byte files. The playlist's upper-case extension checks
    // that playlists are recognised whatever the case.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("Jazz")));
        for (const char* name : {"a.mp3", "b.wav", "c.flac", "d.mp3", "Soirée.VPL"}) {
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QStringList paths(std::initializer_list<const char*> names) const {
        QStringList all;
        for (const char* name : names)
            all << path(name);
        return all;
    }
    // Routes each journal line into m_journal under its level, so tests can count information and
    // warning lines apart.
    void open(const QStringList& all) {
        app::OpenArguments(all, m_window,
                           [this](const std::string& text, player::JournalLevel level) {
                               m_journal[level].push_back(text);
                           });
    }

    QTemporaryDir m_dir;
    FakeWindow m_window;
    std::map<player::JournalLevel, std::vector<std::string>> m_journal;
};

// A path that does not exist is Missing whatever its extension, including a playlist extension.
TEST_F(OpenArgumentsTest, KindsFollowTheFileSystem) {
    EXPECT_EQ(app::ArgumentKind(path("Jazz")), app::TArgumentKind::Folder);
    EXPECT_EQ(app::ArgumentKind(path("Soirée.VPL")), app::TArgumentKind::Playlist);
    EXPECT_EQ(app::ArgumentKind(path("c.flac")), app::TArgumentKind::Title);
    EXPECT_EQ(app::ArgumentKind(path("absent.mp3")), app::TArgumentKind::Missing);
    EXPECT_EQ(app::ArgumentKind(path("absent.vpl")), app::TArgumentKind::Missing);
}

// Traced: a.mp3 fills deck 1, Jazz is listed, b.wav fills deck 2, c.flac finds both decks held and
// is queued, the playlist opens and d.mp3 is queued. That gives one Info line for each of the six
// arguments.
TEST_F(OpenArgumentsTest, TitlesFillTheFreeDecksInOrderThenQueue) {
    open(paths({"a.mp3", "Jazz", "b.wav", "c.flac", "Soirée.VPL", "d.mp3"}));
    const std::vector<std::string> expected = {"deck1 a.mp3",         "list Jazz",
                                               "deck2 b.wav",         "queue c.flac",
                                               "playlist Soirée.VPL", "queue d.mp3"};
    EXPECT_EQ(m_window.calls, expected);
    EXPECT_EQ(m_journal[player::JournalLevel::Info].size(), 6u);
    EXPECT_TRUE(m_journal[player::JournalLevel::Warning].empty());
}

// Deck 1 already holds a title, so the first title goes to deck 2 and the second is queued.
TEST_F(OpenArgumentsTest, ADeckThatHoldsATitleIsNeverReplaced) {
    m_window.held[0] = true;
    open(paths({"a.mp3", "b.wav"}));
    const std::vector<std::string> expected = {"deck2 a.mp3", "queue b.wav"};
    EXPECT_EQ(m_window.calls, expected);
}

// Each failed load leaves deck 1 free, so the next title tries deck 1 again, and deck 2 and the
// queue are never used.
TEST_F(OpenArgumentsTest, ATitleThatDidNotLoadLeavesTheDeckFreeForTheNext) {
    m_window.loadsFail = true;
    open(paths({"a.mp3", "b.wav"}));
    const std::vector<std::string> expected = {"deck1 a.mp3", "deck1 b.wav"};
    EXPECT_EQ(m_window.calls, expected);
}

// The missing path causes no window call, only one warning that names it, and the next argument
// still loads.
TEST_F(OpenArgumentsTest, AMissingPathIsAWarningAndTheRestGoesOn) {
    open(paths({"absent.mp3", "a.mp3"}));
    const std::vector<std::string> expected = {"deck1 a.mp3"};
    EXPECT_EQ(m_window.calls, expected);
    ASSERT_EQ(m_journal[player::JournalLevel::Warning].size(), 1u);
    EXPECT_NE(m_journal[player::JournalLevel::Warning][0].find("absent.mp3"), std::string::npos);
}

// The facts given to choose (whether the program folder is writable, whether the shared folder
// exists, the environment) and the folders expected back.
struct PlacesCase {
    const char* name;
    bool folderWritable;
    bool sharedFolderExists;
    std::map<std::string, QString> environment;
    bool installed;
    const char* journalFolder;
    const char* indexFolder;
};

class DataPlacesTest : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(DataPlacesTest, PortableCopiesKeepTheirFolderInstalledOnesUseTheUsersOwn) {
    const PlacesCase& c = GetParam();
    app::TDataPlaces::Facts facts;
    facts.executable = "/opt/son/bin/tuval";
    facts.folderWritable = c.folderWritable;
    facts.sharedFolderExists = c.sharedFolderExists;
    // Looks names up in the case's map and returns a null QString for any name the map lacks.
    facts.environment = [&c](const char* name) {
        const auto found = c.environment.find(name);
        return found == c.environment.end() ? QString() : found->second;
    };
    facts.home = QStringLiteral("/home/dj");
    const app::TDataPlaces places = app::TDataPlaces::choose(facts);
    EXPECT_EQ(places.installed, c.installed);
    EXPECT_EQ(places.journalFolder.string(), std::string(c.journalFolder));
    EXPECT_EQ(places.indexFolder.toStdString(), std::string(c.indexFolder));
}

// Taken together, the cases show that a non-writable program folder or an existing shared folder
// makes the copy count as installed. Only the writable folder without a shared folder keeps
// journal and index beside the executable.
INSTANTIATE_TEST_SUITE_P(
    Copies, DataPlacesTest,
    ::testing::Values(
        PlacesCase{"portable", true, false, {}, false, "/opt/son/bin/Log", "/opt/son/bin"},
        PlacesCase{"read_only_folder",
                   false,
                   false,
                   {},
                   true,
                   "/home/dj/.local/state/tuval",
                   "/home/dj/.local/share/tuval"},
        // Root can write /usr/bin: the installed layout beside it still says "installed".
        PlacesCase{"installed_layout_writable",
                   true,
                   true,
                   {{"XDG_STATE_HOME", "/var/dj/state/"}, {"XDG_DATA_HOME", "/var/dj/data"}},
                   true,
                   "/var/dj/state/tuval",
                   "/var/dj/data/tuval"},
        // Relative XDG folders are invalid and ignored.
        PlacesCase{"relative_xdg_ignored",
                   false,
                   true,
                   {{"XDG_STATE_HOME", "state"}, {"XDG_DATA_HOME", "data"}},
                   true,
                   "/home/dj/.local/state/tuval",
                   "/home/dj/.local/share/tuval"}),
    [](const auto& info) { return std::string(info.param.name); });

// A portable copy's makeFolders succeeds without creating its folders. An installed copy creates
// both.
TEST(DataPlaces, InstalledFoldersAreMadePortableOnesLeftAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    app::TDataPlaces portable{false, (dir.path() + "/bin/Log").toStdString(), dir.path() + "/bin"};
    EXPECT_TRUE(portable.makeFolders());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/bin"));

    app::TDataPlaces installed{true, (dir.path() + "/state/tuval").toStdString(),
                               dir.path() + "/data/tuval"};
    EXPECT_TRUE(installed.makeFolders());
    EXPECT_TRUE(QFileInfo(dir.path() + "/state/tuval").isDir());
    EXPECT_TRUE(QFileInfo(dir.path() + "/data/tuval").isDir());

    // A file where the state folder should be: the error names the folder not made.
    QFile blocker(dir.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    app::TDataPlaces blocked{true, (dir.path() + "/blocked/tuval").toStdString(),
                             dir.path() + "/data/tuval"};
    const base::TResult<> made = blocked.makeFolders();
    ASSERT_FALSE(made);
    EXPECT_EQ(made.Error().text, dir.path() + "/blocked/tuval");
}

// The shared folder is found as ../share/tuval beside the bin folder, and demo titles come from
// there until a demo folder appears beside the executable.
TEST(DataPlaces, DemoTitlesBesideTheProgramElseInTheSharedFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("usr/bin")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("usr/share/tuval/demo")));
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    EXPECT_EQ(library::sharedDataFolder(bin), root.filePath(QStringLiteral("usr/share/tuval")));
    EXPECT_EQ(library::demoFolder(bin), root.filePath(QStringLiteral("usr/share/tuval/demo")));
    // A build (or a portable copy) has its titles beside the executable.
    ASSERT_TRUE(root.mkpath(QStringLiteral("usr/bin/demo")));
    EXPECT_EQ(library::demoFolder(bin), root.filePath(QStringLiteral("usr/bin/demo")));
}

} // namespace
