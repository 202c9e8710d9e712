// The new-account builder against the loopback server and a real Secret
// Service: a complete model becomes a registered account that is saved, keeps
// its refresh token and asks for its folders once it connects; an account that
// must sign in again first still completes; a first check that fails removes
// the account again, from inside its state's own signal.

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/newaccountbuilder.h"
#include "gui/accounts/newaccountmodel.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/creds/abstractcredentials.h"
#include "libsync/theme.h"

#include "server/ocsendpoints.h"
#include "server/openidprovider.h"
#include "server/testserver.h"
#include "support/browserstandin.h"
#include "support/networkfixture.h"
#include "support/ocsreplies.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;
using VXS::Test::OpenIdProvider;

namespace {

// Upper limit in milliseconds for each wait on the network, here one minute. The waits return as
// soon as their condition holds, so only a failing run spends the whole time.
constexpr int waitMsNewAccountBuilder = 60000;
// The key under which the tests read the stored credential back. Whatever its name suggests, the
// value expected there is the refresh token, not the access token.
const QString tokenKeyNewAccountBuilder = QStringLiteral("http/oauthtoken");

// Opens the settings file anew and reports whether the group holds a key at any depth, since
// allKeys() also lists the keys of subgroups. A missing group and an empty one both give false.
bool settingsHaveGroup(const QString &group)
{
    QSettings settings(ConfigFile::configFile(), QSettings::IniFormat);
    settings.beginGroup(group);
    return !settings.allKeys().isEmpty();
}

// Lets pending events run and then carries out pending deletions, so that a null QPointer
// afterwards proves that the object was released.
void turnEventLoop()
{
    QTest::qWait(0);
    // Plain event processing does not destroy an object at the loop level where deleteLater() was
    // called, so the deletion events are sent by type. The null receiver stands for all objects of
    // this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Each test fills a model, hands it to a builder, starts build() and follows the signals while the
// client talks to the loopback server. init() and cleanup() run around every data row, so no row
// sees the accounts, settings or server answers of the one before.
class TestNewAccountBuilder : public QObject
{
    Q_OBJECT

    Test::NetworkFixture _net;
    // Must stay below _net: members are initialised in the order of declaration, and this one
    // takes the address of the fixture's network access manager.
    Test::BrowserStandIn _browser{&_net.nam()};
    // Lives for the whole run, because initTestCase() gives its path to the server only once. The
    // two directories below are replaced for every row.
    QTemporaryDir _davRoot;
    std::unique_ptr<QTemporaryDir> _confDir;
    std::unique_ptr<QTemporaryDir> _home;

    OpenIdProvider &provider() { return _net.server().openId(); }
    AccountManager *manager() { return AccountManager::instance(); }

    /** What the wizard leaves behind after a sign-in on the loopback server. */
    void fill(NewAccountModel &model, NewAccount::SyncType syncType)
    {
        model.setServerUrl(_net.tlsUrl());
        model.setTrustedCertificates({_net.server().authority()});
        model.setDisplayName(QStringLiteral("Alice A."));
        model.setDavUser(QStringLiteral("alice"));
        // Both tokens match what init() gives the server and the provider. A test that wants this
        // sign-in refused changes the server's side, not the model.
        model.setAuthToken(QStringLiteral("access-0"));
        model.setRefreshToken(QStringLiteral("refresh-0"));
        model.setCapabilities(Capabilities(_net.tlsUrl(), Test::serverCapabilities().toVariantMap()));
        model.setSyncType(syncType);
        // The root has to fit the sync type or the model is not complete: selective sync wants it
        // empty, the other types used here want a path.
        model.setDefaultSyncRoot(syncType == NewAccount::SELECTIVE_SYNC ? QString() : _home->filePath(QStringLiteral("Pavoro")));
        QVERIFY(model.isComplete());
    }

private Q_SLOTS:
    void initTestCase()
    {
        VX_START_NETWORK(_net);
        QVERIFY(_davRoot.isValid());
        _net.server().serveDirectory(QStringLiteral("/remote.php/webdav"), _davRoot.path());
    }

    void init()
    {
        _confDir = std::make_unique<QTemporaryDir>();
        _home = std::make_unique<QTemporaryDir>();
        // With a new configuration directory for each row, settingsHaveGroup() cannot find a group
        // that an earlier row has saved.
        QVERIFY(ConfigFile::setConfDir(_confDir->path()));
        _net.reset();
        _browser.links.clear();
        // A fresh provider drops answers set by an earlier test, such as the NotFound of
        // completesAfterAskingForCredentials(). The client and the refresh token must therefore be
        // set after this assignment.
        provider() = OpenIdProvider();
        provider().setClient(Theme::instance()->oauthClientId(), Theme::instance()->oauthClientSecret());
        provider().setRefreshToken(QStringLiteral("refresh-0"));
        _net.server().setAccessToken("access-0");
        _net.server().setBearerRequired(true);
        _net.server().ocs().setUser(QStringLiteral("alice"), QStringLiteral("Alice A."));
        _net.server().ocs().setCapabilities(Test::serverCapabilities());
    }

    // Runs after every row, also when a check in it has failed. The event loop is turned after the
    // shutdown so that objects left for deferred deletion are gone before init() replaces the
    // directories.
    void cleanup()
    {
        manager()->shutdown();
        turnEventLoop();
    }

    // Pairs each sync type with the flag expected as second argument of the folder request.
    // Selective sync is absent because it ends in other signals and has its own test.
    void connectedCompletes_data()
    {
        QTest::addColumn<NewAccount::SyncType>("syncType");
        QTest::addColumn<bool>("useVfs");
        QTest::newRow("virtual files") << NewAccount::USE_VFS << true;
        QTest::newRow("sync all") << NewAccount::SYNC_ALL << false;
    }

    void connectedCompletes()
    {
        QFETCH(NewAccount::SyncType, syncType);
        QFETCH(bool, useVfs);
        NewAccountModel model;
        fill(model, syncType);
        // A QPointer, because a builder that succeeds deletes itself; the last check of this test
        // needs to see it become null.
        QPointer<NewAccountBuilder> builder = new NewAccountBuilder(model, this);
        Account *account = builder->account();
        QVERIFY(account);
        QCOMPARE(account->url(), _net.tlsUrl());
        QCOMPARE(builder->syncType(), syncType);
        // Until build() is called there is an account but no state for it, and the manager knows
        // nothing of either.
        QVERIFY(!builder->accountState());
        QVERIFY(manager()->accounts().isEmpty());
        // Later changes of the model are not the builder's business.
        model.setSyncType(NewAccount::SELECTIVE_SYNC);

        // The spies are set up before build(), so that a signal sent from inside it would be
        // counted too. The account state exists only after build(), which is why the handler that
        // needs it is connected later.
        QSignalSpy folders(builder.data(), &NewAccountBuilder::requestSetUpSyncFoldersForAccount);
        QSignalSpy spaces(builder.data(), &NewAccountBuilder::requestLoadSpacesOnly);
        QSignalSpy wizard(builder.data(), &NewAccountBuilder::requestFolderWizard);
        QSignalSpy failed(builder.data(), &NewAccountBuilder::unableToCompleteAccountCreation);
        builder->build();
        AccountState *state = builder->accountState();
        // The account announces fetched credentials on its own too; the builder's comes once connected.
        QStringList events;
        connect(account, &Account::credentialsFetched, this, [&events, state] {
            if (state->isConnected() && state->isSettingUp()) {
                events << QStringLiteral("credentials fetched");
            }
        });
        // Both handlers write to the same list, so the comparison below proves the order and not
        // just the arrival: credentials first, then the folder request.
        connect(builder, &NewAccountBuilder::requestSetUpSyncFoldersForAccount, this, [&events] { events << QStringLiteral("folders"); });
        QVERIFY(state);
        QCOMPARE(manager()->accounts(), QList<AccountState *>{state});
        QVERIFY(state->isSettingUp());
        // Being registered is not the same as being saved: the manager already lists the account,
        // but its group reaches the settings file only by the time the folders are requested.
        QVERIFY(!settingsHaveGroup(QStringLiteral("Accounts/") + account->groupIndex()));

        QVERIFY(folders.wait(waitMsNewAccountBuilder));
        QCOMPARE(folders.size(), 1);
        QCOMPARE(folders.at(0).at(0).value<AccountState *>(), state);
        QCOMPARE(folders.at(0).at(1).toBool(), useVfs);
        QVERIFY(spaces.isEmpty() && wizard.isEmpty() && failed.isEmpty());
        QCOMPARE(events, (QStringList{QStringLiteral("credentials fetched"), QStringLiteral("folders")}));
        QVERIFY(!state->isSettingUp());
        QVERIFY(state->isConnected());
        QVERIFY(settingsHaveGroup(QStringLiteral("Accounts/") + account->groupIndex()));
        QCOMPARE(Test::readStoredCredential(*account, tokenKeyNewAccountBuilder).toString(), QStringLiteral("refresh-0"));
        turnEventLoop();
        QVERIFY(!builder);
    }

    // Selective sync leads through three signals of two objects: the spaces are requested while
    // the state is still setting up, then setting up ends, and only then is the folder wizard
    // requested.
    void selectiveSyncAsksForTheFolderWizard()
    {
        NewAccountModel model;
        fill(model, NewAccount::SELECTIVE_SYNC);
        auto *builder = new NewAccountBuilder(model, this);
        QStringList events;
        connect(builder, &NewAccountBuilder::requestSetUpSyncFoldersForAccount, this, [&events] { events << QStringLiteral("folders"); });
        connect(builder, &NewAccountBuilder::requestLoadSpacesOnly, this, [&events](AccountState *state) {
            events << (state->isSettingUp() ? QStringLiteral("spaces while setting up") : QStringLiteral("spaces"));
        });
        connect(builder, &NewAccountBuilder::requestFolderWizard, this, [&events, builder](Account *account) {
            events << (account == builder->account() ? QStringLiteral("folder wizard") : QStringLiteral("folder wizard of another account"));
        });
        builder->build();
        // The state exists only after build(), and by then it is already setting up, so the one
        // change expected here is the one to false.
        connect(builder->accountState(), &AccountState::isSettingUpChanged, this, [&events](bool settingUp) {
            events << (settingUp ? QStringLiteral("setting up") : QStringLiteral("set up"));
        });
        // The folder request is recorded in the same list, so if it came before the third entry,
        // the comparison of the whole list would fail.
        QVERIFY(QTest::qWaitFor([&events] { return events.size() >= 3; }, waitMsNewAccountBuilder));
        QCOMPARE(events, (QStringList{QStringLiteral("spaces while setting up"), QStringLiteral("set up"), QStringLiteral("folder wizard")}));
    }

    void completesAfterAskingForCredentials()
    {
        // The server no longer takes the sign-in's token and the refresh is refused:
        // the account asks the user, who signs in again in the browser.
        _net.server().setAccessToken("expired");
        provider().setTokenAnswer(OpenIdProvider::TokenAnswer::NotFound);
        NewAccountModel model;
        fill(model, NewAccount::SYNC_ALL);
        QPointer<NewAccountBuilder> builder = new NewAccountBuilder(model, this);
        QSignalSpy folders(builder.data(), &NewAccountBuilder::requestSetUpSyncFoldersForAccount);
        QSignalSpy failed(builder.data(), &NewAccountBuilder::unableToCompleteAccountCreation);
        builder->build();
        AccountState *state = builder->accountState();
        QSignalSpy states(state, &AccountState::stateChanged);
        // Asking for credentials is neither success nor failure: the builder must stay alive and
        // request no folders until the user has signed in.
        QVERIFY(QTest::qWaitFor([state] { return state->state() == AccountState::AskingCredentials; }, waitMsNewAccountBuilder));
        QVERIFY(folders.isEmpty());
        QVERIFY(builder);

        // Switched back before the browser visit, because the new sign-in needs tokens from the
        // provider.
        provider().setTokenAnswer(OpenIdProvider::TokenAnswer::Tokens);
        QVERIFY(QTest::qWaitFor([this] { return !_browser.links.isEmpty(); }, waitMsNewAccountBuilder));
        QCOMPARE(_browser.visit(_browser.links.constFirst())->error(), QNetworkReply::NoError);
        QVERIFY(folders.wait(waitMsNewAccountBuilder));
        QCOMPARE(folders.size(), 1);
        QVERIFY(failed.isEmpty());
        QVERIFY(state->isConnected());
        // Compared with the provider's current token instead of a fixed text, because a new
        // sign-in may bring another refresh token than the model's.
        QCOMPARE(Test::readStoredCredential(*state->account(), tokenKeyNewAccountBuilder).toString(), provider().refreshToken());
    }

    // Each row gives the status code of the first check, the state it leads to and whether that
    // state carries error texts. 503 yields a network error with details, 403 a configuration
    // error without.
    void failedFirstCheckRemovesTheAccount_data()
    {
        QTest::addColumn<int>("statusCode");
        QTest::addColumn<AccountState::State>("failure");
        QTest::addColumn<bool>("withDetails");
        QTest::newRow("unavailable") << 503 << AccountState::NetworkError << true;
        QTest::newRow("client refused, no details") << 403 << AccountState::ConfigurationError << false;
    }

    void failedFirstCheckRemovesTheAccount()
    {
        QFETCH(int, statusCode);
        QFETCH(AccountState::State, failure);
        QFETCH(bool, withDetails);
        _net.server().setReply("GET", QStringLiteral("/status.php"), HttpResponse::make(statusCode, "unavailable"));
        NewAccountModel model;
        fill(model, NewAccount::USE_VFS);
        QPointer<NewAccountBuilder> builder = new NewAccountBuilder(model, this);
        QPointer<Account> account = builder->account();
        QSignalSpy folders(builder.data(), &NewAccountBuilder::requestSetUpSyncFoldersForAccount);
        QSignalSpy failed(builder.data(), &NewAccountBuilder::unableToCompleteAccountCreation);
        QSignalSpy removed(manager(), &AccountManager::accountRemoved);
        builder->build();
        QPointer<AccountState> state = builder->accountState();
        // Read now, because the account no longer exists when the settings are checked at the end.
        const QString group = QStringLiteral("Accounts/") + account->groupIndex();

        // A later receiver of the same signal still meets a whole state.
        QStringList errors;
        bool wholeAfterBuilder = false;
        // Declared after the variables the handler captures, so it is destroyed before them and
        // takes the connection with it.
        QObject receiver;
        connect(state, &AccountState::stateChanged, &receiver, [&](AccountState::State newState) {
            if (newState == failure) {
                errors = state->connectionErrors();
                // Would be false if the state had been deleted at once within the signal; its
                // removal has to wait for the event loop.
                wholeAfterBuilder = state && state->account();
            }
        });
        QVERIFY(failed.wait(waitMsNewAccountBuilder));
        QVERIFY(wholeAfterBuilder);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(errors.isEmpty(), !withDetails);
        // In the 403 row the list is empty and the fixed text takes its place, so the message ends
        // in "account creation: no error details are available."
        const QString detail = withDetails ? errors.first() : QStringLiteral("no error details are available");
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Unable to connect to server during account creation: %1.").arg(detail));
        QCOMPARE(removed.size(), 1);
        QVERIFY(manager()->accounts().isEmpty());

        turnEventLoop();
        QVERIFY(!state);
        // Unlike after a success, the builder is still there after a failure, but it no longer
        // hands out a state.
        QVERIFY(builder);
        QVERIFY(!builder->accountState());
        QVERIFY(!account);
        // Gives a repeated check or a late signal time to show up before the counts are compared
        // again.
        QTest::qWait(200);
        QCOMPARE(failed.size(), 1);
        QVERIFY(folders.isEmpty());
        QVERIFY(!settingsHaveGroup(group));
        // No store entry is listed for it.
        QVERIFY(!settingsHaveGroup(QStringLiteral("Credentials")));
    }
};

VX_TEST_MAIN(TestNewAccountBuilder)
#include "testnewaccountbuilder.moc"
