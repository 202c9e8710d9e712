#include "tlslistener.h"

#include <QtNetwork/QSslSocket>

namespace VXS::Test {

TlsListener::TlsListener(const QSslConfiguration &configuration, QObject *parent)
    : QTcpServer(parent)
    , _configuration(configuration)
{
}

void TlsListener::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(_configuration);
    addPendingConnection(socket);
    socket->startServerEncryption();
}

} // namespace VXS::Test
