#pragma once

#include <QtCore/QString>

namespace VXS::WebFingerRelations {

/** The link relation of OpenID Connect Discovery 1.0 that names the issuer of a resource. */
inline QString openIdConnectIssuer()
{
    return QStringLiteral("http://openid.net/specs/connect/1.0/issuer");
}

/**
 * The link relation under which servers of this family list the server
 * instances of a signed-in user; client and test server share it so they
 * cannot drift apart.
 */
inline QString serverInstance()
{
    return QStringLiteral("http://webfinger.tessaryn/rel/server-instance");
}

} // namespace VXS::WebFingerRelations
