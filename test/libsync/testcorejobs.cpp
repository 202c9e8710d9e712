// The core job factories against the loopback server: the job that finishes
// once, the server status check and the user info request.

#include "libsync/abstractcorejob.h"
#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/cookiejar.h"
#include "libsync/networkjobs/checkserverjobfactory.h"
#include "libsync/networkjobs/fetchuserinfojobfactory.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QJsonDocument>
#include <QtNetwork/QHstsPolicy>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpServer>

#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;


namespace {

// Thirty seconds is only an upper bound. The spy stops waiting as soon as the signal arrives, so
// just a job that never finishes costs the full time.
constexpr int waitMsCoreJobs = 30000;
const QByteArray jsonType = "application/json; charset=utf-8";

/** Sends a GET of the URL and hands the job outcomes the test chooses. */
class PlainFactory : public AbstractCoreJobFactory
{
public:
    using AbstractCoreJobFactory::AbstractCoreJobFactory;

    // The tests call this on a temporary factory that is gone at the end of the statement, so the
    // job and its reply have to live on without it. The job takes over the reply, which
    // deletingTheJobDeletesItsReply() checks.
    CoreJob *startJob(const QUrl &url, QObject *parent) override { return new CoreJob(nam()->get(QNetworkRequest(url)), parent); }

    // These two forwards let a test settle a job at a moment of its own choosing, without waiting
    // for the server to answer.
    static void succeed(CoreJob *job, const QVariant &value) { setJobResult(job, value); }
    static void fail(CoreJob *job, const QString &error) { setJobError(job, error); }
};

/** Waits for the job's first `finished`; false when it does not come. */
bool waitForFinished(CoreJob *job)
{
    // The spy is attached after the job was started, so a `finished` emitted inside startJob()
    // would be missed. This works because network replies are reported from the event loop, which
    // first runs again in wait().
    QSignalSpy finished(job, &CoreJob::finished);
    return finished.wait(waitMsCoreJobs);
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Wraps the user's fields in the envelope the user info request expects. An id of alice becomes
// {"ocs":{"data":{"id":"alice"},"meta":{"status":"ok"}}}.
QByteArray userDocument(const QJsonObject &data)
{
    return json({{QStringLiteral("ocs"), QJsonObject{{QStringLiteral("meta"), QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}},
                                             {QStringLiteral("data"), data}}}});
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every run has
// a fresh server with no planted replies and an empty request list. That is why the tests can
// demand exactly one recorded request. Each test plants a reply, starts one job through a factory,
// waits for it, and then compares the job's outcome with what the server saw.
class TestCoreJobs : public QObject
{
    Q_OBJECT

    std::unique_ptr<VXS::Test::TestServer> _server;
    // Stays owned by the fixture and serves the plain and the user info jobs. The status check
    // takes ownership of its manager, so it must never be given this one; it would then be deleted
    // twice.
    std::unique_ptr<AccessManager> _nam;

    // Both URLs lead to the same server, so a reply planted once is found over either scheme.
    QUrl serverUrl(bool tls, const QString &path) const { return tls ? _server->tlsUrl(path) : _server->url(path); }

    /** A manager for one job, trusting the server's authority; the status check takes it as the job's child. */
    AccessManager *trustingManager() const
    {
        auto *nam = new AccessManager;
        // Without this the TLS rows would fail in the handshake and report status 0, as the "not
        // approved" row of statusCheckFromAccount() does.
        nam->setCustomTrustedCaCertificates({_server->authority()});
        return nam;
    }

    // Turns one case into two rows: "503" gives "503-http" and "503-https". The tls value is
    // streamed here first, so the calling data function has to declare "tls" as its first column
    // and `fill` adds only the remaining ones, in column order. `fill` runs twice and therefore
    // must not move from what it captures.
    static void addSchemeRows(const char *name, std::function<void(QTestData &)> &&fill)
    {
        for (const bool tls : {false, true}) {
            QTestData &row = QTest::addRow("%s-%s", name, tls ? "https" : "http") << tls;
            fill(row);
        }
    }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<VXS::Test::TestServer>();
        // When this check fails, Qt Test does not run the test function, so the tests can use both
        // members without checking them.
        QVERIFY(_server->start());
        _nam = std::make_unique<AccessManager>();
        _nam->setCustomTrustedCaCertificates({_server->authority()});
    }

    // The order matters: the manager goes first, then one turn of the event loop handles what is
    // still queued, such as deferred deletes, while the server still exists. Only then is the
    // server taken down.
    void cleanup()
    {
        _nam.reset();
        QTest::qWait(0);
        _server.reset();
    }

    // Covers the four orders of two outcomes. The text in failedCondition depends on the first
    // outcome alone: a stored result trips the check on _result, a stored error the one on
    // _errorMessage, whatever comes second.
    void coreJobKeepsItsFirstOutcome_data()
    {
        QTest::addColumn<bool>("firstIsResult");
        QTest::addColumn<bool>("secondIsResult");
        QTest::addColumn<QString>("failedCondition");
        QTest::newRow("result then result") << true << true << QStringLiteral("_result.isNull()");
        QTest::newRow("result then error") << true << false << QStringLiteral("_result.isNull()");
        QTest::newRow("error then result") << false << true << QStringLiteral("_errorMessage.isEmpty()");
        QTest::newRow("error then error") << false << false << QStringLiteral("_errorMessage.isEmpty()");
    }

    void coreJobKeepsItsFirstOutcome()
    {
        QFETCH(bool, firstIsResult);
        QFETCH(bool, secondIsResult);
        QFETCH(QString, failedCondition);

        QObject owner;
        CoreJob *job = PlainFactory(_nam.get()).startJob(_server->url(QStringLiteral("/status.php")), &owner);
        QCOMPARE(job->parent(), &owner);
        QSignalSpy finished(job, &CoreJob::finished);
        // The number marks which call an outcome came from. The first call uses 1 and the second
        // 2, so an overwritten value would show up as 2 or "error 2".
        const auto setOutcome = [job](bool isResult, int n) {
            if (isResult) {
                PlainFactory::succeed(job, n);
            } else {
                PlainFactory::fail(job, QStringLiteral("error %1").arg(n));
            }
        };

        setOutcome(firstIsResult, 1);
        // No event loop has run since the outcome was set, so the signal must have been emitted
        // directly from within the call.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(job->success(), firstIsResult);
        // The side that was not set stays empty: after a result the message is an empty string,
        // after an error the result is an invalid QVariant.
        QCOMPARE(job->result(), firstIsResult ? QVariant(1) : QVariant());
        QCOMPARE(job->errorMessage(), firstIsResult ? QString() : QStringLiteral("error 1"));

        // Capturing starts only now, so the messages counted below all stem from the second
        // outcome.
        VXS::Test::LogCapture log;
        setOutcome(secondIsResult, 2);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(job->success(), firstIsResult);
        QCOMPARE(job->result(), firstIsResult ? QVariant(1) : QVariant());
        QCOMPARE(job->errorMessage(), firstIsResult ? QString() : QStringLiteral("error 1"));
        QVERIFY2(log.contains(QtCriticalMsg, QStringLiteral("ASSERT: \"%1\" in file ").arg(failedCondition)), qPrintable(log.dump()));
        QVERIFY2(log.contains(QtCriticalMsg, QStringLiteral("ENSURE: \"assertNotFinished()\" in file ")), qPrintable(log.dump()));
        // Just one of the two conditions may fail. After a result the error message is still
        // empty, so its own check passes, and the other way round.
        QCOMPARE(log.count(QStringLiteral("ASSERT: ")), 1);
    }

    void deletingTheJobDeletesItsReply()
    {
        _server->addFault("GET", QStringLiteral("/slow"), HttpResponse::Fault::Stall);
        CoreJob *job = PlainFactory(_nam.get()).startJob(_server->url(QStringLiteral("/slow")), nullptr);
        // QPointer turns null when the reply is destroyed, so it can be tested after the delete
        // without touching freed memory.
        QPointer<QNetworkReply> reply = job->reply();
        QVERIFY(reply);
        QCOMPARE(reply->parent(), job);
        delete job;
        // Nothing has returned to the event loop since the delete, so the reply must have gone
        // together with its parent and not through a deferred delete. It was also still pending,
        // because no events were processed since the start.
        QVERIFY(reply.isNull());
    }

    // An empty error column means that the check is expected to succeed; checksStatus() derives
    // success() from it.
    void checksStatus_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("base");
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("error");

        const auto status = [](const QJsonObject &object) { return HttpResponse::make(200, json(object), jsonType); };
        const QJsonObject installed{{QStringLiteral("installed"), true}, {QStringLiteral("version"), QStringLiteral("10.0.0.0")}};
        // Three different causes share this message: JSON without the "installed" key, a body that
        // is too long, and a body that is not JSON.
        const QString noStatus = QStringLiteral("Did not receive expected reply from server");

        addSchemeRows("installed", [&](QTestData &row) { row << QStringLiteral("/sub") << status(installed) << QString(); });
        // With or without the slash the request goes to /sub/status.php, but the result has to
        // return the URL exactly as it was passed in.
        addSchemeRows("trailing slash kept", [&](QTestData &row) { row << QStringLiteral("/sub/") << status(installed) << QString(); });
        // The key has to be present but need not be true: a server that says it is not installed
        // still passes this check. The next case, which lacks the key, fails.
        addSchemeRows("installed false", [&](QTestData &row) {
            row << QStringLiteral("/sub") << status({{QStringLiteral("installed"), false}}) << QString();
        });
        addSchemeRows("only a version", [&](QTestData &row) {
            row << QStringLiteral("/sub") << status({{QStringLiteral("version"), QStringLiteral("10.0.0.0")}}) << noStatus;
        });
        // The padding alone is 5000 characters, past the 4096 bytes of the row's name. The
        // document is valid and says installed, so only its length can make the check fail.
        addSchemeRows("longer than 4 KiB", [&](QTestData &row) {
            QJsonObject big = installed;
            big.insert(QStringLiteral("padding"), QString(5000, QLatin1Char('x')));
            row << QStringLiteral("/sub") << status(big) << noStatus;
        });
        addSchemeRows("not JSON", [&](QTestData &row) {
            row << QStringLiteral("/sub") << HttpResponse::make(200, "<html>installed</html>", "text/html") << noStatus;
        });
        // An empty body fails even with status 200, and the message then names a code that looks
        // fine by itself.
        addSchemeRows("empty 200", [&](QTestData &row) {
            row << QStringLiteral("/sub") << HttpResponse::make(200) << QStringLiteral("Invalid HTTP status code received for status.php: 200");
        });
        addSchemeRows("301 not followed", [&](QTestData &row) {
            row << QStringLiteral("/sub") << HttpResponse::make(301).setHeader("Location", "/moved/status.php")
                << QStringLiteral("Invalid HTTP status code received for status.php: 301");
        });
        // The body is a valid status document, so this row shows that the HTTP code decides before
        // the content is considered. The changed copy is made once and streamed into both scheme
        // rows.
        HttpResponse unavailable = status(installed);
        unavailable.status = 503;
        addSchemeRows("503", [&](QTestData &row) {
            row << QStringLiteral("/sub") << unavailable << QStringLiteral("Invalid HTTP status code received for status.php: 503");
        });
    }

    void checksStatus()
    {
        QFETCH(bool, tls);
        QFETCH(QString, base);
        QFETCH(HttpResponse, reply);
        QFETCH(QString, error);
        // The reply is planted under /sub for both spellings of the base, so a path with a doubled
        // or missing slash would not find it.
        _server->setReply("GET", QStringLiteral("/sub/status.php"), reply);
        _server->setStatus({{QStringLiteral("installed"), true}}); // a followed redirect would find this
        VXS::Test::LogCapture log;

        const QUrl url = serverUrl(tls, base);
        QObject owner;
        CoreJob *job = CheckServerJobFactory(trustingManager()).startJob(url, &owner);
        QCOMPARE(job->metaObject()->className(), "VXS::CheckServerCoreJob");
        QVERIFY(waitForFinished(job));
        QCOMPARE(job->errorMessage(), error);
        QCOMPARE(job->success(), error.isEmpty());

        const auto sent = _server->requests();
        // One request also means that the 301 was not followed, since a second request would have
        // been recorded.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, QStringLiteral("/sub/status.php"));
        QCOMPARE(sent.first().header("VX-Connection-Validator"), QByteArray("desktop"));
        QCOMPARE(sent.first().tls, tls);

        if (error.isEmpty()) {
            const auto result = job->result().value<CheckServerJobResult>();
            QCOMPARE(result.serverUrl(), url);
            QCOMPARE(result.statusObject(), QJsonDocument::fromJson(reply.bytes).object());
            // Looking up a type by name works only once it is registered, and the name has to
            // carry its namespace.
            QVERIFY(QMetaType::fromName("VXS::CheckServerJobResult").isValid());
        }
        // The body was only peeked at: the caller can still read all of it.
        QCOMPARE(job->reply()->readAll(), reply.bytes);
        // Qt hands out the Location value as the server sent it, so a relative target stays
        // relative here.
        if (reply.status == 301) {
            QCOMPARE(job->reply()->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl(), QUrl(QStringLiteral("/moved/status.php")));
        }
        // addSchemeRows() appended the scheme, so the tag is "not JSON-http" or "not JSON-https"
        // and only its beginning can be compared.
        if (QByteArray(QTest::currentDataTag()).startsWith("not JSON")) {
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("status.php from server is not valid JSON!")));
        }
    }

    void statusCheckUpgradedToHttpsIsARedirect()
    {
        // A known HSTS host makes the network layer send the check as https, to
        // the same port: here the server's TLS port, named in a plain URL.
        auto *nam = new AccessManager;
        // QNetworkAccessManager leaves HSTS off by default, and then the host added below would
        // have no effect.
        nam->setStrictTransportSecurityEnabled(true);
        // The policy is kept only for names, not for addresses.
        nam->addStrictTransportSecurityHosts({QHstsPolicy(QDateTime::currentDateTimeUtc().addDays(1), {}, QStringLiteral("localhost"))});
        QUrl url = _server->url(QStringLiteral("/"));
        url.setHost(QStringLiteral("localhost"));
        url.setPort(_server->tlsPort());
        VXS::Test::LogCapture log;
        QObject owner;
        CoreJob *job = CheckServerJobFactory(nam).startJob(url, &owner);
        // The spy is kept instead of calling waitForFinished(), because the number of signals is
        // checked again after the job has finished.
        QSignalSpy finished(job, &CoreJob::finished);
        QVERIFY(finished.wait(waitMsCoreJobs));
        QCOMPARE(job->reply()->url().scheme(), QStringLiteral("https"));
        // This manager was not given the server's authority, yet the job has to report the changed
        // URL and not a TLS failure.
        QCOMPARE(job->errorMessage(), QStringLiteral("Redirect from server"));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("We got a redirect from ")));
        // Leaves time for later signals of the same reply to arrive. If one of them set a second
        // outcome, the job's own check would log an ASSERT line, as in
        // coreJobKeepsItsFirstOutcome().
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!log.contains(QStringLiteral("ASSERT: ")));
    }

    void statusCheckOfAServerNotThere()
    {
        // Listening without a port lets the system choose a free one. Closing the socket again
        // leaves a port number at which nothing answers.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
        closed.close();
        QObject owner;
        CoreJob *job = CheckServerJobFactory(new AccessManager).startJob(url, &owner);
        QVERIFY(waitForFinished(job));
        QVERIFY(!job->success());
        // Without an HTTP response there is no status code, and the message shows 0.
        QCOMPARE(job->errorMessage(), QStringLiteral("Invalid HTTP status code received for status.php: 0"));
    }

    // There is no row for clearing cookies without approval: that connection ends before a request
    // is sent, so no cookie could be observed.
    void statusCheckFromAccount_data()
    {
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("clearCookies");
        QTest::newRow("approved, cookies") << true << false;
        QTest::newRow("approved, cleared cookies") << true << true;
        QTest::newRow("not approved") << false << false;
    }

    void statusCheckFromAccount()
    {
        QFETCH(bool, approved);
        QFETCH(bool, clearCookies);
        Account account(QUuid::createUuid(), QStringLiteral("alice"), _server->tlsUrl(QStringLiteral("/")));
        account.setCredentials(new VXS::Test::TestCredentials(&account));
        if (approved) {
            account.setApprovedCerts({_server->authority()});
        }
        CookieJar *accountJar = account.accessManager()->tessarynCookieJar();
        QVERIFY(accountJar->setCookiesFromUrl({QNetworkCookie("session", "s1")}, account.url()));
        // The reply sets a cookie of its own. If the job shared the account's jar, "fresh" would
        // turn up there next to "session".
        _server->setReply("GET", QStringLiteral("/status.php"),
            HttpResponse::make(200, json(_server->status()), jsonType).setHeader("Set-Cookie", "fresh=f1; Path=/"));

        // Declared after the account and so destroyed before it: a failed check that returns early
        // still takes the job down while the account exists.
        QObject owner;
        CoreJob *job = CheckServerJobFactory::createFromAccount(&account, clearCookies).startJob(account.url(), &owner);
        // Searches only the direct children, so a manager that is found here belongs to the job
        // itself.
        QPointer<QNetworkAccessManager> jobNam = job->findChild<QNetworkAccessManager *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(jobNam);
        QVERIFY(jobNam != account.accessManager());
        QVERIFY(waitForFinished(job));

        // Without an approved authority the TLS handshake fails, so no HTTP request reaches the
        // server and the code stays 0.
        if (!approved) {
            QCOMPARE(job->errorMessage(), QStringLiteral("Invalid HTTP status code received for status.php: 0"));
            QVERIFY(_server->requests().isEmpty());
        } else {
            QVERIFY2(job->success(), qPrintable(job->errorMessage()));
            QCOMPARE(_server->requests().size(), 1);
            QCOMPARE(_server->requests().first().path, QStringLiteral("/status.php"));
            // The job's manager starts out with the account's cookies unless it was told to clear
            // them; in that case the header is missing and reads as empty.
            QCOMPARE(_server->requests().first().header("Cookie"), clearCookies ? QByteArray() : QByteArray("session=s1"));
        }
        const auto accountCookies = accountJar->cookiesForUrl(account.url());
        QCOMPARE(accountCookies.size(), 1);
        QCOMPARE(accountCookies.first().name(), QByteArray("session"));

        // The job's manager goes with the job, at once and not later from the event loop.
        delete job;
        QVERIFY(jobNam.isNull());
    }

    void fetchesUserInfo_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("displayName");

        // The display name holds a character outside ASCII, so a body decoded with the wrong
        // encoding would not compare equal.
        const QByteArray alice = userDocument({{QStringLiteral("id"), QStringLiteral("alice")}, {QStringLiteral("display-name"), QStringLiteral("Alice Ä")}});
        addSchemeRows("user", [&](QTestData &row) {
            row << HttpResponse::make(200, alice, jsonType) << true << QStringLiteral("alice") << QStringLiteral("Alice Ä");
        });
        // Missing fields are no error: without "data" the job succeeds with two empty names, and
        // without "id" only the user name is empty.
        addSchemeRows("empty ocs", [&](QTestData &row) {
            row << HttpResponse::make(200, json({{QStringLiteral("ocs"), QJsonObject()}}), jsonType) << true << QString() << QString();
        });
        addSchemeRows("no id", [&](QTestData &row) {
            row << HttpResponse::make(200, userDocument({{QStringLiteral("display-name"), QStringLiteral("Bob")}}), jsonType) << true
                << QString() << QStringLiteral("Bob");
        });
        // Carries the full user document, so the failure can only come from the status code.
        addSchemeRows("401", [&](QTestData &row) { row << HttpResponse::make(401, alice, jsonType) << false << QString() << QString(); });
        addSchemeRows("not JSON", [&](QTestData &row) {
            row << HttpResponse::make(200, "<ocs><data/></ocs>", "text/xml") << false << QString() << QString();
        });
    }

    void fetchesUserInfo()
    {
        QFETCH(bool, tls);
        QFETCH(HttpResponse, reply);
        QFETCH(bool, success);
        QFETCH(QString, userName);
        QFETCH(QString, displayName);
        // Planted by path alone; the format=json query is recorded apart from it and checked
        // below.
        _server->setReply("GET", QStringLiteral("/sub/ocs/v2.php/cloud/user"), reply);

        QObject owner;
        CoreJob *job = FetchUserInfoJobFactory::fromOAuth2Credentials(_nam.get(), QStringLiteral("t0k3n")).startJob(serverUrl(tls, QStringLiteral("/sub")), &owner);
        QVERIFY(waitForFinished(job));
        QCOMPARE(job->success(), success);

        const auto sent = _server->requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, QStringLiteral("/sub/ocs/v2.php/cloud/user"));
        QCOMPARE(sent.first().query, QStringLiteral("format=json"));
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer t0k3n"));
        QCOMPARE(sent.first().header("OCS-APIREQUEST"), QByteArray("true"));
        QCOMPARE(job->reply()->request().attribute(QNetworkRequest::User), QVariant(true));
        // Manual keeps Qt from adding credentials out of its cache, so the request carries just
        // the bearer token set for it.
        QCOMPARE(job->reply()->request().attribute(QNetworkRequest::AuthenticationReuseAttribute), QVariant(QNetworkRequest::Manual));

        if (success) {
            const auto result = job->result().value<FetchUserInfoResult>();
            QCOMPARE(result.userName(), userName);
            QCOMPARE(result.displayName(), displayName);
            QVERIFY(QMetaType::fromName("VXS::FetchUserInfoResult").isValid());
        } else if (reply.status == 401) {
            QCOMPARE(job->errorMessage(), QStringLiteral("Failed to retrieve user info"));
        } else {
            // The expected text comes from running Qt's parser over the same bytes, so the test
            // does not depend on the wording Qt uses.
            QJsonParseError parseError{};
            QJsonDocument::fromJson(reply.bytes, &parseError);
            QCOMPARE(job->errorMessage(), parseError.errorString());
        }
        // The access manager stays the caller's.
        delete job;
        QCOMPARE(_nam->parent(), nullptr);
    }
};

// The Q_OBJECT class is defined in a source file, so moc's output is included below, where the
// class is complete.
VX_TEST_MAIN(TestCoreJobs)
#include "testcorejobs.moc"
