#pragma once

#include "tessarynsynclib.h"

#include "appprovider.h"
#include "capabilities.h"
#include "jobqueue.h"
#include "jobqueueguard.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtGui/QBrush>
#include <QtGui/QIcon>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslCertificate>
#include <QtQml/qqmlregistration.h>

class QIODevice;
class QNetworkDiskCache;
class QNetworkProxy;
class QNetworkReply;

namespace VXS {

class AbstractCredentials;
class AccessManager;
class CredentialManager;
class ResourcesCache;
namespace GraphApi {
    class SpacesManager;
}

/**
 * One server account of the user: who the user is on which server, and the means
 * to talk to it. Every request of the account goes through `sendRawRequest` and
 * the access manager of its credentials; its jobs wait in `jobQueue` while the
 * credentials are being fetched.
 */
class TESSARYN_SYNC_EXPORT Account : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Only created in the C++ code")
    Q_PROPERTY(QUuid uid READ uuid CONSTANT)
    Q_PROPERTY(QString davUser READ davUser CONSTANT)
    Q_PROPERTY(QString davDisplayName READ davDisplayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString displayNameWithHost READ displayNameWithHost NOTIFY displayNameChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY displayNameChanged)
    Q_PROPERTY(QString hostName READ hostName CONSTANT)
    Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY avatarChanged)
    Q_PROPERTY(QGradient::Preset avatarGradient READ avatarGradient NOTIFY displayNameChanged)
    Q_PROPERTY(QUrl url READ url CONSTANT)

public:
    enum class ServerSupportLevel { Supported = 0, Unknown = 1, Unsupported = 2 };
    Q_ENUM(ServerSupportLevel)

    /** Empties the account's resources folder, which never survives a restart. */
    Account(const QUuid &uuid, const QString &user, const QUrl &url, QObject *parent = nullptr);
    ~Account() override;
    Q_DISABLE_COPY_MOVE(Account)

    QUuid uuid() const { return _uuid; }
    QString davUser() const { return _davUser; }
    /** The display name, or the user name while the server has not named one. */
    QString davDisplayName() const;
    void setDavDisplayName(const QString &name);
    /** "name@host", with the port when it is not 80 or 443. */
    QString displayNameWithHost() const;
    /** The first character of every word of the display name, case kept. */
    QString initials() const;
    QString hostName() const;
    QUrl url() const { return _url; }
    /** The account's group in the settings file; only the account manager writes it. */
    QString groupIndex() const { return _groupIndex; }

    QIcon avatar() const { return _avatarImg; }
    void setAvatar(const QIcon &avatar);
    bool hasAvatar() const { return !_avatarImg.isNull(); }
    /** The colour of the initials badge; depends only on displayNameWithHost, so it is the same in every run. */
    QGradient::Preset avatarGradient() const;

    QString defaultSyncRoot() const { return _defaultSyncRoot; }
    /** An empty path is ignored. */
    void setDefaultSyncRoot(const QString &path);
    bool hasDefaultSyncRoot() const { return !_defaultSyncRoot.isEmpty(); }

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
    bool hasCapabilities() const { return _capabilities.isValid(); }
    /**
     * Invalid capabilities are ignored and those without spaces refused; a change
     * of the server or product version emits serverVersionChanged.
     */
    void setCapabilities(const Capabilities &capabilities);
    ServerSupportLevel serverSupportLevel() const;

    bool isHttp2Supported() const { return _http2Supported; }
    void setHttp2Supported(bool supported) { _http2Supported = supported; }

    AbstractCredentials *credentials() const;
    /**
     * Takes ownership of the credentials (deleting the previous ones), uses their
     * access manager from now on (with the cookies received so far) and lets their
     * signals drive the job queue.
     */
    void setCredentials(AbstractCredentials *credentials);
    AccessManager *accessManager() const;
    JobQueue *jobQueue() { return &_jobQueue; }
    /** The account's entries in the credential store; never null. */
    CredentialManager *credentialManager() const { return _credentialManager; }
    /** Downloaded resources such as space images; null after cleanupForRemoval. */
    ResourcesCache *resourcesCache() const;
    /** The account's spaces; null after cleanupForRemoval. */
    GraphApi::SpacesManager *spacesManager() const { return _spacesManager; }

    /** The server's web applications that open files; none until the apps list was fetched. */
    const AppProvider &appProvider() const { return _appProvider; }
    void setAppProvider(AppProvider &&appProvider) { _appProvider = std::move(appProvider); }

    QSet<QSslCertificate> approvedCerts() const { return _approvedCerts; }
    void setApprovedCerts(const QSet<QSslCertificate> &certificates);
    /** Adds to the approved set, hands it to the access manager and asks to be saved. */
    void addApprovedCerts(const QSet<QSslCertificate> &certificates);

    /**
     * Sends one request through the access manager, chosen by the verb; the caller
     * owns the reply. Null when no credentials (and so no access manager) are set.
     */
    QNetworkReply *sendRawRequest(const QByteArray &verb, const QUrl &url, QNetworkRequest request = {}, QIODevice *data = nullptr);
    /**
     * Sends the request of a file transfer through whichever of the account's
     * access managers (its own and those for transfers) has the fewest replies
     * pending. Each manager reads its replies on a network thread of its own;
     * with many small files one such thread is the limit. All managers share the
     * credentials, cookies, proxy and trusted certificates; only the account's
     * own one has the disk cache.
     */
    QNetworkReply *sendTransferRequest(const QByteArray &verb, const QUrl &url, QNetworkRequest request = {}, QIODevice *data = nullptr);

    /** The proxy of every access manager of the account. */
    void setProxy(const QNetworkProxy &proxy);

    /** Drops every cookie of the account. */
    void clearCookieJar();

    /** Tells the account that a reply refused its credentials. */
    void invalidCredentialsEncountered();

    /**
     * Before the account is deleted for good: aborts its queued jobs, deletes its
     * spaces and resources cache and removes its cache directory.
     */
    void cleanupForRemoval();

Q_SIGNALS:
    void invalidCredentials(QPrivateSignal);
    void credentialsFetched();
    void wantsAccountSaved(VXS::Account *account);
    void serverVersionChanged();
    void avatarChanged();
    void displayNameChanged();
    /** A job saw a redirect it cannot follow: the connection must be validated again. */
    void unknownConnectionState();
    /** Opening a file in a web application failed; the text is for the user. */
    void appProviderErrorOccured(const QString &error);

public Q_SLOTS:
    /** Forgets cached connections and credentials of the access manager. */
    void clearAMCache();

private:
    friend class AccountManager;

    void emptyResourcesFolder();
    void handOverApprovedCerts();
    /** Lets the access managers go once no reply of theirs is pending, the disk cache with them. */
    void retireAccessManagers();
    AccessManager *lessBusyAccessManager() const;
    /** The account's own manager and those for transfers; null where there is none yet. */
    QList<AccessManager *> allAccessManagers() const;
    static QNetworkReply *sendThrough(AccessManager *manager, const QByteArray &verb, const QUrl &url, QNetworkRequest request, QIODevice *data);
    /** One disk cache on the network folder at a time: none while a retired manager still has one. */
    void attachDiskCacheWhenAlone();

    QString _groupIndex;
    QUuid _uuid;
    QString _davUser;
    QString _displayName;
    QString _defaultSyncRoot;
    QIcon _avatarImg;
    QUrl _url;
    QString _cacheDirectory;
    QSet<QSslCertificate> _approvedCerts;
    Capabilities _capabilities;
    QPointer<AccessManager> _am;
    /** Beside the account's own manager, each with a network thread of its own; none has a disk cache. */
    QList<QPointer<AccessManager>> _transferAms;
    QPointer<QNetworkDiskCache> _diskCache;
    QPointer<AbstractCredentials> _credentials;
    bool _http2Supported = false;
    JobQueue _jobQueue;
    JobQueueGuard _queueGuard;
    CredentialManager *_credentialManager;
    QPointer<ResourcesCache> _resourcesCache;
    GraphApi::SpacesManager *_spacesManager = nullptr;
    AppProvider _appProvider;
    QList<QPointer<AccessManager>> _retiredAccessManagers;
};

} // namespace VXS

/** "VXS::Account(name@host)". */
TESSARYN_SYNC_EXPORT QDebug operator<<(QDebug debug, const VXS::Account *account);
