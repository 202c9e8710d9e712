#pragma once

#include "common/result.h"
#include "directoryversions.h"
#include "fileids.h"
#include "httpresponse.h"
#include "multistatuswriter.h"
#include "recordedrequest.h"

#include <QtCore/QFileDevice>
#include <QtCore/QHash>
#include <QtCore/QIODevice>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <memory>

struct stat;

namespace VXS::Test {

class DriveTrash;
class FileVersions;

/**
 * A WebDAV collection served from a real directory: PROPFIND (depth 0 and 1),
 * GET and HEAD with a byte range, PUT, MKCOL, DELETE, MOVE, and COPY (also
 * into another tree, see copyTo); DELETE, MOVE and COPY honour "If-Match" and
 * "If-None-Match" (412) like PUT. A test changes
 * the server's side by changing the directory itself.
 *
 * ETags come from the file's inode, size and modification time; a
 * directory's are kept by DirectoryVersions and change with any change below
 * it, never coming back to an earlier value. File ids are kept with the files (FileIds): unchanged by moves and
 * by uploads that replace a file, and never given to another file.
 */
class DavTree
{
public:
    /** A property as a request names it: its namespace URI and local name. */
    struct PropertyName
    {
        QString ns;
        QString name;
    };

    explicit DavTree(const QString &directory);

    /** Starts a multistatus document with the prefixes "d" (DAV:) and "vx" (the server's own namespace); the caller ends it. */
    static void startMultistatus(MultistatusWriter &writer);

    QString directory() const { return _root; }
    /** Serves the tree under that URL path as well (for example "/remote.php/webdav/"). */
    void addPrefix(const QString &urlPrefix);
    /** Stops serving the tree under that URL path; answers whether any path is left. */
    bool removePrefix(const QString &urlPrefix);
    /** Whether a request path lies under one of the prefixes. */
    bool serves(const QString &path) const;

    /** Where the item at that URL path lies (or would lie) in the directory; empty for the root and for paths outside the tree. */
    QString localPath(const QString &path) const;

    /** The ETag PROPFIND and GET give the file or directory at that URL path; empty when there is none. */
    QByteArray etagAt(const QString &path) const;

    /** What PROPFIND reports as the data fingerprint; empty at first, as a server that was never restored. */
    void setDataFingerprint(const QByteArray &fingerprint) { _dataFingerprint = fingerprint; }
    /** Whether listings carry the files' checksums (the default); a server without them leaves the property out. */
    void setListsChecksums(bool on) { _listsChecksums = on; }

    std::unique_ptr<QIODevice> openUpload(const RecordedRequest &request);
    HttpResponse respond(const RecordedRequest &request, QIODevice *uploaded);
    /**
     * COPY of the request's path to its "Destination", which lies in `destination`
     * (this tree or another): "Depth" "infinity" (or none) copies a folder with its
     * subtree, "0" the folder alone; "Overwrite" "F" refuses an existing target
     * with 412. The copies get ids of their own. 201, or 204 when a target was replaced.
     */
    HttpResponse copyTo(const RecordedRequest &request, DavTree &destination);

    /** The name of the file in the folder (a path relative to the root) whose id that is; empty when none has. */
    QString nameWithId(const QString &relativeFolder, const QByteArray &id) const;

    /**
     * Whether a file could be uploaded to that URL path: it lies in the tree, is
     * not the root, is no directory, and the request's If-Match and
     * If-None-Match hold for what is there now. Else the status to refuse with.
     */
    int refusalOfUpload(const RecordedRequest &request, const QString &path) const;
    /**
     * Where an upload that arrives in several requests (TUS) waits until it is
     * complete: in the tree's directory, but never listed nor reachable by URL.
     */
    QString partialUploadTemplate() const;
    /** How many random characters end the name of a partial upload. */
    static constexpr int partialUploadRandomLength = 12;
    /**
     * Moves a complete partial upload to its URL path, as a PUT would place it:
     * the replaced file's id carried over, the modification time and checksum
     * taken when given. The answer carries ETag, VX-ETag, VX-FileId and VX-Perm,
     * or is the failure's status.
     */
    HttpResponse placeUpload(const QString &partial, const QString &path, Optional<qint64> mtime, const QByteArray &checksumHeader);

    /** Marks the item at that URL path as a favourite or not (PROPFIND "favorite"); false when there is no item. */
    bool setFavorite(const QString &path, bool favorite);
    /**
     * One multistatus response per favourite of the tree, by path: the properties
     * the request body's "prop" names, as PROPFIND reports them, with hrefs below
     * hrefPrefix (a URL path ending in "/") and the server's own properties of
     * ownValues (local name, value) added. False, writing nothing, when the body is no XML.
     */
    bool writeFavorites(MultistatusWriter &writer, const RecordedRequest &request, const QString &hrefPrefix, const QMap<QString, QString> &ownValues);
    /** DELETE moves items into this trash instead of removing them; null: plain deletes. */
    void setTrash(DriveTrash *trash) { _trash = trash; }
    DriveTrash *trash() const { return _trash; }
    /** Where a replaced file's content goes as an earlier version; none: replaced content is gone. */
    void setFileVersions(FileVersions *versions) { _fileVersions = versions; }
    /** The local path of the file (no directory) with that id; empty when the tree has none. */
    QString fileWithId(const QByteArray &id) const;
    /** The local path of the file (no directory) at that URL path, with its id; empty when there is none. */
    QString fileAt(const QString &path, QByteArray *id) const;

private:
    struct Target
    {
        QString prefix; // the URL prefix the request used, ending in "/"
        QString relative; // "" for the root, else "a/b"
        QString local; // absolute path in the directory
    };
    struct Entry; // one file or directory as PROPFIND reports it
    struct ListedProperty; // a requested property with what decides its value, found once per request
    struct StoredChecksum
    {
        QByteArray etag;
        QByteArray checksum;
    };

    Optional<Target> resolve(const QString &path) const;
    HttpResponse propfind(const RecordedRequest &request, const Target &target);
    HttpResponse get(const RecordedRequest &request, const Target &target);
    HttpResponse put(const RecordedRequest &request, const Target &target, QIODevice *uploaded);
    HttpResponse mkcol(const Target &target);
    HttpResponse remove(const Target &target);
    HttpResponse move(const RecordedRequest &request, const Target &source);
    /** Sets or removes the own "favorite" property, the one property a client may change; 207 with one propstat per property. */
    HttpResponse proppatch(const RecordedRequest &request, const Target &target);
    QList<ListedProperty> listedProperties(const RecordedRequest &request, const QList<PropertyName> &names, const QMap<QString, QString> &ownValues) const;
    /** One multistatus response; the href is percent-encoded already. */
    void writeResponse(MultistatusWriter &writer, const RecordedRequest &request, const QList<ListedProperty> &properties, QByteArrayView href,
        const Entry &entry, bool preferMinimal);
    void collectFavorites(const QString &local, const QString &relative, QList<Entry> *found) const;

    QByteArray etag(const QString &local) const;
    QByteArray etag(const QString &local, const FileStat &st) const;
    QByteArray fileId(const QString &local) const;
    /** The checksum of the file as it is with that id and ETag: the stored one when it was taken for that ETag, else computed now. */
    QByteArray checksum(const QString &local, const QByteArray &id, const QByteArray &currentEtag);
    QString relativeOf(const QString &local) const;
    HttpResponse withIdentity(HttpResponse response, const QString &local) const;
    static HttpResponse withIdentity(HttpResponse response, const QByteArray &quotedEtag, const QByteArray &id);
    bool conditionsHold(const RecordedRequest &request, const QString &local) const;
    /** Puts the written file in place of the target; the status to fail with, else 0. */
    int place(QFileDevice &file, const QString &local, Optional<qint64> mtime, bool *mtimeAccepted);
    void rememberChecksum(const QString &local, const QByteArray &checksumHeader);

    QString _root;
    QStringList _prefixes;
    FileIds _ids;
    mutable DirectoryVersions _versions; // what a request only reads may still bring them up to date
    QHash<QByteArray, StoredChecksum> _checksums; // by file id
    QByteArray _dataFingerprint;
    bool _listsChecksums = true;
    QSet<QByteArray> _favorites; // by file id, so that moves keep them
    DriveTrash *_trash = nullptr;
    FileVersions *_fileVersions = nullptr;
};

} // namespace VXS::Test
