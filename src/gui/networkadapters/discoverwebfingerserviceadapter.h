#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

class QNetworkAccessManager;

namespace VXS {

struct DiscoverWebFingerServiceResult
{
    QString error;
    QString href; // the OpenID Connect issuer
};

/**
 * Asks the server's WebFinger service, before sign-in, which OpenID Connect
 * issuer signs in its users. Every failure gives the caller one text; the
 * details go to the log.
 *
 *     DiscoverWebFingerServiceAdapter adapter(nam, serverUrl);
 *     const auto result = adapter.getResult(); // waits in a nested event loop
 */
class TESSARYN_GUI_EXPORT DiscoverWebFingerServiceAdapter : public QObject
{
    Q_OBJECT

public:
    DiscoverWebFingerServiceAdapter(QNetworkAccessManager *nam, const QUrl &url, QObject *parent = nullptr);

    DiscoverWebFingerServiceResult getResult();

protected:
    DiscoverWebFingerServiceResult formatError(const QString &details) const;

private:
    DiscoverWebFingerServiceResult evaluate(const QByteArray &body) const;

    QNetworkAccessManager *_nam;
    QUrl _url;
    QString _failedError;
};

} // namespace VXS
