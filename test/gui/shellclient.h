#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtNetwork/QLocalSocket>

namespace VXS::Test {

/**
 * The file manager's shell extension as the tests play it: a local socket on
 * the client's channel that sends lines and collects the lines it receives.
 * The server runs on the test's thread, so every wait runs an event loop.
 *
 *     ShellClient shell;
 *     QVERIFY(shell.connectTo(socketApi->socketPath()));
 *     const QStringList menu = shell.request("GET_MENU_ITEMS:" + path, "GET_MENU_ITEMS:END");
 */
class ShellClient : public QObject
{
    Q_OBJECT

public:
    ShellClient();

    [[nodiscard]] bool connectTo(const QString &serverName);
    void send(const QString &line);
    /**
     * Sends the line and returns the lines received up to and including the
     * first that starts with `last`, leaving out the announcements and status
     * pushes the channel sends of its own; empty when it does not come in time.
     */
    QStringList request(const QString &line, const QString &last);
    /** Sends the line; a "VERSION" request behind it comes back once the line has been handled. */
    [[nodiscard]] bool sendAndWaitHandled(const QString &line);
    /** Every line received and not yet taken by a request, oldest first. */
    QStringList received() const { return _lines; }

private:
    void readLines();
    QStringList takeUpTo(const QString &last);

    QLocalSocket _socket;
    QStringList _lines;
};

} // namespace VXS::Test
