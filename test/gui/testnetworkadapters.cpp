// The network adapters against the loopback server: each asks its one
// question and waits for the answer in a nested event loop, while the rest of
// the application (timers, other replies) keeps running.

#include "gui/networkadapters/determineauthtypeadapter.h"
#include "gui/networkadapters/discoverwebfingerserviceadapter.h"
#include "gui/networkadapters/fetchcapabilitiesadapter.h"
#include "gui/networkadapters/userinfoadapter.h"
#include "gui/networkadapters/webfingerlookupadapter.h"

#include "libsync/accessmanager.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/networkfixture.h"
#include "support/testmain.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>

#include <functional>
#include <memory>

using namespace VXS;
using namespace std::chrono_literals;
using VXS::Test::HttpResponse;
using VXS::Test::LogCapture;
using VXS::Test::RecordedRequest;
using VXS::Test::WebFinger;
using Subject = VXS::Test::WebFinger::Subject;
using Variant = VXS::Test::OcsEndpoints::Variant;

namespace {

// The access token init() gives the server. Adapters that take a token send it as a Bearer header,
// and the "invalid token" row of readsUserInfo sends another one to get a 401.
const QString token = QStringLiteral("token-1");
const QString issuer = QStringLiteral("https://idp.example/realms/one");
const QString secondIssuer = QStringLiteral("https://idp.example/realms/two");
// This path and the ones below serve twice: as the keys under which scripted replies and faults
// are set on the server, and as the expected path of the recorded request. Both the issuer
// discovery and the instance lookup use the WebFinger path.
const QString webFingerPath = QStringLiteral("/.well-known/webfinger");
const QString davPath = QStringLiteral("/remote.php/webdav/");
const QString userPath = QStringLiteral("/ocs/v2.php/cloud/user");
// Only the exact issuer relation counts, not one with a trailing "/".
const QByteArray wrongRelation = "{\"links\":[{\"rel\":\"http://openid.net/specs/connect/1.0/issuer/\",\"href\":\"https://x/\"}]}";
const QString capabilitiesPath = QStringLiteral("/ocs/v2.php/cloud/capabilities");

QString queryValue(const RecordedRequest &request, const QString &key)
{
    return QUrlQuery(request.query).queryItemValue(key, QUrl::FullyDecoded);
}

// Keeps the order of the list, so a comparison of the result checks the order of the URLs as well.
QStringList toStrings(const QList<QUrl> &urls)
{
    QStringList strings;
    for (const QUrl &url : urls) {
        strings.append(url.toString());
    }
    return strings;
}

// Runs the adapter's question while a timer of the application deletes the
// access manager, which the adapter must survive without hanging.
template <typename Adapter, typename... Args>
auto resultWithAccessManagerDeleted(std::unique_ptr<AccessManager> &nam, const QUrl &url, Args &&...args)
{
    // The timer can fire only while an event loop runs, so a true value after getResult() shows
    // that the adapter waited in a loop and that the manager was deleted during this wait.
    bool timerRan = false;
    QTimer::singleShot(50ms, nam.get(), [&nam, &timerRan] {
        timerRan = true;
        nam.reset();
    });
    // The address is the adapter's last argument, but this function takes it before the parameter
    // pack, which has to come last to be deduced. With a token in the pack the call becomes
    // Adapter(nam, token, url), without one Adapter(nam, url).
    Adapter adapter(nam.get(), std::forward<Args>(args)..., url);
    auto result = adapter.getResult();
    // QVERIFY returns without a value and so does not fit a function that returns a result. The
    // warning names the cause, and the caller's check that the manager is gone fails in this case,
    // as nothing has reset it yet.
    if (!timerRan) {
        qWarning() << "the adapter returned before the access manager went away";
    }
    return result;
}

} // namespace

// Each test sets up what the loopback server answers, lets one adapter ask its question through
// getResult(), and checks the result, the log and the single request the server recorded. The data
// tables pass enums as int and cast them back in the test. init() puts the server and the access
// manager back to a known state before every test and data row, so a row sets only what differs
// from the defaults.
class TestNetworkAdapters : public QObject
{
    Q_OBJECT

    Test::NetworkFixture _net;
    // Made anew by init(). It is held by pointer so that a test can delete it while an adapter
    // waits, and it is empty after such a test.
    std::unique_ptr<AccessManager> _nam;

    // The address as a user types it: no path.
    QUrl serverUrl() const
    {
        // With the path removed, the adapters have to add their own paths to a bare host. The same
        // text, without a trailing "/", is the "resource" value the issuer discovery is expected
        // to send.
        QUrl url = _net.tlsUrl();
        url.setPath(QString());
        return url;
    }

    Test::TestServer &server() { return _net.server(); }

    // Gives the request of a test that expects exactly one. With none or several it warns with the
    // count and returns an empty request, so the caller's next comparison of method or path fails.
    // An adapter that starts to repeat its request or send an extra one to this server is noticed
    // here.
    RecordedRequest onlyRequest()
    {
        const auto requests = server().requests();
        if (requests.size() != 1) {
            qWarning() << "expected one request, the server got" << requests.size();
            return {};
        }
        return requests.first();
    }

private Q_SLOTS:
    void initTestCase() { VX_START_NETWORK(_net); }

    // Qt Test calls this before each test function and each data row.
    // deletedAccessManagerEndsEveryWait() also calls it directly, so it has to stay repeatable
    // within one test.
    void init()
    {
        _net.reset();
        _nam = std::make_unique<AccessManager>();
        // The loopback server's certificate comes from its own authority, which the system does
        // not know. A new manager needs it before its first request, or the TLS handshake is
        // refused.
        _nam->setCustomTrustedCaCertificates({server().authority()});
        server().setAccessToken(token.toUtf8());
        // The empty challenge and the default endpoints undo what an earlier row set, so the
        // result of a row does not depend on the order of the rows.
        server().setAuthChallenge({});
        server().webFinger() = {};
        server().ocs() = {};
    }

    // A null manager is accepted input: each adapter returns at once with an empty result and no
    // error text. A caller therefore can't tell this case from the error alone and has to look at
    // the value, such as the Unknown type or the invalid capabilities.
    void nullAccessManagerGivesDefaultResults()
    {
        const auto discovered = DiscoverWebFingerServiceAdapter(nullptr, serverUrl()).getResult();
        QVERIFY(discovered.error.isEmpty() && discovered.href.isEmpty());
        const auto authType = DetermineAuthTypeAdapter(nullptr, serverUrl()).getResult();
        QVERIFY(authType.error.isEmpty());
        QCOMPARE(authType.authType, DetermineAuthTypeResult::AuthType::Unknown);
        const auto instances = WebFingerLookupAdapter(nullptr, token, serverUrl()).getResult();
        QVERIFY(instances.error.isEmpty() && instances.urls.isEmpty());
        const auto capabilities = FetchCapabilitiesAdapter(nullptr, token, serverUrl()).getResult();
        QVERIFY(capabilities.error.isEmpty());
        QVERIFY(!capabilities.capabilities.isValid());
        const auto user = UserInfoAdapter(nullptr, token, serverUrl()).getResult();
        QVERIFY(user.userId.isEmpty() && user.displayName.isEmpty() && user.error.isEmpty());
        // Checked once at the end for all five adapters: none of them reached the server by
        // another way.
        QVERIFY(server().requests().isEmpty());
    }

    void discoversTheWebFingerIssuer_data()
    {
        QTest::addColumn<QStringList>("issuers");
        QTest::addColumn<int>("subject");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("scriptedBody"); // set: answers in place of the endpoint
        QTest::addColumn<QString>("href"); // empty: the request fails
        QTest::addColumn<QString>("loggedDetails");

        const QByteArray json = "application/json";
        // The column is an int, which QFETCH reads without the enum being registered as a meta
        // type. The test casts it back.
        const auto s = [](Subject subject) { return static_cast<int>(subject); };
        QTest::newRow("issuer") << QStringList{issuer} << s(Subject::Resource) << json << QByteArray() << issuer << QString();
        // Together with the next row this fixes how the type is compared: letter case and
        // parameters such as the charset do not matter, but the type itself has to be
        // application/json.
        QTest::newRow("upper-case type with charset") << QStringList{issuer} << s(Subject::Resource) << QByteArray("APPLICATION/JSON; charset=utf-8")
                                                      << QByteArray() << issuer << QString();
        QTest::newRow("resource descriptor type refused") << QStringList{issuer} << s(Subject::Resource) << QByteArray("application/jrd+json")
                                                          << QByteArray() << QString()
                                                          << QStringLiteral("server sent invalid content type: application/jrd+json");
        // A reply that names no subject is accepted. Only a subject that is present and differs
        // from the address asked for is refused, as the next row shows.
        QTest::newRow("no subject") << QStringList{issuer} << s(Subject::None) << json << QByteArray() << issuer << QString();
        QTest::newRow("other subject") << QStringList{issuer} << s(Subject::Other) << json << QByteArray() << QString()
                                       << QStringLiteral("reply sent for different subject (server): https://other.example/");
        QTest::newRow("first of two links") << QStringList{issuer, secondIssuer} << s(Subject::Resource) << json << QByteArray() << issuer << QString();
        QTest::newRow("not found") << QStringList() << s(Subject::Resource) << json << QByteArray() << QString() << QStringLiteral("Not Found");
        // In the rows with a scripted body the issuers and the subject have no effect, as the
        // scripted reply answers instead of the endpoint. The content type still applies to it.
        QTest::newRow("not JSON") << QStringList() << 0 << json << QByteArray("<html>") << QString()
                                  << QStringLiteral("could not parse JSON response from server.");
        QTest::newRow("no issuer relation") << QStringList() << 0 << json
                                            << wrongRelation
                                            << QString() << QStringLiteral("could not find suitable relation in WebFinger response");
    }

    void discoversTheWebFingerIssuer()
    {
        QFETCH(QStringList, issuers);
        QFETCH(int, subject);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, scriptedBody);
        QFETCH(QString, href);
        QFETCH(QString, loggedDetails);
        server().webFinger().setDiscovery({issuers, static_cast<Subject>(subject), contentType});
        if (!scriptedBody.isEmpty()) {
            server().setReply("GET", webFingerPath, HttpResponse::make(200, scriptedBody, contentType));
        }

        // The capture has to exist before the adapter runs, since the messages to check are
        // written during getResult().
        LogCapture log;
        const auto result = DiscoverWebFingerServiceAdapter(_nam.get(), serverUrl()).getResult();

        QCOMPARE(result.href, href);
        // Every failure gives the same error text, whatever its cause. The cause appears only in
        // the warning log, which is why the failing rows carry the expected details as well.
        QCOMPARE(result.error, href.isEmpty() ? QStringLiteral("Invalid reply received from server.") : QString());
        if (!loggedDetails.isEmpty()) {
            QVERIFY2(log.contains(QtWarningMsg, loggedDetails), qPrintable(log.dump()));
        }
        const RecordedRequest request = onlyRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, webFingerPath);
        QCOMPARE(queryValue(request, QStringLiteral("resource")), serverUrl().toString());
    }

    void determinesTheAuthenticationType_data()
    {
        QTest::addColumn<QByteArray>("challenge");
        QTest::addColumn<bool>("multiStatus"); // a listing answers, unchallenged
        QTest::addColumn<bool>("bearer");
        QTest::addColumn<QString>("error"); // a prefix
        QTest::addColumn<QString>("logged");

        const QString noOAuth = QStringLiteral("Server does not support OAuth");
        const QString noBearer = QStringLiteral("Did not receive bearer in WWW-Authenticate reply to auth-test PROPFIND");
        QTest::newRow("bearer") << QByteArray("Bearer realm=\"test\"") << false << true << QString() << QString();
        // The scheme name is matched without regard to case, and in the next row it is also found
        // behind another scheme in the same header.
        QTest::newRow("bearer in capitals") << QByteArray("BEARER realm=\"test\"") << false << true << QString() << QString();
        QTest::newRow("basic then bearer") << QByteArray("Basic realm=\"test\", Bearer realm=\"test\"") << false << true << QString() << QString();
        QTest::newRow("basic") << QByteArray("Basic realm=\"test\"") << false << false << noOAuth << noBearer;
        // A bearer scheme at the very end of the header, with nothing after it, does not count as
        // an offer of OAuth. The outcome is the same as for a header with Basic alone.
        QTest::newRow("ends with a bare bearer") << QByteArray("Basic realm=\"test\", bearer") << false << false << noOAuth << noBearer;
        // A listing sent without any challenge means the server let an anonymous request through.
        // That is an error of its own, apart from a challenge without bearer.
        QTest::newRow("multi-status") << QByteArray() << true << false << QStringLiteral("Server did not ask for authorization") << QString();
        // The server has neither a challenge nor a scripted listing here, so the request just
        // fails. The text after the prefix comes from the failed request and is left out of the
        // comparison.
        QTest::newRow("not found") << QByteArray() << false << false << QStringLiteral("Failed to determine authentication type: ") << QString();
    }

    void determinesTheAuthenticationType()
    {
        QFETCH(QByteArray, challenge);
        QFETCH(bool, multiStatus);
        QFETCH(bool, bearer);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        if (multiStatus) {
            server().setReply("PROPFIND", davPath, HttpResponse::make(207, "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"/>", "application/xml"));
        }
        server().setAuthChallenge(challenge);

        LogCapture log;
        const auto result = DetermineAuthTypeAdapter(_nam.get(), serverUrl()).getResult();

        QCOMPARE(result.authType, bearer ? DetermineAuthTypeResult::AuthType::OAuth : DetermineAuthTypeResult::AuthType::Unknown);
        // The empty case is tested apart because every string starts with the empty string:
        // startsWith() alone would let an unexpected error pass in the rows that expect success.
        QVERIFY2(error.isEmpty() ? result.error.isEmpty() : result.error.startsWith(error), qPrintable(result.error));
        if (!logged.isEmpty()) {
            QVERIFY2(log.contains(QtWarningMsg, logged), qPrintable(log.dump()));
        }
        const RecordedRequest request = onlyRequest();
        QCOMPARE(request.method, QByteArray("PROPFIND"));
        QCOMPARE(request.path, davPath);
        QVERIFY(request.query.isEmpty());
        QCOMPARE(request.bodySize, 0);
        // The question is what the server demands of an unknown client, so the request must carry
        // no credentials. With them the server could answer without the challenge the adapter
        // reads.
        QVERIFY(!request.hasHeader("Authorization"));
    }

    // The 401 is scripted because an empty challenge does not produce one, as the "not found" row
    // above shows. The error equals that of a header without bearer; only the warning tells the
    // two cases apart.
    void challengeWithoutHeaderIsNoOAuth()
    {
        server().setReply("PROPFIND", davPath, HttpResponse::make(401));
        LogCapture log;
        const auto result = DetermineAuthTypeAdapter(_nam.get(), serverUrl()).getResult();
        QCOMPARE(result.error, QStringLiteral("Server does not support OAuth"));
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("Did not receive WWW-Authenticate reply to auth-test PROPFIND")), qPrintable(log.dump()));
    }

    void looksUpServerInstances_data()
    {
        QTest::addColumn<QStringList>("hrefs");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logged");

        const QString a = QStringLiteral("https://a.example/");
        const QString b = QStringLiteral("https://b.example:8443/dav");
        const QString rejected = QStringLiteral("Rejected non-HTTPS WebFinger instance URL:");
        QTest::newRow("two instances") << QStringList{a, b} << 200 << QStringList{a, b} << QString() << QString();
        QTest::newRow("http dropped") << QStringList{QStringLiteral("http://a.example/"), b} << 200 << QStringList{b} << QString() << rejected;
        // One link has neither scheme nor host, the other has https but an empty host. Both are
        // dropped without the non-HTTPS warning, so the logged column stays empty and the test
        // checks that the warning is absent.
        QTest::newRow("no host dropped") << QStringList{QStringLiteral("/relative/path"), QStringLiteral("https:///nohost"), b} << 200
                                         << QStringList{b} << QString() << QString();
        // The count that matters is the one after filtering: a reply whose only link is dropped
        // ends with the same error as a reply without links.
        QTest::newRow("only dropped links") << QStringList{QStringLiteral("http://a.example/")} << 200 << QStringList()
                                            << QStringLiteral("WebFinger lookup returned no links") << rejected;
        // The links in the body are read despite the status, so a result can hold URLs and an
        // error at the same time. A caller that looks only at the URLs misses the failure.
        QTest::newRow("status 500 with links") << QStringList{a, b} << 500 << QStringList{a, b} << QStringLiteral("Failed to retrieve user info")
                                               << QString();
    }

    void looksUpServerInstances()
    {
        QFETCH(QStringList, hrefs);
        QFETCH(int, status);
        QFETCH(QStringList, urls);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        server().webFinger().setInstances({hrefs, status});

        LogCapture log;
        const auto result = WebFingerLookupAdapter(_nam.get(), token, serverUrl()).getResult();

        QCOMPARE(toStrings(result.urls), urls);
        QCOMPARE(result.error, error);
        // Checks both directions: the warning must be there in the rows that expect it and absent
        // in the others. Only whether the logged column is empty counts here, not its text.
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("Rejected non-HTTPS WebFinger instance URL:")), !logged.isEmpty());
        const RecordedRequest request = onlyRequest();
        QCOMPARE(request.path, webFingerPath);
        // The account name is the fixed "me" at the host of the address, without scheme or port.
        QCOMPARE(queryValue(request, QStringLiteral("resource")), QStringLiteral("acct:me@127.0.0.1"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer " + token.toUtf8()));
    }

    void fetchesCapabilities_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QByteArray>("scriptedBody"); // set: answers in place of the endpoint
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("spaces");

        QTest::newRow("capabilities") << int(Variant::Json) << QByteArray() << QString() << true;
        // An empty object is well-formed JSON, so there is no error text, yet the capabilities are
        // invalid. An empty error is therefore not enough to conclude that capabilities arrived.
        QTest::newRow("no ocs member") << int(Variant::Json) << QByteArray("{}") << QString() << false;
        QTest::newRow("HTML") << int(Variant::Html) << QByteArray() << QStringLiteral("could not parse Capabilities from server.") << false;
        // Unlike in the issuer discovery, a reply for another subject sets the error but still
        // fills in the capabilities, hence true in the last column.
        QTest::newRow("other subject") << int(Variant::OtherSubject) << QByteArray()
                                       << QStringLiteral("reply sent for different subject (server): https://other.example/") << true;
    }

    void fetchesCapabilities()
    {
        QFETCH(int, variant);
        QFETCH(QByteArray, scriptedBody);
        QFETCH(QString, error);
        QFETCH(bool, spaces);
        // Set for every row, also those whose reply does not deliver it. The "spaces" column then
        // says whether this one capability came through, and so stands for both the validity and
        // the flag below.
        server().ocs().setCapabilities({{QStringLiteral("spaces"), QJsonObject{{QStringLiteral("enabled"), true}}}});
        server().ocs().setVariant(static_cast<Variant>(variant));
        if (!scriptedBody.isEmpty()) {
            server().setReply("GET", capabilitiesPath, HttpResponse::make(200, scriptedBody, "application/json"));
        }

        const auto result = FetchCapabilitiesAdapter(_nam.get(), token, serverUrl()).getResult();

        QCOMPARE(result.error, error);
        QCOMPARE(result.capabilities.isValid(), spaces);
        QCOMPARE(result.capabilities.spacesSupport().enabled, spaces);
        const RecordedRequest request = onlyRequest();
        QCOMPARE(request.path, capabilitiesPath);
        QCOMPARE(queryValue(request, QStringLiteral("format")), QStringLiteral("json"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer " + token.toUtf8()));
    }

    // A connection closed without a reply gives the same error text as a reply that is not JSON,
    // so the text does not tell a network failure from a bad document.
    void capabilitiesOfAFailedRequest()
    {
        server().addFault("GET", capabilitiesPath, HttpResponse::Fault::Close);
        const auto result = FetchCapabilitiesAdapter(_nam.get(), token, serverUrl()).getResult();
        QCOMPARE(result.error, QStringLiteral("could not parse Capabilities from server."));
        QVERIFY(!result.capabilities.isValid());
    }

    void readsUserInfo_data()
    {
        QTest::addColumn<QString>("displayName"); // null: none in the document
        QTest::addColumn<QString>("sentToken");
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("scriptedStatus"); // set: answers in place of the endpoint
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logged");

        const QString alice = QStringLiteral("Alice A.");
        // The rows fill this in with two chained arg() calls: the first replaces %1, the lowest
        // marker, with the address, the second replaces %2 with the status.
        const QString badResponse = QStringLiteral("Bad response when retrieving user info from %1: %2.");
        QTest::newRow("user") << alice << token << int(Variant::Json) << 0 << QString() << QString();
        QTest::newRow("no display name") << QString() << token << int(Variant::Json) << 0 << QString() << QString();
        QTest::newRow("invalid token") << alice << QStringLiteral("other") << int(Variant::Json) << 0
                                       << QStringLiteral("Unable to retrieve user info: invalid credentials.") << badResponse.arg(serverUrl().toString()).arg(401);
        // The redirect is not followed: the adapter reports status 302 itself as a bad response.
        // The 401 above is logged in the same form but has its own error text, while the 503 below
        // counts as a network error.
        QTest::newRow("redirect") << alice << token << int(Variant::Json) << 302
                                  << QStringLiteral("Unexpected network response when retrieving user info.") << badResponse.arg(serverUrl().toString()).arg(302);
        QTest::newRow("HTML") << alice << token << int(Variant::Html) << 0 << QStringLiteral("Retrieving user info failed with JSON error.")
                              << QStringLiteral("JSON error when retrieving user info from %1: ").arg(serverUrl().toString());
        QTest::newRow("server error") << alice << token << int(Variant::Json) << 503 << QStringLiteral("Network request to collect user info failed")
                                      << QStringLiteral("Network error when retrieving user info from: %1 ").arg(serverUrl().toString());
    }

    void readsUserInfo()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, sentToken);
        QFETCH(int, variant);
        QFETCH(int, scriptedStatus);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        server().ocs().setUser(QStringLiteral("alice"), displayName);
        server().ocs().setVariant(static_cast<Variant>(variant));
        if (scriptedStatus != 0) {
            // The Location header goes with each scripted status, but it has a meaning only for
            // the 302.
            server().setReply("GET", userPath, HttpResponse::make(scriptedStatus).setHeader("Location", "https://elsewhere.example/"));
        }

        LogCapture log;
        const auto result = UserInfoAdapter(_nam.get(), sentToken, serverUrl()).getResult();

        QCOMPARE(result.error, error);
        QCOMPARE(result.userId, error.isEmpty() ? QStringLiteral("alice") : QString());
        // The null name of the "no display name" row equals an empty one, as QString compares null
        // and empty as equal. After an error both the id and the name have to be empty, so no
        // half-filled user is returned.
        QCOMPARE(result.displayName, error.isEmpty() ? displayName : QString());
        if (!logged.isEmpty()) {
            // This adapter logs its failures as critical, where the discovery, the authentication
            // check and the instance lookup log warnings. A search at the warning level would miss
            // them.
            QVERIFY2(log.contains(QtCriticalMsg, logged), qPrintable(log.dump()));
        }
        const RecordedRequest request = onlyRequest();
        QCOMPARE(request.path, userPath);
        QCOMPARE(queryValue(request, QStringLiteral("format")), QStringLiteral("json"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer " + sentToken.toUtf8()));
    }

    // A timer of the application fires during the wait and aborts it, as a sign-in torn down meanwhile does.
    void abortEndsTheUserInfoWait()
    {
        // The request gets no answer, so nothing but the abort can end the wait within the test.
        server().addFault("GET", userPath, HttpResponse::Fault::Stall);
        UserInfoAdapter adapter(_nam.get(), token, serverUrl());
        bool timerRan = false;
        QTimer::singleShot(50ms, this, [&] {
            timerRan = true;
            // Runs inside the nested loop of getResult() below, on the same thread, so the adapter
            // has to cope with being aborted in the middle of its own call.
            adapter.abort();
        });
        const auto result = adapter.getResult();
        QVERIFY(timerRan);
        // An abort reads like any other network failure. Deleting the access manager gives a
        // different text, as the next test shows.
        QCOMPARE(result.error, QStringLiteral("Network request to collect user info failed"));
    }

    void deletedAccessManagerEndsTheUserInfoWait()
    {
        server().addFault("GET", userPath, HttpResponse::Fault::Stall);
        // Only the adapter type is named; the type of the token is deduced. The helper's warning
        // and the check below cover the case that the adapter returned too early.
        const auto result = resultWithAccessManagerDeleted<UserInfoAdapter>(_nam, serverUrl(), token);
        QVERIFY(!_nam);
        QCOMPARE(result.error, QStringLiteral("User info request was canceled."));
    }

    // The other adapters end their wait the same way, each with the failure of a request that got no answer.
    void deletedAccessManagerEndsEveryWait()
    {
        // The adapters return different result types, so each call is wrapped to give just its
        // error text. The lambdas read _nam when they are called, not here, and so use the manager
        // that init() makes in each round. The order has to match the errors below, as both are
        // read with the same index.
        const std::function<QString()> questions[] = {
            [this] { return resultWithAccessManagerDeleted<DiscoverWebFingerServiceAdapter>(_nam, serverUrl()).error; },
            [this] { return resultWithAccessManagerDeleted<DetermineAuthTypeAdapter>(_nam, serverUrl()).error; },
            [this] { return resultWithAccessManagerDeleted<WebFingerLookupAdapter>(_nam, serverUrl(), token).error; },
            [this] { return resultWithAccessManagerDeleted<FetchCapabilitiesAdapter>(_nam, serverUrl(), token).error; },
        };
        const QStringList errors{QStringLiteral("Invalid reply received from server."),
            QStringLiteral("Failed to determine authentication type: The request was canceled."),
            QStringLiteral("WebFinger lookup returned no links"), QStringLiteral("could not parse Capabilities from server.")};
        for (qsizetype i = 0; i < errors.size(); ++i) {
            // Each question leaves _nam empty, and Qt Test calls init() just once for the whole
            // function. Without this call the second round would start with a null manager, which
            // is a different case.
            init();
            // The "*" covers the methods of all four adapters, which use GET and PROPFIND. All
            // three paths stall in each round, though an adapter asks only one of them, so the
            // loop needs no table of paths.
            server().addFault("*", webFingerPath, HttpResponse::Fault::Stall);
            server().addFault("*", davPath, HttpResponse::Fault::Stall);
            server().addFault("*", capabilitiesPath, HttpResponse::Fault::Stall);
            QCOMPARE(questions[i](), errors[i]);
            QVERIFY(!_nam);
        }
    }
};

VX_TEST_MAIN(TestNetworkAdapters)
#include "testnetworkadapters.moc"
