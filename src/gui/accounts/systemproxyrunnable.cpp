/*
 * Asks Qt for the proxies of one URL and emits a single answer; receivers must be connected before
 * the pool starts it, since run() emits once and the object then goes.
 */
#include "systemproxyrunnable.h"

#include <QtNetwork/QNetworkProxyFactory>

namespace VXS {

SystemProxyRunnable::SystemProxyRunnable(const QUrl &url)
    : _url(url)
{
}

void SystemProxyRunnable::run()
{
    // The answer crosses threads through a queued signal.
    qRegisterMetaType<QNetworkProxy>("QNetworkProxy");
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(_url, QNetworkProxyQuery::UrlRequest));
    Q_EMIT systemProxyLookedUp(proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first());
}

} // namespace VXS
