#include "treecounter.h"

#include <QtCore/QFile>

#include <sys/xattr.h>

namespace VXS::Test {

TreeCounter::TreeCounter(const QString &root, const char *attribute)
    : _root(root)
    , _attribute(attribute)
{
}

Optional<quint64> TreeCounter::next() const
{
    const QByteArray path = QFile::encodeName(_root);
    char stored[32];
    const ssize_t size = ::getxattr(path.constData(), _attribute, stored, sizeof stored);
    bool known = false;
    const quint64 value = size > 0 ? QByteArray(stored, size).toULongLong(&known) : 0;
    const quint64 number = known ? value : 1;
    const QByteArray following = QByteArray::number(number + 1);
    if (::setxattr(path.constData(), _attribute, following.constData(), following.size(), 0) != 0) {
        return {};
    }
    return number;
}

} // namespace VXS::Test
