/*
 * Copies a jar by way of the base class's cookie list, which is accessible only to subclasses.
 */
#include "cookiejar.h"

#include <QtNetwork/QNetworkCookie>

namespace VXS {

CookieJar::CookieJar(QObject *parent)
    : QNetworkCookieJar(parent)
{
}

CookieJar::~CookieJar() = default;

CookieJar *CookieJar::clone(QObject *parent) const
{
    auto *jar = new CookieJar(parent);
    jar->setAllCookies(allCookies());
    return jar;
}

} // namespace VXS
