#include "singleinstance.h"

#include "gui/privatesocket.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcSingleInstance, "gui.singleinstance", QtInfoMsg)

    constexpr int headerSize = 4;
    constexpr char acknowledgement = '\x01';
    // A peer that connects and then says nothing must not hold its connection for ever.
    constexpr auto framePatience = std::chrono::seconds(5);
    // The primary takes the lock and listens in one step; a secondary that comes in
    // between waits this long for the socket to appear.
    constexpr auto connectRetryPause = std::chrono::milliseconds(50);

    QByteArray frame(const QByteArray &message)
    {
        QByteArray bytes(headerSize, Qt::Uninitialized);
        qToBigEndian<quint32>(static_cast<quint32>(message.size()), bytes.data());
        return bytes + message;
    }
}

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
{
    const QString directory = PrivateSocket::runtimeDirectory();
    if (directory.isEmpty()) {
        // Without a private directory a lock could be taken by anyone: run alone.
        qCWarning(lcSingleInstance) << "No private runtime directory; this copy runs without single-instance check";
        _primary = true;
        return;
    }
    _socketPath = QStringLiteral("%1/%2.socket").arg(directory, name);
    if (takeLock(QStringLiteral("%1/%2.lock").arg(directory, name))) {
        _primary = true;
        listen();
    }
}

void SingleInstance::listen()
{
    // Holding the lock, any socket left under the name is stale.
    QLocalServer::removeServer(_socketPath);
    _server = std::make_unique<QLocalServer>();
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_socketPath)) {
        qCWarning(lcSingleInstance) << "Cannot listen on" << _socketPath << _server->errorString();
        return;
    }
    connect(_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PrivateSocket::peerIsCurrentUser(*socket)) {
            qCWarning(lcSingleInstance) << "Refused a connection of user" << PrivateSocket::peerUserId(*socket);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QTimer::singleShot(framePatience, socket, [socket] {
            if (socket->property("vxDone").toBool()) {
                return;
            }
            qCWarning(lcSingleInstance) << "A peer sent no complete message in time";
            socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrame(socket); });
        readFrame(socket);
    }
}

void SingleInstance::readFrame(QLocalSocket *socket)
{
    if (socket->property("vxDone").toBool() || socket->bytesAvailable() < headerSize) {
        return;
    }
    QByteArray header = socket->peek(headerSize);
    const quint32 size = qFromBigEndian<quint32>(header.constData());
    if (size > MaxMessageSize) {
        qCWarning(lcSingleInstance) << "Refused a message of" << size << "bytes";
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < headerSize + qint64(size)) {
        return;
    }
    socket->read(headerSize);
    const QByteArray message = socket->read(size);
    socket->setProperty("vxDone", true);
    // Acknowledged before anyone acts on it: a receiver may ask the user and
    // wait, and the sender must not wait for that answer nor count it as a
    // message that did not arrive.
    socket->write(&acknowledgement, 1);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT messageReceived(message);
}

bool SingleInstance::sendMessage(const QByteArray &message, std::chrono::milliseconds timeout) const
{
    return !_primary && sendMessageTo(_socketPath, message, timeout);
}

bool SingleInstance::sendMessageTo(const QString &socketPath, const QByteArray &message, std::chrono::milliseconds timeout)
{
    if (quint32(message.size()) > MaxMessageSize) {
        qCWarning(lcSingleInstance) << "The message is too long to send";
        return false;
    }
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            break;
        }
        if (deadline.hasExpired()) {
            qCWarning(lcSingleInstance) << "Cannot reach the running copy:" << socket.errorString();
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(connectRetryPause.count()));
    }
    socket.write(frame(message));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) {
            qCWarning(lcSingleInstance) << "Cannot send to the running copy:" << socket.errorString();
            return false;
        }
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime()))) {
            qCWarning(lcSingleInstance) << "The running copy did not acknowledge the message:" << socket.errorString();
            return false;
        }
    }
    return socket.read(1) == QByteArray(1, acknowledgement);
}

} // namespace VXS

// The moc code is compiled here rather than in a unit of its own: it reads the
// same headers, so a second unit only paid for parsing them again.
#include "moc_singleinstance.cpp"
