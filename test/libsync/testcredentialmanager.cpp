// The credential store through a real Secret Service: secrets as CBOR, the list
// of keys in the settings file, and what failed writes do to that list.

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/creds/credentialjob.h"
#include "libsync/creds/credentialmanager.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QCborValue>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace VXS;

namespace {

// Becomes part of each account's scope through scopeOf(), so a changed host also changes the full
// keys in the store.
const QString host = QStringLiteral("cloud.example.org");

// Until the job reports, the error is one QtKeychain never gives.
constexpr auto notFinished = static_cast<QKeychain::Error>(-1);

// A copy of what a store job reported. The job is gone soon after its signal, so nothing may be
// read from it later. An outcome with done false and error -1 means that the wait timed out, which
// keeps it apart from NoError.
struct StoreOutcome
{
    bool done = false;
    QKeychain::Error error = notFinished;
    QString errorString;
    QByteArray bytes;
};

// Waits for a job of the store (starting it first when asked); the job deletes itself after it has reported.
StoreOutcome waitFor(QKeychain::Job *job, bool start = false)
{
    // Shared with the lambda, so a job that reports only after the timeout still writes into live
    // memory and not into a stack frame that has been left.
    auto outcome = std::make_shared<StoreOutcome>();
    QObject::connect(job, &QKeychain::Job::finished, [outcome](QKeychain::Job *finished) {
        outcome->done = true;
        outcome->error = finished->error();
        outcome->errorString = finished->errorString();
        // Only read jobs carry data. For writes and deletes the cast gives null and the bytes stay
        // empty.
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished)) {
            outcome->bytes = read->binaryData();
        }
    });
    // Started only after the connection is made, so the report cannot be missed. Jobs that come
    // from the manager are passed without `start`, as the manager has started them already.
    if (start) {
        job->start();
    }
    // The return value is not needed, because a timeout shows in the outcome, where done is still
    // false.
    QTest::qWaitFor([outcome] { return outcome->done; }, 30000);
    return *outcome;
}

// The counterpart for the manager's read jobs, with the decoded value in place of raw bytes.
// waitFor() fills it by position, so the order of these fields has to match the braces there.
struct ReadOutcome
{
    bool done = false;
    QVariant data;
    QKeychain::Error error = notFinished;
    QString errorString;
};

ReadOutcome waitFor(CredentialJob *job)
{
    auto outcome = std::make_shared<ReadOutcome>();
    // The job is read inside its own signal, while it certainly exists; the caller gets a copy and
    // does not touch the job again.
    QObject::connect(job, &CredentialJob::finished, [outcome, job] {
        *outcome = {true, job->data(), job->error(), job->errorString()};
    });
    QTest::qWaitFor([outcome] { return outcome->done; }, 30000);
    return *outcome;
}

// A job on the store's entry under the full key, bypassing the manager; not started.
template <typename StoreJob>
StoreJob *storeJob(const QString &scopedKey)
{
    auto *job = new StoreJob(QStringLiteral("Tessaryn"));
    // With the fallback on, QtKeychain could use plain text settings when no secure store is
    // available, and the tests would then no longer look at the store.
    job->setInsecureFallback(false);
    job->setKey(scopedKey);
    return job;
}

// Shows what is really in the store, whatever the manager or the settings list claim. A missing
// entry is reported as EntryNotFound.
StoreOutcome readStore(const QString &scopedKey)
{
    return waitFor(storeJob<QKeychain::ReadPasswordJob>(scopedKey), true);
}

// Builds the prefix of an account's keys: Tessaryn_credentials:cloud.example.org: and then the
// account's UUID without braces. The full key in the store adds another colon and the key itself,
// while the settings use the prefix as a group name.
QString scopeOf(const Account &account)
{
    return QStringLiteral("Tessaryn_credentials:%1:%2").arg(account.url().host(), account.uuid().toString(QUuid::WithoutBraces));
}

bool listed(const Account &account, const QString &key)
{
    // Reads the settings directly instead of asking the manager. A key that is not there gives an
    // invalid value, which converts to false.
    return ConfigFile::settingsWithGroup(QStringLiteral("Credentials/") + scopeOf(account))->value(key).toBool();
}

// Lists a key without storing a secret. Tests need this for entries that are written past the
// manager or that do not exist, as the manager's get() refuses keys that are not listed.
void plantListEntry(const Account &account, const QString &key)
{
    ConfigFile::settingsWithGroup(QStringLiteral("Credentials/") + scopeOf(account))->setValue(key, true);
}

// Each account gets a new UUID and with it a scope of its own, so tests can use the same host and
// the same key names in one store without meeting each other's entries.
std::unique_ptr<Account> makeAccountCredentialManager(const QString &url = QStringLiteral("https://") + host)
{
    return std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), QUrl(url));
}

} // namespace

// Writes while the store cannot be reached; prints what the list holds after each failure.
VX_CHILD_SCENARIO(writesWithoutStore)
{
    // The jobs report through the event loop, so the application object has to exist before the
    // first of them is created.
    QGuiApplication app(argc, argv);
    const auto account = makeAccountCredentialManager();
    CredentialManager *manager = account->credentialManager();
    // This key is listed before its write fails, unlike "new", and so has to stay in the list
    // afterwards.
    plantListEntry(*account, QStringLiteral("listed"));

    // All four writes are issued before the first is waited for. A braced list is evaluated from
    // left to right, so "a" is surely requested before "b".
    QList<QKeychain::Job *> jobs{manager->set(QStringLiteral("new"), QStringLiteral("v")), manager->set(QStringLiteral("listed"), QStringLiteral("v")),
        // The second write is the newest operation on the key when the first one fails.
        manager->set(QStringLiteral("twice"), QStringLiteral("a")), manager->set(QStringLiteral("twice"), QStringLiteral("b"))};
    QTextStream out(stdout);
    for (QKeychain::Job *job : jobs) {
        const StoreOutcome outcome = waitFor(job);
        // Prints -1 for a job that never reported, a value that failedWritesAndTheList() rejects
        // just like 0.
        out << "error " << (outcome.done ? int(outcome.error) : -1) << "\n";
    }
    // Runs after all four jobs were waited for, so the list is printed in its final state. The
    // order of the keys is fixed, because the parent process compares these lines by position.
    for (const QString &key : {QStringLiteral("new"), QStringLiteral("listed"), QStringLiteral("twice")}) {
        out << key << " " << (manager->contains(key) ? "listed" : "unlisted") << "\n";
    }
    return 0;
}

// Each test makes its own account and compares up to three views of a credential: what the manager
// says, what the settings list holds, and what lies in the store under the full key. The manager's
// calls return jobs that report later, so a test waits for a job before it relies on the store.
class TestCredentialManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secretRoundTrips()
    {
        const auto account = makeAccountCredentialManager();
        CredentialManager *manager = account->credentialManager();
        VXS::Test::LogCapture log;
        QVERIFY(manager->isEmpty());

        const StoreOutcome written = waitFor(manager->set(QStringLiteral("http/oauthtoken"), QStringLiteral("refresh-töken")));
        QVERIFY2(written.done && written.error == QKeychain::NoError, qPrintable(written.errorString));
        // Checked in the settings and through the manager, so neither can be right on its own.
        QVERIFY(listed(*account, QStringLiteral("http/oauthtoken")));
        QVERIFY(manager->contains(QStringLiteral("http/oauthtoken")));
        QVERIFY(!manager->isEmpty());
        const QString scoped = scopeOf(*account) + QStringLiteral(":http/oauthtoken");
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("added")));
        QVERIFY(log.contains(scoped));

        // The store holds the value as one CBOR text string under the full key.
        const StoreOutcome raw = readStore(scoped);
        QCOMPARE(raw.error, QKeychain::NoError);
        // CBOR puts a type and length in front of the text. The 13 characters take 14 bytes in
        // UTF-8, since ö needs two, so the entry is the byte 0x6e followed by those 14 bytes, 15
        // in all.
        QCOMPARE(raw.bytes, QCborValue(QStringLiteral("refresh-töken")).toCbor());

        const ReadOutcome read = waitFor(manager->get(QStringLiteral("http/oauthtoken")));
        QCOMPARE(read.error, QKeychain::NoError);
        QCOMPARE(read.data, QVariant(QStringLiteral("refresh-töken")));
        // This message would mean that the job's result was asked for before it was there.
        QVERIFY(!log.contains(QStringLiteral("has not yet finished")));

        // A manager of the whole client keeps its own scope.
        CredentialManager clientWide;
        QVERIFY(!clientWide.contains(QStringLiteral("http/oauthtoken")));
        QCOMPARE(waitFor(clientWide.set(QStringLiteral("Proxy/Password"), QStringLiteral("p"))).error, QKeychain::NoError);
        // Without an account the scope is only the prefix, with neither host nor UUID, and the key
        // follows after one colon.
        QCOMPARE(readStore(QStringLiteral("Tessaryn_credentials:Proxy/Password")).bytes,
            QCborValue(QStringLiteral("p")).toCbor());
        QVERIFY(ConfigFile::settingsWithGroup(QStringLiteral("Credentials/Tessaryn_credentials"))->value(QStringLiteral("Proxy/Password")).toBool());
    }

    void unknownKeyIsNotRead()
    {
        const auto account = makeAccountCredentialManager();
        VXS::Test::LogCapture log;
        // A key that is not in the list gives a null pointer instead of a job, so callers have to
        // check before they connect to it.
        QCOMPARE(account->credentialManager()->get(QStringLiteral("http/oauthtoken")), nullptr);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("We don't know")));
        QVERIFY(log.contains(QStringLiteral("skipping retrieval from keychain")));
        QVERIFY(!log.contains(QtInfoMsg, QStringLiteral("get")));
    }

    void getRightAfterSetReads()
    {
        const auto account = makeAccountCredentialManager();
        CredentialManager *manager = account->credentialManager();
        QKeychain::Job *write = manager->set(QStringLiteral("k"), QStringLiteral("v"));
        // The write has not reported yet, but set() has already listed the key, so get() returns a
        // job and not null.
        CredentialJob *read = manager->get(QStringLiteral("k"));
        QVERIFY(read);
        QCOMPARE(waitFor(write).error, QKeychain::NoError);
        // Asks only that the read reports at all. Which value it saw is left open, because it was
        // requested while the write was still under way.
        QVERIFY(waitFor(read).done);
    }

    void clearRemovesAGroup()
    {
        const auto account = makeAccountCredentialManager();
        CredentialManager *manager = account->credentialManager();
        // Two keys lie under "http/" and one outside it. Each key is stored with its own name as
        // the value.
        const QStringList keys{QStringLiteral("http/oauthtoken"), QStringLiteral("http/other"), QStringLiteral("keep")};
        for (const QString &key : keys) {
            QCOMPARE(waitFor(manager->set(key, key)).error, QKeychain::NoError);
        }

        const auto httpJobs = manager->clear(QStringLiteral("http"));
        // One job for each matching key, so two of the three; "keep" must not be among them.
        QCOMPARE(httpJobs.size(), 2);
        for (const auto &job : httpJobs) {
            QCOMPARE(waitFor(job).error, QKeychain::NoError);
        }
        QVERIFY(!manager->contains(QStringLiteral("http/oauthtoken")));
        QVERIFY(!manager->contains(QStringLiteral("http/other")));
        QVERIFY(manager->contains(QStringLiteral("keep")));
        // The list alone would not show a secret left behind, so the store is asked as well.
        QCOMPARE(readStore(scopeOf(*account) + QStringLiteral(":http/other")).error, QKeychain::EntryNotFound);
        QCOMPARE(readStore(scopeOf(*account) + QStringLiteral(":keep")).error, QKeychain::NoError);

        const auto allJobs = manager->clear();
        // Two of the three keys are gone already, so clearing without a group finds just "keep".
        QCOMPARE(allJobs.size(), 1);
        QCOMPARE(waitFor(allJobs.first()).error, QKeychain::NoError);
        QVERIFY(manager->isEmpty());
    }

    void removingAGoneEntryCountsAsRemoved()
    {
        const auto account = makeAccountCredentialManager();
        // The key is listed, but the store has never held an entry for it.
        plantListEntry(*account, QStringLiteral("gone"));
        VXS::Test::LogCapture log;
        QKeychain::Job *job = account->credentialManager()->remove(QStringLiteral("gone"));
        // Checked before the job is waited for: remove() takes the key off the list at once,
        // without waiting for the store.
        QVERIFY(!account->credentialManager()->contains(QStringLiteral("gone")));
        // The job's own error is not compared here; what counts is that the manager logs the key
        // as removed and not as failed.
        waitFor(job);
        QVERIFY2(log.contains(QtInfoMsg, QStringLiteral("removed")), qPrintable(log.dump()));
        QVERIFY(!log.contains(QStringLiteral("Failed to remove")));
    }

    void undecodableEntry()
    {
        const auto account = makeAccountCredentialManager();
        auto *plant = storeJob<QKeychain::WritePasswordJob>(scopeOf(*account) + QStringLiteral(":http/oauthtoken"));
        // The byte 0x1c uses a length code that CBOR reserves, so decoding fails at the very first
        // byte. The space after it also ends the hex escape in the literal.
        plant->setBinaryData(QByteArray("\x1c not CBOR"));
        QCOMPARE(waitFor(plant, true).error, QKeychain::NoError);
        // The entry was written past the manager, so the key has to be listed by hand or get()
        // would return null.
        plantListEntry(*account, QStringLiteral("http/oauthtoken"));

        const ReadOutcome read = waitFor(account->credentialManager()->get(QStringLiteral("http/oauthtoken")));
        // Reading from the store worked, so this error comes from the decoding step in the
        // credential job.
        QCOMPARE(read.error, QKeychain::OtherError);
        QVERIFY2(read.errorString.startsWith(QLatin1String("Failed to parse credentials ")), qPrintable(read.errorString));
        // Longer than the fixed beginning, so a reason has to follow it.
        QVERIFY(read.errorString.size() > QStringLiteral("Failed to parse credentials ").size());
        QVERIFY(!read.data.isValid());
    }

    void failedWritesAndTheList()
    {
        // Runs in a process of its own, because the bus address is replaced through the
        // environment. The socket path does not exist, so that process cannot reach the store,
        // while this one keeps its connection.
        const auto outcome = VXS::Test::ChildProcess::run(
            QStringLiteral("writesWithoutStore"), {}, {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent")}});
        QVERIFY(outcome.started && !outcome.crashed);
        QCOMPARE(outcome.exitCode, 0);
        const QList<QByteArray> lines = outcome.standardOutput.trimmed().split('\n');
        // Four error lines, one for each write, and then three lines with the state of the keys.
        QCOMPARE(lines.size(), 7);
        for (int i = 0; i < 4; ++i) {
            // Each write must have reported a real failure: 0 would be a success and -1 a job that
            // never finished.
            QVERIFY2(lines[i] != "error 0" && lines[i] != "error -1", lines[i].constData());
        }
        // A failed write takes back the entry only if the key was new. "listed" was known before,
        // so an older secret may still be in the store. "twice" stays because a newer write was
        // pending when the first one failed.
        QCOMPARE(lines[4], QByteArray("new unlisted"));
        QCOMPARE(lines[5], QByteArray("listed listed"));
        QCOMPARE(lines[6], QByteArray("twice listed"));
        QVERIFY2(outcome.standardError.contains("Failed to set:"), outcome.standardError.constData());
    }

    void writesFailedForTesting()
    {
        const auto account = makeAccountCredentialManager();
        CredentialManager *manager = account->credentialManager();
        QCOMPARE(waitFor(manager->set(QStringLiteral("kept"), QStringLiteral("old"))).error, QKeychain::NoError);

        QSignalSpy unfinished(manager, &CredentialManager::writeUnfinished);
        // The setting is static and so applies to every manager in the process, not only to this
        // one.
        CredentialManager::setWriteErrorForTesting(QKeychain::AccessDenied);
        const StoreOutcome overwrite = waitFor(manager->set(QStringLiteral("kept"), QStringLiteral("new")));
        const StoreOutcome fresh = waitFor(manager->set(QStringLiteral("fresh"), QStringLiteral("new")));
        // Reset before the first comparison. A failing QCOMPARE leaves the function at once, and
        // the error would otherwise stay set for the tests that follow.
        CredentialManager::setWriteErrorForTesting(QKeychain::NoError);
        QCOMPARE(overwrite.error, QKeychain::AccessDenied);
        QCOMPARE(fresh.error, QKeychain::AccessDenied);
        // One report per failed write, after the list was mended.
        QCOMPARE(unfinished.size(), 2);
        QCOMPARE(unfinished.at(0).first().toString(), QStringLiteral("kept"));
        QCOMPARE(unfinished.at(1).first().toString(), QStringLiteral("fresh"));
        // The store was never reached: the old value stays, the new key is unlisted and absent.
        QCOMPARE(waitFor(manager->get(QStringLiteral("kept"))).data, QVariant(QStringLiteral("old")));
        QVERIFY(!manager->contains(QStringLiteral("fresh")));
        QCOMPARE(readStore(scopeOf(*account) + QStringLiteral(":fresh")).error, QKeychain::EntryNotFound);

        // A failed write must not block the key: the same key can be stored and read again
        // afterwards.
        QCOMPARE(waitFor(manager->set(QStringLiteral("fresh"), QStringLiteral("again"))).error, QKeychain::NoError);
        QCOMPARE(waitFor(manager->get(QStringLiteral("fresh"))).data, QVariant(QStringLiteral("again")));
        // Still the two reports from before, as a successful write sends none.
        QCOMPARE(unfinished.size(), 2);
    }

    // Neither URL has a host: the first is empty, and the second has three slashes, so its host
    // part is empty.
    void accountWithoutHostKeepsNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << QString();
        QTest::newRow("file") << QStringLiteral("file:///srv/cloud");
    }
    void accountWithoutHostKeepsNothing()
    {
        QFETCH(QString, url);
        // Another account and the client-wide manager hold secrets while the calls below run. If
        // an account without a host fell back to a wider scope, its reads would find these entries
        // and its clear() would delete them.
        const auto other = makeAccountCredentialManager();
        QCOMPARE(waitFor(other->credentialManager()->set(QStringLiteral("http/oauthtoken"), QStringLiteral("secret"))).error, QKeychain::NoError);
        CredentialManager clientWide;
        QCOMPARE(waitFor(clientWide.set(QStringLiteral("Proxy/Password"), QStringLiteral("p"))).error, QKeychain::NoError);

        const auto hostless = makeAccountCredentialManager(url);
        CredentialManager *manager = hostless->credentialManager();
        VXS::Test::LogCapture log;
        QVERIFY(manager->isEmpty());
        QVERIFY(!manager->contains(QStringLiteral("http/oauthtoken")));
        QCOMPARE(manager->get(QStringLiteral("http/oauthtoken")), nullptr);
        // No job is returned, so nothing can be waited for and the value is not kept.
        QCOMPARE(manager->set(QStringLiteral("http/oauthtoken"), QStringLiteral("x")), nullptr);
        QVERIFY(manager->clear().isEmpty());
        QVERIFY(manager->clear(QStringLiteral("http")).isEmpty());
        // Six calls were made on the manager since capturing began. The test asks for at least
        // four messages and does not tie itself to which calls log one.
        QVERIFY(log.count(QStringLiteral("names no host")) >= 4);

        QVERIFY(listed(*other, QStringLiteral("http/oauthtoken")));
        QCOMPARE(waitFor(other->credentialManager()->get(QStringLiteral("http/oauthtoken"))).data, QVariant(QStringLiteral("secret")));
        QVERIFY(clientWide.contains(QStringLiteral("Proxy/Password")));
        // Each scope is a group of its own below "Credentials", so a trace of the account would
        // show as a group with its UUID in the name.
        const QStringList groups = ConfigFile::settingsWithGroup(QStringLiteral("Credentials"))->childGroups();
        for (const QString &group : groups) {
            QVERIFY2(!group.contains(hostless->uuid().toString(QUuid::WithoutBraces)), qPrintable(group));
        }
        // Takes away the entries this test made. The returned jobs are not waited for, since no
        // check depends on them.
        other->credentialManager()->clear();
        clientWide.clear(QStringLiteral("Proxy"));
    }
};

VX_TEST_MAIN(TestCredentialManager)
#include "testcredentialmanager.moc"
