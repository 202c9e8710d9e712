/*
 * Builds the JSON bodies of scripted OCS answers and wraps them in HTTP responses: each body is
 * one "ocs" object with a "meta" part for the status and a "data" part for the content.
 */
#include "ocsreplies.h"

#include "server/ocsendpoints.h"

#include <QtCore/QJsonDocument>

namespace VXS::Test {

// A const at namespace scope is private to its source file unless it was declared extern before,
// as the included header does.
const QByteArray jsonContentType = "application/json; charset=utf-8";

QByteArray ocsDocument(int statusCode, const QJsonObject &data)
{
    // Only 200 counts as success: 404 gives the status "failure" with statuscode 404.
    const QJsonObject meta{{QStringLiteral("status"), statusCode == 200 ? QStringLiteral("ok") : QStringLiteral("failure")},
        {QStringLiteral("statuscode"), statusCode}};
    return QJsonDocument(QJsonObject{{QStringLiteral("ocs"), QJsonObject{{QStringLiteral("meta"), meta}, {QStringLiteral("data"), data}}}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject serverCapabilities(const QString &productVersion, bool spaces)
{
    return OcsEndpoints::standardCapabilities(productVersion, spaces);
}

HttpResponse capabilitiesReply(const QJsonObject &capabilities)
{
    return HttpResponse::make(200, ocsDocument(200, {{QStringLiteral("capabilities"), capabilities}}), jsonContentType);
}

HttpResponse userReply(const QString &id, const QString &displayName)
{
    return HttpResponse::make(200, ocsDocument(200, {{QStringLiteral("id"), id}, {QStringLiteral("display-name"), displayName}}), jsonContentType);
}

} // namespace VXS::Test
