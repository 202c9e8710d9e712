/*
 * Answers two fixed GET paths from JSON objects that a test stores beforehand. Storing one also
 * switches its path on, which serves() reports; respond() relies on that check having been made. A
 * request passes the method, token and format tests in that order, and the stored data is then
 * wrapped in the OCS envelope. The variant alters that last step alone, so refusals and XML
 * answers stay the same under it.
 */
#include "ocsendpoints.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QUrlQuery>

namespace VXS::Test {

const QString OcsEndpoints::userPath = QStringLiteral("/ocs/v2.php/cloud/user");
const QString OcsEndpoints::capabilitiesPath = QStringLiteral("/ocs/v2.php/cloud/capabilities");

namespace {
    QJsonObject meta(const QString &status, int code, const QString &message)
    {
        return {{QStringLiteral("status"), status}, {QStringLiteral("statuscode"), code}, {QStringLiteral("message"), message}};
    }

    QByteArray compactJson(const QJsonObject &object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    // A query without "format" yields an empty value and so counts as XML.
    bool wantsJson(const RecordedRequest &request)
    {
        return QUrlQuery(request.query).queryItemValue(QStringLiteral("format")) == QLatin1String("json");
    }
}

QJsonObject OcsEndpoints::standardCapabilities(const QString &productVersion, bool spaces)
{
    QJsonObject result{{QStringLiteral("core"),
        QJsonObject{{QStringLiteral("status"), QJsonObject{{QStringLiteral("productversion"), productVersion}, {QStringLiteral("version"), QStringLiteral("10.0.11.5")}}}}}};
    if (spaces) {
        result.insert(QStringLiteral("spaces"), QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("version"), QStringLiteral("1.0.0")}});
    }
    return result;
}

void OcsEndpoints::setUser(const QString &id, const QString &displayName)
{
    // Assigning a fresh object drops the display name of an earlier call.
    _user = {{QStringLiteral("id"), id}};
    // An empty but non-null name is still written.
    if (!displayName.isNull()) {
        _user.insert(QStringLiteral("display-name"), displayName);
    }
    _userEnabled = true;
}

void OcsEndpoints::setCapabilities(const QJsonObject &capabilities)
{
    _capabilities = capabilities;
    _capabilitiesEnabled = true;
}

bool OcsEndpoints::serves(const QString &path) const
{
    return (_userEnabled && path == userPath) || (_capabilitiesEnabled && path == capabilitiesPath);
}

// Expects a path that serves() accepted: whatever is not the user path gets the capabilities.
HttpResponse OcsEndpoints::respond(const RecordedRequest &request, bool authorized) const
{
    // Checked before the token, so a POST without one gets 405, not 401.
    if (request.method != "GET") {
        return HttpResponse::make(405);
    }
    if (!authorized) {
        const QJsonObject failure{{QStringLiteral("ocs"), QJsonObject{{QStringLiteral("meta"), meta(QStringLiteral("failure"), 997, QStringLiteral("Unauthorised"))}}}};
        return HttpResponse::make(401, compactJson(failure), "application/json; charset=utf-8").setHeader("WWW-Authenticate", "Bearer realm=\"test\"");
    }
    if (!wantsJson(request)) {
        return HttpResponse::make(200, "<?xml version=\"1.0\"?>\n<ocs><meta><status>ok</status></meta></ocs>", "text/xml; charset=UTF-8");
    }
    // The user's fields are the data itself, while the capabilities sit one level deeper under
    // their own key.
    return document(request.path == userPath ? _user : QJsonObject{{QStringLiteral("capabilities"), _capabilities}});
}

HttpResponse OcsEndpoints::document(const QJsonObject &data) const
{
    if (_variant == Variant::Html) {
        // Still status 200, so a client can tell the page from the document only by its type or
        // content.
        return HttpResponse::make(200, "<!DOCTYPE html><html><body><form>Log in</form></body></html>", "text/html; charset=UTF-8");
    }
    QJsonObject document{{QStringLiteral("ocs"), QJsonObject{{QStringLiteral("meta"), meta(QStringLiteral("ok"), 200, QStringLiteral("OK"))}, {QStringLiteral("data"), data}}}};
    if (_variant == Variant::OtherSubject) {
        // Stands beside "ocs" at the top level, not inside its data.
        document.insert(QStringLiteral("subject"), QStringLiteral("https://other.example/"));
    }
    return HttpResponse::make(200, compactJson(document), "application/json; charset=utf-8");
}

} // namespace VXS::Test
