#pragma once

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpSocket>

namespace VXS::Test {

// Client-side helpers for tests of the loopback server. The server runs on the
// test's own thread, so a client never blocks: it waits in an event loop.

/** Runs the event loop until the reply has finished, at most timeoutMs; true when it has. */
inline bool waitForReply(QNetworkReply *reply, int timeoutMs = 60000)
{
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return reply->isFinished();
}

/** Sends raw bytes to 127.0.0.1:port and returns all that comes back until the server closes the connection. */
inline QByteArray exchangeRaw(quint16 port, const QByteArray &request, int timeoutMs = 60000)
{
    QTcpSocket socket;
    QByteArray answer;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    return answer + socket.readAll();
}

} // namespace VXS::Test
