#include "ocsreplies.h"

#include <QtCore/QJsonDocument>

namespace VXS::Test {

const QByteArray jsonContentType = "application/json; charset=utf-8";

QByteArray ocsDocument(int statusCode, const QJsonObject &data)
{
    const QJsonObject meta{{QStringLiteral("status"), statusCode == 200 ? QStringLiteral("ok") : QStringLiteral("failure")},
        {QStringLiteral("statuscode"), statusCode}};
    return QJsonDocument(QJsonObject{{QStringLiteral("ocs"), QJsonObject{{QStringLiteral("meta"), meta}, {QStringLiteral("data"), data}}}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject serverCapabilities(const QString &productVersion, bool spaces)
{
    QJsonObject result{{QStringLiteral("core"),
        QJsonObject{{QStringLiteral("status"), QJsonObject{{QStringLiteral("productversion"), productVersion}, {QStringLiteral("version"), QStringLiteral("10.0.11.5")}}}}}};
    if (spaces) {
        result.insert(QStringLiteral("spaces"), QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("version"), QStringLiteral("1.0.0")}});
    }
    return result;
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
