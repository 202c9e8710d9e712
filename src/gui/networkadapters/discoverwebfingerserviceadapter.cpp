/*
 * Finds the OpenID Connect issuer with a single WebFinger query. getResult() sends it and checks
 * the transport and the content type, evaluate() checks the JSON and picks the link, and
 * formatError() logs the precise reason while returning the common text.
 */
#include "discoverwebfingerserviceadapter.h"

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
    Q_LOGGING_CATEGORY(lcDiscoverWebFinger, "gui.networkadapters.discoverwebfingerserviceadapter", QtInfoMsg)
}

DiscoverWebFingerServiceAdapter::DiscoverWebFingerServiceAdapter(QNetworkAccessManager *nam, const QUrl &url, QObject *parent)
    : QObject(parent)
    , _nam(nam)
    , _url(url)
    , _failedError(tr("Invalid reply received from server."))
{
}

DiscoverWebFingerServiceResult DiscoverWebFingerServiceAdapter::getResult()
{
    // Here error and href both stay empty, so an empty error alone does not prove that an issuer
    // was found.
    if (!_nam) {
        return {};
    }
    // The server URL itself is the resource asked about; evaluate() compares the subject of the
    // reply with the same string.
    const QUrl url = Utility::concatUrlPath(_url, QStringLiteral("/.well-known/webfinger"), QUrlQuery{{QStringLiteral("resource"), _url.toString()}});
    QNetworkReply *reply = _nam->get(QNetworkRequest(url));
    if (!NetworkAdapters::waitForReply(reply)) {
        return formatError(NetworkAdapters::canceledText());
    }
    const std::unique_ptr<QNetworkReply> owned(reply);
    if (reply->error() != QNetworkReply::NoError) {
        return formatError(reply->errorString());
    }
    // Checked before parsing, so that an HTML page sent with a success status is logged by its
    // content type and not as broken JSON.
    if (!NetworkAdapters::hasJsonContentType(reply)) {
        return formatError(QStringLiteral("server sent invalid content type: %1").arg(QString::fromLatin1(reply->rawHeader("Content-Type"))));
    }
    return evaluate(reply->readAll());
}

DiscoverWebFingerServiceResult DiscoverWebFingerServiceAdapter::evaluate(const QByteArray &body) const
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isNull()) {
        return formatError(QStringLiteral("could not parse JSON response from server."));
    }
    // A missing subject is accepted, but a string must equal the URL exactly; even an extra
    // trailing slash makes it a different subject.
    const QJsonValue subject = document.object().value(QLatin1String("subject"));
    if (subject.isString() && subject.toString() != _url.toString()) {
        return formatError(QStringLiteral("reply sent for different subject (server): %1").arg(subject.toString()));
    }
    // The first link with the issuer relation wins. If "links" is missing or no array, the loop
    // has nothing to visit and the error below is returned.
    const QJsonArray links = document.object().value(QLatin1String("links")).toArray();
    for (const QJsonValue &link : links) {
        const QJsonObject object = link.toObject();
        if (object.value(QLatin1String("rel")).toString() == WebFingerRelations::openIdConnectIssuer()) {
            return {QString(), object.value(QLatin1String("href")).toString()};
        }
    }
    return formatError(QStringLiteral("could not find suitable relation in WebFinger response"));
}

DiscoverWebFingerServiceResult DiscoverWebFingerServiceAdapter::formatError(const QString &details) const
{
    qCWarning(lcDiscoverWebFinger).noquote() << details;
    return {_failedError, QString()};
}

} // namespace VXS
