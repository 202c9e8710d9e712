#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookieJar>

namespace VXS {

/**
 * The cookies of another access manager: every read and store goes to the jar
 * that manager has at that moment, so a jar replaced or cleared there is the
 * same here. Without that manager the jar is empty and keeps nothing.
 */
class TESSARYN_SYNC_EXPORT SharedCookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    explicit SharedCookieJar(QNetworkAccessManager *owner, QObject *parent = nullptr);
    ~SharedCookieJar() override;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

private:
    QNetworkCookieJar *ownersJar() const;

    QPointer<QNetworkAccessManager> _owner;
};

} // namespace VXS
