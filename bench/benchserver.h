#pragma once

// The test server program for the bench programs that measure network code:
// one process serving a directory, for the project's side and its anchors alike.
// The program's path comes from VX_TESTSERVER_PROGRAM, set by the bench's build.

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QUrl>

namespace VXS::Bench {

/** Starts vx-testserver with the directory as its WebDAV tree; its plain HTTP URL, empty when it did not start. */
inline QUrl startTestServer(QProcess *server, const QString &directory)
{
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->start(QStringLiteral(VX_TESTSERVER_PROGRAM), {QStringLiteral("0"), directory});
    if (!server->waitForStarted() || !server->waitForReadyRead(30000)) {
        return {};
    }
    const QJsonObject ready = QJsonDocument::fromJson(server->readLine()).object();
    const int port = ready.value(QStringLiteral("http")).toInt();
    if (port <= 0) {
        return {};
    }
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(QStringLiteral("127.0.0.1"));
    base.setPort(port);
    return base;
}

} // namespace VXS::Bench
