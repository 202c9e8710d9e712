// The sync scheduler and the ETag watcher with real folders on a connected
// loopback account: the queue (priorities, a stopped scheduler, folders that
// cannot sync or are destroyed), metered connections through the network
// information, the periodic step, the ETag table, an existing configuration
// that syncs unattended through the server's ETags, and a journal path in the
// settings that names a user's file.
//
// Folder runs read the system exclude list beside the program: this program
// lives in a directory of its own with an empty list (see tests.cmake).

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/networkinformation.h"
#include "gui/app/application.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderdefinition.h"
#include "gui/folders/folderman.h"
#include "gui/scheduling/etagwatcher.h"
#include "gui/scheduling/syncscheduler.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/syncengine.h"

#include "foldermanfixture.h"
#include "server/graphdrives.h"
#include "server/testserver.h"
#include "support/fakenetworkbackend.h"
#include "support/logcapture.h"
#include "support/ocsreplies.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <algorithm>
#include <array>
#include <memory>

using namespace VXS;
using namespace VXS::Test;
using namespace std::chrono_literals;
using Priority = SyncScheduler::Priority;

namespace {
constexpr int waitMs = 30000;
// Long enough that requests made during a run find it still going.
constexpr int slowReplyMs = 300;
const QString journalName = QStringLiteral(".sync_folder.db");

QString spaceId(const QString &name)
{
    return QStringLiteral("space-") + name;
}
}

class TestSyncScheduler : public QObject
{
    Q_OBJECT

    std::unique_ptr<Application> _application;
    FakeNetworkBackend _network;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<FolderMan> _folderMan;
    AccountState *_accountState = nullptr;
    QList<Folder *> _started;
    QList<Folder *> _finished;

    Account *account() const { return _accountState->account(); }
    SyncScheduler *scheduler() const { return _folderMan->scheduler(); }

    QString remoteDir(const QString &name) const { return _dir->filePath(QStringLiteral("remote-") + name); }
    QString spacePath(const QString &name) const { return QStringLiteral("/dav/spaces/%1/").arg(spaceId(name)); }

    /** An account in the settings and the account manager, connected and ready for sync. */
    bool connectAccount()
    {
        _accountState = AccountManager::instance()->addAccount(makeTestAccount(*_server).release());
        ConfigFile::makeQSettings().setValue(QStringLiteral("Accounts/%1/url").arg(account()->groupIndex()), account()->url());
        _accountState->checkConnectivity();
        return QTest::qWaitFor([this] { return _accountState->readyForSync(); }, waitMs);
    }

    /**
     * Writes one folder per name into the settings, each syncing a space the
     * server lists and serves, and loads them as a start would. A name in
     * `missing` has no local directory.
     */
    QList<Folder *> loadFolders(const QStringList &names, const QStringList &missing = {})
    {
        QList<GraphDrive> drives;
        auto settings = ConfigFile::makeQSettings();
        for (const auto &name : names) {
            QDir().mkpath(remoteDir(name));
            _server->serveDirectory(spacePath(name), remoteDir(name));
            GraphDrive drive;
            drive.id = spaceId(name);
            drive.name = name;
            drive.rootPath = spacePath(name);
            drives.append(drive);

            const QString local = _dir->filePath(name);
            if (!missing.contains(name)) {
                QDir().mkpath(local);
            }
            FolderDefinition definition(_server->url(spacePath(name)), spaceId(name), name);
            definition.setLocalPath(local);
            definition.setJournalPath(journalName);
            settings.beginGroup(QStringLiteral("Accounts/%1/Folders/%2").arg(account()->groupIndex(), QString::fromUtf8(definition.id())));
            FolderDefinition::save(settings, definition);
            settings.endGroup();
        }
        settings.sync();
        _server->graphDrives().setDrives(drives);
        if (!refreshSpaces()) {
            return {};
        }
        if (!_folderMan->setupFoldersFromConfig()) {
            return {};
        }
        QList<Folder *> folders;
        for (const auto &name : names) {
            auto *folder = _folderMan->folder(account()->uuid(), spaceId(name));
            connect(folder, &Folder::syncStarted, this, [this, folder] { _started.append(folder); });
            connect(folder, &Folder::syncFinished, this, [this, folder] { _finished.append(folder); });
            folders.append(folder);
        }
        return folders;
    }

    bool refreshSpaces()
    {
        QSignalSpy updated(account()->spacesManager(), &GraphApi::SpacesManager::updated);
        account()->spacesManager()->refresh();
        return updated.wait(waitMs);
    }

    /**
     * Runs every folder once and waits until nothing runs or waits. A folder
     * asks for its first run when its backend has started; the account may
     * not be ready for sync at that moment, so the test asks once it is.
     */
    bool settle(const QList<Folder *> &folders)
    {
        const auto canSync = [&] { return std::all_of(folders.cbegin(), folders.cend(), [](Folder *folder) { return folder->canSync(); }); };
        if (!QTest::qWaitFor(canSync, waitMs)) {
            return false;
        }
        for (auto *folder : folders) {
            if (folder->syncResult().status() != SyncResult::Success) {
                scheduler()->enqueueFolder(folder, Priority::Low);
            }
        }
        const bool settled = QTest::qWaitFor(
            [&] {
                const bool synced = std::all_of(
                    folders.cbegin(), folders.cend(), [](Folder *folder) { return folder->syncResult().status() == SyncResult::Success; });
                return synced && !scheduler()->currentSync() && scheduler()->queueSize() == 0;
            },
            waitMs);
        _started.clear();
        _finished.clear();
        return settled;
    }

    QList<Folder *> settledFolders(const QStringList &names)
    {
        const auto folders = loadFolders(names);
        if (folders.size() != names.size() || !settle(folders)) {
            return {};
        }
        return folders;
    }

    /** Settled folders "a", "b" and "c"; nulls when they could not be set up. */
    std::array<Folder *, 3> threeSettledFolders()
    {
        const auto folders = settledFolders({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        if (folders.size() != 3) {
            return {};
        }
        return {folders.at(0), folders.at(1), folders.at(2)};
    }

    bool waitForFinishedRuns(int count)
    {
        return QTest::qWaitFor([&] { return _finished.size() >= count; }, waitMs);
    }

    /** Removes the folder as the user would and lets its deferred delete happen. */
    void destroyFolder(Folder *folder)
    {
        _folderMan->removeFolderFromGui(folder);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
        QVERIFY2(QFileInfo::exists(ConfigFile::excludeFileFromSystem()), "the program's directory has no exclude list");
        _application = Application::createInstance(nullptr, QString(), false);
        NetworkInformation::instance()->followBackend(&_network);
    }

    void cleanupTestCase() { _application.reset(); }

    void init()
    {
        ConfigFile::makeQSettings().clear();
        _network.metered = false;
        _dir = std::make_unique<QTemporaryDir>();
        _server = std::make_unique<TestServer>();
        QVERIFY(_server->start());
        // The connection check lists this folder of the server.
        QVERIFY(QDir().mkpath(_dir->filePath(QStringLiteral("checked"))));
        _server->serveDirectory(QStringLiteral("/remote.php/webdav"), _dir->filePath(QStringLiteral("checked")));
        _server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), capabilitiesReply(serverCapabilities()));
        _server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/user"), userReply(QStringLiteral("alice")));
        _folderMan = FolderMan::createInstance();
        QVERIFY(connectAccount());
    }

    void cleanup()
    {
        FolderManFixture::shutDown(_folderMan);
        _accountState = nullptr;
        _started.clear();
        _finished.clear();
        _server.reset();
        _dir.reset();
    }

    void stoppedSchedulerOnlyQueues()
    {
        const auto folders = settledFolders({QStringLiteral("a")});
        QCOMPARE(folders.size(), 1);
        auto *a = folders.first();
        scheduler()->stop();
        LogCapture log;
        scheduler()->enqueueFolder(a, Priority::Low);
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Enqueue \"%1\" VXS::SyncScheduler::Priority::Low QueueSize: 0").arg(a->path())));
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Scheduler is paused, next sync is not started")));
        // A raise never lowers.
        scheduler()->enqueueFolder(a, Priority::High);
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Priority::High QueueSize: 1")));
        scheduler()->enqueueFolder(a, Priority::Low);
        QCOMPARE(scheduler()->queueSize(), 1);
        QCOMPARE(scheduler()->queuedPriority(a), std::optional<Priority>(Priority::High));
        QVERIFY(_started.isEmpty());

        scheduler()->start();
        QCOMPARE(_started, QList<Folder *>{a});
        QCOMPARE(scheduler()->currentSync(), a);
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Starting sync for \"%1\"").arg(a->path())));
        QVERIFY(waitForFinishedRuns(1));
        QVERIFY(QTest::qWaitFor([this] { return !scheduler()->currentSync(); }, waitMs));
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Sync finished for \"%1\" with status VXS::SyncResult::Success").arg(a->path())));
        QCOMPARE(scheduler()->queueSize(), 0);
    }

    void highestPriorityFirst()
    {
        const auto [a, b, c] = threeSettledFolders();
        QVERIFY(a && b && c);
        _server->setReplyDelay(slowReplyMs);
        scheduler()->enqueueFolder(a, Priority::Low);
        QCOMPARE(scheduler()->currentSync(), a);
        LogCapture log;
        scheduler()->enqueueFolder(b, Priority::Low);
        scheduler()->enqueueFolder(c, Priority::High);
        // Requested during its own run: it runs again.
        scheduler()->enqueueFolder(a, Priority::Low);
        QCOMPARE(log.count(QStringLiteral("Enqueue")), 3);
        QCOMPARE(log.count(QStringLiteral("Another sync is already running")), 0);
        QCOMPARE(_started.size(), 1);
        QVERIFY(waitForFinishedRuns(4));
        QCOMPARE(_started.size(), 4);
        QCOMPARE(_started.mid(0, 2), (QList<Folder *>{a, c}));
        // Equal priorities keep no order of arrival.
        QVERIFY(_started.mid(2).contains(a) && _started.mid(2).contains(b));
    }

    void destroyedFoldersCountUntilPopped()
    {
        const auto folders = settledFolders({QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(folders.size(), 2);
        QPointer<Folder> a = folders.at(0);
        auto *b = folders.at(1);
        scheduler()->stop();
        scheduler()->enqueueFolder(a, Priority::High);
        scheduler()->enqueueFolder(b, Priority::Low);
        destroyFolder(a);
        QVERIFY(a.isNull());
        QCOMPARE(scheduler()->queueSize(), 2);
        LogCapture log;
        scheduler()->enqueueFolder(b, Priority::Low);
        QVERIFY(log.contains(QStringLiteral("QueueSize: 2")));
        scheduler()->start();
        QCOMPARE(_started, QList<Folder *>{b});
        QCOMPARE(scheduler()->queueSize(), 0);
        QVERIFY(waitForFinishedRuns(1));
    }

    void folderThatCannotSyncIsDroppedAtItsTurn()
    {
        const auto [a, b, c] = threeSettledFolders();
        QVERIFY(a && b && c);
        _server->setReplyDelay(slowReplyMs);
        scheduler()->enqueueFolder(a, Priority::Low);
        scheduler()->enqueueFolder(b, Priority::High);
        scheduler()->enqueueFolder(c, Priority::Low);
        b->setSyncPaused(true);
        QVERIFY(!b->canSync());
        QVERIFY(waitForFinishedRuns(2));
        QCOMPARE(_started, (QList<Folder *>{a, c}));
        QCOMPARE(scheduler()->queuedPriority(b), std::nullopt);
        QCOMPARE(scheduler()->queueSize(), 0);
    }

    void currentFolderDestroyedDuringItsRun()
    {
        const auto folders = settledFolders({QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(folders.size(), 2);
        QPointer<Folder> a = folders.at(0);
        auto *b = folders.at(1);
        _server->setReplyDelay(slowReplyMs);
        scheduler()->enqueueFolder(a, Priority::Low);
        scheduler()->enqueueFolder(b, Priority::Low);
        QCOMPARE(scheduler()->currentSync(), a.data());
        destroyFolder(a);
        QVERIFY(a.isNull());
        QCOMPARE(_started.last(), b);
        QCOMPARE(scheduler()->currentSync(), b);
        QVERIFY(QTest::qWaitFor([this] { return !scheduler()->currentSync(); }, waitMs));
    }

    void meteredConnectionStartsOnlyHigh()
    {
        const auto folders = settledFolders({QStringLiteral("b"), QStringLiteral("c")});
        QCOMPARE(folders.size(), 2);
        auto *b = folders.at(0);
        auto *c = folders.at(1);
        _network.metered = true;
        QVERIFY(NetworkInformation::instance()->isMetered());
        // Pausing off: the metered network holds nothing back.
        scheduler()->enqueueFolder(b, Priority::Low);
        QCOMPARE(_started, QList<Folder *>{b});
        QVERIFY(waitForFinishedRuns(1));
        QVERIFY(QTest::qWaitFor([this] { return !scheduler()->currentSync(); }, waitMs));
        _started.clear();
        _finished.clear();

        scheduler()->setPauseSyncWhenMetered(true);
        LogCapture log;
        scheduler()->enqueueFolder(b, Priority::Medium);
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Scheduler is paused due to metered internet connection, next sync is not started")));
        QVERIFY(_started.isEmpty());
        QCOMPARE(scheduler()->currentSync(), nullptr);
        QCOMPARE(scheduler()->queuedPriority(b), std::optional<Priority>(Priority::Medium));

        scheduler()->enqueueFolder(c, Priority::High);
        QCOMPARE(_started, QList<Folder *>{c});
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("BUT next sync is HIGH priority, so allow sync to start")));
        log.clear();
        QVERIFY(waitForFinishedRuns(1));
        QVERIFY(QTest::qWaitFor([this] { return !scheduler()->currentSync(); }, waitMs));
        // At the end of C's run the deferred one is held back again.
        QVERIFY(log.contains(QStringLiteral("Scheduler is paused due to metered internet connection, next sync is not started")));
        QCOMPARE(_started, QList<Folder *>{c});

        scheduler()->setPauseSyncWhenMetered(false);
        QCOMPARE(_started, (QList<Folder *>{c, b}));
        QVERIFY(waitForFinishedRuns(2));
        _network.metered = false;
    }

    void periodicStepQueuesReadyConnectedFolders()
    {
        QCOMPARE(scheduler()->periodicInterval(), 3720000ms);
        const auto folders = loadFolders({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("gone")}, {QStringLiteral("gone")});
        QCOMPARE(folders.size(), 3);
        QVERIFY(settle(folders.mid(0, 2)));
        auto *a = folders.at(0);
        auto *b = folders.at(1);
        QVERIFY(!folders.at(2)->isReady());
        b->setSyncPaused(true);
        LogCapture log;
        scheduler()->setPeriodicInterval(100ms);
        QVERIFY(waitForFinishedRuns(1));
        QCOMPARE(_started.first(), a);
        QVERIFY(!_started.contains(b));
        // Ready and connected but paused: refused with the warning. The folder without a directory is not
        // queued: its set-up is tried again, and fails again with its text.
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Cannot enqueue folder \"%1\" : folder is marked as cannot sync").arg(b->path())));
        QVERIFY(log.contains(QStringLiteral("had a set-up error: its set-up is tried again")));
        QVERIFY(folders.at(2)->hasSetupError());
        QVERIFY(!_started.contains(folders.at(2)));
        scheduler()->setPeriodicInterval(3720000ms);
    }

    void etagTable()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("gui.scheduler.etagwatcher.debug=true"));
        const auto folders = settledFolders({QStringLiteral("a")});
        QCOMPARE(folders.size(), 1);
        auto *a = folders.first();
        auto *spaces = account()->spacesManager();
        const QUuid accountId = account()->uuid();
        const QString id = spaceId(QStringLiteral("a"));

        ETagWatcher watcher(nullptr);
        QSignalSpy requests(&watcher, &ETagWatcher::requestEnqueueFolder);
        watcher.onFolderAdded(accountId, a);
        QCOMPARE(watcher.knownEtag(accountId, id), std::optional<QString>(QString()));
        const auto report = [&](const QString &etag) {
            auto drives = _server->graphDrives().drives();
            drives.first().etag = etag;
            _server->graphDrives().setDrives(drives);
            if (!refreshSpaces()) {
                return false;
            }
            watcher.slotSpaceChanged(spaces->space(id));
            return true;
        };
        struct Step
        {
            QString reported;
            QString known;
            int requests;
        };
        LogCapture log;
        const QList<Step> steps = {
            {QStringLiteral("\"E1\""), QStringLiteral("E1"), 0}, // the first one is stored silently
            {QStringLiteral("\"E1\""), QStringLiteral("E1"), 0},
            {QStringLiteral("W/\"E1\""), QStringLiteral("E1"), 0},
            {QStringLiteral("\"E1-gzip\""), QStringLiteral("E1"), 0},
            {QStringLiteral("E1"), QStringLiteral("E1"), 0},
            {QStringLiteral("\"E2\""), QStringLiteral("E2"), 1},
        };
        for (const auto &step : steps) {
            QVERIFY(report(step.reported));
            QCOMPARE(watcher.knownEtag(accountId, id), std::optional<QString>(step.known));
            QCOMPARE(requests.size(), step.requests);
        }
        QCOMPARE(requests.first().first().value<Folder *>(), a);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Scheduling sync of \"a\" \"%1\" due to an etag change").arg(a->path())));

        // Seen while the folder cannot sync: not stored, so it counts once the folder can sync again.
        a->setSyncPaused(true);
        QVERIFY(report(QStringLiteral("\"E3\"")));
        QCOMPARE(watcher.knownEtag(accountId, id), std::optional<QString>(QStringLiteral("E2")));
        QCOMPARE(requests.size(), 1);
        a->setSyncPaused(false);
        watcher.slotSpaceChanged(spaces->space(id));
        QCOMPARE(watcher.knownEtag(accountId, id), std::optional<QString>(QStringLiteral("E3")));
        QCOMPARE(requests.size(), 2);

        // An empty one is refused; what was stored stays.
        QVERIFY(report(QStringLiteral("\"\"")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Invalid empty etag received for space \"%1\"").arg(id)));
        QCOMPARE(watcher.knownEtag(accountId, id), std::optional<QString>(QStringLiteral("E3")));

        // The engine's root ETag is stored silently and tags the account's last ETag request.
        Q_EMIT a->syncEngine()->rootEtag(QStringLiteral("E4"), QDateTime::currentDateTimeUtc().addDays(-1));
        QCOMPARE(watcher.knownEtag(accountId, id), std::optional<QString>(QStringLiteral("E4")));
        _accountState->checkConnectivity(false);
        auto *check = _accountState->findChild<ConnectionValidator *>();
        QVERIFY(check);
        QSignalSpy checked(check, &ConnectionValidator::connectionResult);
        QVERIFY(checked.wait(waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!_accountState->findChild<ConnectionValidator *>(), waitMs);
        Q_EMIT a->syncEngine()->rootEtag(QStringLiteral("E4"), QDateTime::currentDateTimeUtc());
        _accountState->checkConnectivity(false);
        QCOMPARE(_accountState->findChild<ConnectionValidator *>(), nullptr);
        QVERIFY(report(QStringLiteral("\"E4\"")));
        QCOMPARE(requests.size(), 2);

        // Every account forgotten: later reports change nothing.
        watcher.slotFolderListChanged(QUuid(), {});
        QCOMPARE(watcher.knownEtag(accountId, id), std::nullopt);
        log.clear();
        QVERIFY(report(QStringLiteral("\"E5\"")));
        QCOMPARE(requests.size(), 2);
        QVERIFY(!log.contains(QStringLiteral("Invalid empty etag")));
        // Tracked again: a space already tracked is not touched by a second add.
        watcher.onFolderAdded(accountId, a);
        watcher.slotSpaceChanged(spaces->space(id));
        watcher.onFolderAdded(accountId, a);
        QCOMPARE(watcher.knownEtag(accountId, id), std::optional<QString>(QStringLiteral("E5")));
        watcher.onFolderRemoved(accountId, a);
        QCOMPARE(watcher.knownEtag(accountId, id), std::nullopt);
        QLoggingCategory::setFilterRules(QString());
    }

    // A journal path in the settings that names a user's file (one not synced
    // yet, one synced, one beside the folder): the folder opens a journal of
    // its own, and every file keeps its bytes on both sides.
    void storedJournalPathNamesNoUserFile_data()
    {
        QTest::addColumn<QString>("journalPath");
        QTest::newRow("file not synced yet") << QStringLiteral("mynotes.txt");
        QTest::newRow("synced file") << QStringLiteral("synced.txt");
        QTest::newRow("climbing out") << QStringLiteral("../outside.txt");
    }

    void storedJournalPathNamesNoUserFile()
    {
        QFETCH(QString, journalPath);
        const QByteArray synced("synced on both sides\n");
        VX_WRITE_FILE(remoteDir(QStringLiteral("a")) + QStringLiteral("/synced.txt"), synced);
        const auto folders = settledFolders({QStringLiteral("a")});
        QCOMPARE(folders.size(), 1);
        const QString local = folders.first()->path();
        QCOMPARE(readFile(local + QStringLiteral("synced.txt")), synced);

        // The next start finds the journal path changed by hand.
        _folderMan->unloadAndDeleteAllFolders();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QMap<QString, QByteArray> userFiles{{local + QStringLiteral("mynotes.txt"), "my own notes, not synced yet\n"},
            {local + QStringLiteral("synced.txt"), synced}, {_dir->filePath(QStringLiteral("outside.txt")), "beside the folder\n"}};
        for (auto it = userFiles.cbegin(); it != userFiles.cend(); ++it) {
            VX_WRITE_FILE(it.key(), it.value());
        }
        {
            auto settings = ConfigFile::makeQSettings();
            settings.beginGroup(QStringLiteral("Accounts/%1/Folders").arg(account()->groupIndex()));
            QCOMPARE(settings.childGroups().size(), 1);
            settings.setValue(settings.childGroups().first() + QStringLiteral("/journalPath"), journalPath);
        }
        LogCapture log;
        QVERIFY(_folderMan->setupFoldersFromConfig());
        auto *folder = _folderMan->folder(account()->uuid(), spaceId(QStringLiteral("a")));
        QVERIFY(folder);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("names no journal file in the folder")));
        QVERIFY(settle({folder}));

        QCOMPARE(folder->journalDb()->databaseFilePath(), local + QStringLiteral(".sync_journal.db"));
        for (auto it = userFiles.cbegin(); it != userFiles.cend(); ++it) {
            QCOMPARE(readFile(it.key()), it.value());
        }
        // On the server: the synced file as it was, and no database, side file or
        // conflict copy; the new notes, should this run have uploaded them already.
        const QDir remote(remoteDir(QStringLiteral("a")));
        QCOMPARE(readFile(remote.filePath(QStringLiteral("synced.txt"))), synced);
        for (const QString &name : remote.entryList(QDir::Files | QDir::Hidden)) {
            QVERIFY2(name == QLatin1String("synced.txt") || name == QLatin1String("mynotes.txt"), qPrintable(name));
            QCOMPARE(readFile(remote.filePath(name)), userFiles.value(local + name));
        }
    }

    void existingConfigurationSyncsUnattended()
    {
        // A folder whose directory is missing at start stays registered without an engine, beside healthy ones.
        LogCapture log;
        const auto folders = loadFolders({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("gone")}, {QStringLiteral("gone")});
        QCOMPARE(folders.size(), 3);
        QVERIFY(!folders.at(2)->syncEngine());
        auto *a = folders.at(0);
        auto *b = folders.at(1);
        // Nothing but the scheduler's own steps: the periodic one, made short, brings the folders in step.
        scheduler()->setPeriodicInterval(100ms);
        QVERIFY(QTest::qWaitFor([&] { return _finished.contains(a) && _finished.contains(b); }, waitMs));
        scheduler()->setPeriodicInterval(3720000ms);
        QVERIFY(QTest::qWaitFor([this] { return !scheduler()->currentSync() && scheduler()->queueSize() == 0; }, waitMs));
        QCOMPARE(a->syncResult().status(), SyncResult::Success);
        QCOMPARE(b->syncResult().status(), SyncResult::Success);
        _started.clear();
        _finished.clear();
        // No connection is attempted to the engine the folder does not have.
        QVERIFY(!log.contains(QStringLiteral("invalid nullptr parameter")));
        auto *watcher = scheduler()->etagWatcher();
        const QUuid accountId = account()->uuid();
        QVERIFY(watcher->knownEtag(accountId, spaceId(QStringLiteral("gone"))).has_value());
        // The runs left each space's root ETag, which the server's list repeats: nothing to do.
        QVERIFY(!watcher->knownEtag(accountId, a->spaceId()).value_or(QString()).isEmpty());
        QVERIFY(refreshSpaces());
        QTest::qWait(200);
        QVERIFY(_started.isEmpty());

        // A change on the server: the next spaces refresh brings a run of that folder only.
        VX_WRITE_FILE(remoteDir(QStringLiteral("a")) + QStringLiteral("/new.txt"), "from the server");
        QVERIFY(refreshSpaces());
        QVERIFY(waitForFinishedRuns(1));
        QCOMPARE(_started, QList<Folder *>{a});
        QCOMPARE(readFile(a->path() + QStringLiteral("new.txt")), QByteArray("from the server"));
        QTest::qWait(200);
        QCOMPARE(_started, QList<Folder *>{a});
        QVERIFY(!QFileInfo::exists(b->path() + QStringLiteral("new.txt")));
    }
};

VX_TEST_MAIN(TestSyncScheduler)
#include "testsyncscheduler.moc"
