#include "account.h"

#include "accessmanager.h"
#include "cookiejar.h"
#include "creds/abstractcredentials.h"

#include "common/utility.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QNetworkDiskCache>
#include <QtNetwork/QNetworkReply>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcAccount, "sync.account", QtInfoMsg)

    QString &customCommonCacheDirectory()
    {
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
{
    qRegisterMetaType<Account *>("Account");
    _cacheDirectory = QStringLiteral("%1/accounts/%2").arg(commonCacheDirectory(), _uuid.toString(QUuid::WithoutBraces));
    QDir().mkpath(_cacheDirectory);
}

Account::~Account()
{
    // The queue dies with the account: its jobs end as jobs of a gone account
    // instead of waiting for a release that can no longer come.
    _jobQueue.dropForGoneAccount();
}

QString Account::davDisplayName() const
{
    return _displayName.isEmpty() ? _davUser : _displayName;
}

QString Account::displayNameWithHost() const
{
    QString host = _url.host(QUrl::FullyDecoded);
    const int port = _url.port();
    if (port > 0 && port != 80 && port != 443) {
        host += QStringLiteral(":%1").arg(port);
    }
    return tr("%1@%2").arg(davDisplayName(), host);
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

AccessManager *Account::accessManager() const
{
    return _am;
}

void Account::setCredentials(AbstractCredentials *credentials)
{
    if (!credentials || credentials == _credentials) {
        return;
    }
    QNetworkCookieJar *jar = nullptr;
    if (_am) {
        // The cookies outlive the access manager of the old credentials.
        jar = _am->cookieJar();
        jar->setParent(nullptr);
    }
    delete _credentials.data();
    _credentials = credentials;

    _am = credentials->createAccessManager();
    if (jar) {
        _am->setCookieJar(jar);
    }
    // Certificates the user approved hold for every access manager of the account.
    if (!_approvedCerts.isEmpty()) {
        _am->setCustomTrustedCaCertificates(_approvedCerts);
    }
    _diskCache = new QNetworkDiskCache(this);
    _diskCache->setCacheDirectory(_cacheDirectory + QStringLiteral("/network/"));
    _am->setCache(_diskCache);

    connect(credentials, &AbstractCredentials::fetched, this, [this] {
        Q_EMIT credentialsFetched();
        _queueGuard.unblock();
    });
    connect(credentials, &AbstractCredentials::authenticationStarted, this, [this] { _queueGuard.block(); });
    connect(credentials, &AbstractCredentials::authenticationFailed, this, [this] { _queueGuard.clear(); });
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
    if (_am) {
        _am->setCustomTrustedCaCertificates(_approvedCerts);
    }
}

QNetworkReply *Account::sendRawRequest(const QByteArray &verb, const QUrl &url, QNetworkRequest request, QIODevice *data)
{
    if (!_am) {
        qCWarning(lcAccount) << "No credentials set, not sending" << verb << url.toDisplayString();
        return nullptr;
    }
    request.setUrl(url);
    if (verb == "HEAD" && !data) {
        return _am->head(request);
    }
    if (verb == "GET" && !data) {
        return _am->get(request);
    }
    if (verb == "POST") {
        return _am->post(request, data);
    }
    if (verb == "PUT") {
        return _am->put(request, data);
    }
    if (verb == "DELETE" && !data) {
        return _am->deleteResource(request);
    }
    return _am->sendCustomRequest(request, verb, data);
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
    _am->setCookieJar(new CookieJar);
}

void Account::clearAMCache()
{
    if (_am) {
        _am->clearAccessCache();
    }
}

void Account::invalidCredentialsEncountered()
{
    Q_EMIT invalidCredentials(QPrivateSignal());
}

} // namespace VXS

QDebug operator<<(QDebug debug, const VXS::Account *account)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    return debug << "VXS::Account(" << (account ? account->displayNameWithHost() : QStringLiteral("nullptr")) << ")";
}
