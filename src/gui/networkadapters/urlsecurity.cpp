/*
 * Decides from scheme, host and port alone whether an address may be used with an account's
 * server.
 */
#include "urlsecurity.h"

namespace VXS {

namespace {
    const QString https = QStringLiteral("https");
    const QString oauthTest = QStringLiteral("oauthtest");

    bool hasHost(const QUrl &url)
    {
        return !url.host(QUrl::FullyDecoded).isEmpty();
    }
}

bool isHttpsUrl(const QUrl &url)
{
    return url.isValid() && hasHost(url) && url.scheme() == https;
}

bool isSecureUrl(const QUrl &url, const QUrl &serverUrl)
{
    const bool serverAcceptable = isHttpsUrl(serverUrl) || serverUrl.scheme() == oauthTest;
    if (!serverAcceptable) {
        return false;
    }
    return url.isValid() && hasHost(url) && (url.scheme() == https || url.scheme() == oauthTest);
}

bool sameOrigin(const QUrl &url, const QUrl &other)
{
    // QUrl keeps scheme and host in lower case, so a plain comparison is enough.
    if (!url.isValid() || !url.userInfo().isEmpty() || url.scheme() != other.scheme() || url.host() != other.host()) {
        return false;
    }
    const int defaultPort = url.scheme() == https ? 443 : 80;
    return url.port(defaultPort) == other.port(defaultPort);
}

} // namespace VXS
