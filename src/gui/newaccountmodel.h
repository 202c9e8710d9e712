#pragma once

#include "tessaryngui_export.h"

#include "libsync/capabilities.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>

namespace VXS {

/**
 * What the new-account wizard learnt about a new account: the user, the server,
 * the tokens of the sign-in, the certificates the user accepted on the way, the
 * local folder chosen for it and the server's capabilities. The account manager
 * builds the account from it.
 */
class TESSARYN_GUI_EXPORT NewAccountModel : public QObject
{
    Q_OBJECT

public:
    explicit NewAccountModel(QObject *parent = nullptr);

    /** The user id from the user info. */
    QString davUser() const { return _davUser; }
    void setDavUser(const QString &user) { _davUser = user; }

    /** The URL the account is created with. */
    QUrl effectiveUserInfoUrl() const { return _effectiveUserInfoUrl; }
    void setEffectiveUserInfoUrl(const QUrl &url) { _effectiveUserInfoUrl = url; }

    QString displayName() const { return _displayName; }
    void setDisplayName(const QString &name) { _displayName = name; }

    QString authToken() const { return _authToken; }
    void setAuthToken(const QString &token) { _authToken = token; }
    QString refreshToken() const { return _refreshToken; }
    void setRefreshToken(const QString &token) { _refreshToken = token; }

    /** The certificates the user accepted during server discovery. */
    QSet<QSslCertificate> trustedCertificates() const { return _trustedCertificates; }
    void setTrustedCertificates(const QSet<QSslCertificate> &certificates) { _trustedCertificates = certificates; }

    /** The local folder for the account's sync folders; may be empty. */
    QString defaultSyncRoot() const { return _defaultSyncRoot; }
    void setDefaultSyncRoot(const QString &path) { _defaultSyncRoot = path; }

    const Capabilities &capabilities() const { return _capabilities; }
    void setCapabilities(const Capabilities &capabilities) { _capabilities = capabilities; }

private:
    QString _davUser;
    QUrl _effectiveUserInfoUrl;
    QString _displayName;
    QString _authToken;
    QString _refreshToken;
    QSet<QSslCertificate> _trustedCertificates;
    QString _defaultSyncRoot;
    Capabilities _capabilities{QUrl(), QVariantMap()};
};

} // namespace VXS
