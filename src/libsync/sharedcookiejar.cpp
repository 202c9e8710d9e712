/*
 * Forwards the overridden calls of QNetworkCookieJar, each of which asks ownersJar anew for its
 * target and treats a null answer as an empty jar: a read gives an empty list and a change gives
 * false.
 */
#include "sharedcookiejar.h"

#include <QtNetwork/QNetworkCookie>

namespace VXS {

SharedCookieJar::SharedCookieJar(QNetworkAccessManager *owner, QObject *parent)
    : QNetworkCookieJar(parent)
    , _owner(owner)
{
}

SharedCookieJar::~SharedCookieJar() = default;

QNetworkCookieJar *SharedCookieJar::ownersJar() const
{
    // The QPointer turns null once the manager is deleted, so this object may outlive it.
    QNetworkCookieJar *jar = _owner ? _owner->cookieJar() : nullptr;
    // A jar handed to its own owner would forward to itself.
    return jar == this ? nullptr : jar;
}

QList<QNetworkCookie> SharedCookieJar::cookiesForUrl(const QUrl &url) const
{
    QNetworkCookieJar *jar = ownersJar();
    return jar ? jar->cookiesForUrl(url) : QList<QNetworkCookie>();
}

bool SharedCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    QNetworkCookieJar *jar = ownersJar();
    // False both when there is no jar to forward to and when that jar took none of the cookies.
    return jar && jar->setCookiesFromUrl(cookieList, url);
}

bool SharedCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    QNetworkCookieJar *jar = ownersJar();
    return jar && jar->insertCookie(cookie);
}

bool SharedCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    QNetworkCookieJar *jar = ownersJar();
    return jar && jar->updateCookie(cookie);
}

bool SharedCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    QNetworkCookieJar *jar = ownersJar();
    return jar && jar->deleteCookie(cookie);
}

} // namespace VXS
