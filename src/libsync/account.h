#pragma once

#include "tessarynsynclib.h"

#include "capabilities.h"
#include "jobqueue.h"
#include "jobqueueguard.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslCertificate>

class QIODevice;
class QNetworkDiskCache;
class QNetworkReply;

namespace VXS {

class AbstractCredentials;
class AccessManager;

/**
 * One server account of the user: who the user is on which server, and the means
 * to talk to it. Every request of the account goes through `sendRawRequest` and
 * the access manager of its credentials; its jobs wait in `jobQueue` while the
 * credentials are being fetched.
 */
class TESSARYN_SYNC_EXPORT Account : public QObject
{
    Q_OBJECT

public:
    Account(const QUuid &uuid, const QString &user, const QUrl &url, QObject *parent = nullptr);
    ~Account() override;
    Q_DISABLE_COPY_MOVE(Account)

    QUuid uuid() const { return _uuid; }
    QString davUser() const { return _davUser; }
    /** The display name, or the user name while the server has not named one. */
    QString davDisplayName() const;
    /** "name@host", with the port when it is not 80 or 443. */
    QString displayNameWithHost() const;
    QUrl url() const { return _url; }

    /** The folder below which every account keeps its cache directory. */
    static QString commonCacheDirectory();
    /** For accounts constructed later. */
    static void setCommonCacheDirectory(const QString &directory);
    QString cacheDirectory() const { return _cacheDirectory; }

    /** "/remote.php/dav/files/<user>/". */
    QString davPath() const;
    /** The server URL joined with davPath, without query. */
    QUrl davUrl() const;

    const Capabilities &capabilities() const { return _capabilities; }
    void setCapabilities(const Capabilities &capabilities) { _capabilities = capabilities; }

    AbstractCredentials *credentials() const;
    /**
     * Takes ownership of the credentials (deleting the previous ones), uses their
     * access manager from now on (with the cookies received so far) and lets their
     * signals drive the job queue.
     */
    void setCredentials(AbstractCredentials *credentials);
    AccessManager *accessManager() const;
    JobQueue *jobQueue() { return &_jobQueue; }

    QSet<QSslCertificate> approvedCerts() const { return _approvedCerts; }
    void setApprovedCerts(const QSet<QSslCertificate> &certificates);
    /** Adds to the approved set, hands it to the access manager and asks to be saved. */
    void addApprovedCerts(const QSet<QSslCertificate> &certificates);

    /**
     * Sends one request through the access manager, chosen by the verb; the caller
     * owns the reply. Null when no credentials (and so no access manager) are set.
     */
    QNetworkReply *sendRawRequest(const QByteArray &verb, const QUrl &url, QNetworkRequest request = {}, QIODevice *data = nullptr);

    /** Drops every cookie of the account. */
    void clearCookieJar();

    /** Tells the account that a reply refused its credentials. */
    void invalidCredentialsEncountered();

Q_SIGNALS:
    void invalidCredentials(QPrivateSignal);
    void credentialsFetched();
    void wantsAccountSaved(VXS::Account *account);
    /** A job saw a redirect it cannot follow: the connection must be validated again. */
    void unknownConnectionState();

public Q_SLOTS:
    /** Forgets cached connections and credentials of the access manager. */
    void clearAMCache();

private:
    void handOverApprovedCerts();

    QString _groupIndex;
    QUuid _uuid;
    QString _davUser;
    QString _displayName;
    QUrl _url;
    QString _cacheDirectory;
    QSet<QSslCertificate> _approvedCerts;
    Capabilities _capabilities;
    QPointer<AccessManager> _am;
    QPointer<QNetworkDiskCache> _diskCache;
    QPointer<AbstractCredentials> _credentials;
    JobQueue _jobQueue;
    JobQueueGuard _queueGuard;
};

} // namespace VXS

/** "VXS::Account(name@host)". */
TESSARYN_SYNC_EXPORT QDebug operator<<(QDebug debug, const VXS::Account *account);
