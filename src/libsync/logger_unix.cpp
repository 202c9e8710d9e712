// The system layer of the application log: lstat and mkdir for the log
// directory, open(2) with O_NOFOLLOW and checks on the opened descriptor for its
// files.

#include "logger_p.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VXS::LoggerPlatform {

namespace {
    QByteArray systemPath(const QString &path)
    {
        return QFile::encodeName(QDir::cleanPath(QDir(path).absolutePath()));
    }

    int openFlags(FileUse use)
    {
        // Non-blocking, so that a planted FIFO without a peer cannot hold the
        // process; cleared again once the entry proves to be a regular file.
        const int common = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
        switch (use) {
        case FileUse::Read:
            return common | O_RDONLY;
        case FileUse::Log:
            return common | O_WRONLY | O_CREAT | O_APPEND;
        case FileUse::NewFile:
            return common | O_WRONLY | O_CREAT | O_EXCL;
        case FileUse::CrashLog:
            return common | O_WRONLY | O_CREAT;
        }
        return common | O_RDONLY;
    }

    bool isFitFor(FileUse use, const struct stat &info)
    {
        if (!S_ISREG(info.st_mode)) {
            return false;
        }
        // The temporary folder is shared: write only into a file of our own that
        // no other name points to.
        return use != FileUse::CrashLog || (info.st_uid == ::geteuid() && info.st_nlink == 1);
    }

    bool isEmptiedBy(FileUse use)
    {
        return use == FileUse::Log || use == FileUse::CrashLog;
    }
}

bool makeOwnDirectory(const QString &dir)
{
    const QByteArray path = systemPath(dir);
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0) {
        QDir().mkpath(QFileInfo(QFile::decodeName(path)).absolutePath());
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (::lstat(path.constData(), &info) != 0) {
            return false;
        }
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & S_IWOTH) == 0;
}

Utility::Handle openFile(const QString &path, FileUse use)
{
    const mode_t mode = use == FileUse::CrashLog ? 0600 : 0666;
    Utility::Handle handle(::open(QFile::encodeName(path).constData(), openFlags(use), mode));
    if (!handle) {
        return handle;
    }
    struct stat info = {};
    const int flags = ::fcntl(handle, F_GETFL);
    if (::fstat(handle, &info) != 0 || !isFitFor(use, info) || flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0
        || (isEmptiedBy(use) && ::ftruncate(handle, 0) != 0) || (use == FileUse::CrashLog && ::fchmod(handle, 0600) != 0)) {
        return {};
    }
    return handle;
}

qint64 fileSize(Utility::Handle::NativeHandle handle)
{
    struct stat info = {};
    return ::fstat(handle, &info) == 0 ? qint64(info.st_size) : 0;
}

} // namespace VXS::LoggerPlatform
