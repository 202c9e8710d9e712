#pragma once

#include <QtCore/QFile>
#include <QtCore/QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace VXS::Test {

/** Holds an exclusive lock on a file through an open file description of its own, as another program would. */
class LockHolder
{
public:
    explicit LockHolder(const QString &path)
        : _fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC))
    {
        _held = _fd != -1 && ::flock(_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~LockHolder()
    {
        if (_fd != -1) {
            ::close(_fd);
        }
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool held() const { return _held; }

private:
    int _fd;
    bool _held = false;
};

} // namespace VXS::Test
