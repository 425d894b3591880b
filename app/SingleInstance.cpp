/*
 * Keeps one copy of the program per user. TInstanceLock takes an exclusive flock on a lock file,
 * and whoever fails to get it is the second instance. TSingleInstance then either listens on a
 * local socket beside the lock file (first copy) or connects to it and sends its paths (later
 * copies). On the first copy each incoming connection is buffered per socket until it disconnects,
 * then split into paths and emitted.
 */
#include "app/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace app {
namespace {

constexpr int kConnectTimeoutMs = 2000;

} // namespace

TInstanceLock::TInstanceLock(const std::string& name, const std::filesystem::path& folder) {
    // The user id keeps copies run by different users apart in a shared folder.
    const std::string base = name + "-" + std::to_string(::getuid());
    // The socket path has no extension and the lock file sits beside it with ".lock". For example,
    // name "TUVAL" and uid 1000 give "TUVAL-1000" and "TUVAL-1000.lock".
    m_socketPath = QString::fromStdString((folder / base).string());
    const std::filesystem::path lockPath = folder / (base + ".lock");
    // The descriptor stays open for the object's life because the flock lasts only while it is
    // open. The kernel drops the lock when the process ends, even on a crash.
    m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A lock file that cannot be made tells nothing: this copy then runs as the first.
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        // LOCK_NB makes a held lock fail at once instead of waiting. The descriptor is closed
        // since it holds nothing.
        m_second = true;
        ::close(m_fd);
        m_fd = -1;
    }
}

TInstanceLock::~TInstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string TInstanceLock::lockNameFor(const std::filesystem::path& executable) {
    std::string name = executable.filename().string();
    // Each byte goes through unsigned char, so bytes above 127 never reach toupper as negative
    // values. For example, "tuval" becomes "TUVAL".
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

std::filesystem::path TInstanceLock::userFolder() {
    std::error_code error;
    // The runtime folder is used only when it is set, non-empty and an existing directory.
    // Otherwise the temporary folder is used, and on an error that yields an empty path.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime && std::filesystem::is_directory(runtime, error))
        return runtime;
    return std::filesystem::temp_directory_path(error);
}

TSingleInstance::TSingleInstance(const TInstanceLock& lock, QObject* parent)
    : QObject(parent)
    , m_lock(lock) {}

TSingleInstance::~TSingleInstance() {
    if (m_server)
        m_server->close();
}

bool TSingleInstance::listen() {
    // Only the lock's holder owns the socket path, so a second copy never listens.
    if (isSecondInstance())
        return false;
    // The server is made once and reused by later calls. UserAccessOption limits the socket to the
    // same user.
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &TSingleInstance::acceptKnock);
    }
    if (m_server->isListening())
        return true;
    // Holding the lock means a socket left on disk belongs to a copy that has ended.
    QLocalServer::removeServer(m_lock.socketPath());
    return m_server->listen(m_lock.socketPath());
}

bool TSingleInstance::activateFirst(const QStringList& paths) const {
    QLocalSocket socket;
    socket.connectToServer(m_lock.socketPath());
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    // An empty list sends nothing, and the first copy then emits an empty list.
    if (!paths.isEmpty()) {
        QByteArray bytes;
        for (const QString& path : paths)
            bytes += path.toUtf8() + '\0';
        socket.write(bytes);
        socket.waitForBytesWritten(kConnectTimeoutMs);
    }
    // The first copy reads up to the end of the stream, then comes forward.
    socket.disconnectFromServer();
    // It waits only when the disconnect did not complete at once.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTimeoutMs);
    // True once connected, whether or not the bytes were written within the timeout.
    return true;
}

void TSingleInstance::acceptKnock() {
    // All pending connections are taken in one go, each starting with an empty buffer keyed by its
    // socket.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        m_knocks.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readKnock(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { endKnock(socket); });
        // A client that has already gone ends its knock here, since its disconnected signal may
        // have passed before the connection above.
        if (socket->state() != QLocalSocket::ConnectedState)
            endKnock(socket);
    }
}

void TSingleInstance::readKnock(QLocalSocket* socket) {
    const auto knock = m_knocks.find(socket);
    // A knock already ended and erased ignores late reads.
    if (knock == m_knocks.end())
        return;
    knock->append(socket->readAll());
    // Past kMaxHandOverBytes (1048576 bytes) the buffer is emptied, so a second pass through
    // endKnock from the abort yields no paths.
    if (knock->size() > kMaxHandOverBytes) {
        knock->clear();
        socket->abort(); // ends the knock through disconnected()
    }
}

void TSingleInstance::endKnock(QLocalSocket* socket) {
    const auto knock = m_knocks.find(socket);
    if (knock == m_knocks.end())
        return;
    if (knock->size() <= kMaxHandOverBytes)
        knock->append(socket->readAll());
    // An oversized knock still emits activationRequested, with no paths.
    const QByteArray bytes = knock->size() <= kMaxHandOverBytes ? *knock : QByteArray();
    m_knocks.erase(knock);
    // deleteLater, because this runs inside the socket's own signal.
    socket->deleteLater();

    QStringList paths;
    // For example, "a\0b\0" splits into "a", "b" and "", and the empty pieces are skipped.
    for (const QByteArray& path : bytes.split('\0'))
        if (!path.isEmpty())
            paths << QString::fromUtf8(path);
    emit activationRequested(paths);
}

} // namespace app
