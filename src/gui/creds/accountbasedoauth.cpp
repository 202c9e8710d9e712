/*
 * Refreshes the access token of an existing account and remembers, per account, which token
 * endpoint it uses. refreshAuthentication() marks a refresh as running and calls fetchWellKnown(),
 * which checks the server before the base class loads the OpenID configuration.
 * refreshWithEndpoint() then compares the endpoint's host with the remembered one and posts the
 * refresh token, and handleRefreshReply() evaluates the answer. The outcome is announced through
 * refreshError or refreshFinished, and _isRefreshingToken links these asynchronous steps.
 */
#include "accountbasedoauth.h"

#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/corejob.h"
#include "libsync/networkjobs/checkserverjobfactory.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>

Q_DECLARE_LOGGING_CATEGORY(lcOauth)

namespace VXS {

namespace {
    const QString oauthAccountsGroup = QStringLiteral("Accounts");
    const QString tokenEndpointKey = QStringLiteral("auth_token_endpoint");
    const QString openIdConfigurationPath = QStringLiteral("/.well-known/openid-configuration");

    // Compares hosts only, ignoring case: a new path or port on the same host does not count as a
    // difference.
    bool hostsDiffer(const QUrl &a, const QUrl &b)
    {
        return a.host().compare(b.host(), Qt::CaseInsensitive) != 0;
    }
}

AccountBasedOAuth::AccountBasedOAuth(Account *account, const OpenIdConfig &openIdConfig, QObject *parent)
    : OAuth(account->url(), account->davUser(), openIdConfig, account->accessManager(), parent)
    , _account(account)
{
    auto settings = ConfigFile::settingsWithGroup(oauthAccountsGroup);
    settings->beginGroup(account->groupIndex());
    const QString stored = settings->value(tokenEndpointKey).toString();
    // An empty _savedTokenEndpoint means that none is known yet; refreshWithEndpoint() then adopts
    // the first one it is given.
    if (!stored.isEmpty()) {
        _savedTokenEndpoint = QUrl(stored);
    }
    connect(this, &OAuth::result, this, [this](OAuth::Result result) {
        if (result == LoggedIn && !_savedTokenEndpoint.isEmpty()) {
            storeSavedTokenEndpoint();
        }
    });
}

void AccountBasedOAuth::storeSavedTokenEndpoint()
{
    if (!_account) {
        return;
    }
    auto settings = ConfigFile::settingsToChange(oauthAccountsGroup, tokenEndpointKey);
    // Without settings to write to, the endpoint is kept in memory only.
    if (!settings) {
        return;
    }
    settings->beginGroup(_account->groupIndex());
    settings->setValue(tokenEndpointKey, _savedTokenEndpoint.toString());
}

void AccountBasedOAuth::fetchWellKnown()
{
    if (!_account) {
        qCWarning(lcOauth) << "Unable to fetch well known, account has been deleted";
        return;
    }
    qCDebug(lcOauth) << "starting CheckServerJob before fetching" << openIdConfigurationPath;
    auto factory = CheckServerJobFactory::createFromAccount(_account.data(), true);
    CoreJob *job = factory.startJob(_serverUrl, this);
    connect(job, &CoreJob::finished, this, [this, job] {
        // The job is still emitting its signal, so it may only be deleted later; this also keeps
        // its reply usable further down.
        job->deleteLater();
        if (job->success()) {
            qCDebug(lcOauth) << "CheckServerJob succeeded, fetching" << openIdConfigurationPath;
            // The base version has to be named: an unqualified call would come back to this
            // override and start another server check.
            OAuth::fetchWellKnown();
            return;
        }
        qCDebug(lcOauth) << "CheckServerJob failed, error:" << job->errorMessage();
        // The same failure ends differently by purpose: a refresh reports refreshError, a login
        // reports result(Error).
        if (_isRefreshingToken) {
            // A status that arrived but says no server is there failed as much as a network error did.
            const QNetworkReply *reply = job->reply();
            failRefresh(reply && reply->error() != QNetworkReply::NoError ? reply->error() : QNetworkReply::UnknownNetworkError, job->errorMessage());
        } else {
            Q_EMIT result(Error);
        }
    });
}

void AccountBasedOAuth::refreshAuthentication(const QString &refreshToken)
{
    if (_isRefreshingToken) {
        qCCritical(lcOauth) << "ASSERT: \"!_isRefreshingToken\"";
        qCDebug(lcOauth) << "already refreshing token, aborting";
        return;
    }
    // Set before the fetch, because the failure branch of fetchWellKnown() reads it to choose its
    // signal.
    _isRefreshingToken = true;
    connect(this, &OAuth::fetchWellKnownFinished, this, [this, refreshToken] { refreshWithEndpoint(refreshToken); },
        Qt::SingleShotConnection);
    fetchWellKnown();
}

void AccountBasedOAuth::failRefresh(QNetworkReply::NetworkError error, const QString &errorString)
{
    // Cleared before the signal, so that a slot may start a new refresh right away without being
    // turned down as already refreshing.
    _isRefreshingToken = false;
    Q_EMIT refreshError(error, errorString);
}

void AccountBasedOAuth::refreshWithEndpoint(const QString &refreshToken)
{
    // Compares only when both endpoints are known. The check stands before the request, so on a
    // changed host the refresh token is not sent at all.
    if (!_savedTokenEndpoint.isEmpty() && !_tokenEndpoint.isEmpty() && hostsDiffer(_savedTokenEndpoint, _tokenEndpoint)) {
        qCWarning(lcOauth) << "Refusing to refresh token: token endpoint host changed from" << _savedTokenEndpoint.host() << "to"
                           << _tokenEndpoint.host();
        failRefresh(QNetworkReply::ProtocolInvalidOperationError, tr("Authorization server changed"));
        return;
    }
    // The first endpoint seen is stored as the reference for later refreshes. A later one on the
    // same host does not replace it.
    if (_savedTokenEndpoint.isEmpty() && !_tokenEndpoint.isEmpty()) {
        _savedTokenEndpoint = _tokenEndpoint;
        storeSavedTokenEndpoint();
    }
    QUrlQuery form;
    form.setQueryItems({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}, {QStringLiteral("refresh_token"), refreshToken}});
    QNetworkReply *reply = postTokenRequest(std::move(form));
    // No reply means that no request is under way, so the refresh has to be ended here; no
    // finished signal would do it.
    if (!reply) {
        failRefresh(QNetworkReply::ProtocolInvalidOperationError, tr("Authentication endpoint requires HTTPS"));
        return;
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, refreshToken] {
        reply->deleteLater();
        handleRefreshReply(reply, refreshToken);
    });
}

void AccountBasedOAuth::handleRefreshReply(QNetworkReply *reply, const QString &refreshToken)
{
    _isRefreshingToken = false;
    QJsonParseError parseError;
    const QVariantMap json = QJsonDocument::fromJson(reply->readAll(), &parseError).object().toVariantMap();
    QString accessToken;
    // Starts as the old token, which is passed on unless the server sends a new one or rejects it.
    QString newRefreshToken = refreshToken;
    // The error in the body is examined before the network error. OAuth servers send it with a
    // status such as 400, which Qt also reports as a network error; in the other order
    // "invalid_grant" would end in refreshError and the token would not be cleared.
    const QString error = json.value(QStringLiteral("error")).toString();
    if (!error.isEmpty()) {
        // These two errors drop the refresh token, so refreshFinished carries two empty strings.
        // Another error, such as "server_error", gives an empty access token together with the old
        // refresh token.
        if (error == QLatin1String("invalid_grant") || error == QLatin1String("invalid_request")) {
            newRefreshToken.clear();
        } else {
            qCWarning(lcOauth) << "Error while refreshing the token:" << error << json.value(QStringLiteral("error_description")).toString();
        }
    } else if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcOauth) << "Error while refreshing the token:" << reply->error() << ":" << reply->errorString()
                           << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A failure without an OAuth error in the body says nothing about the token, so it leaves
        // through refreshError.
        Q_EMIT refreshError(reply->error(), reply->errorString());
        return;
    } else if (parseError.error != QJsonParseError::NoError || json.isEmpty()) {
        qCWarning(lcOauth) << "Error while refreshing the token:" << parseError.errorString();
    } else {
        QString missingFields;
        accessToken = getRequiredField(json, QStringLiteral("access_token"), &missingFields);
        if (!missingFields.isEmpty()) {
            qCWarning(lcOauth) << "The reply from the server did not contain all expected fields:" << missingFields;
        }
        if (json.contains(QStringLiteral("refresh_token"))) {
            newRefreshToken = json.value(QStringLiteral("refresh_token")).toString();
        }
    }
    // Also reached after OAuth errors and unreadable replies, so receivers must check the access
    // token for being empty before they treat the refresh as successful.
    Q_EMIT refreshFinished(accessToken, newRefreshToken);
}

} // namespace VXS
