/*
 * Fetches the capabilities document with a bearer token and turns it into a Capabilities object.
 * Once the reply is there, a failed check does not end getResult(): it only writes the error text,
 * and the capabilities are built in any case. Just a missing manager or a canceled wait returns
 * early.
 */
#include "fetchcapabilitiesadapter.h"

#include "adapterrequests.h"

#include "common/utility.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <memory>

namespace VXS {

namespace {
    // The name is spelt as the log filters of the field know it.
    Q_LOGGING_CATEGORY(lcFetchCapabilities, "gui.networkadapters.fetchcapabiltiesadapter", QtInfoMsg)

    QVariantMap capabilitiesOf(const QJsonDocument &document)
    {
        // A missing or non-object level yields an empty object, so a reply without
        // ocs.data.capabilities ends as an empty map instead of failing.
        return document.object()
            .value(QLatin1String("ocs"))
            .toObject()
            .value(QLatin1String("data"))
            .toObject()
            .value(QLatin1String("capabilities"))
            .toObject()
            .toVariantMap();
    }
}

FetchCapabilitiesAdapter::FetchCapabilitiesAdapter(QNetworkAccessManager *nam, const QString &accessToken, const QUrl &url, QObject *parent)
    : QObject(parent)
    , _nam(nam)
    , _url(url)
    , _authorization(NetworkAdapters::bearerAuthorization(accessToken))
{
}

FetchCapabilitiesResult FetchCapabilitiesAdapter::getResult()
{
    if (!_nam) {
        return {};
    }
    // OCS endpoints answer in XML unless JSON is asked for, and the content type check below
    // expects JSON.
    const QUrl url = Utility::concatUrlPath(_url, QStringLiteral("ocs/v2.php/cloud/capabilities"), QUrlQuery{{QStringLiteral("format"), QStringLiteral("json")}});
    QNetworkRequest request = NetworkAdapters::requestWithOwnAuthorization(url, _authorization);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = _nam->get(request);
    if (!NetworkAdapters::waitForReply(reply)) {
        qCWarning(lcFetchCapabilities) << "The capabilities request of" << _url << "was canceled";
        return {tr("could not parse Capabilities from server.")};
    }
    // Takes ownership, so that the reply is freed on return.
    const std::unique_ptr<QNetworkReply> owned(reply);

    FetchCapabilitiesResult result;
    // A later check overwrites this text: an HTML page is first noted as a wrong content type,
    // then fails to parse and is reported as unparsable.
    if (!NetworkAdapters::hasJsonContentType(reply)) {
        result.error = tr("server sent invalid content type: %1.").arg(QString::fromLatin1(reply->rawHeader("Content-Type")));
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (document.isNull()) {
        result.error = tr("could not parse Capabilities from server.");
    }
    // Judged only when the reply carries a subject string; without one the reply is taken as it
    // is.
    const QJsonValue subject = document.object().value(QLatin1String("subject"));
    if (subject.isString() && subject.toString() != _url.toString()) {
        result.error = tr("reply sent for different subject (server): %1").arg(subject.toString());
    }
    result.capabilities = Capabilities(_url, capabilitiesOf(document));
    return result;
}

} // namespace VXS
