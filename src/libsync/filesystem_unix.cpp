// The system layer of the sync library's FileSystem functions: the entry's own
// stat (links are not followed), times set with utimensat, and file tags kept as
// extended attributes "user.<name>" in place of alternate data streams.

#include "filesystem.h"

#include "filesystem_p.h"

#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace VXS::FileSystem {

namespace {
    // The volume's file index, which the identifier stands in for, has 48 bits.
    constexpr quint64 fileIndexMask = 0xFFFFFFFFFFFFULL;

    QByteArray tagAttributeName(const QString &key)
    {
        return QByteArrayLiteral("user.") + key.toUtf8();
    }
}

bool Platform::statEntry(const QString &path, EntryStat *stat)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    stat->modtime = st.st_mtim.tv_sec;
    stat->size = st.st_size;
    stat->inode = static_cast<quint64>(st.st_ino) & fileIndexMask;
    return true;
}

int Platform::setEntryTimes(const QString &path, qint64 seconds)
{
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0 ? 0 : -1;
}

Optional<QByteArray> Tags::get(const QString &path, const QString &key)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray name = tagAttributeName(key);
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
