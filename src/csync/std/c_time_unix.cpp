// File times through utimensat.

#include "c_time.h"

#include "common/utility.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcCTime, "sync.csync.c_time", QtInfoMsg)

namespace {

constexpr int64_t microsecondsPerSecond = 1000000;

// Microseconds outside 0..999999 carry into the seconds, as they do when the
// two are summed into one file time.
struct timespec toTimespec(const struct timeval &value)
{
    int64_t seconds = static_cast<int64_t>(value.tv_sec) + value.tv_usec / microsecondsPerSecond;
    int64_t micros = value.tv_usec % microsecondsPerSecond;
    if (micros < 0) {
        micros += microsecondsPerSecond;
        --seconds;
    }
    struct timespec result = {};
    result.tv_sec = static_cast<time_t>(seconds);
    result.tv_nsec = static_cast<long>(micros * 1000);
    return result;
}

bool parentExists(const QString &uri)
{
    struct stat info;
    const QByteArray parent = QFile::encodeName(QFileInfo(uri).path());
    return ::stat(parent.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The callers tell "the file is gone" from "its folder is gone" by errno.
int callerErrno(int error, const QString &uri)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return EACCES;
    case ENOTDIR:
        return ENOTDIR;
    case ENOENT:
        return parentExists(uri) ? ENOENT : ENOTDIR;
    default:
        return ENOENT;
    }
}

} // namespace

int c_utimes(const QString &uri, const struct timeval *times)
{
    struct timespec newTimes[2];
    if (times) {
        newTimes[0] = toTimespec(times[0]);
        newTimes[1] = toTimespec(times[1]);
    }
    if (::utimensat(AT_FDCWD, QFile::encodeName(uri).constData(), times ? newTimes : nullptr, 0) == 0) {
        return 0;
    }
    const int error = errno;
    qCWarning(lcCTime) << Q_FUNC_INFO << "for" << uri << "failed with error:" << VXS::Utility::formatSystemError(error);
    errno = callerErrno(error, uri);
    return -1;
}
