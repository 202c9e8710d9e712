/*
 * Answers GET requests for a list of drives, one JSON page at a time, and builds the record of a
 * single drive. The drives come either from setDrives directly or from load, which turns a JSON
 * file into drives through driveFromJson and then calls setDrives. respond cuts the wanted page
 * out of the stored list and lets driveRecord build each entry. The caller's lookup supplies ETags
 * by URL path, so a record follows the tree behind it unless the drive has an ETag of its own.
 * Nothing is remembered between two page requests.
 */
#include "graphdrives.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrlQuery>

namespace VXS::Test {

const QString GraphDrives::path = QStringLiteral("/graph/v1.0/me/drives");
const QString GraphDrives::sharesDriveId = QStringLiteral("a0ca6a90-a365-4782-871e-d44447bbc668$a0ca6a90-a365-4782-871e-d44447bbc668");

namespace {
    // The token's value is the plain index of the first drive on the page, so a list replaced
    // between two requests shifts what the next link returns.
    const QString skipToken = QStringLiteral("$skiptoken");

    QUrl at(const QUrl &serverUrl, const QString &path)
    {
        QUrl url = serverUrl;
        url.setPath(path);
        return url;
    }

    // An unknown ETag stays an empty string instead of becoming a pair of quotes; abc becomes
    // "abc" with the quotes included.
    QString quotedEtag(const QByteArray &etag)
    {
        return etag.isEmpty() ? QString() : QStringLiteral("\"%1\"").arg(QString::fromLatin1(etag));
    }

    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole string is the
    // name.
    QString fileName(const QString &path)
    {
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
}

void GraphDrives::setDrives(const QList<GraphDrive> &drives)
{
    _drives = drives;
    _enabled = true;
}

QJsonObject GraphDrives::driveRecord(const GraphDrive &drive, const QUrl &serverUrl, const EtagLookup &etagOf) const
{
    // A drive's own etag is used verbatim and has to bring its quotes; only a looked-up one is
    // quoted here. The root and the drive both carry the result.
    const QString etag = drive.etag.isEmpty() ? quotedEtag(etagOf(drive.rootPath)) : drive.etag;
    QJsonObject root{{QStringLiteral("id"), drive.rootId.isEmpty() ? drive.id : drive.rootId}, {QStringLiteral("eTag"), etag},
        {QStringLiteral("webDavUrl"), at(serverUrl, drive.rootPath).toString()},
        {QStringLiteral("webUrl"), at(serverUrl, QStringLiteral("/f/") + drive.id).toString()}};
    // A trashed drive stays in the list; this entry in its root is what marks it.
    if (drive.trashed) {
        root.insert(QStringLiteral("deleted"), QJsonObject{{QStringLiteral("state"), QStringLiteral("trashed")}});
    }
    QJsonObject record{{QStringLiteral("id"), drive.id}, {QStringLiteral("driveType"), drive.driveType}, {QStringLiteral("name"), drive.name},
        {QStringLiteral("eTag"), etag}, {QStringLiteral("root"), root}};
    if (!drive.description.isEmpty()) {
        record.insert(QStringLiteral("description"), drive.description);
    }
    if (!drive.quota.isEmpty()) {
        record.insert(QStringLiteral("quota"), drive.quota);
    }
    QJsonArray special;
    // The kind serves as id suffix and as special folder name. Drive "p1" with root
    // "/dav/spaces/p1/" and image ".space/image.png" gets an item "p1!image" named "image.png",
    // with the ETag of "/dav/spaces/p1/.space/image.png".
    for (const auto &[kind, itemPath] : {std::pair{QStringLiteral("image"), drive.image}, std::pair{QStringLiteral("readme"), drive.readme}}) {
        if (itemPath.isEmpty()) {
            continue;
        }
        // Plain concatenation needs a rootPath that ends in a slash. driveFromJson adds a missing
        // one, but drives given to setDrives directly must already have it.
        const QString urlPath = drive.rootPath + itemPath;
        QJsonObject item;
        item.insert(QStringLiteral("id"), QString(drive.id + QLatin1Char('!') + kind));
        item.insert(QStringLiteral("name"), fileName(itemPath));
        item.insert(QStringLiteral("eTag"), quotedEtag(etagOf(urlPath)));
        item.insert(QStringLiteral("webDavUrl"), at(serverUrl, urlPath).toString());
        item.insert(QStringLiteral("specialFolder"), QJsonObject{{QStringLiteral("name"), kind}});
        special.append(item);
    }
    if (!special.isEmpty()) {
        record.insert(QStringLiteral("special"), special);
    }
    return record;
}

HttpResponse GraphDrives::respond(const RecordedRequest &request, const QUrl &serverUrl, const EtagLookup &etagOf) const
{
    if (request.method != "GET") {
        return HttpResponse::make(405);
    }
    bool ok = true;
    const QString token = QUrlQuery(request.query).queryItemValue(skipToken);
    const int first = token.isEmpty() ? 0 : token.toInt(&ok);
    // An index equal to the number of drives passes and yields an empty page; the first page of an
    // empty list depends on that.
    if (!ok || first < 0 || first > _drives.size()) {
        return HttpResponse::make(400, "bad " + skipToken.toLatin1());
    }
    // With 5 drives and a page size of 2 the pages start at 0, 2 and 4. The last one holds qMin(2,
    // 1) = 1 drive, and as 4 + 1 is not below 5 it gets no link.
    const int count = _pageSize > 0 ? qMin<int>(_pageSize, _drives.size() - first) : _drives.size() - first;
    QJsonArray value;
    for (int i = first; i < first + count; ++i) {
        value.append(driveRecord(_drives[i], serverUrl, etagOf));
    }
    QJsonObject page{{QStringLiteral("value"), value}};
    if (first + count < _drives.size()) {
        QUrl next = at(serverUrl, path);
        next.setQuery(QStringLiteral("%1=%2").arg(skipToken).arg(first + count));
        page.insert(QStringLiteral("@odata.nextLink"), next.toString());
    }
    return HttpResponse::make(200, QJsonDocument(page).toJson(QJsonDocument::Compact), "application/json; charset=utf-8");
}

Result<GraphDrive, QString> GraphDrives::driveFromJson(const QJsonObject &object)
{
    GraphDrive drive;
    drive.id = object.value(QLatin1String("id")).toString();
    drive.rootPath = object.value(QLatin1String("root")).toString();
    // A missing key or a value that is not a string reads as empty, so this test refuses those
    // too.
    if (drive.id.isEmpty() || !drive.rootPath.startsWith(QLatin1Char('/'))) {
        return QStringLiteral("a drive needs an \"id\" and a \"root\" path starting with \"/\"");
    }
    if (!drive.rootPath.endsWith(QLatin1Char('/'))) {
        drive.rootPath += QLatin1Char('/');
    }
    // The fallback is the member's default, so an entry without "driveType" stays a "project".
    drive.driveType = object.value(QLatin1String("driveType")).toString(drive.driveType);
    drive.name = object.value(QLatin1String("name")).toString();
    drive.description = object.value(QLatin1String("description")).toString();
    drive.rootId = object.value(QLatin1String("rootId")).toString();
    drive.image = object.value(QLatin1String("image")).toString();
    drive.readme = object.value(QLatin1String("readme")).toString();
    drive.trashed = object.value(QLatin1String("trashed")).toBool();
    drive.etag = object.value(QLatin1String("etag")).toString();
    drive.quota = object.value(QLatin1String("quota")).toObject();
    return drive;
}

Result<void, QString> GraphDrives::load(const QString &fileName, GraphDrives *target)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A document that failed to parse is null and not an object, so this one test covers syntax
    // errors as well as a wrong shape.
    if (!document.isObject() || !document.object().value(QLatin1String("drives")).isArray()) {
        return QStringLiteral("%1: not a JSON object with a \"drives\" array (%2)").arg(fileName, error.errorString());
    }
    // Entries are gathered here first, so a bad one leaves the target with its former drives and
    // page size.
    QList<GraphDrive> drives;
    const QJsonArray entries = document.object().value(QLatin1String("drives")).toArray();
    for (int i = 0; i < entries.size(); ++i) {
        // An entry that is not an object turns into an empty one and is refused for its missing
        // id.
        auto drive = driveFromJson(entries[i].toObject());
        if (!drive) {
            return QStringLiteral("%1: drive %2: %3").arg(fileName).arg(i).arg(drive.error());
        }
        drives.append(*drive);
    }
    target->setDrives(drives);
    target->setPageSize(document.object().value(QLatin1String("pageSize")).toInt());
    return {};
}

} // namespace VXS::Test
