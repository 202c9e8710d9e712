// The OAuth sign-in against the test server's OpenID Connect provider. The test
// plays the browser with a real HTTP client: the URL handler catches the link
// the client opens, the test's access manager follows it over TLS and on to the
// client's loopback listener, as a browser does.

#include "gui/creds/accountbasedoauth.h"
#include "gui/creds/oauth.h"
#include "gui/networkadapters/urlsecurity.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/theme.h"

#include "server/testserver.h"
#include "support/browserstandin.h"
#include "support/logcapture.h"
#include "support/networkfixture.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QSettings>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;
using VXS::Test::LogCapture;
using VXS::Test::OpenIdProvider;
using VXS::Test::RecordedRequest;

// Runs the OAuth client and its account-bound variant through sign-ins, token refreshes and
// failures, and compares three views of each run: the client's signals, the page the browser
// receives and the requests the server recorded. init() gives each test and data row a clean
// server, provider and settings; a test then sets the provider's behaviour before it starts the
// client. For a sign-in, discover() or openedLink() waits for the discovery to end, and visit()
// plays the browser up to the loopback page. The metatype declarations let the provider's enums
// travel through test data columns.
Q_DECLARE_METATYPE(OpenIdProvider::TokenAnswer)
Q_DECLARE_METATYPE(OpenIdProvider::Discovery)

namespace {

// link() expects these words in this order, joined by %20, so a change here needs the same change
// there.
const QString scopes = QStringLiteral("openid offline_access email profile");

// The default port list {0} leaves the choice of a free port to the system, so tests read the real
// one back with redirectPort(). The prompt is written "select_account consent" here but comes out
// of the client as "consent select_account", which is the form link_data() expects.
OpenIdConfig config(const QList<quint16> &ports = {0})
{
    return OpenIdConfig(Theme::instance()->oauthClientId(), Theme::instance()->oauthClientSecret(), ports, scopes,
        QStringLiteral("select_account consent"));
}

// The redirect address is a URL inside a query value, so it has to be decoded before it can be
// parsed for its port. A link without one gives 65535, as port() returns -1 and the cast wraps it.
quint16 redirectPort(const QUrl &link)
{
    return static_cast<quint16>(QUrl(QUrlQuery(link).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port());
}

// Full decoding matters because the state ends in '=', which may stand as %3D in the link; callers
// compare and change the plain text.
QString stateOf(const QUrl &link)
{
    return QUrlQuery(link).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}

// Walks the recorded requests from the newest back, so after several sign-ins the latest one
// counts. Without a match it returns a default record, whose empty method insecureTokenEndpoint()
// uses as proof that nothing was sent.
RecordedRequest lastRequestTo(const Test::TestServer &server, const QString &path)
{
    // Takes one copy for the whole search, so both iterators belong to the same list.
    const auto requests = server.requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
        if (it->path == path) {
            return *it;
        }
    }
    return {};
}

// Reads the endpoint remembered for this account from the settings, past any state the client
// holds in memory. An account with nothing stored gives an empty string, which refresh() checks
// before it starts.
QString storedTokenEndpoint(const Account &account)
{
    auto settings = ConfigFile::settingsWithGroup(QStringLiteral("Accounts"));
    settings->beginGroup(account.groupIndex());
    return settings->value(QStringLiteral("auth_token_endpoint")).toString();
}

// Plants a remembered endpoint before a client runs. Groups and key have to stay the same as in
// storedTokenEndpoint(), or the tests would write one entry and check another.
void storeTokenEndpoint(const Account &account, const QString &endpoint)
{
    auto settings = ConfigFile::settingsWithGroup(QStringLiteral("Accounts"));
    settings->beginGroup(account.groupIndex());
    settings->setValue(QStringLiteral("auth_token_endpoint"), endpoint);
}

/** Raw bytes to the listener, for what no browser sends; returns what came back within the wait. */
QByteArray sendRaw(quint16 port, const QList<QByteArray> &packets, int waitMs = 300)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) {
        // Differs from an empty answer on purpose: rawRequests() expects silence in one case, and
        // a failed connection must not pass for it.
        return "not connected";
    }
    // Each part is flushed and then the event loop runs, because the listener lives in this same
    // thread and can only read while it does. Without the wait between them, two parts could
    // arrive as one and the split would go untested.
    for (const QByteArray &packet : packets) {
        socket.write(packet);
        socket.flush();
        QSignalSpy readSpy(&socket, &QIODevice::readyRead);
        readSpy.wait(waitMs);
    }
    // Gives a late answer one more chance. Nothing is read before the end, so an answer that came
    // between packets is still in the buffer. Two packets that get no answer take three full
    // waits, 900 ms by default.
    QSignalSpy readSpy(&socket, &QIODevice::readyRead);
    readSpy.wait(waitMs);
    return socket.readAll();
}

} // namespace

// Helpers stay above the private slots section, since QtTest runs each private slot there as a
// test, apart from the init functions and those ending in _data.
class TestOAuth : public QObject
{
    Q_OBJECT

    Test::NetworkFixture _net;
    // Has to be declared after _net, because members are built in order of declaration and this
    // initialiser already calls into it.
    Test::BrowserStandIn _browser{&_net.nam()};

    OpenIdProvider &provider() { return _net.server().openId(); }

    // An empty user leaves login_hint and user out of the link, and a given one is also compared
    // with the user the server reports after the token step. The default port list makes each
    // client listen on a port of its own.
    std::unique_ptr<OAuth> makeOAuth(const QString &user = {}, const QList<quint16> &ports = {0})
    {
        return std::make_unique<OAuth>(_net.tlsUrl(), user, config(ports), &_net.nam());
    }

    /** Starts the sign-in and waits until the link is known; empty when it never was. */
    static bool discover(OAuth &oauth)
    {
        // The spy has to exist before the start, or an early signal would be lost.
        QSignalSpy linkSpy(&oauth, &OAuth::authorisationLinkChanged);
        oauth.startAuthentication();
        // True means only that the signal came within ten seconds. It also comes when the
        // discovery document is unusable, and the link is empty then. wait() counts emissions
        // during the wait alone, so this relies on the signal coming from the event loop and not
        // from inside startAuthentication().
        return linkSpy.wait(10000);
    }

    /** The link the client opened in the browser. */
    QUrl openedLink(OAuth &oauth)
    {
        if (!discover(oauth)) {
            return {};
        }
        // Clearing first makes entry 0 the link of this very call. If the client refuses to open
        // the browser, value(0) yields an empty URL instead of an older link.
        _browser.links.clear();
        oauth.openBrowser();
        return _browser.links.value(0);
    }

    static int status(const std::unique_ptr<QNetworkReply> &reply) { return Test::BrowserStandIn::status(reply); }
    std::unique_ptr<QNetworkReply> get(const QUrl &url) { return _browser.get(url); }
    // By default a 303 is handed back as the final reply, so that a test can look at its Location
    // header and body.
    std::unique_ptr<QNetworkReply> visit(const QUrl &url, bool followSeeOther = false) { return _browser.visit(url, followSeeOther); }

private Q_SLOTS:
    void initTestCase()
    {
        VX_START_NETWORK(_net);
    }

    // QtTest calls this before each test function and again before each data row, so no row sees
    // the answers or stored endpoints of the one before.
    void init()
    {
        _net.reset();
        // An empty key removes everything in the current group, here the settings of all accounts.
        ConfigFile::settingsWithGroup(QStringLiteral("Accounts"))->remove(QString());
        // provider() returns a reference, so this assignment replaces the state inside the running
        // server. The client id and secret have to be set again after it.
        provider() = OpenIdProvider();
        provider().setClient(Theme::instance()->oauthClientId(), Theme::instance()->oauthClientSecret());
        _net.server().ocs().setUser(QStringLiteral("alice"), QStringLiteral("Alice A."));
        _net.server().setReply("GET", QStringLiteral("/message"), HttpResponse::make(200, "message page", "text/html"));
    }

    // The rows show that an https target is not enough: with an http server it counts as https but
    // not as secure. The other way round, a pair that shares the oauthtest scheme is secure
    // without being https. A URL without a host fails both checks.
    void urlSecurity_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<bool>("https");
        QTest::newRow("https to https") << "https://idp.example/token" << "https://cloud.example/" << true << true;
        QTest::newRow("http target") << "http://idp.example/token" << "https://cloud.example/" << false << false;
        QTest::newRow("http server") << "https://idp.example/token" << "http://cloud.example/" << false << true;
        QTest::newRow("no host") << "https:///token" << "https://cloud.example/" << false << false;
        QTest::newRow("empty") << "" << "https://cloud.example/" << false << false;
        QTest::newRow("test scheme") << "oauthtest://idp/token" << "oauthtest://cloud/" << true << false;
    }
    void urlSecurity()
    {
        QFETCH(QString, url);
        QFETCH(QString, server);
        QFETCH(bool, secure);
        QFETCH(bool, https);
        QCOMPARE(isSecureUrl(QUrl(url), QUrl(server)), secure);
        QCOMPARE(isHttpsUrl(QUrl(url)), https);
    }

    void signInWithAndWithoutMessageUrl_data()
    {
        QTest::addColumn<bool>("withMessageUrl");
        QTest::newRow("200 page") << false;
        QTest::newRow("303 to the message") << true;
    }
    void signInWithAndWithoutMessageUrl()
    {
        QFETCH(bool, withMessageUrl);
        if (withMessageUrl) {
            provider().setMessageUrl(_net.tlsUrl(QStringLiteral("/message")));
        }
        auto oauth = makeOAuth();
        QSignalSpy resultSpy(oauth.get(), &OAuth::result);
        const QUrl link = openedLink(*oauth);
        QVERIFY(!link.isEmpty());
        const auto page = visit(link);
        QCOMPARE(page->error(), QNetworkReply::NoError);
        // The reply's final URL is on the loopback address, which shows that the redirects were
        // followed from the provider to the client's listener.
        QCOMPARE(page->url().host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(status(page), withMessageUrl ? 303 : 200);
        const QString body = QString::fromUtf8(page->readAll());
        // Checked for both rows: the 303 carries the same success page as the 200.
        QVERIFY(body.contains(QStringLiteral("<h1>Successfully signed in</h1>")));
        QVERIFY(body.contains(QStringLiteral("Now, explore %1 on desktop.").arg(Theme::instance()->appNameGUI())));
        if (withMessageUrl) {
            QCOMPARE(page->rawHeader("Location"), _net.tlsUrl(QStringLiteral("/message")).toEncoded());
            QCOMPARE(get(QUrl::fromEncoded(page->rawHeader("Location")))->readAll(), QByteArray("message page"));
        }
        // Counted without a further wait, so the client has to report its result by the time the
        // browser has the page.
        QCOMPARE(resultSpy.count(), 1);
        QCOMPARE(resultSpy.at(0).at(0).value<OAuth::Result>(), OAuth::LoggedIn);
        QCOMPARE(resultSpy.at(0).at(1).toString(), provider().accessToken());
        QCOMPARE(resultSpy.at(0).at(2).toString(), provider().refreshToken());

        // The token request: form order, content type, Basic client authentication.
        const RecordedRequest token = lastRequestTo(_net.server(), OpenIdProvider::tokenPath);
        QCOMPARE(token.header("Content-Type"), QByteArray("application/x-www-form-urlencoded; charset=UTF-8"));
        QCOMPARE(token.header("Authorization"),
            "Basic " + QStringLiteral("%1:%2").arg(Theme::instance()->oauthClientId(), Theme::instance()->oauthClientSecret()).toUtf8().toBase64());
        QStringList keys;
        for (const auto &item : QUrlQuery(QString::fromUtf8(token.body)).queryItems()) {
            keys.append(item.first);
        }
        // The client secret is missing from the form because it went into the Authorization
        // header; authMethods() covers the opposite case.
        QCOMPARE(keys, QStringList({"grant_type", "code", "redirect_uri", "code_verifier", "scope"}));
        // 128 characters is the longest verifier that PKCE permits.
        QCOMPARE(QUrlQuery(QString::fromUtf8(token.body)).queryItemValue(QStringLiteral("code_verifier")).size(), 128);
    }

    // The prompt sent is what the configuration and the provider have in common. The configured
    // pair against {"consent", "create"} leaves "consent", and against {"login", "none"} leaves an
    // empty prompt that is still sent. A provider that lists nothing gets both values.
    void link_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("promptValues");
        QTest::addColumn<OpenIdProvider::Discovery>("discovery");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("loginHint");
        using D = OpenIdProvider::Discovery;
        QTest::newRow("default prompt") << QString() << QStringList() << D::Normal << "consent%20select_account" << QString();
        QTest::newRow("only login and none") << QString() << QStringList{"login", "none"} << D::Normal << "" << QString();
        QTest::newRow("consent supported") << QString() << QStringList{"consent", "create"} << D::Normal << "consent" << QString();
        QTest::newRow("user") << QStringLiteral("alice smith@x") << QStringList() << D::Normal << "consent%20select_account"
                              << "alice%20smith%40x";
        // The provider announces an authorisation endpoint that has a query of its own. The item
        // count in link() would be off if any of it reached the link.
        QTest::newRow("endpoint query dropped") << QString() << QStringList() << D::AuthEndpointWithQuery << "consent%20select_account"
                                                << QString();
    }
    void link()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, promptValues);
        QFETCH(OpenIdProvider::Discovery, discovery);
        QFETCH(QString, prompt);
        QFETCH(QString, loginHint);
        provider().setPromptValues(promptValues);
        provider().setDiscovery(discovery);
        auto oauth = makeOAuth(user);
        // Before discovery there is no endpoint to build a link from, so it is empty.
        QCOMPARE(oauth->authorisationLink(), QUrl());
        QVERIFY(discover(*oauth));
        const QUrl link = oauth->authorisationLink();
        QCOMPARE(link.path(), OpenIdProvider::authorizationPath);
        const QString query = link.query(QUrl::FullyEncoded);
        // The order is part of the check. Entries that end in '=' stand for values that change
        // with each run, and the port is taken from the link itself.
        QStringList expected{"response_type=code", "client_id=" + QString::fromLatin1(QUrl::toPercentEncoding(config().clientId())),
            QStringLiteral("redirect_uri=http://127.0.0.1:%1").arg(redirectPort(link)), "code_challenge=", "code_challenge_method=S256",
            "scope=openid%20offline_access%20email%20profile", "prompt=" + prompt, "state="};
        // A user adds two items at the end, so the link has ten instead of eight.
        if (!loginHint.isEmpty()) {
            expected << "login_hint=" + loginHint << "user=" + loginHint;
        }
        const QStringList items = query.split(QLatin1Char('&'));
        // Comparing the sizes first also keeps expected[i] in range in the loop below.
        QCOMPARE(items.size(), expected.size());
        for (int i = 0; i < items.size(); ++i) {
            // Matching only the start would let an expected empty prompt accept any prompt at all,
            // so this item and the login hint are compared whole. The rest are matched by their
            // beginning.
            const bool exact = expected[i].startsWith(QLatin1String("prompt=")) || expected[i].startsWith(QLatin1String("login_hint"));
            QVERIFY2(exact ? items[i] == expected[i] : items[i].startsWith(expected[i]), qPrintable(items[i] + " / " + expected[i]));
        }
        QVERIFY(redirectPort(link) > 0);
        // The S256 challenge is a 32-byte SHA-256 hash, which makes 43 characters in Base64
        // without padding.
        QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("code_challenge")).size(), 43);
        // 32 bytes in padded Base64 make 44 characters, the last of them '='.
        QCOMPARE(stateOf(link).size(), 44);
        QVERIFY(stateOf(link).endsWith(QLatin1Char('=')));
    }

    // A broken discovery is not reported while it happens. The client announces an empty link, and
    // the error result follows when openBrowser() is called, once in all and before that call
    // returns.
    void noUsableDiscoveryDocument()
    {
        for (const auto discovery : {OpenIdProvider::Discovery::NotJson, OpenIdProvider::Discovery::Missing}) {
            provider().setDiscovery(discovery);
            auto oauth = makeOAuth();
            QSignalSpy resultSpy(oauth.get(), &OAuth::result);
            QVERIFY(discover(*oauth));
            QCOMPARE(oauth->authorisationLink(), QUrl());
            oauth->openBrowser();
            QCOMPARE(resultSpy.count(), 1);
            QCOMPARE(resultSpy.at(0).at(0).value<OAuth::Result>(), OAuth::ErrorIdPUnreachable);
        }
    }

    // With both methods on offer the Basic header wins over the form. When the list is absent or
    // names nothing the client knows, it falls back to Basic and logs one complaint, which the
    // last column expects.
    void authMethods_data()
    {
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<bool>("basic");
        QTest::addColumn<bool>("softAssertion");
        QTest::newRow("post") << QStringList{"client_secret_post"} << false << false;
        QTest::newRow("both") << QStringList{"client_secret_post", "client_secret_basic"} << true << false;
        QTest::newRow("absent") << QStringList() << true << true;
        QTest::newRow("unknown") << QStringList{"private_key_jwt"} << true << true;
    }
    void authMethods()
    {
        QFETCH(QStringList, methods);
        QFETCH(bool, basic);
        QFETCH(bool, softAssertion);
        provider().setAuthMethods(methods);
        LogCapture log;
        auto oauth = makeOAuth();
        QSignalSpy resultSpy(oauth.get(), &OAuth::result);
        visit(openedLink(*oauth));
        QCOMPARE(resultSpy.count(), 1);
        QCOMPARE(resultSpy.at(0).at(0).value<OAuth::Result>(), OAuth::LoggedIn);
        const RecordedRequest token = lastRequestTo(_net.server(), OpenIdProvider::tokenPath);
        QCOMPARE(token.hasHeader("Authorization"), basic);
        // The secret travels in exactly one place, so the form has it precisely when the header is
        // absent.
        QCOMPARE(QUrlQuery(QString::fromUtf8(token.body)).hasQueryItem(QStringLiteral("client_secret")), !basic);
        QCOMPARE(log.count(QStringLiteral("Unsupported token_endpoint_auth_methods_supported")), softAssertion ? 1 : 0);
    }

    // Browsers ask for an icon on their own. That request must not use up the listener or end the
    // sign-in: it gets a 404, no result is emitted, and the real redirect afterwards still
    // succeeds.
    void faviconThenRedirect()
    {
        auto oauth = makeOAuth();
        QSignalSpy resultSpy(oauth.get(), &OAuth::result);
        const QUrl link = openedLink(*oauth);
        const auto favicon = visit(QUrl(QStringLiteral("http://127.0.0.1:%1/favicon.ico").arg(redirectPort(link))));
        QCOMPARE(status(favicon), 404);
        QVERIFY(QString::fromUtf8(favicon->readAll()).contains(QStringLiteral("<h1>404 Not Found</h1>")));
        QCOMPARE(resultSpy.count(), 0);
        QCOMPARE(status(visit(link)), 200);
        QCOMPARE(resultSpy.count(), 1);
    }

    void wrongState_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("truncated") << 0;
        QTest::newRow("one character") << 1;
    }
    void wrongState()
    {
        QFETCH(int, change);
        auto oauth = makeOAuth();
        QSignalSpy resultSpy(oauth.get(), &OAuth::result);
        const QUrl link = openedLink(*oauth);
        QString state = stateOf(link);
        if (change == 0) {
            // Leaves 43 of the 44 characters, all correct, so a comparison that stops at the
            // shorter length would be caught.
            state.chop(1);
        } else {
            // Picks a letter that differs from the present one, so the state is wrong in every run
            // while its length stays right.
            state[3] = state[3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        }
        QUrlQuery query{{QStringLiteral("code"), QStringLiteral("code-1")}};
        // The state is Base64 and may hold '+', '/' and '='. Encoding them makes sure the listener
        // rejects the changed character and not a '+' that was read as a space.
        query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
        QUrl redirect(QStringLiteral("http://127.0.0.1:%1/").arg(redirectPort(link)));
        redirect.setQuery(query);
        const auto reply = visit(redirect);
        QCOMPARE(status(reply), 400);
        QVERIFY(QString::fromUtf8(reply->readAll()).contains(QStringLiteral("<h1>400 Bad Request</h1>")));
        // A result that came late would be missed by counting at once, so the event loop runs a
        // little longer first.
        QTest::qWait(50);
        QCOMPARE(resultSpy.count(), 0);
    }

    // The client stays alive across both connections, so the listener has to survive the first
    // 404. The oversized line is 6 + 4100 = 4106 bytes, just past the limit, and the line feed
    // comes in a separate packet.
    void rawRequests()
    {
        auto oauth = makeOAuth();
        const quint16 port = redirectPort(openedLink(*oauth));
        // A request line in two packets is read once its line feed came.
        QVERIFY(sendRaw(port, {"GET /favi", "con.ico HTTP/1.1\r\nHost: x\r\n\r\n"}).startsWith("HTTP/1.1 404 Not Found\r\n"));
        // Past 4000 bytes without a line feed nothing is answered, also not once a line feed follows.
        QCOMPARE(sendRaw(port, {"GET /?" + QByteArray(4100, 'a'), "\r\n\r\n"}), QByteArray());
    }

    void noFreePort()
    {
        QTcpServer taken;
        // Listening without a port number lets the system choose one, and the port stays occupied
        // until this object goes out of scope.
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        // The only port being taken and no port being configured must both end in the same error.
        for (const QList<quint16> &ports : {QList<quint16>{taken.serverPort()}, QList<quint16>{}}) {
            auto oauth = makeOAuth({}, ports);
            QSignalSpy resultSpy(oauth.get(), &OAuth::result);
            oauth->startAuthentication();
            // No event loop runs in between, so the error has to be emitted from within
            // startAuthentication().
            QCOMPARE(resultSpy.count(), 1);
            QCOMPARE(resultSpy.at(0).at(0).value<OAuth::Result>(), OAuth::Error);
        }
    }

    // Each row pairs an answer of the token endpoint with a fragment of the error page. A
    // description from the server is shown in place of the bare error code. Its HTML characters
    // are escaped, and '@' becomes &#64; so that "@{MESSAGE}" stays plain text on the page.
    void tokenErrors_data()
    {
        QTest::addColumn<OpenIdProvider::TokenAnswer>("answer");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("pageText");
        using T = OpenIdProvider::TokenAnswer;
        QTest::newRow("invalid_grant") << T::InvalidGrant << QString() << "Error returned from the server: <em>invalid_grant</em>";
        QTest::newRow("description escaped") << T::OtherError << "<b>no</b> & more"
                                             << "Error returned from the server: <em>&lt;b&gt;no&lt;/b&gt; &amp; more</em>";
        QTest::newRow("placeholder") << T::OtherError << "@{MESSAGE}" << "<em>&#64;{MESSAGE}</em>";
        QTest::newRow("404") << T::NotFound << QString() << "There was an error accessing the 'token' endpoint: <br><em>";
        QTest::newRow("html") << T::Html << QString() << "Could not parse the JSON returned from the server: <br><em>";
        QTest::newRow("mac") << T::MacTokenType << QString() << "Unsupported token type: mac";
        QTest::newRow("no refresh token") << T::MissingRefreshToken << QString() << "\tError: Missing field refresh_token\n";
    }
    void tokenErrors()
    {
        QFETCH(OpenIdProvider::TokenAnswer, answer);
        QFETCH(QString, description);
        QFETCH(QString, pageText);
        provider().setTokenAnswer(answer);
        provider().setErrorDescription(description);
        auto oauth = makeOAuth();
        QSignalSpy resultSpy(oauth.get(), &OAuth::result);
        const auto page = visit(openedLink(*oauth));
        // The page is a 500 for every row, also where the token endpoint itself answered 404 or
        // sent a page that is not JSON.
        QCOMPARE(status(page), 500);
        const QString body = QString::fromUtf8(page->readAll());
        QVERIFY2(body.contains(QStringLiteral("<h1>Login Error</h1>")), qPrintable(body));
        QVERIFY2(body.contains(pageText), qPrintable(body));
        QCOMPARE(resultSpy.count(), 1);
        QCOMPARE(resultSpy.at(0).at(0).value<OAuth::Result>(), OAuth::Error);
    }

    // The token type is matched without regard to case; the "mac" row of tokenErrors() shows that
    // a different type is still refused.
    void bearerInAnyCase()
    {
        provider().setTokenType(QStringLiteral("BeArEr"));
        auto oauth = makeOAuth();
        QSignalSpy resultSpy(oauth.get(), &OAuth::result);
        QCOMPARE(status(visit(openedLink(*oauth))), 200);
        QCOMPARE(resultSpy.at(0).at(0).value<OAuth::Result>(), OAuth::LoggedIn);
    }

    void insecureTokenEndpoint()
    {
        provider().setDiscovery(OpenIdProvider::Discovery::HttpTokenEndpoint);
        auto oauth = makeOAuth();
        QSignalSpy resultSpy(oauth.get(), &OAuth::result);
        // The link is built even though the token endpoint is plain http; the refusal comes when
        // the browser should be opened.
        QVERIFY(discover(*oauth));
        oauth->openBrowser();
        QCOMPARE(resultSpy.count(), 1);
        QCOMPARE(resultSpy.at(0).at(0).value<OAuth::Result>(), OAuth::ErrorInsecureUrl);

        // A browser that got the link anyway: the token step refuses too, with the 403 page.
        resultSpy.clear();
        const auto page = visit(oauth->authorisationLink());
        QCOMPARE(status(page), 403);
        QVERIFY(QString::fromUtf8(page->readAll()).contains(QStringLiteral("<h1>Authentication endpoint requires HTTPS</h1>")));
        QCOMPARE(resultSpy.count(), 1);
        QCOMPARE(resultSpy.at(0).at(0).value<OAuth::Result>(), OAuth::ErrorInsecureUrl);
        // The empty record means that no token request reached the server, so neither the code nor
        // the client secret was sent.
        QVERIFY(lastRequestTo(_net.server(), OpenIdProvider::tokenPath).method.isEmpty());
    }

    // User names are compared without regard to case, so "ALICE" may sign in for "alice". A
    // different user gets a 403, with the name from the server escaped on the page.
    void userCheck_data()
    {
        QTest::addColumn<QString>("serverUser");
        QTest::addColumn<int>("pageStatus");
        QTest::addColumn<QString>("pageText");
        QTest::newRow("case differs") << "ALICE" << 200 << "Successfully signed in";
        QTest::newRow("another user, escaped") << "<i>eve</i>" << 403
                                               << "You logged-in with user <em>&lt;i&gt;eve&lt;/i&gt;</em>, but must login with user <em>alice</em>";
    }
    void userCheck()
    {
        QFETCH(QString, serverUser);
        QFETCH(int, pageStatus);
        QFETCH(QString, pageText);
        _net.server().ocs().setUser(serverUser, QStringLiteral("Someone"));
        auto oauth = makeOAuth(QStringLiteral("alice"));
        QSignalSpy resultSpy(oauth.get(), &OAuth::result);
        const auto page = visit(openedLink(*oauth));
        QCOMPARE(status(page), pageStatus);
        const QString body = QString::fromUtf8(page->readAll());
        QVERIFY2(body.contains(pageText), qPrintable(body));
        QCOMPARE(resultSpy.count(), 1);
        // The expected result follows from the page: 200 goes with LoggedIn, 403 with Error.
        QCOMPARE(resultSpy.at(0).at(0).value<OAuth::Result>(), pageStatus == 200 ? OAuth::LoggedIn : OAuth::Error);
    }

    void deletedDuringUserCheck()
    {
        auto oauth = makeOAuth(QStringLiteral("alice"));
        QSignalSpy resultSpy(oauth.get(), &OAuth::result);
        const QUrl link = openedLink(*oauth);
        // The client is the context object, so this connection ends together with it.
        connect(&_net.server(), &Test::TestServer::requestReceived, oauth.get(), [&oauth](const RecordedRequest &request) {
            if (request.path == Test::OcsEndpoints::userPath) {
                // The deletion is queued because this runs while the server is still handling the
                // request. It takes place on return to the event loop, when the client has asked
                // for the user but the sign-in is not finished.
                QMetaObject::invokeMethod(
                    oauth.get(), [&oauth] { oauth.reset(); }, Qt::QueuedConnection);
            }
        });
        const auto page = visit(link);
        // Proves that the user request was made and the deletion ran; otherwise the checks below
        // would say nothing about it.
        QVERIFY(!oauth);
        QCOMPARE(resultSpy.count(), 0);
        // The listener goes away with the client, so the browser's request ends in an error
        // instead of a page.
        QVERIFY(page->error() != QNetworkReply::NoError);
    }

    // --- bound to an account ---

    void refresh_data()
    {
        QTest::addColumn<OpenIdProvider::TokenAnswer>("answer");
        QTest::addColumn<bool>("newAccessToken");
        QTest::addColumn<QString>("refreshToken"); // "old", "new" or ""
        using T = OpenIdProvider::TokenAnswer;
        QTest::newRow("tokens") << T::Tokens << true << "new";
        QTest::newRow("invalid_grant") << T::InvalidGrant << false << "";
        QTest::newRow("other error") << T::OtherError << false << "old";
        QTest::newRow("no refresh token") << T::MissingRefreshToken << true << "old";
        QTest::newRow("html") << T::Html << false << "old";
    }
    // Only invalid_grant discards the refresh token. After other errors, or an answer without a
    // new one, the old token is handed back so that it can be used again. A row with no new access
    // token expects an empty one.
    void refresh()
    {
        QFETCH(OpenIdProvider::TokenAnswer, answer);
        QFETCH(bool, newAccessToken);
        QFETCH(QString, refreshToken);
        provider().setTokenAnswer(answer);
        // The provider has to know the token that the client is about to present.
        provider().setRefreshToken(QStringLiteral("refresh-0"));
        auto account = Test::makeTestAccount(_net.server(), true);
        QCOMPARE(storedTokenEndpoint(*account), QString());
        AccountBasedOAuth oauth(account.get(), config());
        QSignalSpy finished(&oauth, &AccountBasedOAuth::refreshFinished);
        QSignalSpy failed(&oauth, &AccountBasedOAuth::refreshError);
        LogCapture log;
        oauth.refreshAuthentication(QStringLiteral("refresh-0"));
        // The second call comes while the first is still running. It is logged as a failed check
        // and must not lead to a second refreshFinished.
        oauth.refreshAuthentication(QStringLiteral("refresh-0"));
        QVERIFY(log.contains(QStringLiteral("!_isRefreshingToken")));
        QVERIFY(finished.wait(10000));
        // Leaves time for a second signal, so that the count of one below means something.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
        // An error answer from the token endpoint still ends in refreshFinished, with an empty
        // access token; refreshError is kept for the failures tested in refreshFailures().
        QCOMPARE(failed.count(), 0);
        QCOMPARE(finished.at(0).at(0).toString(), newAccessToken ? provider().accessToken() : QString());
        const QString expected = refreshToken == QLatin1String("old") ? QStringLiteral("refresh-0")
            : refreshToken == QLatin1String("new")                    ? provider().refreshToken()
                                                                      : QString();
        QCOMPARE(finished.at(0).at(1).toString(), expected);
        // Holds for every row: the discovered endpoint is remembered even when the token request
        // itself was refused.
        QCOMPARE(storedTokenEndpoint(*account), _net.tlsUrl(OpenIdProvider::tokenPath).toString());
    }

    void refreshFailures()
    {
        auto account = Test::makeTestAccount(_net.server(), true);
        // Uses a fresh client for each call, so nothing carries over but the account and its
        // stored settings. The two outputs are written only when it returns true.
        const auto refreshError = [&account](QNetworkReply::NetworkError *code, QString *text) {
            AccountBasedOAuth oauth(account.get(), config());
            QSignalSpy failed(&oauth, &AccountBasedOAuth::refreshError);
            oauth.refreshAuthentication(QStringLiteral("refresh-0"));
            if (!failed.wait(10000)) {
                return false;
            }
            *code = failed.at(0).at(0).value<QNetworkReply::NetworkError>();
            *text = failed.at(0).at(1).toString();
            return true;
        };
        // Has no value until refreshError() succeeds; the QVERIFY around that call leaves the test
        // before it could be read.
        QNetworkReply::NetworkError code;
        QString text;

        // A status that says the server is not installed: a failure, never "no error".
        _net.server().setReply("GET", QStringLiteral("/status.php"), HttpResponse::make(200, "{}", "application/json"));
        QVERIFY(refreshError(&code, &text));
        QCOMPARE(code, QNetworkReply::UnknownNetworkError);
        _net.server().clearReplies();

        // The remembered endpoint is on another host: the discovered one is not taken.
        storeTokenEndpoint(*account, QStringLiteral("https://elsewhere.example/oidc/token"));
        QVERIFY(refreshError(&code, &text));
        QCOMPARE(code, QNetworkReply::ProtocolInvalidOperationError);
        // The same text as for a plain http endpoint, though here the reason is the different
        // host.
        QCOMPARE(text, QStringLiteral("Authentication endpoint requires HTTPS"));
        // The refused refresh leaves the remembered endpoint as it was.
        QCOMPARE(storedTokenEndpoint(*account), QStringLiteral("https://elsewhere.example/oidc/token"));
    }

    void signInStoresEndpointAndLogsNoSecret()
    {
        // Both categories have to be switched on, or the log would hold no requests and the search
        // for secrets would prove nothing.
        QLoggingCategory::setFilterRules(QStringLiteral("sync.httplogger.info=true\nsync.credentials.oauth.debug=true"));
        LogCapture log;
        provider().setMessageUrl(_net.tlsUrl(QStringLiteral("/message")));
        auto account = Test::makeTestAccount(_net.server(), true);
        // A sign-in replaces a remembered endpoint, unlike the refresh further down, which must
        // leave it alone.
        storeTokenEndpoint(*account, QStringLiteral("https://127.0.0.1/stale/token"));
        // Declared outside the two blocks because it collects values from both clients, which are
        // gone by the time the log is searched.
        QStringList secrets;
        {
            AccountBasedOAuth oauth(account.get(), config());
            QSignalSpy resultSpy(&oauth, &OAuth::result);
            QCOMPARE(status(visit(openedLink(oauth))), 303);
            QCOMPARE(resultSpy.count(), 1);
            QCOMPARE(resultSpy.at(0).at(0).value<OAuth::Result>(), OAuth::LoggedIn);
            QCOMPARE(storedTokenEndpoint(*account), _net.tlsUrl(OpenIdProvider::tokenPath).toString());
            // The code and the verifier are known only from the request itself. They are read here
            // because lastRequestTo() returns the newest match and a later token request would
            // hide this one.
            const QUrlQuery form(QString::fromUtf8(lastRequestTo(_net.server(), OpenIdProvider::tokenPath).body));
            secrets << form.queryItemValue(QStringLiteral("code")) << form.queryItemValue(QStringLiteral("code_verifier"))
                    << resultSpy.at(0).at(1).toString() << resultSpy.at(0).at(2).toString();
        }
        {
            // A refresh keeps a stored endpoint as it is.
            storeTokenEndpoint(*account, _net.tlsUrl(QStringLiteral("/other/token")).toString());
            AccountBasedOAuth oauth(account.get(), config());
            QSignalSpy finished(&oauth, &AccountBasedOAuth::refreshFinished);
            oauth.refreshAuthentication(provider().refreshToken());
            QVERIFY(finished.wait(10000));
            QCOMPARE(finished.at(0).at(0).toString(), provider().accessToken());
            secrets << finished.at(0).at(0).toString() << finished.at(0).at(1).toString();
            QCOMPARE(storedTokenEndpoint(*account), _net.tlsUrl(QStringLiteral("/other/token")).toString());
        }
        QLoggingCategory::setFilterRules(QString());
        // An empty entry would fail the check in the loop below, so the client secret is added
        // only when there is one.
        if (!Theme::instance()->oauthClientSecret().isEmpty()) {
            secrets << Theme::instance()->oauthClientSecret();
        }
        // This and the next check make sure that the OAuth and HTTP messages were really captured
        // before their contents are judged.
        QVERIFY(log.contains(QStringLiteral("Server provided:")));
        const auto entries = log.entries();
        QVERIFY(std::any_of(entries.cbegin(), entries.cend(), [](const LogCapture::Entry &e) { return e.category == QLatin1String("sync.httplogger"); }));
        for (const QString &secret : std::as_const(secrets)) {
            QVERIFY(!secret.isEmpty());
            QVERIFY2(!log.contains(secret), qPrintable(secret + QLatin1Char('\n') + log.dump()));
            // Secrets can also appear encoded in a URL or form body, for example with '+' as %2B,
            // and a search for the plain text would miss that.
            QVERIFY2(!log.contains(QString::fromLatin1(QUrl::toPercentEncoding(secret))), qPrintable(secret));
        }
    }
};

// The class is declared in a .cpp file, so the moc output included below is needed for its slots
// and meta object.
VX_TEST_MAIN(TestOAuth)
#include "testoauth.moc"
