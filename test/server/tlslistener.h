#pragma once

#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QTcpServer>

namespace VXS::Test {

/** A TCP server whose connections are TLS sockets that start the server handshake at once. */
class TlsListener : public QTcpServer
{
    Q_OBJECT
public:
    explicit TlsListener(const QSslConfiguration &configuration, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    QSslConfiguration _configuration;
};

} // namespace VXS::Test
