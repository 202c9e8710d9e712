/*
 * Checks file ownership and socket credentials through system calls. runtimeDirectory hands out
 * only paths that passed isPrivateDirectory.
 */
#include "privatesocket.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtNetwork/QLocalSocket>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VXS::PrivateSocket {

bool isPrivateDirectory(const QString &path)
{
    struct stat info = {};
    // lstat does not follow a link, so a link to a private directory fails S_ISDIR. Mode 0700
    // passes; 0750 fails on its group bits.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QString runtimeDirectory()
{
    const QString fromSession = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!fromSession.isEmpty() && QDir::isAbsolutePath(fromSession) && isPrivateDirectory(fromSession)) {
        return QDir::cleanPath(fromSession);
    }
    const QString own = QDir::tempPath() + QStringLiteral("/tessaryn-runtime-") + QString::number(::geteuid());
    // An existing directory is no error, since an earlier run may have made it; the check below
    // decides whether it is ours.
    if (::mkdir(QFile::encodeName(own).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        return {};
    }
    return isPrivateDirectory(own) ? own : QString();
}

qint64 peerUserId(const QLocalSocket &socket)
{
    ucred peer = {};
    socklen_t length = sizeof(peer);
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return -1;
    }
    return peer.uid;
}

bool peerIsCurrentUser(const QLocalSocket &socket)
{
    // User ids are unsigned, so the -1 of a failed lookup matches none.
    return peerUserId(socket) == static_cast<qint64>(::geteuid());
}

} // namespace VXS::PrivateSocket
