#pragma once

#include "common/result.h"
#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QUrl>

#include <functional>

namespace VXS::Test {

/** One drive the server lists: its record is built from the tree served under rootPath. */
struct GraphDrive
{
    QString id;
    QString driveType = QStringLiteral("project"); // "personal", "project", "virtual", "mountpoint"
    QString name;
    QString description;
    QString rootPath; // URL path of a served tree, e.g. "/dav/spaces/p1/"
    QString rootId; // empty: the drive's id, as the server gives it
    QString image; // the picture's path in the tree, e.g. ".space/image.png"; empty: none
    QString readme; // the description's path in the tree, e.g. ".space/readme.md"; empty: none
    bool trashed = false;
    QString etag; // empty: the ETag of the tree's root, which changes with anything below
    QJsonObject quota;
};

/**
 * The Graph API's list of the user's drives ("GET /graph/v1.0/me/drives")
 * answered from drives a test defines. Roots and pictures point into trees
 * the server serves, so their ETags are those of the files, and GET, ETag and
 * ranges of a picture work as for any file. Pages of pageSize drives are
 * linked by "@odata.nextLink" when a page size is set.
 *
 * The file the server program reads (--drives) is a JSON object: "pageSize"
 * (optional) and "drives", an array of objects with the keys "id",
 * "driveType", "name", "description", "root", "rootId", "image", "readme", "trashed",
 * "etag" and "quota" (the members of GraphDrive).
 */
class GraphDrives
{
public:
    static const QString path;
    /** The id under which the drive of the shares the user received is listed. */
    static const QString sharesDriveId;

    using EtagLookup = std::function<QByteArray(const QString &urlPath)>;

    /** Enables the endpoint (also with no drives: an empty list). */
    void setDrives(const QList<GraphDrive> &drives);
    QList<GraphDrive> drives() const { return _drives; }
    bool isEnabled() const { return _enabled; }
    /** Drives per page; 0: all on one page. */
    void setPageSize(int pageSize) { _pageSize = qMax(0, pageSize); }

    /** The page the request asks for; serverUrl is the scheme, host and port the client used. */
    HttpResponse respond(const RecordedRequest &request, const QUrl &serverUrl, const EtagLookup &etagOf) const;

    /** Reads the program's drives file, or says what is wrong with it. */
    static Result<void, QString> load(const QString &fileName, GraphDrives *target);
    static Result<GraphDrive, QString> driveFromJson(const QJsonObject &object);

    /** The record of one drive as the lists show it. */
    QJsonObject driveRecord(const GraphDrive &drive, const QUrl &serverUrl, const EtagLookup &etagOf) const;

private:
    QList<GraphDrive> _drives;
    bool _enabled = false;
    int _pageSize = 0;
};

} // namespace VXS::Test
