#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>

namespace VXS {

/** What the URL page learned about the server. */
struct UrlPageResults
{
    QUrl baseServerUrl;
    /** The OpenID Connect issuer WebFinger named; empty when the status document led the way. */
    QUrl webfingerServiceUrl;
    /** Accepted by the user while the address was resolved. */
    QSet<QSslCertificate> certificates;
    /** The last error the page showed. */
    QString error;
};

} // namespace VXS

Q_DECLARE_METATYPE(VXS::UrlPageResults)
