// The real program, started as a venue starts it (headless here: the offscreen platform and a
// fake sink in real time), killed with SIGKILL in the middle of a title in automatic mode and
// started again: the same title plays on from where it was, with the queue and the marks.
// Then SIGTERM ends it cleanly. Each run has its own config, state and runtime folders, and
// its own copy of the executable, so its journal (Log/ beside the executable) is its own.
//
// The first run is put into automatic mode with a title playing by the session file the test
// writes, as a run before it would have left it: nothing else starts music without a click.

#include "app/ObjectStorage.h"
#include "library/Session.h"
#include "library/SessionResume.h"
#include "support/Encoders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace {

using library::TSession;
using library::TSessionDeckState;

constexpr int kTitleSeconds = 120;
// Generous limits that only stop a hung test; they measure nothing.
constexpr int kLimitMs = 60'000;

bool waitFor(const std::function<bool()>& condition, int limitMs = kLimitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

QByteArray contents(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

class ResumeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* folder : {"bin/Log", "config", "state/tuval", "run", "home", "music"})
            ASSERT_TRUE(QDir().mkpath(at(folder)));
        ASSERT_TRUE(QFile::setPermissions(
            at("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // A hard link where the file system allows it, else a copy.
        const QString exe = at("bin/tuval");
        if (::link(TUVAL_EXE, exe.toLocal8Bit().constData()) != 0) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(TUVAL_EXE), exe));
        }
        for (const char* name : {"a", "b", "c"})
            ASSERT_TRUE(support::ffmpeg(
                "-f lavfi -i sine=frequency=440:duration=" + std::to_string(kTitleSeconds) +
                " -ac 1 -ar 8000 '" + music(name).toStdString() + "'"));
    }

    QString at(const char* relative) const {
        return m_root.filePath(QString::fromLatin1(relative));
    }
    QString music(const char* name) const {
        return at("music/") + QLatin1String(name) + QStringLiteral(".wav");
    }
    QString folder() const { return at("music") + QLatin1Char('/'); }
    QString sessionFile() const { return at("state/tuval/session.json"); }

    std::optional<TSession> session() const {
        const base::TResult<library::TSessionRead> read =
            library::SessionCodec::decode(contents(sessionFile()));
        return read ? std::optional<TSession>(read.Value().session) : std::nullopt;
    }
    QString journal() const {
        QString text;
        for (const QString& name : QDir(at("bin/Log")).entryList({"*.mjf"}, QDir::Files))
            text += QString::fromUtf8(contents(at("bin/Log/") + name));
        return text;
    }

    void start(QProcess& process) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", at("home"));
        environment.insert("XDG_CONFIG_HOME", at("config"));
        environment.insert("XDG_STATE_HOME", at("state"));
        environment.insert("XDG_RUNTIME_DIR", at("run"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(at("bin/tuval"), {});
        ASSERT_TRUE(process.waitForStarted());
    }

    // The evening a first run would have left: automatic mode, a.wav heard on deck 1 at 0:10,
    // b.wav cued on deck 2, c.wav queued, a.wav marked played in the folder's list.
    TSession evening() const {
        TSession saved;
        saved.playlist = QStringList{QStringLiteral("c.wav;02:00;") + folder()};
        saved.folder = folder();
        saved.listedRows =
            QStringList{QStringLiteral("*;a.wav;02:00"), QStringLiteral(";b.wav;02:00"),
                        QStringLiteral(";c.wav;02:00")};
        saved.nextFileIndex = 1;
        saved.automatic = true;
        saved.mixTime = 9;
        saved.heardDeck = 1;
        saved.decks[0] = {music("a"), 10'000, TSessionDeckState::Playing};
        saved.decks[1] = {music("b"), 0, TSessionDeckState::Paused};
        return saved;
    }

    QTemporaryDir m_root{QDir(QStringLiteral(TUVAL_TEST_WORK)).filePath("resume-XXXXXX")};
};

TEST_F(ResumeEndToEnd, AKilledPlayerPlaysOnWhereItWasAndATermEndsItCleanly) {
    QFile seed(sessionFile());
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write(library::SessionCodec::encode(evening()));
    seed.close();

    // The first run plays a.wav on; its position reaches the file while it plays.
    std::uint32_t killedAt = 0;
    {
        QProcess first;
        start(first);
        ASSERT_TRUE(waitFor([&] {
            const std::optional<TSession> saved = session();
            return saved && saved->decks[0].position >= 17'000;
        })) << "the first run's positions never reached the session file";
        ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
        ASSERT_TRUE(first.waitForFinished(kLimitMs));
        EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
        const std::optional<TSession> saved = session();
        ASSERT_TRUE(saved);
        EXPECT_FALSE(saved->closedCleanly);
        EXPECT_EQ(saved->decks[0].state, TSessionDeckState::Playing);
        killedAt = saved->decks[0].position;
    }

    // The second run: the same title on the same deck, from the saved position.
    QProcess second;
    QElapsedTimer sinceStart;
    sinceStart.start();
    start(second);
    const QString warning = QStringLiteral("[Warning] Reprise après un arrêt imprévu : a.wav à %1 "
                                           "sur la piste 1")
                                .arg(library::resumePositionText(killedAt));
    ASSERT_TRUE(waitFor([&] {
        const QString text = journal();
        const qsizetype at = text.lastIndexOf(warning);
        return at >= 0 && text.indexOf(QStringLiteral("Play Piste 1"), at) >= 0;
    })) << "no resume: "
        << journal().right(2000).toStdString();
    const qint64 toMusic = sinceStart.elapsed();
    std::cout << "[ figure ] start to music after SIGKILL: " << toMusic << " ms\n";

    // It plays on: the next positions written go on from the saved one, in real time.
    ASSERT_TRUE(waitFor([&] {
        const std::optional<TSession> saved = session();
        return saved && saved->decks[0].position > killedAt + 1000;
    }));
    const std::optional<TSession> resumed = session();
    const qint64 playedMs = sinceStart.elapsed();
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->decks[0].file, music("a"));
    EXPECT_EQ(resumed->decks[0].state, TSessionDeckState::Playing);
    EXPECT_LE(resumed->decks[0].position, killedAt + playedMs + 1000);
    EXPECT_EQ(resumed->heardDeck, 1);
    EXPECT_EQ(resumed->decks[1].file, music("b"));
    EXPECT_NE(resumed->decks[1].state, TSessionDeckState::Playing);
    // The queue and the marks are intact.
    const TSession before = evening();
    EXPECT_EQ(resumed->playlist, before.playlist);
    EXPECT_EQ(resumed->folder, before.folder);
    EXPECT_EQ(resumed->listedRows, before.listedRows);
    EXPECT_EQ(resumed->nextFileIndex, 1);
    EXPECT_TRUE(resumed->automatic);

    // SIGTERM while playing: the program ends by itself, cleanly, and what this run changed
    // (the mix time the session brought back) is in the settings.
    QElapsedTimer sinceTerm;
    sinceTerm.start();
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(kLimitMs));
    std::cout << "[ figure ] SIGTERM to exit: " << sinceTerm.elapsed() << " ms\n";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(
        journal().trimmed().endsWith(QStringLiteral("Processus terminé avec le code de sortie 0")))
        << journal().right(500).toStdString();
    const std::optional<TSession> closed = session();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->closedCleanly);
    EXPECT_EQ(closed->playlist, before.playlist);
    const auto entries =
        app::TObjectStorage::decode(contents(at("config/Brelt/Tuval/1.X/Data Tuval")));
    ASSERT_TRUE(entries);
    const auto mixTime =
        std::find_if(entries->begin(), entries->end(),
                     [](const app::TStoredEntry& entry) { return entry.component == "edTimeMix"; });
    ASSERT_NE(mixTime, entries->end());
    EXPECT_EQ(mixTime->value.toInt(), 9);
}

} // namespace
