/*
 * Keeps the sign-in client's settings as given; isValid() requires only a client id and a port, so
 * other fields may be empty.
 */
#include "openidconfig.h"

namespace VXS {

OpenIdConfig::OpenIdConfig(const QString &clientId, const QString &clientSecret, const QList<quint16> &ports,
    const QString &scopes, const QString &prompt)
    : _clientId(clientId)
    , _clientSecret(clientSecret)
    , _ports(ports)
    , _scopes(scopes)
    , _prompt(prompt)
{
}

bool OpenIdConfig::isValid() const
{
    return !_clientId.isEmpty() && !_ports.isEmpty();
}

} // namespace VXS
