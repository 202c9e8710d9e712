/*
 * Keeps an account signed in by trading its refresh token for access tokens. fetchFromKeychain()
 * reads the store and hands over to refreshAccessTokenInternal(), whose job ends in
 * handleRefreshSuccess() or handleRefreshError(); a rejected request reaches the same job through
 * slotAuthentication(). Keychain reads, refresh jobs, retry timers and sign-in prompts each
 * capture _generation when they are set up, and forgetSensitiveData() raises it, so whatever is
 * still under way then finds a stale number and does nothing. Tokens are put in place and
 * persist() has run before fetched() tells the receivers to look.
 */
#include "credentials.h"

#include "accountbasedoauth.h"
#include "credentialsaccessmanager.h"
#include "signinprompt.h"

#include "libsync/account.h"
#include "libsync/config/appconfig.h"
#include "libsync/configfile.h"
#include "libsync/creds/credentialjob.h"
#include "libsync/creds/credentialmanager.h"

#include <QtCore/QHash>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtNetwork/QAuthenticator>
#include <QtNetwork/QNetworkInformation>

#include <memory>

namespace VXS {

Q_LOGGING_CATEGORY(lcCredentials, "gui.credentials", QtInfoMsg)

namespace {
    const QString refreshTokenKey = QStringLiteral("http/oauthtoken");
    // The group part of refreshTokenKey: invalidateToken() clears the store by this group, so the
    // two must keep the same prefix.
    const QString refreshTokenGroup = QStringLiteral("http");
    // The failure that brings the count to this number logs the account out: with 3, the first two
    // failures in a row are retried and the third is not.
    constexpr int maxFailedRefreshes = 3;
    const QString accountsGroup = QStringLiteral("Accounts");
    // The key exists only while a write is open: it is removed on success, not set to false, so a
    // missing key reads as finished.
    const QString tokenWriteUnfinishedKey = QStringLiteral("lastTokenWriteUnfinished");

    /** The settings with the account's group begun; null while the account has no group yet. */
    std::unique_ptr<QSettings> accountSettings(const Account *account)
    {
        if (!account || account->groupIndex().isEmpty()) {
            return nullptr;
        }
        auto settings = ConfigFile::settingsWithGroup(accountsGroup);
        settings->beginGroup(account->groupIndex());
        return settings;
    }

    /**
     * The marks that a settings file which may not be written could not take;
     * they stand for the file's own until the end of the run.
     */
    QHash<QUuid, bool> &marksInMemory()
    {
        // One table for the whole process, shared by the accounts and keyed by their uuid; it is a
        // function static so that lastTokenWriteUnfinished(), which has no instance, reaches the
        // same marks as the instances do.
        static QHash<QUuid, bool> marks;
        return marks;
    }
}

Credentials::Credentials(const QString &accessToken, const QString &refreshToken, Account *account)
    : AbstractCredentials(account, account)
    , _accessToken(accessToken)
    , _refreshToken(refreshToken)
    , _ready(!accessToken.isEmpty() && !refreshToken.isEmpty())
    , _openIdConfig(AppConfig().openIdConfig())
{
    // The manager names the key whose write is unfinished, and the filter lets only the refresh
    // token's key through to tokenNotStored(). Without an account there is no manager to listen
    // to.
    if (account) {
        connect(account->credentialManager(), &CredentialManager::writeUnfinished, this, [this](const QString &key) {
            if (key == refreshTokenKey) {
                Q_EMIT tokenNotStored();
            }
        });
    }
}

// Empty tokens leave _ready false, so the first fetchFromKeychain() goes to the store.
Credentials::Credentials(Account *account)
    : Credentials(QString(), QString(), account)
{
}

Credentials::~Credentials() = default;

// The manager is created without a parent, so whoever asks for it has to own it. The const_cast is
// needed because this method is const while the connected slot changes the credentials.
AccessManager *Credentials::createAccessManager() const
{
    auto *accessManager = new CredentialsAccessManager(this);
    connect(accessManager, &QNetworkAccessManager::authenticationRequired, const_cast<Credentials *>(this), &Credentials::slotAuthentication);
    return accessManager;
}

QByteArray Credentials::authorizationHeader() const
{
    return _accessToken.isEmpty() ? QByteArray() : "Bearer " + _accessToken.toUtf8();
}

bool Credentials::ready() const
{
    return _ready;
}

// Takes the shortest way to a usable access token: with only the refresh token in memory it
// refreshes, with both it reports at once, and with neither it reads the store first. The middle
// case emits fetched() before this call returns, so receivers must be connected beforehand.
void Credentials::fetchFromKeychain()
{
    _wasFetched = true;
    if (!_ready && !_refreshToken.isEmpty()) {
        refreshAccessToken();
        return;
    }
    if (_ready) {
        Q_EMIT fetched();
        return;
    }
    fetchCredentialsFromKeychain();
}

CredentialJob *Credentials::createKeychainReadJob()
{
    if (!_account) {
        return nullptr;
    }
    return _account->credentialManager()->get(refreshTokenKey);
}

// Reads the refresh token and refreshes with it. No job, a job error and an empty value all end in
// handleKeychainError(), so those waiting for fetched() hear about these failures too.
void Credentials::fetchCredentialsFromKeychain()
{
    const qint64 generation = _generation;
    QPointer<CredentialJob> job = createKeychainReadJob();
    if (!job) {
        handleKeychainError(QStringLiteral("get credentials job is null - most likely the key does not exist in the credentials manager"));
        return;
    }
    connect(job, &CredentialJob::finished, this, [this, job, generation] {
        // A log-out during the read raises the generation; without this check the late answer
        // would bring the forgotten token back.
        if (!job || generation != _generation) {
            return;
        }
        if (job->error() != QKeychain::NoError) {
            handleKeychainError(job->errorString());
            return;
        }
        const QString refreshToken = job->data().toString();
        if (refreshToken.isEmpty()) {
            handleKeychainError(QStringLiteral("get credentials data is empty"));
            return;
        }
        // Must be set before the call below, which does nothing while the refresh token is empty.
        _refreshToken = refreshToken;
        refreshAccessToken();
    });
}

// Ends a failed read with fetched() while ready() is false; receivers have to ask ready() to tell
// this from success.
void Credentials::handleKeychainError(const QString &errorText)
{
    qCWarning(lcCredentials) << errorText;
    _accessToken.clear();
    _ready = false;
    Q_EMIT fetched();
}

// Returns false only for an empty refresh token. A refresh that is already running is shared, not
// doubled, so several rejected requests lead to a single token request.
bool Credentials::refreshAccessToken()
{
    if (_refreshToken.isEmpty()) {
        return false;
    }
    if (!_refreshJob) {
        refreshAccessTokenInternal();
    }
    return true;
}

void Credentials::refreshAccessTokenInternal()
{
    if (!_account || _refreshToken.isEmpty() || _refreshJob) {
        return;
    }
    QPointer<AccountBasedOAuth> job = new AccountBasedOAuth(_account.data(), _openIdConfig, this);
    // Stored before any signal goes out: a receiver of authenticationStarted() that asks for a
    // refresh then finds this job and starts no second one.
    _refreshJob = job;
    const qint64 generation = _generation;
    // True while no log-out has happened and this job is still the one in charge; a dropped job
    // fails the test even if it has not been deleted yet.
    const auto isCurrent = [this, job, generation] { return generation == _generation && job && _refreshJob == job; };
    connect(job, &AccountBasedOAuth::refreshError, this, [this, isCurrent](QNetworkReply::NetworkError error, const QString &errorText) {
        if (isCurrent()) {
            handleRefreshError(error, errorText);
        }
    });
    connect(job, &AccountBasedOAuth::refreshFinished, this, [this, isCurrent](const QString &accessToken, const QString &refreshToken) {
        if (isCurrent()) {
            handleRefreshSuccess(accessToken, refreshToken);
        }
    });
    Q_EMIT authenticationStarted();
    // A receiver may have logged out meanwhile: then no token may be sent.
    if (isCurrent()) {
        job->refreshAuthentication(_refreshToken);
    }
}

// Uses deleteLater() because this runs inside the job's own signal. The pointer is cleared at
// once, which frees the place for the next refresh before the old job is really gone.
void Credentials::dropRefreshJob()
{
    if (_refreshJob) {
        _refreshJob->deleteLater();
        _refreshJob = nullptr;
    }
}

// Three outcomes: no refresh token logs out at once without using up the retries, a refresh token
// without an access token counts as a failed refresh, and both together make the credentials
// ready.
void Credentials::handleRefreshSuccess(const QString &accessToken, const QString &refreshToken)
{
    if (refreshToken.isEmpty()) {
        dropRefreshJob();
        _failedRefreshCount = 0;
        qCWarning(lcCredentials) << "Refresh job succeeded but refreshToken is empty -> log out";
        finishFailedRefresh();
        return;
    }
    // Compared before the member is overwritten; afterwards the two would be equal and a new token
    // would go unnoticed.
    const bool rotated = refreshToken != _refreshToken;
    _refreshToken = refreshToken;
    if (accessToken.isEmpty()) {
        // A new refresh token is the only one the server still takes: it is
        // stored at once, or a restart would present the revoked one.
        if (rotated) {
            persist();
        }
        // The server answered, but with an error or without a token: a failed
        // refresh like any other. Reporting it as fetched would make the account
        // check at once, fail and refresh again, without pause and for ever.
        handleRefreshError(QNetworkReply::UnknownServerError, QString());
        return;
    }
    // The job is dropped and the tokens are in place before fetched(), so a receiver that reacts
    // at once sees ready() true and may start another refresh.
    dropRefreshJob();
    _failedRefreshCount = 0;
    _accessToken = accessToken;
    _ready = true;
    persist();
    Q_EMIT fetched();
}

// Decides whether a failure counts towards the log-out and how long to wait. An unreachable
// network overrules the error code, so even a 404 does not count then.
Credentials::RetryPlan Credentials::retryPlanFor(QNetworkReply::NetworkError error) const
{
    if (!networkAvailable()) {
        return {false, _refreshRetryDelay};
    }
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return {false, _refreshRetryDelay};
    case QNetworkReply::ContentNotFoundError:
        // A 404 is retried without a wait but still counts, which bounds the loop: two immediate
        // retries, and the third failure in a row logs out.
        return {true, std::chrono::milliseconds(0)};
    default:
        return {true, _refreshRetryDelay};
    }
}

// Counts the failure, then either plans a retry or gives up. The job is dropped first, because the
// retry would otherwise find it in place and return without doing anything.
void Credentials::handleRefreshError(QNetworkReply::NetworkError error, const QString &errorText)
{
    Q_UNUSED(errorText)
    dropRefreshJob();
    ++_failedRefreshCount;
    const RetryPlan plan = retryPlanFor(error);
    if (!plan.counts) {
        // Network trouble also wipes the failures counted before it: after two server errors and
        // one timeout the count is 0, and three more counted failures are needed for a log-out.
        _failedRefreshCount = 0;
    }
    if (_failedRefreshCount < maxFailedRefreshes) {
        qCInfo(lcCredentials) << "Token refresh failed with" << error << "- trying again in" << plan.delay.count() << "ms";
        scheduleRefreshRetry(plan.delay);
        // Sent although a retry is pending, so this signal alone does not mean that the account is
        // logged out; in that case fetched() follows as well.
        Q_EMIT authenticationFailed();
        return;
    }
    qCWarning(lcCredentials) << "Too many failed refreshes" << _failedRefreshCount << "-> log out";
    finishFailedRefresh();
    _failedRefreshCount = 0;
}

// The timer cannot be cancelled; a log-out makes it harmless by raising the generation. If another
// refresh is running when it fires, refreshAccessTokenInternal() returns at once.
void Credentials::scheduleRefreshRetry(std::chrono::milliseconds delay)
{
    const qint64 generation = _generation;
    QTimer::singleShot(delay, this, [this, generation] {
        if (generation == _generation) {
            refreshAccessTokenInternal();
        }
    });
}

// The tokens go first, so receivers of either signal already see ready() false.
void Credentials::finishFailedRefresh()
{
    forgetSensitiveData();
    Q_EMIT authenticationFailed();
    Q_EMIT fetched();
}

bool Credentials::networkAvailable() const
{
    const QNetworkInformation *information = QNetworkInformation::instance();
    // A back end that cannot tell whether the network is reachable knows nothing about it.
    if (!information || !information->supports(QNetworkInformation::Feature::Reachability)) {
        // Assuming a network here lets failures count. Answering false would put every failure
        // down to the network, and the refresh would be retried without end.
        return true;
    }
    switch (information->reachability()) {
    case QNetworkInformation::Reachability::Unknown:
    case QNetworkInformation::Reachability::Disconnected:
        return false;
    default:
        // Behind a captive portal the answers may come from the portal and not from the server, so
        // it is treated like no network.
        return !information->isBehindCaptivePortal();
    }
}

void Credentials::slotAuthentication(QNetworkReply *reply, QAuthenticator *authenticator)
{
    Q_UNUSED(authenticator)
    qCDebug(lcCredentials) << "Authentication required for" << (reply ? reply->url() : QUrl());
    // Without a valid access token a rejection is no news: either a refresh is already due or the
    // account is signed out.
    if (!_ready) {
        return;
    }
    qCWarning(lcCredentials) << "Stop request: Authentication failed for " << (reply ? reply->url().toString() : QString())
                             << (reply ? reply->request().rawHeader("Original-Request-ID") : QByteArray());
    if (_refreshJob) {
        return;
    }
    qCInfo(lcCredentials) << "Refreshing token";
    refreshAccessToken();
}

// The result is true whatever the reply holds; the work is the side effect that a 401 starts a
// token refresh. The null authenticator is fine because the slot does not use it.
bool Credentials::stillValid(QNetworkReply *reply)
{
    if (reply->error() == QNetworkReply::AuthenticationRequiredError) {
        slotAuthentication(reply, nullptr);
    }
    return true;
}

// Starts the write and returns; the outcome arrives later through the job. An empty token is not
// written, so this call cannot wipe the stored one.
void Credentials::persist()
{
    if (_refreshToken.isEmpty() || !_account) {
        return;
    }
    auto *write = _account->credentialManager()->set(refreshTokenKey, _refreshToken);
    if (!write) {
        return;
    }
    // Numbers the writes so that only the newest may clear the mark. With writes 1 and 2 open, a
    // success of 1 changes nothing, since 1 is not 2; the mark goes when 2 succeeds.
    const quint64 thisWrite = ++_tokenWrites;
    // Set after the write was accepted but before its result is known, so that a program ending in
    // between leaves the mark behind.
    setTokenWriteUnfinishedMark(true);
    connect(write, &QKeychain::Job::finished, this, [this, thisWrite](QKeychain::Job *job) {
        // An older write that ends late says nothing about what the store holds now.
        if (job->error() == QKeychain::NoError && thisWrite == _tokenWrites) {
            setTokenWriteUnfinishedMark(false);
            Q_EMIT tokenStored();
        }
    });
}

void Credentials::setTokenWriteUnfinishedMark(bool unfinished)
{
    auto settings = accountSettings(_account.data());
    if (!settings) {
        return;
    }
    if (!ConfigFile::mayWrite(*settings, tokenWriteUnfinishedKey)) {
        marksInMemory().insert(_account->uuid(), unfinished);
        return;
    }
    // lastTokenWriteUnfinished() prefers the mark in memory, so an old one must go once the file
    // can be written again, or it would hide the file's value.
    marksInMemory().remove(_account->uuid());
    if (unfinished) {
        settings->setValue(tokenWriteUnfinishedKey, true);
    } else {
        settings->remove(tokenWriteUnfinishedKey);
    }
}

bool Credentials::lastTokenWriteUnfinished(const Account *account)
{
    const auto settings = accountSettings(account);
    // Covers a null account too, for which accountSettings() returns null; the account may be
    // dereferenced below.
    if (!settings) {
        return false;
    }
    const auto inMemory = marksInMemory().constFind(account->uuid());
    return inMemory != marksInMemory().cend() ? *inMemory : settings->value(tokenWriteUnfinishedKey, false).toBool();
}

// Works in two strengths. While a refresh token is held, only the access token and the cookies go,
// and a refresh can still recover. Once the refresh token is empty, the stored tokens and the
// cached access managers are cleared as well.
void Credentials::invalidateToken()
{
    qCWarning(lcCredentials) << "Invalidating the credentials";
    _accessToken.clear();
    _ready = false;
    if (!_account) {
        return;
    }
    _account->clearCookieJar();
    if (!_refreshToken.isEmpty()) {
        return;
    }
    _account->credentialManager()->clear(refreshTokenGroup);
    // Waits for the next turn of the event loop, so the access managers are not cleared underneath
    // the running call; with the account as context nothing happens if it is deleted first.
    QTimer::singleShot(0, _account.data(), &Account::clearAMCache);
}

// The log-out. The order matters: the generation rises before anything is torn down, and the
// refresh token is cleared before invalidateToken(), which would otherwise leave the stored token
// where it is.
void Credentials::forgetSensitiveData()
{
    ++_generation;
    _failedRefreshCount = 0;
    if (_refreshJob) {
        disconnect(_refreshJob, nullptr, this, nullptr);
        dropRefreshJob();
    }
    dropAuthController();
    _refreshToken.clear();
    invalidateToken();
}

void Credentials::dropAuthController()
{
    if (!_authController) {
        return;
    }
    // Disconnected before the cancel, so that a failure reported by the cancelled prompt cannot
    // come back here as another log-out.
    disconnect(_authController, nullptr, this, nullptr);
    _authController->cancelAuthentication();
    _authController->deleteLater();
    _authController = nullptr;
}

// Does nothing while a prompt is open, so repeated calls do not stack up sign-ins. The signals are
// connected before the start, so an answer given at once is not lost.
void Credentials::askFromUser()
{
    if (_authController || !_account) {
        return;
    }
    auto *controller = SignInPrompt::create(this);
    if (!controller) {
        qCWarning(lcCredentials) << "No sign-in prompt is available to sign the account in again";
        return;
    }
    connectAuthenticationController(controller);
    controller->startAuthentication(_account.data());
}

void Credentials::connectAuthenticationController(SignInPrompt *controller)
{
    _authController = controller;
    const qint64 generation = _generation;
    QPointer<SignInPrompt> guarded = controller;
    // Holds for the prompt now in charge only; a prompt that was replaced or dropped can no longer
    // change the tokens.
    const auto isCurrent = [this, guarded, generation] { return generation == _generation && guarded && _authController == guarded; };
    connect(controller, &SignInPrompt::authenticationSucceeded, this,
        [this, isCurrent](const QString &accessToken, const QString &refreshToken) {
            if (isCurrent()) {
                askFromUserSucceeded(accessToken, refreshToken);
            }
        });
    connect(controller, &SignInPrompt::requestLogout, this, [this, isCurrent] {
        if (isCurrent()) {
            askFromUserLogout();
        }
    });
    connect(controller, &SignInPrompt::authenticationFailed, this, [this, isCurrent](const QString &errorMessage) {
        if (isCurrent()) {
            askFromUserFailed(errorMessage);
        }
    });
}

void Credentials::askFromUserFailed(const QString &errorMessage)
{
    // No page shows the error and waits for the user, and trying again at once
    // would open the browser without end: the attempt ends with the account
    // signed out, and signing in starts a new one.
    qCWarning(lcCredentials) << "Sign-in failed:" << errorMessage;
    askFromUserLogout();
}

// Clearing the pointer makes further signals of this prompt stale and lets a receiver of fetched()
// open a new one. The prompt is deleted later because it is still emitting.
void Credentials::askFromUserSucceeded(const QString &accessToken, const QString &refreshToken)
{
    if (_authController) {
        _authController->deleteLater();
        _authController = nullptr;
    }
    _accessToken = accessToken;
    _refreshToken = refreshToken;
    _ready = true;
    persist();
    Q_EMIT fetched();
}

// Credentials are wiped first, so receivers of requestLogout() find no token left.
void Credentials::askFromUserLogout()
{
    forgetSensitiveData();
    Q_EMIT requestLogout();
}

} // namespace VXS
