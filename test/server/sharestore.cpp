/*
 * Keeps the shares in one list in the order they were added; lookups, removals and edits scan that
 * list by id or by item.
 */
#include "sharestore.h"

#include <QtCore/QUuid>

namespace VXS::Test {

QString ShareStore::add(StoredShare share)
{
    if (share.id.isEmpty()) {
        share.id = QString::number(_nextId);
    }
    // Counts on even when the caller brought its own id, so generated numbers can skip: after a
    // first share added as "x", the next one gets "2".
    ++_nextId;
    if (share.shareType == 3 && share.token.isEmpty()) {
        share.token = QUuid::createUuid().toString(QUuid::Id128).left(15);
    }
    _shares.append(share);
    return share.id;
}

QList<StoredShare> ShareStore::sharesOf(const QString &spaceId, const QString &path) const
{
    QList<StoredShare> found;
    for (const auto &share : _shares) {
        if (share.item.spaceId == spaceId && share.item.path == path) {
            found.append(share);
        }
    }
    return found;
}

bool ShareStore::remove(const QString &id)
{
    return _shares.removeIf([&id](const StoredShare &share) { return share.id == id; }) > 0;
}

StoredShare *ShareStore::find(const QString &id)
{
    for (auto &share : _shares) {
        if (share.id == id) {
            return &share;
        }
    }
    return nullptr;
}

} // namespace VXS::Test
