// The lock, the peer's user and the runtime directory on this system.

#include "singleinstance.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcSingleInstanceUnix, "gui.singleinstance", QtInfoMsg)

    /** A directory of this user alone: owned by us, no link, no access for others. */
    bool isPrivateDirectory(const QByteArray &path)
    {
        struct stat info = {};
        return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
            && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    }
}

SingleInstance::~SingleInstance()
{
    _server.reset();
    if (_lockFd >= 0) {
        ::close(_lockFd);
    }
}

bool SingleInstance::takeLock(const QString &lockPath)
{
    _lockFd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (_lockFd < 0) {
        qCWarning(lcSingleInstanceUnix) << "Cannot open the lock file" << lockPath << ::strerror(errno);
        return false;
    }
    if (::flock(_lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(_lockFd);
        _lockFd = -1;
        return false;
    }
    return true;
}

qint64 SingleInstance::peerUserId(const QLocalSocket &socket)
{
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return -1;
    }
    return credentials.uid;
}

qint64 SingleInstance::ownUserId()
{
    return ::geteuid();
}

QString SingleInstance::runtimeDirectory()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && isPrivateDirectory(xdg)) {
        return QFile::decodeName(xdg);
    }
    // Without a runtime directory of the session: one of ours in the temporary
    // directory, made private, and refused when someone else made it first.
    const QByteArray own = QFile::encodeName(QStringLiteral("%1/%2-runtime-%3").arg(QDir::tempPath(), QCoreApplication::applicationName()).arg(::geteuid()));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return isPrivateDirectory(own) ? QFile::decodeName(own) : QString();
}

} // namespace VXS
