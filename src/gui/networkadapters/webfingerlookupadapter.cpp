/*
 * Queries the server's WebFinger address with a bearer token and collects the server instances its
 * links name. getResult() builds the request, waits and parses the reply; instanceUrls() filters
 * the links. Errors after the wait do not end the work: they are noted in the result while parsing
 * goes on.
 */
#include "webfingerlookupadapter.h"

#include "adapterrequests.h"

#include "common/utility.h"
#include "common/webfingerrelations.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <memory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcWebFingerLookup, "gui.networkadapters.webfingerlookupadapter", QtInfoMsg)

    QList<QUrl> instanceUrls(const QJsonArray &links)
    {
        QList<QUrl> urls;
        for (const QJsonValue &link : links) {
            const QJsonObject object = link.toObject();
            // Links of other relations are expected in the same reply and are skipped without a
            // log entry.
            if (object.value(QLatin1String("rel")).toString() != WebFingerRelations::serverInstance()) {
                continue;
            }
            // fromUserInput() gives an address without a scheme "http", so such a link is turned
            // down by the HTTPS check below. An absent href gives an invalid URL.
            const QUrl url = QUrl::fromUserInput(object.value(QLatin1String("href")).toString());
            if (!url.isValid() || url.host().isEmpty()) {
                continue;
            }
            if (url.scheme() != QLatin1String("https")) {
                qCWarning(lcWebFingerLookup) << "Rejected non-HTTPS WebFinger instance URL:" << url;
                continue;
            }
            urls.append(url);
        }
        return urls;
    }
}

WebFingerLookupAdapter::WebFingerLookupAdapter(QNetworkAccessManager *nam, const QString &accessToken, const QUrl &url, QObject *parent)
    : QObject(parent)
    , _nam(nam)
    , _url(url)
    , _authorization(NetworkAdapters::bearerAuthorization(accessToken))
{
}

WebFingerLookupResult WebFingerLookupAdapter::getResult()
{
    if (!_nam) {
        return {};
    }
    // The account part is the fixed "me"; only the host comes from _url.
    const QUrl url = Utility::concatUrlPath(
        _url, QStringLiteral("/.well-known/webfinger"), QUrlQuery{{QStringLiteral("resource"), QStringLiteral("acct:me@%1").arg(_url.host())}});
    QNetworkReply *reply = _nam->get(NetworkAdapters::requestWithOwnAuthorization(url, _authorization));
    if (!NetworkAdapters::waitForReply(reply)) {
        return {tr("WebFinger lookup returned no links")};
    }
    const std::unique_ptr<QNetworkReply> owned(reply);

    WebFingerLookupResult result;
    // A later check overwrites this text. A 500 with an empty body first sets this error, then the
    // JSON error, and ends as "returned no links"; this text stays only when the body parses and
    // holds a usable link.
    if (reply->error() != QNetworkReply::NoError || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        result.error = tr("Failed to retrieve user info");
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = parseError.errorString();
    }
    // After a JSON error the document is empty, so the list is empty too.
    result.urls = instanceUrls(document.object().value(QLatin1String("links")).toArray());
    if (result.urls.isEmpty()) {
        result.error = tr("WebFinger lookup returned no links");
    }
    return result;
}

} // namespace VXS
