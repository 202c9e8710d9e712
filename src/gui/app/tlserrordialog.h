#pragma once

#include "gui/tessaryngui_export.h"

#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslError>
#include <QtWidgets/QDialog>

namespace VXS {

namespace Ui {
    class TlsErrorDialog;
}

/**
 * Asks whether to trust server certificates that failed verification: the
 * host, every error with the certificate it concerns, and Yes or No (the
 * default). The caller runs it modally and acts on an accepted result.
 */
class TESSARYN_GUI_EXPORT TlsErrorDialog : public QDialog
{
    Q_OBJECT

public:
    TlsErrorDialog(const QList<QSslError> &sslErrors, const QString &host, QWidget *parent = nullptr);
    ~TlsErrorDialog() override;

    /** The HTML block of one certificate: subject, fingerprints, validity and issuer. */
    static QString describeCertificateHtml(const QSslCertificate &certificate);

private:
    Ui::TlsErrorDialog *_ui;
};

} // namespace VXS
