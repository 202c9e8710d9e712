#pragma once

#include "common/result.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QUrl>

#include <memory>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace VXS::Test {

class TestServer;

/**
 * The loopback server and a client for a network test: a started TestServer
 * (HTTP and HTTPS on 127.0.0.1) and an access manager whose requests trust the
 * server's certificate authority, besides whatever their own TLS settings trust.
 *
 *     NetworkFixture net;                        // a member of the test object
 *     VX_START_NETWORK(net);                     // in initTestCase() or init()
 *     net.server().setReply("GET", "/x", HttpResponse::make(200, "body"));
 *     auto reply = net.sendAndWait("GET", net.tlsUrl("/x"));
 *     net.reset();                               // in init(), when the fixture lives across tests
 *
 * Both live on the test's thread: a client waits in an event loop, never in a
 * blocking call.
 */
class NetworkFixture
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    NetworkFixture();
    ~NetworkFixture();
    NetworkFixture(const NetworkFixture &) = delete;
    NetworkFixture &operator=(const NetworkFixture &) = delete;

    /** Starts listening on free ports; the server may be set up (serveDirectory) before or after. */
    Result<void, QString> start();

    TestServer &server() { return *_server; }
    QNetworkAccessManager &nam() { return *_nam; }
    QUrl url(const QString &path = QStringLiteral("/")) const;
    QUrl tlsUrl(const QString &path = QStringLiteral("/")) const;

    /** Forgets scripted replies, staged faults and recorded requests, and closes the client's idle connections. */
    void reset();

    /** Sends a request with that method and raw headers; the caller owns the reply. */
    std::unique_ptr<QNetworkReply> send(const QByteArray &method, const QUrl &url, QIODevice *body = nullptr, const Headers &headers = {});
    std::unique_ptr<QNetworkReply> send(const QByteArray &method, const QUrl &url, const QByteArray &body, const Headers &headers = {});
    /** send() and wait (in an event loop, up to a minute) until the reply has finished. */
    std::unique_ptr<QNetworkReply> sendAndWait(const QByteArray &method, const QUrl &url, const QByteArray &body = {}, const Headers &headers = {});

private:
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<QNetworkAccessManager> _nam;
};

} // namespace VXS::Test

/** Starts the fixture's server, or fails the test function with the reason and returns from it. */
#define VX_START_NETWORK(fixture)                                                                                   \
    do {                                                                                                            \
        const auto vxNetworkStarted = (fixture).start();                                                            \
        QVERIFY2(vxNetworkStarted, qPrintable(vxNetworkStarted ? QString() : vxNetworkStarted.error()));            \
    } while (false)
