// The access manager of an account with OAuth credentials against the loopback
// server: which requests it sends at all, and which of them carry the bearer
// token. The test certificate names both localhost and 127.0.0.1, so one
// listener plays the account's host and a foreign one.

#include "gui/creds/credentials.h"

#include "libsync/accessmanager.h"
#include "libsync/account.h"

#include "server/testserver.h"
#include "support/networkfixture.h"
#include "support/testmain.h"

#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;

namespace {

// Sends GET requests through an account's access manager to the fixture's server and compares what
// the server recorded with what the reply reports. The cases share one network fixture, which
// init() resets and gives a fresh answer for /x, so each case starts with an empty request record.
// The data-driven cases build an account and a request from a row, send it, and look at the reply
// and at the recorded Authorization header or at the absence of a request. Helpers take over the
// raw reply pointer from get(), so a reply is freed even when a check fails early.
const QString refusalText = QStringLiteral("Authenticated requests require HTTPS. HTTP is only available in local development mode.");
const QByteArray accessToken = "access-A";

// Works on its own copy of the URL. With the default port of -1 the URL keeps the port it came
// with, so a request still reaches the fixture's listener under the other host name; a port of 0
// or more replaces it.
QUrl withHost(QUrl url, const QString &host, int port = -1)
{
    url.setHost(host);
    if (port >= 0) {
        url.setPort(port);
    }
    return url;
}

} // namespace

class TestCredentialsAccessManager : public QObject
{
    Q_OBJECT

    Test::NetworkFixture _net;

    /** An account on that URL whose credentials hold the access token (or none). */
    std::unique_ptr<Account> makeAccount(const QUrl &url, bool withToken = true)
    {
        auto account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), url);
        // Both kinds of credentials get the account's raw pointer, so the account must exist
        // before they are made. The variant without a token stands for an account that has not
        // been given one yet.
        account->setCredentials(withToken ? new Credentials(QString::fromLatin1(accessToken), QStringLiteral("refresh-A"), account.get())
                                          : new Credentials(account.get()));
        // The server's certificate comes from the fixture's own authority. Without this approval
        // the TLS requests of these cases could not end with NoError.
        account->setApprovedCerts({_net.server().authority()});
        return account;
    }

    // Takes ownership of the reply and hands it back finished, or unfinished after 20 seconds;
    // callers find out by checking the error or the status.
    static std::unique_ptr<QNetworkReply> waitFor(QNetworkReply *sent)
    {
        std::unique_ptr<QNetworkReply> reply(sent);
        QSignalSpy finished(sent, &QNetworkReply::finished);
        // A reply that is already finished does not emit the signal again, so waiting for it would
        // use up the whole timeout.
        if (!sent->isFinished()) {
            finished.wait(20000);
        }
        return reply;
    }

    /** The requests the server saw on that path. */
    QList<Test::RecordedRequest> requestsTo(const QString &path)
    {
        QList<Test::RecordedRequest> found;
        for (const auto &request : _net.server().requests()) {
            if (request.path == path) {
                found.append(request);
            }
        }
        return found;
    }

    /** Checks a refused reply: fails later, once, with the text, and sends nothing. */
    void verifyRefused(QNetworkReply *sent)
    {
        // Owns the reply from here on, since a failing QVERIFY or QCOMPARE returns from the
        // function at once.
        std::unique_ptr<QNetworkReply> reply(sent);
        // The refusal has to arrive from the event loop. If it were emitted inside get(), a caller
        // could not connect to the signals in time, and neither could the two spies below.
        QVERIFY(!reply->isFinished());
        QSignalSpy errors(sent, &QNetworkReply::errorOccurred);
        QSignalSpy finished(sent, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        // Leaves time for a second finished or errorOccurred signal, which the exact counts below
        // would then reveal.
        QTest::qWait(20);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::ProtocolInvalidOperationError);
        QCOMPARE(reply->error(), QNetworkReply::ProtocolInvalidOperationError);
        QCOMPARE(reply->errorString(), refusalText);
        QVERIFY(reply->readAll().isEmpty());
        // This looks at the path /x alone, so callers must send their request there, and no
        // earlier request to /x may still be in the record.
        QVERIFY(requestsTo(QStringLiteral("/x")).isEmpty());
    }

private Q_SLOTS:
    void initTestCase() { VX_START_NETWORK(_net); }

    void init()
    {
        _net.reset();
        // Set again after each reset, so that a request which does get through is answered with
        // 200 and the body "ok".
        _net.server().setReply("GET", QStringLiteral("/x"), HttpResponse::make(200, "ok"));
    }

    void authorizationByHost_data()
    {
        QTest::addColumn<QString>("accountHost");
        QTest::addColumn<bool>("accountOnOtherPort");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QString>("requestHost");
        QTest::addColumn<QByteArray>("sentHeader");
        QTest::addColumn<bool>("ownAuthorization"); // attribute QNetworkRequest::User
        QTest::addColumn<QByteArray>("receivedHeader"); // null: none

        const QByteArray bearer = "Bearer " + accessToken;
        const QString local = QStringLiteral("localhost");
        const QString ip = QStringLiteral("127.0.0.1");
        QTest::newRow("account's host in capitals") << local << false << true << QStringLiteral("LOCALHOST") << QByteArray() << false << bearer;
        QTest::newRow("account's host: another header replaced") << local << false << true << local << QByteArray("Basic YTpi") << false << bearer;
        QTest::newRow("account's host on another port") << local << true << true << local << QByteArray() << false << bearer;
        // Without a token there is nothing to put in, yet the header set by the caller is removed
        // all the same: "Bearer old" goes in and no header arrives.
        QTest::newRow("account's host, no token yet") << local << false << false << local << QByteArray("Bearer old") << false << QByteArray();
        QTest::newRow("other host loses a bearer") << local << false << true << ip << QByteArray("Bearer someone") << false << QByteArray();
        QTest::newRow("other host keeps Basic") << local << false << true << ip << QByteArray("Basic YTpi") << false << QByteArray("Basic YTpi");
        QTest::newRow("other host gets nothing") << local << false << true << ip << QByteArray() << false << QByteArray();
        // With the attribute set, the manager leaves the header as the caller made it: neither
        // replaced on the account's host, nor added when missing, nor dropped on a foreign host.
        QTest::newRow("own authorization kept") << local << false << true << local << QByteArray("Basic YTpi") << true << QByteArray("Basic YTpi");
        QTest::newRow("own authorization: none added") << local << false << true << local << QByteArray() << true << QByteArray();
        QTest::newRow("own authorization: bearer elsewhere kept") << local << false << true << ip << QByteArray("Bearer mine") << true
                                                                  << QByteArray("Bearer mine");
    }
    void authorizationByHost()
    {
        QFETCH(QString, accountHost);
        QFETCH(bool, accountOnOtherPort);
        QFETCH(bool, withToken);
        QFETCH(QString, requestHost);
        QFETCH(QByteArray, sentHeader);
        QFETCH(bool, ownAuthorization);
        QFETCH(QByteArray, receivedHeader);

        // Port 1: nothing listens there, and nothing needs to.
        const QUrl accountUrl = withHost(_net.tlsUrl(), accountHost, accountOnOtherPort ? 1 : -1);
        auto account = makeAccount(accountUrl, withToken);
        QNetworkRequest request(withHost(_net.tlsUrl(QStringLiteral("/x")), requestHost));
        // An empty value means that the request carries no Authorization header at all, not an
        // empty one.
        if (!sentHeader.isEmpty()) {
            request.setRawHeader("Authorization", sentHeader);
        }
        if (ownAuthorization) {
            request.setAttribute(QNetworkRequest::User, true);
        }
        auto reply = waitFor(account->accessManager()->get(request));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("ok"));
        const auto seen = requestsTo(QStringLiteral("/x"));
        // Checked before first() is called, which must not be used on an empty list. It also shows
        // that the request was sent once and not repeated.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().header("Authorization"), receivedHeader);
    }

    void refusedRequests_data()
    {
        QTest::addColumn<bool>("httpAccount");
        QTest::addColumn<bool>("httpRequest");
        QTest::addColumn<bool>("ownAuthorization");
        QTest::newRow("http account") << true << true << false;
        QTest::newRow("http account, own authorization") << true << true << true;
        QTest::newRow("http account, https request") << true << false << false;
        QTest::newRow("https account, http request") << false << true << false;
        QTest::newRow("https account, http request, own authorization") << false << true << true;
    }
    void refusedRequests()
    {
        QFETCH(bool, httpAccount);
        QFETCH(bool, httpRequest);
        QFETCH(bool, ownAuthorization);
        // Account and request both use localhost, so the host cannot be what decides; the rows
        // differ in the scheme and the attribute. One http side is enough for a refusal: an http
        // account may not even send an https request.
        auto account = makeAccount(withHost(httpAccount ? _net.url() : _net.tlsUrl(), QStringLiteral("localhost")));
        QNetworkRequest request(withHost(httpRequest ? _net.url(QStringLiteral("/x")) : _net.tlsUrl(QStringLiteral("/x")), QStringLiteral("localhost")));
        // Own authorization does not lift the refusal, as the two rows with true show.
        request.setAttribute(QNetworkRequest::User, ownAuthorization);
        verifyRefused(account->accessManager()->get(request));
    }

    void everythingRefusedOnceTheCredentialsAreGone()
    {
        auto account = makeAccount(withHost(_net.tlsUrl(), QStringLiteral("localhost")));
        // Made straight from the credentials and owned by the test, so that it can outlive them.
        std::unique_ptr<AccessManager> accessManager(account->credentials()->createAccessManager());
        // This manager is not the account's own one, so it is given the authority here for the
        // handshake to succeed.
        accessManager->setCustomTrustedCaCertificates({_net.server().authority()});
        const QNetworkRequest request(withHost(_net.tlsUrl(QStringLiteral("/x")), QStringLiteral("localhost")));
        // Shows that the same request passes while the credentials exist; otherwise the later
        // refusal would prove nothing.
        QCOMPARE(waitFor(accessManager->get(request))->error(), QNetworkReply::NoError);
        // Clears the request just recorded, because verifyRefused() expects none to /x.
        _net.reset();
        delete account->credentials();
        verifyRefused(accessManager->get(request));
    }

    void redirectsAreNotFollowed()
    {
        auto account = makeAccount(withHost(_net.tlsUrl(), QStringLiteral("localhost")));
        const QUrl elsewhere = _net.tlsUrl(QStringLiteral("/elsewhere"));
        _net.server().setReply("GET", QStringLiteral("/moved"),
            HttpResponse::make(302).setHeader("Location", elsewhere.toString(QUrl::FullyEncoded).toUtf8()));
        QNetworkRequest request(withHost(_net.tlsUrl(QStringLiteral("/moved")), QStringLiteral("localhost")));
        // The request asks for redirects to be followed, so the 302 below shows that the manager
        // has its way over the caller's wish.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        auto reply = waitFor(account->accessManager()->get(request));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        // The target lies on the same server, so a followed redirect would have left a record
        // here.
        QVERIFY(requestsTo(QStringLiteral("/elsewhere")).isEmpty());
    }
};

VX_TEST_MAIN(TestCredentialsAccessManager)
#include "testcredentialsaccessmanager.moc"
