#pragma once

#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QTemporaryDir;

namespace VXS::Test {

/**
 * The trash of one drive, served below "/dav/spaces/trash-bin/<driveId>": items
 * deleted from the drive's tree are moved into a directory of the trash's own,
 * outside the served directory, under keys that are not their names.
 *
 * PROPFIND of the trash lists them with their ETag, original name, original
 * path and time of deletion. DELETE of an item purges it (204); MOVE restores
 * it to a "Destination" in a served tree (201; 409 when the target's parent
 * folder is gone; 412 with "Overwrite: F" when the target exists). Both honour
 * "If-Match" with the item's ETag.
 */
class DriveTrash
{
public:
    /** The URL path below which every drive's trash is served. */
    static const QString pathPrefix;

    struct Item
    {
        QString key;
        QString originalName;
        QString originalLocation; // its path when it was deleted, relative to the drive's root
        QDateTime deleted;
        bool isDirectory = false;
        QByteArray etag; // quoted
    };

    /** Maps a destination URL path to its place in a served tree; empty when no tree serves it. */
    using LocalPathOf = std::function<QString(const QString &urlPath)>;

    explicit DriveTrash(const QString &driveId);
    ~DriveTrash();

    QString driveId() const { return _driveId; }
    /** The trash's URL path, without a trailing "/". */
    QString urlPath() const { return pathPrefix + _driveId; }
    bool serves(const QString &path) const;

    /**
     * Moves the file or directory at local (relative: its path in the drive)
     * into the trash; its key there, empty when that failed.
     */
    QString take(const QString &local, const QString &relative);
    QList<Item> items() const { return _items; }
    /** The item of that key, null when the trash has none. */
    const Item *item(const QString &key) const;

    HttpResponse respond(const RecordedRequest &request, const LocalPathOf &localPathOf);

private:
    HttpResponse propfind(const RecordedRequest &request) const;
    HttpResponse purge(const Item &item);
    HttpResponse restore(const RecordedRequest &request, const Item &item, const LocalPathOf &localPathOf);
    QString localOf(const Item &item) const;
    void forget(const QString &key);

    QString _driveId;
    std::unique_ptr<QTemporaryDir> _storage;
    QList<Item> _items; // in the order of deletion, which the listing keeps
    int _nextKey = 1;
};

} // namespace VXS::Test
