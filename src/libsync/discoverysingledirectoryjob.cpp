/*
 * Turns the server's PROPFIND answer for one directory into a list of RemoteInfo. start() works
 * out the paths that entries are checked against and connects three slots to the network job: one
 * takes the entries as they arrive, the other two end the run. The first entry has to be the
 * directory itself and supplies permissions and fingerprint; the later ones become results. A bad
 * entry is only noted in _error, which mutes the entries after it and replaces the result once the
 * network job ends. Every outcome leaves through finish(), which also schedules the object's
 * deletion.
 */
#include "discoverysingledirectoryjob.h"

#include "account.h"
#include "discoverylogging.h"

#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/propfindjob.h"

#include "common/checksums.h"
#include "common/utility.h"

#include <QtNetwork/QNetworkReply>

#include <utility>

namespace VXS {

namespace {
    // Searched for within the reply's header, so further text around it does no harm, but another
    // charset or spelling counts as a different type.
    const QLatin1String expectedContentType("application/xml; charset=utf-8");

    // The answer is keyed by the bare names, without the namespace that privateProperty() adds. A
    // property added here reaches a RemoteInfo only when listingPropertyNamed() knows it too; the
    // fingerprint is read by handleOwnEntry() instead.
    QList<QByteArray> listingProperties(bool isRootPath)
    {
        QList<QByteArray> properties{
            "resourcetype",
            "getlastmodified",
            "getcontentlength",
            "getetag",
            privateProperty("id"),
            privateProperty("downloadURL"),
            privateProperty("dDC"),
            privateProperty("permissions"),
            privateProperty("checksums"),
            privateProperty("share-types"),
        };
        if (isRootPath) {
            properties.append(privateProperty("data-fingerprint"));
        }
        return properties;
    }

    // The name must be a single path component: "." and ".." would lead back to the listed folder
    // or its parent. The empty name is also what handleChildEntry() passes for a path outside the
    // folder.
    bool isValidChildName(const QString &name)
    {
        return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('\0'))
            && !name.contains(QLatin1Char('/'));
    }
}

namespace {
    /** The listing properties a RemoteInfo is made of. */
    enum class ListingProperty { Other, DownloadUrl, DownloadCookies, ResourceType, LastModified, ContentLength, Etag, Id, Checksums, Permissions, ShareTypes };

    // A new name has to go under the case of its exact length, or it ends as Other: "share-types"
    // has 11 characters and so stands beside "permissions" and "downloadURL".
    ListingProperty listingPropertyNamed(const QString &name)
    {
        // Told apart by length first: one comparison of text for most names.
        switch (name.size()) {
        case 2:
            return name == QLatin1String("id") ? ListingProperty::Id : ListingProperty::Other;
        case 3:
            return name == QLatin1String("dDC") ? ListingProperty::DownloadCookies : ListingProperty::Other;
        case 7:
            return name == QLatin1String("getetag") ? ListingProperty::Etag : ListingProperty::Other;
        case 9:
            return name == QLatin1String("checksums") ? ListingProperty::Checksums : ListingProperty::Other;
        case 11:
            return name == QLatin1String("permissions") ? ListingProperty::Permissions
                : name == QLatin1String("share-types")  ? ListingProperty::ShareTypes
                : name == QLatin1String("downloadURL")  ? ListingProperty::DownloadUrl
                                                        : ListingProperty::Other;
        case 12:
            return name == QLatin1String("resourcetype") ? ListingProperty::ResourceType : ListingProperty::Other;
        case 15:
            return name == QLatin1String("getlastmodified") ? ListingProperty::LastModified : ListingProperty::Other;
        case 16:
            return name == QLatin1String("getcontentlength") ? ListingProperty::ContentLength : ListingProperty::Other;
        default:
            return ListingProperty::Other;
        }
    }
}

// Apart from the two download fields cleared first, a field whose property is absent keeps the
// value that info came with, so callers pass a fresh RemoteInfo.
void propertyMapToRemoteInfo(const QMap<QString, QString> &map, RemoteInfo &info)
{
    // The direct download's URL and cookies are the entry's own or none.
    info.directDownloadUrl = QString();
    info.directDownloadCookies = QString();
    // Both point into the map, which outlives them. They are evaluated after the loop because the
    // share types only add to the permissions.
    const QString *permissions = nullptr;
    const QString *shareTypes = nullptr;
    // One pass over an entry's few properties instead of a search for each field.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &value = it.value();
        switch (listingPropertyNamed(it.key())) {
        case ListingProperty::DownloadUrl:
            info.directDownloadUrl = value;
            break;
        case ListingProperty::DownloadCookies:
            info.directDownloadCookies = value;
            break;
        case ListingProperty::ResourceType:
            info.isDirectory = value.contains(QLatin1String("collection"));
            break;
        case ListingProperty::LastModified:
            info.modtime = Utility::parseRFC1123Date(value).toSecsSinceEpoch();
            break;
        case ListingProperty::ContentLength: {
            // Text that is no number converts to 0 and a negative length is raised to 0, so both
            // "abc" and "-5" give a size of 0.
            const qint64 size = value.toLongLong();
            info.size = size > 0 ? size : 0;
            break;
        }
        case ListingProperty::Etag:
            info.etag = Utility::normalizeEtag(value);
            break;
        case ListingProperty::Id:
            // The identifier stays in the run's item until the item is done.
            info.fileId = Utility::toUtf8Exact(value);
            break;
        case ListingProperty::Checksums:
            info.checksumHeader = findBestChecksum(value.toUtf8());
            break;
        case ListingProperty::Permissions:
            permissions = &value;
            break;
        case ListingProperty::ShareTypes:
            shareTypes = &value;
            break;
        case ListingProperty::Other:
            break;
        }
    }
    // This assignment replaces the whole permission set, so it has to come before Shared is added
    // below.
    if (permissions) {
        info.remotePerm = RemotePermissions::fromServerString(*permissions);
    }
    if (shareTypes && !shareTypes->isEmpty()) {
        if (permissions) {
            info.remotePerm.setPermission(RemotePermissions::Shared);
        } else {
            qCWarning(lcDiscovery) << "Server returned a share type, but no permissions?";
        }
    }
}

DiscoverySingleDirectoryJob::DiscoverySingleDirectoryJob(Account *account, const QUrl &baseUrl, const QString &path, QObject *parent)
    : QObject(parent)
    , _subPath(path)
    , _account(account)
    , _baseUrl(baseUrl)
{
}

void DiscoverySingleDirectoryJob::start()
{
    // The account is held by a QPointer and may have gone since construction. The error is then
    // emitted from within start(), so receivers must be connected before calling it.
    if (!_account) {
        finish(HttpError{0, tr("The account was deleted before we could start the propfind job")});
        return;
    }
    // Both must be set before the request starts, since every entry is measured against them.
    _requestedPath = requestedPath();
    _childPrefix = _requestedPath + QLatin1Char('/');
    _proFindJob = new PropfindJob(_account, _baseUrl, _subPath, PropfindJob::Depth::One, this);
    _proFindJob->setProperties(listingProperties(_isRootPath));
    connect(_proFindJob, &PropfindJob::directoryListingIterated, this, &DiscoverySingleDirectoryJob::directoryListingIteratedSlot);
    connect(_proFindJob, &PropfindJob::finishedWithError, this, &DiscoverySingleDirectoryJob::lsJobFinishedWithErrorSlot);
    connect(_proFindJob, &PropfindJob::finishedWithoutError, this, &DiscoverySingleDirectoryJob::lsJobFinishedWithoutErrorSlot);
    _proFindJob->start();
}

// Emits nothing itself: whatever the network job signals in answer arrives through the slots
// connected in start(). Before start() there is no network job and the call does nothing.
void DiscoverySingleDirectoryJob::abort()
{
    if (_proFindJob) {
        _proFindJob->abort();
    }
}

// A decoded URL path "/dav/a%20b/" gives "/dav/a b". A bare "/" becomes empty, so that the prefix
// built from it is "/" and not "//".
QString DiscoverySingleDirectoryJob::requestedPath() const
{
    QString path = Utility::concatUrlPath(_baseUrl, _subPath).path(QUrl::FullyDecoded);
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

void DiscoverySingleDirectoryJob::directoryListingIteratedSlot(const QString &path, const QMap<QString, QString> &map)
{
    if (!_error.isEmpty()) {
        return;
    }
    // The flag is set before the entry is checked: even a bad first entry proves that a listing
    // arrived, and the end slot then reports _error instead of a reply that is not XML.
    if (!_ignoredFirst) {
        _ignoredFirst = true;
        handleOwnEntry(path, map);
    } else {
        handleChildEntry(path, map);
    }
    // The directory's own entry comes first, so its ETag is the one kept when it has one; a filled
    // _firstEtag is not overwritten by the children.
    if (_error.isEmpty() && _firstEtag.isEmpty()) {
        if (const auto it = map.constFind(QStringLiteral("getetag")); it != map.cend()) {
            _firstEtag = Utility::normalizeEtag(*it);
        }
    }
}

void DiscoverySingleDirectoryJob::handleOwnEntry(const QString &path, const QMap<QString, QString> &map)
{
    // An answer that starts with another path describes another folder, and its entries would be
    // filed in the wrong place.
    if (path != _requestedPath || path.contains(QLatin1Char('\0'))) {
        qCWarning(lcDiscovery) << "The listing of" << _requestedPath << "began with" << path;
        _error = tr("Server returned an invalid file name.");
        return;
    }
    if (const auto it = map.constFind(QStringLiteral("permissions")); it != map.cend()) {
        const auto permissions = RemotePermissions::fromServerString(*it);
        Q_EMIT firstDirectoryPermissions(permissions);
        // Remembered for handleChildEntry(), which treats the same permission differently below
        // such a folder.
        _isExternalStorage = permissions.hasPermission(RemotePermissions::LetterM);
    }
    if (const auto it = map.constFind(QStringLiteral("data-fingerprint")); it != map.cend()) {
        // The marker keeps a fingerprint that was sent empty apart from one not sent at all, which
        // leaves the array empty.
        _dataFingerprint = it->isEmpty() ? QByteArrayLiteral("[empty]") : it->toUtf8();
    }
}

// With the folder "/dav/a" the prefix is "/dav/a/": "/dav/a/b.txt" yields "b.txt", while "/dav/ab"
// lacks the prefix and "/dav/a/b/c" yields "b/c", and both are refused. One refused entry fails
// the whole listing, so no partial list is passed on.
void DiscoverySingleDirectoryJob::handleChildEntry(const QString &path, const QMap<QString, QString> &map)
{
    const QString &folder = _requestedPath;
    if (path == folder) {
        // A server that lists the folder twice: the folder is no child of itself.
        qCWarning(lcDiscovery) << "Ignoring a second entry for the listed folder" << path;
        return;
    }
    // The name is what follows the folder's own path; a decoded "/" in it would
    // put the entry elsewhere in the tree than the folder being listed.
    const QString name = path.startsWith(_childPrefix) ? path.mid(_childPrefix.size()) : QString();
    if (!isValidChildName(name)) {
        qCWarning(lcDiscovery) << "Invalid child entry" << path << "in" << folder;
        _error = tr("Server returned an invalid file name.");
        return;
    }
    RemoteInfo info;
    info.name = name;
    propertyMapToRemoteInfo(map, info);
    // Done once the map is read to its end: "getcontentlength" sorts before "resourcetype", so the
    // length is stored before the entry is known to be a directory.
    if (info.isDirectory) {
        info.size = 0;
    }
    // Below a folder that has LetterM itself, a child's LetterM becomes LetterLowerM. Under any
    // other folder the child keeps LetterM, which sets the top of an external storage apart from
    // its content.
    if (_isExternalStorage && info.remotePerm.hasPermission(RemotePermissions::LetterM)) {
        info.remotePerm.unsetPermission(RemotePermissions::LetterM);
        info.remotePerm.setPermission(RemotePermissions::LetterLowerM);
    }
    _results.append(std::move(info));
}

void DiscoverySingleDirectoryJob::lsJobFinishedWithoutErrorSlot()
{
    // Not one entry was delivered, so the reply held no listing, although the network job met no
    // error.
    if (!_ignoredFirst) {
        finish(HttpError{0, tr("Server error: PROPFIND reply is not XML formatted!")});
    } else if (!_error.isEmpty()) {
        finish(HttpError{0, _error});
    } else {
        QDateTime time = _proFindJob ? _proFindJob->responseQTimeStamp() : QDateTime();
        // Without a usable time from the response, the local clock in UTC stands in.
        if (!time.isValid()) {
            time = QDateTime::currentDateTimeUtc();
        }
        // Sent ahead of finished, so a directly connected receiver knows the ETag when the results
        // reach it.
        Q_EMIT etag(_firstEtag, time);
        finish(_results);
    }
}

void DiscoverySingleDirectoryJob::lsJobFinishedWithErrorSlot()
{
    QNetworkReply *reply = _proFindJob ? _proFindJob->reply() : nullptr;
    QString message = _proFindJob ? _proFindJob->errorString() : QString();
    const int code = _proFindJob ? _proFindJob->httpStatusCode() : 0;
    // The transfer itself succeeded, so the job's failure may come from the body: another content
    // type explains it better than the job's own message. Replies with a network error keep that
    // message.
    if (reply && reply->error() == QNetworkReply::NoError
        && !reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(expectedContentType)) {
        message = tr("Server error: PROPFIND reply is not XML formatted!");
    }
    finish(HttpError{code, message});
}

// Receivers may still read _dataFingerprint while handling the signal, because deleteLater() waits
// for the event loop. To be called once per job.
void DiscoverySingleDirectoryJob::finish(const HttpResult<QVector<RemoteInfo>> &result)
{
    Q_EMIT finished(result);
    deleteLater();
}

} // namespace VXS
