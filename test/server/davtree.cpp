/*
 * Serves a local directory as a WebDAV tree under one or more URL prefixes. respond() resolves the
 * path of a request to a local path and hands over to one function per method, while COPY has its
 * own entry because its destination may lie in another tree. Uploads are written to a temporary
 * file inside the tree, and place() renames that over the target, so that readers meet either the
 * old or the new content. Favourites and checksums are held in memory by file id; the id is stored
 * with the file and stays with it when it is moved or replaced.
 */
#include "davtree.h"

#include "drivetrash.h"
#include "filestat.h"
#include "fileversions.h"
#include "httpdate.h"
#include "previewservice.h"

#include "libsync/networkjobs/privatenamespace.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryFile>
#include <QtCore/QUrl>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QScopeGuard>

#include <sys/stat.h>

#include <charconv>
#include <cstdio>

namespace VXS::Test {

namespace {
    const QString davNamespace = QStringLiteral("DAV:");
    // Uploads are written next to their target and renamed into place; listings never show them.
    const QString uploadPrefix = QStringLiteral(".vxts-upload-");
    const QByteArray filePermissions = "RDNVW";
    const QByteArray directoryPermissions = "RDNVCK";

    // lstat() looks at the link itself, so a link to a folder is recognised as a link. A path that
    // cannot be examined counts as no link.
    bool isSymbolicLink(const QString &local)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(local).constData(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    // HTTP headers and the getetag property carry tags in quotes, while the tags stored with
    // checksums are bare. Compare like with like.
    QByteArray quoted(const QByteArray &etag) { return '"' + etag + '"'; }

    /** A number as decimal text, held on the stack: a listing writes a few per entry. */
    class DavDecimal
    {
    public:
        explicit DavDecimal(qint64 value)
            : _size(std::to_chars(_digits, _digits + sizeof _digits, value).ptr - _digits)
        {
        }
        // The view points into this object, so it must be used before the object goes away, as in
        // the full expression that creates a temporary.
        QByteArrayView view() const { return QByteArrayView(_digits, _size); }

    private:
        // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot
        // run out of room. No terminating zero is written.
        char _digits[21];
        qsizetype _size;
    };

    /** The path of an entry as a PROPFIND reply writes it: percent-encoded, collections with a trailing "/". */
    QByteArray hrefOf(const QString &prefix, const QString &relative, bool isDirectory)
    {
        // The prefix already ends in "/", so the root needs no slash added. With prefix "/dav/",
        // the folder "a b/c" becomes "/dav/a%20b/c/"; slashes are kept by the second argument.
        QByteArray href = QUrl::toPercentEncoding(prefix, "/");
        if (!relative.isEmpty()) {
            href += QUrl::toPercentEncoding(relative, "/");
            if (isDirectory) {
                href += '/';
            }
        }
        return href;
    }

    // Works on the text of the path alone. For the root it would name a directory outside the
    // tree, so callers rule out an empty relative path first.
    QString parentOf(const QString &local) { return QFileInfo(local).path(); }

    bool removeAny(const QString &local, bool isDirectory)
    {
        return isDirectory ? QDir(local).removeRecursively() : QFile::remove(local);
    }

    HttpResponse status(int code) { return HttpResponse::make(code); }

    /**
     * Makes room at the target of a MOVE or COPY: 412 when something is there and
     * "Overwrite" is "F", else that is removed. The status to refuse with, else 0.
     */
    int makeRoom(const RecordedRequest &request, const QString &local, bool *replaced)
    {
        // *replaced is set before anything can be refused; callers use it to choose between 204
        // and 201.
        const FileStat existing = FileStat::of(local);
        *replaced = existing.exists;
        if (!existing.exists) {
            return 0;
        }
        if (request.header("Overwrite").trimmed().compare("F", Qt::CaseInsensitive) == 0) {
            return 412;
        }
        // A missing "Overwrite" counts as permission, as WebDAV defines it. The removal cannot be
        // undone, so callers make this their last check before the move or copy.
        return removeAny(local, existing.isDirectory) ? 0 : 500;
    }

    /** Copies a file, or a folder with everything below it but unfinished uploads. */
    bool copyAny(const QString &from, const QString &to, bool withSubtree)
    {
        // Neither QFile::copy() nor mkdir() replaces something that exists, so makeRoom() has to
        // run before the first call.
        if (!FileStat::of(from).isDirectory) {
            return QFile::copy(from, to);
        }
        if (!QDir().mkdir(to)) {
            return false;
        }
        // A copy with depth 0 makes the folder alone, without its children.
        if (!withSubtree) {
            return true;
        }
        // Hidden and system entries are not listed by default and would be lost from the copy
        // without these flags.
        const auto children = QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const auto &name : children) {
            if (!name.startsWith(uploadPrefix) && !copyAny(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, true)) {
                return false;
            }
        }
        return true;
    }

    using PropertyName = DavTree::PropertyName;

    /** The names a PROPFIND body asks for; empty for allprop (or no body). */
    Optional<QList<PropertyName>> requestedProperties(const QByteArray &body)
    {
        // An empty list and an empty Optional mean different things: the first names no property
        // in particular, the second says that the XML was malformed and the request has to be
        // refused.
        QList<PropertyName> names;
        if (body.trimmed().isEmpty()) {
            return names;
        }
        QXmlStreamReader reader(body);
        bool inProp = false;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement()) {
                if (inProp) {
                    names.append({reader.namespaceUri().toString(), reader.name().toString()});
                    // Skipping to the end of the property keeps elements nested in it from being
                    // taken for further names, and consumes its end tag as well.
                    reader.skipCurrentElement();
                } else if (reader.namespaceUri() == davNamespace && reader.name() == QLatin1String("prop")) {
                    inProp = true;
                }
            } else if (reader.isEndElement() && inProp && reader.namespaceUri() == davNamespace && reader.name() == QLatin1String("prop")) {
                inProp = false;
            }
        }
        // atEnd() is also true after a parse error, so the loop's end alone does not show that the
        // body was complete.
        if (reader.hasError()) {
            return {};
        }
        return names;
    }

    struct Range
    {
        qint64 start = 0;
        qint64 end = 0; // inclusive
        // When false, get() answers 416 rather than sending the whole file.
        bool satisfiable = true;
    };

    /** A single byte range; a missing, malformed or multiple range means the whole file. */
    Optional<Range> parseRange(const QByteArray &header, qint64 size)
    {
        if (!header.startsWith("bytes=") || header.contains(',')) {
            return {};
        }
        const QByteArray ranges = header.mid(6).trimmed();
        const qsizetype dash = ranges.indexOf('-');
        if (dash < 0) {
            return {};
        }
        const QByteArray first = ranges.left(dash).trimmed();
        const QByteArray last = ranges.mid(dash + 1).trimmed();
        bool okFirst = false;
        bool okLast = false;
        const qint64 a = first.toLongLong(&okFirst);
        const qint64 b = last.toLongLong(&okLast);
        Range range;
        // Without a first number, the last one counts bytes from the end: "bytes=-500" of 2000
        // bytes is 1500 to 1999. A count larger than the file starts at 0, and a count of 0 or an
        // empty file cannot be satisfied.
        if (first.isEmpty()) {
            if (!okLast || b < 0) {
                return {};
            }
            range.start = qMax<qint64>(0, size - b);
            range.end = size - 1;
            range.satisfiable = b > 0 && size > 0;
            return range;
        }
        // A reversed range such as "bytes=5-2" is malformed, not unsatisfiable, so the whole file
        // is sent for it.
        if (!okFirst || a < 0 || (!last.isEmpty() && (!okLast || b < a))) {
            return {};
        }
        range.start = a;
        // The end is cut to the file: "bytes=1500-9999" of 2000 bytes ends at 1999. A start of
        // 2000 would lie just past the last byte and is unsatisfiable.
        range.end = last.isEmpty() ? size - 1 : qMin(b, size - 1);
        range.satisfiable = a < size;
        return range;
    }
}

// One item of a listing: the path below the root, the path on disk, and a single look at the file,
// so that the size, time and tag reported for it belong together.
struct DavTree::Entry
{
    QString relative;
    QString local;
    FileStat stat;
};

// A requested property with its name already matched to a kind. The matching is done once per
// request, so that writing each entry needs a switch and no string comparisons.
struct DavTree::ListedProperty
{
    enum Kind {
        ResourceType,
        OwnValue,
        ETag,
        LastModified,
        ContentLength,
        ContentType,
        Id,
        Permissions,
        Size,
        Checksums,
        ShareTypes,
        DataFingerprint,
        Favorite,
        PrivateLink,
        // Also used for a known property that this request cannot be given, such as a private link
        // without a "Host" header.
        Missing,
    };
    PropertyName name;
    Kind kind;
    // Filled for the kind OwnValue and empty for the others.
    QString ownValue;
};

// _ids and _versions are built from _root, and members are initialised in the order of their
// declaration, so _root has to be declared before them. absolutePath() drops a trailing slash,
// which resolve() and relativeOf() rely on when they add or skip one.
DavTree::DavTree(const QString &directory)
    : _root(QDir(directory).absolutePath())
    , _ids(_root)
    , _versions(_root, uploadPrefix)
{
}

void DavTree::addPrefix(const QString &urlPrefix)
{
    // Stored prefixes begin and end with a slash: "dav" becomes "/dav/". The closing slash is what
    // keeps "/davx" from matching "/dav/".
    QString prefix = urlPrefix;
    if (!prefix.startsWith(QLatin1Char('/'))) {
        prefix.prepend(QLatin1Char('/'));
    }
    if (!prefix.endsWith(QLatin1Char('/'))) {
        prefix.append(QLatin1Char('/'));
    }
    if (!_prefixes.contains(prefix)) {
        _prefixes.append(prefix);
        // The longest prefix wins when one tree is mounted inside another's path.
        std::sort(_prefixes.begin(), _prefixes.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    }
}

bool DavTree::removePrefix(const QString &urlPrefix)
{
    // The text is compared as it is, so the prefix has to be given in its stored form, such as
    // "/dav/". The result tells whether the tree is still mounted anywhere.
    _prefixes.removeAll(urlPrefix);
    return !_prefixes.isEmpty();
}

bool DavTree::serves(const QString &path) const
{
    for (const auto &prefix : _prefixes) {
        // The second test accepts the mount point without its closing slash: "/dav" for "/dav/".
        if (path.startsWith(prefix) || path == prefix.chopped(1)) {
            return true;
        }
    }
    return false;
}

// Expects a path that is already percent-decoded. The result need not exist on disk; an empty
// result means that no prefix fits or that a segment is refused.
Optional<DavTree::Target> DavTree::resolve(const QString &path) const
{
    for (const auto &prefix : _prefixes) {
        QString rest;
        if (path == prefix.chopped(1)) {
            rest = QString();
        } else if (path.startsWith(prefix)) {
            rest = path.mid(prefix.size());
        } else {
            continue;
        }
        // Empty segments are dropped, so "a//b/" and "a/b" lead to the same local path, and
        // relative neither starts nor ends with a slash.
        const QStringList segments = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString walked = _root;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            const QString &segment = segments[i];
            // Dot segments could climb out of the root, and a null character would cut the path
            // short in system calls. Refusing the upload prefix keeps unfinished uploads out of
            // reach of requests. The refusal is final: no shorter prefix is tried.
            if (segment == QLatin1String(".") || segment == QLatin1String("..") || segment.contains(QChar(0))
                || segment.startsWith(uploadPrefix)) {
                return {};
            }
            // A symbolic link on the way could lead out of the tree.
            walked += QLatin1Char('/') + segment;
            if (i + 1 < segments.size() && isSymbolicLink(walked)) {
                return {};
            }
        }
        const QString relative = segments.join(QLatin1Char('/'));
        return Target{prefix, relative, relative.isEmpty() ? _root : _root + QLatin1Char('/') + relative};
    }
    return {};
}

// Gives the device that the body of a PUT is written to. A null result carries no reason; put()
// makes the same checks again and answers with the fitting status.
std::unique_ptr<QIODevice> DavTree::openUpload(const RecordedRequest &request)
{
    if (request.method != "PUT") {
        return nullptr;
    }
    const auto target = resolve(request.path);
    if (!target || target->relative.isEmpty() || !FileStat::of(parentOf(target->local)).isDirectory) {
        return nullptr;
    }
    // The file lies in the target's own folder, so that the later rename stays within one file
    // system. It deletes itself on destruction until put() turns that off.
    auto file = std::make_unique<QTemporaryFile>(parentOf(target->local) + QLatin1Char('/') + uploadPrefix + QStringLiteral("XXXXXX"));
    if (!file->open()) {
        return nullptr;
    }
    return file;
}

// The device is the one from openUpload() and matters to PUT alone. GET and PUT judge their
// conditions themselves, as they do so at a different point of their checks.
HttpResponse DavTree::respond(const RecordedRequest &request, QIODevice *uploaded)
{
    const auto target = resolve(request.path);
    if (!target) {
        return status(400);
    }
    const QByteArray &method = request.method;
    if (method == "PROPFIND") {
        return propfind(request, *target);
    }
    if (method == "GET" || method == "HEAD") {
        return get(request, *target);
    }
    if (method == "PUT") {
        return put(request, *target, uploaded);
    }
    if (method == "MKCOL") {
        // WebDAV lets MKCOL have a body, but none is understood here, and the standard asks for
        // 415 in that case.
        return request.bodySize > 0 ? status(415) : mkcol(*target);
    }
    if (method == "PROPPATCH") {
        return proppatch(request, *target);
    }
    // A change of what the client saw at some earlier time: only while it is still that.
    if ((method == "DELETE" || method == "MOVE") && !conditionsHold(request, target->local)) {
        return status(412);
    }
    if (method == "DELETE") {
        return remove(*target);
    }
    if (method == "MOVE") {
        return move(request, *target);
    }
    return status(405);
}

QString DavTree::localPath(const QString &path) const
{
    // The root yields an empty string as well, just like a refused path. The file itself need not
    // exist.
    const auto target = resolve(path);
    return target && !target->relative.isEmpty() ? target->local : QString();
}

// The tag is bare, without the quotes of the header form, and empty when nothing exists at the
// path.
QByteArray DavTree::etagAt(const QString &path) const
{
    const auto target = resolve(path);
    if (!target || !FileStat::of(target->local).exists) {
        return {};
    }
    return etag(target->local);
}

QString DavTree::relativeOf(const QString &local) const
{
    // The extra 1 skips the slash: with root "/srv/d", "/srv/d/a/b" becomes "a/b". The root itself
    // becomes empty.
    return local.size() > _root.size() ? local.mid(_root.size() + 1) : QString();
}

QByteArray DavTree::etag(const QString &local) const
{
    return etag(local, FileStat::of(local));
}

// For callers that have already looked at the file: the tag then describes the same state as the
// size and time they report.
QByteArray DavTree::etag(const QString &local, const FileStat &st) const
{
    if (st.isDirectory) {
        // A folder's tag comes from _versions, by its path relative to the root, and not from the
        // folder's own stat.
        return _versions.etagOf(relativeOf(local));
    }
    // Eight bytes of the hash give a tag of 16 hex digits.
    return QCryptographicHash::hash(st.identity(), QCryptographicHash::Sha1).first(8).toHex();
}

// Asking for an id can create one, so a first listing that includes ids may write to the files it
// lists, although this method is const.
QByteArray DavTree::fileId(const QString &local) const
{
    // Only giving a new id writes the attribute, and only that change must not
    // count as a change of the file: reading an id needs no such care.
    QByteArray id = _ids.storedIdOf(local);
    if (id.isEmpty()) {
        _versions.whileWritingAttributeOf(local, [&] { id = _ids.idOf(local); });
    }
    return id;
}

QByteArray DavTree::checksum(const QString &local, const QByteArray &id, const QByteArray &currentEtag)
{
    const auto stored = _checksums.constFind(id);
    // A stored checksum counts only while the file still has the tag it was stored with.
    if (stored != _checksums.constEnd() && stored->etag == currentEtag) {
        return stored->checksum;
    }
    // What is read now is stored for the file as it is now, which may be newer than what the caller saw.
    const QByteArray etagBeforeReading = etag(local);
    QFile file(local);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The hash reads from the open file, so the content need not be held in memory at once. On
    // failure the result is empty and nothing is stored.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return {};
    }
    const QByteArray value = "SHA1:" + hash.result().toHex();
    // If the file changes while it is read, its new tag differs from this earlier one, and the
    // next call computes the checksum again.
    _checksums.insert(id, {etagBeforeReading, value});
    return value;
}

HttpResponse DavTree::withIdentity(HttpResponse response, const QString &local) const
{
    return withIdentity(std::move(response), quoted(etag(local)), fileId(local));
}

// For a caller that already has the tag and the id, as get() does; the other overload looks both
// up afresh. The tag must come in quotes.
HttpResponse DavTree::withIdentity(HttpResponse response, const QByteArray &quotedEtag, const QByteArray &id)
{
    response.addHeader("ETag", quotedEtag);
    response.addHeader("VX-ETag", quotedEtag);
    response.addHeader("VX-FileId", id);
    return response;
}

HttpResponse DavTree::propfind(const RecordedRequest &request, const Target &target)
{
    const QByteArray depth = request.header("Depth").trimmed();
    // A missing Depth means "infinity" to WebDAV, refused as such: listing one
    // level instead would let a client that forgot the header pass unnoticed.
    if (depth.isNull() || depth.compare("infinity", Qt::CaseInsensitive) == 0) {
        return status(403);
    }
    if (depth != "0" && depth != "1") {
        return status(400);
    }
    // The order of the checks decides the answer: a bad "Depth" is reported before a missing
    // target, and a missing target before a malformed body.
    const FileStat targetStat = FileStat::of(target.local);
    if (!targetStat.exists) {
        return status(404);
    }
    const auto requested = requestedProperties(request.body);
    if (!requested) {
        return status(400);
    }
    QList<PropertyName> names = *requested;
    if (names.isEmpty()) {
        const QString vx = QString::fromLatin1(VXS::privateNamespace);
        // These eight stand in for a request that names no property. Others, such as checksums or
        // favorite, are written when asked for by name.
        for (const char *name : {"resourcetype", "getetag", "getlastmodified", "getcontentlength"}) {
            names.append({davNamespace, QString::fromLatin1(name)});
        }
        for (const char *name : {"id", "fileid", "permissions", "size"}) {
            names.append({vx, QString::fromLatin1(name)});
        }
    }

    // One answer: the notifications are read once for all of its entries.
    _versions.holdNotifications();
    // The guard releases the notifications on whichever path the function is left; a hold without
    // its release would outlast this answer.
    const auto release = qScopeGuard([this] { _versions.releaseNotifications(); });
    QList<QPair<QString, FileStat>> children;
    // Depth 1 on a file lists the file alone.
    if (targetStat.isDirectory && depth != "0") {
        children = _versions.childrenWithStats(target.local);
    }

    // "return=minimal" leaves out what the items do not have.
    const bool preferMinimal = request.header("Prefer").contains("return=minimal");
    // No own values are passed here; those come with writeFavorites().
    const QList<ListedProperty> properties = listedProperties(request, names, {});
    MultistatusWriter writer;
    // A rough size per item, plus one for the target itself: 9 children with 8 properties reserve
    // 10 * (160 + 64 * 8) = 6720 bytes. A wrong guess does not alter the result.
    writer.reserve((children.size() + 1) * (160 + 64 * properties.size()));
    writer.writeStartDocument();
    writer.writeNamespace(davNamespace, QStringLiteral("d"));
    QStringList namespaces;
    for (const auto &n : std::as_const(names)) {
        // Each foreign namespace is declared once, with a prefix numbered after it is appended:
        // the first is "x1", the next "x2". "DAV:" already has "d".
        if (n.ns != davNamespace && !namespaces.contains(n.ns)) {
            namespaces.append(n.ns);
            writer.writeNamespace(n.ns, QStringLiteral("x%1").arg(namespaces.size()));
        }
    }
    writer.writeStartElement(davNamespace, QStringLiteral("multistatus"));
    writeResponse(writer, request, properties, hrefOf(target.prefix, target.relative, targetStat.isDirectory),
        {target.relative, target.local, targetStat}, preferMinimal);
    // A child's href is its folder's and its encoded name: the folder's part is encoded once.
    const QByteArray folderHref = hrefOf(target.prefix, target.relative, true);
    for (const auto &[name, st] : std::as_const(children)) {
        QByteArray href = folderHref + QUrl::toPercentEncoding(name, "/");
        if (st.isDirectory) {
            href += '/';
        }
        const QString relative = target.relative.isEmpty() ? name : target.relative + QLatin1Char('/') + name;
        writeResponse(writer, request, properties, href, {relative, target.local + QLatin1Char('/') + name, st}, preferMinimal);
    }
    writer.writeEndElement(); // multistatus
    writer.writeEndDocument();
    return HttpResponse::make(207, writer.data(), "application/xml; charset=utf-8");
}

QList<DavTree::ListedProperty> DavTree::listedProperties(const RecordedRequest &request, const QList<PropertyName> &names,
    const QMap<QString, QString> &ownValues) const
{
    // A private link is an absolute URL, and the host to put in it is known from this header
    // alone.
    const bool hasHost = !request.header("Host").isEmpty();
    QList<ListedProperty> properties;
    properties.reserve(names.size());
    // The writer finds a namespace's prefix at once when it gets the string that declared it.
    QStringList namespaces{davNamespace};
    for (const auto &n : names) {
        const bool isDav = n.ns == davNamespace;
        // The server's own properties exist only in its namespace; asked in any other they are unknown.
        const bool isOwn = n.ns == QLatin1String(VXS::privateNamespace);
        const QString &name = n.name;
        qsizetype known = namespaces.indexOf(n.ns);
        if (known < 0) {
            known = namespaces.size();
            namespaces.append(n.ns);
        }
        // Starts as Missing, so a name that no branch below recognises is reported as not found.
        ListedProperty property{{namespaces[known], name}, ListedProperty::Missing, QString()};
        if (isDav && name == QLatin1String("resourcetype")) {
            property.kind = ListedProperty::ResourceType;
        } else if (isOwn && ownValues.contains(name)) {
            // Tested before the server's own names, so a value passed by the caller wins: one
            // given for "id" replaces the stored id in the answer.
            property.kind = ListedProperty::OwnValue;
            property.ownValue = ownValues.value(name);
        } else if (isDav && name == QLatin1String("getetag")) {
            property.kind = ListedProperty::ETag;
        } else if (isDav && name == QLatin1String("getlastmodified")) {
            property.kind = ListedProperty::LastModified;
        } else if (isDav && name == QLatin1String("getcontentlength")) {
            property.kind = ListedProperty::ContentLength;
        } else if (isDav && name == QLatin1String("getcontenttype")) {
            property.kind = ListedProperty::ContentType;
        } else if (isOwn && (name == QLatin1String("id") || name == QLatin1String("fileid"))) {
            property.kind = ListedProperty::Id;
        } else if (isOwn && name == QLatin1String("permissions")) {
            property.kind = ListedProperty::Permissions;
        } else if (isOwn && name == QLatin1String("size")) {
            property.kind = ListedProperty::Size;
        } else if (isOwn && name == QLatin1String("checksums")) {
            property.kind = ListedProperty::Checksums;
        } else if (isOwn && name == QLatin1String("share-types")) {
            property.kind = ListedProperty::ShareTypes;
        } else if (isOwn && name == QLatin1String("data-fingerprint")) {
            property.kind = ListedProperty::DataFingerprint;
        } else if (isOwn && name == QLatin1String("favorite")) {
            property.kind = ListedProperty::Favorite;
        } else if (isOwn && name == QLatin1String("privatelink") && hasHost) {
            property.kind = ListedProperty::PrivateLink;
        }
        properties.append(property);
    }
    return properties;
}

// Writes one response element: first the properties the entry has under status 200, then the
// others under 404. The writer must already be inside multistatus, with the namespaces of the
// properties declared.
void DavTree::writeResponse(MultistatusWriter &writer, const RecordedRequest &request, const QList<ListedProperty> &properties,
    QByteArrayView href, const Entry &entry, bool preferMinimal)
{
    const bool dir = entry.stat.isDirectory;
    // Each is looked up once per entry, and only when a property needs it.
    QByteArray id;
    // A lookup may have to create the id and write it to the file, which is a further reason to
    // leave it out when no property needs it.
    const auto idOfEntry = [&] {
        if (id.isEmpty()) {
            id = fileId(entry.local);
        }
        return id;
    };
    QByteArray currentEtag;
    const auto etagOfEntry = [&] {
        if (currentEtag.isEmpty()) {
            currentEtag = etag(entry.local, entry.stat);
        }
        return currentEtag;
    };
    writer.writeStartElement(davNamespace, QStringLiteral("response"));
    writer.writeLatin1TextElement(davNamespace, QStringLiteral("href"), href);

    QList<PropertyName> missing;
    writer.writeStartElement(davNamespace, QStringLiteral("propstat"));
    writer.writeStartElement(davNamespace, QStringLiteral("prop"));
    for (const auto &property : properties) {
        const QString &ns = property.name.ns;
        const QString &name = property.name.name;
        // In this switch "continue" means that the property is written, while "break" leads to the
        // line that records it as missing. A new kind has to end in one of the two.
        switch (property.kind) {
        case ListedProperty::ResourceType:
            writer.writeStartElement(ns, name);
            if (dir) {
                writer.writeEmptyElement(davNamespace, QStringLiteral("collection"));
            }
            writer.writeEndElement();
            continue;
        case ListedProperty::OwnValue:
            writer.writeTextElement(ns, name, property.ownValue);
            continue;
        case ListedProperty::ETag:
            writer.writeLatin1TextElement(ns, name, quoted(etagOfEntry()));
            continue;
        case ListedProperty::LastModified:
            writer.writeLatin1TextElement(ns, name, httpDate(entry.stat.mtime));
            continue;
        case ListedProperty::ContentLength:
            // A folder has no content length, so the property is reported as missing and not as 0.
            if (dir) {
                break;
            }
            writer.writeLatin1TextElement(ns, name, DavDecimal(entry.stat.size).view());
            continue;
        case ListedProperty::ContentType:
            if (dir) {
                break;
            }
            writer.writeLatin1TextElement(ns, name, "application/octet-stream");
            continue;
        case ListedProperty::Id:
            writer.writeLatin1TextElement(ns, name, idOfEntry());
            continue;
        case ListedProperty::Permissions:
            writer.writeLatin1TextElement(ns, name, dir ? directoryPermissions : filePermissions);
            continue;
        case ListedProperty::Size:
            // A file's size comes from its stat; a folder's is asked of _versions.
            writer.writeLatin1TextElement(ns, name, DavDecimal(dir ? _versions.sizeOf(relativeOf(entry.local)) : entry.stat.size).view());
            continue;
        case ListedProperty::Checksums:
            // Without _listsChecksums the property is reported as missing, and no file is read for
            // it.
            if (dir || !_listsChecksums) {
                break;
            }
            writer.writeStartElement(ns, name);
            // This may read the whole file, unless a checksum for its current tag is already
            // stored.
            writer.writeLatin1TextElement(ns, QStringLiteral("checksum"), checksum(entry.local, idOfEntry(), etagOfEntry()));
            writer.writeEndElement();
            continue;
        case ListedProperty::ShareTypes:
            // No shares are known here, so the property is present and empty.
            writer.writeLatin1TextElement(ns, name, "");
            continue;
        case ListedProperty::DataFingerprint:
            writer.writeTextElement(ns, name, QString::fromUtf8(_dataFingerprint));
            continue;
        case ListedProperty::Favorite:
            writer.writeLatin1TextElement(ns, name, _favorites.contains(idOfEntry()) ? "1" : "0");
            continue;
        case ListedProperty::PrivateLink:
            writer.writeTextElement(ns, name,
                QStringLiteral("%1://%2/f/%3")
                    .arg(request.tls ? QStringLiteral("https") : QStringLiteral("http"), QString::fromLatin1(request.header("Host")),
                        QString::fromLatin1(idOfEntry())));
            continue;
        case ListedProperty::Missing:
            break;
        }
        missing.append(property.name);
    }
    // The 200 block is written even when it holds no property.
    writer.writeEndElement(); // prop
    writer.writeLatin1TextElement(davNamespace, QStringLiteral("status"), "HTTP/1.1 200 OK");
    writer.writeEndElement(); // propstat
    // With a minimal answer, missing properties are dropped without a trace and not listed under
    // 404.
    if (!missing.isEmpty() && !preferMinimal) {
        writer.writeStartElement(davNamespace, QStringLiteral("propstat"));
        writer.writeStartElement(davNamespace, QStringLiteral("prop"));
        for (const auto &n : std::as_const(missing)) {
            writer.writeEmptyElement(n.ns, n.name);
        }
        writer.writeEndElement();
        writer.writeLatin1TextElement(davNamespace, QStringLiteral("status"), "HTTP/1.1 404 Not Found");
        writer.writeEndElement();
    }
    writer.writeEndElement(); // response
}

// Serves HEAD as well as GET, with the same status and headers. The conditions are tested before
// the range, so that a part is never chosen from a file the client did not mean.
HttpResponse DavTree::get(const RecordedRequest &request, const Target &target)
{
    const FileStat st = FileStat::of(target.local);
    if (!st.exists) {
        return status(404);
    }
    if (st.isDirectory) {
        return status(405);
    }
    // Previews branch off before the conditions and the range below, so none of those apply to
    // them.
    if (PreviewService::handles(request)) {
        return PreviewService::respond(request, target.local);
    }
    // One look at the file for the whole answer.
    const QByteArray currentEtag = etag(target.local, st);
    const QByteArray currentTag = quoted(currentEtag);
    const QByteArray id = fileId(target.local);
    // A client that holds a copy asks for this one only, or only for a newer one.
    const QByteArray ifMatch = request.header("If-Match");
    // The header is compared as a whole with the quoted tag, so it has to hold a single tag or
    // "*". A null value means that the header was not sent.
    if (!ifMatch.isNull() && ifMatch != "*" && ifMatch != currentTag) {
        return status(412);
    }
    const QByteArray ifNoneMatch = request.header("If-None-Match");
    if (!ifNoneMatch.isNull() && (ifNoneMatch == "*" || ifNoneMatch == currentTag)) {
        // The client's copy is current; it gets the tag and the id again, but no content.
        return withIdentity(status(304), currentTag, id);
    }
    HttpResponse response;
    const auto range = parseRange(request.header("Range"), st.size);
    if (range && !range->satisfiable) {
        response = status(416);
        // Tells the client the present size, so that it can ask again with a range that fits.
        response.addHeader("Content-Range", "bytes */" + QByteArray::number(st.size));
        return response;
    }
    if (range) {
        // The range end is inclusive, while the last argument is a length: 1500 to 1999 gives 500
        // bytes.
        response = HttpResponse::withFile(206, target.local, range->start, range->end - range->start + 1);
        response.addHeader("Content-Range",
            "bytes " + QByteArray::number(range->start) + '-' + QByteArray::number(range->end) + '/' + QByteArray::number(st.size));
    } else {
        response = HttpResponse::withFile(200, target.local, 0, st.size);
    }
    response.addHeader("Content-Type", "application/octet-stream");
    response.addHeader("Accept-Ranges", "bytes");
    response.addHeader("Last-Modified", httpDate(st.mtime));
    // A download offers a checksum that is already stored for this state of the file, but does not
    // compute one, which would mean reading the file in full first.
    const auto stored = _checksums.constFind(id);
    if (stored != _checksums.constEnd() && stored->etag == currentEtag) {
        response.addHeader("VX-Checksum", stored->checksum);
    }
    return withIdentity(response, currentTag, id);
}

// Tests "If-Match" and "If-None-Match" for requests that change something. A header that was not
// sent sets no condition.
bool DavTree::conditionsHold(const RecordedRequest &request, const QString &local) const
{
    const bool exists = FileStat::of(local).exists;
    const QByteArray ifMatch = request.header("If-Match");
    // A missing file fails any "If-Match", even "*", which asks that something be there.
    if (!ifMatch.isNull() && (!exists || (ifMatch != "*" && ifMatch != quoted(etag(local))))) {
        return false;
    }
    // Here "*" is the one value that counts: it asks that nothing exists yet, so that an upload
    // creates a file but never replaces one.
    return !(request.header("If-None-Match") == "*" && exists);
}

// Puts a finished upload at its target and returns 0, or the status to refuse with. Time,
// permissions and id are all set on the temporary file, so the rename is the last step and the
// target appears complete.
int DavTree::place(QFileDevice &file, const QString &local, Optional<qint64> mtime, bool *mtimeAccepted)
{
    // An earlier write error, such as a full disk, surfaces here. The flush must also come before
    // the time is set, because a later write would change the time again.
    if (file.error() != QFileDevice::NoError || !file.flush()) {
        return 507;
    }
    *mtimeAccepted = mtime && file.setFileTime(QDateTime::fromSecsSinceEpoch(*mtime, Qt::UTC), QFileDevice::FileModificationTime);
    // Temporary files are private to their owner; an uploaded file is not.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // A replaced file keeps its id, as on a real server, and its content stays as an earlier version.
    if (FileStat::of(local).exists) {
        // Has to happen before the rename, while the earlier content is still at the target.
        // Without _fileVersions no earlier versions are kept.
        if (_fileVersions && !_fileVersions->keep(fileId(local), local)) {
            return 500;
        }
        // The id is put on the new file beforehand, so that the rename brings it along and
        // anything stored under that id still applies.
        if (!_ids.carry(local, file.fileName())) {
            return 500;
        }
    }
    // The system call replaces an existing target in one step, whereas QFile::rename() refuses
    // when one exists.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(local).constData()) != 0) {
        return 500;
    }
    return 0;
}

// Must run after place(), because the checksum is stored with the tag the file has now. The
// client's value is taken as sent, without computing it again, and goes out with later downloads
// until the file changes.
void DavTree::rememberChecksum(const QString &local, const QByteArray &checksumHeader)
{
    if (!checksumHeader.isEmpty()) {
        _checksums.insert(fileId(local), {etag(local), checksumHeader});
    }
}

HttpResponse DavTree::put(const RecordedRequest &request, const Target &target, QIODevice *uploaded)
{
    if (target.relative.isEmpty()) {
        return status(405);
    }
    // Looked up before place(), after which nothing would show whether the file is new (201) or
    // replaced (204).
    const FileStat old = FileStat::of(target.local);
    if (old.isDirectory || !FileStat::of(parentOf(target.local)).isDirectory) {
        return status(409);
    }
    if (!conditionsHold(request, target.local)) {
        return status(412);
    }
    const QByteArray totalLength = request.header("VX-Total-Length");
    // A body shorter or longer than announced is refused before the target is touched. Text that
    // is no number reads as 0.
    if (!totalLength.isNull() && totalLength.toLongLong() != request.bodySize) {
        return status(400);
    }
    auto *file = qobject_cast<QTemporaryFile *>(uploaded);
    // There is no file when openUpload() could not create one, or when the caller passed another
    // kind of device.
    if (!file) {
        return status(507);
    }
    bool validMtime = false;
    const qint64 mtime = request.header("X-VX-Mtime").toLongLong(&validMtime);
    bool mtimeAccepted = false;
    // Without a readable time in the header, the file keeps the time at which it was written.
    if (const int failure = place(*file, target.local, validMtime ? Optional<qint64>(mtime) : Optional<qint64>(), &mtimeAccepted)) {
        return status(failure);
    }
    // The file now has its final name, so there is nothing left to delete. On every earlier return
    // the temporary file still cleans up after itself.
    file->setAutoRemove(false);
    rememberChecksum(target.local, request.header("VX-Checksum"));
    HttpResponse response = withIdentity(status(old.exists ? 204 : 201), target.local);
    // Confirmed only when the time was really set, so that the client can tell.
    if (mtimeAccepted) {
        response.addHeader("X-VX-MTime", "accepted");
    }
    return response;
}

// Lets an upload in parts be refused before its data is sent: 0 means go ahead. Whether the parent
// folder exists is tested in placeUpload().
int DavTree::refusalOfUpload(const RecordedRequest &request, const QString &path) const
{
    const auto target = resolve(path);
    if (!target || target->relative.isEmpty()) {
        return 400;
    }
    if (FileStat::of(target->local).isDirectory) {
        return 409;
    }
    return conditionsHold(request, target->local) ? 0 : 412;
}

QString DavTree::partialUploadTemplate() const
{
    // The upload prefix makes resolve() refuse the name and copies skip it. The X characters at
    // the end number partialUploadRandomLength.
    return _root + QLatin1Char('/') + uploadPrefix + QStringLiteral("tus-") + QString(partialUploadRandomLength, QLatin1Char('X'));
}

// Turns a complete partial file into the file at the path. On success the partial file is gone
// from its old name, since it was renamed. The request's conditions are not tested here;
// refusalOfUpload() does that.
HttpResponse DavTree::placeUpload(const QString &partial, const QString &path, Optional<qint64> mtime, const QByteArray &checksumHeader)
{
    const auto target = resolve(path);
    if (!target || target->relative.isEmpty()) {
        return status(400);
    }
    if (FileStat::of(target->local).isDirectory || !FileStat::of(parentOf(target->local)).isDirectory) {
        return status(409);
    }
    QFile file(partial);
    // ReadWrite opens the file without emptying it; place() then sets the time through this open
    // handle.
    if (!file.open(QIODevice::ReadWrite)) {
        return status(500);
    }
    bool mtimeAccepted = false;
    if (const int failure = place(file, target->local, mtime, &mtimeAccepted)) {
        return status(failure);
    }
    rememberChecksum(target->local, checksumHeader);
    HttpResponse response = withIdentity(status(200), target->local);
    response.addHeader("VX-Perm", filePermissions);
    return response;
}

HttpResponse DavTree::mkcol(const Target &target)
{
    // The root always counts as existing, so it gets the same 405 as any name already taken.
    if (target.relative.isEmpty() || FileStat::of(target.local).exists) {
        return status(405);
    }
    if (!FileStat::of(parentOf(target.local)).isDirectory) {
        return status(409);
    }
    // mkdir() makes a single level, which is why a missing parent is answered with 409 above.
    if (!QDir().mkdir(target.local)) {
        return status(500);
    }
    return withIdentity(status(201), target.local);
}

HttpResponse DavTree::remove(const Target &target)
{
    // The root may not be deleted, as the tree would have nothing left to serve.
    if (target.relative.isEmpty()) {
        return status(403);
    }
    const FileStat st = FileStat::of(target.local);
    if (!st.exists) {
        return status(404);
    }
    if (_trash) {
        // With a trash set, the item is handed over to it and not deleted here; an empty result
        // from take() means failure.
        return status(_trash->take(target.local, target.relative).isEmpty() ? 500 : 204);
    }
    if (!removeAny(target.local, st.isDirectory)) {
        return status(500);
    }
    return status(204);
}

bool DavTree::setFavorite(const QString &path, bool favorite)
{
    const auto target = resolve(path);
    if (!target || !FileStat::of(target->local).exists) {
        return false;
    }
    // Marked by id and not by path, so the mark stays with the file when it is renamed.
    const QByteArray id = fileId(target->local);
    if (favorite) {
        _favorites.insert(id);
    } else {
        _favorites.remove(id);
    }
    return true;
}

// Leaves the document open inside multistatus. The caller has to write the two closing calls, as
// proppatch() does at its end.
void DavTree::startMultistatus(MultistatusWriter &writer)
{
    writer.writeStartDocument();
    writer.writeNamespace(davNamespace, QStringLiteral("d"));
    writer.writeNamespace(QString::fromLatin1(VXS::privateNamespace), QStringLiteral("vx"));
    writer.writeStartElement(davNamespace, QStringLiteral("multistatus"));
}

bool DavTree::writeFavorites(MultistatusWriter &writer, const RecordedRequest &request, const QString &hrefPrefix, const QMap<QString, QString> &ownValues)
{
    // Read before anything is written, so after a false result the writer is untouched and can
    // still be given up for an error answer.
    const auto names = requestedProperties(request.body);
    if (!names) {
        return false;
    }
    QList<Entry> favorites;
    collectFavorites(_root, QString(), &favorites);
    // Folders are read in whatever order _versions gives; sorting by relative path puts the answer
    // in a fixed order.
    std::sort(favorites.begin(), favorites.end(), [](const Entry &a, const Entry &b) { return a.relative < b.relative; });
    // Unlike in propfind(), an empty list of names is not filled with defaults, so each favourite
    // is then written with its href and no properties.
    const QList<ListedProperty> properties = listedProperties(request, *names, ownValues);
    for (const auto &entry : std::as_const(favorites)) {
        writeResponse(writer, request, properties, hrefOf(hrefPrefix, entry.relative, entry.stat.isDirectory), entry, true);
    }
    return true;
}

// Walks the tree below the folder and appends each marked item, looking inside marked folders too.
// The starting folder itself is not tested.
void DavTree::collectFavorites(const QString &local, const QString &relative, QList<Entry> *found) const
{
    for (const auto &name : _versions.children(local)) {
        const QString childLocal = local + QLatin1Char('/') + name;
        const QString childRelative = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        const FileStat st = FileStat::of(childLocal);
        if (_favorites.contains(fileId(childLocal))) {
            found->append({childRelative, childLocal, st});
        }
        // A linked folder can be a favourite but is not entered: it could lead out of the tree or
        // back to a folder above and never end.
        if (st.isDirectory && !isSymbolicLink(childLocal)) {
            collectFavorites(childLocal, childRelative, found);
        }
    }
}

HttpResponse DavTree::proppatch(const RecordedRequest &request, const Target &target)
{
    const FileStat st = FileStat::of(target.local);
    if (!st.exists) {
        return status(404);
    }
    // The changes in body order: each property with the value to set, or a null value to remove it.
    QList<QPair<PropertyName, QString>> changes;
    QXmlStreamReader reader(request.body);
    if (!reader.readNextStartElement() || reader.namespaceUri() != davNamespace || reader.name() != QLatin1String("propertyupdate")) {
        return status(400);
    }
    // readNextStartElement() returns false at the end tag of the surrounding element, so each
    // nested loop covers one level: set or remove, then prop, then the properties.
    while (reader.readNextStartElement()) {
        const bool set = reader.namespaceUri() == davNamespace && reader.name() == QLatin1String("set");
        const bool remove = reader.namespaceUri() == davNamespace && reader.name() == QLatin1String("remove");
        if (!set && !remove) {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.namespaceUri() != davNamespace || reader.name() != QLatin1String("prop")) {
                reader.skipCurrentElement();
                continue;
            }
            while (reader.readNextStartElement()) {
                const PropertyName property{reader.namespaceUri().toString(), reader.name().toString()};
                // Consumes the property up to its end tag, including any nested elements, which
                // leaves the reader ready for the next sibling.
                const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                changes.append({property, set ? text : QString()});
            }
        }
    }
    // The loops also stop at a parse error, so this check is what keeps half a body from being
    // applied. A body without changes is refused as well.
    if (reader.hasError() || changes.isEmpty()) {
        return status(400);
    }
    // All or nothing: one property that cannot change keeps the others as they are.
    const auto isFavorite = [](const PropertyName &p) {
        return p.ns == QLatin1String(VXS::privateNamespace) && p.name == QLatin1String("favorite");
    };
    // A null text stands for removal and counts as false, so removing the property clears the
    // mark. Other texts, such as "yes", give no value and make the whole request fail.
    const auto favoriteValue = [](const QString &text) -> Optional<bool> {
        if (text.isNull() || text == QLatin1String("false") || text == QLatin1String("0")) {
            return false;
        }
        if (text == QLatin1String("true") || text == QLatin1String("1")) {
            return true;
        }
        return {};
    };
    const bool allChangeable = std::all_of(changes.cbegin(), changes.cend(), [&](const auto &change) {
        return isFavorite(change.first) && favoriteValue(change.second);
    });
    if (allChangeable) {
        // Looked up only when something will change, so a refused request does not give the file
        // an id.
        const QByteArray id = fileId(target.local);
        for (const auto &change : std::as_const(changes)) {
            // Applied in body order, so the last change wins: "1" followed by "0" leaves the item
            // unmarked.
            if (*favoriteValue(change.second)) {
                _favorites.insert(id);
            } else {
                _favorites.remove(id);
            }
        }
    }

    MultistatusWriter writer;
    startMultistatus(writer);
    writer.writeStartElement(davNamespace, QStringLiteral("response"));
    writer.writeTextElement(davNamespace, QStringLiteral("href"), QString::fromLatin1(hrefOf(target.prefix, target.relative, st.isDirectory)));
    for (const auto &change : std::as_const(changes)) {
        QString line = QStringLiteral("HTTP/1.1 200 OK");
        if (!allChangeable) {
            const bool own = isFavorite(change.first) && favoriteValue(change.second);
            // After a refusal, a change that would have worked gets 424, favorite with an unusable
            // value 409 and any other property 403. Setting favorite to "1" together with an
            // unknown property thus gives 424 and 403.
            line = own ? QStringLiteral("HTTP/1.1 424 Failed Dependency")
                       : isFavorite(change.first) ? QStringLiteral("HTTP/1.1 409 Conflict") : QStringLiteral("HTTP/1.1 403 Forbidden");
        }
        writer.writeStartElement(davNamespace, QStringLiteral("propstat"));
        writer.writeStartElement(davNamespace, QStringLiteral("prop"));
        writer.writeEmptyElement(change.first.ns, change.first.name);
        writer.writeEndElement();
        writer.writeTextElement(davNamespace, QStringLiteral("status"), line);
        writer.writeEndElement();
    }
    writer.writeEndElement(); // response
    writer.writeEndElement(); // multistatus
    writer.writeEndDocument();
    return HttpResponse::make(207, writer.data(), "application/xml; charset=utf-8");
}

// Copies from this tree into destinationTree, which may be this same tree. The checks come first
// and the destination is cleared last, just before the copy.
HttpResponse DavTree::copyTo(const RecordedRequest &request, DavTree &destinationTree)
{
    const QByteArray destinationHeader = request.header("Destination");
    const QByteArray depth = request.header("Depth").trimmed();
    // WebDAV allows a copy with depth 0 or infinity; a missing header means infinity, and depth 1
    // is refused.
    if (destinationHeader.isEmpty() || !(depth.isNull() || depth == "0" || depth.compare("infinity", Qt::CaseInsensitive) == 0)) {
        return status(400);
    }
    const auto source = resolve(request.path);
    // Only the path of the destination URL is used, decoded as resolve() expects it; scheme and
    // host are not compared.
    const auto destination = destinationTree.resolve(QUrl::fromEncoded(destinationHeader).path(QUrl::FullyDecoded));
    if (!source || !destination || destination->relative.isEmpty()) {
        return status(403);
    }
    const FileStat st = FileStat::of(source->local);
    if (!st.exists) {
        return status(404);
    }
    // The conditions concern the source; the destination is governed by "Overwrite".
    if (!conditionsHold(request, source->local)) {
        return status(412);
    }
    if (destination->local == source->local) {
        return status(403);
    }
    // A folder copied into itself would meet its own copy on the way down. The added slashes
    // compare whole names: "/d/a" to "/d/a/b" is refused, while "/d/a" to "/d/ab" is not.
    if (QString(destination->local + QLatin1Char('/')).startsWith(source->local + QLatin1Char('/'))
        || !FileStat::of(parentOf(destination->local)).isDirectory) {
        return status(409);
    }
    bool replaced = false;
    if (const int refused = makeRoom(request, destination->local, &replaced)) {
        return status(refused);
    }
    if (!copyAny(source->local, destination->local, depth != "0")) {
        return status(507);
    }
    // The tag and the id must come from the tree that now holds the copy.
    return destinationTree.withIdentity(status(replaced ? 204 : 201), destination->local);
}

// Searches the direct children of one folder, given relative to the root. An empty id is turned
// away first, so that it cannot match anything.
QString DavTree::nameWithId(const QString &relativeFolder, const QByteArray &id) const
{
    const QString folder = relativeFolder.isEmpty() ? _root : _root + QLatin1Char('/') + relativeFolder;
    if (id.isEmpty() || !FileStat::of(folder).isDirectory) {
        return {};
    }
    for (const auto &name : _versions.children(folder)) {
        if (fileId(folder + QLatin1Char('/') + name) == id) {
            return name;
        }
    }
    return {};
}

QString DavTree::fileWithId(const QByteArray &id) const
{
    if (id.isEmpty()) {
        return {};
    }
    // A queue of folders still to visit, so the search goes level by level and files near the root
    // are found first. Folders are entered but never returned, even if the id is theirs.
    QStringList folders{_root};
    while (!folders.isEmpty()) {
        const QString folder = folders.takeFirst();
        for (const auto &name : _versions.children(folder)) {
            const QString local = folder + QLatin1Char('/') + name;
            if (FileStat::of(local).isDirectory) {
                folders.append(local);
            } else if (fileId(local) == id) {
                return local;
            }
        }
    }
    return {};
}

// Gives the local path of an existing file. A folder, a missing item or a refused path gives an
// empty string and leaves *id as it was.
QString DavTree::fileAt(const QString &path, QByteArray *id) const
{
    const auto target = resolve(path);
    const FileStat st = target ? FileStat::of(target->local) : FileStat();
    if (!target || !st.exists || st.isDirectory) {
        return {};
    }
    *id = fileId(target->local);
    return target->local;
}

HttpResponse DavTree::move(const RecordedRequest &request, const Target &source)
{
    const QByteArray destinationHeader = request.header("Destination");
    if (destinationHeader.isEmpty()) {
        return status(400);
    }
    const QUrl url = QUrl::fromEncoded(destinationHeader);
    // Resolved against this same tree, so a destination that none of its prefixes serve is refused
    // with 403.
    const auto destination = resolve(url.path(QUrl::FullyDecoded));
    if (!destination || source.relative.isEmpty() || destination->relative.isEmpty()) {
        return status(403);
    }
    const FileStat st = FileStat::of(source.local);
    if (!st.exists) {
        return status(404);
    }
    if (destination->local == source.local) {
        return status(403);
    }
    // As in copyTo(), the added slashes compare whole names. Moving "a" to "a/b" would put a
    // folder inside itself and gives 409, while "ab" is a different name.
    if (QString(destination->relative + QLatin1Char('/')).startsWith(source.relative + QLatin1Char('/'))
        || !FileStat::of(parentOf(destination->local)).isDirectory) {
        return status(409);
    }
    bool replaced = false;
    if (const int refused = makeRoom(request, destination->local, &replaced)) {
        return status(refused);
    }
    // The rename moves a folder with all its content in one step. Ids are stored with the files,
    // so they come along, and favourites stay marked.
    if (::rename(QFile::encodeName(source.local).constData(), QFile::encodeName(destination->local).constData()) != 0) {
        return status(500);
    }
    return withIdentity(status(replaced ? 204 : 201), destination->local);
}

} // namespace VXS::Test
