// The lock of the primary copy on this system.

#include "singleinstance.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QLocalServer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcSingleInstanceUnix, "gui.singleinstance", QtInfoMsg)
}

SingleInstance::~SingleInstance()
{
    // The server goes before the lock: closing the descriptor frees the lock, and another copy
    // must not become primary while this server still occupies the socket path.
    _server.reset();
    if (_lockFd >= 0) {
        ::close(_lockFd);
    }
}

bool SingleInstance::takeLock(const QString &lockPath)
{
    // O_CLOEXEC matters because a flock lock belongs to the open file description: a started
    // program that inherited it could keep the lock after this process ends.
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

} // namespace VXS
