/*
 * Applies the configured proxy to the whole process and looks up the system's proxy on a pool
 * thread. setupQtProxyFromConfig reads the settings, has proxyFromConfig build host and login, and
 * then either turns on Qt's system configuration or sets an application proxy. Both are global Qt
 * settings, so a later call replaces what an earlier one chose. The caller supplies the password.
 */
#include "clientproxy.h"

#include "systemproxyrunnable.h"

#include "libsync/configfile.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QThreadPool>
#include <QtNetwork/QNetworkProxyFactory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcClientProxy, "sync.clientproxy", QtInfoMsg)

    void useSystemConfiguration()
    {
        qCInfo(lcClientProxy) << "Set proxy configuration to use system configuration";
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }

    void useApplicationProxy(const QNetworkProxy &proxy)
    {
        // The system configuration would shadow the application proxy: off first.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(proxy);
    }

    void useConfiguredProxy(QNetworkProxy proxy, QNetworkProxy::ProxyType type, const char *typeName)
    {
        // proxyFromConfig leaves the type at its default, so it is set on this copy before the
        // proxy is logged and applied.
        proxy.setType(type);
        qCInfo(lcClientProxy) << "Set proxy configuration to" << typeName << ClientProxy::printQNetworkProxy(proxy);
        useApplicationProxy(proxy);
    }
}

QString ClientProxy::passwordCredentialKey()
{
    return QStringLiteral("Proxy/Password");
}

QNetworkProxy ClientProxy::proxyFromConfig(const QString &password, const ConfigFile &config)
{
    QNetworkProxy proxy;
    if (config.proxyHostName().isEmpty()) {
        return proxy;
    }
    proxy.setHostName(config.proxyHostName());
    proxy.setPort(static_cast<quint16>(config.proxyPort()));
    if (config.proxyNeedsAuth()) {
        proxy.setUser(config.proxyUser());
        proxy.setPassword(password);
    }
    return proxy;
}

void ClientProxy::setupQtProxyFromConfig(const QString &password)
{
    if (!ConfigFile::exists()) {
        useSystemConfiguration();
        return;
    }
    const ConfigFile config;
    const QNetworkProxy proxy = proxyFromConfig(password, config);
    switch (config.proxyType()) {
    case QNetworkProxy::DefaultProxy:
        useSystemConfiguration();
        break;
    case QNetworkProxy::Socks5Proxy:
        useConfiguredProxy(proxy, QNetworkProxy::Socks5Proxy, "SOCKS5");
        break;
    case QNetworkProxy::NoProxy:
        qCInfo(lcClientProxy) << "Set proxy configuration to use NO proxy";
        useApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        break;
    case QNetworkProxy::HttpProxy:
        useConfiguredProxy(proxy, QNetworkProxy::HttpProxy, "HTTP");
        break;
    default:
        break;
    }
}

bool ClientProxy::isUsingSystemDefault()
{
    // Without a settings file the answer is false, although setupQtProxyFromConfig uses the system
    // configuration in that case too.
    return ConfigFile::exists() && ConfigFile().proxyType() == QNetworkProxy::DefaultProxy;
}

void ClientProxy::lookUpSystemProxyAsync(const QUrl &url, QObject *dst, const char *slot)
{
    auto *runnable = new SystemProxyRunnable(url);
    // Connected before the start, because a pool thread could otherwise emit the answer before
    // anyone listens. The text form of connect is needed since the slot arrives as a signature
    // string.
    QObject::connect(runnable, SIGNAL(systemProxyLookedUp(QNetworkProxy)), dst, slot);
    QThreadPool::globalInstance()->start(runnable, 0);
}

QString ClientProxy::printQNetworkProxy(const QNetworkProxy &proxy)
{
    return QStringLiteral("%1://%2:%3").arg(proxy.type()).arg(proxy.hostName()).arg(proxy.port());
}

} // namespace VXS
