#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslError>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

namespace VXS {

struct ResolveUrlResult
{
    QString error;
    QUrl resolvedUrl; // invalid when not resolved
    QSet<QSslCertificate> acceptedCertificates;
};

/**
 * Asks, before sign-in, whether the address answers as a compatible server
 * ("status.php", no redirect followed). An untrusted certificate is put to the
 * user (UserPrompt) over the dialog parent, with the main window brought to the
 * front; the certificates the user accepted come with the result.
 */
class TESSARYN_GUI_EXPORT ResolveUrlAdapter : public QObject
{
    Q_OBJECT

public:
    ResolveUrlAdapter(QNetworkAccessManager *nam, const QUrl &url, QWidget *dialogParent, QObject *parent = nullptr);

    ResolveUrlResult getResult();

private:
    void handleSslErrors(const QList<QSslError> &errors);
    ResolveUrlResult evaluate(const QNetworkReply *reply) const;

    QNetworkAccessManager *_nam;
    QUrl _url;
    QWidget *_dialogParent;
    QStringList _sslErrors;
    QSet<QSslCertificate> _acceptedCertificates;
};

} // namespace VXS
