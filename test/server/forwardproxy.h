#pragma once

#include "common/result.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>

class QTcpServer;
class QTcpSocket;

namespace VXS::Test {

/**
 * A loopback HTTP forward proxy for the proxy tests: a plain request (absolute
 * target) is passed to its host as it is, a CONNECT opens a tunnel; the first
 * request line of every client connection is recorded.
 *
 * The toolkit never sends a request for a loopback address through a proxy:
 * tests name the server by any other host, and the proxy reaches every target
 * on 127.0.0.1 at the target's port.
 *
 *     ForwardProxy proxy;
 *     QVERIFY(proxy.start());
 *     QNetworkProxy::setApplicationProxy({QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()});
 */
class ForwardProxy : public QObject
{
    Q_OBJECT
public:
    explicit ForwardProxy(QObject *parent = nullptr);

    Result<void, QString> start();
    quint16 port() const;

    /** "GET http://127.0.0.1:1234/status.php HTTP/1.1", "CONNECT 127.0.0.1:1235 HTTP/1.1", … */
    QList<QByteArray> requestLines() const { return _requestLines; }
    void clear() { _requestLines.clear(); }

private:
    void accept();
    /** Reads the client's head; true once the upstream connection is made. */
    bool openUpstream(QTcpSocket *client, QTcpSocket *upstream, QByteArray *pending);
    static void pipe(QTcpSocket *from, QTcpSocket *to);

    QTcpServer *_listener = nullptr;
    QList<QByteArray> _requestLines;
};

} // namespace VXS::Test
