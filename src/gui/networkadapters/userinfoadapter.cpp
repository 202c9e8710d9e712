/*
 * Requests the user record from the server's OCS endpoint and reduces it to an id and a display
 * name, or an error text. getResult() waits for the reply, evaluate() sorts out failures by status
 * and network error, and userFrom() reads the JSON. While the wait lasts, _reply lets abort()
 * reach the running request.
 */
#include "userinfoadapter.h"

#include "adapterrequests.h"

#include "common/utility.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcUserInfo, "gui.networkadapters.userinfoadapter", QtInfoMsg)
}

UserInfoAdapter::UserInfoAdapter(QNetworkAccessManager *nam, const QString &accessToken, const QUrl &url, QObject *parent)
    : QObject(parent)
    , _nam(nam)
    , _url(url)
    , _authorization(NetworkAdapters::bearerAuthorization(accessToken))
{
}

UserInfoResult UserInfoAdapter::getResult()
{
    if (!_nam) {
        // Without an access manager all three fields stay empty, the error included.
        return {};
    }
    const QUrl url = Utility::concatUrlPath(_url, QStringLiteral("ocs/v2.php/cloud/user"), QUrlQuery{{QStringLiteral("format"), QStringLiteral("json")}});
    QNetworkReply *reply = _nam->get(NetworkAdapters::requestWithOwnAuthorization(url, _authorization));
    // Set before the wait, because abort() can only be called while the wait is running; cleared
    // right after it, so that a later abort() does not touch a reply under evaluation.
    _reply = reply;
    const bool finished = NetworkAdapters::waitForReply(reply);
    _reply.clear();
    if (!finished) {
        return {QString(), QString(), tr("User info request was canceled.")};
    }
    const UserInfoResult result = evaluate(reply);
    // Deleted only after evaluate() has read the body and attributes.
    reply->deleteLater();
    return result;
}

void UserInfoAdapter::abort()
{
    // The authorization is gone for good, so another attempt needs a new adapter.
    _authorization.clear();
    if (_reply) {
        _reply->abort();
    }
}

UserInfoResult UserInfoAdapter::evaluate(QNetworkReply *reply) const
{
    // An aborted reply is closed: there is nothing to read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    // Without an HTTP response, as after an abort, the attribute is empty and this gives 0; the
    // network error check below then answers.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt reports a 401 as a network error too, so this check must come first to keep the
    // credentials message.
    if (status == 401) {
        qCCritical(lcUserInfo).noquote() << QStringLiteral("Bad response when retrieving user info from %1: %2.").arg(_url.toString()).arg(status);
        return {QString(), QString(), tr("Unable to retrieve user info: invalid credentials.")};
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCCritical(lcUserInfo).noquote() << QStringLiteral("Network error when retrieving user info from: %1 %2.").arg(_url.toString(), reply->errorString());
        return {QString(), QString(), tr("Network request to collect user info failed")};
    }
    // Other codes can arrive without a network error, such as 204, and still carry no user.
    if (status == 200) {
        return userFrom(body);
    }
    qCCritical(lcUserInfo).noquote() << QStringLiteral("Bad response when retrieving user info from %1: %2.").arg(_url.toString()).arg(status);
    return {QString(), QString(), tr("Unexpected network response when retrieving user info.")};
}

UserInfoResult UserInfoAdapter::userFrom(const QByteArray &body) const
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCCritical(lcUserInfo).noquote() << QStringLiteral("JSON error when retrieving user info from %1: %2.").arg(_url.toString(), parseError.errorString());
        return {QString(), QString(), tr("Retrieving user info failed with JSON error.")};
    }
    // A missing or wrongly typed level yields an empty object instead of a failure: {"ocs":{}}
    // returns an empty id with an empty error, so the id needs its own check.
    const QJsonObject data = document.object().value(QLatin1String("ocs")).toObject().value(QLatin1String("data")).toObject();
    return {data.value(QLatin1String("id")).toString(), data.value(QLatin1String("display-name")).toString(), QString()};
}

} // namespace VXS
