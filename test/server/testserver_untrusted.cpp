// The second HTTPS listener, whose certificate the test authority did not sign.

#include "certificateauthority.h"
#include "testserver.h"
#include "tlslistener.h"

#include <QtCore/QTemporaryDir>

#include <memory>

namespace VXS::Test {

namespace {
    // Opens a second HTTPS listener on a loopback port the system picks, using an authority that
    // is created once per process in a temporary directory. Its connections go to accept() along
    // with the listener they came from. The URL helper takes the ordinary TLS URL and swaps the
    // port, which is 0 until the listener exists.
    const Result<CertificateAuthority, QString> &untrustedCertificates()
    {
        static std::unique_ptr<QTemporaryDir> directory;
        // The lambda runs once, so a failure is kept as well and each later call returns the same
        // error.
        static const Result<CertificateAuthority, QString> certificates = []() -> Result<CertificateAuthority, QString> {
            directory = std::make_unique<QTemporaryDir>();
            if (!directory->isValid()) {
                return QStringLiteral("cannot make a directory for test certificates: %1").arg(directory->errorString());
            }
            return CertificateAuthority::create(directory->path());
        }();
        return certificates;
    }
}

Result<void, QString> TestServer::listenUntrustedTls()
{
    const auto &certificates = untrustedCertificates();
    if (!certificates) {
        return certificates.error();
    }
    _untrustedHttps = new TlsListener(certificates->serverConfiguration(), this);
    if (!_untrustedHttps->listen(QHostAddress::LocalHost, 0)) {
        return QStringLiteral("cannot listen on 127.0.0.1: %1").arg(_untrustedHttps->errorString());
    }
    connect(_untrustedHttps, &QTcpServer::newConnection, this, [this] { accept(_untrustedHttps); });
    return {};
}

QUrl TestServer::untrustedTlsUrl(const QString &path) const
{
    QUrl u = tlsUrl(path);
    u.setPort(_untrustedHttps ? _untrustedHttps->serverPort() : 0);
    return u;
}

} // namespace VXS::Test
