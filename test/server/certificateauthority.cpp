/*
 * Makes a short-lived certificate authority and a server certificate signed by it, by running the
 * openssl command three times in one directory. The runs hand their results on through files
 * there, so their order is fixed. create() then loads the files into one object, from which a
 * server and a client take TLS configurations that fit together. shared() does this once per
 * process and keeps the outcome, whether it is a set of certificates or an error.
 */
#include "certificateauthority.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace VXS::Test {

namespace {
    // File names in the arguments are relative to the directory. The first argument names the
    // subcommand and appears in the error text, so the list must not be empty.
    Result<void, QString> runOpenssl(const QString &directory, const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(directory);
        // openssl explains failures on its error channel; merging the channels brings that text
        // into readAll() below.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForStarted()) {
            return QStringLiteral("cannot run openssl: %1").arg(process.errorString());
        }
        process.waitForFinished(60000);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            return QStringLiteral("openssl %1 failed: %2").arg(arguments.first(), QString::fromLocal8Bit(process.readAll()));
        }
        return {};
    }

    // An unreadable file gives an empty array, which yields a null certificate or key; create()
    // catches that with its isNull() checks.
    QByteArray contentOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
}

Result<CertificateAuthority, QString> CertificateAuthority::create(const QString &directory)
{
    const QString ec = QStringLiteral("ec");
    const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
    // The signing step takes the extensions from this file. Clients compare the host with
    // subjectAltName, and an address needs an IP entry of its own: a DNS entry would not match
    // 127.0.0.1.
    QFile extensions(QDir(directory).filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly)
        || extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                            "basicConstraints=critical,CA:FALSE\n"
                            "keyUsage=critical,digitalSignature,keyEncipherment\n"
                            "extendedKeyUsage=serverAuth\n"
                            "subjectKeyIdentifier=hash\n"
                            "authorityKeyIdentifier=keyid,issuer\n")
            < 0) {
        return QStringLiteral("cannot write %1").arg(extensions.fileName());
    }
    // openssl reads the file as a separate process, so buffered text must be on disk before the
    // steps run.
    extensions.close();

    // First the self-signed authority, then the server's key and signing request, then the
    // certificate made from both. "-nodes" leaves the keys unencrypted, so that openssl asks for
    // no passphrase and QSslKey needs none.
    const QList<QStringList> steps = {
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"), curve,
            QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
            QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
            QStringLiteral("/CN=Loopback Test Authority"), QStringLiteral("-addext"),
            QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
            QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        {QStringLiteral("req"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"),
            QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
            QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
            QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-extfile"),
            QStringLiteral("server.ext"), QStringLiteral("-out"), QStringLiteral("server.pem")},
    };
    for (const auto &step : steps) {
        if (auto ran = runOpenssl(directory, step); !ran) {
            return ran.error();
        }
    }

    CertificateAuthority result;
    const QDir dir(directory);
    // This is a path into the directory, so the directory must outlive its use.
    result._authorityFile = dir.filePath(QStringLiteral("ca.pem"));
    result._authority = QSslCertificate(contentOf(result._authorityFile));
    result._certificate = QSslCertificate(contentOf(dir.filePath(QStringLiteral("server.pem"))));
    // The algorithm has to match the "ec" keys made above, or the key loads as null.
    result._key = QSslKey(contentOf(dir.filePath(QStringLiteral("server.key"))), QSsl::Ec);
    if (result._authority.isNull() || result._certificate.isNull() || result._key.isNull()) {
        return QStringLiteral("openssl wrote certificates that cannot be read in %1").arg(directory);
    }
    // The authority's key has done its work; nothing may sign with it again.
    QFile::remove(dir.filePath(QStringLiteral("ca.key")));
    return result;
}

const Result<CertificateAuthority, QString> &CertificateAuthority::shared()
{
    static std::unique_ptr<QTemporaryDir> directory;
    // A local static is initialised once, even when several threads arrive together. A failure is
    // kept too and not tried again.
    static const Result<CertificateAuthority, QString> certificates = [] () -> Result<CertificateAuthority, QString> {
        directory = std::make_unique<QTemporaryDir>();
        if (!directory->isValid()) {
            return QStringLiteral("cannot make a directory for test certificates: %1").arg(directory->errorString());
        }
        return create(directory->path());
    }();
    return certificates;
}

QSslConfiguration CertificateAuthority::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The server's own certificate must come first, followed by the one that signed it.
    configuration.setLocalCertificateChain({_certificate, _authority});
    configuration.setPrivateKey(_key);
    // The server asks its clients for no certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QSslConfiguration CertificateAuthority::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This changes a copy; the default configuration of the process stays as it is.
    configuration.addCaCertificate(_authority);
    return configuration;
}

} // namespace VXS::Test
