#pragma once

#include "oauth.h"

#include <QtCore/QPointer>

namespace VXS {

class Account;

/**
 * An OAuth sign-in bound to an existing account: the server's status is checked
 * before each discovery, the token endpoint is remembered in the account's
 * settings ("auth_token_endpoint") and a refresh may not move it to another
 * host, and refreshAuthentication() renews the tokens without the browser.
 */
class TESSARYN_GUI_EXPORT AccountBasedOAuth : public OAuth
{
    Q_OBJECT
public:
    AccountBasedOAuth(Account *account, const OpenIdConfig &openIdConfig, QObject *parent = nullptr);

    void fetchWellKnown() override;
    void refreshAuthentication(const QString &refreshToken);

Q_SIGNALS:
    void refreshFinished(const QString &accessToken, const QString &refreshToken);
    void refreshError(QNetworkReply::NetworkError error, const QString &errorString);

private:
    void storeSavedTokenEndpoint();
    void refreshWithEndpoint(const QString &refreshToken);
    void handleRefreshReply(QNetworkReply *reply, const QString &refreshToken);
    void failRefresh(QNetworkReply::NetworkError error, const QString &errorString);

    QPointer<Account> _account;
};

} // namespace VXS
