#pragma once

#include "server/testserver.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>

#include <memory>

namespace VXS::Test {

/** The entity tag (without quotes) the server gives the file at that URL path, read by a HEAD request. */
inline QString headEtag(const TestServer &server, const QString &path)
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.head(QNetworkRequest(server.url(path))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(30000)) {
        return {};
    }
    QString etag = QString::fromUtf8(reply->rawHeader("ETag"));
    etag.remove(QLatin1Char('"'));
    return etag;
}

} // namespace VXS::Test
