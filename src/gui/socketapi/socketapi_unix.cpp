// The channel's socket on Linux: a per-user socket in a directory only this user can enter.
#include "socketapiplatform.h"

#include "gui/privatesocket.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QLocalServer>

#include <pwd.h>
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
}

QString socketApiSocketPath()
{
    return PrivateSocket::runtimeDirectory() + QStringLiteral("/Tessaryn-") + currentUserName();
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
    if (!PrivateSocket::isPrivateDirectory(directory)) {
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

} // namespace VXS::SocketApiPlatform
