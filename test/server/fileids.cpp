/*
 * Gives files lasting ids by storing counter numbers in extended attributes. idOf returns the
 * stored id or takes a new number from the counter on the root and stores it, falling back to the
 * inode when either step fails.
 */
#include "fileids.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace VXS::Test {

namespace {
    constexpr char idAttribute[] = "user.vxts.id";
    constexpr char idCounterAttribute[] = "user.vxts.next-id";

    // A missing attribute, any error and a value over 32 bytes all come back empty. The value has
    // no terminating zero, so its length comes from the call.
    QByteArray attribute(const QString &local, const char *name)
    {
        const QByteArray path = QFile::encodeName(local);
        char value[32];
        const ssize_t size = ::getxattr(path.constData(), name, value, sizeof value);
        return size > 0 ? QByteArray(value, size) : QByteArray();
    }

    bool setAttribute(const QString &local, const char *name, const QByteArray &value)
    {
        return ::setxattr(QFile::encodeName(local).constData(), name, value.constData(), value.size(), 0) == 0;
    }

    // Only where the file system keeps no extended attributes: ids that hold
    // until the kernel reuses the inode.
    QByteArray inodeId(const QString &local)
    {
        static bool warned = false;
        if (!warned) {
            warned = true;
            qWarning() << "the file system of" << local << "keeps no extended attributes; file ids come from inode numbers";
        }
        struct stat st = {};
        ::lstat(QFile::encodeName(local).constData(), &st);
        // The "i" keeps these apart from counter ids, which are digits only.
        return 'i' + QByteArray::number(quint64(st.st_ino)).rightJustified(8, '0');
    }
}

FileIds::FileIds(const QString &root)
    : _counter(root, idCounterAttribute)
{
}

QByteArray FileIds::nextId() const
{
    const auto id = _counter.next();
    // Number 42 becomes "00000042"; longer numbers are not cut.
    return id ? QByteArray::number(*id).rightJustified(8, '0') : QByteArray();
}

QByteArray FileIds::storedIdOf(const QString &local) const
{
    return attribute(local, idAttribute);
}

QByteArray FileIds::idOf(const QString &local) const
{
    const QByteArray stored = storedIdOf(local);
    if (!stored.isEmpty()) {
        return stored;
    }
    const QByteArray id = nextId();
    // A number that could not be stored would differ on the next call, so the inode is used
    // instead.
    if (id.isEmpty() || !setAttribute(local, idAttribute, id)) {
        return inodeId(local);
    }
    return id;
}

// Call it before the rename, while the replaced file can still be read.
bool FileIds::carry(const QString &replaced, const QString &replacement) const
{
    return setAttribute(replacement, idAttribute, idOf(replaced));
}

} // namespace VXS::Test
