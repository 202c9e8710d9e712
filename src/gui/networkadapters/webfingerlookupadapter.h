#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>

class QNetworkAccessManager;

namespace VXS {

struct WebFingerLookupResult
{
    QString error;
    QList<QUrl> urls; // in the order found
};

/**
 * Asks WebFinger, with the new access token, which server instances serve the
 * signed-in user. Only HTTPS instances are taken. A result may hold
 * instances and an error at once; callers treat either as failure.
 */
class TESSARYN_GUI_EXPORT WebFingerLookupAdapter : public QObject
{
    Q_OBJECT

public:
    WebFingerLookupAdapter(QNetworkAccessManager *nam, const QString &accessToken, const QUrl &url, QObject *parent = nullptr);

    WebFingerLookupResult getResult();

private:
    QNetworkAccessManager *_nam;
    QUrl _url;
    QByteArray _authorization;
};

} // namespace VXS
