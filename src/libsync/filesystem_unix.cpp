// File tags kept as extended attributes "user.<name>" in place of the alternate
// data streams of the Windows file system, and the room a file takes on disk
// from its allocated blocks in place of its compressed size.

#include "filesystem.h"

#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace VXS::FileSystem {

bool holdsDataOnDisk(const QString &filename)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(filename).constData(), &st) == 0 && st.st_blocks > 0;
}

namespace {
    QByteArray tagAttributeName(const QString &key)
    {
        return QByteArrayLiteral("user.") + key.toUtf8();
    }
}

bool holdsNoData(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    if (st.st_blocks == 0) {
        return true;
    }
    // Blocks may also hold the file's attributes: only the data counts. A file
    // this process may not open is taken to hold some.
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool noData = ::lseek(fd, 0, SEEK_DATA) < 0 && errno == ENXIO;
    ::close(fd);
    return noData;
}

Optional<QByteArray> Tags::get(const QString &path, const QString &key)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray name = tagAttributeName(key);
    // Most values are short: one call reads them, without asking the size first.
    char buffer[256];
    const ssize_t direct = ::getxattr(file.constData(), name.constData(), buffer, sizeof(buffer));
    if (direct >= 0) {
        return QByteArray(buffer, direct);
    }
    if (errno != ERANGE) {
        return {};
    }
    // The value may change between asking its size and reading it: ask again then.
    while (true) {
        const ssize_t size = ::getxattr(file.constData(), name.constData(), nullptr, 0);
        if (size < 0) {
            return {};
        }
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t read = ::getxattr(file.constData(), name.constData(), value.data(), value.size());
        if (read >= 0) {
            value.resize(read);
            return value;
        }
        if (errno != ERANGE) {
            return {};
        }
    }
}

Result<void, QString> Tags::set(const QString &path, const QString &key, const QByteArray &value)
{
    VX_ASSERT(value.size() < MaxValueSize);
    if (::setxattr(QFile::encodeName(path).constData(), tagAttributeName(key).constData(), value.constData(), value.size(), 0) != 0) {
        return qt_error_string(errno);
    }
    return {};
}

bool Tags::remove(const QString &path, const QString &key)
{
    return ::removexattr(QFile::encodeName(path).constData(), tagAttributeName(key).constData()) == 0;
}

} // namespace VXS::FileSystem
