#pragma once

// What bench programs that talk to the vx-testserver program share: starting
// it, and (through benchmemory.h) the resident memory of the bench's own process.

#include "benchmemory.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <cstdio>

namespace VXS::Bench {

/** The server program (VX_TESTSERVER_PROGRAM) with the directory as its WebDAV tree; its HTTP port, 0 when it did not start. */
inline quint16 startTestServer(QProcess *server, const QString &directory, const QStringList &options = {})
{
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->start(QStringLiteral(VX_TESTSERVER_PROGRAM), options + QStringList{QStringLiteral("0"), directory});
    if (!server->waitForStarted() || !server->waitForReadyRead(30000)) {
        return 0;
    }
    const QJsonObject ready = QJsonDocument::fromJson(server->readLine()).object();
    return static_cast<quint16>(ready.value(QStringLiteral("http")).toInt());
}

/** The same, saying on stderr which bench could not start it; 0 then. */
inline quint16 startTestServerOrSay(const char *bench, QProcess *server, const QString &directory)
{
    const quint16 port = startTestServer(server, directory);
    if (port == 0) {
        std::fprintf(stderr, "%s: the test server did not start\n", bench);
    }
    return port;
}

/** The plain HTTP address of the server program on its port. */
inline QUrl testServerUrl(quint16 port)
{
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(QStringLiteral("127.0.0.1"));
    base.setPort(port);
    return base;
}

} // namespace VXS::Bench
