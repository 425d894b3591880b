/*
 * Checks durable file replacement, where the bytes go to a temporary file that is then renamed
 * over the target. It also checks stale-temporary cleanup and one-generation backups.
 * TDurableWriter is tested too: it runs byte functions on another thread, folds submissions
 * together and reports each write through its written signal. Last, TSessionKeeper is checked as
 * it takes session snapshots and sends them through a writer on change and, while playing, on a
 * period. A single static QCoreApplication is made at the first SetUp because signals and timers
 * need an event loop. Every test works in its own temporary folder.
 */
#include "library/DurableFile.h"

#include "library/DurableWriter.h"
#include "library/SessionKeeper.h"
#include "support/EventLoopWait.h"
#include "support/FileSizeLimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace library;
using namespace std::chrono_literals;

namespace {

// A missing file reads as "<missing>" so that it never compares equal to an empty file.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList filesIn(const QString& folder) {
    // Hidden entries are included so that a dot-named temporary file would show up in the lists
    // compared.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The statics are built once per process and live until exit; argc and argv must outlast the
// application object, so they are static as well.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "test_durable_file";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

class DurableFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(m_folder.isValid());
    }
    QString file(const char* name = "session.json") const {
        return m_folder.filePath(QString::fromLatin1(name));
    }
    QTemporaryDir m_folder;
};

} // namespace

TEST_F(DurableFileTest, ReplacesTheFileAndLeavesNothingElseBehind) {
    // Neither "new" nor "folder" exists yet: the write must create them.
    const QString path = m_folder.filePath(QStringLiteral("new/folder/session.json"));
    EXPECT_TRUE(WriteFileDurably(path, "first"));
    EXPECT_EQ(contents(path), "first");
    EXPECT_EQ(QFileInfo(path).permissions() & QFile::WriteOwner, QFile::WriteOwner);
    // The file is made private before the next replacement, which must not come out readable by
    // others.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_TRUE(WriteFileDurably(path, "second, longer"));
    EXPECT_EQ(contents(path), "second, longer");
    EXPECT_EQ(QFileInfo(path).permissions() & QFile::ReadOther, QFile::Permissions());
    // Writing no bytes leaves an empty file, not a missing one.
    EXPECT_TRUE(WriteFileDurably(path, QByteArray()));
    EXPECT_EQ(contents(path), QByteArray());
    // No temporary file is left next to the target.
    EXPECT_EQ(filesIn(QFileInfo(path).absolutePath()), QStringList{"session.json"});
}

// The process dies between the write of the temporary file and the rename, as at a power
// cut: the old file is whole and the stray temporary file is cleared at the next start.
TEST_F(DurableFileTest, ACrashBeforeTheRenameLosesNothing) {
    const QString path = file();
    ASSERT_TRUE(WriteFileDurably(path, "the old night"));
    // The child writes with a hook that kills it between the write of the temporary file and the
    // rename. _exit is only reached if that hook does not end the process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static_cast<void>(WriteFileDurably(path, "the new night", {[] {
                                               std::raise(SIGKILL);
                                           }}));
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The parent checks that the child really died from SIGKILL and not from an ordinary exit.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(contents(path), "the old night");
    // Two files: the untouched target and the stray temporary file.
    EXPECT_EQ(filesIn(m_folder.path()).size(), 2);
    EXPECT_EQ(RemoveStaleTemporaries(path), 1);
    EXPECT_EQ(filesIn(m_folder.path()), QStringList{"session.json"});
    EXPECT_TRUE(WriteFileDurably(path, "the new night"));
    EXPECT_EQ(contents(path), "the new night");
}

TEST_F(DurableFileTest, AFailedWriteKeepsTheOldFile) {
    const QString path = file();
    ASSERT_TRUE(WriteFileDurably(path, "kept"));
    {
        // The limit lives only for this block, so writes over 4 bytes fail within it and the
        // checks after it can read freely.
        const support::FileSizeLimit limit(4); // as a full disk
        const base::TResult<> written = WriteFileDurably(path, "too long to fit");
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.Error().text.startsWith(QLatin1String("write")))
            << written.Error().text.toStdString();
    }
    EXPECT_EQ(contents(path), "kept");
    EXPECT_EQ(filesIn(m_folder.path()), QStringList{"session.json"});
    // A folder that cannot be made (a file is in the way).
    EXPECT_FALSE(WriteFileDurably(file("session.json/below"), "x"));
}

TEST_F(DurableFileTest, ABackupKeepsTheFileAsItWasBeforeTheReplacement) {
    const QString path = file("music.xml");
    const QString backup = file("music.xml.bak");
    // With no file to copy, the call succeeds and creates no backup.
    EXPECT_TRUE(KeepBackup(path, backup)); // nothing to keep
    EXPECT_FALSE(QFile::exists(backup));
    ASSERT_TRUE(WriteFileDurably(path, "index one"));
    EXPECT_TRUE(KeepBackup(path, backup));
    ASSERT_TRUE(WriteFileDurably(path, "index two"));
    EXPECT_EQ(contents(backup), "index one");
    EXPECT_TRUE(KeepBackup(path, backup));
    ASSERT_TRUE(WriteFileDurably(path, "index three"));
    // Each call copies the current file, so the backup only ever holds the file as it was before
    // the last replacement.
    EXPECT_EQ(contents(backup), "index two"); // one generation only
    EXPECT_EQ(filesIn(m_folder.path()), QStringList({"music.xml", "music.xml.bak"}));
}

TEST_F(DurableFileTest, TheWriterWritesTheLatestValueOffTheCallersThread) {
    const QString path = file();
    TDurableWriter writer;
    QSignalSpy written(&writer, &TDurableWriter::written);
    std::atomic<bool> onCallerThread{false};
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 1; i <= 200; ++i)
        writer.Submit(path, [i, caller, &onCallerThread] {
            if (std::this_thread::get_id() == caller)
                onCallerThread = true;
            return QByteArray::number(i);
        });
    // Flush waits up to ten seconds for every pending write to finish.
    ASSERT_TRUE(writer.Flush(10s));
    EXPECT_EQ(contents(path), "200");
    EXPECT_FALSE(onCallerThread);
    // Submissions made while one was being written are folded into one write.
    EXPECT_LT(writer.WriteCount(), 200);
    // The signals cross threads and arrive through the event loop, so the test waits until their
    // count matches the writes.
    ASSERT_TRUE(support::waitFor([&] { return written.size() == writer.WriteCount(); }));
    EXPECT_EQ(written.last().at(0).toString(), path);
    EXPECT_TRUE(written.last().at(1).toBool());
}

TEST_F(DurableFileTest, TheWriterReportsAFailureAndWritesTheOtherFiles) {
    TDurableWriter writer;
    QSignalSpy written(&writer, &TDurableWriter::written);
    // Writing "blocker" as a file makes the next submission fail, because its folder cannot be
    // made.
    writer.Submit(file("blocker"), [] { return QByteArray("a file"); });
    writer.Submit(file("blocker/below"), [] { return QByteArray("x"); });
    writer.Submit(file("settings"), [] { return QByteArray("s"); });
    ASSERT_TRUE(writer.Flush(10s));
    ASSERT_TRUE(support::waitFor([&] { return written.size() == 3; }));
    // The second signal belongs to the failed write: false status and a non-empty error text.
    EXPECT_EQ(written.at(1).at(0).toString(), file("blocker/below"));
    EXPECT_FALSE(written.at(1).at(1).toBool());
    EXPECT_FALSE(written.at(1).at(2).toString().isEmpty());
    EXPECT_EQ(contents(file("settings")), "s");
}

// A disk that no longer answers (a byte function that blocks stands in for it) never holds
// the writer's owner at close longer than its drain limit.
TEST_F(DurableFileTest, ClosingNeverWaitsLongerThanTheDrainLimitOnAStuckWrite) {
    // The flag is shared by value with the byte function, so it outlives this scope for the write
    // still running.
    auto release = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer timer;
    {
        // A drain limit of 100 ms: the destructor gives up waiting after that long.
        TDurableWriter writer(100ms);
        writer.Submit(file(), [release] {
            while (!*release)
                std::this_thread::sleep_for(5ms);
            return QByteArray("late");
        });
        timer.start();
    }
    EXPECT_LT(timer.elapsed(), 2000);
    *release = true;
    // The write left behind ends before the folder goes.
    EXPECT_TRUE(support::waitFor([&] { return QFile::exists(file()); }));
}

TEST_F(DurableFileTest, TheSessionFollowsChangesAtOnceAndPositionsWhilePlaying) {
    const QString path = file();
    TDurableWriter writer;
    int takes = 0;
    TSession live;
    // The snapshot function counts how often the keeper takes the session; the keeper writes
    // through the writer, with a 50 ms period.
    TSessionKeeper keeper(
        path,
        [&] {
            ++takes;
            return live;
        },
        writer, 50ms);
    // Decodes the file on disk, giving nullopt when it is missing or cannot be decoded.
    const auto saved = [&] {
        const base::TResult<TSessionRead> read = SessionCodec::decode(contents(path));
        return read ? std::optional<TSession>(read.Value().session) : std::nullopt;
    };

    // The changes of one action make one write, on the next turn of the event loop.
    live.playlist = QStringList{QStringLiteral("a.mp3;01:00;/m/")};
    keeper.Changed();
    live.automatic = true;
    keeper.Changed();
    // Nothing is taken inside the same turn; the two changes are folded into one snapshot.
    EXPECT_EQ(takes, 0);
    ASSERT_TRUE(support::waitFor([&] { return takes == 1; }));
    ASSERT_TRUE(writer.Flush(10s));
    ASSERT_TRUE(saved());
    EXPECT_EQ(*saved(), live);
    // A session saved while running is marked as not closed cleanly.
    EXPECT_FALSE(saved()->closedCleanly);

    // While a deck plays, the position is written every period.
    live.decks[0] = {QStringLiteral("/m/a.mp3"), 1000, TSessionDeckState::Playing};
    keeper.SetPlaying(true);
    // At a 50 ms period, several periodic snapshots follow while a deck plays.
    ASSERT_TRUE(support::waitFor([&] { return takes >= 4; }));
    live.decks[0].position = 2000;
    ASSERT_TRUE(support::waitFor([&] {
        // The periodic writes go through the writer, so each check flushes before reading.
        writer.Flush(10s);
        return saved() && saved()->decks[0].position == 2000;
    }));
    keeper.SetPlaying(false);
    const int stopped = takes;
    QTest::qWait(200);
    // After playing stops, no further snapshots are taken.
    EXPECT_EQ(takes, stopped);

    // A clean close is the last write.
    EXPECT_TRUE(keeper.Close(10s));
    ASSERT_TRUE(saved());
    EXPECT_TRUE(saved()->closedCleanly);
    keeper.Changed();
    keeper.SetPlaying(true);
    QTest::qWait(200);
    // Close takes one last snapshot; later changes and play state are ignored, so the file keeps
    // its clean-close mark.
    EXPECT_EQ(takes, stopped + 1);
    EXPECT_TRUE(saved()->closedCleanly);
}
