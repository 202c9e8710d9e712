/*
 * Interprets reply bodies without any network access: JSON parsing with its error, and the OCS
 * status and message from JSON or XML. Missing members fall back to 0 or an empty string instead
 * of failing.
 */
#include "jsonreply.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>

namespace VXS {

namespace {
    QJsonObject ocsMeta(const QJsonObject &object)
    {
        return object.value(QLatin1String("ocs")).toObject().value(QLatin1String("meta")).toObject();
    }
}

JsonReply JsonReply::fromBody(const QByteArray &body)
{
    JsonReply reply;
    const QJsonDocument document = QJsonDocument::fromJson(body, &reply._parseError);
    reply._valid = reply._parseError.error == QJsonParseError::NoError && !document.isNull();
    if (reply._valid) {
        reply._object = document.object();
    }
    return reply;
}

std::optional<int> JsonReply::xmlOcsStatus(const QByteArray &body)
{
    // The first match counts: <statuscode>997</statuscode> gives 997. Without a match the result
    // is empty, which differs from a status of 0.
    static const QRegularExpression statusCode(QStringLiteral("<statuscode>(\\d+)</statuscode>"));
    const QRegularExpressionMatch match = statusCode.match(QString::fromUtf8(body));
    if (!match.hasMatch()) {
        return {};
    }
    return match.captured(1).toInt();
}

bool JsonReply::hasOcs(const QJsonObject &object)
{
    return object.contains(QLatin1String("ocs"));
}

int JsonReply::ocsStatus(const QJsonObject &object)
{
    // A code sent as a string, "100" instead of 100, also reads as 0.
    return ocsMeta(object).value(QLatin1String("statuscode")).toInt();
}

QString JsonReply::ocsMessage(const QJsonObject &object)
{
    return ocsMeta(object).value(QLatin1String("message")).toString();
}

} // namespace VXS
