/*
 * Plays a shell extension on a local socket for tests running in the server's own thread. Incoming
 * bytes become lines as the event loop turns, and unasked pushes are dropped before they reach the
 * shared buffer. A request empties that buffer, sends its line, then waits until a line with the
 * expected beginning arrives.
 */
#include "shellclient.h"

#include <QtTest/QTest>

namespace VXS::Test {

namespace {
    constexpr int waitMs = 30000;

    /** What the channel sends without being asked. */
    bool isPush(const QString &line)
    {
        for (const auto *verb : {"REGISTER_PATH:", "UNREGISTER_PATH:", "UPDATE_VIEW:", "STATUS:"}) {
            if (line.startsWith(QLatin1String(verb))) {
                return true;
            }
        }
        return false;
    }
}

ShellClient::ShellClient()
{
    connect(&_socket, &QLocalSocket::readyRead, this, &ShellClient::readLines);
}

bool ShellClient::connectTo(const QString &serverName)
{
    _socket.connectToServer(serverName);
    return QTest::qWaitFor([this] { return _socket.state() == QLocalSocket::ConnectedState; }, waitMs);
}

void ShellClient::send(const QString &line)
{
    _socket.write(line.toUtf8() + '\n');
    _socket.flush();
}

QStringList ShellClient::request(const QString &line, const QString &last)
{
    // Lines left from earlier requests go first, or an old one starting with `last` would end the
    // wait at once.
    _lines.clear();
    send(line);
    QStringList reply;
    QTest::qWaitFor(
        [&] {
            reply = takeUpTo(last);
            return !reply.isEmpty();
        },
        waitMs);
    return reply;
}

bool ShellClient::sendAndWaitHandled(const QString &line)
{
    _lines.clear();
    send(line);
    return !request(QStringLiteral("VERSION:"), QStringLiteral("VERSION:")).isEmpty();
}

void ShellClient::readLines()
{
    // A line that has only partly arrived stays in the socket until its newline comes.
    while (_socket.canReadLine()) {
        QString line = QString::fromUtf8(_socket.readLine());
        line.chop(1);
        if (!isPush(line)) {
            _lines.append(line);
        }
    }
}

QStringList ShellClient::takeUpTo(const QString &last)
{
    for (qsizetype i = 0; i < _lines.size(); ++i) {
        if (_lines.at(i).startsWith(last)) {
            const QStringList taken = _lines.mid(0, i + 1);
            _lines.remove(0, i + 1);
            return taken;
        }
    }
    return {};
}

} // namespace VXS::Test
