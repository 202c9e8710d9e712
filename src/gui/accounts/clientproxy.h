#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QString>
#include <QtNetwork/QNetworkProxy>

class QObject;
class QUrl;

namespace VXS {

class ConfigFile;

/**
 * The proxy settings of the settings file made the application's proxy, and
 * the system's proxy for a URL looked up off the GUI thread (a proxy
 * auto-configuration may take its time).
 */
class TESSARYN_GUI_EXPORT ClientProxy
{
public:
    /** The application-scoped credential-store key of the proxy password. */
    static QString passwordCredentialKey();

    /** Applies "Proxy/type" (0 system, 1 SOCKS5, 2 none, 3 HTTP; others change nothing) to the whole application. */
    static void setupQtProxyFromConfig(const QString &password);

    /** The settings file exists and names the system proxy. */
    static bool isUsingSystemDefault();

    /** Calls the receiver's slot (signature text, one QNetworkProxy) on its own thread with the answer. */
    static void lookUpSystemProxyAsync(const QUrl &url, QObject *dst, const char *slot);

    /** "type://host:port" with the type as a number, for log lines. */
    static QString printQNetworkProxy(const QNetworkProxy &proxy);

    /** Host, port and, only when "Proxy/needsAuth", user and password; no type. Default-constructed without a host. */
    static QNetworkProxy proxyFromConfig(const QString &password, const ConfigFile &config);
};

} // namespace VXS
