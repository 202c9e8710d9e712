// The account manager on temporary settings files and a real Secret Service:
// what restore reads, keeps and deletes, what a save writes, group indexes,
// building an account from the wizard's model, and removing an account with
// everything the client kept of it, also from inside its own state's signal.

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/newaccountmodel.h"
#include "gui/creds/credentials.h"
#include "gui/guiutility.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/creds/credentialmanager.h"
#include "libsync/theme.h"

#include "server/certificateauthority.h"
#include "server/openidprovider.h"
#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/networkfixture.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <qt6keychain/keychain.h>

#include <memory>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Capabilities with spaces enabled, which restore() needs to accept an account.
const QVariantMap spacesCapabilities{{QStringLiteral("spaces"), QVariantMap{{QStringLiteral("enabled"), true}}}};
// Filled, but without an entry for spaces, so a group carrying it is turned down for the missing
// support and not for an empty map.
const QVariantMap noSpacesCapabilities{{QStringLiteral("core"), QVariantMap{{QStringLiteral("pollinterval"), 60}}}};

using Keys = QVariantMap;

/** On the loopback interface where nothing listens: connection checks fail at once, on this machine. */
QString serverUrl(const QString &user)
{
    // The user name is lowered for the path, so "Bob" and "bob" share one URL and differ in the
    // user name alone. testNamesAndLookups() depends on this.
    return QStringLiteral("https://127.0.0.1:9/") + user.toLower();
}

/** The settings file as a fresh reader sees it. */
QSettings settingsFile()
{
    // QSettings cannot be copied. The object is built directly in the caller's variable, which
    // works because a temporary is returned here and not a named local.
    return QSettings(ConfigFile::configFile(), QSettings::IniFormat);
}

// Adds to a group and leaves its other keys in place, so two calls for one group combine. A slash
// in a key makes a subgroup, as in "General/CaCertificates". The values are written out at the
// latest when the local settings object is destroyed on return, so the file is complete for
// whoever reads it next.
void writeGroup(const QString &group, const Keys &keys)
{
    auto settings = settingsFile();
    settings.beginGroup(group);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
}

// allKeys() descends into subgroups, so the map also holds entries such as "Folders/f1/localPath".
// An empty result therefore means that nothing at all is left below the group; a group that does
// not exist gives the same result.
Keys readGroup(const QString &group)
{
    auto settings = settingsFile();
    settings.beginGroup(group);
    Keys keys;
    const auto all = settings.allKeys();
    for (const QString &key : all) {
        keys.insert(key, settings.value(key));
    }
    return keys;
}

// The smallest set of keys that restore() accepts. With a null uuid the key is left out altogether
// rather than written as null, which gives a group whose account needs a new uuid.
Keys accountKeys(const QString &user, const QUuid &uuid = {})
{
    Keys keys{{QStringLiteral("url"), serverUrl(user)},
        {QStringLiteral("dav_user"), user}, {QStringLiteral("capabilities"), spacesCapabilities}};
    if (!uuid.isNull()) {
        keys.insert(QStringLiteral("uuid"), uuid);
    }
    return keys;
}

// The caller owns the account until it passes it to addAccount(); one that is never registered has
// to be freed by the test, as testDeleteUnknownStateChangesNothing() does with a unique_ptr.
Account *newAccount(const QString &user)
{
    auto *account = new Account(QUuid::createUuid(), user, QUrl(serverUrl(user)));
    account->setCapabilities(Capabilities(account->url(), spacesCapabilities));
    return account;
}

// The scope is made of the host without its port and the uuid without braces. The credential
// store's key continues it with ":http/oauthtoken", whereas in the settings file the scope is a
// group below "Credentials" and the key follows after a slash.
QString scopeOf(const Account &account)
{
    return QStringLiteral("Tessaryn_credentials:%1:%2").arg(account.url().host(), account.uuid().toString(QUuid::WithoutBraces));
}

/** The store's answer for the entry, read around the manager. */
QKeychain::Error readStoreError(const QString &scopedKey)
{
    auto *job = new QKeychain::ReadPasswordJob(QStringLiteral("Tessaryn"));
    // No fallback to plain-text storage, so the answer comes from the secure store itself.
    job->setInsecureFallback(false);
    job->setKey(scopedKey);
    // Shared with the handler, because the job may finish after the wait below has given up and
    // this function has returned. The result then goes into memory that the handler still keeps
    // alive.
    auto error = std::make_shared<std::optional<QKeychain::Error>>();
    QObject::connect(job, &QKeychain::Job::finished, [error](QKeychain::Job *finished) { *error = finished->error(); });
    job->start();
    (void)QTest::qWaitFor([error] { return error->has_value(); }, 30000);
    // When no answer came in time, the result is OtherError. It equals neither NoError nor
    // EntryNotFound, the two values callers wait for, so a silent store cannot pass for either.
    return error->value_or(QKeychain::OtherError);
}

// Writes through the manager and waits for the outcome. True means that the job finished with
// NoError; a missing job, a failed one and one that does not answer in time give false.
bool storeWritten(CredentialManager *manager, const QString &key, const QVariant &value)
{
    auto *job = manager->set(key, value);
    if (!job) {
        return false;
    }
    bool done = false;
    bool ok = false;
    QObject::connect(job, &QKeychain::Job::finished, [&](QKeychain::Job *finished) {
        done = true;
        ok = finished->error() == QKeychain::NoError;
    });
    (void)QTest::qWaitFor([&done] { return done; }, 30000);
    return ok;
}

void turnEventLoop()
{
    // Carries out the deletions that deleteLater() has queued, for whichever object. The event
    // type has to be named, because processEvents() does not deliver deferred deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The settings file cannot be read: restore fails and registers nothing.
VX_CHILD_SCENARIO(restoreUnreadable)
{
    // This runs in a process of its own, so it needs its own application object and takes the
    // settings directory from its first argument. The manager it asks for is new to this process
    // as well.
    QCoreApplication app(argc, argv);
    ConfigFile::setConfDir(QString::fromLocal8Bit(argv[1]));
    // Starts before restore(), so that the warning is captured.
    LogCapture log;
    const bool restored = AccountManager::instance()->restore();
    const bool warned = log.contains(QtWarningMsg, QStringLiteral("Could not read settings from"));
    // Exit code 0 needs all three: restore() returned false, the warning was logged and no account
    // was registered. testUnreadableSettingsFile() sees nothing but this code and the error
    // output.
    return !restored && warned && AccountManager::instance()->accounts().isEmpty() ? 0 : 1;
}

// The manager is one instance for the whole process, so accounts would carry over from test to
// test. init() provides an empty settings directory and cleanup() empties the manager; a test that
// skipped either would see its predecessor's accounts.
class TestAccountManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _confDir;

    AccountManager *manager() { return AccountManager::instance(); }

private Q_SLOTS:
    void init()
    {
        // Replacing the pointer deletes the previous test's directory. By then cleanup() has
        // already released the accounts that used it.
        _confDir = std::make_unique<QTemporaryDir>();
        QVERIFY(ConfigFile::setConfDir(_confDir->path()));
    }

    void cleanup()
    {
        manager()->shutdown();
        // shutdown() leaves some objects to deferred deletion. Carrying it out here keeps them
        // from living on into the next test.
        turnEventLoop();
    }

    // Five account groups go through one restore(): 7 is complete, 1 has no uuid and carries old
    // credential keys, 3 lacks a URL, 5 lacks a user name and 4 lacks support for spaces. The
    // first two are registered, 3 and 5 are skipped but kept, and 4 is deleted along with its
    // credential entries.
    void testRestoreTable()
    {
        const QUuid seven = QUuid::createUuid();
        const QUuid unsupported = QUuid::createUuid();
        const auto &ca = CertificateAuthority::shared();
        QVERIFY(ca);
        // Each certificate is followed by an extra line break, the same layout that
        // testSaveWritesTableAndDeletesNothing() expects from a save.
        const QByteArray pem = ca->authority().toPem() + '\n' + ca->certificate().toPem() + '\n';

        writeGroup(QStringLiteral("Accounts"), {{QStringLiteral("version"), 13}});
        auto sevenKeys = accountKeys(QStringLiteral("alice"), seven);
        // This insert() merges a whole map into the other. The keys with slashes end up in
        // subgroups of the account's group.
        sevenKeys.insert({{QStringLiteral("version"), 1}, {QStringLiteral("supportsSpaces"), true}, {QStringLiteral("display-name"), QStringLiteral("Alice A")},
            {QStringLiteral("default_sync_root"), QStringLiteral("/home/alice/Tessaryn")}, {QStringLiteral("General/CaCertificates"), pem},
            {QStringLiteral("Folders/f1/localPath"), QStringLiteral("/x")}});
        writeGroup(QStringLiteral("Accounts/7"), sevenKeys);
        // No uuid, and the settings of an old credential scheme.
        auto oneKeys = accountKeys(QStringLiteral("bob"));
        // "HTTP_upper" and "keep" are the counterexamples: the first differs from the old
        // credential keys in case, the second has nothing to do with them, and both must survive
        // the cleaning.
        oneKeys.insert({{QStringLiteral("http_CredentialVersion"), 1}, {QStringLiteral("user"), QStringLiteral("bob")},
            {QStringLiteral("http_oauth"), true}, {QStringLiteral("HTTP_upper"), 1}, {QStringLiteral("keep"), 2}});
        writeGroup(QStringLiteral("Accounts/1"), oneKeys);
        const Keys noUrl{{QStringLiteral("dav_user"), QStringLiteral("carol")}, {QStringLiteral("capabilities"), spacesCapabilities}};
        writeGroup(QStringLiteral("Accounts/3"), noUrl);
        // The URL is present and the user name is an empty string, so this group fails at a later
        // condition than group 3 and logs a warning of its own.
        auto noUserKeys = accountKeys(QString());
        writeGroup(QStringLiteral("Accounts/5"), noUserKeys);
        auto unsupportedKeys = accountKeys(QStringLiteral("dave"), unsupported);
        // Inserting an existing key replaces its value, so the capabilities with spaces from
        // accountKeys() give way to those without.
        unsupportedKeys.insert(QStringLiteral("capabilities"), noSpacesCapabilities);
        unsupportedKeys.insert(QStringLiteral("Folders/f2/localPath"), QStringLiteral("/y"));
        writeGroup(QStringLiteral("Accounts/4"), unsupportedKeys);
        const QString unsupportedScope = QStringLiteral("Tessaryn_credentials:127.0.0.1:") + unsupported.toString(QUuid::WithoutBraces);
        // Two listed credentials, one in the scope of the unsupported account and one in a foreign
        // scope. The second shows that the clean-up goes by scope and does not empty the list.
        writeGroup(QStringLiteral("Credentials"),
            {{unsupportedScope + QStringLiteral("/http/oauthtoken"), true}, {QStringLiteral("Tessaryn_credentials:other:1234/http/oauthtoken"), true}});

        QSignalSpy added(manager(), &AccountManager::accountAdded);
        LogCapture log;
        QVERIFY(manager()->restore());
        // One signal for each registered account; the groups 3, 4 and 5 give none.
        QCOMPARE(added.count(), 2);

        // Listed by uuid, not by group index.
        const auto states = manager()->accounts();
        QCOMPARE(states.size(), 2);
        // Both uuids are created anew in each run, so either account may come first. The order is
        // therefore checked by comparing uuids, and bobState is later found by ruling out the
        // other state.
        QVERIFY(states.at(0)->account()->uuid() < states.at(1)->account()->uuid());

        AccountState *sevenState = manager()->accountState(seven);
        QVERIFY(sevenState);
        Account *alice = sevenState->account();
        QCOMPARE(alice->groupIndex(), QStringLiteral("7"));
        QCOMPARE(alice->davUser(), QStringLiteral("alice"));
        QCOMPARE(alice->davDisplayName(), QStringLiteral("Alice A"));
        QCOMPARE(alice->url(), QUrl(serverUrl(QStringLiteral("alice"))));
        QCOMPARE(alice->defaultSyncRoot(), QStringLiteral("/home/alice/Tessaryn"));
        // Compared as a set, since the order of the certificates carries no meaning.
        QCOMPARE(alice->approvedCerts(), (QSet<QSslCertificate>{ca->authority(), ca->certificate()}));
        // Credentials without tokens, to be filled from the credential store.
        const auto *restoredCredentials = qobject_cast<Credentials *>(alice->credentials());
        QVERIFY(restoredCredentials);
        QVERIFY(!restoredCredentials->ready());
        QVERIFY(restoredCredentials->accessToken().isEmpty());
        QVERIFY(log.contains(QStringLiteral("Restored:  2  unknown certs.")));

        const auto file = settingsFile();
        QVERIFY(!file.contains(QStringLiteral("Accounts/version")));
        QVERIFY(!file.contains(QStringLiteral("Accounts/7/version")));
        QVERIFY(!file.contains(QStringLiteral("Accounts/7/supportsSpaces")));
        // The folder settings lie inside the account's group, so the removal of the version keys
        // must not take them along.
        QCOMPARE(file.value(QStringLiteral("Accounts/7/Folders/f1/localPath")).toString(), QStringLiteral("/x"));

        // The old credential keys are gone, case-sensitively; the others stay.
        AccountState *bobState = states.at(0) == sevenState ? states.at(1) : states.at(0);
        QCOMPARE(bobState->account()->groupIndex(), QStringLiteral("1"));
        // Read before the save() further down, so it shows what restore() by itself has done to
        // the group.
        const auto one = readGroup(QStringLiteral("Accounts/1"));
        QVERIFY(!one.contains(QStringLiteral("http_CredentialVersion")));
        QVERIFY(!one.contains(QStringLiteral("http_oauth")));
        QVERIFY(!one.contains(QStringLiteral("user")));
        QVERIFY(one.contains(QStringLiteral("HTTP_upper")));
        QVERIFY(one.contains(QStringLiteral("keep")));
        QCOMPARE(one.value(QStringLiteral("dav_user")).toString(), QStringLiteral("bob"));
        // A new uuid, written back by the next save.
        QVERIFY(!one.contains(QStringLiteral("uuid")));
        QVERIFY(!bobState->account()->uuid().isNull());
        manager()->save();
        QCOMPARE(readGroup(QStringLiteral("Accounts/1")).value(QStringLiteral("uuid")).toUuid(), bobState->account()->uuid());

        // Skipped groups stay as they were.
        QCOMPARE(readGroup(QStringLiteral("Accounts/3")), noUrl);
        QCOMPARE(readGroup(QStringLiteral("Accounts/5")).value(QStringLiteral("url")), noUserKeys.value(QStringLiteral("url")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("No URL for account ")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("No user name provided for account ")));

        // Without spaces: the group is emptied and its credential keys are unlisted.
        QVERIFY(readGroup(QStringLiteral("Accounts/4")).isEmpty());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral(" are not supported by this client")));
        const auto credentials = readGroup(QStringLiteral("Credentials"));
        QCOMPARE(credentials.keys(), QStringList{QStringLiteral("Tessaryn_credentials:other:1234/http/oauthtoken")});

        // "3" belongs to no registered account: new accounts take "0", "2", then "3",
        // and the last one writes into that same group.
        QCOMPARE(manager()->addAccount(newAccount(QStringLiteral("erin")))->account()->groupIndex(), QStringLiteral("0"));
        // Index 1 is held by a restored account, so the lowest free number after 0 is 2.
        QCOMPARE(manager()->addAccount(newAccount(QStringLiteral("frank")))->account()->groupIndex(), QStringLiteral("2"));
        Account *grace = manager()->addAccount(newAccount(QStringLiteral("grace")))->account();
        QCOMPARE(grace->groupIndex(), QStringLiteral("3"));
        manager()->saveAccount(grace);
        QCOMPARE(readGroup(QStringLiteral("Accounts/3")).value(QStringLiteral("dav_user")).toString(), QStringLiteral("grace"));
    }

    void testEmptyAccountsRestoresNothing()
    {
        // Gives the settings file some content without accounts, so that restore() reads a real
        // file and finds nothing to do.
        writeGroup(QStringLiteral("General"), {{QStringLiteral("x"), 1}});
        QSignalSpy added(manager(), &AccountManager::accountAdded);
        QSignalSpy changed(manager(), &AccountManager::accountsChanged);
        // Having nothing to restore is a success. False is the answer for a file that cannot be
        // read, as the restoreUnreadable scenario shows.
        QVERIFY(manager()->restore());
        QVERIFY(added.isEmpty());
        QVERIFY(changed.isEmpty());
    }

    void testUnreadableSettingsFile()
    {
        const QString dir = _confDir->path();
        // Written while the file still has its normal permissions. It holds a valid account, so an
        // empty manager in the child comes from the failed read and not from missing content.
        writeGroup(QStringLiteral("Accounts/0"), accountKeys(QStringLiteral("alice"), QUuid::createUuid()));
        // A temporary directory is open to its owner alone. The child runs as a less privileged
        // user and has to be able to enter it, so that the file is what stops it and not the
        // directory.
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(QFile::setPermissions(ConfigFile::configFile(), QFile::WriteOwner));
        // Run without privileges because the superuser may read files whatever their permission
        // bits say.
        const auto outcome = ChildProcess::runUnprivileged(QStringLiteral("restoreUnreadable"), {dir});
        // Starting and surviving are checked apart from the exit code, so that a child that never
        // ran is not mistaken for one whose scenario failed.
        QVERIFY2(outcome.started && !outcome.crashed, outcome.standardError.constData());
        QVERIFY2(outcome.exitCode == 0, outcome.standardError.constData());
    }

    void testSaveWritesTableAndDeletesNothing()
    {
        const auto &ca = CertificateAuthority::shared();
        QVERIFY(ca);
        Account *account = newAccount(QStringLiteral("alice"));
        account->setApprovedCerts({ca->authority(), ca->certificate()});
        // Registering comes before saving, because it gives the account its group index: "0" here,
        // as the manager is empty.
        AccountState *state = manager()->addAccount(account);
        // A key that the manager knows nothing about, placed in the account's own group. It must
        // still be there after two saves.
        writeGroup(QStringLiteral("Accounts/0"), {{QStringLiteral("foreign"), 1}});
        LogCapture log;
        manager()->saveAccount(account);
        QVERIFY(log.contains(QStringLiteral("Saving  2  unknown certs.")));

        auto keys = readGroup(QStringLiteral("Accounts/0"));
        QCOMPARE(keys.value(QStringLiteral("url")).toString(), serverUrl(QStringLiteral("alice")));
        QCOMPARE(keys.value(QStringLiteral("dav_user")).toString(), QStringLiteral("alice"));
        // The stored display name, empty here, not the user id shown in its place.
        QVERIFY(keys.contains(QStringLiteral("display-name")));
        QCOMPARE(keys.value(QStringLiteral("display-name")).toString(), QString());
        QCOMPARE(keys.value(QStringLiteral("uuid")).toUuid(), account->uuid());
        QCOMPARE(keys.value(QStringLiteral("capabilities")).toMap(), spacesCapabilities);
        // The account has no default sync root, so the key is left out instead of being written
        // empty.
        QVERIFY(!keys.contains(QStringLiteral("default_sync_root")));
        QCOMPARE(keys.value(QStringLiteral("userExplicitlySignedOut")).toBool(), false);
        // Each certificate's PEM followed by a line break, in any order.
        const QByteArray pem = keys.value(QStringLiteral("General/CaCertificates")).toByteArray();
        // The 2 stands for one line break after each certificate. Blocks of 1200 and 1100 bytes
        // would give 2302. A PEM block already ends with a line break of its own, hence the two at
        // the end.
        QCOMPARE(pem.size(), ca->authority().toPem().size() + ca->certificate().toPem().size() + 2);
        QVERIFY(pem.endsWith("\n\n"));
        const auto parsed = QSslCertificate::fromData(pem);
        QCOMPARE((QSet<QSslCertificate>{parsed.cbegin(), parsed.cend()}), account->approvedCerts());

        // Values the account no longer has keep their old ones.
        account->setApprovedCerts({});
        state->signOutByUi(); // asks to be saved
        keys = readGroup(QStringLiteral("Accounts/0"));
        QCOMPARE(keys.value(QStringLiteral("General/CaCertificates")).toByteArray(), pem);
        QCOMPARE(keys.value(QStringLiteral("foreign")).toInt(), 1);
        // This value has changed from false, which proves that the second save took place. Without
        // it, the kept certificates could simply mean that nothing was written.
        QCOMPARE(keys.value(QStringLiteral("userExplicitlySignedOut")).toBool(), true);

        // A null account has to be accepted without a crash; reaching the end of the function is
        // the whole check.
        manager()->saveAccount(nullptr);
    }

    void testNamesAndLookups()
    {
        for (const auto *user : {"bob", "Bob", "alice"}) {
            manager()->addAccount(newAccount(QString::fromLatin1(user)));
        }
        // The names are sorted by character code, so the capital "B" comes before "a" and "b",
        // whatever the order of adding or of the random uuids. A name has the host and port but
        // not the path.
        QCOMPARE(manager()->accountNames(),
            (QStringList{QStringLiteral("Bob@127.0.0.1:9"), QStringLiteral("alice@127.0.0.1:9"), QStringLiteral("bob@127.0.0.1:9")}));
        QCOMPARE(manager()->account(QStringLiteral("Bob@127.0.0.1:9"))->account()->davUser(), QStringLiteral("Bob"));
        QVERIFY(!manager()->account(QStringLiteral("BOB@127.0.0.1:9")));
        // The URL is the same for both spellings of the user, so the match rests on the exact user
        // name: "Bob" is found here and "BOB" is not below.
        QVERIFY(manager()->accountForLoginExists(QUrl(serverUrl(QStringLiteral("bob"))), QStringLiteral("Bob")));
        QVERIFY(!manager()->accountForLoginExists(QUrl(serverUrl(QStringLiteral("bob"))), QStringLiteral("BOB")));
        // URLs are compared exactly as well: one more slash at the end makes it a different login.
        QVERIFY(!manager()->accountForLoginExists(QUrl(serverUrl(QStringLiteral("bob")) + QLatin1Char('/')), QStringLiteral("Bob")));
    }

    void testDuplicateUuidReleasesEarlierState()
    {
        const QUuid uuid = QUuid::createUuid();
        writeGroup(QStringLiteral("Accounts/0"), accountKeys(QStringLiteral("alice"), uuid));
        writeGroup(QStringLiteral("Accounts/1"), accountKeys(QStringLiteral("bob"), uuid));
        QList<QPointer<AccountState>> states;
        {
            // The receiver exists just for the duration of restore(). Its destruction ends the
            // connection, so states added later cannot enter the list.
            QObject receiver;
            connect(manager(), &AccountManager::accountAdded, &receiver, [&states](AccountState *state) { states << state; });
            QVERIFY(manager()->restore());
        }
        // Both accounts are announced, although the second takes the first one's place under the
        // shared uuid.
        QCOMPARE(states.size(), 2);
        // The replaced state can still be read here, because its deletion waits for the event
        // loop.
        QPointer<Account> earlierAccount = states.at(0)->account();
        QCOMPARE(manager()->accounts(), QList<AccountState *>{states.at(1)});
        // The group read later wins, so the registered account is the one from group 1.
        QCOMPARE(manager()->accountState(uuid)->account()->groupIndex(), QStringLiteral("1"));
        turnEventLoop();
        QVERIFY(!states.at(0));
        QVERIFY(!earlierAccount);
        QVERIFY(states.at(1));
    }

    void testCreateAccountFromModel()
    {
        const auto &ca = CertificateAuthority::shared();
        QVERIFY(ca);
        QTemporaryDir home;
        // None of the three nested directories exists yet, so createAccount() has to create the
        // missing parents too.
        const QString syncRoot = home.filePath(QStringLiteral("a/b/Tessaryn"));
        NewAccountModel model;
        model.setDavUser(QStringLiteral("alice"));
        model.setServerUrl(QUrl(serverUrl(QStringLiteral("cloud"))));
        model.setDisplayName(QStringLiteral("Alice A"));
        model.setAuthToken(QStringLiteral("access"));
        model.setRefreshToken(QStringLiteral("refresh"));
        model.setTrustedCertificates({ca->authority()});
        model.setDefaultSyncRoot(syncRoot);
        model.setCapabilities(Capabilities(model.effectiveUserInfoUrl(), spacesCapabilities));

        // The result is neither registered nor given a parent, as the checks below show, so the
        // test has to own it.
        std::unique_ptr<Account> account(manager()->createAccount(model));
        QVERIFY(!account->uuid().isNull());
        QCOMPARE(account->davUser(), QStringLiteral("alice"));
        QCOMPARE(account->url(), QUrl(serverUrl(QStringLiteral("cloud"))));
        QCOMPARE(account->davDisplayName(), QStringLiteral("Alice A"));
        QCOMPARE(account->approvedCerts(), QSet<QSslCertificate>{ca->authority()});
        QVERIFY(account->capabilities().spacesSupport().enabled);
        QCOMPARE(account->defaultSyncRoot(), syncRoot);
        QVERIFY(QFileInfo(syncRoot).isDir());
        // The directory is marked with the client's domain name and the account's uuid, which ties
        // it to this account. Removing the account takes the marks away again.
        QCOMPARE(Utility::syncRootMarkings(syncRoot), (QPair<QString, QUuid>{Theme::instance()->orgDomainName(), account->uuid()}));
        // Not registered yet.
        QVERIFY(account->groupIndex().isEmpty());
        QVERIFY(manager()->accounts().isEmpty());
        QVERIFY(!account->parent());
        // Ready at once with the sign-in's tokens.
        const auto *credentials = qobject_cast<Credentials *>(account->credentials());
        QVERIFY(credentials);
        // An account restored from the settings starts without tokens and is not ready; this one
        // gets them straight from the model.
        QVERIFY(credentials->ready());
        QCOMPARE(credentials->accessToken(), QStringLiteral("access"));
    }

    void testCreateAccountWithoutSyncRoot()
    {
        NewAccountModel model;
        model.setDavUser(QStringLiteral("alice"));
        model.setServerUrl(QUrl(serverUrl(QStringLiteral("cloud"))));
        LogCapture log;
        std::unique_ptr<Account> account(manager()->createAccount(model));
        QVERIFY(!account->hasDefaultSyncRoot());
        // Without a sync root there is no directory to mark, so not even a failed attempt may
        // appear in the log.
        QVERIFY(!log.contains(QStringLiteral("Failed to set tag")));
    }

    void testDeleteAccountRemovesEverything()
    {
        QTemporaryDir home;
        // A second account that stays. It shows that the deletion touches nothing belonging to
        // others, and keeps the first removal from being the last one.
        Account *keptAccount = newAccount(QStringLiteral("bob"));
        manager()->addAccount(keptAccount);
        // As the new-account flow makes it: ready credentials, a marked sync root.
        NewAccountModel model;
        model.setDavUser(QStringLiteral("alice"));
        model.setServerUrl(QUrl(serverUrl(QStringLiteral("alice"))));
        model.setAuthToken(QStringLiteral("access"));
        model.setRefreshToken(QStringLiteral("refresh"));
        model.setDefaultSyncRoot(home.path());
        model.setCapabilities(Capabilities(model.effectiveUserInfoUrl(), spacesCapabilities));
        Account *account = manager()->createAccount(model);
        // Confirms that the marks exist now; their absence after the deletion would prove nothing
        // otherwise.
        QVERIFY(!Utility::syncRootMarkings(home.path()).second.isNull());
        // Both QPointers watch the objects without keeping them alive, so they reveal when each
        // one is really deleted.
        QPointer<AccountState> state = manager()->addAccount(account);
        QPointer<Account> accountAlive = account;
        manager()->save();
        // Puts a real entry into the credential store, so that not finding it at the end means it
        // was removed.
        QVERIFY(storeWritten(account->credentialManager(), QStringLiteral("http/oauthtoken"), QStringLiteral("secret")));
        // This key, the cache directory and the group names are taken now, as the account they are
        // derived from will be gone when they are checked.
        const QString scopedKey = scopeOf(*account) + QStringLiteral(":http/oauthtoken");
        const QString cacheDirectory = account->cacheDirectory();
        // Created by hand so that there is a directory whose removal can be observed.
        QVERIFY(QDir().mkpath(cacheDirectory));
        const QString group = QStringLiteral("Accounts/") + account->groupIndex();
        QVERIFY(settingsFile().contains(group + QStringLiteral("/url")));

        const QString credentialsGroup = QStringLiteral("Credentials/") + scopeOf(*account);
        // Kept to compare identities with what the signal delivers; it is not used to reach into
        // the state after the deletion.
        AccountState *const removedState = state;

        QObject receiver; // the connections end with the test function, also when it fails
        QStringList emitted;
        QList<AccountState *> removedStates;
        bool wholeWhileRemoved = true;
        connect(manager(), &AccountManager::accountRemoved, &receiver, [&](AccountState *removed) {
            emitted << QStringLiteral("accountRemoved");
            removedStates << removed;
            // Receivers run while the state and its account are still whole.
            wholeWhileRemoved = wholeWhileRemoved && removed->account();
        });
        connect(manager(), &AccountManager::accountsChanged, &receiver, [&] { emitted << QStringLiteral("accountsChanged"); });
        connect(manager(), &AccountManager::lastAccountRemoved, &receiver, [&] { emitted << QStringLiteral("lastAccountRemoved"); });

        manager()->deleteAccount(state);
        // One account is left, so lastAccountRemoved must be absent. The order counts as well: the
        // removal is announced before the change of the list.
        QCOMPARE(emitted, (QStringList{QStringLiteral("accountRemoved"), QStringLiteral("accountsChanged")}));
        QCOMPARE(removedStates, QList<AccountState *>{removedState});
        QVERIFY(wholeWhileRemoved);
        QCOMPARE(manager()->accounts().size(), 1);
        QVERIFY(!settingsFile().contains(group + QStringLiteral("/url")));
        QVERIFY(settingsFile().contains(QStringLiteral("Accounts/") + keptAccount->groupIndex() + QStringLiteral("/url")));
        QCOMPARE(Utility::syncRootMarkings(home.path()), (QPair<QString, QUuid>{}));
        // The marks are taken off, but the directory itself stays, since it holds the user's
        // files.
        QVERIFY(QFileInfo(home.path()).isDir());
        QVERIFY(!QFileInfo::exists(cacheDirectory));
        QVERIFY(readGroup(credentialsGroup).isEmpty());
        // The account can still be asked here, because its deletion is deferred until
        // turnEventLoop().
        QVERIFY(!account->credentials()->ready()); // the tokens left memory

        // Released once the event loop turns, the account after its state; until then
        // a save it asks for does not bring its group back.
        QVERIFY(state);
        QVERIFY(accountAlive);
        const auto &ca = CertificateAuthority::shared();
        QVERIFY(ca);
        // Approving a certificate makes the account ask to be saved. It is no longer registered,
        // so its deleted group must not be written again.
        accountAlive->addApprovedCerts({ca->authority()});
        QVERIFY(!settingsFile().contains(group + QStringLiteral("/url")));
        turnEventLoop();
        QVERIFY(!state);
        QVERIFY(!accountAlive);

        // The store's entry goes too; the manager does not wait for it.
        QVERIFY(QTest::qWaitFor([&scopedKey] { return readStoreError(scopedKey) == QKeychain::EntryNotFound; }, 30000));

        emitted.clear();
        manager()->deleteAccount(manager()->accounts().first());
        // The same two signals as before, now followed by lastAccountRemoved, because the list has
        // become empty.
        QCOMPARE(emitted, (QStringList{QStringLiteral("accountRemoved"), QStringLiteral("accountsChanged"), QStringLiteral("lastAccountRemoved")}));
    }

    void testDeleteUnknownStateChangesNothing()
    {
        manager()->addAccount(newAccount(QStringLiteral("bob")));
        manager()->save();
        // The whole content of the file is kept, so that the comparison at the end catches a
        // change to any group.
        const QByteArray before = readFile(ConfigFile::configFile());
        std::unique_ptr<Account> stranger(newAccount(QStringLiteral("alice")));
        // Declared after the account it refers to, so the state is destroyed first.
        AccountState strangerState(stranger.get());
        QSignalSpy removed(manager(), &AccountManager::accountRemoved);
        LogCapture log;
        manager()->deleteAccount(&strangerState);
        QVERIFY(log.contains(QStringLiteral("why is the account we are trying to remove not in the accounts map?")));
        QVERIFY(removed.isEmpty());
        QCOMPARE(manager()->accounts().size(), 1);
        QCOMPARE(readFile(ConfigFile::configFile()), before);
    }

    void testDeleteFromOwnStateSignal()
    {
        // The sign-in flow gives up on a failure state from inside the state's signal:
        // a check against a server without status answer ends in NetworkError.
        TestServer server;
        QVERIFY(server.start());
        auto account = makeTestAccount(server);
        account->setCapabilities(Capabilities(account->url(), spacesCapabilities));
        // Taken before release() gives the account away; from then on the manager owns it, and
        // this pointer just watches.
        QPointer<Account> accountAlive = account.get();
        QPointer<AccountState> state = manager()->addAccount(account.release());
        QSignalSpy last(manager(), &AccountManager::lastAccountRemoved);
        bool aliveInHandler = false;
        QObject receiver;
        connect(state, &AccountState::stateChanged, &receiver, [&](AccountState::State newState) {
            // Other states pass through without effect; the account is given up on this one
            // failure alone.
            if (newState == AccountState::NetworkError) {
                manager()->deleteAccount(state);
                // Execution returns from this handler into the state that is still emitting its
                // signal. Both objects must therefore outlive deleteAccount(); deleting them at
                // once would leave the emitting code running in a destroyed object.
                aliveInHandler = state && accountAlive;
            }
        });
        state->checkConnectivity(false);
        // This is the only account, so its removal from inside the handler ends with this signal.
        // The wait covers the whole check, up to the failure state.
        QVERIFY(last.wait(60000));
        QVERIFY(aliveInHandler);
        QVERIFY(manager()->accounts().isEmpty());
        // Lets the event loop run, and the state's own code finish, before the deferred deletions
        // are checked.
        QTest::qWait(0);
        turnEventLoop();
        QVERIFY(!state);
        QVERIFY(!accountAlive);
    }

    void testNewAccountSurvivesRestart()
    {
        // Created, stored and saved as the new-account flow leaves it; after a restart
        // the restored credentials fetch the refresh token from the store and refresh
        // over TLS, trusting the certificate the user accepted.
        NetworkFixture net;
        VX_START_NETWORK(net);
        OpenIdProvider &provider = net.server().openId();
        // The provider has to know the client's identity and the refresh token that the model
        // carries; the renewal after the restart depends on both matching.
        provider.setClient(Theme::instance()->oauthClientId(), Theme::instance()->oauthClientSecret());
        provider.setRefreshToken(QStringLiteral("refresh-0"));

        NewAccountModel model;
        model.setDavUser(QStringLiteral("alice"));
        model.setServerUrl(net.tlsUrl());
        model.setAuthToken(QStringLiteral("access-0"));
        model.setRefreshToken(QStringLiteral("refresh-0"));
        model.setTrustedCertificates({net.server().authority()});
        model.setCapabilities(Capabilities(net.tlsUrl(), spacesCapabilities));
        Account *account = manager()->createAccount(model);
        // The one handle that survives the restart: the account object is deleted below, and its
        // successor is looked up by this uuid.
        const QUuid uuid = account->uuid();
        const QString scopedKey = scopeOf(*account) + QStringLiteral(":http/oauthtoken");
        manager()->addAccount(account);
        account->credentials()->persist();
        // persist() only starts the write. Shutting down before the entry can be read back would
        // leave the restored account without a refresh token to fetch.
        QVERIFY(QTest::qWaitFor([&scopedKey] { return readStoreError(scopedKey) == QKeychain::NoError; }, 30000));
        manager()->save();
        // Stands for a restart within one process: the manager is emptied and its objects are
        // deleted, so what the restored account knows has to come from the settings file and the
        // credential store.
        manager()->shutdown();
        turnEventLoop();

        QVERIFY(manager()->restore());
        AccountState *restored = manager()->accountState(uuid);
        QVERIFY(restored);
        auto *credentials = qobject_cast<Credentials *>(restored->account()->credentials());
        QVERIFY(credentials);
        // Set up after restore() has returned, since the credentials do not exist earlier; the
        // tokens arrive later, through the event loop.
        QSignalSpy fetched(credentials, &AbstractCredentials::fetched);
        QVERIFY(fetched.wait(60000));
        QVERIFY(credentials->ready());
        // The token is the provider's current one and not the "access-0" from the sign-in, so a
        // refresh really took place.
        QCOMPARE(credentials->accessToken(), provider.accessToken());
        QCOMPARE(restored->account()->approvedCerts(), QSet<QSslCertificate>{net.server().authority()});
    }

    void testShutdownLeavesSettings()
    {
        manager()->addAccount(newAccount(QStringLiteral("alice")));
        QPointer<AccountState> state = manager()->addAccount(newAccount(QStringLiteral("bob")));
        QPointer<Account> account = state->account();
        manager()->save();
        const QByteArray before = readFile(ConfigFile::configFile());
        QSignalSpy removed(manager(), &AccountManager::accountRemoved);
        QSignalSpy changed(manager(), &AccountManager::accountsChanged);
        QSignalSpy last(manager(), &AccountManager::lastAccountRemoved);
        manager()->shutdown();
        // Both accounts are announced as removed, but accountsChanged and lastAccountRemoved stay
        // silent, unlike in deleteAccount(). Quitting thus does not look like a user removing the
        // last account.
        QCOMPARE(removed.count(), 2);
        QVERIFY(changed.isEmpty());
        QVERIFY(last.isEmpty());
        QVERIFY(manager()->accounts().isEmpty());
        // Here the state is gone as soon as shutdown() returns, whereas its account waits for the
        // deferred deletion below.
        QVERIFY(!state);
        turnEventLoop();
        QVERIFY(!account);
        // Byte for byte the same file: shutdown() releases the objects but neither saves nor
        // deletes settings.
        QCOMPARE(readFile(ConfigFile::configFile()), before);
    }

    // A settings file that saving would change (here a comment of the user's):
    // the refresh token's write, its mark and what quitting saves leave it as
    // it is; the mark lives in memory meanwhile.
    void testSettingsWithCommentKeptThroughTokenWriteAndQuit()
    {
        writeGroup(QStringLiteral("Accounts/0"), accountKeys(QStringLiteral("alice"), QUuid::createUuid()));
        // Adds a version key to the same group. testRestoreTable() shows restore() removing such a
        // key from an ordinary file; in this one it has to stay.
        writeGroup(QStringLiteral("Accounts/0"), {{QStringLiteral("version"), 2}});
        // The comment is put in front by hand, because QSettings does not write comments and would
        // drop this one when rewriting the file.
        const QByteArray content = "; my note\n" + readFile(ConfigFile::configFile());
        VX_WRITE_FILE(ConfigFile::configFile(), content);

        LogCapture log;
        QVERIFY(manager()->restore());
        QCOMPARE(manager()->accounts().size(), 1);
        Account *account = manager()->accounts().first()->account();
        // Replaces the restored credentials, which have no tokens yet, with ready ones, so that
        // persist() has a refresh token to write.
        auto *credentials = new Credentials(QStringLiteral("access"), QStringLiteral("refresh-1"), account);
        account->setCredentials(credentials);
        // Watches from before persist(), so the signal cannot be missed.
        QSignalSpy stored(credentials, &Credentials::tokenStored);
        credentials->persist();
        // The mark is set as soon as persist() returns and is cleared once the store has confirmed
        // the write. Both changes must be visible although the settings file cannot take the mark.
        QVERIFY(Credentials::lastTokenWriteUnfinished(account));
        QVERIFY(stored.wait(30000));
        QVERIFY(!Credentials::lastTokenWriteUnfinished(account));
        // The steps of quitting: save, then shut down. The save has to hold back, as writing the
        // account would drop the user's comment.
        manager()->save();
        manager()->shutdown();
        turnEventLoop();

        // The final comparison covers restore(), the token write, the save and the shutdown
        // together, down to the comment and the version key.
        QCOMPARE(readFile(ConfigFile::configFile()), content);
        // Holding back is not silent: one warning names the mark that stayed in memory, and the
        // one checked below names the account that was not saved.
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("holds comments or line ends that saving would drop; lastTokenWriteUnfinished is not saved")),
            qPrintable(log.dump()));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("; account 0 is not saved")));
    }
};

VX_TEST_MAIN(TestAccountManager)
#include "testaccountmanager.moc"
