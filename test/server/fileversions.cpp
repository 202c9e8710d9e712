/*
 * Keeps earlier contents of files by file id and serves them over WebDAV. keep and plant put
 * content into a temporary directory under a running number, which is also the version's name, and
 * add records it, oldest first. respond parses the path into an Address and then lists the
 * versions, sends one, or restores one over its file. All of them share the _versions map and the
 * _stored counter.
 */
#include "fileversions.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <unistd.h>

namespace VXS::Test {

namespace {
    const QStringList prefixes{QStringLiteral("/remote.php/dav/meta/"), QStringLiteral("/dav/meta/")};

    HttpResponse versionStatus(int code)
    {
        return HttpResponse::make(code);
    }

    QString versionHttpDate(const QDateTime &time)
    {
        return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    }

    // Content and time both enter the hash, so equal contents saved at different times get
    // different tags. A file that cannot be opened is tagged by its time alone.
    QByteArray etagOf(const QString &local, const QDateTime &modified)
    {
        QFile file(local);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (file.open(QIODevice::ReadOnly)) {
            hash.addData(&file);
        }
        hash.addData(QByteArray::number(modified.toMSecsSinceEpoch()));
        return '"' + hash.result().toHex().left(16) + '"';
    }

    // The properties go in as finished XML, so callers escape their values. Both arguments are
    // filled in by one arg call, which keeps a "%20" in the encoded href from being taken for a
    // placeholder.
    QByteArray response(const QString &href, const QString &properties)
    {
        return QStringLiteral("<d:response><d:href>%1</d:href><d:propstat><d:prop>%2</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(href, "/")), properties)
            .toUtf8();
    }
}

FileVersions::FileVersions()
    : _storage(std::make_unique<QTemporaryDir>())
{
}

FileVersions::~FileVersions() = default;

bool FileVersions::serves(const QString &path)
{
    return std::any_of(prefixes.cbegin(), prefixes.cend(), [&path](const QString &prefix) { return path.startsWith(prefix); });
}

// "/dav/meta/00000007/v/3" gives file id "00000007" and version "3". A path ending in "/v" or
// "/v/" leaves the version name empty, which stands for the whole collection. The address is
// written only on success.
bool FileVersions::parse(const QString &path, Address *address)
{
    for (const QString &prefix : prefixes) {
        if (!path.startsWith(prefix)) {
            continue;
        }
        const QStringList parts = path.mid(prefix.size()).split(QLatin1Char('/'));
        // "<id>/v", "<id>/v/" or "<id>/v/<version>"
        if (parts.size() < 2 || parts.size() > 3 || parts.at(0).isEmpty() || parts.at(1) != QLatin1String("v")) {
            return false;
        }
        // Remembered so that the hrefs of a listing use the same prefix as the request.
        address->prefix = prefix;
        address->fileId = parts.at(0).toUtf8();
        address->versionName = parts.size() == 3 ? parts.at(2) : QString();
        return true;
    }
    return false;
}

// The counter rises even when writing fails, so a number is not used for a second file.
QString FileVersions::store(const QByteArray &content, bool *ok)
{
    const QString local = _storage->filePath(QString::number(++_stored));
    QFile file(local);
    *ok = file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    return local;
}

QString FileVersions::storeCopyOf(const QString &local, bool mayLink)
{
    const QString copy = _storage->filePath(QString::number(++_stored));
    // A file about to be replaced by a rename loses its name anyway: a second
    // name keeps its content without copying it (on the same file system).
    if (mayLink && ::link(QFile::encodeName(local).constData(), QFile::encodeName(copy).constData()) == 0) {
        return copy;
    }
    return QFile::copy(local, copy) ? copy : QString();
}

void FileVersions::add(const QByteArray &fileId, const Version &version)
{
    auto &versions = _versions[fileId];
    versions.append(version);
    // New versions go to the end, so the first is the oldest; its stored content is deleted along
    // with the record.
    while (versions.size() > maxVersionsPerFile) {
        QFile::remove(versions.takeFirst().local);
    }
}

// Allows a hard link, which shares its content with the original. The caller must therefore
// replace the file by a rename; writing into it would change the kept version too.
bool FileVersions::keep(const QByteArray &fileId, const QString &local)
{
    return keepAs(fileId, local, true);
}

bool FileVersions::keepAs(const QByteArray &fileId, const QString &local, bool mayLink)
{
    // Recorded separately because a real copy gets a modification time of its own.
    const QDateTime modified = QFileInfo(local).lastModified().toUTC();
    const QString copy = storeCopyOf(local, mayLink);
    if (copy.isEmpty()) {
        return false;
    }
    // _stored is the number storeCopyOf has just used, so name and stored file agree.
    add(fileId, {QString::number(_stored), copy, modified});
    return true;
}

QString FileVersions::plant(const QByteArray &fileId, const QByteArray &content, const QDateTime &modified)
{
    bool ok = false;
    const QString local = store(content, &ok);
    if (!ok) {
        return {};
    }
    const QString name = QString::number(_stored);
    add(fileId, {name, local, modified.toUTC()});
    return name;
}

// The pointer leads into the stored list and holds only until that list changes.
const FileVersions::Version *FileVersions::find(const Address &address) const
{
    const auto it = _versions.constFind(address.fileId);
    if (it == _versions.constEnd()) {
        return nullptr;
    }
    const auto match = std::find_if(it->cbegin(), it->cend(), [&address](const Version &version) { return version.name == address.versionName; });
    return match == it->cend() ? nullptr : &*match;
}

HttpResponse FileVersions::respond(const RecordedRequest &request, const FileWithId &fileWithId, const FileAtPath &fileAtPath)
{
    Address address;
    if (!parse(request.path, &address)) {
        return versionStatus(404);
    }
    if (address.versionName.isEmpty()) {
        if (request.method != "PROPFIND") {
            return versionStatus(405);
        }
        // A file without versions gets an empty listing, and versions remain listed when their
        // file is gone; 404 needs both to be missing.
        if (!_versions.contains(address.fileId) && fileWithId(address.fileId).isEmpty()) {
            return versionStatus(404);
        }
        return propfind(request, address);
    }
    const Version *version = find(address);
    if (!version) {
        return versionStatus(404);
    }
    if (request.method == "GET") {
        return HttpResponse::withFile(200, version->local).setHeader("Content-Type", "application/octet-stream");
    }
    if (request.method == "MOVE") {
        return restore(request, address, fileAtPath);
    }
    return versionStatus(405);
}

HttpResponse FileVersions::propfind(const RecordedRequest &request, const Address &address) const
{
    const QByteArray depth = request.header("Depth").trimmed();
    if (depth != "0" && depth != "1") {
        return versionStatus(400);
    }
    const QString collection = address.prefix + QString::fromUtf8(address.fileId) + QStringLiteral("/v/");
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:multistatus xmlns:d=\"DAV:\">";
    body += response(collection, QStringLiteral("<d:resourcetype><d:collection/></d:resourcetype>"));
    if (depth == "1") {
        for (const Version &version : _versions.value(address.fileId)) {
            // The ETag's quotes are escaped here, as response inserts the properties unchanged.
            const QString properties = QStringLiteral("<d:resourcetype/><d:getcontentlength>%1</d:getcontentlength>"
                                                      "<d:getlastmodified>%2</d:getlastmodified><d:getetag>%3</d:getetag>")
                                           .arg(QFileInfo(version.local).size())
                                           .arg(versionHttpDate(version.modified), QString::fromLatin1(etagOf(version.local, version.modified)).toHtmlEscaped());
            body += response(collection + version.name, properties);
        }
    }
    body += "</d:multistatus>";
    return HttpResponse::make(207, body, "application/xml; charset=utf-8");
}

HttpResponse FileVersions::restore(const RecordedRequest &request, const Address &address, const FileAtPath &fileAtPath)
{
    const QByteArray destination = request.header("Destination");
    if (destination.isEmpty()) {
        return versionStatus(400);
    }
    // A restore writes over a file that exists, so "F" can be refused before the target is looked
    // up.
    if (request.header("Overwrite").trimmed().toUpper() == "F") {
        return versionStatus(412);
    }
    QByteArray targetId;
    const QString target = fileAtPath(QUrl::fromEncoded(destination).path(QUrl::FullyDecoded), &targetId);
    // A version restores only its own file.
    if (target.isEmpty() || targetId != address.fileId) {
        return versionStatus(409);
    }
    // Taken by value, because keepAs appends to the same list and may move its elements. respond
    // has already checked that the version exists.
    const Version restored = *find(address);
    // Copied, not linked: the file is about to be rewritten in place.
    if (!keepAs(address.fileId, target, false)) {
        return versionStatus(500);
    }
    // Written in place, so that the file keeps its id.
    QFile source(restored.local);
    QFile file(target);
    if (!source.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(source.readAll()) != source.size()) {
        return versionStatus(500);
    }
    // The restored content is now the file itself, so its version goes, and only after the write
    // succeeded. With versions 1 and 2 and the counter at 2, restoring 1 leaves 2 and 3, if the
    // limit allows three; 3 is what the file held before.
    auto &versions = _versions[address.fileId];
    versions.erase(std::remove_if(versions.begin(), versions.end(), [&restored](const Version &v) { return v.name == restored.name; }), versions.end());
    QFile::remove(restored.local);
    return versionStatus(204);
}

} // namespace VXS::Test
