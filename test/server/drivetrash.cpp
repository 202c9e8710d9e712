/*
 * Answers WebDAV requests on one drive's trash from a list of items in memory and a temporary
 * directory that holds their content. take moves a file or folder in under a fresh key and appends
 * its record; respond later finds the item, checks its ETag and hands it to purge or restore,
 * while a PROPFIND goes straight to propfind. List and directory must stay in step: a record is
 * added only after the move in succeeded, and dropped only after the content was removed or moved
 * out. Failures become HTTP statuses, except in take, which returns an empty key.
 */
#include "drivetrash.h"

#include "filestat.h"

#include "libsync/networkjobs/privatenamespace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QXmlStreamWriter>

#include <cstdio>

namespace VXS::Test {

namespace {
    const QString trashDavNamespace = QStringLiteral("DAV:");

    HttpResponse trashStatus(int code)
    {
        return HttpResponse::make(code);
    }

    // The C locale keeps day and month names English, as HTTP dates need: 0 gives "Thu, 01 Jan
    // 1970 00:00:00 GMT".
    QString trashHttpDate(qint64 secondsSinceEpoch)
    {
        return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    }

    // rename(2) itself: it moves directories too and replaces nothing behind the caller's back.
    bool moveLocal(const QString &from, const QString &to)
    {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }

    // FileStat does not follow symbolic links, so a link to a folder counts as no directory and
    // only the link itself is unlinked, not what it points to.
    bool removeLocal(const QString &local)
    {
        return FileStat::of(local).isDirectory ? QDir(local).removeRecursively() : QFile::remove(local);
    }
}

const QString DriveTrash::pathPrefix = QStringLiteral("/dav/spaces/trash-bin/");

DriveTrash::DriveTrash(const QString &driveId)
    : _driveId(driveId)
    , _storage(std::make_unique<QTemporaryDir>())
{
}

// Defined here because the header only forward-declares QTemporaryDir, which unique_ptr needs
// complete to delete it. Its removal deletes the trashed content too.
DriveTrash::~DriveTrash() = default;

bool DriveTrash::serves(const QString &path) const
{
    const QString root = urlPath();
    // The slash in the comparison keeps a drive "d1" from answering for "d10".
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

QString DriveTrash::localOf(const Item &item) const
{
    return _storage->filePath(item.key);
}

// The pointer leads into _items and holds only until the list changes.
const DriveTrash::Item *DriveTrash::item(const QString &key) const
{
    for (const Item &item : _items) {
        if (item.key == key) {
            return &item;
        }
    }
    return nullptr;
}

void DriveTrash::forget(const QString &key)
{
    _items.removeIf([&key](const Item &item) { return item.key == key; });
}

QString DriveTrash::take(const QString &local, const QString &relative)
{
    if (!_storage->isValid()) {
        return {};
    }
    // The number is used up even when the move below fails, so no key is given twice. With
    // "Docs/a.txt" as the first item, the key is "t1", the name "a.txt" and the ETag "trash-t1" in
    // quotes.
    Item item;
    // Keys are not names: two deleted items of one name must both be kept.
    item.key = QStringLiteral("t%1").arg(_nextKey++);
    item.originalName = relative.section(QLatin1Char('/'), -1);
    // The whole path, not its folder: a restore moves the item back to exactly this place.
    item.originalLocation = relative;
    item.deleted = QDateTime::currentDateTimeUtc();
    // Has to be read before the move, after which nothing is left at local.
    item.isDirectory = FileStat::of(local).isDirectory;
    item.etag = "\"trash-" + item.key.toUtf8() + '"';
    if (!FileStat::of(local).exists || !moveLocal(local, localOf(item))) {
        return {};
    }
    _items.append(item);
    return item.key;
}

HttpResponse DriveTrash::respond(const RecordedRequest &request, const LocalPathOf &localPathOf)
{
    if (request.method == "PROPFIND") {
        return propfind(request);
    }
    // For drive "d1", ".../trash-bin/d1/t3/" leaves "/t3". This relies on serves having accepted
    // the path.
    QString rest = request.path.mid(urlPath().size());
    while (rest.endsWith(QLatin1Char('/'))) {
        rest.chop(1);
    }
    if (rest.isEmpty()) {
        return trashStatus(405);
    }
    // Only the items themselves can be purged or restored, never what lies inside a deleted folder.
    const Item *found = rest.lastIndexOf(QLatin1Char('/')) == 0 ? item(rest.mid(1)) : nullptr;
    if (!found) {
        return trashStatus(404);
    }
    if (request.method != "DELETE" && request.method != "MOVE") {
        return trashStatus(405);
    }
    const QByteArray ifMatch = request.header("If-Match");
    // Without the header the request is unconditional; "*" fits whatever item was found.
    if (!ifMatch.isNull() && ifMatch != "*" && ifMatch != found->etag) {
        return trashStatus(412);
    }
    // A copy, because purge and restore still read the item while forget removes its record from
    // _items, which would leave a reference into the list dangling.
    const Item taken = *found;
    return request.method == "DELETE" ? purge(taken) : restore(request, taken, localPathOf);
}

HttpResponse DriveTrash::purge(const Item &item)
{
    if (!removeLocal(localOf(item))) {
        return trashStatus(500);
    }
    forget(item.key);
    return trashStatus(204);
}

HttpResponse DriveTrash::restore(const RecordedRequest &request, const Item &item, const LocalPathOf &localPathOf)
{
    const QByteArray destinationHeader = request.header("Destination");
    if (destinationHeader.isEmpty()) {
        return trashStatus(400);
    }
    // The header may be a full URL or a bare path; only the decoded path counts. localPathOf gives
    // an empty string for a place no tree serves, hence 403.
    const QString destination = localPathOf(QUrl::fromEncoded(destinationHeader).path(QUrl::FullyDecoded));
    if (destination.isEmpty()) {
        return trashStatus(403);
    }
    if (!FileStat::of(QFileInfo(destination).path()).isDirectory) {
        return trashStatus(409);
    }
    // An existing target is replaced unless the header says "F", so a missing header means
    // overwrite.
    if (FileStat::of(destination).exists) {
        if (request.header("Overwrite").trimmed().compare("F", Qt::CaseInsensitive) == 0) {
            return trashStatus(412);
        }
        // Cleared first because rename cannot replace a folder that has content, nor a folder by a
        // file.
        if (!removeLocal(destination)) {
            return trashStatus(500);
        }
    }
    if (!moveLocal(localOf(item), destination)) {
        return trashStatus(500);
    }
    forget(item.key);
    return trashStatus(201);
}

HttpResponse DriveTrash::propfind(const RecordedRequest &request) const
{
    const QByteArray depth = request.header("Depth").trimmed();
    // Other depths, such as "infinity", are refused with 400, a null value with 403.
    if (depth != "0" && depth != "1") {
        return trashStatus(depth.isNull() ? 403 : 400);
    }
    QString path = request.path;
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    // Only the trash itself can be listed; a PROPFIND on an item's own path gets 404.
    if (path != urlPath()) {
        return trashStatus(404);
    }
    const QString vx = QString::fromLatin1(VXS::privateNamespace);
    // Only slashes stay unescaped, so a "$" in a drive id becomes "%24" in the href.
    const QByteArray rootHref = QUrl::toPercentEncoding(urlPath() + QLatin1Char('/'), "/");

    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    // Both declarations go out with the next start element, so they stand once on the multistatus
    // and cover everything inside it.
    writer.writeNamespace(trashDavNamespace, QStringLiteral("d"));
    writer.writeNamespace(vx, QStringLiteral("vx"));
    writer.writeStartElement(trashDavNamespace, QStringLiteral("multistatus"));
    // Leaves "prop" open for the caller to fill; each call needs one endResponse, which closes the
    // three elements in reverse order.
    const auto beginResponse = [&writer](const QByteArray &href) {
        writer.writeStartElement(trashDavNamespace, QStringLiteral("response"));
        writer.writeTextElement(trashDavNamespace, QStringLiteral("href"), QString::fromLatin1(href));
        writer.writeStartElement(trashDavNamespace, QStringLiteral("propstat"));
        writer.writeStartElement(trashDavNamespace, QStringLiteral("prop"));
    };
    const auto endResponse = [&writer] {
        writer.writeEndElement(); // prop
        writer.writeTextElement(trashDavNamespace, QStringLiteral("status"), QStringLiteral("HTTP/1.1 200 OK"));
        writer.writeEndElement(); // propstat
        writer.writeEndElement(); // response
    };

    beginResponse(rootHref);
    writer.writeStartElement(trashDavNamespace, QStringLiteral("resourcetype"));
    writer.writeEmptyElement(trashDavNamespace, QStringLiteral("collection"));
    writer.writeEndElement();
    endResponse();
    if (depth == "1") {
        for (const Item &item : _items) {
            beginResponse(rootHref + QUrl::toPercentEncoding(item.key) + (item.isDirectory ? "/" : ""));
            writer.writeStartElement(trashDavNamespace, QStringLiteral("resourcetype"));
            if (item.isDirectory) {
                writer.writeEmptyElement(trashDavNamespace, QStringLiteral("collection"));
            }
            writer.writeEndElement();
            // Size and time come from the stored content. A rename keeps a file's modification
            // time, so this is when it was last written, not when it was deleted.
            const FileStat stat = FileStat::of(localOf(item));
            if (!item.isDirectory) {
                writer.writeTextElement(trashDavNamespace, QStringLiteral("getcontentlength"), QString::number(stat.size));
            }
            writer.writeTextElement(trashDavNamespace, QStringLiteral("getlastmodified"), trashHttpDate(stat.mtime));
            writer.writeTextElement(trashDavNamespace, QStringLiteral("getetag"), QString::fromUtf8(item.etag));
            writer.writeTextElement(vx, QStringLiteral("id"), item.key);
            writer.writeTextElement(vx, QStringLiteral("trashbin-original-filename"), item.originalName);
            writer.writeTextElement(vx, QStringLiteral("trashbin-original-location"), item.originalLocation);
            writer.writeTextElement(vx, QStringLiteral("trashbin-delete-datetime"), item.deleted.toString(Qt::ISODate));
            endResponse();
        }
    }
    writer.writeEndElement(); // multistatus
    writer.writeEndDocument();
    return HttpResponse::make(207, out, "application/xml; charset=utf-8");
}

} // namespace VXS::Test
