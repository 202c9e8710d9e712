// The access manager and the account's request path against the loopback
// server: request decoration, HTTP/2 switch, trusted certificates and cookies.

#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/cookiejar.h"

#include "common/utility.h"
#include "server/loopbackclient.h"
#include "server/testserver.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QBuffer>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QNetworkCookie>

#include <QtCore/QDir>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;
using VXS::Test::RecordedRequest;

namespace {

// Requests go from an Account through its access manager to a server on the loopback interface,
// and the tests compare what that server recorded with what the reply object reports. Before every
// test row init() builds a new server and an account that carries a bearer token and approves the
// server's authority, so http and https both work from the start. send() waits for its reply and
// leaves it in _replies for cleanup(), which deletes the replies before the account and the
// account before the server. The path test and the reset test work on an Account and an
// AccessManager of their own instead.
const QByteArray bearer = "tok3n";

// The pattern takes lower-case hex digits in groups of 8, 4, 4, 4 and 12 without braces. The empty
// value that a missing header yields does not match, so a request without an id fails the check as
// well.
bool isRequestIdAccessManager(const QByteArray &id)
{
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return uuid.match(QString::fromLatin1(id)).hasMatch();
}

// Domain and path are filled in because QNetworkCookie compares them along with name and value. A
// jar completes a cookie that lacks them, so a bare cookie would never equal the stored one, and
// the !contains() checks below would pass even with the cookie present.
QNetworkCookie cookie(const QByteArray &name, const QByteArray &value)
{
    QNetworkCookie c(name, value);
    c.setDomain(QStringLiteral("127.0.0.1"));
    c.setPath(QStringLiteral("/"));
    return c;
}

/** TCP_NODELAY of each of this process's connections to the port, in descriptor order. */
QList<bool> noDelayOfConnectionsTo(quint16 port)
{
    QList<bool> noDelay;
    // The entries for sockets are links without an existing target file, which entryList() lists
    // only with QDir::System. With QDir::Files alone the connections would be passed over.
    const QStringList descriptors = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : descriptors) {
        const int fd = name.toInt();
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        // getpeername() fails for plain files, for listening sockets and for the descriptor that
        // listed the folder, which is closed by now. The peer's port picks the client's end: a
        // socket accepted by the server has the client's own port as its peer and is skipped.
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0 || peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) {
            continue;
        }
        int value = 0;
        // Both socket calls read the length as the size of the buffer and overwrite it with the
        // size they filled, so it is set anew here. A failing getsockopt() is entered as false and
        // so shows up as a delayed connection instead of going unnoticed.
        length = sizeof(value);
        noDelay.append(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value != 0);
    }
    return noDelay;
}

} // namespace

// Qt Test calls init() and cleanup() around every data row, so recorded requests and cookies do
// not pass from one row to the next. The environment variable is process-wide and does: one of the
// tests changes it for good.
class TestAccessManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<VXS::Test::TestServer> _server;
    // Replaced whenever a test calls makeAccount() itself; the new account does not take over the
    // certificates that init() approved.
    std::unique_ptr<Account> _account;
    // Read before the first https request of the process, as the manager does.
    bool _http2FromEnvironment = false;

    // Gives a null certificate when the file holds none, since value(0) does not fail on an empty
    // list.
    QSslCertificate authority() const { return QSslCertificate::fromPath(_server->authorityFile()).value(0); }

    // Sets up the token before the credentials are handed to the account, and approves no
    // certificates. A caller that wants https to succeed has to approve the authority afterwards,
    // as init() does.
    void makeAccount(const QUrl &url)
    {
        _account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), url);
        auto *credentials = new VXS::Test::TestCredentials(_account.get());
        credentials->setBearerToken(bearer);
        _account->setCredentials(credentials);
    }

    // The pointers turn null when a manager is destroyed and takes its replies along, so cleanup()
    // can delete what is left without deleting a reply twice.
    QList<QPointer<QNetworkReply>> _replies;

    // Sends through the account and waits; the reply lives until the test ends.
    QNetworkReply *send(const QByteArray &verb, const QString &path, bool tls, const QNetworkRequest &request = {}, QIODevice *body = nullptr)
    {
        // Null comes back when the account sends nothing, and is then neither stored nor waited
        // for. Because the wait ends before the return, a body device on the caller's stack lives
        // long enough. Network errors are left for the caller to check.
        QNetworkReply *reply = _account->sendRawRequest(verb, tls ? _server->tlsUrl(path) : _server->url(path), request, body);
        if (reply) {
            _replies.append(reply);
            VXS::Test::waitForReply(reply);
        }
        return reply;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Only the exact value "1" counts as on; an unset variable or "true" gives false.
        _http2FromEnvironment = qgetenv("TESSARYN_HTTP2_ENABLED") == "1";
        // Fixes the language that the requests announce, so the check for "de_DE" does not depend
        // on the locale of the machine.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void init()
    {
        _server = std::make_unique<VXS::Test::TestServer>();
        QVERIFY(_server->start());
        // The "*" stands for any method, so one entry answers all the verbs that
        // requestDecoration() sends.
        _server->setReply("*", QStringLiteral("/echo"), HttpResponse::make(200, "ok"));
        makeAccount(_server->url());
        _account->setApprovedCerts({authority()});
    }

    void cleanup()
    {
        // The list is emptied first, and the replies go while the account and its managers still
        // exist. A test that stopped at a failed check may leave replies running; deleting them
        // here ends them before the server disappears.
        for (const auto &reply : std::exchange(_replies, {})) {
            delete reply.data();
        }
        _account.reset();
        _server.reset();
    }

    // Eight requests for each scheme, 16 rows in all. An empty given type means that the test sets
    // no Content-Type, and an empty expected type means that the server must not see a value for
    // it either.
    void requestDecoration_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("givenType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expectedType");
        for (bool tls : {false, true}) {
            const char *scheme = tls ? "https " : "http ";
            QTest::addRow("%sGET", scheme) << tls << QByteArray("GET") << QByteArray() << QByteArray() << QByteArray();
            QTest::addRow("%sGET with body", scheme) << tls << QByteArray("GET") << QByteArray("text/plain") << QByteArray("q") << QByteArray("text/plain");
            // The one kind of request whose type is replaced: it goes in as application/json and
            // has to arrive as text/xml, while the other rows expect the type they were given.
            QTest::addRow("%sPROPFIND", scheme) << tls << QByteArray("PROPFIND") << QByteArray("application/json") << QByteArray("<propfind/>")
                                                << QByteArray("text/xml; charset=utf-8");
            QTest::addRow("%sPOST", scheme) << tls << QByteArray("POST") << QByteArray("application/x-www-form-urlencoded") << QByteArray("a=1")
                                            << QByteArray("application/x-www-form-urlencoded");
            QTest::addRow("%sPUT", scheme) << tls << QByteArray("PUT") << QByteArray("application/octet-stream") << QByteArray("data")
                                           << QByteArray("application/octet-stream");
            QTest::addRow("%sHEAD", scheme) << tls << QByteArray("HEAD") << QByteArray() << QByteArray() << QByteArray();
            QTest::addRow("%sDELETE", scheme) << tls << QByteArray("DELETE") << QByteArray() << QByteArray() << QByteArray();
            QTest::addRow("%sMKCOL", scheme) << tls << QByteArray("MKCOL") << QByteArray() << QByteArray() << QByteArray();
        }
    }

    void requestDecoration()
    {
        QFETCH(bool, tls);
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, givenType);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expectedType);
        QNetworkRequest request;
        if (!givenType.isEmpty()) {
            request.setRawHeader("Content-Type", givenType);
        }
        // The buffer reads straight from the fetched array without a copy. An empty body is passed
        // as no device at all, so the rows without a body also cover the request path that has no
        // upload.
        QBuffer buffer(&body);
        buffer.open(QIODevice::ReadOnly);

        QNetworkReply *reply = send(verb, QStringLiteral("/echo"), tls, request, body.isEmpty() ? nullptr : &buffer);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // Attributes stay on the client's side, so they are read from the request kept in the
        // reply, which is the one the manager has already decorated. The headers further down are
        // judged by what reached the server.
        QCOMPARE(reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(), int(QNetworkRequest::ManualRedirectPolicy));
        QCOMPARE(reply->request().attribute(QNetworkRequest::HttpPipeliningAllowedAttribute).toBool(), false);

        QCOMPARE(_server->requests().size(), 1);
        const RecordedRequest sent = _server->requests().first();
        QCOMPARE(sent.tls, tls);
        QCOMPARE(sent.method, verb);
        QCOMPARE(sent.body, body);
        QCOMPARE(sent.header("User-Agent"), Utility::userAgentString());
        QCOMPARE(sent.header("Accept"), QByteArray("*/*"));
        QCOMPARE(sent.header("Accept-Language"), QByteArray("de_DE"));
        QCOMPARE(sent.header("Authorization"), "Bearer " + bearer);
        QCOMPARE(sent.header("Content-Type"), expectedType);
        QVERIFY2(isRequestIdAccessManager(sent.header("X-Request-ID")), sent.header("X-Request-ID").constData());
        // Both headers carry one id on a request that is sent for the first time, so the original
        // id must equal the current one here.
        QCOMPARE(sent.header("Original-Request-ID"), sent.header("X-Request-ID"));
    }

    // A request that lists the types it takes keeps its list; the rest get "*/*".
    void ownAcceptIsKept()
    {
        QNetworkRequest request;
        request.setRawHeader("Accept", "image/png,image/jpeg");
        QNetworkReply *reply = send("GET", QStringLiteral("/echo"), false, request);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(_server->requests().size(), 1);
        QCOMPARE(_server->requests().first().header("Accept"), QByteArray("image/png,image/jpeg"));
    }

    // A request's last segment must not wait for the server's delayed
    // acknowledgement: every connection the client opens sends without delay.
    void connectionsSendWithoutDelay_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    void connectionsSendWithoutDelay()
    {
        QFETCH(bool, tls);
        // Four bodies of 100,000 bytes are handed over before the event loop runs again. They are
        // all pending together, and one connection carries one of them at a time.
        const QByteArray body(100 * 1000, 'b');
        QList<QBuffer *> bodies;
        QList<QNetworkReply *> replies;
        // Several at once, so that the manager opens several connections.
        for (int i = 0; i < 4; ++i) {
            // Parented to the test object instead of the stack: a failed check returns from the
            // function at once, while the replies that read from the buffers live on until
            // cleanup().
            auto *buffer = new QBuffer(this);
            buffer->setData(body);
            buffer->open(QIODevice::ReadOnly);
            bodies.append(buffer);
            const QString path = QStringLiteral("/echo");
            replies.append(_account->sendRawRequest("PUT", tls ? _server->tlsUrl(path) : _server->url(path), {}, buffer));
            _replies.append(replies.last());
        }
        for (QNetworkReply *reply : replies) {
            VXS::Test::waitForReply(reply);
            QCOMPARE(reply->error(), QNetworkReply::NoError);
        }
        const QList<bool> noDelay = noDelayOfConnectionsTo(tls ? _server->tlsPort() : _server->port());
        // Guards the next check, since an empty list contains no false and would pass. The
        // connections can still be counted at this point because they are kept alive after their
        // answers.
        QVERIFY(noDelay.size() >= 2);
        QVERIFY2(!noDelay.contains(false), qPrintable(QStringLiteral("%1 connections, %2 with a delay").arg(noDelay.size()).arg(noDelay.count(false))));
    }

    // A request whose connection is cut or stalls fails for that reason alone:
    // the requests sent beside it are answered, on another connection if need be.
    void aCutConnectionFailsOnlyItsOwnRequest_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("tls");
        for (bool tls : {false, true}) {
            const char *scheme = tls ? "https " : "http ";
            QTest::addRow("%sclosed", scheme) << int(HttpResponse::Fault::Close) << tls;
            QTest::addRow("%sstalled", scheme) << int(HttpResponse::Fault::Stall) << tls;
        }
    }

    // Runs in three steps: warm up the connections, send the failing request between two batches
    // of ordinary ones, then require that it alone has failed. The fault travels through the data
    // table as an int and is cast back to the enum.
    void aCutConnectionFailsOnlyItsOwnRequest()
    {
        QFETCH(int, fault);
        QFETCH(bool, tls);
        // The cut comes while the other requests are on their way.
        auto cutReply = HttpResponse::withFault(HttpResponse::Fault(fault));
        // The fault strikes after 300 ms, which is earlier than the 500 ms transfer timeout set on
        // the cut request below. A closed connection therefore fails through the close itself, and
        // the timeout is left to end the stalled one.
        cutReply.delayMs = 300;
        _server->setReply("GET", QStringLiteral("/cut"), cutReply);
        const auto url = [this, tls](const QString &path) { return tls ? _server->tlsUrl(path) : _server->url(path); };
        // Starts the requests without waiting for them. Each reply is also entered in _replies, so
        // that cleanup() finds it when a check fails halfway.
        const auto sendEchoes = [this, &url](int count) {
            QList<QNetworkReply *> replies;
            for (int i = 0; i < count; ++i) {
                replies.append(_account->sendRawRequest("GET", url(QStringLiteral("/echo")), QNetworkRequest()));
                _replies.append(replies.last());
            }
            return replies;
        };
        const auto allFinished = [](const QList<QNetworkReply *> &replies) {
            return std::all_of(replies.cbegin(), replies.cend(), [](QNetworkReply *r) { return r->isFinished(); });
        };
        // Every connection the toolkit keeps to a host has answered once: it may
        // put more requests on each of them.
        const QList<QNetworkReply *> warmUp = sendEchoes(6);
        // Six is the number of connections QNetworkAccessManager opens in parallel to one host and
        // port, so the six requests sent together can occupy all of them.
        QVERIFY(QTest::qWaitFor([&] { return allFinished(warmUp); }, 20000));

        // The cut request goes out among others, as a download among downloads.
        QList<QNetworkReply *> others = sendEchoes(12);
        QNetworkRequest cutRequest;
        // Set on this request alone. Without it a stalled reply would not finish, and the wait
        // below would run into its 20 second limit.
        cutRequest.setTransferTimeout(500);
        QNetworkReply *cut = _account->sendRawRequest("GET", url(QStringLiteral("/cut")), cutRequest);
        _replies.append(cut);
        others += sendEchoes(12);
        QVERIFY(QTest::qWaitFor([&] { return cut->isFinished() && allFinished(others); }, 20000));
        QVERIFY(cut->error() != QNetworkReply::NoError);
        // Twelve requests went out before the cut one and twelve after it, so 24 answers are
        // checked. Comparing the body as well catches a reply that ended without an error but lost
        // its content with the connection.
        for (QNetworkReply *reply : std::as_const(others)) {
            QVERIFY2(reply->error() == QNetworkReply::NoError, qPrintable(reply->errorString()));
            QCOMPARE(reply->readAll(), QByteArray("ok"));
        }
    }

    void ownRedirectPolicyIsKept_data()
    {
        QTest::addColumn<bool>("follow");
        QTest::newRow("manual by default") << false;
        QTest::newRow("the request's own policy") << true;
    }

    void ownRedirectPolicyIsKept()
    {
        QFETCH(bool, follow);
        // The target is the path that init() answers with 200, so a followed redirect ends in 200
        // and one left alone stays at 302.
        _server->setReply("GET", QStringLiteral("/moved"), HttpResponse::make(302).setHeader("Location", "/echo"));
        QNetworkRequest request;
        if (follow) {
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        }
        QNetworkReply *reply = send("GET", QStringLiteral("/moved"), false, request);
        QCOMPARE(reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
            int(follow ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), follow ? 200 : 302);
        const auto sent = _server->requests();
        // Followed by the toolkit itself (which may re-send on a reused connection), or not at all.
        QCOMPARE(std::any_of(sent.begin(), sent.end(), [](const RecordedRequest &r) { return r.path == QLatin1String("/echo"); }), follow);
    }

    // TESSARYN_HTTP2_ENABLED is read once: each value has its own registration.
    void http2FollowsTheEnvironmentOnce()
    {
        QNetworkReply *reply = send("GET", QStringLiteral("/echo"), true);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->request().attribute(QNetworkRequest::Http2AllowedAttribute), QVariant(_http2FromEnvironment));
        // Holds for either value of the variable: allowing HTTP/2 is only an offer, and the
        // exchange with this server stays on HTTP/1.1.
        QVERIFY(!reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());

        // Plain HTTP keeps the toolkit's default.
        reply = send("GET", QStringLiteral("/echo"), false);
        QVERIFY(!reply->request().attribute(QNetworkRequest::Http2AllowedAttribute).isValid());

        // The variable is turned to the opposite value, yet the next request must still show the
        // first one. It stays turned for the tests that follow, which is why the expected value is
        // taken once in initTestCase().
        qputenv("TESSARYN_HTTP2_ENABLED", _http2FromEnvironment ? "0" : "1");
        reply = send("GET", QStringLiteral("/echo"), true);
        QCOMPARE(reply->request().attribute(QNetworkRequest::Http2AllowedAttribute), QVariant(_http2FromEnvironment));
    }

    // One manager refuses the server, then accepts it once the account approves
    // the authority; the filter keeps only errors the trusted set does not cover.
    void approvedCertificatesReachTheManager()
    {
        // A new account, because the one from init() already trusts the authority and its first
        // handshake would succeed.
        makeAccount(_server->tlsUrl());
        AccessManager *manager = _account->accessManager();
        QList<QSslError> seen;
        connect(manager, &QNetworkAccessManager::sslErrors, this, [&seen](QNetworkReply *, const QList<QSslError> &errors) { seen += errors; });
        QSignalSpy save(_account.get(), &Account::wantsAccountSaved);

        QNetworkReply *refused = send("GET", QStringLiteral("/echo"), true);
        QCOMPARE(refused->error(), QNetworkReply::SslHandshakeFailedError);
        QVERIFY(!seen.isEmpty());
        // The server's own certificate, which no one trusts directly.
        const QSslCertificate serverCertificate = refused->sslConfiguration().peerCertificate();
        QVERIFY(!serverCertificate.isNull());
        QVERIFY(serverCertificate != authority());
        // The handshake fails before any HTTP is sent, so the server has recorded nothing.
        QCOMPARE(_server->requests().size(), 0);

        _account->addApprovedCerts({authority()});
        // Adding certificates asks for the account to be saved, once and with the account as
        // argument. Setting the whole list, as done further down, does not, and the count stays at
        // 1.
        QCOMPARE(save.count(), 1);
        QCOMPARE(save.first().first().value<Account *>(), _account.get());
        QCOMPARE(manager->customTrustedCaCertificates(), QSet<QSslCertificate>{authority()});
        QNetworkReply *reply = send("GET", QStringLiteral("/echo"), true);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(_server->requests().size(), 1);
        // Trust is changed on the manager in use, not by making a new one.
        QCOMPARE(_account->accessManager(), manager);

        const QSslError untrusted(QSslError::UnableToGetLocalIssuerCertificate, serverCertificate);
        // Of three errors one remains. The first concerns the authority, which is in the trusted
        // set, and is dropped; the last names no certificate and is dropped too. The middle one is
        // about the server's own certificate, which is not in the set, and is kept.
        const QList<QSslError> errors{QSslError(QSslError::CertificateUntrusted, authority()), untrusted, QSslError(QSslError::UnspecifiedError)};
        QCOMPARE(manager->filterSslErrors(errors), QList<QSslError>{untrusted});

        // Withdrawn trust holds at once: the kept-alive connection is not reused.
        _account->setApprovedCerts({});
        QCOMPARE(save.count(), 1);
        QCOMPARE(send("GET", QStringLiteral("/echo"), true)->error(), QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(_server->requests().size(), 1);
    }

    void cookiesSurviveNewCredentials()
    {
        _server->setReply("GET", QStringLiteral("/login"), HttpResponse::make(200).setHeader("Set-Cookie", "session=abc123; Path=/"));
        send("GET", QStringLiteral("/login"), false);

        QPointer<AbstractCredentials> first = _account->credentials();
        QPointer<AccessManager> firstManager = _account->accessManager();
        _account->setCredentials(first); // the same object again changes nothing
        QCOMPARE(_account->accessManager(), firstManager.data());
        _account->setCredentials(new VXS::Test::TestCredentials(_account.get()));
        // The account destroys the replaced credentials within the call, without a turn of the
        // event loop.
        QVERIFY(!first);
        QVERIFY(_account->accessManager() != firstManager.data());
        // Approved before the change, trusted by the new manager as well.
        QCOMPARE(_account->accessManager()->customTrustedCaCertificates(), QSet<QSslCertificate>{authority()});

        send("GET", QStringLiteral("/echo"), false);
        QCOMPARE(_server->requests().last().header("Cookie"), QByteArray("session=abc123"));
        // The new credentials were given no token, so the header is gone, while the cookie from
        // the login has moved on to the new manager.
        QCOMPARE(_server->requests().last().header("Authorization"), QByteArray());

        _account->clearCookieJar();
        // Clearing puts an empty jar of the same type in place; the manager is not left without
        // one.
        QVERIFY(_account->accessManager()->tessarynCookieJar());
        send("GET", QStringLiteral("/echo"), false);
        QVERIFY(!_server->requests().last().hasHeader("Cookie"));
        // If the replaced manager is already gone the pointer is null and nothing happens.
        // Otherwise the replies it owns go with it, and their entries in _replies turn null before
        // cleanup() gets to them.
        delete firstManager.data();
    }

    void resetAndClone()
    {
        AccessManager manager;
        CookieJar *jar = manager.tessarynCookieJar();
        QVERIFY(jar);
        const QUrl url = _server->url();
        jar->setCookiesFromUrl({cookie("a", "1")}, url);
        manager.addCustomTrustedCaCertificates({authority()});

        // Cloned without a parent, so the unique_ptr is its sole owner and the clone can outlive
        // the manager's jar.
        std::unique_ptr<CookieJar> clone(jar->clone(nullptr));
        QCOMPARE(clone->cookiesForUrl(url), jar->cookiesForUrl(url));
        jar->setCookiesFromUrl({cookie("b", "2")}, url);
        clone->setCookiesFromUrl({cookie("c", "3")}, url);
        // Both started with cookie a, then b went into the jar and c into the clone. Two cookies
        // on each side show separate storage; a shared one would hold three.
        QCOMPARE(jar->cookiesForUrl(url).size(), 2);
        QCOMPARE(clone->cookiesForUrl(url).size(), 2);
        QVERIFY(!jar->cookiesForUrl(url).contains(cookie("c", "3")));
        QVERIFY(!clone->cookiesForUrl(url).contains(cookie("b", "2")));

        // Drops certificates and cookies together. The jar is fetched from the manager again
        // afterwards instead of through the earlier pointer, which the reset may have left without
        // an object.
        manager.reset();
        QVERIFY(manager.customTrustedCaCertificates().isEmpty());
        QVERIFY(manager.tessarynCookieJar());
        QVERIFY(manager.tessarynCookieJar()->cookiesForUrl(url).isEmpty());
        QCOMPARE(clone->cookiesForUrl(url).size(), 2);

        // The manager takes ownership of the plain Qt jar. As that is not a CookieJar, the typed
        // accessor answers null, which callers have to expect.
        manager.setCookieJar(new QNetworkCookieJar);
        QVERIFY(!manager.tessarynCookieJar());
    }

    void accountPaths_data()
    {
        QTest::addColumn<QUrl>("server");
        QTest::addColumn<QUrl>("davUrl");
        QTest::newRow("root") << QUrl(QStringLiteral("https://cloud.example.org")) << QUrl(QStringLiteral("https://cloud.example.org/remote.php/dav/files/u%20v/"));
        QTest::newRow("sub") << QUrl(QStringLiteral("https://cloud.example.org/sub")) << QUrl(QStringLiteral("https://cloud.example.org/sub/remote.php/dav/files/u%20v/"));
        // Three rules in one row: port 8443 stays, the query is dropped, and the slash after "sub"
        // is not doubled. The blank in the user name "u v" becomes %20 in the URL but stays a
        // blank in davPath().
        QTest::newRow("sub/ with query") << QUrl(QStringLiteral("https://cloud.example.org:8443/sub/?x=1"))
                                         << QUrl(QStringLiteral("https://cloud.example.org:8443/sub/remote.php/dav/files/u%20v/"));
    }

    void accountPaths()
    {
        QFETCH(QUrl, server);
        QFETCH(QUrl, davUrl);
        const QUuid uuid = QUuid::createUuid();
        Account account(uuid, QStringLiteral("u v"), server);
        QCOMPARE(account.davPath(), QStringLiteral("/remote.php/dav/files/u v/"));
        QCOMPARE(account.davUrl(), davUrl);
        QVERIFY(!account.accessManager());
        QVERIFY(!account.sendRawRequest("GET", server)); // no credentials yet: nothing sent

        const QString cache = QStringLiteral("%1/accounts/%2").arg(QStandardPaths::writableLocation(QStandardPaths::CacheLocation), uuid.toString(QUuid::WithoutBraces));
        QCOMPARE(account.cacheDirectory(), cache);
        // The test creates no folder itself, so this shows that constructing the account did.
        QVERIFY(QFileInfo(cache).isDir());
    }
};

VX_TEST_MAIN(TestAccessManager)
#include "testaccessmanager.moc"
