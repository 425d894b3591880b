#pragma once
// The player on the desktop's session bus as an MPRIS2 media player, so the desktop's sound
// menu, its media keys, KDE Connect or GSConnect on a phone, and playerctl see what plays
// and steer the deck being heard.

#include "remote/RemotePlayer.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class QThread;

namespace remote {

// The MPRIS2 texts and values, as the bus shows them.
QString PlaybackStatusText(TPlayback playback);
// Track id, title, artist, length in microseconds and file URL of the title; empty for none.
QVariantMap MprisMetadata(const TRemoteTitle& title);
// The heard deck's volume as MPRIS2 reads it (0 to 1) and writes it (clamped to 0 to 1).
double ClampedVolume(double volume);

struct TMprisOptions {
    QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.tuval");
    QString identity;     // the program's name as people read it
    QString desktopEntry; // the desktop entry's file name without ".desktop"
    // Brings the window forward (Raise); none: the remote cannot raise it.
    std::function<void()> raise;
};

// Publishes the player at /org/mpris/MediaPlayer2 (interfaces org.mpris.MediaPlayer2 and
// org.mpris.MediaPlayer2.Player) and tells the bus whenever the heard title, the playback
// state, the volume or what the mix button allows changes (PropertiesChanged).
//
// Never blocks the window: the connection to the session bus is made on a worker thread,
// the bus name is asked for without waiting for the answer, and signals are sent without
// waiting. Without a session bus nothing is published and `unavailable` says why; the
// player runs on. A bus name held by someone else gives way to a name of its own
// ("….instance<pid>"), as MPRIS2 provides. UI thread only.
class TMpris2 : public QObject {
    Q_OBJECT
public:
    TMpris2(IRemotePlayer& player, TMprisOptions options, QObject* parent = nullptr);
    // Waits for the worker when the bus has not answered yet (at the program's end only).
    ~TMpris2() override;

    // Starts connecting; `published` or `unavailable` follows.
    void Start();
    bool Published() const { return !m_ownedName.isEmpty(); }
    // The bus name this copy holds once published.
    const QString& OwnedName() const { return m_ownedName; }

    IRemotePlayer& Player() { return m_player; }
    const TMprisOptions& Options() const { return m_options; }
    // The Player interface's properties that PropertiesChanged reports, as they are now.
    QVariantMap WatchedProperties() const;

signals:
    void published(const QString& serviceName);
    void unavailable(const QString& why);

private:
    // A connection of this object's own, closed with it.
    QString connectionName() const;
    void connected(const QDBusConnection& connection);
    void requestName(const QString& name, bool lastTry);
    void playerChanged();

    IRemotePlayer& m_player;
    TMprisOptions m_options;
    QThread* m_worker = nullptr;
    std::shared_ptr<QDBusConnection> m_result; // written by the worker, read after it ends
    std::unique_ptr<QDBusConnection> m_bus;
    QString m_ownedName;
    QVariantMap m_sent; // the watched properties as last told to the bus
};

} // namespace remote
