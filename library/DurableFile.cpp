/*
 * Carries out the write-then-rename replacement with raw POSIX calls, so every flush and close
 * result can be checked. FileDescriptor closes on each early return, writeAll and syncFolder do
 * the writing and flushing, and the failure lambda removes the temporary file until the rename has
 * happened. KeepBackup uses the same temporary-name scheme to place a backup by link or copy, and
 * RemoveStaleTemporaries finds leftovers by that scheme's prefix.
 */
#include "library/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace library {
namespace {

// Closes a descriptor when the scope ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    // Closes now; false when the close reported an error (a delayed write failure).
    bool close() {
        // The member is cleared before closing, so the destructor cannot close the same number a
        // second time.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

base::TError systemError(const char* what) {
    // errno is read first, before the string calls below can change it.
    const int code = errno;
    return {QStringLiteral("%1: %2").arg(QLatin1String(what),
                                         QString::fromLocal8Bit(std::strerror(code))),
            static_cast<std::uint32_t>(code)};
}

QString temporaryPrefix(const QFileInfo& target) {
    // For 'lib.db' the prefix is '.lib.db.tmp-'; RemoveStaleTemporaries matches this same prefix,
    // so both must change together.
    return QStringLiteral(".%1.tmp-").arg(target.fileName());
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<std::size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, so the loop cannot spin; partial writes
        // advance the pointer and the loop continues.
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

bool syncFolder(const QString& folder) {
    const FileDescriptor fd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Flushing the folder's own descriptor puts the renames made in it on the disk.
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

mode_t modeFor(const QByteArray& target) {
    struct stat old {};
    if (::stat(target.constData(), &old) == 0)
        return old.st_mode & 07777;
    // Only the permission bits are kept; a target that cannot be stat'ed, normally a new one, gets
    // 0644.
    return 0644;
}

} // namespace

base::TResult<> WriteFileDurably(const QString& path, const QByteArray& bytes,
                                 const TDurableWriteHooks& hooks) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder))
        return base::TResult<>::Failure(QStringLiteral("cannot make the folder %1").arg(folder));
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    QByteArray temporary =
        QFile::encodeName(QDir(folder).filePath(temporaryPrefix(target) + "XXXXXX"));
    // mkostemp replaces the six Xs in place, so temporary then holds the real name; it creates the
    // file with mode 0600, hence the fchmod below.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return systemError("create");
    // From here on a failure removes the temporary file and leaves the old one.
    auto fail = [&temporary](base::TError why) {
        ::unlink(temporary.constData());
        return base::TResult<>(std::move(why));
    };
    if (::fchmod(fd.get(), modeFor(targetName)) != 0)
        return fail(systemError("chmod"));
    if (!writeAll(fd.get(), bytes))
        return fail(systemError("write"));
    if (::fsync(fd.get()) != 0)
        return fail(systemError("fsync"));
    // The close result is checked because some file systems report a failed write only at close.
    if (!fd.close())
        return fail(systemError("close"));
    if (hooks.beforeRename)
        hooks.beforeRename();
    if (::rename(temporary.constData(), targetName.constData()) != 0)
        return fail(systemError("rename"));
    // After the rename the temporary name no longer exists, so nothing is unlinked here.
    if (!syncFolder(folder))
        return systemError("fsync folder");
    return {};
}

int RemoveStaleTemporaries(const QString& path) {
    const QFileInfo target(path);
    QDir folder = target.absoluteDir();
    const QStringList stale = folder.entryList({temporaryPrefix(target) + "*"},
                                               QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString& name : stale)
        removed += folder.remove(name) ? 1 : 0;
    return removed;
}

base::TResult<> KeepBackup(const QString& path, const QString& backupPath) {
    const QByteArray source = QFile::encodeName(path);
    if (::access(source.constData(), F_OK) != 0)
        return {};
    const QFileInfo backup(backupPath);
    QByteArray temporary =
        QFile::encodeName(backup.absoluteDir().filePath(temporaryPrefix(backup) + "XXXXXX"));
    {
        // The block closes the descriptor at once: mkostemp only reserves a unique name, which is
        // then unlinked so that link can create it.
        const FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
        if (fd.get() < 0)
            return systemError("create");
    }
    // A hard link costs nothing whatever the size; file systems without links get a copy.
    ::unlink(temporary.constData());
    if (::link(source.constData(), temporary.constData()) != 0) {
        // QFile::copy does not overwrite, so any file the failed link left at that name is removed
        // first.
        QFile::remove(QFile::decodeName(temporary));
        if (!QFile::copy(path, QFile::decodeName(temporary)))
            return base::TResult<>::Failure(QStringLiteral("cannot copy %1").arg(path));
        const FileDescriptor copy(::open(temporary.constData(), O_RDONLY | O_CLOEXEC));
        if (copy.get() < 0 || ::fsync(copy.get()) != 0) {
            ::unlink(temporary.constData());
            return systemError("fsync");
        }
    }
    if (::rename(temporary.constData(), QFile::encodeName(backupPath).constData()) != 0) {
        base::TError why = systemError("rename");
        ::unlink(temporary.constData());
        return why;
    }
    syncFolder(backup.absolutePath());
    return {};
}

} // namespace library
