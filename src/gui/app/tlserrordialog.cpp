/*
 * Builds the question shown for certificates that failed verification. The constructor joins each
 * error and its certificate block from describeCertificateHtml into one HTML text, then ties the
 * button box to accept and reject, so the caller reads the answer from the dialog's result. Names
 * and digests pass through small helpers that escape them before they enter the markup.
 */
#include "tlserrordialog.h"
#include "ui_tlserrordialog.h"

#include "common/utility.h"

#include <QtWidgets/QPushButton>

namespace VXS {

namespace {
    /** The entries of one name attribute, joined and escaped for HTML. */
    QString nameField(const QStringList &entries)
    {
        // One attribute can have several entries: "A" and "B" become "A, B". An empty list gives
        // an empty string.
        return Utility::escape(entries.join(QStringLiteral(", ")));
    }

    // The placeholder is already written with HTML entities, so it must not go through
    // nameField(), which would escape it a second time.
    QString nameFieldOrPlaceholder(const QStringList &entries)
    {
        return entries.isEmpty() ? TlsErrorDialog::tr("&lt;not specified&gt;") : nameField(entries);
    }

    // Plain hex digits without separators, two per digest byte: SHA-256 gives 64 of them.
    QString fingerprint(const QSslCertificate &certificate, QCryptographicHash::Algorithm algorithm)
    {
        return Utility::escape(QString::fromLatin1(certificate.digest(algorithm).toHex()));
    }
}

TlsErrorDialog::TlsErrorDialog(const QList<QSslError> &sslErrors, const QString &host, QWidget *parent)
    : QDialog(parent)
    , _ui(new Ui::TlsErrorDialog)
{
    _ui->setupUi(this);
    _ui->hostnameLabel->setText(tr("Cannot connect securely to %1").arg(host));

    QStringList entries;
    // Two entries per error, so a certificate with two errors is described twice.
    for (const auto &error : sslErrors) {
        entries.append(error.errorString());
        entries.append(describeCertificateHtml(error.certificate()));
    }
    _ui->textBrowser->setHtml(entries.join(QLatin1Char('\n')));

    connect(_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Trusting a certificate is never what a stray Enter should do.
    _ui->buttonBox->button(QDialogButtonBox::No)->setDefault(true);
}

TlsErrorDialog::~TlsErrorDialog()
{
    // The form object is no QObject child of the dialog and has to be deleted by hand; the widgets
    // it set up belong to the dialog.
    delete _ui;
}

QString TlsErrorDialog::describeCertificateHtml(const QSslCertificate &certificate)
{
    // All thirteen values go into one arg() call, which replaces the markers in a single pass.
    // With chained calls, a certificate name containing "%2" would be taken for a marker. The
    // order of the arguments must match the numbers in the text.
    return tr("<div id=\"cert\"><h3>with Certificate %1</h3><div id=\"ccert\"><p>Organization: %2<br/>Unit: %3<br/>Country: %4</p>"
              "<p>Fingerprint (MD5): <tt>%5</tt><br/>Fingerprint (SHA1): <tt>%6</tt><br/>Fingerprint (SHA256): <tt>%7</tt><br/><br/>"
              "Effective Date: %8<br/>Expiration Date: %9</div><h3>Issuer: %10</h3><div id=\"issuer\"><p>Organization: %11<br/>Unit: %12<br/>"
              "Country: %13</p></div></div>")
        .arg(nameField(certificate.subjectInfo(QSslCertificate::CommonName)),
            nameFieldOrPlaceholder(certificate.subjectInfo(QSslCertificate::Organization)),
            nameFieldOrPlaceholder(certificate.subjectInfo(QSslCertificate::OrganizationalUnitName)),
            nameFieldOrPlaceholder(certificate.subjectInfo(QSslCertificate::CountryName)), fingerprint(certificate, QCryptographicHash::Md5),
            fingerprint(certificate, QCryptographicHash::Sha1), fingerprint(certificate, QCryptographicHash::Sha256),
            certificate.effectiveDate().toString(Qt::TextDate), certificate.expiryDate().toString(Qt::TextDate),
            nameField(certificate.issuerInfo(QSslCertificate::CommonName)), nameFieldOrPlaceholder(certificate.issuerInfo(QSslCertificate::Organization)),
            nameFieldOrPlaceholder(certificate.issuerInfo(QSslCertificate::OrganizationalUnitName)),
            nameFieldOrPlaceholder(certificate.issuerInfo(QSslCertificate::CountryName)));
}

} // namespace VXS
