/*
 * Joins a local test server and a network access manager that accepts the server's certificates,
 * so that a test can send real HTTP and HTTPS requests. URLs and scripted replies belong to the
 * server; requests go through the manager, which adds the server's authority to each one on its
 * way out. The manager borrows the server, so the server is made first and destroyed last.
 */
#include "networkfixture.h"

#include "server/loopbackclient.h"
#include "server/testserver.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslConfiguration>

namespace VXS::Test {

namespace {
    // Adds the test authority to every request's own TLS settings, so that a
    // test that sets some (a protocol, a peer name) still reaches the server.
    class TrustingAccessManager : public QNetworkAccessManager
    {
    public:
        explicit TrustingAccessManager(const TestServer *server)
            : _server(server)
        {
        }

    protected:
        QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *body) override
        {
            QNetworkRequest request = original;
            // Read for each request, since the manager is made before start() runs. A null
            // authority leaves the request's TLS settings as they are.
            if (const QSslCertificate authority = _server->authority(); !authority.isNull()) {
                QSslConfiguration ssl = request.sslConfiguration();
                ssl.addCaCertificate(authority);
                request.setSslConfiguration(ssl);
            }
            return QNetworkAccessManager::createRequest(op, request, body);
        }

    private:
        const TestServer *_server;
    };

    QNetworkRequest requestFor(const QUrl &url, const NetworkFixture::Headers &headers)
    {
        QNetworkRequest request(url);
        for (const auto &header : headers) {
            // setRawHeader() replaces an earlier value, so of two entries "X-A: 1" and "X-A: 2"
            // only "2" is sent.
            request.setRawHeader(header.first, header.second);
        }
        return request;
    }
}

NetworkFixture::NetworkFixture()
    : _server(std::make_unique<TestServer>())
    , _nam(std::make_unique<TrustingAccessManager>(_server.get()))
{
}

NetworkFixture::~NetworkFixture()
{
    // Replies and connections of the manager go before the server they talk to.
    _nam.reset();
    _server.reset();
}

Result<void, QString> NetworkFixture::start()
{
    return _server->start();
}

QUrl NetworkFixture::url(const QString &path) const
{
    return _server->url(path);
}

QUrl NetworkFixture::tlsUrl(const QString &path) const
{
    return _server->tlsUrl(path);
}

void NetworkFixture::reset()
{
    _server->clearReplies();
    _server->clearRequests();
    _nam->clearConnectionCache();
}

// The manager stays the reply's QObject parent, so the returned pointer must be gone before the
// fixture is. The body device is not copied and has to live until the reply has finished.
std::unique_ptr<QNetworkReply> NetworkFixture::send(const QByteArray &method, const QUrl &url, QIODevice *body, const Headers &headers)
{
    return std::unique_ptr<QNetworkReply>(_nam->sendCustomRequest(requestFor(url, headers), method, body));
}

std::unique_ptr<QNetworkReply> NetworkFixture::send(const QByteArray &method, const QUrl &url, const QByteArray &body, const Headers &headers)
{
    return std::unique_ptr<QNetworkReply>(_nam->sendCustomRequest(requestFor(url, headers), method, body));
}

std::unique_ptr<QNetworkReply> NetworkFixture::sendAndWait(const QByteArray &method, const QUrl &url, const QByteArray &body, const Headers &headers)
{
    auto reply = send(method, url, body, headers);
    // The reply is returned in whatever state the wait leaves it, so the caller has to check it.
    waitForReply(reply.get());
    return reply;
}

} // namespace VXS::Test
