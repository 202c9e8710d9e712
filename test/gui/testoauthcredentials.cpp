// The OAuth credentials of an account against the loopback server's OpenID
// Connect provider and a real Secret Service: the restored account's store read
// and refresh, the retry table of failed refreshes, rejected requests, log-outs
// that overtake running work, and the browser sign-in without a page.

#include "gui/accounts/accountstate.h"
#include "gui/creds/credentials.h"
#include "gui/signin/requestauthenticationcontroller.h"

#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/creds/credentialjob.h"
#include "libsync/creds/credentialmanager.h"
#include "libsync/theme.h"

#include "server/ocsendpoints.h"
#include "server/testserver.h"
#include "support/browserstandin.h"
#include "support/logcapture.h"
#include "support/networkfixture.h"
#include "support/recordingprompt.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace VXS;
using namespace std::chrono_literals;
using VXS::Test::HttpResponse;
using VXS::Test::LogCapture;
using VXS::Test::OpenIdProvider;
using VXS::Test::RecordedRequest;
using VXS::Test::RecordingPrompt;

namespace {

// Upper limit in milliseconds for a wait on something that must happen. Such a wait returns as
// soon as its condition holds, so a large value costs time only when a test fails. The short fixed
// qWait() calls are different: they give something unwanted the time to show up.
constexpr int waitMsOAuthCredentials = 30000;
// The refresh token's key in the credential store. Tests seed it with refresh-0 and read it back
// after a refresh or a log-out. Its http/ prefix matters, because clearing the credentials takes
// the other http/ entries with it and leaves keep/this alone.
const QString tokenKey = QStringLiteral("http/oauthtoken");

/** How the server answers every refresh in a row of the retry table. */
enum class RefreshAnswer { InvalidGrant, NotFound, ServerError, Dropped, ErrorBody, NoAccessToken, ConnectionRefused };

/** Waits for a write or delete of the store. */
bool waitFor(QKeychain::Job *job)
{
    // A missing job counts as a failure, so the caller's QVERIFY stops the test instead of a null
    // pointer being watched.
    if (!job) {
        return false;
    }
    // The spy sees only signals emitted after this line, so the job must finish later, from the
    // event loop. The result says that the job finished in time; whether it ended with an error is
    // not looked at.
    QSignalSpy finished(job, &QKeychain::Job::finished);
    return finished.wait(waitMsOAuthCredentials);
}

// Callers compare the result through toString(). An invalid QVariant gives a null QString, which
// Qt treats as equal to an empty one, so a removed entry can be compared with QString().
QVariant readStored(Account &account, const QString &key = tokenKey)
{
    return Test::readStoredCredential(account, key);
}

/** A port on which nothing listens. */
quint16 closedPort()
{
    // Without a port argument the system picks a free one. The probe closes when it goes out of
    // scope, so a later connection to that port is refused as long as no other process has taken
    // it meanwhile.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

// Lets the enum travel through QVariant, which addColumn() and QFETCH need. The macro specialises
// a template of the global namespace, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(RefreshAnswer)

class TestOAuthCredentials : public QObject
{
    Q_OBJECT

    Test::NetworkFixture _net;
    // Takes the address of the fixture's network access manager, so _net must be declared first.
    // Members are destroyed in reverse order, which also makes the browser go before the manager
    // it points to.
    Test::BrowserStandIn _browser{&_net.nam()};
    QTemporaryDir _davRoot;

    // Returns a reference, so assigning to provider() in init() replaces the state of the server's
    // own provider and not that of a copy.
    OpenIdProvider &provider() { return _net.server().openId(); }

    // A new UUID on each call keeps the accounts of different tests apart, although they share the
    // user name alice, which init() also sets as the server's user. The URL is a parameter so that
    // the refused connection row can point to a dead port.
    std::unique_ptr<Account> makeAccount(const QUrl &url)
    {
        auto account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), url);
        return account;
    }
    std::unique_ptr<Account> makeAccount() { return makeAccount(_net.tlsUrl()); }

    /** Hands the credentials to the account, which then trusts the test authority. */
    Credentials *attach(Account &account, Credentials *credentials)
    {
        // The pointer passed in is returned, so a test can create, attach and keep the credentials
        // in one statement. Tests do not delete it and use it only while the account lives.
        account.setCredentials(credentials);
        account.setApprovedCerts({_net.server().authority()});
        return credentials;
    }

    // Counts exact matches of the path among the requests the server has recorded. The list is
    // kept in a local so that both iterators belong to the same container. A count of zero is how
    // the tests show that no refresh was sent.
    int requestsTo(const QString &path)
    {
        const auto requests = _net.server().requests();
        return static_cast<int>(std::count_if(requests.cbegin(), requests.cend(), [&path](const RecordedRequest &r) { return r.path == path; }));
    }

    /** The next link the client opens in the browser; empty when none comes. */
    QUrl nextLink()
    {
        // The result of the wait can be ignored, because value(0) gives an empty QUrl for an empty
        // list. The link stays in the list, so a test expecting another one must clear the list
        // first, or it gets the old link again at once.
        QTest::qWaitFor([this] { return !_browser.links.isEmpty(); }, waitMsOAuthCredentials);
        return _browser.links.value(0);
    }

private Q_SLOTS:
    // Runs once, before the first test. The file written here stays for the whole run, and later
    // tests recognise a successful download by its body, content.
    void initTestCase()
    {
        VX_START_NETWORK(_net);
        QVERIFY(_davRoot.isValid());
        QFile file(_davRoot.filePath(QStringLiteral("a.txt")));
        // The write must report 7 bytes, the length of content, so a short write already fails
        // here and not in a later download.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("content") == 7);
        file.close();
        _net.server().serveDirectory(QStringLiteral("/remote.php/webdav"), _davRoot.path());
    }

    // Runs before each test and each data row, so that no server answer or token leaks from one to
    // the next. The provider is replaced first and configured afterwards, since the assignment
    // discards the client and the refresh token. The token refresh-0 is the one the tests put into
    // the store or the credentials.
    void init()
    {
        _net.reset();
        _net.server().setBearerRequired(false);
        _net.server().expireAccessToken();
        _browser.links.clear();
        provider() = OpenIdProvider();
        provider().setClient(Theme::instance()->oauthClientId(), Theme::instance()->oauthClientSecret());
        provider().setRefreshToken(QStringLiteral("refresh-0"));
        _net.server().ocs().setUser(QStringLiteral("alice"), QStringLiteral("Alice A."));
    }

    // Credentials are ready only with both an access token and a refresh token. Each of the three
    // incomplete cases must answer false, and none of this needs the network.
    void construction()
    {
        auto account = makeAccount();
        QVERIFY(Credentials(QStringLiteral("a"), QStringLiteral("r"), account.get()).ready());
        QVERIFY(!Credentials(QStringLiteral("a"), QString(), account.get()).ready());
        QVERIFY(!Credentials(QString(), QStringLiteral("r"), account.get()).ready());
        QVERIFY(!Credentials(account.get()).ready());
    }

    // Follows a start with only a refresh token in the store: the token is read, exchanged at the
    // provider and replaced. The provider rotates it, so refresh-0 becomes refresh-1, and the
    // store must hold the new value by the time fetched arrives.
    void restoredAccount()
    {
        auto account = makeAccount();
        QVERIFY(waitFor(account->credentialManager()->set(tokenKey, QStringLiteral("refresh-0"))));
        auto *credentials = attach(*account, new Credentials(account.get()));
        bool queueBlockedAtRefresh = false;
        // Samples the job queue at the moment the token request reaches the server, the only time
        // its blocked state can be seen from here. The lambda refers to locals of this test while
        // its context object outlives them, hence the disconnect below.
        connect(&_net.server(), &Test::TestServer::requestReceived, this, [&](const RecordedRequest &request) {
            if (request.path == OpenIdProvider::tokenPath) {
                queueBlockedAtRefresh = account->jobQueue()->isBlocked();
            }
        });
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        // Turns on the HTTP log and the debug output of the credentials, so that the search for
        // secrets below covers the places where a token would most likely be printed. The rules
        // are global and are reset once fetched has been checked.
        QLoggingCategory::setFilterRules(QStringLiteral("sync.httplogger.info=true\ngui.credentials.debug=true"));
        LogCapture log;
        credentials->fetchFromKeychain();
        // Already true before the event loop has run: the flag records that a fetch was asked for,
        // not that it has brought a result.
        QVERIFY(credentials->wasEverFetched());
        QVERIFY(fetched.wait(waitMsOAuthCredentials));
        disconnect(&_net.server(), &Test::TestServer::requestReceived, this, nullptr);
        QVERIFY(queueBlockedAtRefresh);
        QVERIFY(!account->jobQueue()->isBlocked());
        QVERIFY(credentials->ready());
        QCOMPARE(credentials->accessToken(), provider().accessToken());
        QCOMPARE(provider().refreshToken(), QStringLiteral("refresh-1"));
        QCOMPARE(readStored(*account).toString(), QStringLiteral("refresh-1"));
        QCOMPARE(fetched.count(), 1);
        QLoggingCategory::setFilterRules(QString());
        // Neither the old and new refresh token nor the access token may appear in the captured
        // log. The failure message names the one that does.
        for (const QString &secret : {QStringLiteral("refresh-0"), QStringLiteral("refresh-1"), credentials->accessToken()}) {
            QVERIFY2(!log.dump().contains(secret), qPrintable(secret));
        }

        // Ready now: answered at once, nothing read, nothing refreshed.
        _net.server().clearRequests();
        // The count goes from 1 to 2 before any wait, so the signal is emitted inside the call.
        // The pause that follows gives a wrongly started request time to reach the server.
        credentials->fetchFromKeychain();
        QCOMPARE(fetched.count(), 2);
        QTest::qWait(50);
        QCOMPARE(requestsTo(OpenIdProvider::tokenPath), 0);
        QCOMPARE(requestsTo(QStringLiteral("/status.php")), 0);

        // The account's requests carry the new token.
        _net.server().setBearerRequired(true);
        std::unique_ptr<QNetworkReply> reply(account->sendRawRequest("GET", _net.tlsUrl(QStringLiteral("/remote.php/webdav/a.txt"))));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(waitMsOAuthCredentials));
        QCOMPARE(reply->readAll(), QByteArray("content"));
    }

    // The log-out comes straight after the fetch, before the event loop can deliver the store's
    // answer. That late answer must neither bring the token back nor start a refresh;
    // refreshAccessToken() then returns false, as there is no refresh token left to use.
    void storeReadAfterLogoutChangesNothing()
    {
        auto account = makeAccount();
        QVERIFY(waitFor(account->credentialManager()->set(tokenKey, QStringLiteral("refresh-0"))));
        auto *credentials = attach(*account, new Credentials(account.get()));
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        QSignalSpy started(credentials, &AbstractCredentials::authenticationStarted);
        credentials->fetchFromKeychain();
        credentials->forgetSensitiveData();
        QTest::qWait(500);
        QCOMPARE(fetched.count(), 0);
        QCOMPARE(started.count(), 0);
        QVERIFY(!credentials->ready());
        QVERIFY(!credentials->refreshAccessToken());
        QCOMPARE(requestsTo(OpenIdProvider::tokenPath), 0);
    }

    // A missing entry and an entry with an empty value are told apart by their warnings only. For
    // the caller both end alike: fetched is emitted and the credentials are not ready.
    void storeWithoutUsableToken_data()
    {
        QTest::addColumn<bool>("storeEmptyValue");
        QTest::addColumn<QString>("logged");
        QTest::newRow("nothing stored") << false << "get credentials job is null - most likely the key does not exist in the credentials manager";
        QTest::newRow("empty value") << true << "get credentials data is empty";
    }
    void storeWithoutUsableToken()
    {
        QFETCH(bool, storeEmptyValue);
        QFETCH(QString, logged);
        auto account = makeAccount();
        if (storeEmptyValue) {
            QVERIFY(waitFor(account->credentialManager()->set(tokenKey, QString())));
        }
        auto *credentials = attach(*account, new Credentials(account.get()));
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        LogCapture log;
        credentials->fetchFromKeychain();
        // The signal may already have come during the call. A bare wait() looks for a further
        // emission and would then run into its timeout, so the count is checked first.
        QVERIFY(fetched.count() == 1 || fetched.wait(waitMsOAuthCredentials));
        QVERIFY(!credentials->ready());
        QVERIFY2(log.contains(QtWarningMsg, logged), qPrintable(log.dump()));
        QCOMPARE(requestsTo(OpenIdProvider::tokenPath), 0);
    }

    // Three outcomes are laid down: a rejected grant logs out after the first attempt, other bad
    // answers after the third, and a refused connection not at all. The last row has no log text
    // because its branch returns before the log is searched.
    void refreshFailures_data()
    {
        QTest::addColumn<RefreshAnswer>("answer");
        QTest::addColumn<int>("attemptsToLogout"); // 0: never logs out
        QTest::addColumn<QString>("logged");
        using A = RefreshAnswer;
        const QString tooMany = QStringLiteral("Too many failed refreshes 3 -> log out");
        QTest::newRow("invalid_grant") << A::InvalidGrant << 1 << "Refresh job succeeded but refreshToken is empty -> log out";
        QTest::newRow("404") << A::NotFound << 3 << tooMany;
        QTest::newRow("bodiless 500") << A::ServerError << 3 << tooMany;
        QTest::newRow("dropped connection") << A::Dropped << 3 << tooMany;
        QTest::newRow("error body") << A::ErrorBody << 3 << tooMany;
        QTest::newRow("200 without access_token") << A::NoAccessToken << 3 << tooMany;
        QTest::newRow("connection refused") << A::ConnectionRefused << 0 << QString();
    }
    void refreshFailures()
    {
        QFETCH(RefreshAnswer, answer);
        QFETCH(int, attemptsToLogout);
        QFETCH(QString, logged);
        using T = OpenIdProvider::TokenAnswer;
        // Most rows choose an answer of the provider. The bodiless 500 is set on the server for
        // the token path instead, and a refused connection needs nothing here, since its URL is
        // given a closed port below.
        switch (answer) {
        case RefreshAnswer::InvalidGrant:
            provider().setTokenAnswer(T::InvalidGrant);
            break;
        case RefreshAnswer::NotFound:
            provider().setTokenAnswer(T::NotFound);
            break;
        case RefreshAnswer::ServerError:
            _net.server().setReply("POST", OpenIdProvider::tokenPath, HttpResponse::make(500));
            break;
        case RefreshAnswer::Dropped:
            provider().setTokenAnswer(T::Drop);
            break;
        case RefreshAnswer::ErrorBody:
            provider().setTokenAnswer(T::OtherError);
            break;
        case RefreshAnswer::NoAccessToken:
            provider().setTokenAnswer(T::MissingAccessToken);
            break;
        case RefreshAnswer::ConnectionRefused:
            break;
        }
        QUrl url = _net.tlsUrl();
        if (answer == RefreshAnswer::ConnectionRefused) {
            url.setPort(closedPort());
        }
        auto account = makeAccount(url);
        QVERIFY(waitFor(account->credentialManager()->set(tokenKey, QStringLiteral("refresh-0"))));
        // A second entry below http/, to show that the log-out clears more than the token itself.
        QVERIFY(waitFor(account->credentialManager()->set(QStringLiteral("http/other"), QStringLiteral("x"))));
        auto *credentials = attach(*account, new Credentials(QStringLiteral("stale"), QStringLiteral("refresh-0"), account.get()));
        // A 404 is tried again at once, whatever the wait after other failures.
        const auto retryDelay = answer == RefreshAnswer::NotFound ? std::chrono::milliseconds(1h) : std::chrono::milliseconds(300);
        // With one hour set, the 404 row can finish within the 30 second wait only if its retries
        // skip the delay. The other rows take 300 ms, long enough to measure between attempts and
        // short enough for three of them.
        credentials->setRefreshRetryDelay(retryDelay);
        QSignalSpy started(credentials, &AbstractCredentials::authenticationStarted);
        QSignalSpy failed(credentials, &AbstractCredentials::authenticationFailed);
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        QSignalSpy logout(credentials, &AbstractCredentials::requestLogout);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> startTimes;
        // Records when each attempt starts, in milliseconds since just before the first one. The
        // spacing check at the end works on these values.
        connect(credentials, &AbstractCredentials::authenticationStarted, this, [&] { startTimes.append(clock.elapsed()); });
        LogCapture log;
        QVERIFY(credentials->refreshAccessToken());
        QVERIFY(credentials->refreshAccessToken()); // already running: no second one

        if (attemptsToLogout == 0) {
            // Network trouble: tried again and again, the count never reaching the log-out.
            QTRY_VERIFY_WITH_TIMEOUT(failed.count() >= 4, waitMsOAuthCredentials);
            // Four failures are one more than the three that log out in the other rows. Still no
            // fetched has been emitted and the stored token is untouched, so an offline client
            // keeps its sign-in.
            QCOMPARE(fetched.count(), 0);
            QVERIFY(account->credentialManager()->contains(tokenKey));
            credentials->forgetSensitiveData();
            return;
        }
        QVERIFY(fetched.wait(waitMsOAuthCredentials));
        // Leaves a moment for a surplus attempt or signal, so that the exact counts below are
        // final.
        QTest::qWait(20);
        QCOMPARE(started.count(), attemptsToLogout);
        QCOMPARE(failed.count(), attemptsToLogout);
        QCOMPARE(fetched.count(), 1);
        // The end of the retries is announced by fetched with credentials that are not ready;
        // requestLogout has no part in it.
        QCOMPARE(logout.count(), 0);
        QVERIFY(!credentials->ready());
        QVERIFY(credentials->accessToken().isEmpty());
        QVERIFY(!credentials->refreshAccessToken());
        QVERIFY(!account->credentialManager()->contains(tokenKey));
        QVERIFY(!account->credentialManager()->contains(QStringLiteral("http/other")));
        QVERIFY2(log.contains(QtWarningMsg, logged), qPrintable(log.dump()));
        if (answer != RefreshAnswer::NotFound) {
            // One refresh per retry period: no attempt follows a failure before the wait is over.
            for (int i = 1; i < startTimes.size(); ++i) {
                // Allows a tenth of tolerance for timers that fire early: with 300 ms the gap must
                // be at least 270 ms. The row for invalid_grant has a single start time, so the
                // loop does nothing there.
                QVERIFY2(startTimes.at(i) - startTimes.at(i - 1) >= retryDelay.count() * 9 / 10,
                    qPrintable(QStringLiteral("attempt %1 after %2 ms").arg(i + 1).arg(startTimes.at(i) - startTimes.at(i - 1))));
            }
        }
    }

    // Checks that failures are counted in a row and not over the lifetime of the credentials. Had
    // the first two still counted, the first 500 after the success would be the third failure and
    // log out after 4 answers instead of 6.
    void successResetsTheFailureCount()
    {
        // Two failures, a success, two failures: still signed in; the third failure after that logs out.
        const QList<int> script{500, 500, 200, 500, 500, 500};
        int answered = 0;
        _net.server().setHandler("POST", OpenIdProvider::tokenPath, [&](const RecordedRequest &request) {
            // Moves one step through the script per request. Beyond its end value() falls back to
            // 500, so an unexpected extra refresh is still counted in answered and reads nothing
            // out of range.
            const int status = script.value(answered++, 500);
            return status == 200 ? provider().respond(request, _net.tlsUrl()) : HttpResponse::make(status);
        });
        auto account = makeAccount();
        auto *credentials = attach(*account, new Credentials(QStringLiteral("stale"), QStringLiteral("refresh-0"), account.get()));
        credentials->setRefreshRetryDelay(50ms);
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        QSignalSpy failed(credentials, &AbstractCredentials::authenticationFailed);
        QVERIFY(credentials->refreshAccessToken());
        QVERIFY(fetched.wait(waitMsOAuthCredentials));
        QCOMPARE(answered, 3);
        QCOMPARE(failed.count(), 2);
        QVERIFY(credentials->ready());
        QCOMPARE(credentials->accessToken(), provider().accessToken());

        // Drops the access token but keeps the refresh token, which is what makes a second round
        // possible. Its three requests take the last three entries of the script, so answered goes
        // from 3 to 6 and the failures from 2 to 5.
        credentials->invalidateToken();
        QVERIFY(credentials->refreshAccessToken());
        QVERIFY(fetched.wait(waitMsOAuthCredentials));
        QCOMPARE(answered, 6);
        QCOMPARE(failed.count(), 5);
        QVERIFY(!credentials->ready());
        QVERIFY(!credentials->refreshAccessToken());
    }

    // Four requests go out with a stale token and are all rejected. Each rejection is passed to
    // stillValid(), but the first refresh has to serve them all, or the rotating refresh token
    // would be spent several times.
    void severalRejectedRequestsRefreshOnce()
    {
        _net.server().setBearerRequired(true);
        auto account = makeAccount();
        auto *credentials = attach(*account, new Credentials(QStringLiteral("stale"), QStringLiteral("refresh-0"), account.get()));
        QSignalSpy started(credentials, &AbstractCredentials::authenticationStarted);
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        const QUrl file = _net.tlsUrl(QStringLiteral("/remote.php/webdav/a.txt"));
        // Each reply reaches the credentials when it finishes, as a job hands it over.
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        int stillValid = 0;
        for (int i = 0; i < 4; ++i) {
            QNetworkReply *reply = account->sendRawRequest("GET", file);
            // Counts how often the credentials call themselves still valid. All four calls must
            // say so, since a refresh token is at hand and a rejected access token alone does not
            // end the sign-in.
            connect(reply, &QNetworkReply::finished, this, [&stillValid, credentials, reply] { stillValid += credentials->stillValid(reply) ? 1 : 0; });
            replies.emplace_back(reply);
        }
        for (const auto &reply : replies) {
            QSignalSpy done(reply.get(), &QNetworkReply::finished);
            // While the loop waits for one reply, later ones may finish too. Their signal is then
            // gone before their spy exists, so isFinished() is asked first.
            QVERIFY(reply->isFinished() || done.wait(waitMsOAuthCredentials));
            QCOMPARE(reply->error(), QNetworkReply::AuthenticationRequiredError);
        }
        QCOMPARE(stillValid, 4);
        QVERIFY(fetched.count() == 1 || fetched.wait(waitMsOAuthCredentials));
        QTest::qWait(50);
        QCOMPARE(started.count(), 1);
        QCOMPARE(requestsTo(OpenIdProvider::tokenPath), 1);
        // The rejected requests are not repeated with the new token behind the caller's back: each
        // recorded download still carries the stale one. Only the request sent afterwards gets
        // through.
        for (const auto &request : _net.server().requests()) {
            if (request.path.endsWith(QStringLiteral("a.txt"))) {
                QCOMPARE(request.header("Authorization"), QByteArray("Bearer stale"));
            }
        }

        std::unique_ptr<QNetworkReply> again(account->sendRawRequest("GET", file));
        QSignalSpy done(again.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(waitMsOAuthCredentials));
        QCOMPARE(again->readAll(), QByteArray("content"));
    }

    // The log-out runs inside the emission of authenticationStarted, the earliest point at which
    // other code can react. The call still returns true, but the refresh has to notice the log-out
    // before it sends anything, be it the status or the token request.
    void logoutWhileRefreshStartsSendsNoToken()
    {
        auto account = makeAccount();
        auto *credentials = attach(*account, new Credentials(QStringLiteral("stale"), QStringLiteral("refresh-0"), account.get()));
        connect(credentials, &AbstractCredentials::authenticationStarted, credentials, &Credentials::forgetSensitiveData);
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        QVERIFY(credentials->refreshAccessToken());
        QTest::qWait(300);
        QCOMPARE(requestsTo(OpenIdProvider::tokenPath), 0);
        QCOMPARE(requestsTo(QStringLiteral("/status.php")), 0);
        QCOMPARE(fetched.count(), 0);
        QVERIFY(!credentials->ready());
    }

    // The refresh token decides how much is cleared: with one, only the access token in memory
    // goes; without one, the stored http/ entries go as well.
    void invalidateToken_data()
    {
        QTest::addColumn<bool>("withRefreshToken");
        QTest::newRow("refresh token known: entries kept") << true;
        QTest::newRow("no refresh token: the http entries removed") << false;
    }
    void invalidateToken()
    {
        QFETCH(bool, withRefreshToken);
        auto account = makeAccount();
        QVERIFY(waitFor(account->credentialManager()->set(tokenKey, QStringLiteral("refresh-0"))));
        QVERIFY(waitFor(account->credentialManager()->set(QStringLiteral("http/other"), QStringLiteral("x"))));
        QVERIFY(waitFor(account->credentialManager()->set(QStringLiteral("keep/this"), QStringLiteral("y"))));
        auto *credentials = attach(*account,
            new Credentials(QStringLiteral("access"), withRefreshToken ? QStringLiteral("refresh-0") : QString(), account.get()));
        LogCapture log;
        credentials->invalidateToken();
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Invalidating the credentials")));
        QVERIFY(!credentials->ready());
        QVERIFY(credentials->accessToken().isEmpty());
        // These checks run before the event loop does, so the manager must already answer
        // according to the removal. The reads after the pause then ask the store itself.
        QCOMPARE(account->credentialManager()->contains(tokenKey), withRefreshToken);
        QCOMPARE(account->credentialManager()->contains(QStringLiteral("http/other")), withRefreshToken);
        QVERIFY(account->credentialManager()->contains(QStringLiteral("keep/this")));
        QTest::qWait(100); // the deletes and the cache clearing run on
        QCOMPARE(readStored(*account).toString(), withRefreshToken ? QStringLiteral("refresh-0") : QString());
        QCOMPARE(readStored(*account, QStringLiteral("keep/this")).toString(), QStringLiteral("y"));
        // Still able to refresh with the kept refresh token.
        QCOMPARE(credentials->refreshAccessToken(), withRefreshToken);
        if (withRefreshToken) {
            // Creating the spy after the refresh has started is early enough, because its result
            // needs an answer from the network and so a turn of the event loop.
            QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
            QVERIFY(fetched.wait(waitMsOAuthCredentials));
            QVERIFY(credentials->ready());
        }
    }

    void askFromUserSignsInThroughTheBrowser()
    {
        auto account = makeAccount();
        auto *credentials = attach(*account, new Credentials(account.get()));
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        credentials->askFromUser();
        credentials->askFromUser(); // a prompt is open: no second one
        const QUrl link = nextLink();
        QVERIFY(!link.isEmpty());
        QTest::qWait(200);
        QCOMPARE(_browser.links.size(), 1);
        QCOMPARE(_browser.visit(link)->error(), QNetworkReply::NoError);
        QVERIFY(fetched.count() == 1 || fetched.wait(waitMsOAuthCredentials));
        QVERIFY(credentials->ready());
        QCOMPARE(credentials->accessToken(), provider().accessToken());
        // The store is written asynchronously and may lag behind fetched, so the value is polled.
        QTRY_COMPARE_WITH_TIMEOUT(readStored(*account).toString(), provider().refreshToken(), waitMsOAuthCredentials);
        // One more turn of the event loop lets a deferred deletion go through. The controller must
        // not remain as a child of the credentials once the sign-in is over.
        QTest::qWait(0);
        QVERIFY(!credentials->findChild<RequestAuthenticationController *>());
    }

    // The user logs out while the page is open and then completes it in the browser. That result
    // must not sign the account in again or store a token, and the abandoned prompt must not block
    // the next one.
    void signInResultAfterLogoutIsIgnored()
    {
        auto account = makeAccount();
        auto *credentials = attach(*account, new Credentials(account.get()));
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        credentials->askFromUser();
        const QUrl link = nextLink();
        QVERIFY(!link.isEmpty());
        credentials->forgetSensitiveData();
        _browser.visit(link);
        QTest::qWait(200);
        QCOMPARE(fetched.count(), 0);
        QVERIFY(!credentials->ready());
        QVERIFY(!account->credentialManager()->contains(tokenKey));
        // A new prompt may open.
        _browser.links.clear();
        credentials->askFromUser();
        QVERIFY(!nextLink().isEmpty());
    }

    // Drives the sign-in through the account's state: a denied attempt, a successful one, then a
    // sign-out and a third sign-in on the same objects. The links are cleared before each new
    // signIn(), as nextLink() would otherwise return the previous link.
    void signInAgainAfterAFailureAndAfterSignOut()
    {
        // A server that wants the bearer token of a signed-in user, and nothing stored.
        _net.server().setBearerRequired(true);
        _net.server().ocs().setCapabilities(Test::OcsEndpoints::standardCapabilities());
        provider().setDenyAuthorization(true);
        auto account = makeAccount();
        attach(*account, new Credentials(account.get()));
        AccountState state(account.get());
        const auto waitForState = [&state](AccountState::State wanted) {
            return QTest::qWaitFor([&] { return state.state() == wanted; }, waitMsOAuthCredentials);
        };
        state.checkConnectivity();
        QVERIFY(waitForState(AccountState::AskingCredentials));
        const QUrl denied = nextLink();
        QVERIFY(!denied.isEmpty());
        LogCapture log;
        _browser.visit(denied);
        // The attempt is over: the account waits for the user to sign in, and asks nothing by itself.
        QVERIFY2(waitForState(AccountState::SignedOut), qPrintable(log.dump()));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Sign-in failed: \"Authentication failed.\"")));
        // Time for a second prompt to open by mistake. The single link in the list shows that the
        // account did not ask again.
        QTest::qWait(300);
        QCOMPARE(_browser.links.size(), 1);

        provider().setDenyAuthorization(false);
        _browser.links.clear();
        state.signIn();
        QVERIFY(waitForState(AccountState::AskingCredentials));
        QCOMPARE(_browser.visit(nextLink())->error(), QNetworkReply::NoError);
        QVERIFY(waitForState(AccountState::Connected));
        QCOMPARE(account->credentials()->ready(), true);

        // Signed out and in again in the same process: a new sign-in, and connected again.
        state.signOutByUi();
        // Checked without waiting, so signOutByUi() has to change the state before it returns.
        QCOMPARE(state.state(), AccountState::SignedOut);
        _browser.links.clear();
        state.signIn();
        QVERIFY(waitForState(AccountState::AskingCredentials));
        QCOMPARE(_browser.visit(nextLink())->error(), QNetworkReply::NoError);
        QVERIFY2(waitForState(AccountState::Connected), qPrintable(log.dump()));
        QTRY_COMPARE_WITH_TIMEOUT(readStored(*account).toString(), provider().refreshToken(), waitMsOAuthCredentials);
    }

    // Uses the controller directly, with neither askFromUser() nor an account state around it.
    // Credentials are attached all the same, because attach() also makes the account accept the
    // test server's certificate.
    void failedSignInWithoutPage()
    {
        provider().setDenyAuthorization(true);
        auto account = makeAccount();
        attach(*account, new Credentials(account.get()));
        RequestAuthenticationController controller;
        QSignalSpy failed(&controller, &RequestAuthenticationController::authenticationFailed);
        QSignalSpy succeeded(&controller, &RequestAuthenticationController::authenticationSucceeded);
        RecordingPrompt prompt;
        controller.startAuthentication(account.get());
        const QUrl link = nextLink();
        QVERIFY(!link.isEmpty());
        _browser.visit(link);
        QVERIFY(failed.count() == 1 || failed.wait(waitMsOAuthCredentials));
        // The first argument of the first emission is the message meant for the user.
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Authentication failed."));
        QCOMPARE(succeeded.count(), 0);
        // The user comes back from the browser to the client's window.
        QCOMPARE(prompt.asked().size(), 1);
        QCOMPARE(prompt.asked().first().kind, RecordingPrompt::Kind::MainWindowRaised);
    }
};

// The moc include below is needed because the class with Q_OBJECT is defined in this source file
// and not in a header.
VX_TEST_MAIN(TestOAuthCredentials)
#include "testoauthcredentials.moc"
