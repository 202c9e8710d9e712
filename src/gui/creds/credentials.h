#pragma once

#include "gui/tessaryngui_export.h"
#include "libsync/config/openidconfig.h"
#include "libsync/creds/abstractcredentials.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtNetwork/QNetworkReply>

#include <chrono>

class QAuthenticator;

namespace VXS {

Q_DECLARE_LOGGING_CATEGORY(lcCredentials)

class AccountBasedOAuth;
class CredentialJob;
class SignInPrompt;

/**
 * The OAuth bearer credentials of an account: the access token every request
 * carries, the refresh token kept in the credential store ("http/oauthtoken"),
 * a token refresh when the server rejects a request or only the refresh token
 * is known, and the interactive sign-in when nothing else helps.
 *
 * Failed refreshes are counted: network trouble never logs the account out, any
 * other failure does on the third in a row. Results that arrive after a log-out
 * (forgetSensitiveData) or from a replaced job are dropped: every deferred
 * reaction checks the generation it was set up in.
 *
 *     auto *credentials = new Credentials(&account);   // restored: tokens in the store
 *     account.setCredentials(credentials);
 *     credentials->fetchFromKeychain();                // ... ends with fetched()
 */
class TESSARYN_GUI_EXPORT Credentials : public AbstractCredentials
{
    Q_OBJECT

public:
    /** Ready when both tokens are non-empty; the account is the parent. */
    Credentials(const QString &accessToken, const QString &refreshToken, Account *account);
    /** Without tokens: a restored account whose refresh token is in the store. */
    explicit Credentials(Account *account);
    ~Credentials() override;

    /** Null once the account is gone. */
    Account *account() const { return _account.data(); }
    QString accessToken() const { return _accessToken; }

    /**
     * The wait before a failed refresh is tried again (30 s) and the one after
     * a 404 (the next turn of the event loop) stay as they are; tests shorten
     * the first.
     */
    void setRefreshRetryDelay(std::chrono::milliseconds delay) { _refreshRetryDelay = delay; }

    AccessManager *createAccessManager() const override;
    QByteArray authorizationHeader() const override;
    bool ready() const override;
    void fetchFromKeychain() override;
    void askFromUser() override;
    bool stillValid(QNetworkReply *reply) override;
    void persist() override;
    void invalidateToken() override;
    void forgetSensitiveData() override;
    bool refreshAccessToken() override;

    /**
     * True while the account's settings mark that the newest write of its
     * refresh token has not reached the credential store (a store that is
     * missing or locked): the sign-in the user gave then lasts only until the
     * program ends. The mark is set when a write starts and cleared when the
     * newest write succeeds, so a program that ends while the store still
     * waits leaves it set for the next start. A settings file that may not be
     * written (ConfigFile::mayWrite) keeps its content, and the mark lives in
     * memory until the program ends.
     */
    static bool lastTokenWriteUnfinished(const Account *account);

Q_SIGNALS:
    /** A write of the refresh token has not reached the store; once per write. The token is never kept elsewhere. */
    void tokenNotStored();
    /** The newest write of the refresh token reached the store. */
    void tokenStored();

protected:
    /** The read of the stored refresh token; null when the account is gone or nothing is stored. */
    virtual CredentialJob *createKeychainReadJob();

    void fetchCredentialsFromKeychain();
    void handleKeychainError(const QString &errorText);
    void refreshAccessTokenInternal();
    void handleRefreshSuccess(const QString &accessToken, const QString &refreshToken);
    void handleRefreshError(QNetworkReply::NetworkError error, const QString &errorText);
    void finishFailedRefresh();
    bool networkAvailable() const;
    void askFromUserSucceeded(const QString &accessToken, const QString &refreshToken);
    void askFromUserLogout();
    /** A browser sign-in without a page failed: the account is signed out, and a new sign-in may start. */
    void askFromUserFailed(const QString &errorMessage);
    void connectAuthenticationController(SignInPrompt *controller);
    void slotAuthentication(QNetworkReply *reply, QAuthenticator *authenticator);

private:
    struct RetryPlan
    {
        bool counts;
        std::chrono::milliseconds delay;
    };
    RetryPlan retryPlanFor(QNetworkReply::NetworkError error) const;
    void scheduleRefreshRetry(std::chrono::milliseconds delay);
    void dropRefreshJob();
    void dropAuthController();
    void setTokenWriteUnfinishedMark(bool unfinished);

    QString _accessToken;
    QString _refreshToken;
    bool _ready = false;
    OpenIdConfig _openIdConfig;
    qint32 _failedRefreshCount = 0;
    QPointer<AccountBasedOAuth> _refreshJob;
    QPointer<SignInPrompt> _authController;
    qint64 _generation = 0;
    quint64 _tokenWrites = 0;
    std::chrono::milliseconds _refreshRetryDelay = std::chrono::seconds(30);
};

} // namespace VXS
