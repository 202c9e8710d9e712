#pragma once

#include "common/result.h"

#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>

namespace VXS::Test {

/**
 * A certificate authority and a server certificate for 127.0.0.1 and localhost,
 * made with the openssl command when a test starts (no key is ever committed).
 */
class CertificateAuthority
{
public:
    /** Makes a new authority and server certificate in the directory. */
    static Result<CertificateAuthority, QString> create(const QString &directory);
    /** One set per process, made on first use in a temporary directory. */
    static const Result<CertificateAuthority, QString> &shared();

    QSslCertificate authority() const { return _authority; }
    QSslCertificate certificate() const { return _certificate; }
    QString authorityFile() const { return _authorityFile; }

    /** The server side: the certificate, its key and the authority in the chain. */
    QSslConfiguration serverConfiguration() const;
    /** The client side: the default configuration, trusting this authority as well. */
    QSslConfiguration clientConfiguration() const;

private:
    QSslCertificate _authority;
    QSslCertificate _certificate;
    QSslKey _key;
    QString _authorityFile;
};

} // namespace VXS::Test
