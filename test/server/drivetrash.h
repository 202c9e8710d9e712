#pragma once

#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

class QTemporaryDir;

namespace VXS::Test {

/**
 * The trash of one drive: items deleted from the drive's tree are moved into a
 * directory of the trash's own, outside the served directory, and listed by
 * PROPFIND of "/dav/spaces/trash-bin/<driveId>" under keys of their own, with
 * their original name, original folder and time of deletion.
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
        QString originalLocation; // the folder it was deleted from, relative to the drive's root; "" for the root
        QDateTime deleted;
        bool isDirectory = false;
    };

    explicit DriveTrash(const QString &driveId);
    ~DriveTrash();

    QString driveId() const { return _driveId; }
    /** The trash's URL path, without a trailing "/". */
    QString urlPath() const { return pathPrefix + _driveId; }
    bool serves(const QString &path) const;

    /** Moves the file or directory at local (relative: its path in the drive) into the trash. */
    bool take(const QString &local, const QString &relative);
    QList<Item> items() const { return _items; }

    HttpResponse respond(const RecordedRequest &request) const;

private:
    HttpResponse propfind(const RecordedRequest &request) const;
    QString localOf(const Item &item) const;

    QString _driveId;
    std::unique_ptr<QTemporaryDir> _storage;
    QList<Item> _items;
    int _nextKey = 1;
};

} // namespace VXS::Test
