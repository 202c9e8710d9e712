#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace VXS {

/**
 * One running copy of the client per user. The first copy takes a lock file in
 * the user's runtime directory and listens on a local socket beside it; a later
 * copy finds the lock taken and hands its message to the first:
 *
 *     SingleInstance instance(QCoreApplication::applicationName());
 *     if (!instance.isPrimary()) {
 *         return instance.sendMessage(message) ? 0 : -1;
 *     }
 *     connect(&instance, &SingleInstance::messageReceived, ...);
 *
 * A message is one frame (a 4-byte big-endian length, then the bytes); it counts
 * as delivered once the primary acknowledged it with one byte, which it sends
 * as soon as the frame is read, before its receivers run. Connections of
 * another user are refused.
 */
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    /** The largest message a primary takes; a longer frame is refused. */
    static constexpr quint32 MaxMessageSize = 1024 * 1024;

    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    bool isPrimary() const { return _primary; }
    /** The socket a primary listens on, named from the instance's name. */
    QString socketPath() const { return _socketPath; }

    /** As a secondary: hands the message to the primary; true once the primary acknowledged it. */
    bool sendMessage(const QByteArray &message, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    /** Hands the message to the primary listening on that socket; true once it acknowledged it. */
    static bool sendMessageTo(const QString &socketPath, const QByteArray &message, std::chrono::milliseconds timeout);

Q_SIGNALS:
    /** A message of a secondary copy; it was acknowledged before the receivers run. */
    void messageReceived(const QByteArray &message);

private:
    bool takeLock(const QString &lockPath);
    void listen();
    void accept();
    void readFrame(QLocalSocket *socket);

    QString _socketPath;
    int _lockFd = -1;
    bool _primary = false;
    std::unique_ptr<QLocalServer> _server;
};

} // namespace VXS
