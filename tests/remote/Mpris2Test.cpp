// The MPRIS2 adaptor on a real session bus (the test runs under dbus-run-session), read and
// driven by a client on its own connection, as a desktop or playerctl would.
#include "remote/Mpris2.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using remote::TPlayback;
using remote::TRemoteTitle;

namespace {

// The well-known name the adaptor asks for first; when another connection already holds it, the
// adaptor takes the instance name checked in the last test instead.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.tuval");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Two decks as far as a remote can tell, with a log of what it was asked to do.
class FakePlayer final : public remote::IRemotePlayer {
public:
    // What HeardTitle hands the adaptor; the tests fill it with two numbers, a file path, a title,
    // an artist (possibly empty) and a length in milliseconds, and the numbers end up in the track
    // id.
    TRemoteTitle heard;
    TPlayback playback = TPlayback::Stopped;
    std::int64_t positionMs = 0;
    double volume = 1.0;
    // Gates both CanGoNext and whether a Next call reaches Mix, as the transport test checks
    // before and after setting it.
    bool canMix = false;
    // Every request the adaptor forwards, in order; the transport test compares the whole list, so
    // any extra or missing call shows up.
    QStringList actions;

    TRemoteTitle HeardTitle() const override { return heard; }
    TPlayback Playback() const override { return playback; }
    std::int64_t PositionMs() const override { return positionMs; }
    double Volume() const override { return volume; }
    bool CanMix() const override { return canMix; }
    void Play() override { act(QStringLiteral("play"), TPlayback::Playing); }
    void Pause() override { act(QStringLiteral("pause"), TPlayback::Paused); }
    void Stop() override { act(QStringLiteral("stop"), TPlayback::Stopped); }
    // The value is formatted with arg(double), so a clamped 1.0 is logged as "volume 1"; emitting
    // volumeChanged lets the adaptor announce the new Volume.
    void SetVolume(double value) override {
        actions << QStringLiteral("volume %1").arg(value);
        volume = value;
        emit volumeChanged();
    }
    // Logs only: playback is not changed and no signal is emitted, so a Next leaves PlaybackStatus
    // as it was.
    void Mix() override { actions << QStringLiteral("mix"); }

private:
    // Updates the state before emitting, so the adaptor reads the new status when it reacts;
    // PlayPause depends on that state to choose Play or Pause.
    void act(const QString& what, TPlayback now) {
        actions << what;
        playback = now;
        emit playbackChanged();
    }
};

// Collects the PropertiesChanged signals of the player interface.
class ChangeLog : public QObject {
    Q_OBJECT
public:
    // One map per PropertiesChanged signal, holding only the properties that signal carried.
    QList<QVariantMap> changes;

public slots:
    // The invalidated-properties list is ignored, and signals for any other interface are dropped
    // so that only player changes are counted.
    void changed(const QString& interface, const QVariantMap& properties, const QStringList&) {
        if (interface == kPlayer)
            changes << properties;
    }
};

} // namespace

class Mpris2Test : public QObject {
    Q_OBJECT

private:
    // The client: another connection to the same bus, never the adaptor's own.
    QDBusConnection client() const { return QDBusConnection::sessionBus(); }

    // Calls while the event loop runs, so the adaptor in this thread can answer.
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& arguments = {}, const QString& service = kService) {
        // The object path is always kPath; only the service varies, so the same helper reaches the
        // adaptor under its fallback name.
        QDBusMessage message = QDBusMessage::createMethodCall(service, kPath, interface, method);
        message.setArguments(arguments);
        // The 5000 ms timeout turns a missing or silent adaptor into an error reply rather than a
        // hang.
        return client().call(message, QDBus::BlockWithGui, 5000);
    }
    QVariant property(const QString& interface, const QString& name,
                      const QString& service = kService) {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name}, service);
        // An error reply, a timeout or an empty answer yields an invalid QVariant, so toBool gives
        // false and toString gives an empty string, and the comparison fails instead of crashing.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // Properties.Get returns its value wrapped in a D-Bus variant, which is unwrapped here.
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    QVariantMap metadata() {
        // Metadata is an a{sv} dictionary that may arrive as a QDBusArgument; qdbus_cast turns
        // either form into a QVariantMap.
        return qdbus_cast<QVariantMap>(property(kPlayer, QStringLiteral("Metadata")));
    }

    // Without a counter no raise callback is set; rootTellsWhoPlays passes one and expects
    // CanRaise to be true.
    std::unique_ptr<remote::TMpris2> publish(FakePlayer& player, int* raised = nullptr) {
        remote::TMprisOptions options;
        options.identity = QStringLiteral("Brelt Tuval");
        options.desktopEntry = QStringLiteral("org.brelt.tuval");
        if (raised)
            options.raise = [raised] {
                // Counts each Raise that reaches the callback.
                ++*raised;
            };
        auto mpris = std::make_unique<remote::TMpris2>(player, options);
        // The spy is created before Start, so a published signal emitted during Start is not lost.
        QSignalSpy published(mpris.get(), &remote::TMpris2::published);
        mpris->Start();
        // qFatal ends the whole run, since every later bus test depends on the adaptor being
        // published.
        if (!published.wait(10000))
            qFatal("not published on the session bus");
        return mpris;
    }

    // The environment variable selects the no-bus run; each test skips itself in the mode it does
    // not belong to.
    static bool expectNoBus() { return qEnvironmentVariableIsSet("TUVAL_EXPECT_NO_BUS"); }

private slots:
    // The previous test's adaptor lets its name go once the bus has seen its connection close.
    void init() {
        // QTRY_VERIFY keeps the event loop running and polls until the bus reports the name as
        // free, or fails after its default timeout.
        if (!expectNoBus())
            QTRY_VERIFY(!client().interface()->isServiceRegistered(kService).value());
    }

    void texts() {
        QCOMPARE(remote::PlaybackStatusText(TPlayback::Playing), QStringLiteral("Playing"));
        QCOMPARE(remote::PlaybackStatusText(TPlayback::Paused), QStringLiteral("Paused"));
        QCOMPARE(remote::PlaybackStatusText(TPlayback::Stopped), QStringLiteral("Stopped"));
        // Out-of-range volumes are clamped: 1.5 becomes 1.0, -0.1 becomes 0.0, and NaN becomes
        // 0.0.
        QCOMPARE(remote::ClampedVolume(1.5), 1.0);
        QCOMPARE(remote::ClampedVolume(-0.1), 0.0);
        QCOMPARE(remote::ClampedVolume(std::nan("")), 0.0);
    }

    // Without a session bus nothing is published and the reason is given; nothing waits.
    void withoutSessionBusNothingIsPublished() {
        if (!expectNoBus())
            QSKIP("runs in the test without a session bus");
        FakePlayer player;
        remote::TMpris2 mpris(player, {});
        QSignalSpy unavailable(&mpris, &remote::TMpris2::unavailable);
        QElapsedTimer started;
        started.start();
        mpris.Start();
        // Start must return at once; the missing bus is reported afterwards through the
        // unavailable signal.
        QVERIFY(started.elapsed() < 1000);
        QVERIFY(unavailable.wait(10000));
        // The first argument of the first emission is the reason, and it must not be empty.
        QVERIFY(!unavailable.first().first().toString().isEmpty());
        QVERIFY(!mpris.Published());
        player.heard = {1, 1, QStringLiteral("/a.mp3"), QStringLiteral("A"), {}, 1000};
        emit player.titleChanged(); // nothing to tell, nothing breaks
    }

    void rootTellsWhoPlays() {
        if (expectNoBus())
            QSKIP("needs a session bus");
        FakePlayer player;
        int raised = 0;
        const auto mpris = publish(player, &raised);
        // With the name free, the adaptor owns kService itself.
        QCOMPARE(mpris->OwnedName(), kService);
        QCOMPARE(property(kRoot, QStringLiteral("Identity")).toString(),
                 QStringLiteral("Brelt Tuval"));
        QCOMPARE(property(kRoot, QStringLiteral("DesktopEntry")).toString(),
                 QStringLiteral("org.brelt.tuval"));
        QCOMPARE(property(kRoot, QStringLiteral("CanRaise")).toBool(), true);
        QCOMPARE(property(kRoot, QStringLiteral("CanQuit")).toBool(), false);
        QCOMPARE(property(kRoot, QStringLiteral("HasTrackList")).toBool(), false);
        call(kRoot, QStringLiteral("Raise"));
        // The call blocks until the reply arrives, so the callback has already run by the time it
        // returns.
        QCOMPARE(raised, 1);
    }

    void metadataOfTheHeardTitle() {
        if (expectNoBus())
            QSKIP("needs a session bus");
        FakePlayer player;
        const auto mpris = publish(player);
        // Before any title is heard the track id is the NoTrack path and CanPlay is false.
        QCOMPARE(metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                 QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        QCOMPARE(property(kPlayer, QStringLiteral("CanPlay")).toBool(), false);

        player.heard = {2,
                        7,
                        QStringLiteral("/srv/son/Soirée d'été/01 - Aube.mp3"),
                        QStringLiteral("Aube"),
                        QStringLiteral("Tuval Démo"),
                        30'512};
        player.positionMs = 12'345;
        player.volume = 0.5;
        const QVariantMap m = metadata();
        // Worked example: the heard numbers 2 and 7 become deck2 and load7 in the track id.
        QCOMPARE(m.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                 QStringLiteral("/org/brelt/tuval/deck2/load7"));
        QCOMPARE(m.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Aube"));
        QCOMPARE(m.value(QStringLiteral("xesam:artist")).toStringList(),
                 QStringList{QStringLiteral("Tuval Démo")});
        // The length is sent in microseconds: 30'512 ms times 1000 gives 30'512'000.
        QCOMPARE(m.value(QStringLiteral("mpris:length")).toLongLong(), 30'512'000LL);
        QCOMPARE(m.value(QStringLiteral("xesam:url")).toString(),
                 QStringLiteral("file:///srv/son/Soir%C3%A9e%20d'%C3%A9t%C3%A9/01%20-%20Aube.mp3"));
        // No signal was emitted after these fields changed, so Get must read the player's current
        // values; 12'345 ms is reported as 12'345'000 µs.
        QCOMPARE(property(kPlayer, QStringLiteral("Position")).toLongLong(), 12'345'000LL);
        QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), 0.5);
        QCOMPARE(property(kPlayer, QStringLiteral("CanPlay")).toBool(), true);
        QCOMPARE(property(kPlayer, QStringLiteral("CanSeek")).toBool(), false);
        QCOMPARE(property(kPlayer, QStringLiteral("CanControl")).toBool(), true);
    }

    void transportActsOnTheHeardDeck() {
        if (expectNoBus())
            QSKIP("needs a session bus");
        FakePlayer player;
        player.heard = {1, 1, QStringLiteral("/a.mp3"), QStringLiteral("A"), {}, 1000};
        player.playback = TPlayback::Paused;
        const auto mpris = publish(player);
        // From Paused, PlayPause calls Play; the second PlayPause, now from Playing, calls Pause.
        call(kPlayer, QStringLiteral("PlayPause"));
        QCOMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Playing"));
        call(kPlayer, QStringLiteral("PlayPause"));
        QCOMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Paused"));
        call(kPlayer, QStringLiteral("Play"));
        call(kPlayer, QStringLiteral("Pause"));
        call(kPlayer, QStringLiteral("Stop"));
        QCOMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Stopped"));
        // Next mixes only when the mix button would.
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), false);
        // With canMix false this Next adds nothing to the log; only the Next after canMix is set
        // produces "mix".
        call(kPlayer, QStringLiteral("Next"));
        player.canMix = true;
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), true);
        call(kPlayer, QStringLiteral("Next"));
        // Volume written by the remote, clamped.
        const QDBusMessage set =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                 {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(1.7))});
        // Set returns a normal reply, and the 1.7 reaches SetVolume clamped to 1, which is logged
        // as "volume 1".
        QCOMPARE(set.type(), QDBusMessage::ReplyMessage);
        // Previous, Seek and SetPosition do nothing.
        call(kPlayer, QStringLiteral("Previous"));
        // The offset is in microseconds (5 seconds); neither Previous nor Seek adds anything to
        // the log.
        call(kPlayer, QStringLiteral("Seek"), {qlonglong(5'000'000)});
        QCOMPARE(player.actions,
                 (QStringList{"play", "pause", "play", "pause", "stop", "mix", "volume 1"}));
    }

    // PropertiesChanged carries what changed, and only that; nothing when nothing did.
    void changesAreSignalled() {
        if (expectNoBus())
            QSKIP("needs a session bus");
        FakePlayer player;
        const auto mpris = publish(player);
        ChangeLog log;
        // Subscribes on the client's connection to signals sent by the adaptor's name on its
        // object path.
        QVERIFY(client().connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"), &log,
                                 SLOT(changed(QString, QVariantMap, QStringList))));
        // The first call makes sure the match rule is in place before anything is sent.
        property(kPlayer, QStringLiteral("PlaybackStatus"));

        // A new title with canMix true changes Metadata, CanPlay, CanPause and CanGoNext, and the
        // test expects all four in a single signal.
        player.heard = {1,   1, QStringLiteral("/a.mp3"), QStringLiteral("A"), QStringLiteral("B"),
                        1000};
        player.canMix = true;
        emit player.titleChanged();
        // Signals arrive asynchronously, so QTRY_COMPARE keeps the event loop running until the
        // count is reached.
        QTRY_COMPARE(log.changes.size(), 1);
        // The keys are compared as a set, so the order of the properties in the signal does not
        // matter.
        QCOMPARE(QSet<QString>(log.changes[0].keyBegin(), log.changes[0].keyEnd()),
                 (QSet<QString>{"Metadata", "CanPlay", "CanPause", "CanGoNext"}));
        const QVariantMap m = qdbus_cast<QVariantMap>(log.changes[0].value("Metadata"));
        QCOMPARE(m.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("A"));

        player.playback = TPlayback::Playing;
        emit player.playbackChanged();
        QTRY_COMPARE(log.changes.size(), 2);
        // The new status arrives on its own, without repeating properties that did not change.
        QCOMPARE(log.changes[1].keys(), QStringList{"PlaybackStatus"});
        QCOMPARE(log.changes[1].value("PlaybackStatus").toString(), QStringLiteral("Playing"));

        emit player.playbackChanged(); // nothing changed
        player.volume = 0.25;
        emit player.volumeChanged();
        // The count reaches 3 with a Volume-only map, so the repeated playbackChanged sent no
        // signal in between.
        QTRY_COMPARE(log.changes.size(), 3);
        QCOMPARE(log.changes[2].keys(), QStringList{"Volume"});
    }

    // A second publisher (another program under the same name) takes a name of its own.
    void aTakenNameGivesWayToAnInstanceName() {
        if (expectNoBus())
            QSKIP("needs a session bus");
        // The client takes the name first, so the adaptor has to fall back to a name of its own.
        QVERIFY(client().registerService(kService));
        FakePlayer player;
        const auto mpris = publish(player);
        // The fallback name is kService plus ".instance" plus the process id; the adaptor runs in
        // this test process, so the test's own pid matches.
        QCOMPARE(mpris->OwnedName(), kService + QStringLiteral(".instance") +
                                         QString::number(QCoreApplication::applicationPid()));
        // The root interface also answers under the fallback name.
        QCOMPARE(property(kRoot, QStringLiteral("Identity"), mpris->OwnedName()).toString(),
                 QStringLiteral("Brelt Tuval"));
        // Releasing the name lets the next test's init see kService free again.
        QVERIFY(client().unregisterService(kService));
    }
};

// QTEST_GUILESS_MAIN uses a QCoreApplication, which gives the event loop that the D-Bus calls and
// QTRY macros rely on, with no GUI.
QTEST_GUILESS_MAIN(Mpris2Test)
#include "Mpris2Test.moc"
