// The "Sign in required" page of an account whose tokens are gone: shown in the
// account's view of a real main window, driven by the loopback server's OpenID
// Connect provider and a stand-in browser, tokens kept in a real Secret Service;
// the page alone for its link, copy button and layout.

#include "foldermanfixture.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/creds/credentials.h"
#include "gui/folders/folderman.h"
#include "gui/mainwindow/accountview.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/signin/requestauthenticationcontroller.h"
#include "gui/signin/requestauthenticationwidget.h"
#include "gui/widgets/accountmodalwidget.h"
#include "gui/widgets/readablecolours.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/creds/credentialjob.h"
#include "libsync/creds/credentialmanager.h"
#include "libsync/theme.h"

#include "server/ocsendpoints.h"
#include "server/testserver.h"
#include "support/readability.h"
#include "support/browserstandin.h"
#include "support/networkfixture.h"
#include "support/recordingprompt.h"
#include "mainwindowlook.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using namespace VXS;
using VXS::Test::OpenIdProvider;

namespace {

// Upper bound in milliseconds for a single wait. The waits poll a condition and return as soon as
// it holds, so a passing run doesn't spend this time; only a failing one does.
constexpr int waitMsRequestAuthentication = 30000;
// Key of the refresh token in an account's credential store. Tests write it, read it back and
// check that it is gone, so one constant keeps the three in step.
const QString tokenKey = QStringLiteral("http/oauthtoken");

// Finds a button by its exact text among all descendants of the page, and gives null when none
// matches. Callers that click the result at once rely on the page having that button.
QPushButton *buttonRequestAuthentication(QWidget *page, const QString &text)
{
    for (auto *buttonRequestAuthentication : page->findChildren<QPushButton *>()) {
        if (buttonRequestAuthentication->text() == text) {
            return buttonRequestAuthentication;
        }
    }
    return nullptr;
}

// Looks a label up by its accessible name, which stays the same while the text changes. Null means
// the page has no such label, and some tests assert exactly that.
QLabel *labelNamed(QWidget *page, const QString &accessibleName)
{
    for (auto *label : page->findChildren<QLabel *>()) {
        if (label->accessibleName() == accessibleName) {
            return label;
        }
    }
    return nullptr;
}

/** The copy button: the one without text. */
QPushButton *copyButton(QWidget *page)
{
    return buttonRequestAuthentication(page, QString());
}

/** The red error line: the selectable label. */
QLabel *labelWithText(QWidget *page, const QString &text)
{
    const auto labels = page->findChildren<QLabel *>();
    // Compares the whole text, so a label that merely contains the words is not found. No match
    // gives null instead of dereferencing the end iterator.
    const auto it = std::find_if(labels.cbegin(), labels.cend(), [&text](const QLabel *label) { return label->text() == text; });
    return it == labels.cend() ? nullptr : *it;
}

// Recognises the error line by its text being selectable with the mouse, not by its wording, so it
// can be found before any error is set. The first such label wins, so a second selectable label on
// the page could be returned in its place.
QLabel *errorLabel(QWidget *page)
{
    for (auto *label : page->findChildren<QLabel *>()) {
        if (label->textInteractionFlags() & Qt::TextSelectableByMouse) {
            return label;
        }
    }
    return nullptr;
}

// True only when both actions can be used. A page starts with them disabled and setUrl() with a
// link enables them, so most tests wait on this as the sign that the first link has arrived. Both
// buttons must exist, as the lookups are not checked for null.
bool buttonsEnabled(QWidget *page)
{
    return buttonRequestAuthentication(page, QStringLiteral("Sign in"))->isEnabled() && buttonRequestAuthentication(page, QStringLiteral("Stay logged out"))->isEnabled();
}

// At namespace scope, so that the counting lambda in unreachableServerIsTriedOnTheInterval() can
// use it without a capture.
const QString statusPath = QStringLiteral("/status.php");

/** Records what is asked and told, and names the main window as the parent of the account views. */
class PromptOverWindow : public Test::RecordingPrompt
{
public:
    // Keeps a plain pointer and takes no ownership, so the window must outlive the prompt. The
    // tests create the prompt as a local, which goes before cleanup() drops the application.
    explicit PromptOverWindow(QWidget *window)
        : _window(window)
    {
    }
    QWidget *dialogParent() const override { return _window; }

private:
    QWidget *_window;
};

} // namespace

// Each test gets a fresh provider, folder manager and application from init(), then usually adds
// an account that must sign in again. The account's view then shows the page; the test presses its
// buttons, takes the link from the recorded browser links and visits it, and the provider's answer
// drives the account on to connected or to an error. Waiting for a result runs the event loop, so
// the page can be deleted during a wait; tests that expect this hold it in a QPointer. The last
// few tests build the widget alone, without an account.
class TestRequestAuthentication : public QObject
{
    Q_OBJECT

    Test::NetworkFixture _net;
    // Uses the network fixture's access manager, so it has to be declared after _net: members are
    // initialised in the order of their declaration.
    Test::BrowserStandIn _browser{&_net.nam()};
    // Declared before _application, so that it is destroyed after it. This is the order cleanup()
    // keeps too.
    std::unique_ptr<FolderMan> _folderMan;
    std::unique_ptr<Application> _application;
    // Set by each test that adds an account and not deleted here. cleanup() clears it, so that no
    // test starts with the state of the one before. view() and storedRefreshToken() need it set.
    AccountState *_state = nullptr;
    QTemporaryDir _davRoot;

    OpenIdProvider &provider() { return _net.server().openId(); }
    SettingsDialog *window() const { return _application->gui()->settingsDialog(); }
    AccountView *view() const { return window()->accountView(_state->account()); }
    // The widget whose enabled state tells whether the rest of the window can be used: disabled
    // while the sign-in page is up, enabled again once the page has gone.
    QWidget *quickHost() const { return window()->findChild<QWidget *>(QStringLiteral("quickWidget")); }

    /** The sign-in page in the account's view, once it is there. */
    RequestAuthenticationWidget *page() const
    {
        // Stays null when the wait runs out, so callers check the result with QVERIFY before they
        // use it.
        RequestAuthenticationWidget *found = nullptr;
        QTest::qWaitFor(
            [this, &found] {
                found = view()->findChild<RequestAuthenticationWidget *>();
                return found != nullptr;
            },
            waitMsRequestAuthentication);
        return found;
    }

    // Reads the label as it stands, without waiting. A long link is shown shortened, so this text
    // is good for a look at its start or for emptiness; fullUrl() gives the whole link.
    QString shownUrl(RequestAuthenticationWidget *page) const { return labelNamed(page, QStringLiteral("Sign in URL"))->text(); }

    /**
     * An account that must sign in again: a stored refresh token that the
     * provider refuses, or none stored.
     */
    void addAccountWithRefusedRefresh(bool storeToken = true)
    {
        auto *account = new Account(QUuid::createUuid(), QStringLiteral("alice"), _net.tlsUrl());
        // The loopback server's own authority is approved before the account is handed
        // credentials, because the account's URL is a TLS one.
        account->setApprovedCerts({_net.server().authority()});
        if (storeToken) {
            // The write to the store finishes later through the event loop. Waiting for it here
            // ensures that the token is in place before the credentials that read it exist.
            QSignalSpy stored(account->credentialManager()->set(tokenKey, QStringLiteral("revoked")), &QKeychain::Job::finished);
            QVERIFY(stored.wait(waitMsRequestAuthentication));
            // Queued before the account is added, so that the refusal meets the refresh of the
            // stored token. Without a stored token nothing is queued, as the refusal would
            // otherwise be left for a later token request, such as the one of the sign-in itself.
            provider().queueTokenAnswer(OpenIdProvider::TokenAnswer::InvalidGrant);
        }
        account->setCredentials(new Credentials(account));
        _state = AccountManager::instance()->addAccount(account);
        QVERIFY(_state);
    }

    /** The whole link of the page, as the copy button hands it to the clipboard. */
    static QString fullUrl(RequestAuthenticationWidget *page)
    {
        // Goes through the real button, so it overwrites the clipboard each time it is called,
        // also when it is polled inside a wait.
        copyButton(page)->click();
        return QGuiApplication::clipboard()->text();
    }

    /** The refresh token in the account's store; empty when none is there. */
    QString storedRefreshToken()
    {
        QString value;
        bool done = false;
        // A null job, a wait that runs out and an entry without a value all end in an empty
        // string, so an empty result doesn't tell them apart.
        if (auto *job = _state->account()->credentialManager()->get(tokenKey)) {
            connect(job, &CredentialJob::finished, this, [&value, &done, job] {
                value = job->data().toString();
                done = true;
            });
            QTest::qWaitFor([&done] { return done; }, waitMsRequestAuthentication);
        }
        return value;
    }

    // Counts refreshes and sign-ins alike, since both go to the token path. It serves the failure
    // message of signInThroughThePage().
    int tokenRequests()
    {
        const auto requests = _net.server().requests();
        return static_cast<int>(std::count_if(requests.cbegin(), requests.cend(), [](const auto &r) { return r.path == OpenIdProvider::tokenPath; }));
    }

    // Takes the oldest link off the list, so repeated presses of "Sign in" leave further links
    // behind it. An empty URL means that none came in time.
    QUrl nextLink()
    {
        QTest::qWaitFor([this] { return !_browser.links.isEmpty(); }, waitMsRequestAuthentication);
        return _browser.links.isEmpty() ? QUrl() : _browser.links.takeFirst();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Started once for the whole class. The server and the served directory stay for all
        // tests, and init() resets what a test may have changed.
        VX_START_NETWORK(_net);
        QVERIFY(_davRoot.isValid());
    }

    void init()
    {
        _net.reset();
        // A test can end with links left over: signInThroughThePage() presses twice and visits
        // one. Left in the list, the other would be what the next test's nextLink() returns.
        _browser.links.clear();
        // Replacing the whole provider drops the settings of the test before, such as denied
        // authorization or missing discovery. The client and the refresh token must therefore be
        // set after this line.
        provider() = OpenIdProvider();
        // The same client id and secret that the theme gives the application, so that the provider
        // knows the client that asks.
        provider().setClient(Theme::instance()->oauthClientId(), Theme::instance()->oauthClientSecret());
        provider().setRefreshToken(QStringLiteral("refresh-0"));
        _net.server().setBearerRequired(true);
        _net.server().ocs().setUser(QStringLiteral("alice"), QStringLiteral("Alice A."));
        _net.server().ocs().setCapabilities(Test::OcsEndpoints::standardCapabilities());
        _net.server().serveDirectory(QStringLiteral("/remote.php/webdav"), _davRoot.path());
        // The folder manager comes before the application, and the server is fully set up before
        // both, so nothing they ask meets a half-configured server.
        _folderMan = FolderMan::createInstance();
        _application = Application::createInstance(nullptr, QString(), false);
    }
    void cleanup()
    {
        // The reverse of init(): the application goes first, while the folder manager still
        // exists.
        _application.reset();
        Test::FolderManFixture::shutDown(_folderMan);
        _state = nullptr;
    }

    void signInThroughThePage()
    {
        addAccountWithRefusedRefresh();
        // The "this->" is needed: the new local variable already hides the method of the same name
        // in its own initialiser.
        auto *page = this->page();
        QVERIFY(page);
        QVERIFY(qobject_cast<AccountModalWidget *>(view()->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget()));
        QVERIFY(!quickHost()->isEnabled());
        QVERIFY(QTest::qWaitFor([page] { return buttonsEnabled(page); }, waitMsRequestAuthentication));
        QVERIFY(shownUrl(page).startsWith(_net.tlsUrl().toString(QUrl::StripTrailingSlash)));
        // Having a link is not enough to open it; the browser gets it only on a press of "Sign
        // in".
        QVERIFY(_browser.links.isEmpty());
        // How to go on when no browser window opens stands under the copy button, whole.
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        auto *hint = page->findChild<QLabel *>(QStringLiteral("SignInLinkHint"));
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("If no browser window opened, copy the link and open it in a browser"));
        // Button and hint may have different parents, so both are mapped to the page's coordinates
        // before they are compared.
        const QRect button(copyButton(page)->mapTo(page, QPoint()), copyButton(page)->size());
        const QRect hintArea(hint->mapTo(page, QPoint()), hint->size());
        // QRect::bottom() is the last row inside the rectangle. For a button from 100 with height
        // 30 it is 129, so a hint starting at 130 to 145 passes; 129 would overlap and 146 would
        // be a gap of 17.
        QVERIFY2(hintArea.top() > button.bottom() && hintArea.top() - button.bottom() <= 16,
            qPrintable(QStringLiteral("button %1, hint at %2").arg(button.bottom()).arg(hintArea.top())));
        QVERIFY(hintArea.right() >= button.right() - 1);
        // A label lower than the height its text needs at this width would cut off a line.
        QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
        QVERIFY(!Test::saveScreenshot(window(), QStringLiteral("sign-in-required")).isEmpty());

        // Each press opens the same link.
        buttonRequestAuthentication(page, QStringLiteral("Sign in"))->click();
        buttonRequestAuthentication(page, QStringLiteral("Sign in"))->click();
        // Checked without a wait: the link is handed to the browser within the click itself.
        QCOMPARE(_browser.links.size(), 2);
        QCOMPARE(_browser.links.at(0), _browser.links.at(1));

        // The page is deleted once the account is connected, so the raw pointer must not be used
        // after the visit. The failure message below reads the error text only while the page is
        // still there.
        QPointer<RequestAuthenticationWidget> guarded = page;
        QCOMPARE(_browser.visit(nextLink())->error(), QNetworkReply::NoError);
        QVERIFY2(QTest::qWaitFor([this] { return _state->isConnected(); }, waitMsRequestAuthentication),
            qPrintable(QStringLiteral("%1 %2 %3").arg(_state->state()).arg(guarded ? errorLabel(guarded)->text() : QStringLiteral("gone")).arg(tokenRequests())));
        // The page may outlive the moment of connecting by some turns of the event loop, hence a
        // wait of its own. The view must then be back on the folders.
        QVERIFY(QTest::qWaitFor([&guarded] { return guarded.isNull(); }, waitMsRequestAuthentication));
        QVERIFY(quickHost()->isEnabled());
        QCOMPARE(view()->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget()->objectName(), QStringLiteral("accountFoldersView"));
        QCOMPARE(_state->account()->credentials()->ready(), true);
        QVERIFY(provider().refreshToken() != QStringLiteral("revoked"));
        // The new token is written after the sign-in succeeds, so the store is read repeatedly
        // until it holds the provider's current one.
        QTRY_COMPARE_WITH_TIMEOUT(storedRefreshToken(), provider().refreshToken(), waitMsRequestAuthentication);
    }

    void signInThatCannotBeStored()
    {
        // Installed before the account is added, so that messages from the very start are recorded
        // too.
        PromptOverWindow prompt(window());
        addAccountWithRefusedRefresh(false);
        auto *page = this->page();
        QVERIFY(page);
        QVERIFY(!page->findChild<QLabel *>(RequestAuthenticationWidget::notStoredLabelName)->isVisible());
        QVERIFY(QTest::qWaitFor([page] { return buttonsEnabled(page); }, waitMsRequestAuthentication));
        // The store refuses every write, as one that is missing or locked does.
        CredentialManager::setWriteErrorForTesting(QKeychain::AccessDenied);
        // The write error is static and would hit the tests that follow. The guard also clears it
        // when a failed QVERIFY returns early.
        const auto restore = qScopeGuard([] { CredentialManager::setWriteErrorForTesting(QKeychain::NoError); });
        buttonRequestAuthentication(page, QStringLiteral("Sign in"))->click();
        QCOMPARE(_browser.visit(nextLink())->error(), QNetworkReply::NoError);
        QVERIFY(QTest::qWaitFor([this] { return _state->isConnected(); }, waitMsRequestAuthentication));

        // Syncing goes on; the account says once why the next start asks again.
        QVERIFY(QTest::qWaitFor([this] { return _state->signInNotStored(); }, waitMsRequestAuthentication));
        // The count below must be exactly one, so a second message gets a little time to show up
        // before it is taken.
        QTest::qWait(300);
        const auto told = prompt.asked(Test::RecordingPrompt::Kind::TrayMessage);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().title.endsWith(QLatin1Char('@') + _state->account()->url().host() + QLatin1Char(':') + QString::number(_state->account()->url().port())),
            qPrintable(told.first().title));
        QCOMPARE(told.first().text, AccountState::signInNotStoredNotice());
        auto *status = view()->findChild<QLabel *>(QStringLiteral("connectionStatusLabel"));
        // The label still reports the connection on its first line and carries the notice as its
        // last, so the failed write doesn't pass for a lost connection.
        QVERIFY2(status->text().startsWith(QStringLiteral("Connected\n")) && status->text().endsWith(QLatin1Char('\n') + AccountState::signInNotStoredNotice()),
            qPrintable(status->text()));
        // The mark outlives the session in the settings, which is how the next start knows the
        // reason. The store itself must hold nothing.
        QVERIFY(Credentials::lastTokenWriteUnfinished(_state->account()));
        QVERIFY(storedRefreshToken().isEmpty());
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QVERIFY(!Test::saveScreenshot(window(), QStringLiteral("sign-in-not-stored-status")).isEmpty());
    }

    // The mark that the last write did not reach the store, as a start finds it after a session whose store was locked.
    void reasonOnThePageUntilAStoreAnswers()
    {
        PromptOverWindow prompt(window());
        addAccountWithRefusedRefresh(false);
        {
            // The block ends the life of the settings object before the mark is read back, so the
            // value has been handed over by then. With account index 0 the full key is
            // "Accounts/0/lastTokenWriteUnfinished".
            auto settings = ConfigFile::settingsWithGroup(QStringLiteral("Accounts"));
            settings->setValue(_state->account()->groupIndex() + QStringLiteral("/lastTokenWriteUnfinished"), true);
        }
        // Guards the key spelled out above: if the credentials code used another name, the test
        // would stop here and not at a missing label later.
        QVERIFY(Credentials::lastTokenWriteUnfinished(_state->account()));
        auto *page = this->page();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([page] { return buttonsEnabled(page); }, waitMsRequestAuthentication));
        auto *reason = page->findChild<QLabel *>(RequestAuthenticationWidget::notStoredLabelName);
        QVERIFY(reason->isVisible());
        QCOMPARE(reason->text(),
            QStringLiteral("Your sign-in could not be stored last time: the system's credential store was not available or was locked."));
        // All of its lines, and no empty band above and below them.
        QVERIFY(reason->height() >= reason->heightForWidth(reason->width()));
        // Allows four pixels of slack: a text that needs 34 may take 34 to 38.
        QVERIFY2(reason->height() <= reason->heightForWidth(reason->width()) + 4,
            qPrintable(QStringLiteral("%1 for %2").arg(reason->height()).arg(reason->heightForWidth(reason->width()))));
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QVERIFY(!Test::saveScreenshot(window(), QStringLiteral("sign-in-required-not-stored")).isEmpty());

        buttonRequestAuthentication(page, QStringLiteral("Sign in"))->click();
        QCOMPARE(_browser.visit(nextLink())->error(), QNetworkReply::NoError);
        QVERIFY(QTest::qWaitFor([this] { return _state->isConnected(); }, waitMsRequestAuthentication));
        // This store answers: the mark goes, and nothing is told.
        QTRY_VERIFY_WITH_TIMEOUT(!Credentials::lastTokenWriteUnfinished(_state->account()), waitMsRequestAuthentication);
        // The mark may go only with a token really in the store, so both are compared. The three
        // checks below cover the places where the notice could appear: the state, the tray and the
        // status label.
        QCOMPARE(storedRefreshToken(), provider().refreshToken());
        QVERIFY(!_state->signInNotStored());
        QVERIFY(prompt.asked(Test::RecordingPrompt::Kind::TrayMessage).isEmpty());
        QVERIFY(!view()->findChild<QLabel *>(QStringLiteral("connectionStatusLabel"))->text().contains(AccountState::signInNotStoredNotice()));
    }

    void errorStaysWhileTheNextAttemptRuns()
    {
        // Set before the account is added, so that the first visit is refused and the page starts
        // another attempt by itself.
        provider().setDenyAuthorization(true);
        addAccountWithRefusedRefresh();
        auto *page = this->page();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([page] { return buttonsEnabled(page); }, waitMsRequestAuthentication));
        // The whole link is compared, because two attempts may differ only in the part that the
        // label cuts off.
        const QString firstUrl = fullUrl(page);
        buttonRequestAuthentication(page, QStringLiteral("Sign in"))->click();
        _browser.visit(nextLink());
        QVERIFY(QTest::qWaitFor([page] { return errorLabel(page)->text() == QStringLiteral("Authentication failed."); }, waitMsRequestAuthentication));
        // The next attempt's link replaces the URL; the error stays.
        QVERIFY(QTest::qWaitFor([page, firstUrl] { return fullUrl(page) != firstUrl; }, waitMsRequestAuthentication));
        QCOMPARE(errorLabel(page)->text(), QStringLiteral("Authentication failed."));
        // The attempt that follows a failure offers its link but doesn't open the browser unasked.
        QVERIFY(_browser.links.isEmpty());

        // The link on the page was made while the provider still refused. The provider decides at
        // the visit, so this same link now succeeds and no further attempt is needed.
        provider().setDenyAuthorization(false);
        buttonRequestAuthentication(page, QStringLiteral("Sign in"))->click();
        QCOMPARE(_browser.visit(nextLink())->error(), QNetworkReply::NoError);
        QVERIFY(QTest::qWaitFor([this] { return _state->isConnected(); }, waitMsRequestAuthentication));
    }

    void noAuthorizationEndpoint()
    {
        // Missing from the start, so the very first attempt finds no place to send the user to.
        provider().setDiscovery(OpenIdProvider::Discovery::Missing);
        // Nothing stored: no refresh, which would need the discovery too.
        addAccountWithRefusedRefresh(false);
        auto *page = this->page();
        QVERIFY(page);
        // The first attempt has nothing to show.
        QTest::qWait(500);
        // No change is expected, so there is no condition to wait for and the time before this is
        // fixed. Without a link both buttons stay disabled.
        QVERIFY(shownUrl(page).isEmpty());
        QVERIFY(!buttonRequestAuthentication(page, QStringLiteral("Sign in"))->isEnabled());
        QVERIFY(!buttonRequestAuthentication(page, QStringLiteral("Stay logged out"))->isEnabled());
    }

    void noAuthorizationEndpointOnALaterAttempt()
    {
        provider().setDenyAuthorization(true);
        addAccountWithRefusedRefresh();
        auto *page = this->page();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([page] { return buttonsEnabled(page); }, waitMsRequestAuthentication));
        // Taken away only after the first link is on the page. The refused visit then leads to a
        // second attempt, and it is this one that finds no endpoint.
        provider().setDiscovery(OpenIdProvider::Discovery::Missing);
        buttonRequestAuthentication(page, QStringLiteral("Sign in"))->click();
        _browser.visit(nextLink());
        QVERIFY(QTest::qWaitFor([this, page] { return shownUrl(page).isEmpty(); }, waitMsRequestAuthentication));
        // Unlike on a failed first attempt, the buttons stay usable although the link is gone. The
        // press below depends on it: it brings up the message that the provider can't be reached.
        QVERIFY(buttonsEnabled(page));
        buttonRequestAuthentication(page, QStringLiteral("Sign in"))->click();
        QVERIFY(QTest::qWaitFor(
            [page] { return errorLabel(page)->text() == QStringLiteral("IdP is unreachable. Contact your system administrator or try again later."); },
            waitMsRequestAuthentication));
    }

    void stayLoggedOut()
    {
        addAccountWithRefusedRefresh();
        auto *page = this->page();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([page] { return buttonsEnabled(page); }, waitMsRequestAuthentication));
        QPointer<RequestAuthenticationWidget> guarded = page;
        buttonRequestAuthentication(page, QStringLiteral("Stay logged out"))->click();
        QVERIFY(QTest::qWaitFor([this] { return _state->isSignedOut(); }, waitMsRequestAuthentication));
        QVERIFY(QTest::qWaitFor([&guarded] { return guarded.isNull(); }, waitMsRequestAuthentication));
        QVERIFY(quickHost()->isEnabled());
        // Staying logged out also removes the refused token from the store. The removal is waited
        // for, as it needn't be done when the page has gone.
        QVERIFY(QTest::qWaitFor([this] { return !_state->account()->credentialManager()->contains(tokenKey); }, waitMsRequestAuthentication));
        QVERIFY(_browser.links.isEmpty());
    }

    void pageDeletedUnderTheController()
    {
        provider().setDenyAuthorization(true);
        auto *account = new Account(QUuid::createUuid(), QStringLiteral("alice"), _net.tlsUrl());
        account->setApprovedCerts({_net.server().authority()});
        account->setCredentials(new Credentials(account));
        _state = AccountManager::instance()->addAccount(account);
        // Signed out by hand, so that the account doesn't bring up a sign-in page of its own
        // beside the one this test creates.
        _state->signOutByUi();
        QPointer<RequestAuthenticationWidget> widget = new RequestAuthenticationWidget;
        RequestAuthenticationController controller(widget);
        // Watches from before the start, so that an early failure is recorded as well.
        QSignalSpy failed(&controller, &RequestAuthenticationController::authenticationFailed);
        controller.startAuthentication(account);
        // The widget was made without a parent; starting the authentication puts it into the
        // account's view at once, without a turn of the event loop.
        QVERIFY(view()->findChild<RequestAuthenticationWidget *>() == widget.data());
        // With the page gone nobody can press "Sign in", yet the controller lives on and has to
        // bring its attempt to an end without touching the widget.
        delete widget;
        // The link goes to the browser at once, the error out as a signal.
        _browser.visit(nextLink());
        // The signal may already have come during the visit, and QSignalSpy::wait() waits only for
        // a new one. Hence the count is looked at first.
        QVERIFY(failed.count() == 1 || failed.wait(waitMsRequestAuthentication));
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Authentication failed."));
    }

    void unreachableServerIsTriedOnTheInterval()
    {
        auto *account = new Account(QUuid::createUuid(), QStringLiteral("alice"), _net.tlsUrl());
        account->setApprovedCerts({_net.server().authority()});
        account->setCredentials(new Credentials(account));
        _state = AccountManager::instance()->addAccount(account);
        _state->signOutByUi();
        // Lets requests caused by adding the account come in before the baseline is taken, so that
        // they aren't counted as attempts.
        QTest::qWait(200);
        // The server takes every connection and closes it without an answer.
        _net.server().addFault("*", statusPath, Test::HttpResponse::Fault::Close, 100000);
        // Counts over the server's whole record, so only the difference of two calls means
        // something: 3 before and 15 after are 12 requests made in between.
        const auto statusRequests = [this] {
            const auto requests = _net.server().requests();
            return std::count_if(requests.cbegin(), requests.cend(), [](const auto &r) { return r.path == statusPath; });
        };
        const auto before = statusRequests();

        PromptOverWindow prompt(window());
        RequestAuthenticationController controller(new RequestAuthenticationWidget);
        // Shortened for the test: 3000 ms of waiting hold six intervals of 500 ms.
        controller.setRetryInterval(std::chrono::milliseconds(500));
        controller.startAuthentication(account);
        QVERIFY(view()->findChild<RequestAuthenticationWidget *>());
        QTest::qWait(3000);
        // About six attempts in three seconds, each a few requests (the toolkit
        // sends one again on a closed connection), where each failure used to
        // start the next at once: hundreds.
        const auto attempts = statusRequests() - before;
        // At least 2 shows that it tries again at all. At most 40 leaves each of about six
        // attempts some six requests, far below what retrying without a pause would make.
        QVERIFY2(attempts >= 2 && attempts <= 40, qPrintable(QString::number(attempts)));
        // The window is brought forward for the first attempt only, not again with each retry.
        QCOMPARE(prompt.asked(Test::RecordingPrompt::Kind::MainWindowRaised).size(), 1);
        const QString error = errorLabel(view()->findChild<RequestAuthenticationWidget *>())->text();
        QCOMPARE(error, QStringLiteral("Authentication failed."));
        controller.cancelAuthentication();
    }

    void copyButtonToolTip_data()
    {
        QTest::addColumn<bool>("alreadyCopied");
        QTest::newRow("clipboard holds the link") << true;
        QTest::newRow("clipboard holds other text") << false;
    }
    void copyButtonToolTip()
    {
        QFETCH(bool, alreadyCopied);
        const QString url = QStringLiteral("https://127.0.0.1/authorize?state=1");
        // The clipboard is filled before the page gets its link, so that the page finds either the
        // same link or another text there.
        QGuiApplication::clipboard()->setText(alreadyCopied ? url : QStringLiteral("other"));
        RequestAuthenticationWidget page;
        page.setUrl(url);
        const QString tip = alreadyCopied ? QStringLiteral("URL copied") : QStringLiteral("Copy URL");
        QCOMPARE(copyButton(&page)->toolTip(), tip);
        copyButton(&page)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), url);
        // The click doesn't change the tip. In the second row the clipboard now holds the link,
        // and the tip still reads "Copy URL".
        QCOMPARE(copyButton(&page)->toolTip(), tip);
    }

    void longUrlElided()
    {
        RequestAuthenticationWidget page;
        QVERIFY(!buttonsEnabled(&page));
        page.resize(500, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // 34 characters and 300 more, 334 in all: too long for the label at both widths used here.
        const QString url = QStringLiteral("https://127.0.0.1/authorize?state=") + QString(300, QLatin1Char('x'));
        page.setUrl(url);
        QVERIFY(buttonsEnabled(&page));
        auto *label = labelNamed(&page, QStringLiteral("Sign in URL"));
        const QString narrow = label->text();
        // The shortened text ends in an ellipsis (U+2026). Without that last character it must be
        // a plain beginning of the link, which shows that the cut is at the end and not in the
        // middle.
        QVERIFY(narrow.endsWith(QChar(0x2026)));
        QVERIFY(url.startsWith(narrow.chopped(1)));

        page.resize(900, 500);
        // The label is laid out and shortened again through the event loop after a resize, so its
        // text is polled. More width must show more of the link, though still not all of it.
        QTRY_VERIFY(label->text().size() > narrow.size());
        QVERIFY(label->text().endsWith(QChar(0x2026)));

        // An equal link changes nothing, the clipboard gets the whole one.
        page.setErrorMessage(QStringLiteral("kept"));
        const QString shown = label->text();
        page.setUrl(url);
        QCOMPARE(label->text(), shown);
        copyButton(&page)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), url);
    }

    void readableInsideTheSyncPage_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The main window's sheet colours the labels and buttons of the Sync page for its own background.
    void readableInsideTheSyncPage()
    {
        QFETCH(bool, dark);
        QWidget window;
        QWidget *syncPage = Test::syncPageIn(window, dark);
        // Built as a child of the sync page, so that the style sheet of its surroundings applies
        // to it as in the main window.
        auto *page = new RequestAuthenticationWidget(syncPage);
        (new QVBoxLayout(syncPage))->addWidget(page);
        page->setUrl(QStringLiteral("https://127.0.0.1/authorize?state=1"));
        page->setErrorMessage(QStringLiteral("Authentication failed."));

        // The smallest size forces the texts to wrap, the large one gives them room. The list is
        // built once, so the size hint is taken before the first resize.
        for (const QSize &size : {window.minimumSizeHint(), QSize(1600, 1000)}) {
            window.resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCoreApplication::processEvents();
            const QImage shot = window.grab().toImage();
            // A point in the page's margin, clear of texts and buttons. It must show the theme's
            // colour, and the contrast of the labels is measured against it.
            const QColor background = shot.pixelColor(page->mapTo(&window, QPoint(10, 10)));
            QCOMPARE(background, Theme::instance()->wizardHeaderBackgroundColor());
            // Gives the highest contrast that any pixel of the widget has with the given colour.
            // Smoothed edges of letters are paler than their strokes, so an average would say
            // little, while the best pixel shows the colour of the text itself.
            const auto strongest = [&shot, &window](QWidget *widget, const QColor &against) {
                // Mapped to the window, because the shot is of the window. Widget coordinates
                // serve directly as pixel positions, which presumes a device pixel ratio of 1.
                const QRect area(widget->mapTo(&window, QPoint()), widget->size());
                // The lowest contrast ratio there is, that of two equal colours.
                double best = 1;
                // bottom() and right() still belong to the area, hence "<=": a widget 20 high at 5
                // covers rows 5 to 24.
                for (int y = area.top(); y <= area.bottom(); ++y) {
                    for (int x = area.left(); x <= area.right(); ++x) {
                        best = std::max(best, ReadableColours::contrastRatio(shot.pixelColor(x, y), against));
                    }
                }
                return best;
            };
            for (const QString &text : {QStringLiteral("Sign in required"), QStringLiteral("Authentication failed."),
                     QStringLiteral("If no browser window opened, copy the link and open it in a browser")}) {
                QLabel *label = labelWithText(page, text);
                QVERIFY(label);
                // 4.5:1 is the WCAG minimum for text of normal size.
                QVERIFY2(strongest(label, background) >= 4.5, qPrintable(text));
            }
            // A narrow page wraps its texts onto more lines and has the height for all of them.
            for (const QLabel *label : page->findChildren<QLabel *>()) {
                // Labels that don't wrap or are empty have no lines that a narrow width could cut
                // off.
                if (label->wordWrap() && !label->text().isEmpty()) {
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                        qPrintable(QStringLiteral("%1: %2 < %3").arg(label->text()).arg(label->height()).arg(label->heightForWidth(label->width()))));
                }
            }
            // The icon stands out from the button that holds it (3:1 is what a graphic needs).
            QPushButton *copy = copyButton(page);
            // Taken just inside the button's corner, beside the icon. The icon is measured against
            // this face and not against the page, since the face is what lies behind it.
            const QColor buttonFace = shot.pixelColor(copy->mapTo(&window, QPoint(3, 3)));
            QVERIFY2(strongest(copy, buttonFace) >= 3, qPrintable(buttonFace.name()));
            // The name holds the scheme and the size, as in "sync-page-dark-1600x1000", so the
            // shots of the rows and sizes don't replace each other.
            QVERIFY(!Test::saveScreenshot(&window, QStringLiteral("sync-page-%1-%2x%3").arg(QLatin1String(dark ? "dark" : "light")).arg(size.width()).arg(size.height())).isEmpty());
        }
        // Neither the page's rules nor the sync page's reach a tooltip, such as the copy button's.
        const QStringList faults = Test::tooltipFaultsWithin(&window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void noGapWithoutOrganisationLogo()
    {
        // What follows holds only for a theme without a footer logo, so this is checked first.
        QVERIFY(Theme::instance()->wizardFooterLogo().isNull());
        RequestAuthenticationWidget page;
        // The label must be missing altogether: an empty one would still take up room in the
        // layout.
        QVERIFY(!labelNamed(&page, QStringLiteral("Additional logo defined by the organization")));
        QVERIFY(labelNamed(&page, QStringLiteral("Application Name Logo %1").arg(Theme::instance()->appNameGUI())));
        page.setUrl(QStringLiteral("https://127.0.0.1/authorize?state=1"));
        page.setErrorMessage(QStringLiteral("Authentication failed."));
        page.resize(600, 560);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!Test::saveScreenshot(&page, QStringLiteral("sign-in-page")).isEmpty());
    }
};

VX_TEST_MAIN(TestRequestAuthentication)
#include "testrequestauthentication.moc"
