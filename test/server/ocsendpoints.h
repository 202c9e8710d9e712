#pragma once

#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QJsonObject>

namespace VXS::Test {

/**
 * The OCS user ("GET /ocs/v2.php/cloud/user") and capabilities ("GET
 * /ocs/v2.php/cloud/capabilities") of the signed-in user, off until a test
 * sets them. Both want "format=json" (else they answer XML, as a real server
 * does) and the server's bearer token (else 401 with an OCS failure).
 *
 *     server.ocs().setUser(QStringLiteral("alice"), QStringLiteral("Alice A."));
 *     server.ocs().setCapabilities(QJsonObject{{QStringLiteral("spaces"), ...}});
 */
class OcsEndpoints
{
public:
    static const QString userPath;
    static const QString capabilitiesPath;

    enum class Variant {
        Json,
        Html, // a login page in place of the document, as a misconfigured proxy sends
        OtherSubject, // the document names another server as its "subject"
    };

    /** A server's capabilities: spaces announced unless told otherwise, avatars and app providers off. */
    static QJsonObject standardCapabilities(const QString &productVersion = QStringLiteral("7.1.0"), bool spaces = true);

    /** A null display name leaves "display-name" out. */
    void setUser(const QString &id, const QString &displayName);
    void setCapabilities(const QJsonObject &capabilities);
    void setVariant(Variant variant) { _variant = variant; }

    bool serves(const QString &path) const;
    /** authorized: the request carries the server's bearer token. */
    HttpResponse respond(const RecordedRequest &request, bool authorized) const;

private:
    HttpResponse document(const QJsonObject &data) const;

    QJsonObject _user;
    QJsonObject _capabilities;
    bool _userEnabled = false;
    bool _capabilitiesEnabled = false;
    Variant _variant = Variant::Json;
};

} // namespace VXS::Test
