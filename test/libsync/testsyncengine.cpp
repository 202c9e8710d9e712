// Whole sync runs of one folder: a real tree, a real journal and the loopback
// server. The start-up checks, the order of the signals, the blacklist, the
// data fingerprint, the file filter, abort in every phase and destruction.

#include "libsync/account.h"
#include "libsync/progressdispatcher.h"
#include "libsync/syncengine.h"
#include "libsync/tessarynpropagator.h"

#include "common/syncjournaldb.h"
#include "common/utility.h"

#include "server/testserver.h"
#include "support/errortextcheck.h"
#include "support/rawjournaldb.h"
#include "support/syncfolderfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace VXS;

namespace {

// Upper limit in milliseconds for a run to end or for the server's pending replies to drain. A run
// that ends sooner costs no extra time; one that never ends makes the surrounding check fail
// instead of hanging the test.
constexpr int waitMs = 30000;

/** One folder with its journal inside it, and the engine. */
struct EngineHarness : VXS::Test::SyncFolderFixture
{
    // The engine receives this journal as a raw pointer. Members are destroyed in reverse order of
    // declaration, so keeping the journal ahead of the engine lets it outlive the engine.
    std::unique_ptr<SyncJournalDb> journal;
    std::unique_ptr<SyncEngine> engine;
    // Signals and status changes share this one list, in order of arrival, so a test can compare a
    // whole run against one sequence.
    QStringList events;
    QString lastStatus;
    QStringList errors;
    // The items announced by the latest aboutToPropagate, in the set's own order. completed
    // instead grows by one entry per itemCompleted, so an announced item need not appear there.
    QList<SyncFileItemPtr> propagated;
    QList<SyncFileItemPtr> completed;

    bool init(SyncOptions options = SyncOptions(nullptr))
    {
        if (!SyncFolderFixture::init()) {
            return false;
        }
        // The journal lies inside the folder being synced, so without the exclude added below a
        // run could take it for a user's file. The trailing * in that pattern also covers names
        // that merely extend this one. local already ends in a separator, whereas paths under
        // remote need a slash added.
        journal = std::make_unique<SyncJournalDb>(local + QStringLiteral(".sync_journal.db"));
        engine = std::make_unique<SyncEngine>(account.get(), account->davUrl(), local, QString(), journal.get());
        engine->addManualExclude(QStringLiteral(".sync_journal.db*"));
        engine->setSyncOptions(options);
        VXS::Test::failOnErrorsWithoutText(engine.get());
        record();
        return true;
    }

    // Called once from init(), before a run can start. A second call would connect the lambdas
    // again and double the entries. The engine is the context object, so the connections end with
    // it; the lambdas capture this, so the harness must stay where it was built.
    void record()
    {
        auto *e = engine.get();
        // A status once, when it changes.
        QObject::connect(e, &SyncEngine::transmissionProgress, e, [this](const ProgressInfo &info) {
            const QString status = QString::fromLatin1(QMetaEnum::fromType<ProgressInfo::Status>().valueToKey(info.status()));
            // Progress is reported repeatedly within one phase. Discovery, Discovery, Reconcile
            // becomes two entries, which keeps the expected lists independent of how many reports
            // a phase makes.
            if (status != lastStatus) {
                events.append(status);
                lastStatus = status;
            }
        });
        QObject::connect(e, &SyncEngine::rootEtag, e, [this] { events.append(QStringLiteral("rootEtag")); });
        QObject::connect(e, &SyncEngine::aboutToPropagate, e, [this](const SyncFileItemSet &items) {
            events.append(QStringLiteral("aboutToPropagate"));
            // Copied out of the signal's argument, so that tests can look items up after the run
            // has ended.
            propagated = QList<SyncFileItemPtr>(items.begin(), items.end());
        });
        QObject::connect(e, &SyncEngine::started, e, [this] { events.append(QStringLiteral("started")); });
        QObject::connect(e, &SyncEngine::itemCompleted, e, [this](const SyncFileItemPtr &item) {
            events.append(QStringLiteral("itemCompleted"));
            completed.append(item);
        });
        QObject::connect(e, &SyncEngine::syncError, e, [this](const QString &message) {
            events.append(QStringLiteral("syncError"));
            errors.append(message);
        });
        QObject::connect(e, &SyncEngine::finished, e, [this](bool success) { events.append(success ? QStringLiteral("finished(true)") : QStringLiteral("finished(false)")); });
    }

    /** Runs once to its end; the events and items of that run only. */
    bool run()
    {
        // lastStatus has to be cleared along with the list. Otherwise a run whose first status
        // equals the last one of the run before would lose its first entry.
        events.clear();
        lastStatus.clear();
        errors.clear();
        propagated.clear();
        completed.clear();
        // The spy is attached before the start because a refused run can emit finished from within
        // startSync().
        QSignalSpy finished(engine.get(), &SyncEngine::finished);
        engine->startSync();
        // wait() reacts only to a further emission, so a finished that has already arrived must be
        // checked first or the call would sit out the full timeout. True means that the run ended,
        // not that it succeeded; tests read the outcome from the last event.
        return !finished.isEmpty() || finished.wait(waitMs);
    }

    // Searches the items of the latest run by their path relative to the folder, such as
    // docs/a.txt. A path that the run did not announce gives a null pointer.
    SyncFileItemPtr propagatedItem(const QString &file) const
    {
        for (const auto &item : propagated) {
            if (item->_file == file) {
                return item;
            }
        }
        return {};
    }

    /** A journal row as a finished run leaves it for a file that is on both sides. */
    void recordFile(const QString &path, const QByteArray &etag)
    {
        // The file must already be on disk, since its time and inode are read from there so that
        // the local side looks unchanged. The size of 3 fits the "abc" that the callers write.
        // With a made-up ETag such as "e1", a file that is still on the server looks changed
        // there.
        SyncJournalFileRecord rec;
        rec._path = path.toUtf8();
        rec._type = ItemTypeFile;
        rec._fileSize = 3;
        rec._modtime = FileSystem::getModTime(local + path);
        rec._etag = etag;
        rec._fileId = "id-" + path.toUtf8();
        FileSystem::getInode(local + path, &rec._inode);
        // QVERIFY returns from this helper alone. The calling test is marked as failed but carries
        // on with its next statement.
        QVERIFY(journal->setFileRecord(rec));
    }
};

// Builds a row whose last attempt is now and whose waiting time is waitSeconds. With 600 the row
// is still in force when the next run reads it; with -1 its time ended a second ago. The category
// and the ETag or modification time to compare are left to the caller.
SyncJournalErrorBlacklistRecord blacklistRow(const QString &file, qint64 waitSeconds)
{
    SyncJournalErrorBlacklistRecord row;
    row._file = file;
    row._errorString = QStringLiteral("Server said no");
    row._retryCount = 2;
    row._lastTryTime = Utility::qDateTimeToTime_t(QDateTime::currentDateTimeUtc());
    row._ignoreDuration = waitSeconds;
    return row;
}

} // namespace

// Each test builds its own harness with a fresh folder, journal, server and engine, so no state
// passes from one test or data row to another. Tests that need control during a run call
// startSync() with their own spies; the others go through run().
class TestSyncEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and data row, and a skip here covers just that
    // one. criticalFreeSpace is exempt because a refused run is one of the outcomes it checks.
    void init()
    {
        // The registration whose critical limit exceeds any disk checks that refusal alone.
        if (qstrcmp(QTest::currentTestFunction(), "criticalFreeSpace") != 0 && Utility::freeDiskSpace(QDir::tempPath()) < criticalFreeSpaceLimit()) {
            QSKIP("every run is refused for disk space in this registration");
        }
    }

    // Three runs on one engine: a new server directory, no change, and that directory removed.
    // Using the same engine throughout is what shows that rootEtag does not come back in later
    // runs.
    void runSignalOrder()
    {
        EngineHarness h;
        QVERIFY(h.init());
        QDir().mkpath(h.remote + QStringLiteral("/newdir"));
        QVERIFY(h.run());
        // The whole list is compared, so an extra, missing or swapped signal fails the test. The
        // Propagation status comes before started, and Done comes before finished.
        const QStringList expected = {QStringLiteral("Discovery"), QStringLiteral("rootEtag"), QStringLiteral("Reconcile"),
            QStringLiteral("aboutToPropagate"), QStringLiteral("Propagation"), QStringLiteral("started"), QStringLiteral("itemCompleted"),
            QStringLiteral("Done"), QStringLiteral("finished(true)")};
        QVERIFY2(h.events == expected, qPrintable(h.events.join(QLatin1Char(' '))));
        QVERIFY(QFileInfo(h.local + QStringLiteral("newdir")).isDir());
        // first() is valid here because the comparison above has already established exactly one
        // itemCompleted.
        QCOMPARE(h.completed.first()->_status, SyncFileItem::Success);
        QVERIFY(!h.engine->isSyncRunning());
        QVERIFY(h.engine->getPropagator().isNull());

        // Nothing changed: no started, and the root ETag is reported only once per engine.
        QDir().mkpath(h.remote + QStringLiteral("/second"));
        // The directory is gone again before the run starts, so the server's content is the same
        // as after the first run.
        QDir(h.remote + QStringLiteral("/second")).removeRecursively();
        QVERIFY(h.run());
        // Compared with the first run, rootEtag, started and itemCompleted are absent.
        // aboutToPropagate and the Propagation status still appear although there is nothing to
        // transfer.
        const QStringList quiet = {QStringLiteral("Discovery"), QStringLiteral("Reconcile"), QStringLiteral("aboutToPropagate"),
            QStringLiteral("Propagation"), QStringLiteral("Done"), QStringLiteral("finished(true)")};
        QCOMPARE(h.events, quiet);

        // The server side removes the directory: a local removal, still no rootEtag.
        QVERIFY(QDir(h.remote + QStringLiteral("/newdir")).removeRecursively());
        QVERIFY(h.run());
        QVERIFY(!h.events.contains(QStringLiteral("rootEtag")));
        QVERIFY(h.events.contains(QStringLiteral("started")));
        QVERIFY(!QFileInfo::exists(h.local + QStringLiteral("newdir")));
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        // An empty message stands for a run that ends without any syncError; the other rows expect
        // exactly one error with this text.
        QTest::newRow("no account") << "account" << QString();
        QTest::newRow("missing folder") << "folder" << "Unable to find local sync folder.";
        QTest::newRow("unreadable selective sync list") << "blacklist" << "Unable to read the blacklist from the local database";
    }
    void startFailures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        EngineHarness h;
        QVERIFY(h.init());
        if (failure == QLatin1String("account")) {
            h.account.reset();
        } else if (failure == QLatin1String("folder")) {
            // This takes the journal file away as well, since it lives inside the folder.
            QVERIFY(QDir(h.local).removeRecursively());
        } else {
            // A list table without the columns the read needs.
            {
                // Opening a journal creates its tables, so that there is a selectivesync table to
                // drop. The scope closes this connection again before the raw statement changes
                // the schema.
                SyncJournalDb creator(h.journal->databaseFilePath());
                QVERIFY(creator.open());
            }
            // The view takes over the table's name and offers path and type. Computing path fails:
            // -9223372036854775807 - 1 is the smallest 64-bit integer, its absolute value does not
            // fit, and SQLite's abs() reports an integer overflow. The error therefore arises from
            // reading the row.
            QCOMPARE(VXS::Test::RawDb(h.journal->databaseFilePath()).exec("DROP TABLE selectivesync; CREATE VIEW selectivesync AS SELECT abs(-9223372036854775807 - 1) AS path, 1 AS type;"), 0);
        }
        QVERIFY(h.run());
        const QStringList expected = message.isEmpty() ? QStringList{QStringLiteral("finished(false)")}
                                                       : QStringList{QStringLiteral("syncError"), QStringLiteral("finished(false)")};
        QVERIFY(!h.events.contains(QStringLiteral("started")));
        // Only the tail is compared, because the failures may occur after different statuses have
        // been reported. With four events and two expected, mid(2) leaves the last two.
        QCOMPARE(h.events.mid(h.events.size() - expected.size()), expected);
        QCOMPARE(h.errors, message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(!h.engine->isSyncRunning());
    }

    // Run with TESSARYN_CRITICAL_FREE_SPACE_BYTES above the free space in one registration, unset in the other.
    void criticalFreeSpace()
    {
        EngineHarness h;
        QVERIFY(h.init());
        const qint64 freeBytes = Utility::freeDiskSpace(h.local);
        QVERIFY(h.run());
        // The test measures the free space itself and compares it with the same limit function, so
        // one body serves both registrations.
        if (freeBytes < criticalFreeSpaceLimit()) {
            // The complete list is compared: a refusal for disk space comes before the first
            // status, so not even Discovery is reported.
            QCOMPARE(h.events, (QStringList{QStringLiteral("syncError"), QStringLiteral("finished(false)")}));
            QVERIFY2(h.errors.first().startsWith(QStringLiteral("Only ")) && h.errors.first().endsWith(QStringLiteral(" to start")),
                qPrintable(h.errors.first()));
            QVERIFY(h.errors.first().contains(Utility::octetsToString(criticalFreeSpaceLimit())));
        } else {
            QCOMPARE(h.events.last(), QStringLiteral("finished(true)"));
        }
    }

    // Options made without a virtual-files object: uploads and moves both ways keep plain files.
    void plainFilesWithoutVirtualFilesObject()
    {
        EngineHarness h;
        QVERIFY(h.init());
        // One time for both local files, 60 seconds in the past, so that neither looks freshly
        // written when the run examines it.
        const qint64 aMinuteAgo = Utility::qDateTimeToTime_t(QDateTime::currentDateTimeUtc()) - 60;
        VX_WRITE_FILE(h.local + QStringLiteral("up.txt"), "up");
        VX_WRITE_FILE(h.local + QStringLiteral("moves-here.txt"), "local move");
        VX_WRITE_FILE(h.remote + QStringLiteral("/moves-there.txt"), "remote move");
        QVERIFY(FileSystem::setModTime(h.local + QStringLiteral("up.txt"), aMinuteAgo));
        QVERIFY(FileSystem::setModTime(h.local + QStringLiteral("moves-here.txt"), aMinuteAgo));
        QVERIFY(h.run());
        QCOMPARE(h.events.last(), QStringLiteral("finished(true)"));
        QCOMPARE(VXS::Test::readFile(h.remote + QStringLiteral("/up.txt")), QByteArray("up"));
        QCOMPARE(VXS::Test::readFile(h.local + QStringLiteral("moves-there.txt")), QByteArray("remote move"));

        // One rename on each side before a single run, so both directions are handled together.
        // The two contents differ, which would expose a mix-up between them.
        QVERIFY(QFile::rename(h.local + QStringLiteral("moves-here.txt"), h.local + QStringLiteral("moved-here.txt")));
        QVERIFY(QFile::rename(h.remote + QStringLiteral("/moves-there.txt"), h.remote + QStringLiteral("/moved-there.txt")));
        QVERIFY(h.run());
        QCOMPARE(h.events.last(), QStringLiteral("finished(true)"));
        QCOMPARE(VXS::Test::readFile(h.remote + QStringLiteral("/moved-here.txt")), QByteArray("local move"));
        QCOMPARE(VXS::Test::readFile(h.local + QStringLiteral("moved-there.txt")), QByteArray("remote move"));
        // run() cleared the list at its start, so these are the items of the second run alone.
        for (const auto &item : h.completed) {
            QVERIFY2(item->_status == SyncFileItem::Success, qPrintable(item->_file + QLatin1Char(' ') + item->_errorString.value()));
        }
    }

    void secondStartWhileRunning()
    {
        EngineHarness h;
        QVERIFY(h.init());
        // The delay keeps the first run waiting for the server, so the second startSync()
        // certainly meets a run in progress.
        h.server->setReplyDelay(300);
        QSignalSpy finished(h.engine.get(), &SyncEngine::finished);
        h.engine->startSync();
        QVERIFY(h.engine->isSyncRunning());
        // The second call must be ignored silently: no error, no status and no finished may be
        // added before it returns.
        const auto eventsBefore = h.events;
        h.engine->startSync();
        QCOMPARE(h.events, eventsBefore);
        QVERIFY(finished.wait(waitMs));
        // Leaves the event loop running a little longer, so that a second finished from the
        // ignored call would still be counted.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.first().first().toBool());
    }

    void blacklist_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("category");
        QTest::addColumn<bool>("skipped");
        // Compared only when skipped is true. The 0 in the rows that are retried is a filler and
        // is not checked.
        QTest::addColumn<int>("status");

        const int normal = SyncJournalErrorBlacklistRecord::Normal;
        QTest::newRow("down, same etag") << "down" << "" << normal << true << int(SyncFileItem::BlacklistedError);
        QTest::newRow("down, etag changed") << "down" << "etag" << normal << false << 0;
        QTest::newRow("down, expired") << "down" << "expired" << normal << false << 0;
        QTest::newRow("up, same mtime") << "up" << "" << normal << true << int(SyncFileItem::BlacklistedError);
        QTest::newRow("up, mtime changed") << "up" << "mtime" << normal << false << 0;
        QTest::newRow("up, rename target changed") << "up" << "rename" << normal << false << 0;
        QTest::newRow("up, local soft error") << "up" << "" << int(SyncJournalErrorBlacklistRecord::LocalSoftError) << true
                                              << int(SyncFileItem::SoftError);
        QTest::newRow("up, remote quota") << "up" << "" << int(SyncJournalErrorBlacklistRecord::InsufficientRemoteStorage) << true
                                          << int(SyncFileItem::BlacklistedError);
    }
    void blacklist()
    {
        QFETCH(QString, side);
        QFETCH(QString, change);
        QFETCH(int, category);
        QFETCH(bool, skipped);
        QFETCH(int, status);

        EngineHarness h;
        QVERIFY(h.init());
        const bool down = side == QLatin1String("down");
        // Two files rather than one, so that the quota row can show that two affected uploads lead
        // to a single message.
        QStringList files = {QStringLiteral("a.txt"), QStringLiteral("b.txt")};
        for (const auto &file : files) {
            VX_WRITE_FILE((down ? h.remote + QLatin1Char('/') : h.local) + file, "abc");
            // The server never hands the files out, so every run finds them still to be fetched.
            if (down) {
                h.server->setReply("GET", h.account->davPath() + file, VXS::Test::HttpResponse::make(500, "Server said no"));
            }
        }
        // A first run learns what the server reports.
        QVERIFY(h.run());
        QVERIFY(h.journal->open());
        for (const auto &file : files) {
            auto row = blacklistRow(file, change == QLatin1String("expired") ? -1 : 600);
            row._errorCategory = SyncJournalErrorBlacklistRecord::Category(category);
            if (down) {
                // The ETag that the first run saw means the file has not changed since the
                // failure, so the row holds. "other" makes the server's version look new, which
                // calls for another try.
                row._lastTryEtag = change == QLatin1String("etag") ? QByteArray("other") : h.propagatedItem(file)->_etag;
            } else {
                // The upload counterpart: the file itself is left alone and the recorded time is
                // moved by 5 seconds, so the two no longer agree. A differing rename target has
                // the same effect even with an equal time.
                row._lastTryModtime = FileSystem::getModTime(h.local + file) + (change == QLatin1String("mtime") ? 5 : 0);
                row._renameTarget = change == QLatin1String("rename") ? QStringLiteral("elsewhere.txt") : QString();
            }
            h.journal->setErrorBlacklistEntry(row);
        }

        QVERIFY(h.run());
        for (const auto &file : files) {
            const auto item = h.propagatedItem(file);
            QVERIFY(item);
            // Required of retried items too: the row was found and taken into account, and the
            // instruction then tells whether it held the item back.
            QVERIFY(item->_hasBlacklistEntry);
            QCOMPARE(item->instruction() == CSYNC_INSTRUCTION_IGNORE, skipped);
            // A skipped path keeps its row; a retried one leaves it to its transfer's outcome.
            if (skipped) {
                QVERIFY(h.journal->errorBlacklistEntry(file).isValid());
            }
        }
        if (skipped) {
            // Skipped items are still reported as completed, one for each file, carrying the
            // status and the text of the earlier failure.
            QCOMPARE(h.completed.size(), 2);
            const auto item = h.completed.first();
            QCOMPARE(int(item->_status), status);
            if (status == SyncFileItem::SoftError) {
                QCOMPARE(item->_errorString, QStringLiteral("Server said no"));
            } else {
                // Only the beginning can be compared, because the remaining waiting time follows
                // it. A local soft error keeps the stored text without this addition.
                QVERIFY2(item->_errorString.value().startsWith(QStringLiteral("Server said no (skipped due to earlier error, trying again in ")),
                    qPrintable(item->_errorString));
            }
        }
        const QString quota = QStringLiteral("There is insufficient space available on the server for some uploads.");
        // Counted over the whole run: 1 although both uploads were held back for quota, and 0 for
        // the other categories.
        QCOMPARE(h.errors.count(quota), category == SyncJournalErrorBlacklistRecord::InsufficientRemoteStorage ? 1 : 0);
    }

    // gone.txt exists on neither side. Its row has 600 seconds left, so it must disappear because
    // the path is gone, not because its time is up.
    void staleBlacklistRowIsDropped()
    {
        EngineHarness h;
        QVERIFY(h.init());
        QVERIFY(h.journal->open());
        h.journal->setErrorBlacklistEntry(blacklistRow(QStringLiteral("gone.txt"), 600));
        QVERIFY(h.run());
        QVERIFY(!h.journal->errorBlacklistEntry(QStringLiteral("gone.txt")).isValid());
    }

    void dataFingerprint_data()
    {
        QTest::addColumn<QByteArray>("journalFingerprint");
        QTest::addColumn<QByteArray>("serverFingerprint");
        // True when the journal holds a fingerprint and the server's differs from it, including
        // when the server has none. With nothing in the journal there is nothing to compare, so
        // the last row counts as an ordinary run.
        QTest::addColumn<bool>("restored");
        QTest::newRow("A to B") << QByteArray("A") << QByteArray("B") << true;
        QTest::newRow("A to none") << QByteArray("A") << QByteArray() << true;
        QTest::newRow("same") << QByteArray("A") << QByteArray("A") << false;
        QTest::newRow("empty") << QByteArray() << QByteArray("B") << false;
    }
    void dataFingerprint()
    {
        QFETCH(QByteArray, journalFingerprint);
        QFETCH(QByteArray, serverFingerprint);
        QFETCH(bool, restored);
        EngineHarness h;
        QVERIFY(h.init());
        h.server->setDataFingerprint(serverFingerprint);
        VX_WRITE_FILE(h.local + QStringLiteral("kept.txt"), "abc");
        VX_WRITE_FILE(h.local + QStringLiteral("changed.txt"), "abc");
        VX_WRITE_FILE(h.remote + QStringLiteral("/changed.txt"), "server");
        QVERIFY(h.journal->open());
        // Both rows claim an earlier successful sync. Without them, kept.txt would be a plain new
        // upload in all cases and the fingerprint would make no difference.
        h.recordFile(QStringLiteral("kept.txt"), "e1");
        h.recordFile(QStringLiteral("changed.txt"), "e1");
        h.journal->setDataFingerprint(journalFingerprint);

        // kept.txt is in the journal but no longer on the server; changed.txt changed there only.
        QVERIFY(h.run());
        const auto kept = h.propagatedItem(QStringLiteral("kept.txt"));
        const auto changed = h.propagatedItem(QStringLiteral("changed.txt"));
        QVERIFY(kept && changed);
        if (restored) {
            // The same starting point leads to opposite results. After a restore, a file missing
            // from the server is uploaded again and a differing one becomes a conflict, so local
            // data survives. Otherwise the absence is a deletion to repeat locally, and the
            // server's change is simply downloaded.
            QCOMPARE(kept->instruction(), CSYNC_INSTRUCTION_NEW);
            QCOMPARE(kept->_direction, SyncFileItem::Up);
            QCOMPARE(changed->instruction(), CSYNC_INSTRUCTION_CONFLICT);
            QVERIFY(QFileInfo::exists(h.local + QStringLiteral("kept.txt")));
        } else {
            QCOMPARE(kept->instruction(), CSYNC_INSTRUCTION_REMOVE);
            QCOMPARE(kept->_direction, SyncFileItem::Down);
            QCOMPARE(changed->instruction(), CSYNC_INSTRUCTION_SYNC);
        }
        // A successful run stores the fingerprint the discovery read (its own marker for an empty one).
        if (h.events.last() == QStringLiteral("finished(true)") && !serverFingerprint.isEmpty()) {
            QCOMPARE(QString::fromUtf8(h.journal->dataFingerprint()), QString::fromUtf8(serverFingerprint));
        }
    }

    void fileFilterKeepsAncestorsAndFreesDropped()
    {
        SyncOptions options(nullptr);
        // The pattern is anchored to the whole relative path, so it matches docs/a.txt and not
        // docs itself. The directory has to be kept nevertheless, as the file's parent.
        options.setPathPattern(QStringLiteral("^docs/a\\.txt$"));
        EngineHarness h;
        QVERIFY(h.init(options));
        QDir().mkpath(h.remote + QStringLiteral("/docs"));
        for (const auto *name : {"/docs/a.txt", "/docs/b.txt", "/other.txt"}) {
            VX_WRITE_FILE(h.remote + QString::fromLatin1(name), "abc");
        }
        QVERIFY(h.journal->open());
        // Simulates an interrupted download of a file that the filter will drop: a resume entry in
        // the journal and, below, the partial file it names. Both must be gone after the run.
        SyncJournalDb::DownloadInfo resume;
        resume._tmpfile = QStringLiteral("docs/.b.txt.~partial");
        resume._etag = "e0";
        resume._valid = true;
        h.journal->setDownloadInfo(QStringLiteral("docs/b.txt"), resume);
        VX_WRITE_FILE(h.local + QStringLiteral("docs/.b.txt.~partial"), "ab");

        QVERIFY(h.run());
        QStringList files;
        for (const auto &item : std::as_const(h.propagated)) {
            files.append(item->_file);
        }
        // The order matters as well: the directory comes before the file inside it.
        QCOMPARE(files, (QStringList{QStringLiteral("docs"), QStringLiteral("docs/a.txt")}));
        QVERIFY(!h.journal->getDownloadInfo(QStringLiteral("docs/b.txt"))._valid);
        QVERIFY(!QFileInfo::exists(h.local + QStringLiteral("docs/.b.txt.~partial")));
    }

    void abortDuringDiscovery()
    {
        EngineHarness h;
        QVERIFY(h.init());
        VX_WRITE_FILE(h.remote + QStringLiteral("/late.txt"), "abc");
        // Holds the listing back long enough for the abort to arrive while discovery is still
        // waiting for it.
        h.server->setReplyDelay(300);
        QSignalSpy finished(h.engine.get(), &SyncEngine::finished);
        QSignalSpy discovered(h.engine.get(), &SyncEngine::aboutToPropagate);
        h.engine->startSync();
        h.engine->abort(QStringLiteral("a test"));
        // No event loop has run since the abort, so finished must have been emitted from within
        // abort() itself.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(h.errors, QStringList{QStringLiteral("Aborted due to a test")});
        // Aborting when no run is in progress must add neither an error nor another finished.
        h.engine->abort(QStringLiteral("again"));
        QCOMPARE(h.errors.size(), 1);

        // The delayed listing still arrives: nothing of it is reported.
        QTRY_COMPARE_WITH_TIMEOUT(h.server->waitingReplies(), 0, waitMs);
        // An empty queue on the server does not mean that the client has handled the last reply,
        // so the event loop gets a little more time.
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(discovered.size(), 0);
        QVERIFY(!finished.first().first().toBool());
    }

    // Abort from the engine's itemCompleted, inside the propagator's own emission.
    void abortDuringPropagation()
    {
        EngineHarness h;
        QVERIFY(h.init());
        // Several directories, so that work is left over when the first completed item triggers
        // the abort.
        for (int i = 0; i < 5; ++i) {
            QDir().mkpath(h.remote + QStringLiteral("/dir%1").arg(i));
        }
        QSignalSpy finished(h.engine.get(), &SyncEngine::finished);
        int completedCount = 0;
        const auto aborting = connect(h.engine.get(), &SyncEngine::itemCompleted, h.engine.get(), [&] {
            ++completedCount;
            h.engine->abort(QStringLiteral("a test"));
        });
        h.engine->startSync();
        QVERIFY(finished.wait(waitMs));
        // The lambda would otherwise abort the next run too.
        disconnect(aborting);
        QTest::qWait(300);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!finished.first().first().toBool());
        // Once the first item has led to the abort, none of the remaining directories may be
        // reported as completed.
        QCOMPARE(completedCount, 1);
        QCOMPARE(h.errors, QStringList{QStringLiteral("Aborted due to a test")});

        // The engine runs again normally after the abort.
        QVERIFY(h.run());
        QVERIFY2(h.events.last() == QStringLiteral("finished(true)"), qPrintable(h.events.join(QLatin1Char(' ')) + h.errors.join(QLatin1Char(' '))));
        // Exactly one, so the aborted run has left no late finished behind to be mixed into this
        // one.
        QCOMPARE(h.events.count(QStringLiteral("finished(true)")), 1);
    }

    void destructionMidRun_data()
    {
        QTest::addColumn<bool>("duringPropagation");
        QTest::newRow("discovery") << false;
        QTest::newRow("propagation") << true;
    }
    void destructionMidRun()
    {
        QFETCH(bool, duringPropagation);
        EngineHarness h;
        QVERIFY(h.init());
        for (int i = 0; i < 5; ++i) {
            QDir().mkpath(h.remote + QStringLiteral("/dir%1").arg(i));
            // Gives the run work in both directions: directories to create locally and files that
            // exist only on this side.
            VX_WRITE_FILE(h.local + QStringLiteral("local%1.txt").arg(i), "abc");
        }
        QSignalSpy finished(h.engine.get(), &SyncEngine::finished);
        if (duringPropagation) {
            connect(h.engine.get(), &SyncEngine::started, h.engine.get(), [&] {
                // Queued on the application object, so the engine is deleted from the event loop
                // and not in the middle of emitting its own started signal.
                QMetaObject::invokeMethod(qApp, [&] { h.engine.reset(); }, Qt::QueuedConnection);
            });
            h.engine->startSync();
            QTRY_VERIFY_WITH_TIMEOUT(!h.engine, waitMs);
        } else {
            h.server->setReplyDelay(200);
            h.engine->startSync();
            // Local listings are on their way back while the engine goes.
            QTest::qWait(20);
            h.engine.reset();
        }
        // Destruction has to end the run for its listeners: finished(false) once. Unlike abort(),
        // it reports no error text. The spy keeps what it recorded after the engine is gone.
        QCOMPARE(finished.size(), 1);
        QVERIFY(!finished.first().first().toBool());
        QVERIFY(h.errors.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(h.server->waitingReplies(), 0, waitMs);
        // Replies that arrive now belong to an engine that no longer exists. Running the event
        // loop a little longer gives them the chance to be delivered before the harness goes.
        QTest::qWait(200);
    }
};

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// here, after the class definition.
VX_TEST_MAIN(TestSyncEngine)
#include "testsyncengine.moc"
