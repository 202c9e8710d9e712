// The server's web applications: the registry read from the apps list, and
// opening a file in the browser through the server, against the loopback server.

#include "libsync/account.h"
#include "libsync/appprovider.h"
#include "libsync/capabilities.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMimeDatabase>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDesktopServices>

#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;

namespace {

// An upper limit only: the waits end as soon as their condition holds, so the full time passes
// only when a test fails.
constexpr int waitMsAppProvider = 30000;
// Used both in the announced capabilities and for the prepared replies, so the client's POST meets
// the reply set for it.
const QString openPath = QStringLiteral("/app/open-with-web");

// Builds the smallest useful entry. The optional keys stay absent, which lets tests check their
// defaults.
QJsonObject app(const QString &mimeType, const QString &name)
{
    return {{QStringLiteral("mime_type"), mimeType}, {QStringLiteral("name"), name}};
}

// The registry looks for its entries under this key; the same array under another name gives an
// empty registry.
QJsonObject appsList(const QJsonArray &apps)
{
    return {{QStringLiteral("mime-types"), apps}};
}

} // namespace

/** Stands in for the system browser: records what would be opened. */
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    // Has to be a slot, because QDesktopServices calls the handler by its name through the
    // meta-object system.
    void openUrl(const QUrl &url) { opened.append(url); }
};

class TestAppProvider : public QObject
{
    Q_OBJECT

    std::unique_ptr<VXS::Test::TestServer> _server;
    // Lives as long as the test object, so init() must empty its list before each test or row.
    UrlCatcher _browser;
    // Includes schemes that must be refused: if one were let through, the catcher would record it
    // and the real desktop would not open it.
    const QStringList _schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("javascript")};

    // Returns an account that is ready to open text/plain files in the web. The server must
    // already be started, since its address goes into the account and its capabilities.
    std::unique_ptr<Account> makeAccount(bool tls)
    {
        auto account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), tls ? _server->tlsUrl() : _server->url());
        account->setCredentials(new VXS::Test::TestCredentials(account.get()));
        // Approves the test server's own certificate authority, which the TLS rows rely on.
        account->setApprovedCerts({_server->authority()});
        const QVariantMap provider{{QStringLiteral("version"), QStringLiteral("1.1.0")}, {QStringLiteral("enabled"), true},
            {QStringLiteral("open_web_url"), openPath}};
        const QVariantMap files{{QStringLiteral("app_providers"), QVariantList{provider}}};
        // The account takes only capabilities that announce spaces.
        const QVariantMap spaces{{QStringLiteral("enabled"), true}};
        account->setCapabilities(Capabilities(account->url(), {{QStringLiteral("files"), files}, {QStringLiteral("spaces"), spaces}}));
        // The only entry is for text/plain, so notes.txt finds an app while picture.png does not.
        account->setAppProvider(AppProvider(appsList({app(QStringLiteral("text/plain"), QStringLiteral("Editor"))})));
        return account;
    }

private Q_SLOTS:
    // A new server for each row means that requests() starts out empty and the counts in the tests
    // are exact.
    void init()
    {
        _server = std::make_unique<VXS::Test::TestServer>();
        QVERIFY(_server->start());
        _browser.opened.clear();
        for (const QString &scheme : _schemes) {
            QDesktopServices::setUrlHandler(scheme, &_browser, "openUrl");
        }
    }

    void cleanup()
    {
        for (const QString &scheme : _schemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
        // Lets queued events and deferred deletions run while the server still exists; only then
        // is it destroyed.
        QTest::qWait(0);
        _server.reset();
    }

    void readsTheAppsList()
    {
        const QJsonObject full{{QStringLiteral("mime_type"), QStringLiteral("text/plain")}, {QStringLiteral("extension"), QStringLiteral("txt")},
            {QStringLiteral("name"), QStringLiteral("Editor")}, {QStringLiteral("description"), QStringLiteral("Edits text")},
            {QStringLiteral("icon"), QStringLiteral("https://apps.example/editor icon.png")},
            {QStringLiteral("default_application"), QStringLiteral("Editor")}, {QStringLiteral("allow_creation"), true}};
        // The list mixes a repeated type, a sparse entry, one with an empty type and one that is
        // no object. The last two must not keep the good entries from being read.
        const AppProvider apps(appsList({app(QStringLiteral("text/plain"), QStringLiteral("First")), full,
            app(QStringLiteral("application/pdf"), QStringLiteral("Viewer")), app(QString(), QStringLiteral("No type")), QStringLiteral("not an object")}));
        const QMimeDatabase mimes;

        const AppProvider::Provider &text = apps.app(mimes.mimeTypeForName(QStringLiteral("text/plain")));
        QVERIFY(text.isValid());
        QCOMPARE(text.name, QStringLiteral("Editor")); // the later entry replaced the first
        QCOMPARE(text.extension, QStringLiteral("txt"));
        QCOMPARE(text.description, QStringLiteral("Edits text"));
        // The space in the icon address comes out as %20, because QUrl's tolerant parsing encodes
        // it.
        QCOMPARE(text.icon, QUrl(QStringLiteral("https://apps.example/editor%20icon.png")));
        QCOMPARE(text.defaultApplication, QStringLiteral("Editor"));
        QVERIFY(text.allowCreation);
        // The Viewer entry has no allow_creation key, and a missing key counts as false.
        QVERIFY(!apps.app(mimes.mimeTypeForName(QStringLiteral("application/pdf"))).allowCreation);

        // By file name, and by content when the name says nothing.
        QCOMPARE(apps.app(QStringLiteral("notes.txt")).name, QStringLiteral("Editor"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The name has no suffix, so the type can only come from the leading %PDF- bytes. This
        // needs a real file, whereas notes.txt above is matched by name without existing.
        VX_WRITE_FILE(dir.filePath(QStringLiteral("scan")), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        QCOMPARE(apps.app(dir.filePath(QStringLiteral("scan"))).name, QStringLiteral("Viewer"));

        const AppProvider::Provider &none = apps.app(QStringLiteral("picture.png"));
        QVERIFY(!none.isValid());
        QVERIFY(none.mimeType.isEmpty() && none.name.isEmpty() && none.extension.isEmpty() && none.description.isEmpty());
        QVERIFY(none.icon.isEmpty() && none.defaultApplication.isEmpty() && !none.allowCreation);
        // Compares addresses, not contents: a miss gives the same shared empty Provider in every
        // registry. Even one obtained from a temporary AppProvider must therefore not depend on
        // that object's lifetime.
        QCOMPARE(&none, &AppProvider().app(QStringLiteral("other.txt")));
    }

    // Each refusal shows in the return value of open() at once, and no request may follow it.
    void withoutAppsNothingIsOpened()
    {
        auto account = makeAccount(false);
        QVERIFY(account->appProvider().app(QStringLiteral("notes.txt")).isValid());

        // The entry itself is good but sits under a different key, so the registry stays empty.
        const AppProvider noList(QJsonObject{{QStringLiteral("apps"), QJsonArray{app(QStringLiteral("text/plain"), QStringLiteral("Editor"))}}});
        QVERIFY(!noList.app(QStringLiteral("notes.txt")).isValid());
        // The account has working capabilities and an app of its own, so the refusal here comes
        // from the empty registry on which open() is called.
        QVERIFY(!noList.open(account.get(), QStringLiteral("notes.txt"), "id1"));
        QVERIFY(!account->appProvider().open(nullptr, QStringLiteral("notes.txt"), "id1"));
        QVERIFY(!account->appProvider().open(account.get(), QStringLiteral("picture.png"), "id1"));
        // The account's own registry starts empty.
        Account fresh(QUuid::createUuid(), QStringLiteral("bob"), _server->url());
        QVERIFY(!fresh.appProvider().app(QStringLiteral("notes.txt")).isValid());

        // Network requests proceed in the event loop, so a request started by mistake needs this
        // time to reach the server before the check for none means anything.
        QTest::qWait(50);
        QVERIFY(_server->requests().isEmpty());
    }

    // The tls column selects the connection to the test server, while uri is what that server
    // answers. Each address is tried over both, as the verdict must depend on the address alone.
    void opensInTheBrowser_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("opened");
        for (const bool tls : {false, true}) {
            const char *scheme = tls ? "https" : "http";
            QTest::addRow("%s: https", scheme) << tls << QStringLiteral("https://office.example/edit?fileId=1#top") << true;
            QTest::addRow("%s: http", scheme) << tls << QStringLiteral("http://office.example/edit") << true;
            QTest::addRow("%s: file", scheme) << tls << QStringLiteral("file:///etc/passwd") << false;
            QTest::addRow("%s: javascript", scheme) << tls << QStringLiteral("javascript:alert(1)") << false;
            QTest::addRow("%s: empty", scheme) << tls << QString() << false;
        }
    }

    void opensInTheBrowser()
    {
        QFETCH(bool, tls);
        QFETCH(QString, uri);
        QFETCH(bool, opened);
        auto account = makeAccount(tls);
        // Connected before open() so that no error signal can be missed.
        QSignalSpy errors(account.get(), &Account::appProviderErrorOccured);
        _server->setReply("POST", openPath, HttpResponse::make(200, QJsonDocument(QJsonObject{{QStringLiteral("uri"), uri}}).toJson(), "application/json"));
        VXS::Test::LogCapture log;

        // True only says that the request was started; the outcome comes later, through the
        // browser or the error signal. The id mixes reserved characters with the two UTF-8 bytes
        // of a non-ASCII letter to exercise the encoding.
        QVERIFY(account->appProvider().open(account.get(), QStringLiteral("notes.txt"), "id!$/\xc3\xbc"));
        // Either outcome ends the wait, so a wrong one fails quickly in the checks below and does
        // not use up the timeout.
        QVERIFY(QTest::qWaitFor([&] { return !_browser.opened.isEmpty() || !errors.isEmpty(); }, waitMsAppProvider));
        // Leaves time for a surplus request, a second opening or a late error, which the exact
        // counts below would then reveal.
        QTest::qWait(20);

        const auto sent = _server->requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().tls, tls);
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded; charset=UTF-8"));
        // The id is percent-encoded byte by byte: ! becomes %21, $ becomes %24, / becomes %2F, and
        // the bytes C3 BC become %C3%BC. Left raw, such characters could be misread in a form
        // body.
        QCOMPARE(sent.first().body, QByteArray("file_id=id%21%24%2F%C3%BC"));
        if (opened) {
            // The address must arrive whole, with query and fragment, and exactly once.
            QCOMPARE(_browser.opened, QList<QUrl>{QUrl(uri)});
            QVERIFY(errors.isEmpty());
        } else {
            QVERIFY(_browser.opened.isEmpty());
            QCOMPARE(errors.size(), 1);
            // The message for the user names the file and leaves out the refused address.
            QCOMPARE(errors.first().first().toString(), QStringLiteral("Invalid web URL returned for notes.txt."));
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Refusing to open invalid or non-http(s) app-provider URL:")));
        }
        // A launch address may carry a token in its query: it stays out of the log.
        QVERIFY2(!log.contains(QStringLiteral("fileId=1")), qPrintable(log.dump()));
    }

    // Here the request itself fails, unlike the refused addresses above, where the server answers
    // 200. Both kinds of failure must arrive through the same account signal.
    void serverErrorReachesTheAccount()
    {
        auto account = makeAccount(true);
        QSignalSpy errors(account.get(), &Account::appProviderErrorOccured);
        _server->setReply("POST", openPath, HttpResponse::make(404, "gone"));

        QVERIFY(account->appProvider().open(account.get(), QStringLiteral("notes.txt"), "id1"));
        QVERIFY(errors.wait(waitMsAppProvider));
        const QString error = errors.first().first().toString();
        // Only the beginning and the end of the message are fixed. The end follows from the 404
        // status, not from the reply body "gone", and the text between is left open.
        QVERIFY2(error.startsWith(QStringLiteral("Failed to open notes.txt in web. Error: ")), qPrintable(error));
        QVERIFY2(error.endsWith(QStringLiteral("Not Found.")), qPrintable(error));
        QVERIFY(_browser.opened.isEmpty());
    }
};

VX_TEST_MAIN(TestAppProvider)
#include "testappprovider.moc"
