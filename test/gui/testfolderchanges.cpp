// A sync folder's local changes and notices with a real journal, a real watcher
// and the loopback server: the spurious rule, UnLock, hydration requests,
// partial and full local discovery in real runs (an upload put off for a
// follow-up run among them), and what the user is told.

#include "gui/accounts/accountstate.h"
#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/folders/folderwatcher.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/translations.h"

#include "common/syncjournaldb.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/filesystem.h"
#include "libsync/syncengine.h"
#include "libsync/syncresult.h"
#include "libsync/theme.h"
#include "resources/resourcesloader.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/ocsreplies.h"
#include "support/recordingprompt.h"
#include "support/syncfolderfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/testvfsbackend.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <memory>

using namespace VXS;
using namespace VXS::Test;
using namespace std::chrono_literals;

namespace {

// Upper limit for a single wait, in milliseconds. The waits return as soon as their condition
// holds, so a passing test does not spend this time; only a failing one does.
constexpr int waitMs = 30000;
// Marks "no entry in PinnedVfs::pins" in the int columns of the data tables. It has to differ from
// the int value of every PinState the rows use.
constexpr int noPin = -1;
// The name has to keep matching the ".sync_*.db*" pattern that readyFolder() excludes, or the
// journal would be treated as an item to sync.
const QString journalNameFolderChanges = QStringLiteral(".sync_folder.db");

/** A backend that keeps the pin states it is given. */
class PinnedVfs : public TestVfsBackend
{
public:
    using TestVfsBackend::TestVfsBackend;
    // Keyed by the path relative to the folder, such as "f.txt". Tests seed and read it directly.
    // A path without an entry has no pin of its own; nothing here looks at its parents.
    QHash<QString, PinState> pins;

    bool setPinState(const QString &path, PinState state) override
    {
        pins.insert(path, state);
        return true;
    }
    // A missing path gives an empty Optional. QHash::value() alone would return a default PinState
    // there, which a caller could not tell from a pin that was really set.
    Optional<PinState> pinState(const QString &path) override
    {
        if (!pins.contains(path)) {
            return {};
        }
        return pins.value(path);
    }
};

// Only the path and the category differ between entries, so a test that finds one wiped and
// another kept can put it down to those two.
SyncJournalErrorBlacklistRecord blacklistEntry(const QString &file, SyncJournalErrorBlacklistRecord::Category category)
{
    SyncJournalErrorBlacklistRecord entry;
    entry._file = file;
    entry._errorCategory = category;
    entry._lastTryModtime = 1;
    entry._lastTryTime = 1;
    entry._ignoreDuration = 3600;
    entry._errorString = QStringLiteral("locked");
    return entry;
}

} // namespace

// The application and the folder manager live for the whole program, while init() and cleanup()
// give each test function its own server, account state and folder. Tests act on the folder in
// three ways: by calling its slots directly, by running the bare engine with runEngine(), or by a
// complete folder run with runFolder(), which needs a connected account first.
class TestFolderChanges : public QObject
{
    Q_OBJECT

    ResourcesLoader _resources;
    std::unique_ptr<Application> _application;
    std::unique_ptr<FolderMan> _folderMan;
    SyncFolderFixture _fx;
    // The folder is given a plain pointer to this object, so it has to outlive _folder; cleanup()
    // resets them in that order.
    std::unique_ptr<AccountState> _accountState;
    std::unique_ptr<Folder> _folder;
    // Not owned: the backend is moved into the folder, and this pointer is good only as long as
    // that folder lives. Each call of readyFolder() sets it anew.
    PinnedVfs *_vfs = nullptr;

    /** A connected, ready folder whose watcher watches, with the scheduler stopped: the test starts every run. */
    Folder *watchedFolderRunByTheTest()
    {
        // Failure is reported as a null pointer because QVERIFY returns without a value and so
        // cannot be used in a function that returns one. The callers verify the pointer instead.
        if (!connectAccount()) {
            return nullptr;
        }
        Folder *folder = readyFolder();
        // runFolder() expects exactly one syncFinished, which a run started by the scheduler would
        // upset. Stopping it also leaves a queued change in the queue, where a test can look at
        // its priority.
        FolderMan::instance()->scheduler()->stop();
        // The watcher has to be watching before a test writes its files, since a change made
        // earlier might bring no notice. The two waits follow one another, each with its own
        // limit, and the second is skipped if the first fails.
        if (!QTest::qWaitFor([folder] { return folder->canSync(); }, waitMs)
            || !QTest::qWaitFor([folder] { return folder->folderWatcher()->isWatching(); }, waitMs)) {
            return nullptr;
        }
        return folder;
    }

    // Builds the folder over the fixture's local directory with a PinnedVfs in Off mode and runs
    // the event loop until it is ready. It does not connect the account, so tests that need
    // canSync() call connectAccount() first. The returned pointer stays owned by _folder.
    Folder *readyFolder()
    {
        FolderDefinition definition(_fx.account->davUrl(), QStringLiteral("space-1"), QString());
        definition.setLocalPath(_fx.local);
        definition.setJournalPath(journalNameFolderChanges);
        auto vfs = std::make_unique<PinnedVfs>(Vfs::Off);
        // Taken before the move below, which leaves the unique_ptr empty.
        _vfs = vfs.get();
        _folder = std::make_unique<Folder>(definition, _accountState.get(), std::move(vfs), false);
        if (auto *engine = _folder->syncEngine()) {
            // Keeps the client's own files out of discovery. The trailing star also covers files
            // SQLite may put beside the journal, such as ".sync_folder.db-wal".
            engine->addManualExclude(QStringLiteral(".sync_*.db*"));
            engine->addManualExclude(QStringLiteral(".tessarynsync.log*"));
        }
        [[maybe_unused]] const bool ready = QTest::qWaitFor([this] { return _folder->isReady(); }, waitMs);
        return _folder.get();
    }

    // Adds no separator, so it relies on the folder's path ending in a slash. It reads _folder and
    // can be used only after readyFolder().
    QString local(const QString &relative) const { return _folder->path() + relative; }

    /** A record that matches the file on disk now. */
    SyncJournalFileRecord recordOf(const QString &relative, ItemType type)
    {
        SyncJournalFileRecord record;
        record._path = relative.toUtf8();
        record._type = type;
        record._fileSize = QFileInfo(local(relative)).size();
        record._modtime = FileSystem::getModTime(local(relative));
        FileSystem::getInode(local(relative), &record._inode);
        // Fixed values will do: the tests using these records compare them with the local file and
        // do not sync that file with the server.
        record._etag = "etag";
        record._fileId = "id";
        return record;
    }

    bool connectAccount()
    {
        _accountState->checkConnectivity();
        // qWaitFor() keeps the event loop running, which the connection check needs to receive its
        // replies.
        const bool ready = QTest::qWaitFor([this] { return _accountState->readyForSync(); }, waitMs);
        if (!ready) {
            // Callers learn only that it failed; the state and errors logged here are the sole
            // hint at which step of the connection went wrong.
            qWarning() << "account not ready:" << _accountState->state() << _accountState->connectionStatus() << _accountState->connectionErrors();
        }
        return ready;
    }

    /** A run of the folder's engine as the folder would start it, without the scheduler's conditions. */
    bool runEngine()
    {
        // The spy has to exist before the run starts, and the count must be exactly one, so that a
        // run that reports its end twice during the wait fails too.
        QSignalSpy finished(_folder.get(), &Folder::syncFinished);
        _folder->syncEngine()->startSync();
        return finished.wait(waitMs) && finished.size() == 1;
    }

    /**
     * A folder's own runs read the system exclude list beside the program, which
     * the build does not place beside the tests: such a test function runs in a
     * copy of this program that has one. True when the caller is that copy and
     * goes on; otherwise the copy's verdict has been recorded.
     */
    bool inCopyBesideExcludeList(const char *testFunction)
    {
        // In the copy, applicationDirPath() is the directory the list was written to below, so
        // this check succeeds there and the copy does not start another copy.
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/sync-exclude.lst");
        if (QFileInfo::exists(beside)) {
            return true;
        }
        const QString program = _fx.dir->filePath(QStringLiteral("program/") + QFileInfo(VXS::Test::ChildProcess::programPath()).fileName());
        // QVERIFY returns from the function it stands in. Inside the lambda a failure ends only
        // the lambda, so the outer function can still return false; the failure is recorded by
        // then, and the caller just returns.
        [&] {
            QVERIFY(QDir().mkpath(QFileInfo(program).path()));
            QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
            // The list only has to exist; a single comment line adds no pattern that could hide a
            // test's files.
            VX_WRITE_FILE(QFileInfo(program).path() + QStringLiteral("/sync-exclude.lst"), "# no patterns\n");
            QProcess copy;
            copy.setProcessChannelMode(QProcess::MergedChannels);
            // With a function name as argument Qt Test runs that function alone, together with
            // initTestCase(), init() and their cleanup counterparts.
            copy.start(program, {QString::fromLatin1(testFunction)});
            // Longer than waitMs because the function in the copy makes several such waits one
            // after another.
            QVERIFY(copy.waitForFinished(120000));
            const QByteArray output = copy.readAll();
            // A crash shows in the exit status, failed checks in the exit code. The end of the
            // output is kept because the failure and the totals stand there.
            QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0, output.right(6000).constData());
        }();
        return false;
    }

    // A complete run through Folder::startSync(), unlike runEngine(), which goes straight to the
    // engine. It therefore depends on canSync() and on an account connected beforehand.
    bool runFolder()
    {
        // A server-settings refresh after the connection holds runs back for a moment.
        if (!QTest::qWaitFor([this] { return _folder->canSync(); }, waitMs)) {
            return false;
        }
        // Created only after the wait above, so that a run ending during that wait is not counted
        // as this one.
        QSignalSpy finished(_folder.get(), &Folder::syncFinished);
        _folder->startSync();
        return finished.wait(waitMs) && finished.size() == 1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the application is created, so that plugins loaded from then on are also
        // looked for in this directory.
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
        _application = Application::createInstance(nullptr, QString(), false);
        // The notices read in English as the program shows them, with their plural forms.
        QCOMPARE(Translations::installLanguage(QStringLiteral("en_US")), QStringLiteral("en_US"));
        _folderMan = FolderMan::createInstance();
    }

    void cleanupTestCase()
    {
        // The reverse of the order of creation: the folder manager goes while the application
        // still exists.
        _folderMan.reset();
        _application.reset();
    }

    void init()
    {
        // Set before the folder is created, so its watcher starts with these periods. The fixed
        // 300 ms pauses in the tests are twice the two short periods together (150 ms); whoever
        // raises these should look at the pauses too.
        FolderWatcher::setPeriodsForTest({100ms, 50ms, 15000ms});
        QVERIFY(_fx.init());
        QVERIFY(QDir().mkpath(_fx.dir->filePath(QStringLiteral("checked"))));
        // The connection check lists this folder of the server.
        _fx.server->serveDirectory(QStringLiteral("/remote.php/webdav"), _fx.dir->filePath(QStringLiteral("checked")));
        // Both replies must be in place before connectAccount() runs, or the account cannot become
        // ready from the answers the test intends.
        _fx.server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), capabilitiesReply(serverCapabilities()));
        _fx.server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/user"), userReply(QStringLiteral("alice")));
        _accountState = std::make_unique<AccountState>(_fx.account.get());
        // Set for each test because noticesOffShowNothing() turns the setting off, and the
        // configuration would carry that into the tests after it.
        ConfigFile().setOptionalDesktopNotifications(true);
    }

    void cleanup()
    {
        // Users go before what they use: the folder points to the account state, and the account
        // state to the fixture's account.
        _folder.reset();
        _accountState.reset();
        _fx.reset();
        FolderWatcher::setPeriodsForTest({});
    }

    // A notice is spurious when the journal has a record, the file still matches it, and the pin
    // asks for nothing the record's type does not already give. AlwaysLocal therefore clashes with
    // the virtual types, and OnlineOnly with a file that holds its data or is about to be
    // dehydrated.
    void spuriousNotifications_data()
    {
        QTest::addColumn<int>("recordType"); // -1: no record
        QTest::addColumn<bool>("fileChanged");
        QTest::addColumn<int>("pin");
        QTest::addColumn<bool>("spurious");

        QTest::newRow("unchanged file") << int(ItemTypeFile) << false << noPin << true;
        QTest::newRow("changed file") << int(ItemTypeFile) << true << noPin << false;
        QTest::newRow("not in the journal") << -1 << false << noPin << false;
        QTest::newRow("always local, virtual") << int(ItemTypeVirtualFile) << false << int(PinState::AlwaysLocal) << false;
        QTest::newRow("always local, download") << int(ItemTypeVirtualFileDownload) << false << int(PinState::AlwaysLocal) << false;
        QTest::newRow("always local, file") << int(ItemTypeFile) << false << int(PinState::AlwaysLocal) << true;
        QTest::newRow("online only, file") << int(ItemTypeFile) << false << int(PinState::OnlineOnly) << false;
        QTest::newRow("online only, dehydration") << int(ItemTypeVirtualFileDehydration) << false << int(PinState::OnlineOnly) << false;
        QTest::newRow("online only, virtual") << int(ItemTypeVirtualFile) << false << int(PinState::OnlineOnly) << true;
        QTest::newRow("unspecified, file") << int(ItemTypeFile) << false << int(PinState::Unspecified) << true;
    }

    void spuriousNotifications()
    {
        QFETCH(int, recordType);
        QFETCH(bool, fileChanged);
        QFETCH(int, pin);
        QFETCH(bool, spurious);
        auto *folder = readyFolder();
        VX_WRITE_FILE(local(QStringLiteral("f.txt")), "content");
        if (recordType >= 0) {
            QVERIFY(folder->journalDb()->setFileRecord(recordOf(QStringLiteral("f.txt"), ItemType(recordType))));
        }
        if (fileChanged) {
            // The size goes from 7 to 14 bytes, so the change shows even if both writes fall into
            // the same second of modification time.
            VX_WRITE_FILE(local(QStringLiteral("f.txt")), "longer content");
        }
        if (pin != noPin) {
            _vfs->pins.insert(QStringLiteral("f.txt"), PinState(pin));
        }
        LogCapture log;
        QSignalSpy external(folder, &Folder::watchedFileChangedExternally);
        // Called directly and checked without going back to the event loop, so the result belongs
        // to this call and not to the watcher's own notice of the write above.
        folder->slotWatchedPathsChanged({local(QStringLiteral("f.txt"))}, Folder::ChangeReason::Other);
        QCOMPARE(log.contains(QtInfoMsg, QStringLiteral("Ignoring spurious notification for file \"f.txt\"")), spurious);
        // The two outcomes exclude each other: either the path is logged as spurious, or it is
        // announced once as an external change.
        QCOMPARE(external.size(), spurious ? 0 : 1);
    }

    void unlockWipesLocalSoftErrorsOfTheFileAndItsParents()
    {
        auto *folder = readyFolder();
        VX_WRITE_FILE(local(QStringLiteral("a/b/f.txt")), "content");
        auto *journal = folder->journalDb();
        QVERIFY(journal->setFileRecord(recordOf(QStringLiteral("a/b/f.txt"), ItemTypeFile)));
        using Category = SyncJournalErrorBlacklistRecord::Category;
        // Each entry tests one condition. The released file and its parent "a/b" have soft errors
        // and are wiped. "a" is a parent too, but its category is Normal; "a/b/g.txt" is released,
        // but Normal; "a/b/other.txt" has a soft error but is neither released nor a parent. These
        // three stay.
        const QList<std::pair<QString, Category>> entries = {
            {QStringLiteral("a/b/f.txt"), Category::LocalSoftError},
            {QStringLiteral("a/b"), Category::LocalSoftError},
            {QStringLiteral("a"), Category::Normal},
            {QStringLiteral("a/b/other.txt"), Category::LocalSoftError},
            {QStringLiteral("a/b/g.txt"), Category::Normal},
        };
        for (const auto &[file, category] : entries) {
            journal->setErrorBlacklistEntry(blacklistEntry(file, category));
        }
        QSignalSpy external(folder, &Folder::watchedFileChangedExternally);
        // Unchanged, yet a released file is never spurious.
        folder->slotWatchedPathsChanged({local(QStringLiteral("a/b/f.txt")), local(QStringLiteral("a/b/g.txt"))}, Folder::ChangeReason::UnLock);
        // One signal for each path. "a/b/f.txt" still matches its record and would have been
        // dropped with the reason Other; "a/b/g.txt" is announced although it was never written to
        // disk.
        QCOMPARE(external.size(), 2);
        QVERIFY(!journal->errorBlacklistEntry(QStringLiteral("a/b/f.txt")).isValid());
        QVERIFY(!journal->errorBlacklistEntry(QStringLiteral("a/b")).isValid());
        QVERIFY(journal->errorBlacklistEntry(QStringLiteral("a")).isValid());
        QVERIFY(journal->errorBlacklistEntry(QStringLiteral("a/b/other.txt")).isValid());
        QVERIFY(journal->errorBlacklistEntry(QStringLiteral("a/b/g.txt")).isValid());
    }

    void pathsOutsideTheFolderAreDropped()
    {
        auto *folder = readyFolder();
        VX_WRITE_FILE(local(QStringLiteral("inside.txt")), "x");
        QSignalSpy external(folder, &Folder::watchedFileChangedExternally);
        // cleanPath() removes the trailing slash, so a folder ".../local" gives
        // ".../local2/f.txt". That path begins with the same characters as the folder, and a
        // prefix comparison without the slash would let it in.
        const QString sibling = QDir::cleanPath(folder->path()) + QStringLiteral("2/f.txt");
        folder->slotWatchedPathsChanged({local(QStringLiteral("inside.txt")), _fx.dir->filePath(QStringLiteral("remote/x")), sibling},
            Folder::ChangeReason::Other);
        QCOMPARE(external.size(), 1);
        QCOMPARE(external.at(0).at(0).toString(), local(QStringLiteral("inside.txt")));
    }

    // An empty "logged" means that no message is expected beyond the general one. typeAfter and
    // pinAfter are -1 where no record or no pin may exist afterwards, so the rows also show that
    // the call creates neither.
    void implicitlyHydrateFile_data()
    {
        QTest::addColumn<int>("recordType"); // -1: no record
        QTest::addColumn<int>("pin");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("typeAfter");
        QTest::addColumn<int>("pinAfter");

        QTest::newRow("no record") << -1 << noPin << QStringLiteral("Did not find file in db") << -1 << noPin;
        QTest::newRow("hydrated file") << int(ItemTypeFile) << int(PinState::OnlineOnly) << QStringLiteral("The file is not virtual")
                                       << int(ItemTypeFile) << int(PinState::OnlineOnly);
        // The explicit OnlineOnly pin has to give way, because it contradicts the download now
        // asked for. In the next row the file has no pin of its own, and none is added.
        QTest::newRow("online-only placeholder") << int(ItemTypeVirtualFile) << int(PinState::OnlineOnly) << QString()
                                                 << int(ItemTypeVirtualFileDownload) << int(PinState::Unspecified);
        QTest::newRow("inherited pin") << int(ItemTypeVirtualFile) << noPin << QString() << int(ItemTypeVirtualFileDownload) << noPin;
        QTest::newRow("download already asked") << int(ItemTypeVirtualFileDownload) << int(PinState::AlwaysLocal) << QString()
                                                << int(ItemTypeVirtualFileDownload) << int(PinState::AlwaysLocal);
    }

    void implicitlyHydrateFile()
    {
        QFETCH(int, recordType);
        QFETCH(int, pin);
        QFETCH(QString, logged);
        QFETCH(int, typeAfter);
        QFETCH(int, pinAfter);
        auto *folder = readyFolder();
        VX_WRITE_FILE(local(QStringLiteral("p.txt")), "");
        if (recordType >= 0) {
            QVERIFY(folder->journalDb()->setFileRecord(recordOf(QStringLiteral("p.txt"), ItemType(recordType))));
        }
        if (pin != noPin) {
            _vfs->pins.insert(QStringLiteral("p.txt"), PinState(pin));
        }
        LogCapture log;
        folder->implicitlyHydrateFile(QStringLiteral("p.txt"));
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Implicitly hydrate virtual file: \"p.txt\"")));
        if (!logged.isEmpty()) {
            QVERIFY(log.contains(QtInfoMsg, logged));
        }
        SyncJournalFileRecord record;
        // The lookup also succeeds when there is no such record, as the "no record" row needs;
        // isValid() tells the two cases apart.
        QVERIFY(folder->journalDb()->getFileRecord(QByteArray("p.txt"), &record));
        QCOMPARE(record.isValid() ? int(record._type) : -1, typeAfter);
        // contains() is asked first because value() would turn a missing pin into a default
        // PinState.
        QCOMPARE(_vfs->pins.contains(QStringLiteral("p.txt")) ? int(_vfs->pins.value(QStringLiteral("p.txt"))) : noPin, pinAfter);
    }

    void runsReadTheTouchedPathsUntilChangesAreLost()
    {
        if (!inCopyBesideExcludeList("runsReadTheTouchedPathsUntilChangesAreLost")) {
            return;
        }
        // The test starts every run itself: a queued change must wait for it.
        Folder *folder = watchedFolderRunByTheTest();
        QVERIFY(folder);
        auto *watcher = folder->folderWatcher();
        {
            // Its notice must reach the folder before the first run, which takes it.
            LogCapture delivered;
            QVERIFY(QDir().mkpath(local(QStringLiteral("quiet"))));
            // The closing quote in the search text ties the match to the directory itself and not
            // to a longer path that begins the same way.
            QVERIFY(QTest::qWaitFor([&delivered] { return delivered.contains(QStringLiteral("/local/quiet\"")); }, waitMs));
        }
        QVERIFY(runFolder());
        QCOMPARE(folder->syncResult().status(), SyncResult::Success);

        // A change whose notification never reaches the folder (aged past the
        // upload's minimum age, as the next one)...
        // The watcher's delivery may come first under load: its signal is held
        // back, and its log line shows that it took the change.
        {
            // Blocks every signal of the watcher until the end of this scope, so the folder does
            // not learn of the file whichever way the wait below ends.
            const QSignalBlocker unheard(watcher);
            LogCapture delivered;
            const QString silent = local(QStringLiteral("quiet/silent.txt"));
            VX_WRITE_FILE(silent, "unseen");
            QVERIFY(FileSystem::setModTime(silent, QDateTime::currentSecsSinceEpoch() - 60));
            // The path is either still in the change set, and this poll removes it, or the watcher
            // has already taken it for delivery, which shows only in the log.
            QVERIFY(QTest::qWaitFor(
                [&] { return watcher->popChangeSet().contains(silent) || delivered.contains(QStringLiteral("silent.txt")); }, waitMs));
            // Writing the file and setting its time can cause separate events. The pause lets late
            // ones arrive, and the second pop discards them while the signals are still blocked;
            // otherwise they would reach the folder afterwards.
            QTest::qWait(300);
            watcher->popChangeSet();
        }
        // ... and one whose notification does.
        QSignalSpy external(folder, &Folder::watchedFileChangedExternally);
        const QString seen = local(QStringLiteral("seen.txt"));
        VX_WRITE_FILE(seen, "seen");
        QVERIFY(FileSystem::setModTime(seen, QDateTime::currentSecsSinceEpoch() - 60));
        QVERIFY(external.wait(waitMs));
        QCOMPARE(external.at(0).at(0).toString(), seen);
        // The entry is still there to be inspected because the scheduler is stopped.
        QCOMPARE(FolderMan::instance()->scheduler()->queuedPriority(folder), SyncScheduler::Priority::Low);

        LogCapture log;
        QVERIFY(runFolder());
        // The log line shows the partial mode and the two files show its effect: the announced one
        // is uploaded, while the silent one stays unnoticed although it lies in the same tree and
        // is old enough.
        QVERIFY(log.contains(QStringLiteral("Allowing local discovery to read from the database")));
        QVERIFY(QFileInfo::exists(_fx.remote + QStringLiteral("/seen.txt")));
        QVERIFY(!QFileInfo::exists(_fx.remote + QStringLiteral("/quiet/silent.txt")));

        // Lost notifications: the next run reads the whole tree.
        QSignalSpy lost(watcher, &FolderWatcher::lostChanges);
        watcher->simulateQueueOverflowForTest();
        QVERIFY(lost.wait(waitMs));
        // Without a time for the last full discovery, the next run has no basis for a partial one.
        QVERIFY(!folder->sinceFullLocalDiscovery());
        log.clear();
        QVERIFY(runFolder());
        QVERIFY(log.contains(QStringLiteral("Forbidding local discovery to read from the database")));
        // The same file the partial run missed, untouched since, is now found by reading the whole
        // tree.
        QVERIFY(QFileInfo::exists(_fx.remote + QStringLiteral("/quiet/silent.txt")));
    }

    void editWrittenJustBeforeARunGoesUpInTheFollowUpRun()
    {
        if (!inCopyBesideExcludeList("editWrittenJustBeforeARunGoesUpInTheFollowUpRun")) {
            return;
        }
        // Below the root, which a run may list for other reasons.
        QVERIFY(QDir().mkpath(_fx.remotePath(QStringLiteral("docs"))));
        VX_WRITE_FILE(_fx.remotePath(QStringLiteral("docs/Welcome.txt")), "served\n");
        // The test starts every run itself, the follow-up too once it is asked for.
        Folder *folder = watchedFolderRunByTheTest();
        QVERIFY(folder);
        auto *watcher = folder->folderWatcher();
        QVERIFY(runFolder());
        QCOMPARE(Test::readFile(local(QStringLiteral("docs/Welcome.txt"))), QByteArray("served\n"));
        // A quiet run takes the watcher's notices of that download.
        QTest::qWait(300);
        // Takes up whatever the first run's own writes caused, so that the notice awaited below
        // comes from the append.
        QVERIFY(runFolder());

        // Appended a moment before the run: too young to be uploaded in it.
        QSignalSpy external(folder, &Folder::watchedFileChangedExternally);
        {
            QFile file(local(QStringLiteral("docs/Welcome.txt")));
            QVERIFY(file.open(QIODevice::Append));
            // write() returns the number of bytes taken, 9 for "appended" and its newline. The
            // file is closed at the end of this scope, which flushes it before the wait.
            QVERIFY(file.write("appended\n") == 9);
        }
        QVERIFY(external.wait(waitMs));
        // Every notice of the write has arrived before the run takes them.
        QTest::qWait(300);
        QVERIFY(runFolder());
        // The run was finished but left the server's copy alone: the edit was put off, not lost.
        QCOMPARE(Test::readFile(_fx.remotePath(QStringLiteral("docs/Welcome.txt"))), QByteArray("served\n"));

        // The follow-up run the folder asks for once the file is old enough,
        // with nothing new from the watcher.
        QVERIFY(folder->syncEngine()->isAnotherSyncNeeded());
        // Waits out the minimum age with 200 ms to spare. The event loop runs meanwhile, so a
        // stray watcher notice would show in the check that follows.
        QTest::qWait(int(std::chrono::milliseconds(SyncEngine::minimumFileAgeForUpload).count()) + 200);
        QVERIFY(watcher->popChangeSet().isEmpty());
        LogCapture log;
        QVERIFY(runFolder());
        // Together with the empty change set this is the point of the test: the run was a partial
        // one, so the file was read only because the folder had remembered the path it put off.
        QVERIFY(log.contains(QStringLiteral("Allowing local discovery to read from the database")));
        QCOMPARE(Test::readFile(_fx.remotePath(QStringLiteral("docs/Welcome.txt"))), QByteArray("served\nappended\n"));
    }

    void runSummaryNotices_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("one added file") << QStringList{QStringLiteral("one.txt")} << QStringList{QStringLiteral("one.txt has been added.")};
        // One item is named and the rest are counted: five files give one name and "4 other
        // items".
        QTest::newRow("five added files") << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}
                                          << QStringList{QStringLiteral("and 4 other items have been added.")};
        // A new folder is an item of its own, not a file.
        QTest::newRow("a file in a new folder") << QStringList{QStringLiteral("sub/one.txt")}
                                                << QStringList{QStringLiteral("and 1 other item have been added.")};
        QTest::newRow("nothing changed") << QStringList{} << QStringList{};
    }

    void runSummaryNotices()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, expected);
        readyFolder();
        for (const auto &file : added) {
            VX_WRITE_FILE(_fx.remote + QLatin1Char('/') + file, "remote");
        }
        QSignalSpy notices(vxApp()->gui(), &tessarynGui::showTrayMessageRequested);
        LogCapture log;
        QVERIFY(runEngine());
        // Shows that the folder has dealt with the end of the run, so an empty list in the
        // "nothing changed" row means that no notice was due, not that the test looked too early.
        QVERIFY(log.contains(QStringLiteral("sync result:")));
        QStringList shown;
        for (const auto &notice : notices) {
            QCOMPARE(notice.at(0).toString(), QStringLiteral("Sync Activity"));
            shown.append(notice.at(1).toString());
        }
        // Compared before the loop, which uses the indexes of "expected" on "shown".
        QCOMPARE(shown.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // Only the ending is compared, so the row with five files does not depend on which of
            // them is named.
            QVERIFY2(shown.at(i).endsWith(expected.at(i)), qPrintable(shown.at(i)));
        }
    }

    void renamedAndMovedNotices()
    {
        if (!inCopyBesideExcludeList("renamedAndMovedNotices")) {
            return;
        }
        QVERIFY(connectAccount());
        readyFolder();
        VX_WRITE_FILE(_fx.remote + QStringLiteral("/dir/a.txt"), "remote");
        QVERIFY(QDir().mkpath(_fx.remote + QStringLiteral("/other")));
        QVERIFY(runFolder());
        // Created after the first run, whose downloads bring notices of their own.
        QSignalSpy notices(vxApp()->gui(), &tessarynGui::showTrayMessageRequested);

        // Renames made on the server: the user hears of changes that came down.
        QVERIFY(QFile::rename(_fx.remote + QStringLiteral("/dir/a.txt"), _fx.remote + QStringLiteral("/dir/b.txt")));
        // A run after each rename: with both in one run the client would see only the step from
        // "dir/a.txt" to "other/b.txt".
        QVERIFY(runFolder());
        QVERIFY(QFileInfo::exists(local(QStringLiteral("dir/b.txt"))));
        QVERIFY(QFile::rename(_fx.remote + QStringLiteral("/dir/b.txt"), _fx.remote + QStringLiteral("/other/b.txt")));
        QVERIFY(runFolder());
        QVERIFY(QFileInfo::exists(local(QStringLiteral("other/b.txt"))));

        QStringList shown;
        for (const auto &notice : notices) {
            shown.append(notice.at(1).toString());
        }
        // A new name in the same directory counts as renamed, a new directory as moved. Comparing
        // the whole list also rules out additional notices.
        QCOMPARE(shown,
            QStringList({QStringLiteral("dir/a.txt has been renamed to dir/b.txt."), QStringLiteral("dir/b.txt has been moved to other/b.txt.")}));
    }

    void noticesOffShowNothing()
    {
        ConfigFile().setOptionalDesktopNotifications(false);
        readyFolder();
        VX_WRITE_FILE(_fx.remote + QStringLiteral("/one.txt"), "remote");
        QSignalSpy notices(vxApp()->gui(), &tessarynGui::showTrayMessageRequested);
        LogCapture log;
        QVERIFY(runEngine());
        // The file did come down, so there was something to tell and the missing notice is due to
        // the setting.
        QVERIFY(QFileInfo::exists(local(QStringLiteral("one.txt"))));
        QVERIFY(log.contains(QStringLiteral("sync result:")));
        QCOMPARE(notices.size(), 0);
    }

    void newItemOfADeselectedFolder_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << true << QStringLiteral("The folder %1 was created but was excluded from synchronization previously. Data inside it will not be synchronized.");
        QTest::newRow("file") << false << QStringLiteral("The file %1 was created but was excluded from synchronization previously. It will not be synchronized.");
    }

    void newItemOfADeselectedFolder()
    {
        QFETCH(bool, directory);
        QFETCH(QString, expected);
        auto *folder = readyFolder();
        // Selective sync entries end in a slash. The same entry has to catch a plain file called
        // "skipped" as well, which the "file" row checks.
        folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {QStringLiteral("skipped/")});
        if (directory) {
            QVERIFY(QDir().mkpath(local(QStringLiteral("skipped/inner"))));
        } else {
            VX_WRITE_FILE(local(QStringLiteral("skipped")), "x");
        }
        QSignalSpy notices(vxApp()->gui(), &tessarynGui::showTrayMessageRequested);
        // Two paths are reported, but one notice is expected, naming "skipped" itself: what lies
        // below it brings no second message.
        folder->slotWatchedPathsChanged({local(QStringLiteral("skipped")), local(QStringLiteral("skipped/inner"))}, Folder::ChangeReason::Other);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(1).toString(), expected.arg(local(QStringLiteral("skipped"))));
    }

    void everyUnreliableWatcherOpensABox()
    {
        // Created before the folder, so that a box opened while the folder is set up would be
        // recorded; the count of zero below rules that out.
        RecordingPrompt prompt;
        auto *folder = readyFolder();
        auto *watcher = folder->folderWatcher();
        QVERIFY(watcher);
        QCOMPARE(prompt.asked(RecordingPrompt::Kind::Notice).size(), 0);
        // Emitted by the test in the watcher's place. Two different messages are used, so a box
        // shown only for the first, or one text shown twice, would fail the comparison.
        Q_EMIT watcher->becameUnreliable(QStringLiteral("first"));
        Q_EMIT watcher->becameUnreliable(QStringLiteral("second"));
        QStringList expected;
        for (const auto &message : {QStringLiteral("first"), QStringLiteral("second")}) {
            expected.append(Theme::instance()->appNameGUI()
                + QStringLiteral("|Changes in synchronized folders could not be tracked reliably.\n\n"
                                 "This means that the synchronization client might not upload local changes immediately and "
                                 "will instead only scan for local changes and upload them occasionally (every two hours by "
                                 "default).\n\n")
                + message);
        }
        QCOMPARE(prompt.texts(RecordingPrompt::Kind::Notice), expected);
    }
};

// The copy started by inCopyBesideExcludeList() goes through this same entry point, with the name
// of the test function as its argument.
VX_TEST_MAIN(TestFolderChanges)
#include "testfolderchanges.moc"
