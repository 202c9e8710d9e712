// The system layer of the FileSystem functions: share-mode locks become flock
// plus open-file-description record locks, moves become rename(2)/renameat2,
// and volume types come from the mount table.

#include "filesystembase.h"

#include "filesystembase_p.h"

#include <QtCore/QFile>
#include <QtCore/QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace VXS::FileSystem {

namespace {

    // Runs a system call again while a signal interrupts it.
    template <typename Call>
    auto retryOnInterrupt(Call call)
    {
        decltype(call()) result;
        do {
            result = call();
        } while (result == -1 && errno == EINTR);
        return result;
    }

    // Closes the descriptor without disturbing the errno the caller reports.
    void closeKeepingErrno(int fd)
    {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }

    bool setWholeFileRecordLock(int fd, short type)
    {
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0; // to the end, however far the file grows
        return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    }

    bool writeAll(int fd, const char *data, ssize_t size)
    {
        while (size > 0) {
            const ssize_t written = retryOnInterrupt([&] { return ::write(fd, data, size); });
            if (written < 0) {
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }

    bool copyContents(int from, int to)
    {
        char buffer[64 * 1024];
        while (true) {
            const ssize_t got = retryOnInterrupt([&] { return ::read(from, buffer, sizeof(buffer)); });
            if (got < 0) {
                return false;
            }
            if (got == 0) {
                return true;
            }
            if (!writeAll(to, buffer, got)) {
                return false;
            }
        }
    }

    // Across devices a move is a copy: the copy is complete and on disk under a
    // temporary name before it takes the destination's name, and the source goes
    // only after that.
    bool copyAcrossDevices(const QString &source, const QString &destination, bool replaceExisting)
    {
        const QByteArray src = Platform::systemPath(source);
        const QByteArray dst = Platform::systemPath(destination);
        const int in = retryOnInterrupt([&] { return ::open(src.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); });
        if (in == -1) {
            return false;
        }
        struct stat st = {};
        if (::fstat(in, &st) != 0) {
            closeKeepingErrno(in);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // Only files are copied; a directory cannot move to another device.
            ::close(in);
            errno = EXDEV;
            return false;
        }

        QByteArray temporary = Platform::systemPath(QFileInfo(destination).absolutePath()) + "/.~move-XXXXXX";
        const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (out == -1) {
            closeKeepingErrno(in);
            return false;
        }
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        bool copied = copyContents(in, out) && ::fchmod(out, st.st_mode & 07777) == 0 && ::futimens(out, times) == 0
            && ::fsync(out) == 0;
        closeKeepingErrno(in);
        copied = (::close(out) == 0) && copied;
        if (copied) {
            copied = replaceExisting ? ::rename(temporary.constData(), dst.constData()) == 0
                                     : ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0;
        }
        if (!copied) {
            const int saved = errno;
            ::unlink(temporary.constData());
            errno = saved;
            return false;
        }
        return ::unlink(src.constData()) == 0;
    }

    /**
     * Whether the kernel's table of held locks (/proc/locks: flock, record and
     * open-file-description locks, leases) names one on the file that the lock
     * asked for would conflict with: any, for an exclusive one; a write lock
     * otherwise. Waiting requests ("->") hold nothing yet.
     */
    bool heldLockConflicts(const struct stat &st, bool exclusive)
    {
        QFile table(QStringLiteral("/proc/locks"));
        if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return false;
        }
        const QByteArray file = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':'
            + QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' + QByteArray::number(quint64(st.st_ino));
        for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
            // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 6 || fields.at(1) == "->" || fields.at(5) != file) {
                continue;
            }
            if (exclusive || fields.at(3) != "READ") {
                return true;
            }
        }
        return false;
    }

    /**
     * The lock test of a file of this user's that its mode closes to the open the
     * test needs (a read-only file opened for writing; a placeholder whose content
     * is not on disk, which keeps no permission bits): it cannot be opened to try
     * a lock, so the locks held on it are looked up. An open handle without access
     * when none conflicts; nothing, with EWOULDBLOCK, when one does. Another
     * user's file stays refused (EACCES).
     */
    Utility::Handle lockTestOfClosedOwnFile(const QByteArray &file, LockMode mode)
    {
        struct stat st = {};
        if (::stat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            errno = EACCES;
            return {};
        }
        if (heldLockConflicts(st, mode == LockMode::Exclusive)) {
            errno = EWOULDBLOCK;
            return {};
        }
        const int fd = retryOnInterrupt([&file] { return ::open(file.constData(), O_PATH | O_CLOEXEC); });
        if (fd == -1) {
            return {};
        }
        return Utility::Handle(fd);
    }

    QString normalizedFileSystemName(const QByteArray &type)
    {
        if (type == "vfat") {
            return QStringLiteral("FAT32");
        }
        if (type == "exfat") {
            return QStringLiteral("exFAT");
        }
        if (type == "ntfs" || type == "ntfs3") {
            return QStringLiteral("NTFS");
        }
        return QString::fromUtf8(type);
    }

} // namespace

QByteArray Platform::systemPath(const QString &path)
{
    return QFile::encodeName(path);
}

Utility::Handle Platform::lockFile(const QString &path, LockMode mode)
{
    const QByteArray file = systemPath(path);
    const auto openFor = [&file](int access) {
        // Non-blocking, so that a FIFO cannot hold the test up.
        return retryOnInterrupt([&] { return ::open(file.constData(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
    };
    bool isDirectory = false;
    int fd = -1;
    if (mode == LockMode::SharedRead) {
        struct stat st = {};
        if (::stat(file.constData(), &st) != 0) {
            return {};
        }
        isDirectory = S_ISDIR(st.st_mode);
        fd = openFor(O_RDONLY);
    } else {
        // Opened for writing, a directory refuses with EISDIR: the open itself
        // tells files from directories, without a status read first.
        fd = openFor(O_RDWR);
        if (fd == -1 && errno == EISDIR) {
            isDirectory = true;
            fd = openFor(O_RDONLY);
        }
    }
    if (fd == -1) {
        return errno == EACCES && !isDirectory ? lockTestOfClosedOwnFile(file, mode) : Utility::Handle();
    }
    Utility::Handle handle(fd);

    const bool exclusive = mode == LockMode::Exclusive;
    const auto refused = [&handle] {
        // Record locks answer a conflict with EACCES or EAGAIN; both mean "held by another".
        const int saved = errno;
        handle.close();
        errno = (saved == EACCES || saved == EAGAIN) ? EWOULDBLOCK : saved;
        return Utility::Handle();
    };
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        return refused();
    }
    // Record locks need a descriptor open for the kind asked; a directory has none to give.
    const bool recordLock = !isDirectory;
    if (recordLock && !setWholeFileRecordLock(fd, exclusive ? F_WRLCK : F_RDLCK)) {
        return refused();
    }
    // Both locks belong to this open file description alone: closing its one
    // descriptor, when the caller lets the handle go, ends them without unlock
    // calls. (A child process started meanwhile holds a copy only until its exec
    // closes it.)
    return handle;
}

bool Platform::syncDirectory(const QString &directory)
{
    const QByteArray path = systemPath(directory);
    const int fd = retryOnInterrupt([&] { return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd == -1) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool Platform::moveFile(const QString &source, const QString &destination, bool replaceExisting, bool syncName)
{
    const QByteArray src = systemPath(source);
    const QByteArray dst = systemPath(destination);
    bool moved = replaceExisting ? ::rename(src.constData(), dst.constData()) == 0
                                 : ::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0;
    if (!moved && errno == EXDEV) {
        moved = copyAcrossDevices(source, destination, replaceExisting);
    }
    if (!moved) {
        return false;
    }
    // The new name must survive a power cut as the data does.
    if (syncName) {
        syncDirectory(QFileInfo(destination).absolutePath());
    }
    return true;
}

bool Platform::entryExists(const QString &path)
{
    struct stat st = {};
    return ::lstat(systemPath(path).constData(), &st) == 0;
}

QString Platform::volumeFileSystemName(const QString &existingPath)
{
    const QStorageInfo storage(existingPath);
    if (!storage.isValid() || !storage.isReady()) {
        return {};
    }
    return normalizedFileSystemName(storage.fileSystemType());
}

bool longPathsEnabledOnWindows()
{
    // Path length is no concern of this platform's system calls.
    return true;
}

bool isJunction(const QString &)
{
    // There are no directory junctions here; symbolic links are not junctions.
    return false;
}

void setFileHidden(const QString &, bool)
{
    // A file is hidden here by its leading "."; there is no attribute to set.
}

bool openAndSeekFileSharedRead(QFile *file, QString *errorOrNull, qint64 seek)
{
    QString localError;
    QString &error = errorOrNull ? *errorOrNull : localError;
    error.clear();

    const QByteArray path = Platform::systemPath(file->fileName());
    const int fd = retryOnInterrupt([&] { return ::open(path.constData(), O_RDONLY | O_CLOEXEC); });
    if (fd == -1) {
        error = qt_error_string(errno);
        return false;
    }
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = file->errorString();
        ::close(fd);
        return false;
    }
    if (!file->seek(seek)) {
        error = file->errorString();
        return false;
    }
    return true;
}

void adviseSequentialRead(const QFile &file, qint64 offset, qint64 length)
{
    const int fd = file.handle();
    if (fd != -1) {
        // The answer is not used: without the hint the reads are only slower on a cold cache.
        (void)::posix_fadvise(fd, offset, length, POSIX_FADV_SEQUENTIAL);
    }
}

} // namespace VXS::FileSystem
