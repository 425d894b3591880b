/*
 * Publishes the player on the session bus in asynchronous steps: Start connects on a worker
 * thread, connected registers the adaptors, and requestName asks for the bus name, falling back
 * once to a per-process name. After that, playerChanged compares WatchedProperties with what was
 * last sent and signals only the differences. TMprisRoot and TMprisPlayer are adaptors parented to
 * TMpris2 that answer bus calls by reading or steering IRemotePlayer through it.
 */
#include "remote/Mpris2.h"

#include "remote/Mpris2Adaptors.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace remote {
namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// RequestName's flag and answers (org.freedesktop.DBus).
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

// The path carries the title's deck and load numbers, so each load gets an object path of its own.
QString trackId(const TRemoteTitle& title) {
    return QStringLiteral("/org/brelt/tuval/deck%1/load%2").arg(title.deck).arg(title.load);
}

} // namespace

// Stopped, and any value outside the enum, falls out of the switch to "Stopped".
QString PlaybackStatusText(TPlayback playback) {
    switch (playback) {
    case TPlayback::Playing:
        return QStringLiteral("Playing");
    case TPlayback::Paused:
        return QStringLiteral("Paused");
    case TPlayback::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap MprisMetadata(const TRemoteTitle& title) {
    // With no deck or no path, only the NoTrack id is sent.
    if (title.deck == 0 || title.path.isEmpty())
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack))}};
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId(title)))},
        {QStringLiteral("xesam:url"), QUrl::fromLocalFile(title.path).toString(QUrl::FullyEncoded)},
        {QStringLiteral("xesam:title"), title.title},
        {QStringLiteral("mpris:length"),
         qlonglong(std::max<std::int64_t>(0, title.durationMs) * 1000)},
    };
    // The artist is sent as a one-entry list, and left out entirely when empty.
    if (!title.artist.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{title.artist});
    return metadata;
}

double ClampedVolume(double volume) {
    // std::clamp would pass a NaN through unchanged, so NaN maps to 0. Other values are bounded,
    // so 1.4 gives 1.0 and -0.2 gives 0.
    return std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
}

TMpris2::TMpris2(IRemotePlayer& player, TMprisOptions options, QObject* parent)
    : QObject(parent)
    , m_player(player)
    , m_options(std::move(options)) {
    // Both adaptors take this object as their QObject parent, so they are deleted with it;
    // registerObject with ExportAdaptors exports them.
    new TMprisRoot(*this);
    new TMprisPlayer(*this);
    // Every change signal of the player leads to playerChanged, which works out what actually
    // changed.
    for (auto signal : {&IRemotePlayer::titleChanged, &IRemotePlayer::playbackChanged,
                        &IRemotePlayer::volumeChanged, &IRemotePlayer::canMixChanged})
        connect(&m_player, signal, this, &TMpris2::playerChanged);
}

TMpris2::~TMpris2() {
    // A QThread must not be deleted while it runs, so the destructor blocks until the connect
    // attempt returns.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
    if (m_bus) {
        m_bus->unregisterObject(kObjectPath);
        QDBusConnection::disconnectFromBus(connectionName());
    }
}

QString TMpris2::connectionName() const {
    // The object's address in hex keeps each instance's named connection apart from any other.
    return QStringLiteral("tuval-mpris2-%1").arg(quintptr(this), 0, 16);
}

void TMpris2::Start() {
    // A second Start while connecting or connected does nothing.
    if (m_worker || m_bus)
        return;
    // The result is shared with the worker's lambda: the worker writes it, and the finished
    // handler reads it only after the thread has ended.
    m_result = std::make_shared<QDBusConnection>(QString());
    // Connecting talks to the bus and waits for its answers: a worker does it.
    m_worker = QThread::create([result = m_result, name = connectionName()] {
        *result = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    });
    connect(m_worker, &QThread::finished, this, [this] {
        const QDBusConnection connection = *m_result;
        // deleteLater, because this runs inside the thread's own finished signal.
        m_worker->deleteLater();
        m_worker = nullptr;
        m_result.reset();
        connected(connection);
    });
    m_worker->start();
}

void TMpris2::connected(const QDBusConnection& connection) {
    if (!connection.isConnected()) {
        const QString why = connection.lastError().message();
        // The failed named connection is dropped from Qt's registry, so a later Start can connect
        // under the same name.
        QDBusConnection::disconnectFromBus(connectionName());
        emit unavailable(why.isEmpty() ? QStringLiteral("no session bus") : why);
        return;
    }
    m_bus = std::make_unique<QDBusConnection>(connection);
    // The object is registered before the name is requested.
    m_bus->registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors);
    // The baseline is the current values, so the next playerChanged reports only what changes from
    // here on.
    m_sent = WatchedProperties();
    requestName(m_options.serviceName, false);
}

void TMpris2::requestName(const QString& name, bool lastTry) {
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    // Without queueing, the bus answers at once instead of placing this copy behind the current
    // owner.
    request << name << kDoNotQueue;
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(request), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, name, lastTry](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                // Either becoming the owner or already being it counts as published.
                if (reply.isValid() &&
                    (reply.value() == kPrimaryOwner || reply.value() == kAlreadyOwner)) {
                    m_ownedName = name;
                    emit published(name);
                } else if (!lastTry) {
                    requestName(m_options.serviceName + QStringLiteral(".instance") +
                                    QString::number(QCoreApplication::applicationPid()),
                                true);
                } else {
                    emit unavailable(reply.isError() ? reply.error().message()
                                                     : QStringLiteral("bus name refused"));
                }
            });
}

QVariantMap TMpris2::WatchedProperties() const {
    const TRemoteTitle title = m_player.HeardTitle();
    // A deck of 0 means no title is heard, so CanPlay and CanPause are both false.
    const bool hasTitle = title.deck != 0;
    return {
        {QStringLiteral("PlaybackStatus"), PlaybackStatusText(m_player.Playback())},
        {QStringLiteral("Metadata"), MprisMetadata(title)},
        {QStringLiteral("Volume"), ClampedVolume(m_player.Volume())},
        {QStringLiteral("CanGoNext"), m_player.CanMix()},
        {QStringLiteral("CanPlay"), hasTitle},
        {QStringLiteral("CanPause"), hasTitle},
    };
}

// Tells the bus what changed since it was last told, and only that.
void TMpris2::playerChanged() {
    // Nothing is sent before the connection exists; connected then sets m_sent afresh.
    if (!m_bus)
        return;
    const QVariantMap now = WatchedProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (m_sent.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    m_sent = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The invalidated list stays empty because every changed value is sent in full.
    signal << kPlayerInterface << changed << QStringList();
    m_bus->send(signal);
}

TMprisRoot::TMprisRoot(TMpris2& mpris)
    : QDBusAbstractAdaptor(&mpris)
    , m_mpris(mpris) {}

bool TMprisRoot::CanRaise() const {
    // CanRaise is true only when a raise function was given.
    return static_cast<bool>(m_mpris.Options().raise);
}

QString TMprisRoot::Identity() const {
    return m_mpris.Options().identity;
}

QString TMprisRoot::DesktopEntry() const {
    return m_mpris.Options().desktopEntry;
}

void TMprisRoot::Raise() {
    if (m_mpris.Options().raise)
        m_mpris.Options().raise();
}

TMprisPlayer::TMprisPlayer(TMpris2& mpris)
    : QDBusAbstractAdaptor(&mpris)
    , m_mpris(mpris) {}

QString TMprisPlayer::PlaybackStatus() const {
    return PlaybackStatusText(m_mpris.Player().Playback());
}

QVariantMap TMprisPlayer::Metadata() const {
    return MprisMetadata(m_mpris.Player().HeardTitle());
}

double TMprisPlayer::Volume() const {
    return ClampedVolume(m_mpris.Player().Volume());
}

void TMprisPlayer::SetVolume(double volume) {
    // The value is clamped before the player sees it, so out-of-range requests set 0 or 1.
    m_mpris.Player().SetVolume(ClampedVolume(volume));
}

qlonglong TMprisPlayer::Position() const {
    // Microseconds, with a negative position reported as 0.
    return qlonglong(std::max<std::int64_t>(0, m_mpris.Player().PositionMs())) * 1000;
}

bool TMprisPlayer::CanGoNext() const {
    return m_mpris.Player().CanMix();
}

bool TMprisPlayer::CanPlay() const {
    return m_mpris.Player().HeardTitle().deck != 0;
}

void TMprisPlayer::Next() {
    // Next is ignored when the mix button would start nothing.
    if (m_mpris.Player().CanMix())
        m_mpris.Player().Mix();
}

void TMprisPlayer::Pause() {
    m_mpris.Player().Pause();
}

void TMprisPlayer::PlayPause() {
    // Any state other than Playing, paused or stopped, leads to Play.
    if (m_mpris.Player().Playback() == TPlayback::Playing)
        m_mpris.Player().Pause();
    else
        m_mpris.Player().Play();
}

void TMprisPlayer::Stop() {
    m_mpris.Player().Stop();
}

void TMprisPlayer::Play() {
    m_mpris.Player().Play();
}

} // namespace remote
