// The folder manager's control of many folders at once, with real folders of a
// loopback account: a forced sync during another run, an account that
// reconnects or disconnects, an unsupported server, a proxy change, changed
// sync options; and the tray's fold of all folders into one state.

#include "foldermanfixture.h"

#include "gui/accounts/accountstate.h"
#include "gui/accounts/networkinformation.h"
#include "gui/app/overallsyncstatus.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/scheduling/syncscheduler.h"

#include "common/syncjournaldb.h"
#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/configfile.h"
#include "libsync/syncengine.h"

#include "server/testserver.h"
#include "support/fakenetworkbackend.h"
#include "support/logcapture.h"
#include "support/ocsreplies.h"
#include "support/testcredentials.h"
#include "support/rawjournaldb.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QNetworkProxy>
#include <QtTest/QSignalSpy>

using namespace VXS;
using namespace VXS::Test;

namespace {
using Priority = SyncScheduler::Priority;

// Exercises the folder manager with real folders, journals and sync engines of an account on a
// loopback server. Several tests take three ready folders from readyFolders(), and those that need
// a run in progress begin one with startLongRun(). They then change one condition and read the
// outcome from queue priorities, folder results, stored settings and the log. A LogCapture is
// created just before the step under test, so that messages of the set-up don't count. Network
// information is a singleton shared by the tests, so a fake backend is plugged in and taken out
// within one test.
const int waitMsFolderManSync = 30000;

bool waitForReady(const QList<Folder *> &folders)
{
    // An empty list counts as ready, since all_of() holds for an empty range.
    return QTest::qWaitFor(
        [&] { return std::all_of(folders.cbegin(), folders.cend(), [](Folder *folder) { return folder->isReady(); }); }, waitMsFolderManSync);
}
}

class TestFolderManSync : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;

    FolderMan *folderMan() const { return _fixture.folderMan(); }
    Account *account() const { return _fixture.account(); }
    SyncScheduler *scheduler() const { return folderMan()->scheduler(); }

    /** Connected folders a, b, c on spaces of the server, ready to sync. */
    QList<Folder *> readyFolders()
    {
        // Failures are reported as an empty list, because QVERIFY returns without a value and
        // can't stand in a function that returns one. Callers check for a size of 3 for that
        // reason.
        if (!_fixture.connectAccount()
            || !_fixture.serveDrives({_fixture.drive(QStringLiteral("a")), _fixture.drive(QStringLiteral("b")), _fixture.drive(QStringLiteral("c"))})) {
            return {};
        }
        QList<Folder *> folders;
        for (const auto *id : {"a", "b", "c"}) {
            folders.append(_fixture.addFolder(QString::fromLatin1(id), QString::fromLatin1(id)));
        }
        return waitForReady(folders) ? folders : QList<Folder *>();
    }

    /** Starts the folder's engine on a server tree of many slow files and waits until it runs. */
    bool startLongRun(Folder *folder)
    {
        // The server keeps the files of a space below "server/" and the space id, so files written
        // here appear as remote files of this folder. They must be in place before the engine
        // starts.
        const QString tree = _fixture.path(QStringLiteral("server/") + folder->spaceId());
        for (int i = 0; i < 20; ++i) {
            if (!writeFile(tree + QStringLiteral("/f%1.txt").arg(i), QByteArray(1000, 'x'))) {
                return false;
            }
        }
        // Twenty files and a delay on each reply keep the run busy long enough to be interrupted.
        // The delay stays in force after this method returns; a test that needs quick replies
        // later sets it back to 0.
        _fixture.server()->setReplyDelay(200);
        // The run starts at the engine itself and not through the scheduler's queue, so the caller
        // decides which folder is busy.
        folder->syncEngine()->startSync();
        return QTest::qWaitFor([folder] { return folder->isSyncRunning(); }, waitMsFolderManSync);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_fixture.start());
        // Turned off so that a metered connection of the machine running the tests can't hold back
        // the syncs.
        ConfigFile().setPauseSyncWhenMetered(false);
    }

    void cleanup() { _fixture.stop(); }

    void forceFolderSyncDuringAnotherRun()
    {
        const auto folders = readyFolders();
        QCOMPARE(folders.size(), 3);
        Folder *chosen = folders.at(0);
        Folder *running = folders.at(1);
        SyncJournalErrorBlacklistRecord entry;
        entry._file = QStringLiteral("broken.txt");
        entry._lastTryModtime = 1;
        entry._lastTryTime = 1;
        entry._ignoreDuration = 3600;
        entry._errorString = QStringLiteral("failed");
        // The entry is here only to be wiped: the forced sync has to bring the count from 1 down
        // to 0.
        chosen->journalDb()->setErrorBlacklistEntry(entry);
        QCOMPARE(chosen->journalDb()->errorBlackListEntryCount(), 1);
        QVERIFY(startLongRun(running));
        // Switched off first, so that finding the scheduler running later proves that the forced
        // sync turned it on.
        folderMan()->setSyncEnabled(false);

        QSignalSpy runEnded(running, &Folder::syncFinished);
        LogCapture log;
        folderMan()->forceFolderSync(chosen);
        QVERIFY(log.contains(QStringLiteral("User triggered force sync")));
        // The interrupted folder isn't dropped: it goes back into the queue at Low, behind the
        // chosen one at High.
        QCOMPARE(scheduler()->queuedPriority(running), Priority::Low);
        // Asked for at High: it waits at that priority, or has started at once.
        QVERIFY(scheduler()->queuedPriority(chosen) == Priority::High || scheduler()->currentSync() == chosen);
        QCOMPARE(chosen->journalDb()->errorBlackListEntryCount(), 0);
        // No time of an earlier full local discovery is left, so the next run has nothing to base
        // a partial one on.
        QCOMPARE(chosen->sinceFullLocalDiscovery(), std::nullopt);
        QVERIFY(scheduler()->isRunning());
        // The interrupted run ends through the event loop, after forceFolderSync() has returned.
        QVERIFY(runEnded.wait(waitMsFolderManSync));
        QVERIFY(!running->isSyncRunning());
    }

    void forceFolderSyncOfNull()
    {
        folderMan()->setSyncEnabled(false);
        folderMan()->forceFolderSync(nullptr);
        // A null folder must have no side effect, not even the switching on of the scheduler that
        // a real folder causes.
        QVERIFY(!scheduler()->isRunning());
    }

    void reconnectQueuesSyncableFolders()
    {
        const auto folders = readyFolders();
        QCOMPARE(folders.size(), 3);
        // The three folders now cover three cases: a can sync, b is paused, and c is about to lose
        // its space and become unavailable.
        folders.at(1)->setSyncPaused(true);
        QVERIFY(folders.at(2)->isAvailable());
        QVERIFY(_fixture.serveDrives({_fixture.drive(QStringLiteral("a")), _fixture.drive(QStringLiteral("b"))}));
        QVERIFY(!folders.at(2)->space());
        folders.at(2)->setAvailable(false);
        // Connected by hand so that the signal emitted below reaches the manager. The account is
        // connected already, so emitting the signal plays a reconnect without any change of state.
        connect(_fixture.accountState(), &AccountState::isConnectedChanged, folderMan(), &FolderMan::slotIsConnectedChanged);
        LogCapture log;
        Q_EMIT _fixture.accountState()->isConnectedChanged();
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("connected, scheduling its folders")));
        // Exactly the folder that can sync is asked for, at Low.
        QCOMPARE(log.count(QStringLiteral("Enqueue")), 1);
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Enqueue \"%1\"").arg(folders.at(0)->path())));
        QCOMPARE(scheduler()->queuedPriority(folders.at(0)), Priority::Low);
    }

    void disconnectEndsRunsAndConnectQueuesThemAgain_data()
    {
        QTest::addColumn<bool>("signOut"); // else the network goes away
        QTest::newRow("signed out, then in") << true;
        QTest::newRow("network gone, then back") << false;
    }

    void disconnectEndsRunsAndConnectQueuesThemAgain()
    {
        QFETCH(bool, signOut);
        FakeNetworkBackend network;
        // Both rows follow the fake backend, though only the network row plays it. This keeps the
        // machine's own network from disturbing either.
        NetworkInformation::instance()->followBackend(&network);
        const auto folders = readyFolders();
        QCOMPARE(folders.size(), 3);
        Folder *running = folders.at(0);
        QVERIFY(startLongRun(running));
        connect(_fixture.accountState(), &AccountState::isConnectedChanged, folderMan(), &FolderMan::slotIsConnectedChanged);
        QSignalSpy runEnded(running, &Folder::syncFinished);
        LogCapture log;
        // The state's own announcement ends the runs; nothing is played here.
        if (signOut) {
            _fixture.accountState()->signOutByUi();
        } else {
            Q_EMIT network.reachabilityChanged(QNetworkInformation::Reachability::Disconnected);
        }
        // Checked without waiting: the state has to change within the call or signal above.
        QVERIFY(!_fixture.accountState()->isConnected());
        QVERIFY2(log.contains(QtInfoMsg, QStringLiteral("disconnected or paused, terminating or descheduling sync folders")), qPrintable(log.dump()));
        QVERIFY(log.contains(QStringLiteral("Account disconnected or paused")));
        // The run may have ended inside the announcement already. wait() would then look for a
        // second end and time out, so the count is read first.
        QVERIFY(runEnded.count() == 1 || runEnded.wait(waitMsFolderManSync));
        QVERIFY(!running->isSyncRunning());
        // Losing the connection must not look like a pause set by the user, because a paused
        // folder isn't queued on reconnect, as reconnectQueuesSyncableFolders() shows.
        QVERIFY(!running->syncPaused());

        // Connected again: the folders are queued by the state's announcement.
        _fixture.server()->setReplyDelay(0);
        // With the scheduler off the folder stays in the queue, so its priority can still be read
        // after the reconnect.
        folderMan()->setSyncEnabled(false);
        // Drops the messages of the disconnect, so that the wait below is met only by the new
        // connection.
        log.clear();
        if (signOut) {
            _fixture.accountState()->signIn();
            // Signing in stops to ask for credentials, and completing the fetch makes sense only
            // once that state is reached.
            QVERIFY(QTest::qWaitFor([this] { return _fixture.accountState()->state() == AccountState::AskingCredentials; }, waitMsFolderManSync));
            // The cast is unchecked and relies on the fixture's account having been given test
            // credentials.
            static_cast<TestCredentials *>(account()->credentials())->completeFetch();
        } else {
            Q_EMIT network.reachabilityChanged(QNetworkInformation::Reachability::Online);
        }
        QVERIFY2(QTest::qWaitFor([&log] { return log.contains(QtInfoMsg, QStringLiteral("connected, scheduling its folders")); }, waitMsFolderManSync),
            qPrintable(log.dump()));
        QCOMPARE(scheduler()->queuedPriority(running), Priority::Low);
        // The singleton outlives this function while the fake backend is a local of it, so it is
        // detached before the end.
        NetworkInformation::instance()->followBackend(nullptr);
    }

    void unsupportedServerVersion_data()
    {
        QTest::addColumn<QString>("productVersion");
        QTest::addColumn<bool>("paused");
        // A server that reports an empty product version counts as unsupported.
        QTest::newRow("unsupported") << "" << true;
        QTest::newRow("supported") << "7.1.0" << false;
    }

    void unsupportedServerVersion()
    {
        QFETCH(QString, productVersion);
        QFETCH(bool, paused);
        const auto folders = readyFolders();
        QCOMPARE(folders.size(), 3);
        // The new capabilities are set before the slot is called by hand, as the slot gets only
        // the account and has to find the version there.
        account()->setCapabilities(Capabilities(account()->url(), serverCapabilities(productVersion).toVariantMap()));
        LogCapture log;
        folderMan()->slotServerVersionChanged(account());
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("The server version is unsupported:")), paused);
        auto settings = ConfigFile::makeQSettings();
        for (auto *folder : folders) {
            QCOMPARE(folder->syncPaused(), paused);
            // The pause must also reach the settings, or it would be lost at the next start. A
            // missing key reads as false, so the supported row also passes when nothing was
            // written.
            QCOMPARE(settings.value(QStringLiteral("Accounts/%1/Folders/%2/paused").arg(account()->groupIndex(), QString::fromUtf8(folder->id())))
                         .toBool(),
                paused);
        }
        // Only has to return: a null account must be tolerated.
        folderMan()->slotServerVersionChanged(nullptr);
    }

    void proxyChangeReachesEveryAccessManager()
    {
        const auto folders = readyFolders();
        QCOMPARE(folders.size(), 3);
        // Gives the access manager a proxy of its own, so that the reset below has something to
        // undo.
        account()->accessManager()->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.invalid"), 3128));
        folderMan()->setDirtyProxy();
        const auto proxy = account()->accessManager()->proxy();
        // Type DefaultProxy with no host and port 0 is what a default-constructed QNetworkProxy
        // holds; with it, requests follow the application's proxy again.
        QCOMPARE(proxy.type(), QNetworkProxy::DefaultProxy);
        QCOMPARE(proxy.hostName(), QString());
        QCOMPARE(proxy.port(), quint16(0));
    }

    void reloadSyncOptionsSkipsFolderWithoutEngine()
    {
        QVERIFY(_fixture.connectAccount());
        QVERIFY(_fixture.serveDrives({_fixture.drive(QStringLiteral("a"))}));
        Folder *healthy = _fixture.addFolder(QStringLiteral("a"), QStringLiteral("a"));
        QVERIFY(waitForReady({healthy}));
        // A folder whose directory went away fails its set-up and has no engine, but stays registered.
        FolderDefinition missing(account()->davUrl(), QStringLiteral("gone"), QString());
        // Nothing creates this directory, and that is what makes the set-up of the folder fail.
        missing.setLocalPath(_fixture.path(QStringLiteral("gone")));
        missing.setJournalPath(QStringLiteral(".sync_gone.db"));
        Folder *broken = folderMan()->addFolder(_fixture.accountState(), missing);
        QVERIFY(broken);
        QVERIFY(broken->hasSetupError());
        QVERIFY(!broken->syncEngine());
        QCOMPARE(folderMan()->folders().size(), 2);
        // The manager walks both folders here, and the broken one has a null engine that must not
        // be used.
        folderMan()->slotReloadSyncOptions();
        QVERIFY(healthy->syncEngine());
    }

    // A journal another program holds at the start, and a local folder moved
    // away before the start: the folder keeps its set-up error and its text
    // while that lasts, also when its space is known and the scheduled runs
    // come, and once the journal is released or the folder is back, the next
    // scheduled run sets it up and syncs it, without a restart.
    void passingSetUpErrorHealsAtTheNextScheduledRun_data()
    {
        QTest::addColumn<bool>("journalHeld");
        QTest::addColumn<QString>("problem");
        // The placeholder takes the folder's local path, filled in from its definition after the
        // folder was added.
        QTest::newRow("journal held") << true << "%1 failed to open the database.";
        QTest::newRow("folder away") << false << "Local folder %1 does not exist.";
    }
    void passingSetUpErrorHealsAtTheNextScheduledRun()
    {
        QFETCH(bool, journalHeld);
        QFETCH(QString, problem);
        QVERIFY(_fixture.connectAccount());
        QVERIFY(_fixture.serveDrives({_fixture.drive(QStringLiteral("a"))}));
        QVERIFY(_fixture.writeServerFiles(QStringLiteral("a"), {QStringLiteral("hello.txt")}));
        const QString local = _fixture.path(QStringLiteral("a"), true);
        const QString away = _fixture.path(QStringLiteral("away"));
        std::unique_ptr<RawDb> holder;
        if (journalHeld) {
            holder = std::make_unique<RawDb>(local + QStringLiteral("/.sync_a.db"));
            // CREATE TABLE makes the journal a real database file and commits by itself. BEGIN
            // EXCLUSIVE then locks it, and the transaction is left open on purpose so that the
            // folder can't open its journal.
            QCOMPARE(holder->exec("CREATE TABLE held(v); BEGIN EXCLUSIVE; INSERT INTO held VALUES (1);"), SQLITE_OK);
        } else {
            // Moved and not deleted, so that the same directory can come back later.
            QVERIFY(QDir().rename(local, away));
        }
        FolderDefinition definition(account()->davUrl(), QStringLiteral("a"), QStringLiteral("a"));
        definition.setLocalPath(local);
        definition.setJournalPath(QStringLiteral(".sync_a.db"));
        Folder *folder = folderMan()->addFolder(_fixture.accountState(), definition);
        QVERIFY(folder && folder->hasSetupError());
        const QStringList errors{problem.arg(folder->definition().localPath())};
        QCOMPARE(folder->syncResult().errorStrings(), errors);
        folderMan()->setSyncEnabled(true);

        // Created after the first failure: from here on, failing again in the same way has to stay
        // silent.
        QSignalSpy stateChanged(folder, &Folder::syncStateChange);
        folder->setAvailable(true);
        QVERIFY(folder->isAvailable());
        LogCapture log;
        scheduler()->setPeriodicInterval(std::chrono::milliseconds(200));
        // Two tries show that the set-up is attempted at each scheduled run and not just once. The
        // 200 ms interval brings them quickly.
        QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("its set-up is tried again")) >= 2, 30000);
        QCOMPARE(folder->syncResult().status(), SyncResult::SetupError);
        QCOMPARE(folder->syncResult().errorStrings(), errors);
        // At least two failed tries have passed without a state change, so listeners aren't told
        // the same error over and over.
        QVERIFY(stateChanged.isEmpty());

        if (journalHeld) {
            // Destroying the holder ends its open transaction and releases the lock on the
            // journal.
            holder.reset();
        } else {
            QVERIFY(QDir().rename(away, local));
        }
        const bool synced = QTest::qWaitFor([folder] { return folder->syncResult().status() == SyncResult::Success; }, 30000);
        QVERIFY2(synced, qPrintable(QStringLiteral("%1: %2").arg(int(folder->syncResult().status())).arg(folder->syncResult().errorStrings().join(QStringLiteral("; ")))));
        // Puts the next periodic run an hour away, so that it can't change the result while the
        // checks below read it.
        scheduler()->setPeriodicInterval(std::chrono::hours(1));
        // The file exists only on the server at first, so finding it here proves a real sync and
        // not merely a successful set-up.
        QVERIFY(QFile::exists(local + QStringLiteral("/hello.txt")));
        QVERIFY(folder->syncResult().errorStrings().isEmpty());
        QVERIFY(log.contains(QStringLiteral("succeeded on a new try")));
    }

    void overallStatus_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("expected");
        // Takes the statuses as enum values and stores them as int, so that the columns need no
        // metatype for the enum.
        const auto row = [](const char *name, QList<SyncResult::Status> statuses, const char *condition, SyncResult::Status expected) {
            QList<int> values;
            for (auto status : statuses) {
                values.append(status);
            }
            QTest::newRow(name) << values << QString::fromLatin1(condition) << int(expected);
        };
        row("no folder", {}, "", SyncResult::Undefined);
        row("error beats running", {SyncResult::Error, SyncResult::SyncRunning}, "", SyncResult::Error);
        row("paused beats success", {SyncResult::Paused, SyncResult::Success}, "", SyncResult::Paused);
        // A folder that never synced counts as Problem, unlike the first row, where the absence of
        // folders leaves Undefined.
        row("never synced counts as a problem", {SyncResult::Undefined}, "", SyncResult::Problem);
        row("disconnected account", {SyncResult::Success}, "disconnected", SyncResult::Offline);
        row("disconnected beats paused", {SyncResult::Paused}, "disconnected", SyncResult::Offline);
        row("disconnected and never synced", {SyncResult::Undefined}, "disconnected", SyncResult::Offline);
        row("captive portal", {SyncResult::Success}, "portal", SyncResult::Paused);
        row("metered, pause off", {SyncResult::Success}, "metered", SyncResult::Success);
        // The condition is a set of words looked up one by one, so this row switches on both the
        // metered network and the setting that pauses on it.
        row("metered, pause on", {SyncResult::Success}, "metered pause", SyncResult::Paused);
        // Compare with "error beats running": once the portal holds syncing back, Paused is
        // expected although one folder reports an error.
        row("held back, error kept by another", {SyncResult::Error, SyncResult::Success}, "portal", SyncResult::Paused);
        row("unavailable is the worst", {SyncResult::Unavailable, SyncResult::SetupError}, "", SyncResult::Unavailable);
    }

    void overallStatus()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QString, condition);
        QFETCH(int, expected);
        FakeNetworkBackend network;
        NetworkInformation::instance()->followBackend(&network);
        // Runs also when a failed check leaves the function early. Being declared after the fake
        // backend, it detaches the singleton before the backend is destroyed.
        const auto restore = qScopeGuard([] {
            NetworkInformation::instance()->setForcedCaptivePortal(false);
            NetworkInformation::instance()->followBackend(nullptr);
        });
        // The offline rows are played by never connecting the account.
        if (!condition.contains(QLatin1String("disconnected"))) {
            QVERIFY(_fixture.connectAccount());
        }
        QList<Folder *> folders;
        for (int i = 0; i < statuses.size(); ++i) {
            auto *folder = _fixture.addFolder(QStringLiteral("f%1").arg(i), QStringLiteral("space-%1").arg(i));
            QVERIFY(folder);
            // The result is set directly, so no folder has to sync to reach the wanted status.
            folder->setSyncState(SyncResult::Status(statuses.at(i)));
            folders.append(folder);
        }
        network.metered = condition.contains(QLatin1String("metered"));
        ConfigFile().setPauseSyncWhenMetered(condition.contains(QLatin1String("pause")));
        NetworkInformation::instance()->setForcedCaptivePortal(condition.contains(QLatin1String("portal")));

        OverallSyncStatus overall;
        for (auto *folder : folders) {
            overall.addResult(folder);
        }
        // A null folder adds nothing. In the row without folders it is the only result handed in,
        // and the state must still be Undefined.
        overall.addResult(nullptr);
        QCOMPARE(int(overall.overallStatus().status()), expected);
    }
};

VX_TEST_MAIN(TestFolderManSync)
#include "testfoldermansync.moc"
