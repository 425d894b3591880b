#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace app {

// The single-instance lock: an exclusive lock on a per-user lock file, taken before any
// window exists. A copy that finds it held is a second instance. Released with the object.
class TInstanceLock {
public:
    // name: the executable's file name in upper case (see lockNameFor); folder: where the
    // lock file and the first copy's socket live (see userFolder).
    TInstanceLock(const std::string& name, const std::filesystem::path& folder);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    bool isSecondInstance() const { return m_second; }
    // The local socket on which the first copy answers later ones.
    const QString& socketPath() const { return m_socketPath; }

    static std::string lockNameFor(const std::filesystem::path& executable);
    // The user's runtime folder, or the temporary folder when there is none.
    static std::filesystem::path userFolder();

private:
    int m_fd = -1;
    bool m_second = false;
    QString m_socketPath;
};

// The channel between copies: the first copy listens, a later copy knocks so the first
// comes forward, handing over the paths it was started with (each in UTF-8 followed by a NUL
// byte, which no path holds; a knock without data hands over none). The first copy reads without
// waiting: a knock never holds its window up. Needs the application object. UI thread only.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const TInstanceLock& lock, QObject* parent = nullptr);
    ~TSingleInstance() override;

    bool isSecondInstance() const { return m_lock.isSecondInstance(); }
    // First copy: starts answering later copies.
    bool listen();
    // Second copy: asks the first copy to come forward and open the paths; false when it
    // could not be reached.
    bool activateFirst(const QStringList& paths = {}) const;

    // Largest hand-over read; a longer one is cut off and counts as a knock without paths.
    static constexpr qint64 kMaxHandOverBytes = 1 << 20;

signals:
    // A later copy asked this one to come forward and open the paths (absolute, maybe none).
    void activationRequested(const QStringList& paths);

private:
    void acceptKnock();
    void readKnock(QLocalSocket* socket);
    void endKnock(QLocalSocket* socket);

    const TInstanceLock& m_lock;
    QLocalServer* m_server = nullptr;          // child of this object
    QHash<QLocalSocket*, QByteArray> m_knocks; // what each open knock has sent so far
};

} // namespace app
