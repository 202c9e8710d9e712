#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace VXS {

/**
 * The OpenID Connect client settings of the sign-in: the client this program
 * signs in as, the loopback ports its redirect listener tries in order (0 lets
 * the system choose) and the scopes and prompt of the authorization request.
 */
class TESSARYN_SYNC_EXPORT OpenIdConfig
{
public:
    OpenIdConfig() = default;
    OpenIdConfig(const QString &clientId, const QString &clientSecret, const QList<quint16> &ports,
        const QString &scopes, const QString &prompt);

    QString clientId() const { return _clientId; }
    QString clientSecret() const { return _clientSecret; }
    QList<quint16> ports() const { return _ports; }
    /** Scope names separated by blanks. */
    QString scopes() const { return _scopes; }
    /** Prompt values separated by blanks. */
    QString prompt() const { return _prompt; }

    /** A client id and at least one port to listen on. */
    bool isValid() const;

private:
    QString _clientId;
    QString _clientSecret;
    QList<quint16> _ports;
    QString _scopes;
    QString _prompt;
};

} // namespace VXS
