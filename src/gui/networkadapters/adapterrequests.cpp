/*
 * Builds requests that carry their own authorization and waits for a reply in a nested event loop,
 * telling the caller whether that reply can still be read.
 */
#include "adapterrequests.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkReply>

namespace VXS::NetworkAdapters {

QNetworkRequest requestWithOwnAuthorization(const QUrl &url, const QByteArray &authorization)
{
    QNetworkRequest request(url);
    // An empty value leaves the header out altogether.
    if (!authorization.isEmpty()) {
        request.setRawHeader("Authorization", authorization);
    }
    request.setAttribute(QNetworkRequest::User, true);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    return request;
}

QByteArray bearerAuthorization(const QString &accessToken)
{
    return QStringLiteral("Bearer %1").arg(accessToken).toUtf8();
}

bool waitForReply(QNetworkReply *reply)
{
    // Turns null if the reply is deleted inside the loop, so the result never touches the dead
    // pointer.
    QPointer<QNetworkReply> guard(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Deleting the access manager deletes its replies without a finished signal:
    // without this the loop would never end.
    QObject::connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A finished reply does not emit finished again, so entering the loop for it could wait
    // forever.
    if (!reply->isFinished()) {
        loop.exec();
    }
    return !guard.isNull();
}

bool hasJsonContentType(const QNetworkReply *reply)
{
    return QString::fromLatin1(reply->rawHeader("Content-Type")).contains(QLatin1String("application/json"), Qt::CaseInsensitive);
}

QString canceledText()
{
    return QCoreApplication::translate("VXS::NetworkAdapters", "The request was canceled.");
}

} // namespace VXS::NetworkAdapters
