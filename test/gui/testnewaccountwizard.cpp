// The new-account wizard's dialog with its URL and sign-in pages, assembled
// here as the wizard's controller will, against the loopback server (WebFinger,
// status document, bearer challenge, OpenID Connect, OCS user and
// capabilities). The browser is a stand-in that follows the sign-in link; the
// questions (cancel, untrusted certificate) are real windows answered as a user
// would.

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/app/widgetprompt.h"
#include "gui/newaccountwizard/newaccountwizard.h"
#include "gui/newaccountwizard/oauthpagecontroller.h"
#include "gui/newaccountwizard/urlpagecontroller.h"
#include "gui/widgets/readablecolours.h"

#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/pavorotheme.h"

#include "server/testserver.h"
#include "support/browserstandin.h"
#include "support/modalanswer.h"
#include "support/networkfixture.h"
#include "support/scopedtheme.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWizardPage>

#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;
using VXS::Test::ModalAnswer;
using VXS::Test::RecordedRequest;

Q_DECLARE_METATYPE(VXS::Test::OpenIdProvider::Discovery)
Q_DECLARE_METATYPE(VXS::Test::OpenIdProvider::TokenAnswer)

namespace {

// These paths are compared for equality with recorded ones, so they match only an address at the
// server's root. Tests with a path in the address, such as /cloud, spell out the longer paths
// themselves.
const QString webFingerPath = QStringLiteral("/.well-known/webfinger");
const QString statusPath = QStringLiteral("/status.php");
const QString davPath = QStringLiteral("/remote.php/webdav/");
const QString userPath = QStringLiteral("/ocs/v2.php/cloud/user");
const QString capabilitiesPath = QStringLiteral("/ocs/v2.php/cloud/capabilities");
// Handed out by WebFinger and compared as a result; no test here sends a request to it.
const QString issuer = QStringLiteral("https://idp.example/realms/one");
// The URL page passes on the status route only when the WebDAV request is answered with a bearer
// challenge. The same bytes serve the server's general setting and the hand-made 401 reply for a
// fixed path.
const QByteArray bearerChallenge = "Bearer realm=\"test\"";

/** A branding with a preset server address or a fixed server path. */
class PresetBranding : public PavoroTheme
{
public:
    // Set this before a Wizard is built: the address field already holds the preset when the
    // constructor returns.
    QString serverUrl;
    QString serverPath;

    QString overrideServerUrl() const override { return serverUrl; }
    QString overrideServerPath() const override { return serverPath; }
};

/** A status request that comes back with a query, as from a rewriting proxy in front of the server. */
class QueryAddingAccessManager : public AccessManager
{
protected:
    // Changes only requests whose path ends in status.php, under whatever base path, so the
    // WebFinger question and the PROPFIND leave as they came. The reply then reports a URL with a
    // query, which is what the page has to notice.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *body) override
    {
        // The incoming request is const, so the query goes on a copy; operation and body are
        // passed on untouched.
        QNetworkRequest request = original;
        if (request.url().path().endsWith(QLatin1String("status.php"))) {
            QUrl url = request.url();
            url.setQuery(QStringLiteral("realm=one"));
            request.setUrl(url);
        }
        return AccessManager::createRequest(op, request, body);
    }
};

/** The dialog with its first two pages, put together as the wizard's controller does. */
struct Wizard
{
    // The pages already exist here, made by the member initialisers. The access manager is
    // borrowed and must outlive this object; null is allowed and is how the missing-manager test
    // gets its error.
    explicit Wizard(AccessManager *nam)
    {
        dialog.resize(640, 560);
        url = new UrlPageController(urlPage, nam, &dialog);
        signIn = new OAuthPageController(signInPage, nam, &dialog);
        // The order of these two calls gives the page ids: the URL page is 0 and the sign-in page
        // is 1, which the tests compare with currentId().
        dialog.addPage(urlPage, url);
        dialog.addPage(signInPage, signIn);
        QObject::connect(url, &UrlPageController::success, signIn, [this](const UrlPageResults &results) {
            const bool byWebFinger = !results.webfingerServiceUrl.isEmpty();
            signIn->setServerUrl(results.baseServerUrl);
            signIn->setAuthServerUrl(byWebFinger ? results.webfingerServiceUrl : results.baseServerUrl);
            signIn->setLookupWebFinger(byWebFinger);
        });
    }

    QLineEdit *addressField() const { return urlPage->findChild<QLineEdit *>(QStringLiteral("ServerAddressLineEdit")); }
    QAbstractButton *next() const { return dialog.button(QWizard::NextButton); }
    // Relies on the error label being the last QLabel below the page. A label added after it would
    // make every error check read the wrong text.
    static QLabel *errorLabel(QWizardPage *page) { return page->findChildren<QLabel *>().last(); }
    // Compares the whole text and returns null when no label has it, so it serves to prove that a
    // text is absent as well as present.
    static QLabel *labelWithText(QWizardPage *page, const QString &text)
    {
        const auto labels = page->findChildren<QLabel *>();
        const auto it = std::find_if(labels.cbegin(), labels.cend(), [&text](const QLabel *label) { return label->text() == text; });
        return it == labels.cend() ? nullptr : *it;
    }

    /** Types the address and runs the page's check as the Next button does (the wizard has no page before it shows). */
    bool check(const QString &address)
    {
        dialog.show();
        addressField()->setText(address);
        // Validates without moving on, so the dialog stays on its page even after a success and
        // the same Wizard can be checked again, as the certificate test does.
        return dialog.validateCurrentPage();
    }

    // Must stay the first member: the initialisers of the two pages below use it as their parent.
    // The dialog then deletes the pages, so nothing here deletes them by hand.
    NewAccountWizard dialog;
    QWizardPage *urlPage = new QWizardPage(&dialog);
    QWizardPage *signInPage = new QWizardPage(&dialog);
    // Both controllers are unset until the constructor body assigns them, since they need the
    // finished pages.
    UrlPageController *url;
    OAuthPageController *signIn;
};

/** What the label lets a user select: markup stays text, not formatting. */
QString selectableText(QLabel *label)
{
    // The length is that of the raw text. A label that rendered <b>cloud</b> as formatting would
    // give back only cloud, and the comparison with text() would fail. A label that forbids
    // selection gives an empty string.
    label->setSelection(0, label->text().size());
    return label->selectedText();
}

quint16 redirectPort(const QUrl &link)
{
    return static_cast<quint16>(QUrl(QUrlQuery(link).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port());
}

bool portRefuses(quint16 port)
{
    // A listening socket completes the connection in the system's network stack, so this blocking
    // wait works although the listener in the same thread gets no turn of its event loop. A
    // timeout after 3 seconds counts as refused too. The probe connection closes when the socket
    // leaves scope.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return !socket.waitForConnected(3000);
}

} // namespace

class TestNewAccountWizard : public QObject
{
    Q_OBJECT

    Test::NetworkFixture _net;
    // Built from the fixture's access manager, so it has to be declared after _net.
    Test::BrowserStandIn _browser{&_net.nam()};
    // Installed as the application's prompt by pointer while this object keeps ownership;
    // cleanupTestCase() therefore takes it out again before it is destroyed.
    std::unique_ptr<WidgetPrompt> _prompt;
    // Replaced before each test function, so a certificate accepted in one is unknown to the next.
    // The wizards that point to it are locals of the test functions and are gone by then.
    std::unique_ptr<AccessManager> _nam;

    Test::TestServer &server() { return _net.server(); }

    QList<RecordedRequest> requestsTo(const QString &path)
    {
        // Returns copies in the order the server recorded them, so a result stays valid after
        // clearRequests(). The path has to be equal as a whole: /cloud/status.php does not count
        // as /status.php.
        QList<RecordedRequest> found;
        const auto requests = server().requests();
        std::copy_if(requests.cbegin(), requests.cend(), std::back_inserter(found), [&path](const RecordedRequest &r) { return r.path == path; });
        return found;
    }

    /** A registered account of that user at that address; deleted at the end of the test function. */
    void registerAccount(const QUrl &url, const QString &user)
    {
        // Each account gets a fresh id, so the page can recognise a duplicate only by its user and
        // address.
        AccountManager::instance()->addAccount(new Account(QUuid::createUuid(), user, url));
    }

    /** Runs one sign-in attempt of the page, as far as the browser comes back; false when no link opened. */
    bool signInWithBrowser(Wizard &wizard)
    {
        // Links from an earlier attempt would otherwise end the wait below at once, and the
        // browser would visit an outdated one.
        _browser.links.clear();
        // validate() returns false when it starts an attempt, because the answer comes later. True
        // means it used up an earlier success and opened nothing, so there would be no link to
        // wait for.
        if (wizard.signIn->validate()) {
            qWarning() << "the page passed without an attempt";
            return false;
        }
        if (!QTest::qWaitFor([this] { return !_browser.links.isEmpty(); }, 20000)) {
            return false;
        }
        // Most callers compare signals and labels right after this returns, with no further wait,
        // so the visit has to carry the attempt through to its result.
        _browser.visit(_browser.links.first(), true);
        return true;
    }

    /** Shows the wizard and passes its URL page by the status route, as a user would; the record starts empty after. */
    void toSignInPage(Wizard &wizard)
    {
        // Has to precede next(): without a bearer challenge the URL page refuses the server and
        // the dialog stays on page 0.
        server().setAuthChallenge(bearerChallenge);
        wizard.dialog.show();
        wizard.addressField()->setText(_net.tlsUrl().toString());
        wizard.dialog.next();
        QCOMPARE(wizard.dialog.currentId(), 1);
        server().clearRequests();
    }

    // Does by hand what the success connection of Wizard does, without showing the dialog or
    // passing the URL page. The authorization server is the loopback server in both cases, so with
    // the lookup switched on the page behaves as if WebFinger had named that server.
    void enterSignInPage(Wizard &wizard, const QUrl &serverUrl, bool lookupWebFinger)
    {
        wizard.signIn->setServerUrl(serverUrl);
        wizard.signIn->setAuthServerUrl(_net.tlsUrl());
        wizard.signIn->setLookupWebFinger(lookupWebFinger);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The listeners have to run before the lines below ask the server for its certificate
        // configuration. The default configuration in turn is set before init() creates the first
        // access manager.
        VX_START_NETWORK(_net);
        const auto untrusted = server().listenUntrustedTls();
        // The message may be evaluated even when the check passes, so error() is asked for only if
        // there is one.
        QVERIFY2(untrusted, qPrintable(untrusted ? QString() : untrusted.error()));
        // The client trusts the test authority as it would a public one: resetting the access manager keeps it.
        QSslConfiguration::setDefaultConfiguration(server().clientSslConfiguration());
        // The provider has to know the client id and secret that the page takes from the theme.
        server().openId().setClient(Theme::instance()->oauthClientId(), Theme::instance()->oauthClientSecret());
        // The questions open as real widgets this way, which is what ModalAnswer needs to find and
        // click them.
        _prompt = std::make_unique<WidgetPrompt>(nullptr);
        UserPrompt::install(_prompt.get());
    }

    void cleanupTestCase() { UserPrompt::install(nullptr); }

    void init()
    {
        // The general reset comes first and the defaults of this class follow, so that each test
        // starts with alice as the user, standard capabilities, no WebFinger data and no bearer
        // challenge. A test that wants to pass the URL page by the status route must set the
        // challenge itself.
        _net.reset();
        server().webFinger() = Test::WebFinger();
        server().ocs() = Test::OcsEndpoints();
        server().setAuthChallenge({});
        server().ocs().setUser(QStringLiteral("alice"), QStringLiteral("Alice A."));
        server().ocs().setCapabilities(Test::OcsEndpoints::standardCapabilities());
        _nam = std::make_unique<AccessManager>();
        // The copy button's tooltip depends on the clipboard, so text left by an earlier test
        // could change it.
        QGuiApplication::clipboard()->clear();
        _browser.links.clear();
    }

    void cleanup()
    {
        // The list is held in a local, so the loop does not depend on the manager's own list while
        // deleteAccount() changes that.
        const auto states = AccountManager::instance()->accounts();
        for (AccountState *state : states) {
            AccountManager::instance()->deleteAccount(state);
        }
        // Objects handed to deleteLater() wait for an event loop that may not run between two
        // tests. Sending these events now keeps leftovers out of the next function.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cancellingAsksFirst_data()
    {
        // The number selects the branch of the switch in the test: a button click, a key press or
        // a call of close().
        QTest::addColumn<int>("how");
        QTest::newRow("cancel button") << 0;
        QTest::newRow("escape") << 1;
        QTest::newRow("closing") << 2;
    }

    void cancellingAsksFirst()
    {
        QFETCH(int, how);
        Wizard wizard(_nam.get());
        // open() returns at once, unlike exec(), so the test can go on to send clicks and keys to
        // the shown window.
        wizard.dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard.dialog));
        wizard.addressField()->setText(QStringLiteral("cloud.example"));
        // Used twice with opposite answers, so that refusing and confirming are tested for the
        // same way of cancelling.
        const auto cancel = [&wizard, how] {
            switch (how) {
            case 0:
                QTest::mouseClick(wizard.dialog.button(QWizard::CancelButton), Qt::LeftButton);
                break;
            case 1:
                QTest::keyClick(&wizard.dialog, Qt::Key_Escape);
                break;
            default:
                wizard.dialog.close();
            }
        };

        // Filled in while the question is open and compared after it has closed, since the message
        // box may no longer exist by then.
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString text;
        // Must exist before cancel(), because the question can block that call until something
        // answers it. The first function only looks at the box; the second clicks No.
        ModalAnswer no(ModalAnswer::lookThen(
            [&defaultButton, &text](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                // A window of another kind leaves NoButton and an empty text, so the comparisons
                // below fail with a readable message and no null pointer is followed.
                defaultButton = box ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
                text = box ? box->text() : QString();
            },
            ModalAnswer::clickButton(QDialogButtonBox::No)));
        cancel();
        QVERIFY(no.wait());
        QCOMPARE(no.windowTitle(), QStringLiteral("Cancel Setup"));
        QCOMPARE(text, QStringLiteral("Do you really want to cancel the account setup?"));
        // Pressing Enter on the question must keep the setup, so No has to be the default.
        QCOMPARE(defaultButton, QMessageBox::No);
        // After No everything stands as before: same page, same typed address, dialog still open.
        QVERIFY(wizard.dialog.isVisible());
        QCOMPARE(wizard.dialog.currentId(), 0);
        QCOMPARE(wizard.addressField()->text(), QStringLiteral("cloud.example"));

        ModalAnswer yes(ModalAnswer::clickButton(QDialogButtonBox::Yes));
        cancel();
        QVERIFY(yes.wait());
        QTRY_VERIFY(!wizard.dialog.isVisible());
        QCOMPARE(wizard.dialog.result(), int(QDialog::Rejected));
        // The typed address alone must not cause any traffic, neither while typing nor on
        // cancelling.
        QVERIFY(server().requests().isEmpty());
    }

    void nextIsDisabledWhileTheCheckWaits()
    {
        Wizard wizard(_nam.get());
        wizard.dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard.dialog));
        // The server takes the WebFinger question and leaves it unanswered, which holds the page's
        // check open for as long as the test needs.
        server().addFault("GET", webFingerPath, HttpResponse::Fault::Stall);
        // Both flags start with the value that fails, so a watcher that never got to look cannot
        // pass the test.
        bool nextEnabledMeanwhile = true;
        bool cancelEnabledMeanwhile = false;
        // Once the question hangs, look at the buttons and end the stalled request as a lost connection would.
        QTimer watcher;
        watcher.setInterval(50);
        connect(&watcher, &QTimer::timeout, this, [&] {
            // The buttons are only of interest while the request hangs, so the timer keeps trying
            // every 50 ms until the server has recorded it.
            if (requestsTo(webFingerPath).isEmpty()) {
                return;
            }
            watcher.stop();
            nextEnabledMeanwhile = wizard.next()->isEnabled();
            cancelEnabledMeanwhile = wizard.dialog.button(QWizard::CancelButton)->isEnabled();
            // Replies are children of the access manager that made them, which is how the test
            // reaches a request it did not start itself. Aborting it ends the wait inside the
            // click below.
            const auto replies = _nam->findChildren<QNetworkReply *>();
            for (QNetworkReply *reply : replies) {
                reply->abort();
            }
        });
        watcher.start();

        wizard.addressField()->setText(_net.tlsUrl().toString());
        // This click returns only when the whole check is over. The watcher runs from the event
        // loop inside it, so it must have been started before.
        QTest::mouseClick(wizard.next(), Qt::LeftButton);

        // The timer stops itself only after seeing the request, so an inactive timer proves that
        // the two flags were really read.
        QVERIFY(!watcher.isActive());
        QVERIFY(!nextEnabledMeanwhile);
        QVERIFY(cancelEnabledMeanwhile);
        // No bearer challenge: refused, and Next is there again for another try.
        QCOMPARE(wizard.dialog.currentId(), 0);
        QVERIFY(wizard.next()->isEnabled());
        QVERIFY(!Wizard::errorLabel(wizard.urlPage)->text().isEmpty());
        // The lost WebFinger question does not end the check: the page goes on to ask for the
        // status document, once.
        QCOMPARE(requestsTo(statusPath).size(), 1);
    }

    void addressIsNormalised_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error"); // %1: the server's https address
        QTest::addColumn<QString>("shown"); // the field after the check
        QTest::addColumn<QString>("firstPath"); // of the first request the server saw; empty: none

        const QString authority = _net.tlsUrl().authority();
        const QString schemeError = QStringLiteral("Invalid URL scheme. Only https is accepted.");
        // A missing scheme is completed to https. The address then means port 443 and not the test
        // server's port, so nothing is recorded and the page reports no compatible server.
        QTest::newRow("no scheme") << QStringLiteral("localhost/cloud") << QStringLiteral("Could not detect compatible server at https://localhost/cloud")
                                   << QStringLiteral("https://localhost/cloud") << QString();
        QTest::newRow("empty") << QStringLiteral("  ") << QStringLiteral("Enter the address of your server, for example https://cloud.example.com.")
                               << QStringLiteral("  ") << QString();
        QTest::newRow("http") << QStringLiteral("http://%1/").arg(authority) << schemeError << QStringLiteral("http://%1/").arg(authority) << QString();
        // QUrl takes localhost for the scheme here, so the page sees a scheme other than https and
        // does not put one in front.
        QTest::newRow("host and port read as scheme") << QStringLiteral("localhost:443") << schemeError << QStringLiteral("localhost:443") << QString();
        // With a single slash the scheme is https but the host is empty; this is refused with the
        // scheme message as well.
        QTest::newRow("no host") << QStringLiteral("https:/cloud") << schemeError << QStringLiteral("https:/cloud") << QString();
        QTest::newRow("user, password and query dropped")
            << QStringLiteral("https://alice:secret@%1/cloud?session=42").arg(authority) << QStringLiteral("Server did not ask for authorization")
            << _net.tlsUrl(QStringLiteral("/cloud")).toString() << QStringLiteral("/cloud/.well-known/webfinger");
    }

    void addressIsNormalised()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(QString, shown);
        QFETCH(QString, firstPath);
        // Only the last row gets as far as these two replies; the others are refused before or go
        // to another port.
        server().setReply("GET", QStringLiteral("/cloud/status.php"), HttpResponse::make(200, "{}", "application/json"));
        server().setReply("PROPFIND", QStringLiteral("/cloud/remote.php/webdav/"), HttpResponse::make(207, "", "application/xml"));
        Wizard wizard(_nam.get());
        QSignalSpy failures(wizard.url, &UrlPageController::failure);

        QVERIFY(!wizard.check(typed));

        QCOMPARE(Wizard::errorLabel(wizard.urlPage)->text(), error);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().value<UrlPageResults>().error, error);
        QCOMPARE(wizard.addressField()->text(), shown);
        const auto requests = server().requests();
        QCOMPARE(requests.isEmpty() ? QString() : requests.first().path, firstPath);
        for (const RecordedRequest &request : requests) {
            // The target is checked because it would show a query as well as the path. The user
            // name, the password and the session must not appear in it, and the next line rules
            // out their being sent as a header.
            QVERIFY2(!request.target.contains("secret") && !request.target.contains("alice") && !request.target.contains("session"), request.target);
            QVERIFY(!request.hasHeader("Authorization"));
        }
    }

    void unparsableAddressShowsTheParserErrorAsText()
    {
        Wizard wizard(_nam.get());
        // The angle brackets make the host name invalid and are markup at the same time, so one
        // address tests both the parser's message and its display as plain text.
        const QString typed = QStringLiteral("https://<b>cloud</b>.example/");

        QVERIFY(!wizard.check(typed));

        QLabel *label = Wizard::errorLabel(wizard.urlPage);
        QVERIFY2(label->text().startsWith(QStringLiteral("Invalid server URL: Invalid hostname")), qPrintable(label->text()));
        QVERIFY2(label->text().contains(typed), qPrintable(label->text()));
        // QUrl separates the parts of its error string with semicolons, which the label must not
        // show. An escaped bracket such as &lt; would also be caught here.
        QVERIFY(!label->text().contains(QLatin1Char(';')));
        QVERIFY(server().requests().isEmpty());
        QCoreApplication::processEvents(); // the layout makes room for the wrapped text
        QVERIFY(!Test::saveScreenshot(&wizard.dialog, QStringLiteral("urlpage-error")).isEmpty());
        QCOMPARE(selectableText(label), label->text());
    }

    void themePathReplacesTypedPath()
    {
        PresetBranding branding;
        // The path a branding fixes wins over what the user types: /typed/path is dropped and only
        // host and port are kept.
        branding.serverPath = QStringLiteral("/fixed/dav");
        Test::ScopedTheme scoped(&branding);
        // Both replies are registered below the fixed path. A request to the typed path would not
        // find them, and the check could not succeed.
        server().setReply("GET", QStringLiteral("/fixed/dav/status.php"), HttpResponse::make(200, "{}", "application/json"));
        server().setReply("PROPFIND", QStringLiteral("/fixed/dav/remote.php/webdav/"), HttpResponse::make(401).setHeader("WWW-Authenticate", bearerChallenge));
        Wizard wizard(_nam.get());
        QSignalSpy successes(wizard.url, &UrlPageController::success);

        QVERIFY(wizard.check(_net.tlsUrl(QStringLiteral("/typed/path")).toString()));

        QCOMPARE(successes.size(), 1);
        // The resulting base address ends in a slash, while the field shows the same path without
        // one.
        QCOMPARE(successes.first().first().value<UrlPageResults>().baseServerUrl, _net.tlsUrl(QStringLiteral("/fixed/dav/")));
        QCOMPARE(wizard.addressField()->text(), _net.tlsUrl(QStringLiteral("/fixed/dav")).toString());
        QStringList paths;
        const auto requests = server().requests();
        for (const RecordedRequest &request : requests) {
            paths.append(request.path);
        }
        // Comparing the whole list fixes the order and the number of the requests: WebFinger
        // first, then the status document, then the bearer check, one each.
        QCOMPARE(paths,
            (QStringList{QStringLiteral("/fixed/dav/.well-known/webfinger"), QStringLiteral("/fixed/dav/status.php"), QStringLiteral("/fixed/dav/remote.php/webdav/")}));
    }

    void missingAccessManagerIsReported()
    {
        Wizard wizard(nullptr);
        QSignalSpy failures(wizard.url, &UrlPageController::failure);

        QVERIFY(!wizard.check(_net.tlsUrl().toString()));

        QCOMPARE(Wizard::errorLabel(wizard.urlPage)->text(), QStringLiteral("No valid access manager is available"));
        QCOMPARE(failures.size(), 1);
        // The failure leaves the button usable, so the page is not stuck in the disabled state it
        // has during a check.
        QVERIFY(wizard.next()->isEnabled());
        QVERIFY(server().requests().isEmpty());
    }

    void webFingerIssuerIsEnough()
    {
        server().webFinger().setDiscovery({{issuer}});
        // The challenge is there although this route must not need it: the request count below
        // shows that the page never asks for it.
        server().setAuthChallenge(bearerChallenge);
        Wizard wizard(_nam.get());
        wizard.dialog.show();
        QSignalSpy successes(wizard.url, &UrlPageController::success);
        // Would reject any question that opened, so that the test cannot hang on one; the last
        // line checks that none did.
        ModalAnswer unexpected(ModalAnswer::reject());

        QTest::mouseClick(wizard.next(), Qt::LeftButton); // empty field: refused at once, asking for an address
        QCOMPARE(Wizard::errorLabel(wizard.urlPage)->text(), QStringLiteral("Enter the address of your server, for example https://cloud.example.com."));
        wizard.addressField()->setText(_net.tlsUrl().toString());
        QTest::mouseClick(wizard.next(), Qt::LeftButton);

        QCOMPARE(wizard.dialog.currentId(), 1);
        // One success for two presses: the refused press on the empty field must not have emitted
        // it.
        QCOMPARE(successes.size(), 1);
        const auto results = successes.first().first().value<UrlPageResults>();
        QCOMPARE(results.baseServerUrl, _net.tlsUrl());
        QCOMPARE(results.webfingerServiceUrl, QUrl(issuer));
        QVERIFY(results.certificates.isEmpty());
        QVERIFY(results.error.isEmpty());
        // An issuer from WebFinger settles the matter, with neither a status request nor a
        // PROPFIND after it.
        QCOMPARE(server().requests().size(), 1);
        QCOMPARE(server().requests().first().path, webFingerPath);
        QVERIFY(!unexpected.answered());
    }

    void acceptedCertificateIsTrustedUntilTheNextPress()
    {
        server().setAuthChallenge(bearerChallenge);
        Wizard wizard(_nam.get());
        wizard.dialog.show();
        QSignalSpy successes(wizard.url, &UrlPageController::success);
        const QString address = server().untrustedTlsUrl().toString();

        // The certificate question opens inside check(), so its answer has to be waiting before
        // the call.
        ModalAnswer trust(ModalAnswer::clickButton(QDialogButtonBox::Yes));
        QVERIFY(wizard.check(address));
        QVERIFY(trust.answered());
        QCOMPARE(trust.objectName(), QStringLiteral("VXS__TlsErrorDialog"));
        QCOMPARE(successes.size(), 1);
        const auto results = successes.first().first().value<UrlPageResults>();
        QVERIFY(!results.certificates.isEmpty());
        // The manager holds exactly the certificates that the results carry, no more and no fewer.
        QCOMPARE(_nam->customTrustedCaCertificates(), results.certificates);
        // The bearer check went to the same listener, trusting what the user accepted.
        QCOMPARE(requestsTo(davPath).size(), 1);
        QCOMPARE(requestsTo(davPath).first().method, QByteArray("PROPFIND"));

        // The record is emptied so that the last line of this test sees only what the second press
        // caused.
        server().clearRequests();
        // The same address brings up the question again, because a new press first drops what was
        // accepted before. After No the list must be empty, not restored to the earlier choice.
        ModalAnswer refuse(ModalAnswer::clickButton(QDialogButtonBox::No));
        QVERIFY(!wizard.check(address));
        QVERIFY(refuse.answered());
        QVERIFY(_nam->customTrustedCaCertificates().isEmpty());
        QCOMPARE(Wizard::errorLabel(wizard.urlPage)->text(), QStringLiteral("SSL failure when connecting to server at %1").arg(address));
        // The connection is given up during the TLS handshake, so no HTTP request reaches the
        // server.
        QVERIFY(server().requests().isEmpty());
    }

    void resolvedAddressWithQueryIsRefused()
    {
        server().setAuthChallenge(bearerChallenge);
        // Declared before the wizard, so it outlives the controllers that point to it.
        QueryAddingAccessManager nam;
        Wizard wizard(&nam);

        QVERIFY(!wizard.check(_net.tlsUrl().toString()));

        QCOMPARE(Wizard::errorLabel(wizard.urlPage)->text(), QStringLiteral("The requested URL failed with query value: realm=one"));
        // The challenge would have let this server pass. The check stops at the resolved address,
        // before the bearer question is sent.
        QVERIFY(requestsTo(davPath).isEmpty());
    }

    void presetAddressIsFixed()
    {
        PresetBranding branding;
        // Filled in before the theme is put in place and the wizard is built. The order of the
        // declarations also restores the former theme before the branding is destroyed.
        branding.serverUrl = _net.tlsUrl().toString();
        Test::ScopedTheme scoped(&branding);
        server().setAuthChallenge(bearerChallenge);
        Wizard wizard(_nam.get());
        QSignalSpy successes(wizard.url, &UrlPageController::success);

        QCOMPARE(wizard.addressField()->text(), _net.tlsUrl().toString());
        QVERIFY(!wizard.addressField()->isEnabled());
        QVERIFY(Wizard::labelWithText(wizard.urlPage, QStringLiteral("Your web browser will be opened to complete sign in.")));
        // The variant that asks for an address must be gone, since the user cannot enter one.
        QVERIFY(!Wizard::labelWithText(wizard.urlPage,
            QStringLiteral("Enter your server address to get started. Your web browser will be opened to complete sign in.")));

        wizard.dialog.show();
        // Uses next() and not check(), which would write an address into the field and so hide
        // whether the preset one is used.
        wizard.dialog.next();

        QCOMPARE(wizard.dialog.currentId(), 1);
        QCOMPARE(successes.size(), 1);
        QCOMPARE(successes.first().first().value<UrlPageResults>().baseServerUrl, _net.tlsUrl());
        QCOMPARE(requestsTo(webFingerPath).size(), 1);
        QCOMPARE(requestsTo(statusPath).size(), 1);
        QCOMPARE(requestsTo(davPath).size(), 1);
    }

    void signInWithoutWebFinger_data()
    {
        QTest::addColumn<QString>("displayName"); // null: the user information has none
        // The second row passes a null string, which makes the server leave the name out. The
        // result must then carry an empty name and not the user id in its place.
        QTest::newRow("display name") << QStringLiteral("Alice A.");
        QTest::newRow("no display name") << QString();
    }

    void signInWithoutWebFinger()
    {
        QFETCH(QString, displayName);
        server().ocs().setUser(QStringLiteral("alice"), displayName);
        Wizard wizard(_nam.get());
        // No WebFinger lookup, so the user and the capabilities have to come from the server
        // address itself.
        enterSignInPage(wizard, _net.tlsUrl(), false);
        QSignalSpy successes(wizard.signIn, &OAuthPageController::success);

        QVERIFY(signInWithBrowser(wizard));

        QCOMPARE(successes.size(), 1);
        const auto results = successes.first().first().value<OAuthPageResults>();
        QCOMPARE(results.token, server().openId().accessToken());
        QCOMPARE(results.refreshToken, server().openId().refreshToken());
        QVERIFY(results.webfingerUserInfoUrl.isEmpty());
        QCOMPARE(results.davUser, QStringLiteral("alice"));
        QCOMPARE(results.displayName, displayName);
        QVERIFY(results.capabilities.spacesSupport().enabled);
        QVERIFY(results.error.isEmpty());
        QVERIFY(Wizard::errorLabel(wizard.signInPage)->text().isEmpty());
        QVERIFY(requestsTo(webFingerPath).isEmpty());
        QCOMPARE(requestsTo(userPath).size(), 1);
        QCOMPARE(requestsTo(capabilitiesPath).size(), 1);
        // The Host header shows which address was really asked, since the listener can be reached
        // under more than one name.
        QCOMPARE(requestsTo(userPath).first().header("Host"), _net.tlsUrl().authority().toLatin1());
        // The page passes once, then a validation is a new attempt again.
        QVERIFY(wizard.signIn->validate());
        QVERIFY(!wizard.signIn->validate());
    }

    void firstWebFingerInstanceServesTheLookups_data()
    {
        QTest::addColumn<QString>("accountAt"); // "instance", "server" or none
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no account") << QString() << true;
        QTest::newRow("account at the instance") << QStringLiteral("instance") << false;
        // The new account would live at the instance, so an account of the same user at the
        // server's own address is no duplicate.
        QTest::newRow("account at the server") << QStringLiteral("server") << true;
    }

    void firstWebFingerInstanceServesTheLookups()
    {
        QFETCH(QString, accountAt);
        QFETCH(bool, accepted);
        // The same listener under another name: the requests show which name they were sent to.
        const QUrl instance(QStringLiteral("https://localhost:%1/").arg(server().tlsPort()));
        // Two instances are offered and only the first may be used. A lookup at the second would
        // have a path that starts with /second/ and would be missing from the counts below.
        server().webFinger().setInstances({{instance.toString(), _net.tlsUrl(QStringLiteral("/second/")).toString()}});
        if (!accountAt.isEmpty()) {
            registerAccount(accountAt == QLatin1String("instance") ? instance : _net.tlsUrl(), QStringLiteral("alice"));
        }
        Wizard wizard(_nam.get());
        enterSignInPage(wizard, _net.tlsUrl(), true);
        QSignalSpy successes(wizard.signIn, &OAuthPageController::success);

        QVERIFY(signInWithBrowser(wizard));

        QCOMPARE(requestsTo(webFingerPath).size(), 1);
        QCOMPARE(requestsTo(userPath).size(), 1);
        QCOMPARE(requestsTo(userPath).first().header("Host"), instance.authority().toLatin1());
        if (accepted) {
            QCOMPARE(successes.size(), 1);
            QCOMPARE(successes.first().first().value<OAuthPageResults>().webfingerUserInfoUrl, instance);
            QCOMPARE(requestsTo(capabilitiesPath).first().header("Host"), instance.authority().toLatin1());
        } else {
            QCOMPARE(successes.size(), 0);
            QCOMPARE(Wizard::errorLabel(wizard.signInPage)->text(), QStringLiteral("You are already connected to an account with these credentials."));
            // A duplicate is recognised as soon as the user is known, so the capabilities are not
            // requested any more.
            QVERIFY(requestsTo(capabilitiesPath).isEmpty());
        }
    }

    void signInIsRefused_data()
    {
        QTest::addColumn<QString>("accountUser"); // empty: no account
        QTest::addColumn<QString>("accountUrl"); // empty: the server's
        QTest::addColumn<bool>("spaces");
        QTest::addColumn<QString>("error");
        QTest::newRow("same user, same URL") << QStringLiteral("alice") << QString() << true
                                             << QStringLiteral("You are already connected to an account with these credentials.");
        // The account's address is only compared. Another port is enough to make it a different
        // server.
        QTest::newRow("same user, other URL") << QStringLiteral("alice") << QStringLiteral("https://127.0.0.1:9/") << true << QString();
        // User ids are compared exactly, so an account of Alice does not block a sign-in as alice.
        QTest::newRow("user id differs in case") << QStringLiteral("Alice") << QString() << true << QString();
        QTest::newRow("no spaces") << QString() << QString() << false << QStringLiteral("The server is not supported by this client.");
    }

    void signInIsRefused()
    {
        QFETCH(QString, accountUser);
        QFETCH(QString, accountUrl);
        QFETCH(bool, spaces);
        QFETCH(QString, error);
        if (!accountUser.isEmpty()) {
            registerAccount(accountUrl.isEmpty() ? _net.tlsUrl() : QUrl(accountUrl), accountUser);
        }
        // Set before the sign-in, because the page reads the capabilities only after the browser
        // has returned.
        server().ocs().setCapabilities(Test::OcsEndpoints::standardCapabilities(QStringLiteral("7.1.0"), spaces));
        Wizard wizard(_nam.get());
        // Goes through the real URL page, so the dialog is visible and on page 1 for the
        // screenshot of the error.
        toSignInPage(wizard);
        QSignalSpy successes(wizard.signIn, &OAuthPageController::success);
        QSignalSpy failures(wizard.signIn, &OAuthPageController::failure);

        QVERIFY(signInWithBrowser(wizard));

        QCOMPARE(Wizard::errorLabel(wizard.signInPage)->text(), error);
        // Each attempt has to end in exactly one of the two signals; an empty error stands for
        // success.
        QCOMPARE(successes.size(), error.isEmpty() ? 1 : 0);
        QCOMPARE(failures.size(), error.isEmpty() ? 0 : 1);
        if (!spaces) {
            QCOMPARE(failures.first().first().value<OAuthPageResults>().error, error);
            QCoreApplication::processEvents();
            QVERIFY(!Test::saveScreenshot(&wizard.dialog, QStringLiteral("signinpage-error")).isEmpty());
        }
    }

    void failedSignInTellsWhatToDo_data()
    {
        QTest::addColumn<Test::OpenIdProvider::Discovery>("discovery");
        QTest::addColumn<Test::OpenIdProvider::TokenAnswer>("tokenAnswer");
        QTest::addColumn<QString>("error");
        using Discovery = Test::OpenIdProvider::Discovery;
        using TokenAnswer = Test::OpenIdProvider::TokenAnswer;
        // The rows fail at different stages, and the placeholder in each text takes the same
        // advice, which the test fills in.
        QTest::newRow("token refused") << Discovery::Normal << TokenAnswer::InvalidGrant
                                       << QStringLiteral("Error while trying to log in to OAuth2-enabled server. %1");
        QTest::newRow("token endpoint on http") << Discovery::HttpTokenEndpoint << TokenAnswer::Tokens
                                                << QStringLiteral("OAuth2 authentication requires a secured connection. %1");
        QTest::newRow("no provider") << Discovery::Missing << TokenAnswer::Tokens << QStringLiteral("Authorization server unreachable. %1");
    }

    void failedSignInTellsWhatToDo()
    {
        QFETCH(Test::OpenIdProvider::Discovery, discovery);
        QFETCH(Test::OpenIdProvider::TokenAnswer, tokenAnswer);
        QFETCH(QString, error);
        server().openId().setDiscovery(discovery);
        server().openId().setTokenAnswer(tokenAnswer);
        // init() does not set these two answers back itself. The guard does so even when a failed
        // check leaves the function early; otherwise later sign-ins would fail too.
        const auto restore = qScopeGuard([this] {
            server().openId().setDiscovery(Test::OpenIdProvider::Discovery::Normal);
            server().openId().setTokenAnswer(Test::OpenIdProvider::TokenAnswer::Tokens);
        });
        Wizard wizard(_nam.get());
        enterSignInPage(wizard, _net.tlsUrl(), false);
        QSignalSpy failures(wizard.signIn, &OAuthPageController::failure);

        QVERIFY(!wizard.signIn->validate());
        // An attempt may fail before there is a link to open or only after the browser has been
        // there, so either event ends the wait.
        QVERIFY(QTest::qWaitFor([&] { return !failures.isEmpty() || !_browser.links.isEmpty(); }, 20000));
        // The browser is needed only if the attempt has got as far as a link, as when the provider
        // refuses the token at the end.
        if (failures.isEmpty()) {
            _browser.visit(_browser.links.first(), true);
        }

        QCOMPARE(failures.size(), 1);
        const QString expected =
            error.arg(QStringLiteral("Please copy the authentication URL using the button above, and provide this information to support."));
        QCOMPARE(failures.first().first().value<OAuthPageResults>().error, expected);
        QCOMPARE(Wizard::errorLabel(wizard.signInPage)->text(), expected);
        // Without a token there is nothing to sign the user request with, so it must not be sent.
        QVERIFY(requestsTo(userPath).isEmpty());
    }

    void userInfoWithoutIdFailsVisibly()
    {
        // The reply is valid and has a display name but no id. The page must not take the display
        // name for the user, and it stops before the capabilities.
        server().setReply("GET", userPath, HttpResponse::make(200, R"({"ocs":{"data":{"display-name":"Alice A."}}})", "application/json"));
        Wizard wizard(_nam.get());
        enterSignInPage(wizard, _net.tlsUrl(), false);
        QSignalSpy successes(wizard.signIn, &OAuthPageController::success);
        QSignalSpy failures(wizard.signIn, &OAuthPageController::failure);

        QVERIFY(signInWithBrowser(wizard));

        QCOMPARE(successes.size(), 0);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(Wizard::errorLabel(wizard.signInPage)->text(), QStringLiteral("The server did not name the signed-in user."));
        QVERIFY(requestsTo(capabilitiesPath).isEmpty());
    }

    void newAttemptReplacesTheOpenOne()
    {
        Wizard wizard(_nam.get());
        toSignInPage(wizard);
        QVERIFY(!wizard.signIn->validate());
        QTRY_COMPARE_WITH_TIMEOUT(_browser.links.size(), 1, 20000);
        const QUrl first = _browser.links.first();
        // The port in the link's redirect address belongs to the local listener of this attempt,
        // so it tells whether the attempt is still waiting.
        const quint16 firstPort = redirectPort(first);
        QVERIFY(!portRefuses(firstPort));

        // The first attempt is still open, so this is no repeated question for its result: it has
        // to give the attempt up and start another.
        QVERIFY(!wizard.signIn->validate());
        QTRY_COMPARE_WITH_TIMEOUT(_browser.links.size(), 2, 20000);
        // Whatever the replaced attempt left to deleteLater() goes now; a listener among it would
        // still accept connections in the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const QUrl second = _browser.links.at(1);
        QVERIFY(first != second);
        QVERIFY(portRefuses(firstPort));
        QVERIFY(!portRefuses(redirectPort(second)));
        // Found by its position, the third label of the page; the accessible name on the next line
        // confirms that it is the right one.
        auto *linkLabel = wizard.signInPage->findChildren<QLabel *>().at(2);
        QCOMPARE(linkLabel->accessibleName(), QStringLiteral("Sign in URL"));
        QCOMPARE(linkLabel->textFormat(), Qt::PlainText);
        // Only the first 20 characters are compared, so the label is free to shorten the rest of a
        // long link.
        QVERIFY(linkLabel->text().startsWith(second.toString(QUrl::FullyEncoded).left(20)));
        // How to finish without a browser window stands beside the copy button, with or without an error.
        wizard.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard.dialog));
        auto *hint = wizard.signInPage->findChild<QLabel *>(QStringLiteral("SignInLinkHint"));
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("If no browser window opened, copy the link and open it in a browser"));
        auto *copy = wizard.signInPage->findChild<QPushButton *>(QStringLiteral("CopyUrlToClipboardButton"));
        // The button and the hint may have different parents, so both are mapped to the page
        // before their edges are compared.
        const QRect button(copy->mapTo(wizard.signInPage, QPoint()), copy->size());
        const QRect hintArea(hint->mapTo(wizard.signInPage, QPoint()), hint->size());
        // QRect::bottom() is the last row inside the rectangle: a button at 100 with a height of
        // 30 has its bottom at 129, and the hint may then start anywhere from 129 to 145.
        QVERIFY2(hintArea.top() >= button.bottom() && hintArea.top() - button.bottom() <= 16,
            qPrintable(QStringLiteral("button %1, hint at %2").arg(button.bottom()).arg(hintArea.top())));
        QVERIFY(hintArea.right() >= button.right() - 1);
        // The height that the wrapped text needs at its present width must fit into the label, or
        // its last line would be cut off.
        QVERIFY(hint->heightForWidth(hint->width()) <= hint->height());
        QCoreApplication::processEvents();
        QVERIFY(!Test::saveScreenshot(&wizard.dialog, QStringLiteral("signinpage-link")).isEmpty());

        // The second attempt goes on as usual.
        _browser.visit(second, true);
        // The capabilities are asked for last, after the token and the user, so this request shows
        // that the second attempt came through.
        QTRY_VERIFY(!requestsTo(capabilitiesPath).isEmpty());
    }

    void linkOpenedByHandSignsInWhenNoBrowserOpens()
    {
        Wizard wizard(_nam.get());
        toSignInPage(wizard);
        QSignalSpy failures(wizard.signIn, &OAuthPageController::failure);
        QSignalSpy successes(wizard.signIn, &OAuthPageController::success);
        // No handler of https links: the system cannot open a browser.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        const auto restore = qScopeGuard([this] { QDesktopServices::setUrlHandler(QStringLiteral("https"), &_browser, "openUrl"); });

        QVERIFY(!wizard.signIn->validate());
        // The failure is reported while the attempt stays open. If it were closed here, the copied
        // link would lead back to a port where nobody listens.
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 20000);
        // Not an error report for support: what to do to finish.
        QCOMPARE(Wizard::errorLabel(wizard.signInPage)->text(),
            QStringLiteral("Unable to open browser with provided URL. Copy the link with the button above and open it in a browser."));

        // The user copies the link and opens it in a browser by hand: the attempt is still waiting for it.
        QTest::mouseClick(wizard.signInPage->findChild<QPushButton *>(QStringLiteral("CopyUrlToClipboardButton")), Qt::LeftButton);
        _browser.visit(QUrl(QGuiApplication::clipboard()->text()), true);
        QTRY_COMPARE_WITH_TIMEOUT(successes.size(), 1, 20000);
        QCOMPARE(successes.first().first().value<OAuthPageResults>().token, server().openId().accessToken());
    }

    void copyButtonToolTipFollowsTheClipboard()
    {
        Wizard wizard(_nam.get());
        toSignInPage(wizard);
        auto *copy = wizard.signInPage->findChild<QPushButton *>(QStringLiteral("CopyUrlToClipboardButton"));
        QVERIFY(copy);
        QCOMPARE(copy->size(), QSize(30, 30));
        QVERIFY(copy->text().isEmpty());
        QVERIFY(!copy->icon().isNull());
        QCOMPARE(copy->toolTip(), QStringLiteral("Copy URL")); // no link yet, whatever the empty clipboard equals
        QVERIFY(!wizard.signIn->validate());
        QTRY_COMPARE_WITH_TIMEOUT(_browser.links.size(), 1, 20000);
        // The copied text is compared in its fully encoded form, the one that can be pasted into a
        // browser unchanged.
        const QString link = _browser.links.first().toString(QUrl::FullyEncoded);
        // A link alone does not change the tooltip; it has to be on the clipboard.
        QCOMPARE(copy->toolTip(), QStringLiteral("Copy URL"));

        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), link);
        QTRY_COMPARE(copy->toolTip(), QStringLiteral("URL copied"));

        // The tooltip follows what the clipboard holds, not the click: other text takes the notice
        // away, and the same link set from elsewhere brings it back. News of a change may arrive
        // through the event loop, hence the retries.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        QTRY_COMPARE(copy->toolTip(), QStringLiteral("Copy URL"));
        QGuiApplication::clipboard()->setText(link);
        QTRY_COMPARE(copy->toolTip(), QStringLiteral("URL copied"));
    }

    void pageFrame()
    {
        Wizard wizard(_nam.get());
        for (QWizardPage *page : {wizard.urlPage, wizard.signInPage}) {
            const QMargins margins = page->layout()->contentsMargins();
            QCOMPARE(margins, QMargins(50, 0, 50, 0));
            QCOMPARE(page->layout()->spacing(), 12);
            // The logo has to stay the first label of each page, just as the error label has to
            // stay the last.
            QLabel *logo = page->findChildren<QLabel *>().first();
            QCOMPARE(logo->pixmap().deviceIndependentSize().toSize(), Theme::instance()->wizardHeaderLogo().pixmap(QSize(200, 100)).size());
            QLabel *error = Wizard::errorLabel(page);
            QVERIFY(error->wordWrap());
            QCOMPARE(error->textFormat(), Qt::PlainText);
            // The inactive colours are read, which apply while the window does not have the focus;
            // text and background come from the same group.
            const QColor text = error->palette().color(QPalette::Inactive, QPalette::WindowText);
            // 4.5 to 1 is the least contrast that WCAG level AA asks of normal text.
            QVERIFY(ReadableColours::contrastRatio(text, error->palette().color(QPalette::Inactive, QPalette::Base)) >= 4.5);
            // The red channel must lead both others by more than 60, so that darkening for
            // contrast does not turn the text grey or brown: 200, 40, 40 passes, while 180, 130,
            // 130 fails because 180 is not above 190.
            QVERIFY(text.red() > text.green() + 60 && text.red() > text.blue() + 60); // still a red
        }
        // The two pages word the name of their logo differently, so each is compared with its own
        // text.
        QCOMPARE(wizard.urlPage->findChildren<QLabel *>().first()->accessibleName(), QStringLiteral("%1 logo").arg(Theme::instance()->appNameGUI()));
        QCOMPARE(wizard.signInPage->findChildren<QLabel *>().first()->accessibleName(),
            QStringLiteral("Application Name Logo %1").arg(Theme::instance()->appNameGUI()));
        QCOMPARE(wizard.addressField()->accessibleName(), QStringLiteral("Server address field"));
    }
};

// The test class is declared in a source file, so its generated meta-object code has to be
// included here, after the class, for its signals and slots to link.
VX_TEST_MAIN(TestNewAccountWizard)
#include "testnewaccountwizard.moc"
