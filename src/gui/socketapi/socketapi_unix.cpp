// The channel's socket on Linux: a per-user socket in a directory only this user can enter.
#include "socketapiplatform.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cerrno>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VXS::SocketApiPlatform {

namespace {
    Q_LOGGING_CATEGORY(lcSocketApiUnix, "gui.socketapi", QtInfoMsg)

    // The password database, not USERNAME or USER, which a caller may set to anything or leave unset.
    QString currentUserName()
    {
        if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_name && *entry->pw_name) {
            return QString::fromLocal8Bit(entry->pw_name);
        }
        return QString::number(::getuid());
    }

    bool isPrivateDirectory(const QString &path)
    {
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            return false;
        }
        return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    }

    // A directory of our own under the temporary folder, for a session without runtime directory.
    QString fallbackRuntimeDirectory()
    {
        return QDir::tempPath() + QStringLiteral("/tessaryn-runtime-") + QString::number(::getuid());
    }

    QString runtimeDirectory()
    {
        const QString fromSession = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!fromSession.isEmpty() && QDir::isAbsolutePath(fromSession) && isPrivateDirectory(fromSession)) {
            return QDir::cleanPath(fromSession);
        }
        return fallbackRuntimeDirectory();
    }

    bool ensurePrivateDirectory(const QString &path)
    {
        const QByteArray encoded = QFile::encodeName(path);
        if (::mkdir(encoded.constData(), S_IRWXU) != 0 && errno != EEXIST) {
            return false;
        }
        return isPrivateDirectory(path);
    }
}

QString socketApiSocketPath()
{
    return runtimeDirectory() + QStringLiteral("/Tessaryn-") + currentUserName();
}

void removeStaleServer(const QString &socketPath)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(socketPath).constData(), &info) != 0) {
        return;
    }
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) {
        qCWarning(lcSocketApiUnix) << "Not removing" << socketPath << "which is no socket of this user";
        return;
    }
    QLocalServer::removeServer(socketPath);
}

bool prepareServer(QLocalServer &server, const QString &socketPath)
{
    const QString directory = QFileInfo(socketPath).path();
    if (!ensurePrivateDirectory(directory)) {
        qCWarning(lcSocketApiUnix) << "The socket's directory" << directory << "is not private to this user";
        return false;
    }
    // Listening with access options moves the new socket over whatever is at
    // the path: only a stale socket of ours may be replaced.
    removeStaleServer(socketPath);
    if (QFileInfo::exists(socketPath) || QFileInfo(socketPath).isSymLink()) {
        qCWarning(lcSocketApiUnix) << "Something else than this user's socket is at" << socketPath;
        return false;
    }
    server.setSocketOptions(QLocalServer::UserAccessOption);
    return true;
}

bool peerIsCurrentUser(const QLocalSocket &socket)
{
    ucred peer = {};
    socklen_t length = sizeof(peer);
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return false;
    }
    return peer.uid == ::getuid();
}

} // namespace VXS::SocketApiPlatform
