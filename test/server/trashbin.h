#pragma once

#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QTemporaryDir;

namespace VXS::Test {

/**
 * The Deleted files of the served drives, below "/dav/spaces/trash-bin/<driveId>/":
 * a test moves items of a tree in (trash), and the client purges them (DELETE,
 * 204) or restores them (MOVE to a "Destination" in the drive's tree: 201; 409
 * when the original parent folder is gone; 412 with "Overwrite: F" when the
 * target exists). Both honour "If-Match" with the item's ETag in the trash.
 */
class TrashBin
{
public:
    static constexpr QStringView prefix = u"/dav/spaces/trash-bin/";

    TrashBin();
    ~TrashBin();

    /** Moves the file or folder at `local` into the trash of the drive; its key there, empty when that failed. */
    QString trash(const QString &driveId, const QString &local);
    /** The ETag of a trashed item (quoted), empty when there is none. */
    QByteArray etag(const QString &driveId, const QString &key) const;
    bool contains(const QString &driveId, const QString &key) const;

    bool serves(const QString &path) const { return path.startsWith(prefix); }
    /** localPathOf maps a destination URL path to its place in a served tree (empty: not served). */
    HttpResponse respond(const RecordedRequest &request, const std::function<QString(const QString &urlPath)> &localPathOf);

private:
    struct Item
    {
        QString local;
        QByteArray etag;
    };

    QHash<QString, QHash<QString, Item>> _items; // by drive id, then key
    std::unique_ptr<QTemporaryDir> _directory;
    int _trashed = 0;
};

} // namespace VXS::Test
