// The connection validator against the loopback server: one table over the
// outcomes of a check, the cookies it leaves on the account, the requests'
// time-outs, and an account that goes away during a check.

#include "gui/accounts/connectionvalidator.h"
#include "gui/accounts/networkinformation.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/networkjobs/jsonapijob.h"
#include "libsync/networkjobs/propfindjob.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/ocsreplies.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>

#include <functional>
#include <memory>

using namespace VXS;
using namespace std::chrono_literals;
using namespace VXS::Test;
using VXS::Test::HttpResponse;
using VXS::Test::TestServer;
using Outcome = ConnectionValidator::Status;
using Mode = ConnectionValidator::ValidationMode;

namespace {

// Runs a ConnectionValidator against a local server and checks the status and texts of its
// connectionResult signal, in many cases together with the requests the server received. init()
// starts a new server for each test or table row with replies that let a full check succeed. Where
// an account is needed, makeAccount() then points one at that server, and the test changes a
// reply, a credential or a setting before it calls checkServer(). cleanup() drops the account
// before the server, so nothing of the account outlives the server it talks to.
constexpr int waitMsConnectionValidator = 60000;
const QString userName = QStringLiteral("alice");

// These four must have exactly the form that seenRequests() builds, since the lists are compared
// for equality; the slash at the end of the PROPFIND path counts.
const QString statusRequest = QStringLiteral("GET /status.php");
const QString authRequest = QStringLiteral("PROPFIND /remote.php/webdav/");
const QString capabilitiesRequest = QStringLiteral("GET /ocs/v2.php/cloud/capabilities");
const QString userRequest = QStringLiteral("GET /ocs/v2.php/cloud/user");

// The message goes into the XML unescaped, so it must not contain markup characters such as < or
// &.
QByteArray davErrorBody(const QString &message)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<d:error xmlns:d=\"DAV:\" xmlns:s=\"http://sabredav.org/ns\">"
                          "<s:exception>Sabre\\DAV\\Exception\\Forbidden</s:exception><s:message>%1</s:message></d:error>")
        .arg(message)
        .toUtf8();
}

// Expected as a pair in this order, both for a refused server and for one row that still ends as
// Connected.
const QStringList tooOldTexts{QStringLiteral("The configured server for this client is too old."),
    QStringLiteral("Please update to the latest server and restart the client.")};

/** What a row changes: on the server, on the account's credentials, or the forced captive portal. */
struct Setup
{
    // Gets the server and the credentials as arguments because the table is filled before init()
    // and makeAccount() create them for the row.
    std::function<void(TestServer &server, VXS::Test::TestCredentials &credentials)> apply;
};

} // namespace

// Lets a table column hold a Setup. The macro specialises a global template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)

class TestConnectionValidator : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> _server;
    // Declared after the server, so it is also destroyed before it if cleanup() did not get that
    // far.
    std::unique_ptr<Account> _account;
    // Set by makeAccount() and handed to the account there. It is not cleared with the account, so
    // use it only while _account is alive.
    VXS::Test::TestCredentials *_credentials = nullptr;
    // One directory for the whole run; each new server serves the same one.
    QTemporaryDir _davRoot;

    /** An account of the user on the server (plain, TLS or the untrusted TLS listener) with ready test credentials. */
    void makeAccount(const QString &scheme)
    {
        // A scheme other than "https" or "untrusted" keeps this plain address.
        QUrl url = _server->url(QStringLiteral("/"));
        if (scheme == QLatin1String("https")) {
            url = _server->tlsUrl(QStringLiteral("/"));
        } else if (scheme == QLatin1String("untrusted")) {
            url = _server->untrustedTlsUrl(QStringLiteral("/"));
        }
        _account = std::make_unique<Account>(QUuid::createUuid(), userName, url);
        _credentials = new VXS::Test::TestCredentials(_account.get());
        _credentials->setBearerToken("token-of-alice");
        _account->setCredentials(_credentials);
        // With this approval the "https" rows connect. The "untrusted" rows get the same approval
        // and must still fail, so that listener's certificate must not be covered by this
        // authority.
        _account->setApprovedCerts({_server->authority()});
    }

    /** The requests the server saw, as "METHOD path", without those of the account's other services. */
    QStringList seenRequests() const
    {
        QStringList seen;
        for (const auto &request : _server->requests()) {
            const QString line = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
            // Status and PROPFIND must match exactly, while everything below /ocs/ is kept, so an
            // unexpected OCS call shows up as a difference. Requests to other paths, such as
            // avatars, are dropped.
            if (line == statusRequest || line == authRequest || line.startsWith(QLatin1String("GET /ocs/"))) {
                seen.append(line);
            }
        }
        return seen;
    }

private Q_SLOTS:
    void init()
    {
        // Some tests write a proxy type to this file, which would otherwise decide how the next
        // test connects. A missing file is fine, as the result is ignored.
        QFile::remove(ConfigFile::configFile());
        NetworkInformation::instance()->setForcedCaptivePortal(false);
        _server = std::make_unique<TestServer>();
        // The server has to listen before makeAccount() asks for its addresses. A failed check in
        // init() keeps the test function from running.
        QVERIFY(_server->start());
        QVERIFY(_server->listenUntrustedTls());
        QVERIFY(_davRoot.isValid());
        _server->serveDirectory(QStringLiteral("/remote.php/webdav"), _davRoot.path());
        // These replies carry a full check to its end, and rows replace single ones later.
        // status.php needs none here, since the server answers it from its own status object.
        _server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), capabilitiesReply(serverCapabilities()));
        _server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/user"), userReply(userName));
    }

    void cleanup()
    {
        // The flag lives in a singleton and would outlast the row that sets it. cleanup() also
        // runs after a failed test, so the flag is dropped in that case too.
        NetworkInformation::instance()->setForcedCaptivePortal(false);
        _account.reset();
        // Runs the event loop once, deferred deletions included, so that what the account left
        // behind is finished while the server still exists.
        QTest::qWait(0);
        _server.reset();
    }

    void outcomes_data()
    {
        // Each row must supply its values in this order and with these types. A bare literal such
        // as "http" is stored as a QString.
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Outcome>("status");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("requests");

        const Setup unchanged{[](TestServer &, VXS::Test::TestCredentials &) { }};
        const QStringList allRequests{statusRequest, authRequest, capabilitiesRequest, userRequest};
        // Gives six rows, three modes for each scheme. Every mode extends the one before: the
        // server check asks for the status only, the auth check adds the PROPFIND, and the update
        // adds capabilities and user.
        for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
            QTest::addRow("connected-server-%s", qPrintable(scheme))
                << scheme << Mode::ValidateServer << unchanged << Outcome::Connected << QStringList() << QStringList{statusRequest};
            QTest::addRow("connected-auth-%s", qPrintable(scheme))
                << scheme << Mode::ValidateAuth << unchanged << Outcome::Connected << QStringList() << QStringList{statusRequest, authRequest};
            QTest::addRow("connected-update-%s", qPrintable(scheme))
                << scheme << Mode::ValidateAuthAndUpdate << unchanged << Outcome::Connected << QStringList() << allRequests;
        }

        // The credentials are not ready either, yet maintenance is expected: the status answer is
        // judged before the credentials.
        QTest::newRow("maintenance before credentials")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &credentials) {
                   QJsonObject status = server.status();
                   status.insert(QStringLiteral("maintenance"), true);
                   server.setStatus(status);
                   credentials.setReady(false);
               }} << Outcome::MaintenanceMode << QStringList() << QStringList{statusRequest};
        // The status is still requested without ready credentials, and even the mode that checks
        // only the server reports them.
        QTest::newRow("credentials not ready, server mode")
            << "http" << Mode::ValidateServer
            << Setup{[](TestServer &, VXS::Test::TestCredentials &credentials) { credentials.setReady(false); }} << Outcome::CredentialsNotReady
            << QStringList() << QStringList{statusRequest};
        // The 302 must be the final answer, and the error text carries its code. The request list
        // could not show a followed redirect, because seenRequests() drops /elsewhere/status.php.
        QTest::newRow("status redirected")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("GET", QStringLiteral("/status.php"),
                       HttpResponse::make(302).setHeader("Location", server.url(QStringLiteral("/elsewhere/status.php")).toEncoded()));
               }} << Outcome::StatusNotFound
            << QStringList{QStringLiteral("Invalid HTTP status code received for status.php: 302")} << QStringList{statusRequest};
        // Unlike the redirect, a 403 on the status has an outcome of its own and brings no text.
        QTest::newRow("status refused, 403")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("GET", QStringLiteral("/status.php"), HttpResponse::make(403));
               }} << Outcome::ClientUnsupported << QStringList() << QStringList{statusRequest};
        // The TLS handshake fails before any HTTP is sent, hence the empty request list.
        QTest::newRow("untrusted certificate") << "untrusted" << Mode::ValidateAuthAndUpdate << unchanged << Outcome::SslError << QStringList()
                                               << QStringList();
        // The same handshake failure, but the forced portal turns SslError into CaptivePortal.
        // outcomes() still expects the sslErrors signal here, since it goes by the scheme.
        QTest::newRow("untrusted certificate behind a captive portal")
            << "untrusted" << Mode::ValidateAuthAndUpdate
            << Setup{[](TestServer &, VXS::Test::TestCredentials &) { NetworkInformation::instance()->setForcedCaptivePortal(true); }}
            << Outcome::CaptivePortal << QStringList() << QStringList();

        // Only the 401 on the PROPFIND brings a text; the 401 rows for capabilities and user
        // expect the same status with an empty list.
        QTest::newRow("propfind 401")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("PROPFIND", QStringLiteral("/remote.php/webdav/"), HttpResponse::make(401).setHeader("WWW-Authenticate", "Bearer"));
               }} << Outcome::CredentialsWrong
            << QStringList{QStringLiteral("The provided credentials are not correct")} << QStringList{statusRequest, authRequest};
        // The message inside the XML body, not the exception name or the HTTP reason, becomes the
        // single error text.
        QTest::newRow("propfind 403 with an error body")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("PROPFIND", QStringLiteral("/remote.php/webdav/"),
                       HttpResponse::make(403, davErrorBody(QStringLiteral("This client is blocked")), "application/xml; charset=utf-8"));
               }} << Outcome::ClientUnsupported
            << QStringList{QStringLiteral("This client is blocked")} << QStringList{statusRequest, authRequest};
        // The body has the same form as in the 403 row, but its message "Down" must not appear
        // among the errors.
        QTest::newRow("propfind 503")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("PROPFIND", QStringLiteral("/remote.php/webdav/"), HttpResponse::make(503, davErrorBody(QStringLiteral("Down"))));
               }} << Outcome::ServiceUnavailable
            << QStringList() << QStringList{statusRequest, authRequest};
        // The server does answer, but with a plain 200 page instead of a 207 multistatus, and that
        // is reported as Timeout without a text.
        QTest::newRow("propfind plain 200")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("PROPFIND", QStringLiteral("/remote.php/webdav/"), HttpResponse::make(200, "<html/>", "text/html"));
               }} << Outcome::Timeout
            << QStringList() << QStringList{statusRequest, authRequest};

        // The verdict comes from the capabilities alone, so the user request is never sent.
        QTest::newRow("empty product version")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), capabilitiesReply(serverCapabilities(QString())));
               }} << Outcome::ServerVersionMismatch
            << tooOldTexts << QStringList{statusRequest, authRequest, capabilitiesRequest};
        // The same two texts as for the refused version, but here as a warning: all four requests
        // run and the status is Connected. The non-empty list keeps this row out of the account
        // checks at the end of outcomes().
        QTest::newRow("no spaces")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), capabilitiesReply(serverCapabilities(QStringLiteral("7.1.0"), false)));
               }} << Outcome::Connected
            << tooOldTexts << allRequests;
        QTest::newRow("capabilities 401")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), HttpResponse::make(401, ocsDocument(997, {}), jsonContentType));
               }} << Outcome::CredentialsWrong
            << QStringList() << QStringList{statusRequest, authRequest, capabilitiesRequest};
        // HTTP reports success and the body is XML where JSON is expected. The 997 in it is the
        // code that the 401 rows use, yet the outcome is Undefined and not CredentialsWrong.
        QTest::newRow("capabilities with XML status 997")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"),
                       HttpResponse::make(200, "<?xml version=\"1.0\"?><ocs><meta><status>failure</status><statuscode>997</statuscode></meta></ocs>",
                           "text/xml; charset=UTF-8"));
               }} << Outcome::Undefined
            << QStringList() << QStringList{statusRequest, authRequest, capabilitiesRequest};
        // "Alice" differs from the account's "alice" only in its first letter, so the ids must be
        // compared with case.
        QTest::newRow("user id in another case")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("GET", QStringLiteral("/ocs/v2.php/cloud/user"), userReply(QStringLiteral("Alice")));
               }} << Outcome::CredentialsWrong
            << QStringList() << allRequests;
        QTest::newRow("user 401")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("GET", QStringLiteral("/ocs/v2.php/cloud/user"), HttpResponse::make(401, ocsDocument(997, {}), jsonContentType));
               }} << Outcome::CredentialsWrong
            << QStringList() << allRequests;
        // An empty id is not treated as a mismatch, in contrast to the row with "Alice".
        QTest::newRow("user with an empty id")
            << "http" << Mode::ValidateAuthAndUpdate << Setup{[](TestServer &server, VXS::Test::TestCredentials &) {
                   server.setReply("GET", QStringLiteral("/ocs/v2.php/cloud/user"), userReply(QString()));
               }} << Outcome::Connected
            << QStringList() << allRequests;
    }

    void outcomes()
    {
        QFETCH(QString, scheme);
        QFETCH(Mode, mode);
        QFETCH(Setup, setup);
        QFETCH(Outcome, status);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, requests);

        makeAccount(scheme);
        // Runs after makeAccount(), which creates the credentials it may change, and before the
        // check, which must see the change.
        setup.apply(*_server, *_credentials);
        ConnectionValidator validator(_account.get());
        // Both spies have to exist before checkServer(), or an early signal would be missed.
        QSignalSpy result(&validator, &ConnectionValidator::connectionResult);
        QSignalSpy sslErrors(&validator, &ConnectionValidator::sslErrors);
        validator.checkServer(mode);
        // wait() returns at the first result, so the 60 s are only an upper limit. It counts only
        // signals that arrive while it waits, so the result must not come from within
        // checkServer() here.
        QVERIFY(result.wait(waitMsConnectionValidator));
        QCOMPARE(result.first().at(0).value<Outcome>(), status);
        QCOMPARE(result.first().at(1).toStringList(), errors);
        QCOMPARE(seenRequests(), requests);
        // TLS errors reach the account state before the result.
        QCOMPARE(sslErrors.isEmpty(), scheme != QLatin1String("untrusted"));

        // Leaves time for a second result to arrive; a check must report exactly once.
        QTest::qWait(100);
        QCOMPARE(result.count(), 1);
        // Only a full check without texts is sure to have filled the account. The row with the
        // empty user id gets here too, so the display name must arrive even without an id.
        if (status == Outcome::Connected && mode == Mode::ValidateAuthAndUpdate && errors.isEmpty()) {
            QCOMPARE(_account->davDisplayName(), QStringLiteral("Alice Liddell"));
            QCOMPARE(_account->serverSupportLevel(), Account::ServerSupportLevel::Supported);
        }
    }

    void clearCookiesLeavesOnlyTheStatusCookies_data()
    {
        QTest::addColumn<bool>("clearCookies");
        QTest::addColumn<QStringList>("cookies");
        QTest::newRow("cleared") << true << QStringList{QStringLiteral("fresh")};
        // The names stand in sorted order because the test sorts what it finds in the jar.
        QTest::newRow("kept") << false << QStringList{QStringLiteral("fresh"), QStringLiteral("old")};
    }

    void clearCookiesLeavesOnlyTheStatusCookies()
    {
        QFETCH(bool, clearCookies);
        QFETCH(QStringList, cookies);
        makeAccount(QStringLiteral("http"));
        const QUrl url = _account->url();
        // The cookie has no domain or path of its own; the jar takes them from the URL, so the
        // lookup with the same URL finds it again.
        _account->accessManager()->cookieJar()->setCookiesFromUrl({QNetworkCookie("old", "1")}, url);
        // The new cookie comes with the very answer being checked. Clearing the jar after that
        // answer would remove "fresh" as well, so the row "cleared" also fixes when the clearing
        // happens.
        _server->setReply("GET", QStringLiteral("/status.php"),
            HttpResponse::make(200, QJsonDocument(_server->status()).toJson(QJsonDocument::Compact), jsonContentType).setHeader("Set-Cookie", "fresh=2; Path=/"));

        ConnectionValidator validator(_account.get());
        validator.setClearCookies(clearCookies);
        QSignalSpy result(&validator, &ConnectionValidator::connectionResult);
        validator.checkServer(Mode::ValidateServer);
        QVERIFY(result.wait(waitMsConnectionValidator));
        QCOMPARE(result.first().at(0).value<Outcome>(), Outcome::Connected);
        QStringList names;
        for (const auto &cookie : _account->accessManager()->cookieJar()->cookiesForUrl(url)) {
            names.append(QString::fromLatin1(cookie.name()));
        }
        names.sort();
        QCOMPARE(names, cookies);
    }

    void requestTimeouts()
    {
        makeAccount(QStringLiteral("http"));
        ConnectionValidator validator(_account.get());
        QList<qint64> timeouts;
        // Replaces the served directory for this path. It has to return a usable 207, because the
        // check would otherwise end here and never ask for the capabilities.
        _server->setHandler("PROPFIND", QStringLiteral("/remote.php/webdav/"), [&](const VXS::Test::RecordedRequest &) {
            // The job is looked up while its request is being answered, when it is still a child
            // of the validator.
            timeouts.append(validator.findChild<PropfindJob *>()->timeoutSec().count());
            return HttpResponse::make(207,
                "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/remote.php/webdav/</d:href>"
                "<d:propstat><d:prop><d:getlastmodified>Mon, 14 Dec 2026 10:00:00 GMT</d:getlastmodified></d:prop>"
                "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>",
                "application/xml; charset=utf-8");
        });
        _server->setHandler("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), [&](const VXS::Test::RecordedRequest &) {
            timeouts.append(validator.findChild<JsonApiJob *>()->timeoutSec().count());
            return capabilitiesReply(serverCapabilities());
        });
        QSignalSpy result(&validator, &ConnectionValidator::connectionResult);
        validator.checkServer();
        QVERIFY(result.wait(waitMsConnectionValidator));
        QCOMPARE(result.first().at(0).value<Outcome>(), Outcome::Connected);
        // The general time-out is capped per request, at 57 s for the PROPFIND and 20 s for the
        // capabilities. With a general value of 300 s the list is 57, 20; with 5 s it is 5, 5.
        QCOMPARE(timeouts, (QList<qint64>{std::min(AbstractNetworkJob::httpTimeout, 57s).count(), std::min(AbstractNetworkJob::httpTimeout, 20s).count()}));
    }

    void stalledStatusTimesOut()
    {
        // The stalled request lasts for the whole time-out; a value above 60 s would even outlast
        // the wait for the result.
        if (AbstractNetworkJob::httpTimeout > 10s) {
            QSKIP("runs in the registration with a short TESSARYN_TIMEOUT");
        }
        makeAccount(QStringLiteral("http"));
        _server->addFault("GET", QStringLiteral("/status.php"), HttpResponse::Fault::Stall);
        ConnectionValidator validator(_account.get());
        QSignalSpy result(&validator, &ConnectionValidator::connectionResult);
        validator.checkServer();
        QVERIFY(result.wait(waitMsConnectionValidator));
        QCOMPARE(result.first().at(0).value<Outcome>(), Outcome::Timeout);
        QCOMPARE(result.first().at(1).toStringList(), QStringList{QStringLiteral("timeout")});
    }

    void asyncUpdatesFollowTheResult()
    {
        makeAccount(QStringLiteral("http"));
        QJsonObject caps = serverCapabilities();
        // Each of the two added capabilities must cause one request after the check: the profile
        // picture the avatar, the app provider the list at its apps_url.
        caps.insert(QStringLiteral("files_sharing"), QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("profile_picture"), true}}}});
        caps.insert(QStringLiteral("files"),
            QJsonObject{{QStringLiteral("app_providers"),
                QJsonArray{QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("version"), QStringLiteral("1.1.0")},
                    {QStringLiteral("apps_url"), QStringLiteral("/app/list")}, {QStringLiteral("open_url"), QStringLiteral("/app/open")}}}}});
        _server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), capabilitiesReply(caps));
        _server->setReply("GET", QStringLiteral("/app/list"), HttpResponse::make(200, R"({"mime-types":[]})", jsonContentType));
        // A 404 is enough, since the test only looks at whether the avatar was requested.
        _server->setReply("GET", QStringLiteral("/remote.php/dav/avatars/alice/128.png"), HttpResponse::make(404));

        auto validator = std::make_unique<ConnectionValidator>(_account.get());
        QSignalSpy result(validator.get(), &ConnectionValidator::connectionResult);
        validator->checkServer();
        QVERIFY(result.wait(waitMsConnectionValidator));
        QCOMPARE(result.first().at(0).value<Outcome>(), Outcome::Connected);
        // Searches the raw requests because seenRequests() filters out both of these paths.
        const auto seen = [this](const QString &path) {
            for (const auto &request : _server->requests()) {
                if (request.path == path) {
                    return true;
                }
            }
            return false;
        };
        // The two requests may reach the server after the result, so the condition is polled until
        // both are there.
        QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("/app/list")) && seen(QStringLiteral("/remote.php/dav/avatars/alice/128.png")), waitMsConnectionValidator);
    }

    void accountGoneDuringTheCheck_data()
    {
        QTest::addColumn<bool>("systemProxy");
        QTest::newRow("during the status request") << false;
        QTest::newRow("before the system proxy answers") << true;
    }

    void accountGoneDuringTheCheck()
    {
        QFETCH(bool, systemProxy);
        if (systemProxy) {
            // Has to be stored before the check starts. init() removes the file again, so the
            // other row does not see it.
            ConfigFile::makeQSettings().setValue(QStringLiteral("Proxy/type"), 0);
        }
        makeAccount(QStringLiteral("http"));
        ConnectionValidator validator(_account.get());
        QSignalSpy result(&validator, &ConnectionValidator::connectionResult);
        VXS::Test::LogCapture log;
        if (systemProxy) {
            validator.checkServer();
            // Deleted before the event loop runs again, so an answer to the proxy lookup that
            // arrives later finds no account.
            _account.reset();
        } else {
            _server->setHandler("GET", QStringLiteral("/status.php"), [this](const VXS::Test::RecordedRequest &) {
                // The account goes while its own status request is being answered, and the reply
                // is still sent afterwards. The validator must cope with both.
                _account.reset();
                return HttpResponse::make(200, QJsonDocument(_server->status()).toJson(QJsonDocument::Compact), jsonContentType);
            });
            validator.checkServer();
        }
        QVERIFY(result.wait(waitMsConnectionValidator));
        QTest::qWait(100);
        QCOMPARE(result.count(), 1);
        // The same status as for a validator that never had an account; here the logged warning
        // tells the two cases apart.
        QCOMPARE(result.first().at(0).value<Outcome>(), Outcome::NotConfigured);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Bailing out, Account had been deleted")));
    }

    void proxyOfTheAccount_data()
    {
        QTest::addColumn<int>("proxyType");
        QTest::addColumn<QNetworkProxy::ProxyType>("accountProxyType");
        QTest::addColumn<QString>("logLine");
        // The system has no proxy for a loopback address.
        QTest::newRow("system proxy looked up") << 0 << QNetworkProxy::NoProxy << QStringLiteral("No system proxy set by OS");
        // The empty log line means that no message is checked for this row.
        QTest::newRow("application proxy") << 2 << QNetworkProxy::DefaultProxy << QString();
    }

    void proxyOfTheAccount()
    {
        QFETCH(int, proxyType);
        QFETCH(QNetworkProxy::ProxyType, accountProxyType);
        QFETCH(QString, logLine);
        ConfigFile::makeQSettings().setValue(QStringLiteral("Proxy/type"), proxyType);
        makeAccount(QStringLiteral("http"));
        // Planted so that the check has to replace it. Without it, an access manager that was
        // never touched would already report DefaultProxy and the second row would prove nothing.
        _account->accessManager()->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("stale.example"), 8080));
        ConnectionValidator validator(_account.get());
        QSignalSpy result(&validator, &ConnectionValidator::connectionResult);
        VXS::Test::LogCapture log;
        validator.checkServer(Mode::ValidateAuth);
        QVERIFY(result.wait(waitMsConnectionValidator));
        QCOMPARE(result.first().at(0).value<Outcome>(), Outcome::Connected);
        QCOMPARE(_account->accessManager()->proxy().type(), accountProxyType);
        // An empty host shows that stale.example is gone and not merely that the type has changed.
        QVERIFY(_account->accessManager()->proxy().hostName().isEmpty());
        if (!logLine.isEmpty()) {
            QVERIFY2(log.contains(QtInfoMsg, logLine), qPrintable(log.dump()));
        }
    }

    void withoutAccount()
    {
        ConnectionValidator validator(nullptr);
        QSignalSpy result(&validator, &ConnectionValidator::connectionResult);
        validator.checkServer(Mode::ValidateServer);
        // Without an account the result is emitted inside checkServer(), so it is counted
        // directly; wait() would look for a further signal and run out.
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.first().at(0).value<Outcome>(), Outcome::NotConfigured);
        QCOMPARE(result.first().at(1).toStringList(), QStringList{QStringLiteral("No Tessaryn account configured")});

        // The watchdog only logs, every 30 s, until the validator goes.
        auto *watchdog = validator.findChild<QTimer *>();
        QVERIFY(watchdog);
        QCOMPARE(watchdog->interval(), 30000);
        QVERIFY(watchdog->isActive() && !watchdog->isSingleShot());
        VXS::Test::LogCapture log;
        // Fires the timer by hand instead of waiting 30 s. The direct connection runs its slots
        // within this call, so the log can be checked on the next line.
        QVERIFY(QMetaObject::invokeMethod(watchdog, "timeout", Qt::DirectConnection));
        QVERIFY2(log.contains(QtInfoMsg, QStringLiteral("ConnectionValidator \"\" still running after duration(")), qPrintable(log.dump()));
        // The watchdog must not end the check or report a second result.
        QCOMPARE(result.count(), 1);
    }
};

VX_TEST_MAIN(TestConnectionValidator)
#include "testconnectionvalidator.moc"
