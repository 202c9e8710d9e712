// The proxy set-up: the settings made the application's proxy (through the
// loopback forward proxy, or past it), and the system proxy looked up off the
// GUI thread.

#include "gui/accounts/clientproxy.h"
#include "gui/accounts/systemproxyrunnable.h"

#include "libsync/configfile.h"

#include "server/forwardproxy.h"
#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QFile>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxyFactory>
#include <QtNetwork/QNetworkReply>

#include <memory>

using namespace VXS;

namespace {

// Qt keeps its proxy set-up as process-wide state, so init() resets that state and deletes the
// settings file before each test. The set-up tests then write Proxy/ keys or leave them out, call
// setupQtProxyFromConfig and read back Qt's state and the log. Two of them also send requests with
// fetchStatus, and the forward proxy's recorded request lines show which way the traffic went. The
// last test instead waits for an asynchronous answer, delivered to a slot of ProxyReceiver.
constexpr int waitMs = 30000;
// The .test domain is reserved and has no public DNS entries, so a 200 for this host shows that
// the request went through the proxy.
const QString proxiedHost = QStringLiteral("cloud.proxied.test");

// The types are the values of QNetworkProxy::ProxyType: 1 is SOCKS5, 2 no proxy, 3 HTTP, and 0
// stands for the system's configuration. The defaults store an empty host and port 0.
void writeProxySettings(int type, const QString &host = {}, int port = 0, bool needsAuth = false)
{
    QSettings settings = ConfigFile::makeQSettings();
    settings.setValue(QStringLiteral("Proxy/type"), type);
    settings.setValue(QStringLiteral("Proxy/host"), host);
    settings.setValue(QStringLiteral("Proxy/port"), port);
    settings.setValue(QStringLiteral("Proxy/needsAuth"), needsAuth);
    // Stored even when needsAuth is false, so that a test can tell an ignored user from a missing
    // one.
    settings.setValue(QStringLiteral("Proxy/user"), QStringLiteral("proxyuser"));
}

/** Receives the system-proxy answer on the test's thread. */
class ProxyReceiver : public QObject
{
    Q_OBJECT
public:
    QList<QNetworkProxy> answers;
    Qt::HANDLE thread = nullptr;

public Q_SLOTS:
    // The lookup is given this slot as the text receive(QNetworkProxy), matched at run time: a
    // changed name or parameter would still compile but no longer connect.
    void receive(const QNetworkProxy &proxy)
    {
        answers.append(proxy);
        // Taken inside the slot, so a direct call from a worker thread would record the worker's
        // id and fail the comparison.
        thread = QThread::currentThreadId();
    }
};

} // namespace

// Server and proxy are made anew for each test, so the recorded request lines start empty and can
// be compared exactly.
class TestClientProxy : public QObject
{
    Q_OBJECT

    std::unique_ptr<VXS::Test::TestServer> _server;
    std::unique_ptr<VXS::Test::ForwardProxy> _proxy;

    /** The URL on the server by a host name that is not a loopback address, which the toolkit would never proxy. */
    static QUrl proxiedUrl(QUrl url)
    {
        url.setHost(proxiedHost);
        return url;
    }

    /** GET of the URL through a new access manager (it takes the application proxy); the HTTP status. */
    int fetchStatus(const QUrl &url)
    {
        // Declared before the reply, which is its child: the reply is then deleted first and not a
        // second time by its parent.
        QNetworkAccessManager nam;
        QNetworkRequest request(url);
        request.setSslConfiguration(_server->clientSslConfiguration());
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        // The certificate names 127.0.0.1, not the made-up host: only that is forgiven.
        QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(), [reply = reply.get()](const QList<QSslError> &errors) {
            // A second error beside the mismatch, such as an untrusted issuer, leaves the list
            // unforgiven and the request fails.
            if (errors.size() == 1 && errors.first().error() == QSslError::HostNameMismatch) {
                reply->ignoreSslErrors(errors);
            }
        });
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(waitMs)) {
            // Keeps a timeout apart from 0, which is what a finished request without any HTTP
            // response gives below.
            return -1;
        }
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

private Q_SLOTS:
    void init()
    {
        // A test that writes no settings relies on the file being absent.
        QFile::remove(ConfigFile::configFile());
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        _server = std::make_unique<VXS::Test::TestServer>();
        QVERIFY(_server->start());
        _proxy = std::make_unique<VXS::Test::ForwardProxy>();
        QVERIFY(_proxy->start());
    }

    void cleanup()
    {
        _proxy.reset();
        _server.reset();
    }

    void httpProxyCarriesPlainAndTunnelledRequests()
    {
        writeProxySettings(3, QStringLiteral("127.0.0.1"), _proxy->port());
        // Has to exist before the set-up call, or the line it looks for would be missed.
        VXS::Test::LogCapture log;
        ClientProxy::setupQtProxyFromConfig(QStringLiteral("secret"));
        QVERIFY(log.contains(QStringLiteral("Set proxy configuration to HTTP \"3://127.0.0.1:%1\"").arg(_proxy->port())));
        QVERIFY(!QNetworkProxyFactory::usesSystemConfiguration());
        const QNetworkProxy applied = QNetworkProxy::applicationProxy();
        QCOMPARE(applied.type(), QNetworkProxy::HttpProxy);
        // needsAuth is off: neither the stored user nor the password is used.
        QVERIFY(applied.user().isEmpty());
        QVERIFY(applied.password().isEmpty());
        QVERIFY(!ClientProxy::isUsingSystemDefault());

        const QUrl plainUrl = proxiedUrl(_server->url(QStringLiteral("/status.php")));
        QCOMPARE(fetchStatus(plainUrl), 200);
        QCOMPARE(fetchStatus(proxiedUrl(_server->tlsUrl(QStringLiteral("/status.php")))), 200);
        const QList<QByteArray> lines = _proxy->requestLines();
        QCOMPARE(lines.size(), 2);
        // A plain request names the whole URL to the proxy, whereas the TLS one below asks only
        // for a tunnel to host and port, without the path.
        QCOMPARE(lines[0], "GET " + plainUrl.toEncoded() + " HTTP/1.1");
        QCOMPARE(lines[1], QStringLiteral("CONNECT %1:%2 HTTP/1.1").arg(proxiedHost).arg(_server->tlsPort()).toLatin1());
    }

    void proxyCredentialsOnlyWhenNeeded()
    {
        writeProxySettings(1, QStringLiteral("socks.example"), 1080, true);
        ClientProxy::setupQtProxyFromConfig(QStringLiteral("secret"));
        const QNetworkProxy applied = QNetworkProxy::applicationProxy();
        QCOMPARE(applied.type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(applied.hostName(), QStringLiteral("socks.example"));
        QCOMPARE(applied.port(), 1080);
        QCOMPARE(applied.user(), QStringLiteral("proxyuser"));
        QCOMPARE(applied.password(), QStringLiteral("secret"));
        // The password never reaches the log.
        QCOMPARE(ClientProxy::printQNetworkProxy(applied), QStringLiteral("1://socks.example:1080"));

        // Same password, but needsAuth is now off: equality also covers host, port, user and
        // password, so nothing of the SOCKS set-up may remain.
        writeProxySettings(3);
        ClientProxy::setupQtProxyFromConfig(QStringLiteral("secret"));
        QCOMPARE(QNetworkProxy::applicationProxy(), QNetworkProxy(QNetworkProxy::HttpProxy));
    }

    void noProxyBypassesTheProxy()
    {
        // Starts from a working proxy, since after init() alone the expected NoProxy would already
        // be in place.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), _proxy->port()));
        writeProxySettings(2, QStringLiteral("127.0.0.1"), _proxy->port());
        VXS::Test::LogCapture log;
        ClientProxy::setupQtProxyFromConfig({});
        QVERIFY(log.contains(QStringLiteral("Set proxy configuration to use NO proxy")));
        QCOMPARE(QNetworkProxy::applicationProxy(), QNetworkProxy(QNetworkProxy::NoProxy));
        // Without the proxy the made-up host leads nowhere.
        QCOMPARE(fetchStatus(proxiedUrl(_server->url(QStringLiteral("/status.php")))), 0);
        // Rules out that the request reached the proxy and failed there.
        QVERIFY(_proxy->requestLines().isEmpty());
    }

    void unknownTypeChangesNothing()
    {
        // Differs both from the state init() leaves and from the settings written below, so a
        // reset and a use of those settings would each show.
        const QNetworkProxy before(QNetworkProxy::HttpProxy, QStringLiteral("kept.example"), 3128);
        QNetworkProxy::setApplicationProxy(before);
        writeProxySettings(5, QStringLiteral("127.0.0.1"), _proxy->port());
        VXS::Test::LogCapture log;
        ClientProxy::setupQtProxyFromConfig({});
        QCOMPARE(QNetworkProxy::applicationProxy(), before);
        QVERIFY(!QNetworkProxyFactory::usesSystemConfiguration());
        // The common start of the messages the other tests look for, so it covers the HTTP,
        // no-proxy and system cases together.
        QVERIFY2(!log.contains(QStringLiteral("Set proxy configuration")), qPrintable(log.dump()));
    }

    void systemConfigurationWithoutOrWithSettings()
    {
        VXS::Test::LogCapture log;
        ClientProxy::setupQtProxyFromConfig({});
        QVERIFY(QNetworkProxyFactory::usesSystemConfiguration());
        QVERIFY(log.contains(QStringLiteral("Set proxy configuration to use system configuration")));
        // Without a settings file the validator leaves the proxy to the application.
        QVERIFY(!ClientProxy::isUsingSystemDefault());

        writeProxySettings(0);
        // Switched off again so that the second set-up has to turn it on itself.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        ClientProxy::setupQtProxyFromConfig({});
        QVERIFY(QNetworkProxyFactory::usesSystemConfiguration());
        QVERIFY(ClientProxy::isUsingSystemDefault());
    }

    void systemLookupAnswersOnTheReceiversThread()
    {
        // The environment of this registration names the system proxy (or none).
        const QByteArray environmentProxy = qgetenv("http_proxy");
        ProxyReceiver receiver;
        ClientProxy::lookUpSystemProxyAsync(QUrl(QStringLiteral("http://cloud.example.org/")), &receiver, SLOT(receive(QNetworkProxy)));
        // The wait runs the event loop, which this thread needs to receive a queued answer.
        QTRY_COMPARE_WITH_TIMEOUT(receiver.answers.size(), 1, waitMs);
        QCOMPARE(receiver.thread, QThread::currentThreadId());
        const QNetworkProxy answer = receiver.answers.first();
        if (environmentProxy.isEmpty()) {
            QCOMPARE(answer.type(), QNetworkProxy::NoProxy);
        } else {
            const QUrl expected = QUrl::fromEncoded(environmentProxy);
            QCOMPARE(answer.type(), QNetworkProxy::HttpProxy);
            QCOMPARE(answer.hostName(), expected.host());
            QCOMPARE(answer.port(), expected.port());
        }
    }
};

VX_TEST_MAIN(TestClientProxy)
#include "testclientproxy.moc"
