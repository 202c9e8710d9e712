/*
 * Sends one PROPFIND without credentials and learns from the refusal which sign-in the server
 * offers. A 401 is the hoped-for outcome, while a request that succeeds is reported as a failure.
 * getResult() waits for the reply and gives back either an error text or OAuth.
 */
#include "determineauthtypeadapter.h"

#include "adapterrequests.h"

#include "common/utility.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <memory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcDetermineAuthType, "gui.networkadapters.determineauthtypeadapter", QtInfoMsg)
}

DetermineAuthTypeAdapter::DetermineAuthTypeAdapter(QNetworkAccessManager *nam, const QUrl &url, QObject *parent)
    : QObject(parent)
    , _nam(nam)
    , _url(url)
{
}

DetermineAuthTypeResult DetermineAuthTypeAdapter::getResult()
{
    // Without a manager the result has neither an error text nor a known type, so callers must
    // look at authType as well as error.
    if (!_nam) {
        return {};
    }
    const QUrl url = Utility::concatUrlPath(_url, QStringLiteral("remote.php/webdav/"));
    QNetworkReply *reply = _nam->sendCustomRequest(NetworkAdapters::requestWithOwnAuthorization(url), "PROPFIND");
    if (!NetworkAdapters::waitForReply(reply)) {
        return {tr("Failed to determine authentication type: %1").arg(NetworkAdapters::canceledText())};
    }
    const std::unique_ptr<QNetworkReply> owned(reply);
    switch (reply->error()) {
    case QNetworkReply::NoError:
        return {tr("Server did not ask for authorization")};
    case QNetworkReply::AuthenticationRequiredError:
        break;
    default:
        return {tr("Failed to determine authentication type: %1").arg(reply->errorString())};
    }
    // Scheme names are case-insensitive, hence the lower case. The whole header is searched, so a
    // bearer challenge is also found behind another one, as in: Basic realm="x", Bearer realm="y".
    const QByteArray challenge = reply->rawHeader("www-authenticate").toLower();
    if (challenge.contains("bearer ")) {
        return {QString(), DetermineAuthTypeResult::AuthType::OAuth};
    }
    if (challenge.isEmpty()) {
        qCWarning(lcDetermineAuthType) << "Did not receive WWW-Authenticate reply to auth-test PROPFIND";
    } else {
        qCWarning(lcDetermineAuthType) << "Did not receive bearer in WWW-Authenticate reply to auth-test PROPFIND";
    }
    return {tr("Server does not support OAuth")};
}

} // namespace VXS
