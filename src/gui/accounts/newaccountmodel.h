#pragma once

#include "gui/tessaryngui_export.h"

#include "libsync/capabilities.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>

namespace VXS {

namespace NewAccount {
Q_NAMESPACE_EXPORT(TESSARYN_GUI_EXPORT)

/** How the user wants the new account's files synchronised. */
enum SyncType {
    /** Nothing chosen yet; never complete. */
    NONE = 0,
    USE_VFS = 1,
    SYNC_ALL = 2,
    /** No automatic folders: the spaces are loaded and the folder wizard asks. */
    SELECTIVE_SYNC = 3,
};
Q_ENUM_NS(SyncType)

/** Makes the sync type known to the meta-object system under "NewAccount::SyncType" as well. */
TESSARYN_GUI_EXPORT void registerSyncType();
}

/**
 * What the new-account wizard learnt about a new account while its pages ran:
 * the server, the user, the tokens of the sign-in, the certificates the user
 * accepted on the way, the local folder and the sync type chosen, and the
 * server's capabilities. The pages fill it; only a complete model may be built
 * into an account.
 */
class TESSARYN_GUI_EXPORT NewAccountModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl serverUrl READ serverUrl WRITE setServerUrl NOTIFY serverUrlChanged)
    Q_PROPERTY(QUrl webfingerAuthenticationUrl READ webfingerAuthenticationUrl WRITE setWebfingerAuthenticationUrl NOTIFY
            webfingerAuthenticationUrlChanged)
    Q_PROPERTY(QUrl webfingerUserInfoUrl READ webfingerUserInfoUrl WRITE setWebfingerUserInfoUrl NOTIFY webfingerUserInfoUrlChanged)
    Q_PROPERTY(QSet<QSslCertificate> trustedCertificates READ trustedCertificates WRITE setTrustedCertificates NOTIFY trustedCertificatesChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString davUser READ davUser WRITE setDavUser NOTIFY davUserChanged)
    Q_PROPERTY(QString authToken READ authToken WRITE setAuthToken NOTIFY authTokenChanged)
    Q_PROPERTY(QString refreshToken READ refreshToken WRITE setRefreshToken NOTIFY refreshTokenChanged)
    Q_PROPERTY(QString defaultSyncRoot READ defaultSyncRoot WRITE setDefaultSyncRoot NOTIFY defaultSyncRootChanged)
    Q_PROPERTY(VXS::NewAccount::SyncType syncType READ syncType WRITE setSyncType NOTIFY syncTypeChanged)
    Q_PROPERTY(VXS::Capabilities capabilities READ capabilities WRITE setCapabilities NOTIFY capabilitiesChanged)

public:
    explicit NewAccountModel(QObject *parent = nullptr);

    /** The confirmed https base URL of the server. */
    QUrl serverUrl() const { return _serverUrl; }
    void setServerUrl(const QUrl &url);

    /** The OpenID Connect issuer WebFinger named; empty when the server was reached without it. */
    QUrl webfingerAuthenticationUrl() const { return _webfingerAuthenticationUrl; }
    void setWebfingerAuthenticationUrl(const QUrl &url);

    /** The server instance the signed-in WebFinger lookup named; empty otherwise. */
    QUrl webfingerUserInfoUrl() const { return _webfingerUserInfoUrl; }
    void setWebfingerUserInfoUrl(const QUrl &url);

    /** The certificates the user accepted during server discovery. */
    QSet<QSslCertificate> trustedCertificates() const { return _trustedCertificates; }
    void setTrustedCertificates(const QSet<QSslCertificate> &certificates);

    /** May stay empty: servers need not name the user. */
    QString displayName() const { return _displayName; }
    void setDisplayName(const QString &name);

    /** The user id from the user info. */
    QString davUser() const { return _davUser; }
    void setDavUser(const QString &user);

    QString authToken() const { return _authToken; }
    void setAuthToken(const QString &token);

    QString refreshToken() const { return _refreshToken; }
    void setRefreshToken(const QString &token);

    /** The local folder for the account's sync folders; empty for a manual selection. */
    QString defaultSyncRoot() const { return _defaultSyncRoot; }
    void setDefaultSyncRoot(const QString &path);

    NewAccount::SyncType syncType() const { return _syncType; }
    void setSyncType(NewAccount::SyncType syncType);

    const Capabilities &capabilities() const { return _capabilities; }
    /** Always announces: capabilities have no meaningful equality. */
    void setCapabilities(const Capabilities &capabilities);

    /** The address the sign-in runs against: the WebFinger issuer, else the server. */
    QUrl effectiveAuthenticationServerUrl() const;
    /** The URL the account is created with: the WebFinger instance, else the server. */
    QUrl effectiveUserInfoUrl() const;

    /** Whether an account may be built from what the model holds. */
    bool isComplete() const;

Q_SIGNALS:
    void serverUrlChanged(const QUrl &url);
    void webfingerAuthenticationUrlChanged(const QUrl &url);
    void webfingerUserInfoUrlChanged(const QUrl &url);
    void trustedCertificatesChanged(const QSet<QSslCertificate> &certificates);
    void displayNameChanged(const QString &name);
    void davUserChanged(const QString &user);
    void authTokenChanged(const QString &token);
    void refreshTokenChanged(const QString &token);
    void capabilitiesChanged(const VXS::Capabilities &capabilities);
    void defaultSyncRootChanged(const QString &path);
    void syncTypeChanged(VXS::NewAccount::SyncType syncType);

private:
    template <typename T>
    void assign(T &field, const T &value, void (NewAccountModel::*changed)(const T &));
    bool hasUserAndTokens() const;
    bool syncRootFitsSyncType() const;

    QUrl _serverUrl;
    QUrl _webfingerAuthenticationUrl;
    QUrl _webfingerUserInfoUrl;
    QSet<QSslCertificate> _trustedCertificates;
    QString _displayName;
    QString _davUser;
    QString _authToken;
    QString _refreshToken;
    QString _defaultSyncRoot;
    NewAccount::SyncType _syncType = NewAccount::NONE;
    Capabilities _capabilities{QUrl(), QVariantMap()};
};

} // namespace VXS
