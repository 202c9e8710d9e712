/*
 * Lets a client reach local servers through a proxy: each accepted client socket is paired with an
 * upstream socket, and bytes are copied both ways once the client's request head is complete.
 * start must succeed before port gives a usable number. The host named in a request is ignored and
 * its port is used on the loopback address. Each client socket owns its upstream socket, so
 * deleting the client on disconnect removes the pair.
 */
#include "forwardproxy.h"

#include <QtCore/QUrl>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <memory>

namespace VXS::Test {

ForwardProxy::ForwardProxy(QObject *parent)
    : QObject(parent)
{
}

Result<void, QString> ForwardProxy::start()
{
    // Port 0 lets the system choose a free port, which port() then reports; before start it
    // reports 0.
    _listener = new QTcpServer(this);
    if (!_listener->listen(QHostAddress::LocalHost, 0)) {
        return QStringLiteral("proxy cannot listen: %1").arg(_listener->errorString());
    }
    connect(_listener, &QTcpServer::newConnection, this, &ForwardProxy::accept);
    return {};
}

quint16 ForwardProxy::port() const
{
    return _listener ? _listener->serverPort() : 0;
}

void ForwardProxy::pipe(QTcpSocket *from, QTcpSocket *to)
{
    connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
    connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
}

bool ForwardProxy::openUpstream(QTcpSocket *client, QTcpSocket *upstream, QByteArray *pending)
{
    pending->append(client->readAll());
    const qsizetype headEnd = pending->indexOf("\r\n\r\n");
    // The head may arrive in several reads, so it gathers in pending until the blank line is
    // there.
    if (headEnd < 0) {
        return false;
    }
    const QByteArray requestLine = pending->left(pending->indexOf("\r\n"));
    _requestLines.append(requestLine);
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3) {
        client->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return false;
    }
    const bool tunnel = parts[0] == "CONNECT";
    const QUrl target = tunnel ? QUrl(QStringLiteral("//") + QString::fromLatin1(parts[1])) : QUrl::fromEncoded(parts[1]);
    upstream->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(target.port(80)));
    if (tunnel) {
        pending->clear();
        connect(upstream, &QTcpSocket::connected, client, [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
    } else {
        // The test server takes absolute targets: the request goes on unchanged,
        // buffered until the connection is up.
        upstream->write(*pending);
        pending->clear();
    }
    pipe(client, upstream);
    pipe(upstream, client);
    return true;
}

void ForwardProxy::accept()
{
    while (QTcpSocket *client = _listener->nextPendingConnection()) {
        client->setParent(this);
        auto *upstream = new QTcpSocket(client);
        auto pending = std::make_shared<QByteArray>();
        // The handler must disconnect itself once the pipes take over, and its connection exists
        // only after connect returns, hence the shared holder.
        auto head = std::make_shared<QMetaObject::Connection>();
        *head = connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, pending, head] {
            if (openUpstream(client, upstream, pending.get())) {
                disconnect(*head);
            }
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
    }
}

} // namespace VXS::Test
