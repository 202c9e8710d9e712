// The lock watcher against locks that a child process really holds, and the
// folder manager's wiring: a locked file a sync reports is watched, and its
// release reaches the folder that holds it as an UnLock change.

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderdefinition.h"
#include "gui/folders/folderman.h"
#include "gui/folders/lockwatcher.h"

#include "common/filesystembase.h"
#include "common/syncjournaldb.h"
#include "libsync/account.h"
#include "libsync/configfile.h"

#include "server/testserver.h"
#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <sys/file.h>

#include <cstdio>
#include <memory>

using namespace VXS;
using namespace VXS::Test;
using namespace std::chrono_literals;
using LockMode = FileSystem::LockMode;

namespace {
// Upper bound in milliseconds for one wait. The waits return as soon as their condition holds, so
// the full 30 seconds pass only when something expected fails to happen.
constexpr int waitMsLockWatcher = 30000;
const QString journalNameLockWatcher = QStringLiteral(".sync_folder.db");
}

// Holds a lock on the file ("shared" or "exclusive") as another program would,
// says "held" and keeps it until its input closes.
VX_CHILD_SCENARIO(holdLock)
{
    // The path and the lock kind are read from argv[1] and argv[2], so argc has to be at least 3.
    // Each failure has its own exit code: 2 for missing arguments, 3 when opening or locking
    // fails.
    if (argc < 3) {
        return 2;
    }
    // The descriptor is left open on purpose: a flock lock belongs to the open file and ends when
    // the process exits.
    const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
    const bool exclusive = qstrcmp(argv[2], "exclusive") == 0;
    // LOCK_NB makes a conflicting lock fail at once instead of blocking the child, so the parent
    // sees an exit without "held" rather than a silent wait.
    if (fd == -1 || ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        return 3;
    }
    std::puts("held");
    // Output to a pipe is buffered in full, so without the flush "held" would stay in the child
    // while the parent waits for it.
    std::fflush(stdout);
    // Input is discarded until end of file, which release() brings about by closing the write
    // channel.
    while (std::getchar() != EOF) {
    }
    return 0;
}

class TestLockWatcher : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // Null while no child holds a lock. release() needs it set, and cleanup() uses it to find a
    // child that a test left running.
    std::unique_ptr<QProcess> _holder;

    /** A child holds the file's lock until release(). */
    bool holdLock(const QString &path, const char *kind)
    {
        // The kind arrives as argv[2] of the scenario, where "exclusive" selects LOCK_EX and other
        // text selects LOCK_SH.
        _holder = ChildProcess::start(QStringLiteral("holdLock"), {path, QString::fromLatin1(kind)});
        if (!_holder) {
            return false;
        }
        // Output can arrive in pieces, so this loops until a whole line is there. A child that
        // exits early or stays silent makes the wait return false, and the calling test stops at
        // its QVERIFY.
        while (!_holder->canReadLine()) {
            if (!_holder->waitForReadyRead(waitMsLockWatcher)) {
                return false;
            }
        }
        return _holder->readLine().trimmed() == "held";
    }

    // Returns after the child has exited, so the lock is already gone when the caller goes on to
    // wait for the watcher's report. An exit code other than 0 counts as a failed release.
    bool release()
    {
        _holder->closeWriteChannel();
        const auto outcome = ChildProcess::wait(_holder.get());
        _holder.reset();
        return outcome.exitCode == 0;
    }

    /** A new file; a failed write has already failed the test. */
    QString file(const QString &name)
    {
        const QString path = _dir->filePath(name);
        return writeFile(path, "content") ? path : QString();
    }

private Q_SLOTS:
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    void cleanup()
    {
        // A failing QVERIFY leaves the test function before its release(), and
        // deletedFileCountsAsReleased() does not call release() at all. The child is therefore
        // ended here, before the directory with its file is removed.
        if (_holder) {
            ChildProcess::kill(_holder.get());
            _holder.reset();
        }
        _dir.reset();
    }

    void releasedLockIsReportedOnce()
    {
        const QString path = file(QStringLiteral("locked.txt"));
        QVERIFY(holdLock(path, "exclusive"));
        LockWatcher watcher;
        QSignalSpy unlocked(&watcher, &LockWatcher::fileUnlocked);
        LogCapture log;
        watcher.addFile(path, LockMode::Exclusive);
        // The same path and mode a second time: the request is logged again, which gives the count
        // of 2, but it must not lead to a second report later.
        watcher.addFile(path, LockMode::Exclusive);
        QCOMPARE(log.count(QStringLiteral("Watching for lock of")), 2);
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Watching for lock of \"%1\" VXS::FileSystem::LockMode::Exclusive being released").arg(path)));
        QVERIFY(watcher.contains(path, LockMode::Exclusive));
        QVERIFY(!watcher.contains(path, LockMode::Shared));

        // The files are added before the interval is shortened. With 50 ms the following 300 ms
        // leave room for about six checks, all of which must find the lock still held.
        watcher.setCheckInterval(50ms);
        QTest::qWait(300);
        QCOMPARE(unlocked.size(), 0);
        QVERIFY(watcher.contains(path, LockMode::Exclusive));

        QVERIFY(release());
        QVERIFY(unlocked.wait(waitMsLockWatcher));
        // About four more checks at 50 ms, time enough for a wrong second report to show up in the
        // count.
        QTest::qWait(200);
        QCOMPARE(unlocked.size(), 1);
        QCOMPARE(unlocked.first().at(0).toString(), path);
        QCOMPARE(unlocked.first().at(1).value<LockMode>(), LockMode::Exclusive);
        QVERIFY(!watcher.contains(path, LockMode::Exclusive));
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Lock of \"%1\" VXS::FileSystem::LockMode::Exclusive was released").arg(path)));
    }

    void eachModeOfOnePathOnItsOwn()
    {
        const QString path = file(QStringLiteral("shared.txt"));
        // Another program reads the file and shares it: a shared opening passes, an exclusive one not.
        QVERIFY(holdLock(path, "shared"));
        LockWatcher watcher;
        QSignalSpy unlocked(&watcher, &LockWatcher::fileUnlocked);
        // Both modes are watched for one path while the child holds LOCK_SH. The Shared entry can
        // be reported at once, whereas the Exclusive entry has to outlast the child's lock.
        watcher.addFile(path, LockMode::Shared);
        watcher.addFile(path, LockMode::Exclusive);
        watcher.setCheckInterval(50ms);
        QVERIFY(unlocked.wait(waitMsLockWatcher));
        QTest::qWait(200);
        // One report after 200 ms of further checks shows that reporting Shared neither removed
        // nor reported the Exclusive entry.
        QCOMPARE(unlocked.size(), 1);
        QCOMPARE(unlocked.first().at(1).value<LockMode>(), LockMode::Shared);
        QVERIFY(!watcher.contains(path, LockMode::Shared));
        QVERIFY(watcher.contains(path, LockMode::Exclusive));

        QVERIFY(release());
        // QSignalSpy::wait() returns true for a new emission, not for the one already recorded, so
        // last() below is the report that followed the release.
        QVERIFY(unlocked.wait(waitMsLockWatcher));
        QCOMPARE(unlocked.last().at(1).value<LockMode>(), LockMode::Exclusive);
        QVERIFY(!watcher.contains(path, LockMode::Exclusive));
    }

    void deletedFileCountsAsReleased()
    {
        const QString path = file(QStringLiteral("gone.txt"));
        QVERIFY(holdLock(path, "exclusive"));
        LockWatcher watcher;
        QSignalSpy unlocked(&watcher, &LockWatcher::fileUnlocked);
        watcher.addFile(path, LockMode::Exclusive);
        // Unlinking removes the name while the child still has the file open and locked. The
        // report that follows therefore comes from the missing path, not from a released lock.
        QVERIFY(QFile::remove(path));
        watcher.setCheckInterval(50ms);
        QVERIFY(unlocked.wait(waitMsLockWatcher));
        QCOMPARE(unlocked.first().at(0).toString(), path);
        QVERIFY(!watcher.contains(path, LockMode::Exclusive));
    }

    void reAddingInTheHandlerEndsTheWatch()
    {
        const QString path = file(QStringLiteral("again.txt"));
        const QString other = file(QStringLiteral("other.txt"));
        LockWatcher watcher;
        int reports = 0;
        // The handler runs inside the emission because sender and receiver share a thread. It asks
        // for the same path and mode again while the watcher is still reporting them, and the test
        // requires that this neither keeps the entry nor upsets the report of the second file.
        connect(&watcher, &LockWatcher::fileUnlocked, &watcher, [&](const QString &unlockedPath, LockMode mode) {
            ++reports;
            watcher.addFile(unlockedPath, mode);
        });
        // Nobody locks these two files, so both are due for a report as soon as checks run. Two
        // entries also cover a change to the watcher's entries between one report and the next.
        watcher.addFile(path, LockMode::Shared);
        watcher.addFile(other, LockMode::SharedRead);
        watcher.setCheckInterval(50ms);
        QVERIFY(QTest::qWaitFor([&] { return reports == 2; }, waitMsLockWatcher));
        QVERIFY(!watcher.contains(path, LockMode::Shared));
        QVERIFY(!watcher.contains(other, LockMode::SharedRead));
        // If re-adding had restarted a watch, the free files would be reported again within these
        // 200 ms and the count would exceed 2.
        QTest::qWait(200);
        QCOMPARE(reports, 2);
    }

    void pollsEveryTwentySeconds()
    {
        LockWatcher watcher;
        QCOMPARE(watcher.checkInterval(), 20000ms);
        watcher.setCheckInterval(1000ms);
        QCOMPARE(watcher.checkInterval(), 1000ms);
    }

    void folderManagerHandsTheReleaseToTheFolder()
    {
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
        // Starts from empty settings, so accounts or folders stored earlier do not take part.
        ConfigFile::makeQSettings().clear();
        TestServer server;
        QVERIFY(server.start());
        auto folderMan = FolderMan::createInstance();
        // release() gives up the test's ownership of the account and passes the bare pointer to
        // the manager.
        auto *accountState = AccountManager::instance()->addAccount(makeTestAccount(server).release());
        FolderDefinition definition(accountState->account()->davUrl(), QStringLiteral("space-a"), QString());
        const QString local = _dir->filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(local));
        definition.setLocalPath(local);
        definition.setJournalPath(journalNameLockWatcher);
        auto *folder = folderMan->addFolder(accountState, definition);
        QVERIFY(folder);
        QVERIFY(QTest::qWaitFor([folder] { return folder->isReady(); }, waitMsLockWatcher));

        // The name is appended without a separator, so this relies on the folder's path ending in
        // a slash.
        const QString path = folder->path() + QStringLiteral("locked.txt");
        VX_WRITE_FILE(path, "content");
        // An error entry for the same file, as a failed sync would leave behind. The release has
        // to remove it, since an entry that stays would keep holding the file back.
        SyncJournalErrorBlacklistRecord entry;
        entry._file = QStringLiteral("locked.txt");
        entry._errorCategory = SyncJournalErrorBlacklistRecord::LocalSoftError;
        entry._lastTryModtime = 1;
        entry._lastTryTime = 1;
        entry._ignoreDuration = 3600;
        entry._errorString = QStringLiteral("locked");
        folder->journalDb()->setErrorBlacklistEntry(entry);
        // Checks that the entry really is in the journal. Otherwise its absence at the end would
        // prove nothing.
        QVERIFY(folder->journalDb()->errorBlacklistEntry(QStringLiteral("locked.txt")).isValid());

        QVERIFY(holdLock(path, "exclusive"));
        // As the folder's engine reports a locked file; a path outside every folder as well.
        const QString outside = file(QStringLiteral("outside.txt"));
        folderMan->slotSyncOnceFileUnlocks(path, LockMode::Exclusive);
        folderMan->slotSyncOnceFileUnlocks(outside, LockMode::Exclusive);
        auto *watcher = folderMan->lockWatcher();
        QVERIFY(watcher->contains(path, LockMode::Exclusive));
        QSignalSpy changed(folder, &Folder::watchedFileChangedExternally);
        QSignalSpy unlocked(watcher, &LockWatcher::fileUnlocked);
        watcher->setCheckInterval(50ms);
        // Nobody locks the outside file, so it is the first to be reported while the child still
        // holds the other. As it belongs to no folder, the folder must stay silent and its journal
        // entry must remain.
        QVERIFY(unlocked.wait(waitMsLockWatcher));
        QCOMPARE(unlocked.first().at(0).toString(), outside);
        QCOMPARE(changed.size(), 0);
        QVERIFY(folder->journalDb()->errorBlacklistEntry(QStringLiteral("locked.txt")).isValid());

        QVERIFY(release());
        // Waits for the folder's signal rather than the watcher's, which covers the whole way from
        // the release through the folder manager to the folder.
        QVERIFY(changed.wait(waitMsLockWatcher));
        QCOMPARE(changed.first().at(0).toString(), path);
        QVERIFY(!folder->journalDb()->errorBlacklistEntry(QStringLiteral("locked.txt")).isValid());
        QVERIFY(!watcher->contains(path, LockMode::Exclusive));

        // The folder manager goes before the accounts its folders use. Objects given to
        // deleteLater() normally wait for an event loop, so their deletion is forced after each of
        // the two steps, while the server and the temporary directory still exist.
        folderMan.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AccountManager::instance()->shutdown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

VX_TEST_MAIN(TestLockWatcher)
#include "testlockwatcher.moc"
