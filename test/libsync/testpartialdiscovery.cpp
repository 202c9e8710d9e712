// Runs that read from disk only the paths a folder was told of (its watcher's
// reports, kept by the tracker of touched paths): the change the run was told
// of is synchronised, a directory unchanged on both sides is taken from the
// journal without being looked into, and what makes a folder read a path again
// (a full local discovery, a report of the path, an earlier run that failed on
// it, a download requested in the journal) finds a change below such a
// directory; an upload put off for a later run is read again by that run. Real engine, journal and tree, against the loopback server.

#include "libsync/filesystem.h"
#include "libsync/localdiscoverytracker.h"
#include "libsync/syncengine.h"

#include "common/syncjournaldb.h"

#include "support/errortextcheck.h"
#include "support/logcapture.h"
#include "support/syncfolderfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace VXS;

namespace {

constexpr int waitMsPartial = 30000;
const QString changedFile = QStringLiteral("b/sub/b1.txt");

/** A folder in step with the server, its engine, and the tracker the folder would hold. */
struct PartialRunHarness : Test::SyncFolderFixture
{
    std::unique_ptr<SyncJournalDb> journal;
    std::unique_ptr<SyncEngine> engine;
    LocalDiscoveryTracker tracker;
    QList<SyncFileItemPtr> propagated;

    bool init()
    {
        if (!SyncFolderFixture::init()) {
            return false;
        }
        for (const QString &path : {QStringLiteral("a/a1.txt"), changedFile, QStringLiteral("b/sub/b2.txt"), QStringLiteral("c/c1.txt")}) {
            if (!Test::writeFile(remotePath(path), "served " + path.toUtf8())) {
                return false;
            }
        }
        journal = std::make_unique<SyncJournalDb>(local + QStringLiteral(".sync_journal.db"));
        engine = std::make_unique<SyncEngine>(account.get(), account->davUrl(), local, QString(), journal.get());
        engine->addManualExclude(QStringLiteral(".sync_journal.db*"));
        Test::failOnErrorsWithoutText(engine.get());
        QObject::connect(engine.get(), &SyncEngine::itemCompleted, &tracker, &LocalDiscoveryTracker::slotItemCompleted);
        QObject::connect(engine.get(), &SyncEngine::finished, &tracker, &LocalDiscoveryTracker::slotSyncFinished);
        QObject::connect(engine.get(), &SyncEngine::aboutToPropagate, engine.get(),
            [this](const SyncFileItemSet &items) { propagated = QList<SyncFileItemPtr>(items.begin(), items.end()); });
        return run(LocalDiscoveryStyle::ReadFilesystem) && Test::readFile(localPath(changedFile)) == "served " + changedFile.toUtf8();
    }

    /** One run, set up as a folder sets it up for that style; whether it succeeded. */
    bool run(LocalDiscoveryStyle style)
    {
        if (style == LocalDiscoveryStyle::ReadFilesystem) {
            engine->setLocalDiscoveryOptions(style);
            tracker.startSyncFullDiscovery();
        } else {
            engine->setLocalDiscoveryOptions(style, tracker.localDiscoveryPaths());
            tracker.startSyncPartialDiscovery();
        }
        propagated.clear();
        QSignalSpy finished(engine.get(), &SyncEngine::finished);
        engine->startSync();
        return (!finished.isEmpty() || finished.wait(waitMsPartial)) && finished.first().first().toBool();
    }

    /** An edit old enough to be uploaded at once. */
    bool editLocally(const QString &path, const QByteArray &bytes)
    {
        return Test::writeFile(localPath(path), bytes)
            && FileSystem::setModTime(localPath(path), QDateTime::currentSecsSinceEpoch() - 3600);
    }

    SyncFileItemPtr propagatedItem(const QString &file) const
    {
        for (const auto &item : propagated) {
            if (item->_file == file) {
                return item;
            }
        }
        return {};
    }
};

} // namespace

class TestPartialDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The test reads which entries the discovery went through.
        QLoggingCategory::setFilterRules(QStringLiteral("sync.discovery.info=true"));
    }

    void toldChangeIsSynchronisedAndUntouchedDirectoriesAreNotLookedInto()
    {
        PartialRunHarness h;
        QVERIFY(h.init());
        QVERIFY(h.editLocally(QStringLiteral("a/a1.txt"), "edited a1"));
        QVERIFY(h.editLocally(changedFile, "edited b1"));

        h.tracker.addTouchedPath(QStringLiteral("a/a1.txt"));
        Test::LogCapture log;
        QVERIFY(h.run(LocalDiscoveryStyle::ReadDatabaseAndFilesystem));
        QCOMPARE(Test::readFile(h.remotePath(QStringLiteral("a/a1.txt"))), QByteArray("edited a1"));
        // Unchanged on the server and not reported: its rows are not even read.
        QCOMPARE(Test::readFile(h.remotePath(changedFile)), "served " + changedFile.toUtf8());
        QVERIFY2(!log.contains(QStringLiteral("Processing b/")) && !log.contains(QStringLiteral("Processing c/")), qPrintable(log.dump()));
        QVERIFY(log.contains(QStringLiteral("Processing a/a1.txt")));
        QVERIFY(!h.propagatedItem(changedFile));

        // Nothing is lost: the next full local discovery finds the edit.
        QVERIFY(h.run(LocalDiscoveryStyle::ReadFilesystem));
        QCOMPARE(Test::readFile(h.remotePath(changedFile)), QByteArray("edited b1"));
    }

    void changeBelowUntouchedDirectoryIsFoundWhenTheFolderAsks_data()
    {
        QTest::addColumn<QString>("trigger");
        // A changed exclude list, a watcher that lost events, the periodic check
        // and a folder's start all make the folder read everything.
        QTest::newRow("full local discovery") << QStringLiteral("full");
        QTest::newRow("watcher reported the file") << QStringLiteral("file");
        QTest::newRow("watcher reported its directory") << QStringLiteral("directory");
        QTest::newRow("an earlier run failed on it") << QStringLiteral("failed");
    }

    void changeBelowUntouchedDirectoryIsFoundWhenTheFolderAsks()
    {
        QFETCH(QString, trigger);
        PartialRunHarness h;
        QVERIFY(h.init());
        QVERIFY(h.editLocally(changedFile, "edited b1"));
        // Another change elsewhere, so that the run has work and lists the root.
        QVERIFY(h.editLocally(QStringLiteral("c/c1.txt"), "edited c1"));
        h.tracker.addTouchedPath(QStringLiteral("c/c1.txt"));

        auto style = LocalDiscoveryStyle::ReadDatabaseAndFilesystem;
        if (trigger == QLatin1String("full")) {
            style = LocalDiscoveryStyle::ReadFilesystem;
        } else if (trigger == QLatin1String("file")) {
            h.tracker.addTouchedPath(changedFile);
        } else if (trigger == QLatin1String("directory")) {
            h.tracker.addTouchedPath(QStringLiteral("b/sub"));
        } else {
            h.tracker.addTouchedPath(changedFile);
            h.server->setReply("PUT", h.account->davPath() + changedFile, Test::HttpResponse::make(500, "Server said no"));
            QVERIFY(!h.run(style));
            QCOMPARE(Test::readFile(h.remotePath(changedFile)), "served " + changedFile.toUtf8());
            h.server->clearReplies();
            // The wait an error imposes on a retry is not what is tested here.
            h.journal->wipeErrorBlacklist();
        }
        QVERIFY(h.run(style));
        QCOMPARE(Test::readFile(h.remotePath(changedFile)), QByteArray("edited b1"));
        QCOMPARE(Test::readFile(h.remotePath(QStringLiteral("c/c1.txt"))), QByteArray("edited c1"));
    }

    void uploadPutOffForLaterIsReadAgainByTheFollowUpRun_data()
    {
        QTest::addColumn<QString>("reason");
        // Both end the item "for later" and ask for a follow-up run that reads
        // only the paths it is told of: the edit must not be forgotten.
        QTest::newRow("written just before the run") << QStringLiteral("young");
        QTest::newRow("file locked on the server") << QStringLiteral("locked");
    }

    void uploadPutOffForLaterIsReadAgainByTheFollowUpRun()
    {
        QFETCH(QString, reason);
        PartialRunHarness h;
        QVERIFY(h.init());
        if (reason == QLatin1String("young")) {
            VX_WRITE_FILE(h.localPath(changedFile), "appended just now\n");
        } else {
            QVERIFY(h.editLocally(changedFile, "appended just now\n"));
            h.server->setReply("PUT", h.account->davPath() + changedFile, Test::HttpResponse::make(423));
        }
        h.tracker.addTouchedPath(changedFile);

        // Whether a run that leaves work for later counts as a success is not
        // what is tested here.
        h.run(LocalDiscoveryStyle::ReadDatabaseAndFilesystem);
        const auto putOff = h.propagatedItem(changedFile);
        QVERIFY(putOff);
        QCOMPARE(putOff->_status, SyncFileItem::Message);
        QVERIFY(h.engine->isAnotherSyncNeeded());
        QCOMPARE(Test::readFile(h.remotePath(changedFile)), "served " + changedFile.toUtf8());

        // The follow-up run, once the file is old enough and the lock is gone;
        // the watcher has nothing new to report.
        h.server->clearReplies();
        QVERIFY(FileSystem::setModTime(h.localPath(changedFile), QDateTime::currentSecsSinceEpoch() - 60));
        QVERIFY(h.run(LocalDiscoveryStyle::ReadDatabaseAndFilesystem));
        QCOMPARE(Test::readFile(h.remotePath(changedFile)), QByteArray("appended just now\n"));
        QVERIFY(!h.engine->isAnotherSyncNeeded());
    }

    void directoryGoneFromServerKeepsWhatTheJournalDoesNotHold()
    {
        PartialRunHarness h;
        QVERIFY(h.init());
        // Read and settled in an earlier run: no watcher reports it again.
        VX_WRITE_FILE(h.localPath(QStringLiteral("b/sub/notes (conflicted copy 2026-01-01 000000).txt")), "local copy, never uploaded");
        QVERIFY(h.run(LocalDiscoveryStyle::ReadFilesystem));
        QVERIFY(QDir(h.remotePath(QStringLiteral("b"))).removeRecursively());

        // Nothing reported: the folder's root itself is taken from the journal.
        QVERIFY(h.run(LocalDiscoveryStyle::ReadDatabaseAndFilesystem));
        QCOMPARE(Test::readFile(h.localPath(QStringLiteral("b/sub/notes (conflicted copy 2026-01-01 000000).txt"))), QByteArray("local copy, never uploaded"));
        QVERIFY(!QFileInfo::exists(h.localPath(changedFile)));
    }

    void localChangeInsideDirectoryMovedOnTheServerGoesUpAtItsNewPath_data()
    {
        QTest::addColumn<QString>("changed");
        // The move lands in a directory the folder was told nothing of.
        QTest::newRow("edited file") << QStringLiteral("b1.txt");
        QTest::newRow("new file in a directory") << QStringLiteral("deeper/new.txt");
    }

    void localChangeInsideDirectoryMovedOnTheServerGoesUpAtItsNewPath()
    {
        QFETCH(QString, changed);
        PartialRunHarness h;
        QVERIFY(h.init());
        QVERIFY(QDir().rename(h.remotePath(QStringLiteral("b/sub")), h.remotePath(QStringLiteral("c/moved"))));
        QVERIFY(QDir().mkpath(h.localPath(QStringLiteral("b/sub/deeper"))));
        QVERIFY(h.editLocally(QStringLiteral("b/sub/") + changed, "changed here"));
        h.tracker.addTouchedPath(QStringLiteral("b/sub/") + changed);

        QVERIFY(h.run(LocalDiscoveryStyle::ReadDatabaseAndFilesystem));
        QCOMPARE(Test::readFile(h.localPath(QStringLiteral("c/moved/") + changed)), QByteArray("changed here"));
        QCOMPARE(Test::readFile(h.remotePath(QStringLiteral("c/moved/") + changed)), QByteArray("changed here"));
    }

    void downloadRequestedInTheJournalIsCarriedOut()
    {
        PartialRunHarness h;
        QVERIFY(h.init());
        SyncJournalFileRecord record;
        QVERIFY(h.journal->getFileRecord(changedFile, &record) && record.isValid());
        record._type = ItemTypeVirtualFile;
        QVERIFY(h.journal->setFileRecord(record));
        // What a request to keep a whole directory on this device does.
        h.journal->markVirtualFileForDownloadRecursively("b");

        QVERIFY(h.run(LocalDiscoveryStyle::ReadDatabaseAndFilesystem));
        const auto item = h.propagatedItem(changedFile);
        QVERIFY(item);
        QCOMPARE(item->_type, ItemTypeVirtualFileDownload);
        QCOMPARE(item->_direction, SyncFileItem::Down);
    }
};

VX_TEST_MAIN(TestPartialDiscovery)
#include "testpartialdiscovery.moc"
