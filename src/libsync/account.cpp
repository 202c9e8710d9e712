/*
 * Keeps the state of one server account and routes its requests. Until setCredentials has run
 * there is no access manager, and both send methods return null; afterwards there is one general
 * manager and two for transfers. A replaced manager with pending replies lives on until they end,
 * and the new general manager gets the disk cache only when no such manager is left on record.
 * Signals of the credentials block, release or clear the job queue through its guard.
 * cleanupForRemoval also takes away what the account keeps on disk, which the destructor leaves in
 * place.
 */
#include "account.h"

#include "accessmanager.h"
#include "cookiejar.h"
#include "sharedcookiejar.h"
#include "creds/abstractcredentials.h"
#include "creds/credentialmanager.h"
#include "graphapi/spacesmanager.h"
#include "networkjobs/resources.h"

#include "common/utility.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QNetworkDiskCache>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcAccount, "sync.account", QtInfoMsg)

    // Managers for file transfers beside the account's own one. A sync runs up
    // to three transfers at once, so with three managers each has its own
    // network thread; a fourth was measured to bring nothing.
    constexpr int transferAccessManagerCount = 2;

    QString &customCommonCacheDirectory()
    {
        // Built on first use, so it is ready however early a caller comes; the setter writes
        // through the returned reference.
        static QString directory;
        return directory;
    }
}

Account::Account(const QUuid &uuid, const QString &user, const QUrl &url, QObject *parent)
    : QObject(parent)
    , _uuid(uuid)
    , _davUser(user)
    , _url(url)
    , _capabilities(QUrl(), QVariantMap())
    , _jobQueue(this)
    , _queueGuard(&_jobQueue)
    , _credentialManager(new CredentialManager(this))
    , _appProvider(QJsonObject())
{
    qRegisterMetaType<Account *>("Account");
    // The common directory is read once, here: a later setCommonCacheDirectory does not move this
    // account. With /tmp/c as the common directory the result is /tmp/c/accounts/ followed by the
    // 36 characters of the uuid.
    _cacheDirectory = QStringLiteral("%1/accounts/%2").arg(commonCacheDirectory(), _uuid.toString(QUuid::WithoutBraces));
    QDir().mkpath(_cacheDirectory);
    // Comes before the ResourcesCache is built on the same folder, which must not lose files under
    // a live cache.
    emptyResourcesFolder();
    _resourcesCache = new ResourcesCache(_cacheDirectory + QStringLiteral("/resources/"), this);
    _spacesManager = new GraphApi::SpacesManager(this);
}

Account::~Account()
{
    // The queue dies with the account: its jobs end as jobs of a gone account
    // instead of waiting for a release that can no longer come.
    _jobQueue.dropForGoneAccount();
    retireAccessManagers();
}

void Account::emptyResourcesFolder()
{
    const QString folder = _cacheDirectory + QStringLiteral("/resources/");
    QDir resources(folder);
    if (resources.exists() && !resources.removeRecursively()) {
        qCWarning(lcAccount) << "Resources cache was not fully cleaned";
    }
    QDir().mkpath(folder);
}

QString Account::davDisplayName() const
{
    return _displayName.isEmpty() ? _davUser : _displayName;
}

QString Account::displayNameWithHost() const
{
    QString host = hostName();
    const int port = _url.port();
    if (port > 0 && port != 80 && port != 443) {
        host += QStringLiteral(":%1").arg(port);
    }
    // Both values go into one arg call, which fills the places in a single pass: a display name
    // that itself contains %2 stays as it is.
    return tr("%1@%2").arg(davDisplayName(), host);
}

void Account::setDavDisplayName(const QString &name)
{
    if (_displayName != name) {
        _displayName = name;
        Q_EMIT displayNameChanged();
    }
}

QString Account::initials() const
{
    QString initials;
    // Skipping empty parts guarantees that front() below has a character to read, even after two
    // spaces in a row. "ada Lovelace" gives "aL".
    const QStringList words = davDisplayName().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        // A character outside the basic plane takes two code units.
        initials += word.left(word.front().isHighSurrogate() ? 2 : 1);
    }
    return initials;
}

QString Account::hostName() const
{
    return _url.host(QUrl::FullyDecoded);
}

void Account::setAvatar(const QIcon &avatar)
{
    _avatarImg = avatar;
    Q_EMIT avatarChanged();
}

QGradient::Preset Account::avatarGradient() const
{
    // The explicit seed 0 keeps Qt's random per-process hash seed out, with which the colour would
    // change from one run to the next.
    const quint64 hash = qHash(QStringView(displayNameWithHost()), 0);
    return static_cast<QGradient::Preset>(hash % 181 + 1);
}

void Account::setDefaultSyncRoot(const QString &path)
{
    if (!path.isEmpty()) {
        _defaultSyncRoot = path;
    }
}

void Account::setCapabilities(const Capabilities &capabilities)
{
    if (!capabilities.isValid()) {
        return;
    }
    if (!capabilities.spacesSupport().enabled) {
        qCWarning(lcAccount) << "trying to set capabilities instance that doesn't support spaces - aborting";
        return;
    }
    // A reference into _capabilities, not a copy: the comparison has to be finished before the
    // assignment, after which both sides would show the new values. The signal comes last, so that
    // a slot reads the new version.
    const Status &before = _capabilities.status();
    const Status &after = capabilities.status();
    const bool versionChanged = before.versionNumber.segments() != after.versionNumber.segments() || before.productversion != after.productversion;
    _capabilities = capabilities;
    if (versionChanged) {
        Q_EMIT serverVersionChanged();
    }
}

Account::ServerSupportLevel Account::serverSupportLevel() const
{
    if (!hasCapabilities()) {
        return ServerSupportLevel::Unknown;
    }
    return _capabilities.status().productversion.isEmpty() ? ServerSupportLevel::Unsupported : ServerSupportLevel::Supported;
}

QString Account::commonCacheDirectory()
{
    const QString &custom = customCommonCacheDirectory();
    return custom.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : custom;
}

void Account::setCommonCacheDirectory(const QString &directory)
{
    customCommonCacheDirectory() = directory;
}

QString Account::davPath() const
{
    return QStringLiteral("/remote.php/dav/files/%1/").arg(_davUser);
}

QUrl Account::davUrl() const
{
    return Utility::concatUrlPath(_url, davPath(), {});
}

AbstractCredentials *Account::credentials() const
{
    return _credentials;
}

ResourcesCache *Account::resourcesCache() const
{
    return _resourcesCache;
}

AccessManager *Account::accessManager() const
{
    return _am;
}

void Account::setCredentials(AbstractCredentials *credentials)
{
    // Setting the current credentials again has to end here, since the delete below would destroy
    // the very object that is to be kept.
    if (!credentials || credentials == _credentials) {
        return;
    }
    QNetworkCookieJar *jar = nullptr;
    if (_am) {
        // The cookies outlive the access manager of the old credentials.
        jar = _am->cookieJar();
        // A manager owns its jar as a child. Without a parent the jar survives the old manager,
        // and setCookieJar below hands it to the new one.
        jar->setParent(nullptr);
    }
    delete _credentials.data();
    _credentials = credentials;

    retireAccessManagers();
    _am = credentials->createAccessManager();
    if (jar) {
        _am->setCookieJar(jar);
    }
    for (int i = 0; i < transferAccessManagerCount; ++i) {
        AccessManager *transfers = credentials->createAccessManager();
        // A manager takes ownership of the jar it is given, so one jar cannot serve several
        // managers; each transfer manager gets a jar object of its own that refers to _am.
        transfers->setCookieJar(new SharedCookieJar(_am));
        _transferAms.append(transfers);
    }
    // Certificates the user approved hold for every access manager of the account.
    if (!_approvedCerts.isEmpty()) {
        handOverApprovedCerts();
    }
    attachDiskCacheWhenAlone();

    connect(credentials, &AbstractCredentials::fetched, this, [this] {
        // Emitted before the unblock, so directly connected slots run before the guard is told to
        // release the queue.
        Q_EMIT credentialsFetched();
        _queueGuard.unblock();
    });
    connect(credentials, &AbstractCredentials::authenticationStarted, this, [this] { _queueGuard.block(); });
    connect(credentials, &AbstractCredentials::authenticationFailed, this, [this] { _queueGuard.clear(); });
}

void Account::retireAccessManagers()
{
    for (AccessManager *transfers : std::exchange(_transferAms, {})) {
        if (!transfers) {
            continue;
        }
        if (transfers->hasPendingReplies()) {
            connect(transfers, &AccessManager::pendingRepliesEnded, transfers, &QObject::deleteLater);
        } else {
            transfers->deleteLater();
        }
    }
    AccessManager *retired = std::exchange(_am, nullptr);
    if (!retired) {
        return;
    }
    // The manager owns its disk cache (setCache adopts it): both go together, and
    // neither while a reply still reads from or writes into the cache.
    if (!retired->hasPendingReplies()) {
        retired->deleteLater();
        return;
    }
    // While this entry lives, attachDiskCacheWhenAlone opens no second cache on the same folder.
    // The end of the last reply leads to deleteLater, the deletion emits destroyed, and that gives
    // the cache to whichever manager is current by then.
    _retiredAccessManagers.append(retired);
    connect(retired, &AccessManager::pendingRepliesEnded, retired, &QObject::deleteLater);
    connect(retired, &QObject::destroyed, this, &Account::attachDiskCacheWhenAlone);
}

void Account::attachDiskCacheWhenAlone()
{
    // QObject clears its QPointers before it emits destroyed, so the manager that is just going
    // already counts as null here.
    _retiredAccessManagers.removeAll(nullptr);
    if (!_am || _am->cache() || !_retiredAccessManagers.isEmpty()) {
        return;
    }
    _diskCache = new QNetworkDiskCache(this);
    _diskCache->setCacheDirectory(_cacheDirectory + QStringLiteral("/network/"));
    _am->setCache(_diskCache);
}

void Account::setApprovedCerts(const QSet<QSslCertificate> &certificates)
{
    _approvedCerts = certificates;
    handOverApprovedCerts();
}

void Account::addApprovedCerts(const QSet<QSslCertificate> &certificates)
{
    _approvedCerts.unite(certificates);
    handOverApprovedCerts();
    Q_EMIT wantsAccountSaved(this);
}

void Account::handOverApprovedCerts()
{
    // Without an access manager the set waits for the next credentials.
    for (AccessManager *manager : allAccessManagers()) {
        if (manager) {
            manager->setCustomTrustedCaCertificates(_approvedCerts);
        }
    }
}

QList<AccessManager *> Account::allAccessManagers() const
{
    // The first entry is null before the first setCredentials, and the others are QPointers that
    // may have been cleared, so callers check each one.
    QList<AccessManager *> managers{_am.data()};
    for (AccessManager *transfers : _transferAms) {
        managers.append(transfers);
    }
    return managers;
}

QNetworkReply *Account::sendRawRequest(const QByteArray &verb, const QUrl &url, QNetworkRequest request, QIODevice *data)
{
    if (!_am) {
        qCWarning(lcAccount) << "No credentials set, not sending" << verb << url.toDisplayString();
        return nullptr;
    }
    return sendThrough(_am, verb, url, request, data);
}

QNetworkReply *Account::sendTransferRequest(const QByteArray &verb, const QUrl &url, QNetworkRequest request, QIODevice *data)
{
    // This check also covers lessBusyAccessManager, which reads the reply count of _am without
    // testing it.
    if (!_am) {
        qCWarning(lcAccount) << "No credentials set, not sending" << verb << url.toDisplayString();
        return nullptr;
    }
    return sendThrough(lessBusyAccessManager(), verb, url, request, data);
}

AccessManager *Account::lessBusyAccessManager() const
{
    AccessManager *lessBusy = _am;
    for (AccessManager *transfers : _transferAms) {
        // Strictly fewer, so a tie stays with the earlier manager: pending counts of 2, 1, 1 pick
        // the first transfer manager, and 0, 0, 0 the account's own.
        if (transfers && transfers->pendingReplyCount() < lessBusy->pendingReplyCount()) {
            lessBusy = transfers;
        }
    }
    return lessBusy;
}

QNetworkReply *Account::sendThrough(AccessManager *manager, const QByteArray &verb, const QUrl &url, QNetworkRequest request, QIODevice *data)
{
    request.setUrl(url);
    // Verbs are compared case-sensitively. A HEAD, GET or DELETE with data goes on to
    // sendCustomRequest, because the dedicated calls here pass no body and would drop it; verbs
    // such as PROPFIND end up there too.
    if (verb == "HEAD" && !data) {
        return manager->head(request);
    }
    if (verb == "GET" && !data) {
        return manager->get(request);
    }
    if (verb == "POST") {
        return manager->post(request, data);
    }
    if (verb == "PUT") {
        return manager->put(request, data);
    }
    if (verb == "DELETE" && !data) {
        return manager->deleteResource(request);
    }
    return manager->sendCustomRequest(request, verb, data);
}

void Account::setProxy(const QNetworkProxy &proxy)
{
    for (AccessManager *manager : allAccessManagers()) {
        if (manager) {
            manager->setProxy(proxy);
        }
    }
}

void Account::clearCookieJar()
{
    if (!_am) {
        return;
    }
    qCInfo(lcAccount) << "Clearing cookies";
    QNetworkCookieJar *old = _am->cookieJar();
    // Detached first, so that a reply still at work can use it until the event loop runs.
    old->setParent(nullptr);
    old->deleteLater();
    // Only the jar of _am is replaced: the shared jars of the transfer managers were built from
    // the manager, not from its jar, and stay.
    _am->setCookieJar(new CookieJar);
}

void Account::clearAMCache()
{
    for (AccessManager *manager : allAccessManagers()) {
        if (manager) {
            manager->clearAccessCache();
        }
    }
}

void Account::invalidCredentialsEncountered()
{
    // The QPrivateSignal argument keeps other classes from emitting the signal themselves, so they
    // report refused credentials through this method.
    Q_EMIT invalidCredentials(QPrivateSignal());
}

void Account::cleanupForRemoval()
{
    // Through the guard first, so that it does not count a block it no longer holds.
    _queueGuard.clear();
    _jobQueue.clear();
    delete std::exchange(_spacesManager, nullptr);
    // The cache object works in a folder below _cacheDirectory, so it goes before the directory is
    // removed.
    delete _resourcesCache.data();
    _resourcesCache = nullptr;
    if (!QDir(_cacheDirectory).removeRecursively()) {
        qCWarning(lcAccount) << "Cache directory" << _cacheDirectory << "was not fully removed";
    }
}

} // namespace VXS

QDebug operator<<(QDebug debug, const VXS::Account *account)
{
    // Puts the caller's spacing and quoting options back on return; a null account prints as
    // VXS::Account(nullptr).
    QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    return debug << "VXS::Account(" << (account ? account->displayNameWithHost() : QStringLiteral("nullptr")) << ")";
}
