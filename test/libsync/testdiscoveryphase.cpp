// The discovery phase: rename and deletion bookkeeping, the selective-sync
// test, the order of top jobs and the listing limit; and the engine's choice of
// the local directories a run lists.

#include "libsync/account.h"
#include "libsync/discovery.h"
#include "libsync/discoveryphase.h"
#include "libsync/syncengine.h"

#include "common/syncjournaldb.h"
#include "common/utility.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace VXS;

namespace {

// This is only a well-formed WebDAV root. The phases and engines built on it get a null account,
// so the tests here have to arrange their state so that no server listing is needed.
const QUrl baseUrl(QStringLiteral("https://cloud.example.org/remote.php/dav/files/alice/"));

// The default etag matters: findAndCancelDeletedJob hands back the etag of the cancelled item, and
// the tests that don't pass one compare the result with "e1".
SyncFileItemPtr makeItem(SyncInstruction instruction, ItemType type = ItemTypeFile, const QString &etag = QStringLiteral("e1"))
{
    auto item = SyncFileItemPtr::create();
    item->setInstruction(instruction);
    item->_type = type;
    item->_etag = etag.toUtf8();
    return item;
}

// Duplicates collapse and the paths end up ordered by code unit, where ' ' (0x20) and '.' (0x2E)
// come before '/' (0x2F). Several rows of shouldDiscoverLocally_data depend on that order.
std::set<QString> pathSet(const QStringList &paths)
{
    return {paths.cbegin(), paths.cend()};
}

} // namespace

// Each test builds its own phase or engine, writes the state under test straight into its members,
// calls one method and looks at the result, the emitted signals or the captured log. No server
// takes part. What the phase tests share is the journal: makePhase replaces it on each call, while
// the file behind it stays in the same temporary directory.
class TestDiscoveryPhase : public QObject
{
    Q_OBJECT

    QTemporaryDir _journalDir;
    // The phase gets only a raw pointer to this journal, so the fixture has to keep it alive as
    // long as the phase is used. A second makePhase call destroys the journal of the first phase,
    // so a test may work with only one phase at a time.
    std::unique_ptr<SyncJournalDb> _journal;

    /** A phase with an empty journal: jobs that run find no rows. */
    std::unique_ptr<DiscoveryPhase> makePhase(int parallel = 6)
    {
        SyncOptions options(nullptr);
        options._parallelNetworkJobs = parallel;
        auto phase = std::make_unique<DiscoveryPhase>(nullptr, options, baseUrl);
        _journal = std::make_unique<SyncJournalDb>(_journalDir.filePath(QStringLiteral(".sync_journal.db")));
        phase->_statedb = _journal.get();
        return phase;
    }

    /** A job of a deleted directory, parked on the phase as the finalisation would park it. */
    ProcessDirectoryJob *parkDeletedDirectory(DiscoveryPhase *phase, ProcessDirectoryJob *root, const QString &path)
    {
        // All four entries are the same path, so the parked job describes a directory that has not
        // been renamed, whichever entry is read.
        ProcessDirectoryJob::PathTuple tuple{path, path, path, path};
        // The etag contains the path, so a test can tell from the returned etag which of several
        // parked directories was cancelled: "a/x" gives "etag-a/x".
        auto item = makeItem(CSYNC_INSTRUCTION_REMOVE, ItemTypeDirectory, QStringLiteral("etag-") + path);
        item->_file = path;
        auto *job = new ProcessDirectoryJob(tuple, item, ProcessDirectoryJob::ParentDontExist, ProcessDirectoryJob::ParentDontExist, root);
        // The phase becomes the QObject owner. The parked job therefore outlives the root job it
        // was created from, which matters because parked directories run after the main tree is
        // done.
        job->setParent(phase);
        phase->_queuedDeletedDirectories.insert(path, job);
        return job;
    }

private Q_SLOTS:
    // The rows share the rename maps set up in adjustRenamedPath: locally A is now X and A/B is
    // now Y, remotely A/B is now R. The direction travels as an int and is cast back in the test.
    void adjustRenamedPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nearest ancestor wins") << "A/B/c" << int(SyncFileItem::Up) << "Y/c";
        QTest::newRow("outer rename") << "A/d" << int(SyncFileItem::Up) << "X/d";
        // Only ancestors are looked up. A/B has its own entry (Y), yet the result is X/B, because
        // the search begins at the parent A.
        QTest::newRow("the path itself is never looked up") << "A/B" << int(SyncFileItem::Up) << "X/B";
        QTest::newRow("renamed directory itself") << "A" << int(SyncFileItem::Up) << "A";
        QTest::newRow("not renamed") << "Q/A/c" << int(SyncFileItem::Up) << "Q/A/c";
        QTest::newRow("prefix without separator") << "AB/c" << int(SyncFileItem::Up) << "AB/c";
        QTest::newRow("leading slash is no separator") << "/A" << int(SyncFileItem::Up) << "/A";
        // The remote map knows only A/B, so the result R/c can't come from the local map, which
        // would give Y/c.
        QTest::newRow("down uses remote renames") << "A/B/c" << int(SyncFileItem::Down) << "R/c";
        QTest::newRow("none uses local renames") << "A/d" << int(SyncFileItem::None) << "X/d";
    }

    void adjustRenamedPath()
    {
        QFETCH(QString, path);
        QFETCH(int, direction);
        QFETCH(QString, expected);
        auto phase = makePhase();
        // A/B is in both maps with different targets, so using the wrong map for a direction
        // changes the result and does not go unnoticed.
        phase->_renamedItemsLocal = {{QStringLiteral("A"), QStringLiteral("X")}, {QStringLiteral("A/B"), QStringLiteral("Y")}};
        phase->_renamedItemsRemote = {{QStringLiteral("A/B"), QStringLiteral("R")}};
        QCOMPARE(phase->adjustRenamedPath(path, static_cast<SyncFileItem::Direction>(direction)), expected);
        // isRenamed asks for exactly this path. A/B/c lies inside a renamed directory and
        // adjustRenamedPath would change it, but it has no entry of its own.
        QCOMPARE(phase->isRenamed(QStringLiteral("A/B")), true);
        QCOMPARE(phase->isRenamed(QStringLiteral("A/B/c")), false);
    }

    void selectiveSyncBlackList_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        // Entries end in a slash. That is what separates "a/b/c", which is below the entry, from
        // the sibling "a/bc", while "a/b" itself still has to count as listed.
        const QStringList ab{QStringLiteral("a/b/")};
        QTest::newRow("listed") << ab << "a/b" << true;
        QTest::newRow("below") << ab << "a/b/c" << true;
        QTest::newRow("sibling sharing letters") << ab << "a/bc" << false;
        QTest::newRow("ancestor") << ab << "a" << false;
        QTest::newRow("sorted after") << ab << "z" << false;
        QTest::newRow("empty list") << QStringList() << "a/b" << false;
        // A lone "/" excludes every path. As soon as the list has a second entry, as in the next
        // row, "/" no longer matches everything and "a" is not excluded.
        QTest::newRow("root entry alone") << QStringList{QStringLiteral("/")} << "anything/at/all" << true;
        QTest::newRow("root among others") << QStringList{QStringLiteral("/"), QStringLiteral("x/")} << "a" << false;
        QTest::newRow("case differs") << ab << "A/b" << false;
        QTest::newRow("several") << QStringList{QStringLiteral("a/"), QStringLiteral("m/n/"), QStringLiteral("z/")} << "m/n/o" << true;
        // "m/o" sorts after "m/n/" and before "z/", so the entry just before it in the order is
        // not a prefix. Finding a neighbour is not enough; the prefix has to be compared as well.
        QTest::newRow("between entries") << QStringList{QStringLiteral("a/"), QStringLiteral("m/n/"), QStringLiteral("z/")} << "m/o" << false;
    }

    void selectiveSyncBlackList()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, path);
        QFETCH(bool, expected);
        auto phase = makePhase();
        phase->setSelectiveSyncBlackList(list);
        QCOMPARE(phase->isInSelectiveSyncBlackList(path), expected);
    }

    // These are the combinations for which cancelling a deletion counts as consistent. In each of
    // them the entry is found and no fatal error is raised; they differ in the instruction the
    // item is left with.
    void findAndCancelDeletedJob_data()
    {
        QTest::addColumn<int>("instruction");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("restoration");
        QTest::addColumn<bool>("blacklisted");
        QTest::addColumn<int>("expected");
        QTest::newRow("removal is taken back") << int(CSYNC_INSTRUCTION_REMOVE) << int(ItemTypeFile) << false << false << int(CSYNC_INSTRUCTION_NONE);
        QTest::newRow("restored placeholder") << int(CSYNC_INSTRUCTION_NEW) << int(ItemTypeVirtualFile) << false << false << int(CSYNC_INSTRUCTION_NONE);
        QTest::newRow("restoration") << int(CSYNC_INSTRUCTION_NEW) << int(ItemTypeFile) << true << false << int(CSYNC_INSTRUCTION_NONE);
        QTest::newRow("blacklisted ignore") << int(CSYNC_INSTRUCTION_IGNORE) << int(ItemTypeFile) << false << true << int(CSYNC_INSTRUCTION_NONE);
        // The deletion is taken back here too, but the instruction is left alone, whereas the
        // blacklisted file in the row above goes from IGNORE to NONE.
        QTest::newRow("virtual file keeps IGNORE") << int(CSYNC_INSTRUCTION_IGNORE) << int(ItemTypeVirtualFile) << false << false
                                                   << int(CSYNC_INSTRUCTION_IGNORE);
    }

    void findAndCancelDeletedJob()
    {
        QFETCH(int, instruction);
        QFETCH(int, type);
        QFETCH(bool, restoration);
        QFETCH(bool, blacklisted);
        QFETCH(int, expected);
        auto phase = makePhase();
        QSignalSpy fatal(phase.get(), &DiscoveryPhase::fatalError);
        auto item = makeItem(static_cast<SyncInstruction>(instruction), static_cast<ItemType>(type));
        item->_isRestoration = restoration;
        item->_hasBlacklistEntry = blacklisted;
        phase->_deletedItem.insert(QStringLiteral("a/f.txt"), item);

        // The first call returns true with the item's etag and takes the entry out of the
        // bookkeeping. The same call two lines below therefore finds nothing and returns false
        // with an empty etag.
        QCOMPARE(phase->findAndCancelDeletedJob(QStringLiteral("a/f.txt")), std::make_pair(true, QByteArray("e1")));
        QCOMPARE(int(item->instruction()), expected);
        QCOMPARE(phase->findAndCancelDeletedJob(QStringLiteral("a/f.txt")), std::make_pair(false, QByteArray()));
        QCOMPARE(fatal.size(), 0);
    }

    // A SYNC instruction does not belong to a deleted item. The call then emits fatalError once
    // and leaves the instruction as it was, but still returns the etag, so the process goes on and
    // only the run ends.
    void inconsistentCancelledDeletionAbortsTheRunOnly()
    {
        auto phase = makePhase();
        QSignalSpy fatal(phase.get(), &DiscoveryPhase::fatalError);
        VXS::Test::LogCapture log;
        auto item = makeItem(CSYNC_INSTRUCTION_SYNC);
        item->_remotePerm = RemotePermissions::fromServerString(QStringLiteral("WD"));
        phase->_deletedItem.insert(QStringLiteral("f.txt"), item);

        QCOMPARE(phase->findAndCancelDeletedJob(QStringLiteral("f.txt")), std::make_pair(true, QByteArray("e1")));
        QCOMPARE(fatal.size(), 1);
        QCOMPARE(item->instruction(), CSYNC_INSTRUCTION_SYNC);
        // The warning has to carry the failed condition and the state of the item, since that is
        // what is left for a diagnosis. The permissions "WD" were set above so that there is a
        // value to find in the log.
        for (const char *line : {"VX_ENFORCE(FAILING)", "instruction == CSYNC_INSTRUCTION_REMOVE", "instruction CSYNC_INSTRUCTION_SYNC",
                 "item->_type ItemTypeFile", "item->_remotePerm \"WD\""}) {
            QVERIFY2(log.contains(QtWarningMsg, QString::fromLatin1(line)), line);
        }
    }

    void parkedDirectoriesRunInPathOrderUnlessCancelled()
    {
        auto phase = makePhase();
        // A top job whose sides need no listing: the phase has no account to list the server with.
        auto *owner = new ProcessDirectoryJob(phase.get(), PinStateEnums::PinState::AlwaysLocal, phase.get());
        // The root job has an empty path and item and takes its context from owner. Both sides are
        // passed as ParentNotChanged, so neither of them has to be listed.
        auto *root = new ProcessDirectoryJob({}, {}, ProcessDirectoryJob::ParentNotChanged, ProcessDirectoryJob::ParentNotChanged, owner);
        root->setParent(phase.get());
        parkDeletedDirectory(phase.get(), root, QStringLiteral("b"));
        parkDeletedDirectory(phase.get(), root, QStringLiteral("c"));
        // A QPointer turns null when its object is destroyed. That lets the check after the
        // cancellation prove that the job is deleted at once, not merely dropped from the queue.
        QPointer<ProcessDirectoryJob> cancelled = parkDeletedDirectory(phase.get(), root, QStringLiteral("a/x"));
        parkDeletedDirectory(phase.get(), root, QStringLiteral("a"));

        // A rename found elsewhere claims a/x before the main tree is done: it never runs.
        QCOMPARE(phase->findAndCancelDeletedJob(QStringLiteral("a/x")), std::make_pair(true, QByteArray("etag-a/x")));
        QVERIFY(!cancelled);

        QStringList order;
        // The connection has to exist before startJob, or items reported early would be missing
        // from the order.
        connect(phase.get(), &DiscoveryPhase::itemDiscovered, this, [&order](const SyncFileItemPtr &item) { order.append(item->_file); });
        QSignalSpy finished(phase.get(), &DiscoveryPhase::finished);
        phase->startJob(root);
        // The jobs finish through the event loop, which QTRY_COMPARE keeps running until the
        // signal arrives or the time is up.
        QTRY_COMPARE(finished.size(), 1);
        // The directories were parked as b, c, a/x, a. They are reported as a, b, c, so path order
        // decides and not the order of parking, and the cancelled a/x is absent.
        QCOMPARE(order, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QVERIFY(!phase->_currentRootJob);
    }

    // The expected number is the limit, raised to at least 1, minus the active jobs: 0 and -3 both
    // give 1 - 0 = 1, then 3 - 1 = 2 and 2 - 2 = 0. Without the lower bound a limit of zero would
    // stall discovery for good.
    void listingLimit_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("expectedStarted");
        QTest::newRow("zero still starts one") << 0 << 0 << 1;
        QTest::newRow("negative still starts one") << -3 << 0 << 1;
        QTest::newRow("free slots") << 3 << 1 << 2;
        QTest::newRow("no free slot") << 2 << 2 << 0;
    }

    void listingLimit()
    {
        QFETCH(int, parallel);
        QFETCH(int, active);
        QFETCH(int, expectedStarted);
        auto phase = makePhase(parallel);
        auto *root = new ProcessDirectoryJob(phase.get(), PinStateEnums::PinState::AlwaysLocal, phase.get());
        // Three jobs are waiting, more than any row expects to start, so the limit and not the
        // supply of jobs decides the count.
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            ProcessDirectoryJob::PathTuple tuple{name, name, name, name};
            root->addSubJob(new ProcessDirectoryJob(tuple, makeItem(CSYNC_INSTRUCTION_NONE, ItemTypeDirectory),
                ProcessDirectoryJob::ParentNotChanged, ProcessDirectoryJob::ParentNotChanged, root));
        }
        phase->_currentRootJob = root;
        // The counter is set by hand to stand for listings already under way; none are really
        // running.
        phase->_currentlyActiveJobs = active;
        VXS::Test::LogCapture log;
        phase->scheduleMoreJobs();
        QCOMPARE(log.count(QStringLiteral("STARTING")), expectedStarted);
    }

    void isSpace()
    {
        auto account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), QUrl(QStringLiteral("https://cloud.example.org")));
        SyncOptions options(nullptr);
        DiscoveryPhase own(account.get(), options, account->davUrl());
        // A folder below the account's own WebDAV root still belongs to that root. Comparing for
        // equality alone would take it for a space.
        DiscoveryPhase below(account.get(), options, Utility::concatUrlPath(account->davUrl(), QStringLiteral("Photos/")));
        DiscoveryPhase space(account.get(), options, QUrl(QStringLiteral("https://cloud.example.org/dav/spaces/1234$5678")));
        QVERIFY(!own.isSpace());
        QVERIFY(!below.isSpace());
        QVERIFY(space.isSpace());
        // The phase is still there when its account goes away. isSpace has to notice that and
        // answer false instead of using the destroyed account.
        account.reset();
        QVERIFY(!space.isSpace());
    }

    void shouldDiscoverLocally_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        const int db = int(LocalDiscoveryStyle::ReadDatabaseAndFilesystem);
        const QStringList ax{QStringLiteral("A/X")};
        QTest::newRow("filesystem: anything") << int(LocalDiscoveryStyle::ReadFilesystem) << QStringList() << "B/c" << true;
        // With the database style an empty set means that nothing is read from disk, not even the
        // root.
        QTest::newRow("empty set: root") << db << QStringList() << "" << false;
        QTest::newRow("empty set: path") << db << QStringList() << "A" << false;
        QTest::newRow("root") << db << ax << "" << true;
        QTest::newRow("ancestor") << db << ax << "A" << true;
        QTest::newRow("itself") << db << ax << "A/X" << true;
        QTest::newRow("descendant") << db << ax << "A/X/Y" << true;
        QTest::newRow("sibling sharing letters") << db << ax << "A/XY" << false;
        // '.' and ' ' sort below '/', so these two siblings count as covered by A/X. 'Y' in "A/XY"
        // sorts above '/', so that one does not.
        QTest::newRow("code unit below slash: period") << db << ax << "A/X.txt" << true;
        QTest::newRow("code unit below slash: space") << db << ax << "A/X Y" << true;
        QTest::newRow("other directory") << db << ax << "B" << false;
        QTest::newRow("ancestor by prefix only") << db << ax << "A/" << false;
        QTest::newRow("trailing slash entry: below") << db << QStringList{QStringLiteral("A/X/")} << "A/X/Y" << true;
        QTest::newRow("trailing slash entry: itself") << db << QStringList{QStringLiteral("A/X/")} << "A/X" << true;
        // The set is ordered "A.txt", "AB". Both begin with "A", but neither continues with "A/",
        // so neither makes A an ancestor that has to be listed.
        QTest::newRow("prefix of a later entry only") << db << QStringList{QStringLiteral("AB"), QStringLiteral("A.txt")} << "A" << false;
    }

    void shouldDiscoverLocally()
    {
        QFETCH(int, style);
        QFETCH(QStringList, paths);
        QFETCH(QString, path);
        QFETCH(bool, expected);
        // With a null journal the paths handed over are the whole input;
        // pendingUploadIsListedAgain covers what a journal adds to them.
        SyncEngine engine(nullptr, baseUrl, QStringLiteral("/tmp/folder/"), QString(), nullptr);
        QCOMPARE(engine.lastLocalDiscoveryStyle(), LocalDiscoveryStyle::ReadFilesystem);
        engine.setLocalDiscoveryOptions(static_cast<LocalDiscoveryStyle>(style), pathSet(paths));
        QCOMPARE(engine.shouldDiscoverLocally(path), expected);
    }

    void coveredPathsAreDropped()
    {
        SyncEngine engine(nullptr, baseUrl, QStringLiteral("/tmp/folder/"), QString(), nullptr);
        // In set order the paths are A, A.txt, A/B, AB. A.txt stands between A and the A/B that A
        // covers, so dropping covered paths has to cope with entries in between.
        engine.setLocalDiscoveryOptions(LocalDiscoveryStyle::ReadDatabaseAndFilesystem,
            pathSet({QStringLiteral("A"), QStringLiteral("A/B"), QStringLiteral("A.txt"), QStringLiteral("AB")}));
        // What is left decides: with A/B dropped, A/C is still inside A, and AB stays its own entry.
        QVERIFY(engine.shouldDiscoverLocally(QStringLiteral("A/C")));
        QVERIFY(engine.shouldDiscoverLocally(QStringLiteral("AB")));
        QVERIFY(!engine.shouldDiscoverLocally(QStringLiteral("ABC")));
        QVERIFY(!engine.shouldDiscoverLocally(QStringLiteral("B")));
    }

    void pendingUploadIsListedAgain()
    {
        QTemporaryDir dir;
        SyncJournalDb journal(dir.filePath(QStringLiteral(".sync_journal.db")));
        SyncJournalDb::UploadInfo upload;
        upload._valid = true;
        upload._size = 10;
        upload._modtime = 1000;
        upload._transferid = 7;
        // The row stands for an upload that an earlier run did not finish. Its file need not have
        // changed since, so no caller would name it for local discovery.
        journal.setUploadInfo(QStringLiteral("docs/report.odt"), upload);
        QCOMPARE(journal.getUploadInfos().size(), size_t(1));

        SyncEngine engine(nullptr, baseUrl, dir.path() + QLatin1Char('/'), QString(), &journal);
        engine.setLocalDiscoveryOptions(LocalDiscoveryStyle::ReadDatabaseAndFilesystem, {});
        // The empty set alone would list nothing. The journal row adds its own path and with it
        // the ancestors, the root included, because discovery reaches the file only through them.
        // Siblings such as docs/other.odt stay out.
        for (const QString &path : {QString(), QStringLiteral("docs"), QStringLiteral("docs/report.odt")}) {
            QVERIFY2(engine.shouldDiscoverLocally(path), qPrintable(path));
        }
        QVERIFY(!engine.shouldDiscoverLocally(QStringLiteral("other")));
        QVERIFY(!engine.shouldDiscoverLocally(QStringLiteral("docs/other.odt")));
    }
};

VX_TEST_MAIN(TestDiscoveryPhase)
#include "testdiscoveryphase.moc"
