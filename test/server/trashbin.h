#pragma once

#include "drivetrash.h"
#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace VXS::Test {

/**
 * The Deleted files of the server's drives: one DriveTrash per drive, below
 * "/dav/spaces/trash-bin/<driveId>/". Deletes in a drive's tree move items in
 * once TestServer::enableTrash gave the drive its trash; a test may also put
 * items in directly (trash). A drive without a trash answers 404.
 */
class TrashBin
{
public:
    TrashBin();
    ~TrashBin();

    /** The drive's trash, made on first use. */
    DriveTrash &trashOf(const QString &driveId);
    /** The drive's trash, null when it has none. */
    const DriveTrash *find(const QString &driveId) const;

    /**
     * Moves the file or folder at `local` into the trash of the drive; relative is
     * its path in the drive (empty: an item of the drive's root under its own
     * name). Its key there, empty when that failed.
     */
    QString trash(const QString &driveId, const QString &local, const QString &relative = {});
    /** The ETag of a trashed item (quoted), empty when there is none. */
    QByteArray etag(const QString &driveId, const QString &key) const;
    bool contains(const QString &driveId, const QString &key) const;

    bool serves(const QString &path) const { return path.startsWith(DriveTrash::pathPrefix); }
    HttpResponse respond(const RecordedRequest &request, const DriveTrash::LocalPathOf &localPathOf);

private:
    std::vector<std::unique_ptr<DriveTrash>> _drives;
};

} // namespace VXS::Test
