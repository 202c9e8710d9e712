// A sync folder with a real journal, the off backend (or a test backend where a
// case needs the backend to refuse or fail) and the loopback server: what the
// construction checks leave, the backend's start, the end of a run driven by
// starting the folder's engine, and the pause and availability switches.

#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/scheduling/syncscheduler.h"

#include "common/filesystembase.h"
#include "common/syncjournaldb.h"
#include "common/vfspluginmanager.h"
#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/progressdispatcher.h"
#include "libsync/syncengine.h"
#include "libsync/theme.h"

#include "plugins/vfswinfixture.h"
#include "server/graphdrives.h"
#include "server/testserver.h"
#include "support/errortextcheck.h"
#include "support/logcapture.h"
#include "support/syncfolderfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/testvfsbackend.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Builds folders on a fresh local directory, lets their backend start through the event loop, and
// checks the status, signals, journal lists and log lines that follow. Runs are driven by starting
// the folder's engine directly, because the test account is not connected and the folder would
// refuse to start one itself. init() makes the fixture and the account state for each case, and
// cleanup() takes them down in the reverse order of their dependence, while one FolderMan serves
// the whole class. Two scenarios run in child processes, since they need other user rights or
// another plug-in search path, and report through one line of fields separated by "|".
constexpr int waitMs = 30000;
// Relative to the folder's local path. The name is matched by the exclude pattern ".sync_*.db*"
// that makeFolder() gives the engine.
const QString journalName = QStringLiteral(".sync_folder.db");

/** A backend that records what it is told about file states, and can be made to fail its start. */
class RecordingVfs : public TestVfsBackend
{
public:
    using TestVfsBackend::TestVfsBackend;
    // Empty for a normal start. Otherwise the start reports this text as an error instead of
    // succeeding; it has to be set before the event loop reaches the start.
    QString startError;
    QStringList excludedReports;

    // Keeps the paths reported as excluded, in the order they come in, and ignores other states.
    void fileStatusChanged(const QString &systemFileName, SyncFileStatus status) override
    {
        if (status.tag() == SyncFileStatus::StatusExcluded) {
            excludedReports.append(systemFileName);
        }
    }

protected:
    void startImpl(const VfsSetupParams &params) override
    {
        // On the error path the base class is not called, so the backend never counts as started
        // and startCount stays 0.
        if (startError.isEmpty()) {
            TestVfsBackend::startImpl(params);
        } else {
            Q_EMIT error(startError);
        }
    }
};

// Each call gives a new backend, owned by the caller. The plug-in is looked up on the library
// path, so VX_BIN_DIR has to be added first, as initTestCase() and the readOnlyFolder scenario do.
std::unique_ptr<Vfs> offBackend()
{
    return VfsPluginManager::instance().createVfsFromPlugin(Vfs::Off);
}

} // namespace

// A read-only folder as a user the permissions hold for; prints the folder's state and errors.
VX_CHILD_SCENARIO(readOnlyFolder)
{
    QCoreApplication app(argc, argv);
    // The child is a process of its own, so it does not have the library path that initTestCase()
    // sets in the parent.
    QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("readonly"));
    // Mode 0555 leaves reading and entering but takes away writing. Exit code 2 tells the parent
    // that the preparation failed, which differs from a wrong result in the printed line.
    if (!QDir().mkpath(local) || ::chmod(QFile::encodeName(local).constData(), 0555) != 0) {
        return 2;
    }
    Account account(QUuid::createUuid(), QStringLiteral("alice"), QUrl(QStringLiteral("http://127.0.0.1:9/")));
    AccountState state(&account);
    FolderDefinition definition(account.davUrl(), QString(), QString());
    definition.setLocalPath(local);
    definition.setJournalPath(journalName);
    Folder folder(definition, &state, offBackend(), false);
    // The errors are joined with ";" so that the line keeps three fields when it is split at "|".
    // The last field is 1 if the folder has an engine and 0 if not.
    printf("%d|%s|%d\n", int(folder.syncResult().status()), qPrintable(folder.syncResult().errorStrings().join(QLatin1Char(';'))),
        folder.syncEngine() != nullptr);
    return 0;
}

// A switch to full sync in a process that finds no plug-in for it; prints the mode kept, the backend's mode and the pause.
VX_CHILD_SCENARIO(switchWithoutBackend)
{
    QCoreApplication app(argc, argv);
    // Declared before the folder, so it is destroyed after it and the journal is closed before its
    // directory is removed.
    QTemporaryDir dir;
    Account account(QUuid::createUuid(), QStringLiteral("alice"), QUrl(QStringLiteral("http://127.0.0.1:9/")));
    AccountState state(&account);
    FolderDefinition definition(account.davUrl(), QString(), QString());
    definition.setLocalPath(dir.path());
    definition.setJournalPath(journalName);
    definition.setVirtualFilesMode(Vfs::WindowsCfApi);
    // The test backend stands in for the Cloud Files mode without a plug-in, so the switch below
    // is the step that has to look one up.
    Folder folder(definition, &state, std::make_unique<TestVfsBackend>(Vfs::WindowsCfApi), false);
    // One entry serves as a witness: a switch that goes through empties the block list, so an
    // entry still there afterwards shows that the switch stopped before it changed the journal.
    folder.journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {QStringLiteral("a/")});
    folder.setVirtualFilesEnabled(false);
    bool ok = false;
    // The parent expects "1|1|0|1": definition and backend agree on the mode, the folder is not
    // paused, and the one block list entry is still there.
    printf("%d|%d|%d|%d\n", int(folder.definition().virtualFilesMode()), int(folder.vfs().mode()), int(folder.syncPaused()),
        int(folder.journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok).size()));
    return 0;
}

class TestFolder : public QObject
{
    Q_OBJECT

    std::unique_ptr<FolderMan> _folderMan;
    // Holds the account, the server and the local and remote directories of one case. The account
    // state and the folder point into it, so both have to go before it is reset.
    SyncFolderFixture _fx;
    std::unique_ptr<AccountState> _accountState;
    std::unique_ptr<Folder> _folder;
    // Not owned: the folder holds the backend. The pointer is set by recordedFolder() and becomes
    // invalid when the folder is destroyed or switches its backend.
    RecordingVfs *_vfs = nullptr;
    // The Cloud Files layer of a case that loads the Windows plug-in; it outlives the folder.
    std::unique_ptr<CfApiSandbox> _layer;

    // The space id matches the drive that availabilityFollowsTheSpace() puts on the server. In
    // cases that set up no such drive the folder has an id but no space.
    FolderDefinition definitionFor(const QString &localPath, bool paused = false) const
    {
        FolderDefinition definition(_fx.account->davUrl(), QStringLiteral("space-1"), QString());
        definition.setLocalPath(localPath);
        definition.setJournalPath(journalName);
        definition.setPaused(paused);
        return definition;
    }

    // Hands the backend to the folder and keeps the folder in _folder, so the returned pointer is
    // valid until cleanup() or the next call.
    Folder *makeFolder(const FolderDefinition &definition, std::unique_ptr<Vfs> vfs)
    {
        _folder = std::make_unique<Folder>(definition, _accountState.get(), std::move(vfs), false);
        // A folder whose construction checks failed has no engine, and constructionChecks() builds
        // such folders through this method.
        if (auto *engine = _folder->syncEngine()) {
            // Keeps the journal out of the sync. The trailing "*" also covers the files beside it,
            // such as ".sync_folder.db-wal".
            engine->addManualExclude(QStringLiteral(".sync_*.db*"));
            engine->addManualExclude(QStringLiteral(".tessarynsync.log*"));
            VXS::Test::failOnErrorsWithoutText(engine);
        }
        return _folder.get();
    }

    /** A folder on the prepared local directory with the off backend, started. */
    Folder *readyFolder(bool paused = false)
    {
        auto *folder = makeFolder(definitionFor(_fx.local, paused), offBackend());
        if (!folder->isReady()) {
            // A timeout is not reported here; the folder is returned either way. Cases that depend
            // on readiness check isReady() themselves or fail in their first run.
            [[maybe_unused]] const bool ready = QTest::qWaitFor([folder] { return folder->isReady(); }, waitMs);
        }
        return folder;
    }

    /** A folder with a recording test backend of the definition's mode. */
    Folder *recordedFolder(const FolderDefinition &definition, const QString &startError = {})
    {
        // Does not wait for the start, so a caller can still attach spies and watch the backend
        // start or fail.
        auto vfs = std::make_unique<RecordingVfs>(definition.virtualFilesMode());
        vfs->startError = startError;
        // Taken before the move below, after which the local pointer is empty.
        _vfs = vfs.get();
        return makeFolder(definition, std::move(vfs));
    }

    /** Starts the folder's engine as a run would and waits for the folder's end of run. */
    bool runEngine(Folder *folder, const std::function<void()> &duringRun = {})
    {
        // The spy exists before the engine starts, so an early end cannot be missed.
        // Folder::startSync() is bypassed on purpose: it refuses a folder whose account is not
        // connected, and these runs also have to work on a paused folder.
        QSignalSpy finished(folder, &Folder::syncFinished);
        folder->syncEngine()->startSync();
        // Called after startSync() has returned but before this method waits in the event loop, so
        // the callback acts on a run whose end has not been reported yet.
        if (duringRun) {
            duringRun();
        }
        if (!finished.wait(waitMs)) {
            return false;
        }
        // Exactly one end per run.
        QTest::qWait(20);
        // A second syncFinished that arrives within the short wait makes the run count as failed.
        return finished.size() == 1;
    }

    // Shared by the switches in both directions, so each is tried idle, paused and in the middle
    // of a run.
    static void addSwitchRows()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("duringRun");
        QTest::newRow("idle") << false << false;
        QTest::newRow("paused by the user") << true << false;
        QTest::newRow("during a run") << false << true;
    }

    /** Switches the mode, when asked during a slowed run, which then ends naming the switch. */
    void switchMode(Folder *folder, bool virtualFiles, bool duringRun)
    {
        // An idle folder switches within the call, so there is no run to wait for.
        if (!duringRun) {
            folder->setVirtualFilesEnabled(virtualFiles);
            return;
        }
        // Delays the server's replies so that the run is still busy when the switch is asked for.
        // The delay stays in force afterwards; callers that start further runs set it back to 0.
        _fx.server->setReplyDelay(100);
        LogCapture log;
        // A failure here leaves this method but not the calling case.
        QVERIFY(runEngine(folder, [folder, virtualFiles] { folder->setVirtualFilesEnabled(virtualFiles); }));
        QVERIFY(log.contains(QStringLiteral("Switching VFS mode on folder '%1'").arg(folder->displayName())));
    }

    /** One switch to mode happened, the pause is kept, the block list is empty and the new backend starts. */
    static void verifySwitched(Folder *folder, const QSignalSpy &modeChanged, Vfs::Mode mode, bool paused)
    {
        // The caller's spy must have been created or cleared just before the switch, since the
        // count covers everything since then.
        QCOMPARE(modeChanged.size(), 1);
        QCOMPARE(modeChanged.first().at(1).value<Vfs::Mode>(), mode);
        QCOMPARE(folder->definition().virtualFilesMode(), mode);
        // Definition and backend are compared separately: the one is what gets kept, the other is
        // what really runs, and a switch has to change both.
        QCOMPARE(folder->vfs().mode(), mode);
        QCOMPARE(folder->syncPaused(), paused);
        bool ok = false;
        QVERIFY(folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok).isEmpty());
        // Keeps a failed read of the journal from passing as an empty list.
        QVERIFY(ok);
        // The new backend starts through the event loop, so the folder becomes ready some time
        // after the mode has changed.
        QVERIFY(QTest::qWaitFor([folder] { return folder->isReady(); }, waitMs));
    }

    // The time since the last full local discovery has a value once a run has ended as Success or
    // Problem. It is still missing after failed runs and after an end reported without success.
    bool fullDiscoveryTimerRuns() const
    {
        return _folder->sinceFullLocalDiscovery().has_value();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The off backend's plug-in lies beside the client program.
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
        // One instance for the whole class, reachable through FolderMan::instance(), from which
        // readyFolderStartsItsBackend() takes the scheduler.
        _folderMan = FolderMan::createInstance();
        QCOMPARE(FolderMan::instance(), _folderMan.get());
    }

    void cleanupTestCase()
    {
        _folderMan.reset();
        QCOMPARE(FolderMan::instance(), nullptr);
    }

    void init()
    {
        // Comes first because the account state is built on the fixture's account.
        QVERIFY(_fx.init());
        _accountState = std::make_unique<AccountState>(_fx.account.get());
    }

    void cleanup()
    {
        // The order matters. The folder uses the Cloud Files layer, the account state and the
        // fixture's directories, so it goes first; the account state points to the fixture's
        // account, so the fixture goes last.
        _folder.reset();
        _layer.reset();
        _vfs = nullptr;
        _accountState.reset();
        // The override is global to the process. Undoing it here, and not at the end of
        // backendFailures(), also covers a case that stopped at a failed check.
        FileSystem::setFileSystemForPathOverride(std::nullopt);
        _fx.reset();
    }

    void readyFolderStartsItsBackend()
    {
        auto *folder = readyFolder();
        QVERIFY(folder->isReady());
        QCOMPARE(folder->syncResult().status(), SyncResult::NotYetStarted);
        QVERIFY(folder->syncResult().errorStrings().isEmpty());
        QVERIFY(folder->syncEngine());
        // The folder resolves its path, so a temporary directory reached through a symlink shows
        // up here under its real name, with "/" at the end.
        QCOMPARE(folder->path(), QFileInfo(_fx.local).canonicalFilePath() + QLatin1Char('/'));
        QCOMPARE(folder->remotePathTrailingSlash(), QStringLiteral("/"));
        QVERIFY(QFileInfo::exists(folder->path() + journalName));
        // No shell here reads the folder icon marker: none is written.
        QVERIFY(!QFileInfo::exists(folder->path() + QStringLiteral("Desktop.ini")));
        // The started backend brings the watcher of local changes; the account is not connected yet.
        QVERIFY(folder->folderWatcher());
        // Ready and able to sync are two things: the backend runs, but without a connected account
        // neither the scheduler nor startSync() may begin a run. The checks below show that both
        // refuse with a log line and leave queue and status alone.
        QVERIFY(!folder->canSync());
        LogCapture log;
        auto *scheduler = FolderMan::instance()->scheduler();
        scheduler->enqueueFolder(folder, SyncScheduler::Priority::High);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Cannot enqueue folder")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral(": folder is marked as cannot sync")));
        QCOMPARE(scheduler->queueSize(), 0);
        folder->startSync();
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ERROR folder is currently not sync able.")));
        QCOMPARE(folder->syncResult().status(), SyncResult::NotYetStarted);
    }

    void constructionChecks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        QTest::newRow("missing directory") << "missing" << "Local folder %1 does not exist." << QString();
        // The definition's path ends in "/", which no plain file answers to: the file is found all the same.
        QTest::newRow("a file") << "file" << "%1 should be a folder but is not." << QString();
        QTest::newRow("broken symlink") << "brokenlink" << "Local folder %1 does not exist." << "Broken symlink:";
    }
    void constructionChecks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        // The kind doubles as the file name. For "missing" nothing is created, so the path does
        // not exist.
        QString path = _fx.dir->filePath(kind);
        if (kind == QLatin1String("file")) {
            VX_WRITE_FILE(path, "not a folder");
        } else if (kind == QLatin1String("brokenlink")) {
            // The target is never created, so the link exists while what it points to does not.
            // The message is the same as for a missing directory, and the log line tells them
            // apart.
            QVERIFY(QFile::link(_fx.dir->filePath(QStringLiteral("nowhere")), path));
        }
        LogCapture log;
        auto *folder = makeFolder(definitionFor(path), offBackend());
        // The definition's path ends in "/", and the messages name it that way: for the kind
        // "missing" the text is "Local folder <dir>/missing/ does not exist."
        path += QLatin1Char('/');
        QCOMPARE(folder->syncResult().status(), SyncResult::SetupError);
        QCOMPARE(folder->syncResult().errorStrings(), QStringList(message.arg(path)));
        // No engine is made after a failed check, so nothing can start a run on this folder.
        QVERIFY(!folder->syncEngine());
        QVERIFY(log.contains(QtWarningMsg, message.arg(path)));
        if (!logged.isEmpty()) {
            QVERIFY(log.contains(QtWarningMsg, logged));
        }
        // Lets pending events run, so that a start queued by the constructor would show itself
        // before isReady() is checked.
        QTest::qWait(0);
        QVERIFY(!folder->isReady());
        QVERIFY(!folder->isSyncRunning());
        // Whether the space is there says nothing about what failed here: the error stays, with its text.
        QSignalSpy stateChanged(folder, &Folder::syncStateChange);
        folder->setAvailable(false);
        QVERIFY(!folder->isAvailable());
        QCOMPARE(folder->syncResult().status(), SyncResult::SetupError);
        QCOMPARE(folder->syncResult().errorStrings(), QStringList(message.arg(path)));
        // The folder is marked unavailable, but since its status does not change, no state change
        // is announced either.
        QVERIFY(stateChanged.isEmpty());
        // A folder in SetupError is not paused or resumed.
        folder->setSyncPaused(true);
        QCOMPARE(folder->syncResult().status(), SyncResult::SetupError);
        folder->startSync();
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Folder sync attempted before ready and/or without valid folder watcher")));
    }

    void readOnlyDirectoryIsRefused()
    {
        // A user such as root may write in spite of mode 0555, so the check has to run in a child
        // without those rights.
        const auto outcome = ChildProcess::runUnprivileged(QStringLiteral("readOnlyFolder"));
        QVERIFY2(outcome.started && !outcome.crashed && outcome.exitCode == 0, outcome.standardError.constData());
        const QList<QByteArray> fields = outcome.standardOutput.trimmed().split('|');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields.at(0).toInt(), int(SyncResult::SetupError));
        // Only the end is compared, because the child's temporary directory has a name the parent
        // does not know.
        QVERIFY2(fields.at(1).endsWith("/readonly/ is not writable."), fields.at(1).constData());
        // The field "0" means that the folder got no engine.
        QCOMPARE(fields.at(2), QByteArray("0"));
    }

    void pausedDefinitionStartsPaused()
    {
        // The folder becomes ready although it is paused: the pause holds back runs, not the
        // backend's start.
        auto *folder = readyFolder(true);
        QCOMPARE(folder->syncResult().status(), SyncResult::Paused);
        QVERIFY(!folder->canSync());
        QSignalSpy pausedChanged(folder, &Folder::syncPausedChanged);
        QSignalSpy canSyncChanged(folder, &Folder::canSyncChanged);
        folder->setSyncPaused(false);
        // Resuming goes back to NotYetStarted, as no run has taken place so far.
        QCOMPARE(folder->syncResult().status(), SyncResult::NotYetStarted);
        QCOMPARE(pausedChanged.size(), 1);
        QCOMPARE(pausedChanged.first().at(0).value<Folder *>(), folder);
        QCOMPARE(pausedChanged.first().at(1).toBool(), false);
        // Checked although the account is not connected and canSync() stays false: the signal says
        // that the answer may have changed, not that it is now yes.
        QCOMPARE(canSyncChanged.size(), 1);
        // The same value again changes nothing.
        folder->setSyncPaused(false);
        QCOMPARE(pausedChanged.size(), 1);
        folder->setSyncPaused(true);
        QCOMPARE(folder->syncResult().status(), SyncResult::Paused);
        // The pause is also written into the definition, so it is part of what describes the
        // folder and not just a passing status.
        QVERIFY(folder->definition().paused());
    }

    void backendFailures_data()
    {
        QTest::addColumn<bool>("refusePath");
        QTest::addColumn<QString>("startError");
        QTest::newRow("path refused") << true << QString();
        QTest::newRow("error at start") << false << "The backend could not register the folder";
    }
    void backendFailures()
    {
        QFETCH(bool, refusePath);
        QFETCH(QString, startError);
        auto definition = definitionFor(_fx.local);
        if (refusePath) {
            // Makes the path look like a file system the Cloud Files mode cannot use, so the
            // folder refuses before the backend is asked to start.
            FileSystem::setFileSystemForPathOverride(QStringLiteral("FAT32"));
            definition.setVirtualFilesMode(Vfs::WindowsCfApi);
        }
        // In the first row startError is empty, so the recording backend would start if it were
        // asked; the error has to come from the path check.
        auto *folder = recordedFolder(definition, startError);
        // Created after the constructor and still in time, because backend trouble is reported
        // from the event loop. The single state change expected below confirms this.
        QSignalSpy stateChanges(folder, &Folder::syncStateChange);
        QVERIFY(QTest::qWaitFor([folder] { return folder->hasSetupError(); }, waitMs));
        // For a refused path the text comes from the same function the folder is expected to use;
        // for a failed start it is the backend's own text, passed on unchanged.
        const QString expected = refusePath ? Vfs::pathSupportDetail(folder->path(), Vfs::WindowsCfApi) : startError;
        // Two empty texts would be equal, so the expected one must say something.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(folder->syncResult().errorStrings(), QStringList(expected));
        QCOMPARE(stateChanges.size(), 1);
        QVERIFY(!folder->isReady());
        // A backend that refuses or is refused never reaches the base class's start.
        QCOMPARE(_vfs->startCount, 0);
    }

    void startedHandlerPreparesTheRuns_data()
    {
        QTest::addColumn<bool>("http2");
        QTest::addColumn<int>("jobs");
        // A positive TESSARYN_MAX_PARALLEL wins; its registration says so.
        const int fromEnvironment = qEnvironmentVariableIntValue("VX_TEST_PARALLEL_JOBS");
        // Without the variable, or with a value that is no number, fromEnvironment is 0 and the
        // defaults of 6 and 20 jobs apply. With the variable at 3, both rows expect 3.
        QTest::newRow("HTTP/1.1") << false << (fromEnvironment > 0 ? fromEnvironment : 6);
        QTest::newRow("HTTP/2") << true << (fromEnvironment > 0 ? fromEnvironment : 20);
    }
    void startedHandlerPreparesTheRuns()
    {
        QFETCH(bool, http2);
        QFETCH(int, jobs);
        // Set before the folder is made, because the number of parallel jobs is chosen when the
        // backend has started.
        _fx.account->setHttp2Supported(http2);
        auto *folder = recordedFolder(definitionFor(_fx.local));
        // The start must not happen inside the constructor, or callers could not connect to the
        // folder first.
        QVERIFY(!folder->isReady());
        QVERIFY(QTest::qWaitFor([folder] { return folder->isReady(); }, waitMs));
        QCOMPARE(_vfs->startCount, 1);
        const QString journal = folder->journalDb()->databaseFilePath();
        // SQLite keeps these two files beside a journal in write-ahead mode. They are reported to
        // the backend as excluded, "-wal" first, so that it does not treat them as files to sync.
        QCOMPARE(_vfs->excludedReports, QStringList({journal + QStringLiteral("-wal"), journal + QStringLiteral("-shm")}));
        QCOMPARE(_vfs->params().localRootPath, folder->path());
        QCOMPARE(_vfs->params().remoteRootPath, QStringLiteral("/"));
        QCOMPARE(_vfs->params().journal, folder->journalDb());
        QCOMPARE(_vfs->params().providerDisplayName, Theme::instance()->appNameGUI());
        QCOMPARE(_vfs->params().providerName, Theme::instance()->appName());
        const SyncOptions &options = folder->syncEngine()->syncOptions();
        QCOMPARE(options._parallelNetworkJobs, jobs);
        // The engine must work with the very backend the folder owns. A pointer to another one
        // would be left behind after a switch.
        QCOMPARE(options._vfs.data(), &folder->vfs());
        // A backend error makes the folder not ready again.
        Q_EMIT _vfs->error(QStringLiteral("gone"));
        QVERIFY(!folder->isReady());
        QCOMPARE(folder->syncResult().status(), SyncResult::SetupError);
    }

    void cleanRunSucceeds()
    {
        auto *folder = readyFolder();
        VX_WRITE_FILE(_fx.remote + QStringLiteral("/a.txt"), "abc");
        // The entry is there to be removed: a run that ends as Success empties the white list,
        // while failed runs and runs with problems keep it.
        folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, {QStringLiteral("chosen/")});
        QVERIFY(!fullDiscoveryTimerRuns());
        // Watches the dispatcher and not the engine, because the folder passes its finished items
        // on with itself as the first argument.
        QSignalSpy items(ProgressDispatcher::instance(), &ProgressDispatcher::itemCompleted);

        QVERIFY(runEngine(folder));
        QCOMPARE(folder->syncResult().status(), SyncResult::Success);
        QCOMPARE(folder->syncResult().numNewItems(), 1);
        QCOMPARE(folder->consecutiveFailedSyncs(), 0);
        bool ok = false;
        QVERIFY(folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, ok).isEmpty());
        QVERIFY(ok);
        QVERIFY(fullDiscoveryTimerRuns());
        // One remote file gives one item, matching the count of new items in the result.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().at(0).value<Folder *>(), folder);
    }

    void failedRunsAreCounted()
    {
        auto *folder = readyFolder();
        folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, {QStringLiteral("chosen/")});
        // Every run fails at its first look at the remote root, so no file is touched and each
        // failure looks the same.
        _fx.server->setReply("PROPFIND", _fx.account->davPath(), HttpResponse::make(500, "broken"));
        // The counter has to rise by one with each run, from 1 to 4, instead of being a mere flag.
        // Cases that end well expect it at 0.
        for (int run = 1; run <= 4; ++run) {
            QVERIFY(runEngine(folder));
            QCOMPARE(folder->syncResult().status(), SyncResult::Error);
            QVERIFY(!folder->syncResult().errorStrings().isEmpty());
            QCOMPARE(folder->consecutiveFailedSyncs(), run);
        }
        bool ok = false;
        // The choice is kept for a later attempt, since no run has dealt with it yet.
        QCOMPARE(folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, ok), QSet<QString>({QStringLiteral("chosen/")}));
        QVERIFY(!fullDiscoveryTimerRuns());
    }

    void filesNotSyncedGiveProblem()
    {
        auto *folder = readyFolder();
        // Different contents on both sides and no record: a conflict, which is no error.
        VX_WRITE_FILE(_fx.local + QStringLiteral("c.txt"), "mine");
        VX_WRITE_FILE(_fx.remote + QStringLiteral("/c.txt"), "theirs!");
        folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, {QStringLiteral("chosen/")});
        QVERIFY(runEngine(folder));
        QVERIFY2(folder->syncResult().errorStrings().isEmpty(), qPrintable(folder->syncResult().errorStrings().join(QLatin1Char('\n'))));
        QCOMPARE(folder->syncResult().numNewConflictItems(), 1);
        // Problem lies between the other two results. It does not count as a failed run and the
        // discovery timer starts as after a success, but the white list keeps its entry as after a
        // failure.
        QCOMPARE(folder->syncResult().status(), SyncResult::Problem);
        QCOMPARE(folder->consecutiveFailedSyncs(), 0);
        bool ok = false;
        QCOMPARE(folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, ok).size(), 1);
        QVERIFY(fullDiscoveryTimerRuns());
    }

    void pausedDuringRunEndsPaused()
    {
        auto *folder = readyFolder();
        VX_WRITE_FILE(_fx.remote + QStringLiteral("/a.txt"), "abc");
        // Pausing stops the run that is under way. The folder then shows Paused and not Error,
        // although the broken-off run is counted as a failed one.
        QVERIFY(runEngine(folder, [folder] { folder->setSyncPaused(true); }));
        QCOMPARE(folder->syncResult().status(), SyncResult::Paused);
        QCOMPARE(folder->consecutiveFailedSyncs(), 1);
    }

    void switchToFullSync_data()
    {
        addSwitchRows();
    }
    void switchToFullSync()
    {
        QFETCH(bool, paused);
        QFETCH(bool, duringRun);
        auto definition = definitionFor(_fx.local);
        definition.setVirtualFilesMode(Vfs::WindowsCfApi);
        auto *folder = recordedFolder(definition);
        // The folder has to be ready before it is switched, so that the first start and the start
        // of the new backend are not mixed up.
        QVERIFY(QTest::qWaitFor([folder] { return folder->isReady(); }, waitMs));
        folder->setSyncPaused(paused);
        // Two entries, so that the empty list checked after the switch is a result of the switch.
        folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {QStringLiteral("a/"), QStringLiteral("b/")});
        QSignalSpy modeChanged(folder, &Folder::vfsModeChanged);
        if (duringRun) {
            // Gives the run a download to do while the switch is asked for.
            VX_WRITE_FILE(_fx.remote + QStringLiteral("/a.txt"), "abc");
        }
        switchMode(folder, false, duringRun);
        // The folder has replaced its backend, so the recording one must not be touched through
        // this pointer any more.
        _vfs = nullptr;
        verifySwitched(folder, modeChanged, Vfs::Off, paused);
        // QVERIFY and QCOMPARE inside a helper return from the helper alone. Without this check
        // the case would go on with a folder in an unknown state.
        if (QTest::currentTestFailed()) {
            return;
        }
        if (duringRun) {
            // Later runs do not switch again.
            _fx.server->setReplyDelay(0);
            // The switch asked for during a run is carried out once; a request that was not
            // cleared would show up here as a second modeChanged.
            QVERIFY(runEngine(folder));
            QCOMPARE(modeChanged.size(), 1);
        }
    }

    void switchToVirtualFilesWithThePlugin_data()
    {
        addSwitchRows();
    }
    void switchToVirtualFilesWithThePlugin()
    {
        QFETCH(bool, paused);
        QFETCH(bool, duringRun);
        // The layer must be there before the plug-in is loaded by the switch. Being a member, it
        // lasts until cleanup() has destroyed the folder.
        _layer = std::make_unique<CfApiSandbox>();
        VX_WRITE_FILE(_fx.remote + QStringLiteral("/top.txt"), "top");
        VX_WRITE_FILE(_fx.remote + QStringLiteral("/chosen/kept.txt"), "kept");
        VX_WRITE_FILE(_fx.remote + QStringLiteral("/away/one.txt"), "one");
        VX_WRITE_FILE(_fx.remote + QStringLiteral("/away/deep/two.txt"), "two");
        auto *folder = readyFolder();
        QVERIFY(folder->isReady());
        // Deselects "away/" before the first run, so top.txt and chosen/kept.txt are downloaded
        // while nothing below "away/" appears locally.
        folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {QStringLiteral("away/")});
        QVERIFY(runEngine(folder));
        QVERIFY(QFileInfo::exists(folder->path() + QStringLiteral("top.txt")));
        QVERIFY(!QFileInfo::exists(folder->path() + QStringLiteral("away")));
        // Paused after the first run, as the user would do it with a folder already in use. The
        // later runs still work, because they start the engine directly.
        folder->setSyncPaused(paused);

        QSignalSpy modeChanged(folder, &Folder::vfsModeChanged);
        if (duringRun) {
            VX_WRITE_FILE(_fx.remote + QStringLiteral("/new.txt"), "new");
        }
        switchMode(folder, true, duringRun);
        // Brings the server back to full speed for the runs that follow; in the rows without a run
        // the delay was never set.
        _fx.server->setReplyDelay(0);
        verifySwitched(folder, modeChanged, Vfs::WindowsCfApi, paused);
        if (QTest::currentTestFailed()) {
            return;
        }

        // The next run brings the deselected folder back, online only.
        QVERIFY(runEngine(folder));
        // Still one signal after another run, so the switch was not repeated.
        QCOMPARE(modeChanged.size(), 1);
        auto &vfs = folder->vfs();
        for (const auto &name : {QStringLiteral("away/one.txt"), QStringLiteral("away/deep/two.txt")}) {
            QVERIFY2(QFileInfo::exists(folder->path() + name), qPrintable(name));
            // The files are present by name but without their contents. The second name lies one
            // level deeper and shows that the whole deselected tree comes back this way.
            QVERIFY2(vfs.isDehydratedPlaceholder(folder->path() + name), qPrintable(name));
        }
        // The state sits on the folder that was on the block list, so files that turn up in it
        // later are meant to be online only as well.
        const auto pin = vfs.pinState(QStringLiteral("away/"));
        QVERIFY(pin);
        QCOMPARE(*pin, PinState::OnlineOnly);
        // What was synchronised before stays local.
        QVERIFY(!vfs.isDehydratedPlaceholder(folder->path() + QStringLiteral("top.txt")));
        QCOMPARE(readFile(folder->path() + QStringLiteral("chosen/kept.txt")), QByteArray("kept"));
        if (duringRun) {
            QVERIFY(QFileInfo::exists(folder->path() + QStringLiteral("new.txt")));
        }

        // And back to full sync: the block list empties and the placeholders become files.
        folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {QStringLiteral("chosen/")});
        // verifySwitched() counts the signals since the last switch, so the earlier one has to be
        // forgotten.
        modeChanged.clear();
        switchMode(folder, false, false);
        verifySwitched(folder, modeChanged, Vfs::Off, paused);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The placeholders are filled by a run and not by the switch alone, so their contents are
        // read after it.
        QVERIFY(runEngine(folder));
        QCOMPARE(readFile(folder->path() + QStringLiteral("away/deep/two.txt")), QByteArray("two"));
        QCOMPARE(readFile(folder->path() + QStringLiteral("chosen/kept.txt")), QByteArray("kept"));
    }

    void switchWithoutBackendIsRefusedBeforeTearDown()
    {
        const auto outcome = ChildProcess::run(QStringLiteral("switchWithoutBackend"));
        // The child's error output becomes the failure message, since its log is the one trace of
        // what went wrong there.
        QVERIFY2(outcome.started && !outcome.crashed && outcome.exitCode == 0, outcome.standardError.constData());
        QCOMPARE(outcome.standardOutput.trimmed(), QByteArray("1|1|0|1"));
        QVERIFY2(outcome.standardError.contains("Could not load plugin for mode"), outcome.standardError.constData());
    }

    void falseSuccessWithoutErrorsIsSuccess()
    {
        auto *folder = readyFolder();
        folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, {QStringLiteral("chosen/")});
        QSignalSpy finished(folder, &Folder::syncFinished);
        // The slot is not reachable as a normal call, so it is invoked by name. A direct
        // connection runs it before invokeMethod() returns, which lets the next check read the
        // status without waiting.
        QMetaObject::invokeMethod(folder, "slotSyncFinished", Qt::DirectConnection, Q_ARG(bool, false));
        QCOMPARE(folder->syncResult().status(), SyncResult::Success);
        // Emitted from the event loop, once.
        QCOMPARE(finished.size(), 0);
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(finished.size(), 1);
        bool ok = false;
        // The status says Success, but the engine reported false, so what belongs to a proper
        // success does not happen: the white list keeps its entry and the discovery timer does not
        // start.
        QCOMPARE(folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, ok).size(), 1);
        QVERIFY(!fullDiscoveryTimerRuns());
    }

    void backendErrorDuringRunStillEndsTheRun()
    {
        auto *folder = recordedFolder(definitionFor(_fx.local));
        QVERIFY(QTest::qWaitFor([folder] { return folder->isReady(); }, waitMs));
        LogCapture log;
        // The folder stops being ready in the middle of a run, and its end must be announced all
        // the same, or whoever waits for syncFinished would wait forever.
        QVERIFY(runEngine(folder, [this] { Q_EMIT _vfs->error(QStringLiteral("backend lost")); }));
        QCOMPARE(folder->syncResult().status(), SyncResult::SetupError);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Folder not ready after sync finished")));
        // The end of the run is cut short for a folder that is not ready, so the usual closing
        // line is missing and the setup error is not overwritten by the result of the run.
        QVERIFY(!log.contains(QStringLiteral("SyncEngine finished")));
    }

    void conflictsListedByTheDispatcher_data()
    {
        QTest::addColumn<int>("newConflicts");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("oldConflicts");
        // Old conflicts are those listed minus the new ones of this run: 3 - 1 = 2 here, 2 - 2 = 0
        // and 3 - 0 = 3 in the rows below.
        QTest::newRow("more listed than known") << 1 << 3 << 2;
        QTest::newRow("all known") << 2 << 2 << 0;
        QTest::newRow("none new") << 0 << 3 << 3;
    }
    void conflictsListedByTheDispatcher()
    {
        QFETCH(int, newConflicts);
        QFETCH(int, listed);
        QFETCH(int, oldConflicts);
        auto *folder = readyFolder();
        // Emits the engine's signal by hand, so the number of new conflicts is exact and no real
        // run is needed. With 0 the loop does nothing.
        for (int i = 0; i < newConflicts; ++i) {
            auto item = SyncFileItemPtr::create();
            item->_file = QStringLiteral("c%1.txt").arg(i);
            item->_status = SyncFileItem::Conflict;
            item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
            item->_direction = SyncFileItem::Down;
            Q_EMIT folder->syncEngine()->itemCompleted(item);
        }
        QCOMPARE(folder->syncResult().numNewConflictItems(), newConflicts);
        QStringList paths;
        for (int i = 0; i < listed; ++i) {
            paths.append(QStringLiteral("p%1").arg(i));
        }
        // Its directory does not exist, so this folder ends in SetupError. That does not matter,
        // since it serves just as a different sender in the next line.
        Folder other(definitionFor(_fx.dir->filePath(QStringLiteral("elsewhere"))), _accountState.get(), offBackend(), false);
        Q_EMIT ProgressDispatcher::instance()->folderConflicts(&other, paths);
        // The dispatcher speaks to all folders at once, so each has to ignore the lists meant for
        // another.
        QCOMPARE(folder->syncResult().numOldConflictItems(), 0);
        Q_EMIT ProgressDispatcher::instance()->folderConflicts(folder, paths);
        QCOMPARE(folder->syncResult().numOldConflictItems(), oldConflicts);
    }

    void unchangedItemsAreNotCounted()
    {
        auto *folder = readyFolder();
        QSignalSpy items(ProgressDispatcher::instance(), &ProgressDispatcher::itemCompleted);
        // Each instruction is sent once as a success and once as an error, four items in all. The
        // two successes are dropped and the two errors get through, which gives the counts of 2
        // below.
        for (const auto instruction : {CSYNC_INSTRUCTION_NONE, CSYNC_INSTRUCTION_UPDATE_METADATA}) {
            auto item = SyncFileItemPtr::create();
            item->_file = QStringLiteral("same.txt");
            item->_status = SyncFileItem::Success;
            item->setInstruction(instruction);
            item->_direction = SyncFileItem::Down;
            Q_EMIT folder->syncEngine()->itemCompleted(item);
            // A new item copied from the first. Changing the first one would also change it for
            // anyone who still holds the shared pointer.
            item = SyncFileItemPtr::create(*item);
            item->_status = SyncFileItem::NormalError;
            item->_errorString = QStringLiteral("the server refused it");
            Q_EMIT folder->syncEngine()->itemCompleted(item);
        }
        QCOMPARE(items.size(), 2);
        QCOMPARE(folder->syncResult().numErrorItems(), 2);
    }

    void availabilityFollowsTheSpace_data()
    {
        QTest::addColumn<bool>("spaceKnown");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("changes");
        // A change takes effect when the wanted value agrees with whether the space is known:
        // unavailable without a space, or available with one. The two rows where they disagree
        // leave the folder as it was.
        QTest::newRow("available without space") << false << true << false;
        QTest::newRow("unavailable without space") << false << false << true;
        QTest::newRow("unavailable with space") << true << false << false;
        QTest::newRow("available with space") << true << true << true;
    }
    void availabilityFollowsTheSpace()
    {
        QFETCH(bool, spaceKnown);
        QFETCH(bool, available);
        QFETCH(bool, changes);
        if (spaceKnown) {
            GraphDrive drive;
            drive.id = QStringLiteral("space-1");
            drive.name = QStringLiteral("Project Space");
            drive.rootPath = QStringLiteral("/dav/spaces/space-1/");
            _fx.server->graphDrives().setDrives({drive});
            // The spaces are fetched over the network, so the case waits for the update; the
            // folder made afterwards finds its space at once.
            QSignalSpy updated(_fx.account->spacesManager(), &GraphApi::SpacesManager::updated);
            _fx.account->spacesManager()->refresh();
            QVERIFY(updated.wait(waitMs));
            QVERIFY(_fx.account->spacesManager()->space(QStringLiteral("space-1")));
        }
        auto *folder = readyFolder();
        QCOMPARE(folder->space() != nullptr, spaceKnown);
        if (spaceKnown) {
            QCOMPARE(folder->displayName(), QStringLiteral("Project Space"));
            QCOMPARE(folder->webDavUrl(), folder->space()->webDavUrl());
        }
        // Starts from Paused, so that an ignored call and an accepted one can be told apart: the
        // first leaves Paused, the second gives NotYetStarted or Unavailable.
        folder->setSyncPaused(true);
        QStringList signalOrder;
        connect(folder, &Folder::syncStateChange, this, [&] { signalOrder.append(QStringLiteral("state")); });
        connect(folder, &Folder::canSyncChanged, this, [&] { signalOrder.append(QStringLiteral("canSync")); });
        folder->setAvailable(available);
        if (!changes) {
            QVERIFY(signalOrder.isEmpty());
            QCOMPARE(folder->syncResult().status(), SyncResult::Paused);
            return;
        }
        // The state comes before canSync, so a listener of the second signal already sees the new
        // status. Each is sent once.
        QCOMPARE(signalOrder, QStringList({QStringLiteral("state"), QStringLiteral("canSync")}));
        QCOMPARE(folder->isAvailable(), available);
        if (available) {
            QCOMPARE(folder->syncResult().status(), SyncResult::NotYetStarted);
            QVERIFY(folder->syncResult().errorStrings().isEmpty());
        } else {
            QCOMPARE(folder->syncResult().status(), SyncResult::Unavailable);
            QCOMPARE(folder->syncResult().errorStrings(), QStringList(QStringLiteral("The folder has been disabled or removed from the server")));
        }
    }

    void localPathHelpers()
    {
        auto *folder = readyFolder();
        QCOMPARE(folder->cleanPath(), QFileInfo(_fx.local).canonicalFilePath());
        // 260 characters is the classic Windows path limit, and 261 is the first length beyond it.
        QVERIFY(Folder::checkPathLength(QString(260, QLatin1Char('a'))));
        // Long paths count as enabled here, so the Windows limit never refuses.
        QVERIFY(Folder::checkPathLength(QString(261, QLatin1Char('a'))));

        FolderDefinition home = definitionFor(QDir::homePath() + QStringLiteral("/Sync"));
        // The directory must exist, or the folder would fail its construction checks.
        QVERIFY(QDir().mkpath(home.localPath()));
        Folder inHome(home, _accountState.get(), offBackend(), false);
        // The home directory is cut off the front, leaving "Sync". The fixture's folder below
        // keeps its full path, without the "/" at the end.
        QCOMPARE(inHome.shortGuiLocalPath(), QStringLiteral("Sync"));
        QCOMPARE(folder->shortGuiLocalPath(), QDir::toNativeSeparators(QString(_fx.local).chopped(1)));
    }

    // What the Windows shell is given: the user's own icon survives its update switch.
    void iconMarkerKeepsAnIconOfTheUser()
    {
        const QString marker = _fx.local + QStringLiteral("Desktop.ini");
        const QString key = Theme::instance()->appName() + QStringLiteral("/UpdateIcon");
        {
            // The inner block matters: QSettings writes its changes to the file at the latest when
            // it is destroyed, so the marker is complete before writeIconMarker() reads it.
            QSettings settings(marker, QSettings::IniFormat);
            settings.setValue(key, false);
            settings.setValue(QStringLiteral(".ShellClassInfo/IconResource"), QStringLiteral("mine.ico"));
        }
        LogCapture log;
        // The method is given the path without its trailing "/", hence chopped(1).
        Folder::writeIconMarker(QString(_fx.local).chopped(1));
        QSettings settings(marker, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral(".ShellClassInfo/IconResource")).toString(), QStringLiteral("mine.ico"));
        QVERIFY(log.contains(QStringLiteral("Skip icon update for")));

        settings.setValue(key, true);
        // Writes the switch to the file right away, since writeIconMarker() reads the marker from
        // there and this object lives on.
        settings.sync();
        Folder::writeIconMarker(QString(_fx.local).chopped(1));
        // Reads the file again, so that the check below sees what writeIconMarker() wrote and not
        // the values held from before.
        settings.sync();
        QCOMPARE(settings.value(QStringLiteral(".ShellClassInfo/IconResource")).toString(),
            QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    }

    // On this system a folder is given no marker; one the client wrote before goes, one the user changed stays.
    void noIconMarkerOnThisSystem_data()
    {
        QTest::addColumn<QString>("earlier"); // how the marker in the folder came to be
        // A marker is removed when it is just what the client would have written; any difference,
        // be it a switch, a value or an added key, makes it the user's own and keeps it.
        QTest::addColumn<bool>("kept");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("written by the client") << QStringLiteral("client") << false;
        QTest::newRow("update switch off") << QStringLiteral("switch off") << true;
        QTest::newRow("another icon") << QStringLiteral("other icon") << true;
        QTest::newRow("a key more") << QStringLiteral("extra key") << true;
    }

    void noIconMarkerOnThisSystem()
    {
        QFETCH(QString, earlier);
        QFETCH(bool, kept);
        const QString dir = QString(_fx.local).chopped(1);
        const QString marker = Folder::iconMarkerPath(dir);
        if (!earlier.isEmpty()) {
            // Every row but the first begins with the client's marker and then changes at most one
            // thing in it, so that one change decides the outcome.
            Folder::writeIconMarker(dir);
            // Lives until the end of this block, so a changed value is in the file before the
            // contents are read below. For the row "client" nothing is set and the marker stays as
            // written.
            QSettings settings(marker, QSettings::IniFormat);
            if (earlier == QLatin1String("switch off")) {
                settings.setValue(Theme::instance()->appName() + QStringLiteral("/UpdateIcon"), false);
            } else if (earlier == QLatin1String("other icon")) {
                settings.setValue(QStringLiteral(".ShellClassInfo/IconResource"), QStringLiteral("mine.ico"));
            } else if (earlier == QLatin1String("extra key")) {
                settings.setValue(QStringLiteral(".ShellClassInfo/InfoTip"), QStringLiteral("mine"));
            }
        }
        // Taken after the changes and before prepareFolder(), so a kept marker can be compared
        // byte for byte and a rewritten one would be noticed.
        const QByteArray before = QFileInfo::exists(marker) ? readFile(marker) : QByteArray();
        Folder::prepareFolder(dir);
        QCOMPARE(QFileInfo::exists(marker), kept);
        if (kept) {
            QCOMPARE(readFile(marker), before);
        }
        // Neither does a ready folder write one.
        if (!kept) {
            auto *folder = readyFolder();
            QVERIFY(folder->isReady());
            QVERIFY(!QFileInfo::exists(marker));
        }
    }
};

VX_TEST_MAIN(TestFolder)
#include "testfolder.moc"
