// The propagator's job tree, its scheduling under the limits, abort, the
// completion of items and the error blacklist. A real journal; the item jobs are
// small scripted jobs made through the propagator's job factory.

#include "libsync/propagatorjobs.h"
#include "libsync/tessarynpropagator.h"

#include "common/syncjournaldb.h"

#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace VXS;

namespace {

/** What a scripted job does when it runs. */
struct Script
{
    // The outcome handed to done(). The item may end with another one, because the propagator
    // still applies its own rules: a repeated NormalError, for example, is reported as
    // BlacklistedError.
    SyncFileItem::Status status = SyncFileItem::Success;
    /** Occupies a transfer slot while it runs. */
    bool transfer = false;
    // Answers isLikelyFinishedQuickly(). It matters together with transfer, since quick jobs among
    // the active transfers let more jobs in.
    bool quick = false;
    // Makes the job answer WaitForFinished, so that nothing after it starts until it has ended.
    bool waitForFinished = false;
    /** Runs until the test ends it. */
    bool manual = false;
    /** Reports the end of an asynchronous abort (with a NormalError of its item). */
    bool reportsAbort = true;
    // Put on the item before the job ends. It decides how a failure is kept: a SoftError with 503
    // goes down as a normal error, with 0 as a local one.
    quint16 httpErrorCode = 0;
    QString errorString;
};

class Harness;

// Stands in for the real item jobs, with a Script instead of network or disk work. start() logs
// and either ends at once or parks the job in Harness::running until the test calls
// Harness::finish(). Either way the job ends through finish(), which gives back its transfer slot
// and calls done(), and from there the propagator's own code takes over.
class ScriptedJob : public PropagateItemJob
{
    Q_OBJECT
public:
    ScriptedJob(TessarynPropagator *propagator, const SyncFileItemPtr &item, const Script &script, Harness *harness)
        : PropagateItemJob(propagator, item)
        , _script(script)
        , _harness(harness)
    {
    }

    JobParallelism parallelism() const override { return _script.waitForFinished ? WaitForFinished : FullParallelism; }
    bool isLikelyFinishedQuickly() const override { return _script.quick; }

    void start() override;
    void abort(AbortType abortType) override;

    /** Ends the job as its script says, or with the given status. */
    void finish(std::optional<SyncFileItem::Status> status = {})
    {
        // The slot is given back before done(), so that anything started as a result sees only the
        // transfers still running. For a job that never took a slot the call changes nothing.
        propagator()->_activeJobList.removeAll(this);
        _item->_httpErrorCode = _script.httpErrorCode;
        // A status passed in wins over the script's; abort() and the tests that end a job late use
        // this.
        done(status.value_or(_script.status), _script.errorString);
    }

private:
    // A copy, so later changes to Harness::scripts do not reach a job that already exists.
    Script _script;
    // Not owned. The harness owns the propagator that runs this job, and the job writes to its
    // event log.
    Harness *_harness;
};

// One run of the propagator with everything it needs: a temporary root, a journal, scripts by
// path, and a log of what happened. Members are destroyed in reverse order, so the spy goes first,
// the propagator before the journal it works on, and the temporary directory last. Tests fill
// scripts, call start(), and then read events, completed and finished.
class Harness
{
public:
    QTemporaryDir dir;
    // Initialised from dir and therefore declared after it. It ends in a slash, so tests append
    // relative paths to it directly.
    QString local = dir.filePath(QStringLiteral("local")) + QLatin1Char('/');
    std::unique_ptr<SyncJournalDb> ownJournal;
    // The journal in use, either ownJournal or one lent by the caller, who must then keep it alive
    // for as long as this harness.
    SyncJournalDb *journal;
    std::unique_ptr<TessarynPropagator> propagator;
    QMap<QString, Script> scripts;
    /** "start x", "abort x sync", "abort x async" and "completed x" in the order they happened. */
    QStringList events;
    QList<SyncFileItemPtr> completed;
    // The manual jobs now running, by item path. The QPointer turns null when a job is deleted, so
    // a stale entry makes finish() fail instead of touching freed memory.
    QMap<QString, QPointer<ScriptedJob>> running;
    // The highest number of transfer slots taken at one time, noted by ScriptedJob::start() just
    // after it takes one.
    int mostActive = 0;
    std::unique_ptr<QSignalSpy> finished;

    /** A run on its own journal, or on the given one to carry blacklist rows from run to run. */
    explicit Harness(int parallelism = 6, SyncJournalDb *sharedJournal = nullptr)
    {
        QDir().mkpath(local);
        if (!sharedJournal) {
            ownJournal = std::make_unique<SyncJournalDb>(dir.filePath(QStringLiteral("journal.db")));
        }
        journal = sharedJournal ? sharedJournal : ownJournal.get();
        SyncOptions options(nullptr);
        options._parallelNetworkJobs = parallelism;
        propagator = std::make_unique<TessarynPropagator>(
            nullptr, options, QUrl(QStringLiteral("https://cloud.example.org/dav/")), local, QStringLiteral("/"), journal);
        // An item with a script gets a scripted job; any other gets the propagator's default job,
        // so the built-in ignore and metadata jobs can run beside scripted ones. The instruction
        // is read when the job is made: an item that the propagator has set to NONE gets no
        // scripted job even if a script waits for it, and several tests rely on that.
        propagator->setJobFactory([this](TessarynPropagator *owner, const SyncFileItemPtr &item) -> PropagateItemJob * {
            if (item->instruction() != CSYNC_INSTRUCTION_NONE && scripts.contains(item->_file)) {
                return new ScriptedJob(owner, item, scripts.value(item->_file), this);
            }
            return owner->createDefaultJob(item);
        });
        // Items are logged in the order they are reported, in the same list as the starts, so a
        // test can compare the two against each other.
        QObject::connect(propagator.get(), &TessarynPropagator::itemCompleted, [this](const SyncFileItemPtr &item) {
            events.append(QStringLiteral("completed ") + item->_file);
            completed.append(item);
        });
        // Set up before any run, so an immediate finish is recorded too. The signal's first
        // argument says whether the run succeeded.
        finished = std::make_unique<QSignalSpy>(propagator.get(), &TessarynPropagator::finished);
    }

    /** Runs everything that is queued on the event loop, the 0 ms scheduling passes included. */
    static void settle()
    {
        // One pass is not enough, since a job that ends may queue the next scheduling pass.
        // processEvents() does not wait for later events, so this leaves long timers such as the
        // abort time-out to the tests that wait for them.
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // Builds the set that the propagator expects, then lets the run go as far as it can without
    // help. Afterwards what is left are manual jobs and whatever waits for them. The order of the
    // list is not the order of the run.
    void start(const QList<SyncFileItemPtr> &items)
    {
        SyncFileItemSet set(items.cbegin(), items.cend());
        propagator->start(std::move(set));
        settle();
    }

    /** Ends the running job at the path and lets the run go on. */
    void finish(const QString &path, std::optional<SyncFileItem::Status> status = {})
    {
        // The entry is taken out before the job ends, so one start can be ended once. A path that
        // is not running fails the check, which returns from this helper but not from the calling
        // test.
        auto job = running.take(path);
        QVERIFY2(job, qPrintable(path));
        job->finish(status);
        settle();
    }

    // Anchored at the line start, so "completed" and "abort" lines cannot slip in through a path
    // that contains the word.
    QStringList started() const { return events.filter(QRegularExpression(QStringLiteral("^start "))); }
    SyncFileItemPtr completedItem(const QString &path) const
    {
        // Returns the first report for the path, or null if there was none. Tests use the null
        // result to show that an item was not reported.
        for (const auto &item : completed) {
            if (item->_file == path) {
                return item;
            }
        }
        return {};
    }
};

void ScriptedJob::start()
{
    // As the real jobs do: no work once the run is being aborted.
    if (propagator()->_abortRequested) {
        return;
    }
    _harness->events.append(QStringLiteral("start ") + path());
    // Only transfers enter the active list. A job without this flag runs outside the limits, as
    // localJobsDoNotCount shows.
    if (_script.transfer) {
        propagator()->_activeJobList.append(this);
        _harness->mostActive = std::max<int>(_harness->mostActive, propagator()->_activeJobList.size());
    }
    if (_script.manual) {
        // The job now waits for Harness::finish() or for abort(), and keeps its transfer slot
        // meanwhile.
        _harness->running.insert(_item->_file, this);
        return;
    }
    finish();
}

// Logs both kinds of abort but acts on the asynchronous one alone, and there only if the script
// says so. With reportsAbort off the job stays in running and keeps its slot, which is how a job
// that does not react is played.
void ScriptedJob::abort(AbortType abortType)
{
    _harness->events.append(QStringLiteral("abort %1 %2").arg(path(), abortType == Asynchronous ? QStringLiteral("async") : QStringLiteral("sync")));
    if (abortType == Synchronous || !_script.reportsAbort) {
        return;
    }
    // Queued, so the job ends from the event loop and not inside the propagator's own abort call.
    // With the job as context, the call is dropped if the job is deleted before it runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The entry goes first, so that the test cannot end the same job a second time. The
            // item is completed before abortFinished() is emitted, so its report comes ahead of
            // the end of the abort.
            _harness->running.remove(_item->_file);
            finish(SyncFileItem::NormalError);
            Q_EMIT abortFinished();
        },
        Qt::QueuedConnection);
}

// Makes an item as discovery would deliver it. Etag and modification time are fixed values because
// blacklistBackOff looks for the same ones in the journal row. Original and current path are
// equal; tests of a rename set the differing one themselves.
SyncFileItemPtr makeItemPropagator(const QString &file, SyncInstruction instruction, ItemType type = ItemTypeFile,
    SyncFileItem::Direction direction = SyncFileItem::Down)
{
    auto item = SyncFileItemPtr::create();
    item->_file = file;
    item->_originalFile = file;
    item->setInstruction(instruction);
    item->_type = type;
    item->_direction = direction;
    item->_etag = "etag";
    item->_modtime = 1700000000;
    item->_remotePerm = RemotePermissions::fromServerString(QStringLiteral("WDNVCK"));
    return item;
}

SyncFileItemPtr makeDir(const QString &file, SyncInstruction instruction, SyncFileItem::Direction direction = SyncFileItem::Down)
{
    return makeItemPropagator(file, instruction, ItemTypeDirectory, direction);
}

/** The expected ignore durations of consecutive failures, as this registration's environment gives them. */
QList<qint64> expectedBackOff()
{
    // The default list is 25 seconds times five for each further failure, capped at 86400: after
    // 78125 the next step would be 390625. A registration that sets other limits in the
    // environment passes its own list here.
    const QString given = qEnvironmentVariable("VX_EXPECTED_BACKOFF", QStringLiteral("25,125,625,3125,15625,78125,86400,86400"));
    QList<qint64> durations;
    for (const auto &part : given.split(QLatin1Char(','))) {
        durations.append(part.toLongLong());
    }
    return durations;
}

} // namespace

// Each test scripts a few paths, starts a run on a real SyncJournalDb, and checks three things:
// the order of starts, the status each item ends with, and the one finished signal with its
// result. Tests of the blacklist chain several runs over one journal. The same program can be
// registered more than once with other blacklist limits; tests that do not fit those are skipped.
class TestPropagator : public QObject
{
    Q_OBJECT

    /** The registrations for other blacklist limits need not wait out the abort time-out again. */
    static bool otherBlacklistLimits() { return qEnvironmentVariableIsSet("VX_EXPECTED_BACKOFF"); }

    /** One run of a single scripted item; the item as it was reported. */
    SyncFileItemPtr runOnce(Harness &h, const SyncFileItemPtr &item, const Script &script)
    {
        // The item keeps its shared pointer, so the caller can also look at its own copy of the
        // pointer after the run; the return value is null if the item was never reported.
        h.scripts.insert(item->_file, script);
        h.start({item});
        return h.completedItem(item->_file);
    }

    /** A failure of the same item in a fresh run, as discovery would hand it over after an earlier failure. */
    SyncFileItemPtr failAgain(SyncJournalDb *journal, const QString &path, const Script &script)
    {
        // A new harness for each failure but the same journal, so the blacklist row is the only
        // thing carried from one run to the next.
        Harness h(6, journal);
        auto item = makeItemPropagator(path, CSYNC_INSTRUCTION_SYNC, ItemTypeFile, SyncFileItem::Up);
        // Read before the run starts, so it is false for the first failure and true once a row
        // exists.
        item->_hasBlacklistEntry = journal->errorBlacklistEntry(path).isValid();
        return runOnce(h, item, script);
    }

private Q_SLOTS:
    void paths()
    {
        // Local and remote root are given with and without a closing slash and must come out with
        // exactly one, since full paths are made by appending. No journal is needed, as nothing is
        // run.
        SyncOptions options(nullptr);
        TessarynPropagator withSlash(nullptr, options, QUrl(), QStringLiteral("/sync/root/"), QStringLiteral("/Folder"), nullptr);
        TessarynPropagator withoutSlash(nullptr, options, QUrl(), QStringLiteral("/sync/root"), QStringLiteral("/Folder/"), nullptr);
        QCOMPARE(withSlash.localPath(), QStringLiteral("/sync/root/"));
        QCOMPARE(withoutSlash.localPath(), QStringLiteral("/sync/root/"));
        QCOMPARE(withSlash.remotePath(), QStringLiteral("/Folder/"));
        QCOMPARE(withoutSlash.fullLocalPath(QStringLiteral("x/y")), QStringLiteral("/sync/root/x/y"));
        QCOMPARE(withoutSlash.fullRemotePath(QStringLiteral("x/y")), QStringLiteral("/Folder/x/y"));
        QCOMPARE(withSlash.smallFileSize(), 102400);
        // A renamed directory changes the paths below it, and only whole path components count:
        // a/b/x/y becomes c/x/y, while a/bx merely begins with the same letters and stays.
        withSlash._renamedDirectories.insert(QStringLiteral("a/b"), QStringLiteral("c"));
        QCOMPARE(withSlash.adjustRenamedPath(QStringLiteral("a/b/x/y")), QStringLiteral("c/x/y"));
        QCOMPARE(withSlash.adjustRenamedPath(QStringLiteral("a/bx")), QStringLiteral("a/bx"));
    }

    // An empty job name means that createJob() returns no job at all. That is right for an item
    // with nothing to do and also for a directory's metadata, which the directory job itself
    // writes after its content.
    void jobChoice_data()
    {
        QTest::addColumn<int>("instruction");
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QString>("job");

        QTest::newRow("none") << int(CSYNC_INSTRUCTION_NONE) << false << QString();
        QTest::newRow("ignore") << int(CSYNC_INSTRUCTION_IGNORE) << false << QStringLiteral("VXS::PropagateIgnoreJob");
        QTest::newRow("error") << int(CSYNC_INSTRUCTION_ERROR) << true << QStringLiteral("VXS::PropagateIgnoreJob");
        QTest::newRow("metadata file") << int(CSYNC_INSTRUCTION_UPDATE_METADATA) << false << QStringLiteral("VXS::PropagateUpdateMetaDataJob");
        QTest::newRow("metadata directory") << int(CSYNC_INSTRUCTION_UPDATE_METADATA) << true << QString();
    }

    void jobChoice()
    {
        QFETCH(int, instruction);
        QFETCH(bool, directory);
        QFETCH(QString, job);

        Harness h;
        // Takes the harness's factory away, so the choice tested is the propagator's own.
        h.propagator->setJobFactory({});
        auto item = makeItemPropagator(QStringLiteral("x"), SyncInstruction(instruction), directory ? ItemTypeDirectory : ItemTypeFile);
        // The job is never handed to a running tree, so the test has to own it. className()
        // includes the namespace, hence the VXS:: in the expected names.
        std::unique_ptr<PropagateItemJob> created(h.propagator->createJob(item));
        QCOMPARE(created ? QString::fromLatin1(created->metaObject()->className()) : QString(), job);
    }

    // A status set by discovery is kept; without one, the instruction decides between FileIgnored
    // and NormalError. In every row the text from discovery has to survive.
    void ignoredItems_data()
    {
        QTest::addColumn<int>("instruction");
        QTest::addColumn<int>("presetStatus");
        QTest::addColumn<int>("reported");

        QTest::newRow("ignored") << int(CSYNC_INSTRUCTION_IGNORE) << int(SyncFileItem::NoStatus) << int(SyncFileItem::FileIgnored);
        QTest::newRow("excluded keeps its status") << int(CSYNC_INSTRUCTION_IGNORE) << int(SyncFileItem::Excluded) << int(SyncFileItem::Excluded);
        QTest::newRow("error") << int(CSYNC_INSTRUCTION_ERROR) << int(SyncFileItem::NoStatus) << int(SyncFileItem::NormalError);
    }

    void ignoredItems()
    {
        QFETCH(int, instruction);
        QFETCH(int, presetStatus);
        QFETCH(int, reported);

        Harness h;
        auto item = makeItemPropagator(QStringLiteral("x"), SyncInstruction(instruction));
        item->_status = SyncFileItem::Status(presetStatus);
        item->_errorString = QStringLiteral("from discovery");
        h.start({item});
        QCOMPARE(h.completed.size(), 1);
        QCOMPARE(item->_status, SyncFileItem::Status(reported));
        QCOMPARE(item->_errorString, QStringLiteral("from discovery"));
    }

    void metadataUpdateKeepsJournalFields()
    {
        // The old record holds a checksum and the flag for ignored files on the server; the new
        // item brings just a new etag. The run has to copy the two old values to the item, or the
        // new record would replace them with nothing.
        Harness h;
        VX_WRITE_FILE(h.local + QStringLiteral("m.txt"), "abc");
        SyncJournalFileRecord old;
        old._path = "m.txt";
        old._type = ItemTypeFile;
        old._etag = "old";
        old._checksumHeader = "SHA1:abc";
        old._serverHasIgnoredFiles = true;
        old._remotePerm = RemotePermissions::fromServerString(QStringLiteral("WDNVR"));
        QVERIFY(h.journal->setFileRecord(old));

        auto item = makeItemPropagator(QStringLiteral("m.txt"), CSYNC_INSTRUCTION_UPDATE_METADATA);
        item->_etag = "new";
        h.start({item});

        QCOMPARE(item->_status, SyncFileItem::Success);
        QCOMPARE(item->_checksumHeader, QByteArray("SHA1:abc"));
        QVERIFY(item->_ignoredChildrenRemote);
        SyncJournalFileRecord stored;
        QVERIFY(h.journal->getFileRecord(QStringLiteral("m.txt"), &stored));
        QCOMPARE(stored._etag, QByteArray("new"));
        QCOMPARE(h.finished->count(), 1);
        QCOMPARE(h.finished->at(0).at(0).toBool(), true);
    }

    // A removed directory is one deferred job that runs last and stands for its
    // removed content; a rename out of it runs with the normal jobs.
    void removedDirectoryIsDeferred()
    {
        // The directory a holds removed items, one item with nothing to do, and a file that is
        // renamed out of it. No job may start for the removed content, and the rename has to run
        // before a is deleted or its source would be gone.
        Harness h;
        for (const auto *path : {"a", "b.txt", "c/r"}) {
            h.scripts.insert(QString::fromLatin1(path), Script());
        }
        // Both paths of the rename have a script, so the factory finds one whichever of them the
        // item carries. The event shows the target, c/r.
        h.scripts.insert(QStringLiteral("a/r"), Script());
        auto removed = makeDir(QStringLiteral("a"), CSYNC_INSTRUCTION_REMOVE);
        auto rename = makeItemPropagator(QStringLiteral("a/r"), CSYNC_INSTRUCTION_RENAME);
        rename->_renameTarget = QStringLiteral("c/r");
        h.start({removed, makeItemPropagator(QStringLiteral("a/x"), CSYNC_INSTRUCTION_REMOVE), makeDir(QStringLiteral("a/sub"), CSYNC_INSTRUCTION_REMOVE),
            makeItemPropagator(QStringLiteral("a/sub/y"), CSYNC_INSTRUCTION_REMOVE), makeItemPropagator(QStringLiteral("a/keep"), CSYNC_INSTRUCTION_NONE),
            makeItemPropagator(QStringLiteral("b.txt"), CSYNC_INSTRUCTION_NEW), rename});

        QCOMPARE(h.started(), QStringList({QStringLiteral("start b.txt"), QStringLiteral("start c/r"), QStringLiteral("start a")}));
        // The directory itself and the three removed items a/x, a/sub and a/sub/y. The item with
        // nothing to do and the rename do not count.
        QCOMPARE(removed->_affectedItems, 4u);
        QCOMPARE(h.finished->count(), 1);
        QCOMPARE(h.finished->at(0).at(0).toBool(), true);
    }

    void conflictedFileContentGetsNoJob()
    {
        // A path that is a file in conflict cannot hold content in this run, so the item below it
        // is set to NONE. It has a script of its own, and a start that should not happen would
        // therefore show up in the log.
        Harness h;
        h.scripts.insert(QStringLiteral("c"), Script());
        h.scripts.insert(QStringLiteral("c/x"), Script());
        h.scripts.insert(QStringLiteral("d"), Script());
        auto inside = makeItemPropagator(QStringLiteral("c/x"), CSYNC_INSTRUCTION_NEW);
        h.start({makeItemPropagator(QStringLiteral("c"), CSYNC_INSTRUCTION_CONFLICT), inside, makeItemPropagator(QStringLiteral("d"), CSYNC_INSTRUCTION_NEW)});

        QCOMPARE(inside->instruction(), CSYNC_INSTRUCTION_NONE);
        QCOMPARE(h.started(), QStringList({QStringLiteral("start c"), QStringLiteral("start d")}));
    }

    // The directory d takes the place of a file on the server. Everything below it is left for the
    // next run: the direct child x, the new directory y, the nested z, and the file e that was to
    // be moved in. The last is caught by its target path, not by where it is now.
    void directoryReplacingServerFileZeroesItsSubtree()
    {
        Harness h;
        h.scripts.insert(QStringLiteral("d"), Script());
        h.scripts.insert(QStringLiteral("d/x"), Script());
        h.scripts.insert(QStringLiteral("d/y/z"), Script());
        h.scripts.insert(QStringLiteral("e"), Script());
        auto x = makeItemPropagator(QStringLiteral("d/x"), CSYNC_INSTRUCTION_NEW, ItemTypeFile, SyncFileItem::Up);
        auto y = makeDir(QStringLiteral("d/y"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Up);
        auto z = makeItemPropagator(QStringLiteral("d/y/z"), CSYNC_INSTRUCTION_NEW, ItemTypeFile, SyncFileItem::Up);
        auto moved = makeItemPropagator(QStringLiteral("e"), CSYNC_INSTRUCTION_RENAME, ItemTypeFile, SyncFileItem::Up);
        moved->_renameTarget = QStringLiteral("d/e");
        QVERIFY(!h.propagator->_anotherSyncNeeded);
        h.start({makeDir(QStringLiteral("d"), CSYNC_INSTRUCTION_TYPE_CHANGE, SyncFileItem::Up), x, y, z, moved});

        for (const auto &item : {x, y, z, moved}) {
            QCOMPARE(item->instruction(), CSYNC_INSTRUCTION_NONE);
        }
        QCOMPARE(h.started(), QStringList({QStringLiteral("start d")}));
        // The items set to NONE are still to be done, so the run has to ask for another one.
        QVERIFY(h.propagator->_anotherSyncNeeded);
    }

    // Writing p's new metadata would record it as up to date while a removal below it is still
    // open. So p is set to NONE and another run is asked for, while q, with nothing removed below
    // it, is written as usual.
    void metadataUpdateAboveRemovalBecomesNone()
    {
        Harness h;
        QVERIFY(QDir(h.local).mkpath(QStringLiteral("q")));
        h.scripts.insert(QStringLiteral("p/a"), Script());
        auto parent = makeDir(QStringLiteral("p"), CSYNC_INSTRUCTION_UPDATE_METADATA);
        auto sibling = makeDir(QStringLiteral("q"), CSYNC_INSTRUCTION_UPDATE_METADATA);
        h.start({parent, makeDir(QStringLiteral("p/a"), CSYNC_INSTRUCTION_REMOVE), sibling});

        QCOMPARE(parent->instruction(), CSYNC_INSTRUCTION_NONE);
        QCOMPARE(sibling->instruction(), CSYNC_INSTRUCTION_UPDATE_METADATA);
        QVERIFY(h.propagator->_anotherSyncNeeded);
        QCOMPARE(h.started(), QStringList({QStringLiteral("start p/a")}));
        // Only the directory whose metadata was still to be written is reported; p was not.
        QVERIFY(!h.completedItem(QStringLiteral("p")));
        QVERIFY(h.completedItem(QStringLiteral("q")));
    }

    void fileTypeChangeIsDeferred()
    {
        // f sorts before g and would start first; a type change of a file has to wait with the
        // deletions until the normal jobs are through.
        Harness h;
        h.scripts.insert(QStringLiteral("f"), Script());
        h.scripts.insert(QStringLiteral("g"), Script());
        h.start({makeItemPropagator(QStringLiteral("f"), CSYNC_INSTRUCTION_TYPE_CHANGE), makeItemPropagator(QStringLiteral("g"), CSYNC_INSTRUCTION_NEW)});
        QCOMPARE(h.started(), QStringList({QStringLiteral("start g"), QStringLiteral("start f")}));
    }

    // The hard limit is the configured parallelism, but at least 1. The transfer limit is smaller:
    // 2 gives 1, and both 6 and 7 give 3. active is the number running after the start, and
    // afterFirstEnds the number once f0 has ended and the queue has moved up.
    void limits_data()
    {
        QTest::addColumn<int>("parallelism");
        QTest::addColumn<QList<bool>>("quick");
        QTest::addColumn<int>("hardLimit");
        QTest::addColumn<int>("transferLimit");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("afterFirstEnds");

        const QList<bool> slow(8, false);
        const QList<bool> quick(8, true);
        QTest::newRow("0 slow") << 0 << slow << 1 << 1 << 1 << 1;
        QTest::newRow("0 quick") << 0 << quick << 1 << 1 << 1 << 1;
        QTest::newRow("1 quick") << 1 << quick << 1 << 1 << 1 << 1;
        QTest::newRow("2 slow") << 2 << slow << 2 << 1 << 1 << 1;
        QTest::newRow("2 quick") << 2 << quick << 2 << 1 << 2 << 2;
        QTest::newRow("6 slow") << 6 << slow << 6 << 3 << 3 << 3;
        QTest::newRow("6 quick") << 6 << quick << 6 << 3 << 6 << 6;
        // The quick job lets in one more than the three transfers, giving 4. When it ends, the
        // three slow ones fill the transfer limit by themselves and nothing moves up.
        QTest::newRow("6 one quick first") << 6 << QList<bool> {true, false, false, false, false, false, false, false} << 6 << 3 << 4 << 3;
        // Quick jobs add at most as many as the transfer limit: 3 + 3 is 6, although the hard
        // limit of 7 would leave room for another.
        QTest::newRow("7 quick") << 7 << quick << 7 << 3 << 6 << 6;
    }

    // Transfers run up to the transfer limit; jobs likely to finish quickly
    // among the first active ones let more in, up to the hard limit.
    void limits()
    {
        QFETCH(int, parallelism);
        QFETCH(QList<bool>, quick);
        QFETCH(int, hardLimit);
        QFETCH(int, transferLimit);
        QFETCH(int, active);
        QFETCH(int, afterFirstEnds);

        Harness h(parallelism);
        QCOMPARE(h.propagator->hardMaximumActiveJob(), hardLimit);
        QCOMPARE(h.propagator->maximumActiveTransferJob(), transferLimit);

        QList<SyncFileItemPtr> items;
        for (int i = 0; i < quick.size(); ++i) {
            const QString path = QStringLiteral("f%1").arg(i);
            Script script;
            script.transfer = true;
            // The jobs hold their slots until the test ends them, so the number active is steady
            // when it is read.
            script.manual = true;
            script.quick = quick.at(i);
            h.scripts.insert(path, script);
            items.append(makeItemPropagator(path, CSYNC_INSTRUCTION_NEW));
        }
        h.start(items);
        QCOMPARE(h.propagator->_activeJobList.size(), active);

        // The earliest job ends: the next comes in as far as the jobs still active allow.
        h.finish(QStringLiteral("f0"));
        QCOMPARE(h.propagator->_activeJobList.size(), afterFirstEnds);
        // Drains the run one job at a time; each end may let waiting jobs in, which then appear in
        // running. finish() removes the entry in any case, so the loop comes to an end.
        while (!h.running.isEmpty()) {
            h.finish(h.running.firstKey());
        }
        // Checks the peak over the whole run, as a limit might hold at the start and be passed
        // while jobs move up.
        QCOMPARE(h.mostActive, active);
        QCOMPARE(h.started().size(), quick.size());
        QCOMPARE(h.finished->count(), 1);
        QCOMPARE(h.finished->at(0).at(0).toBool(), true);
    }

    void localJobsDoNotCount()
    {
        // With a parallelism of 1, four transfers would run one by one. These jobs never take a
        // transfer slot, so all four run together.
        Harness h(1);
        QList<SyncFileItemPtr> items;
        for (int i = 0; i < 4; ++i) {
            const QString path = QStringLiteral("f%1").arg(i);
            Script script;
            script.manual = true;
            h.scripts.insert(path, script);
            items.append(makeItemPropagator(path, CSYNC_INSTRUCTION_NEW));
        }
        h.start(items);
        QCOMPARE(h.running.size(), 4);
    }

    // A directory moved as a whole must be in place before anything after it.
    void jobThatMustFinishFirstBlocksSiblings()
    {
        Harness h;
        // The scripted rename moves nothing on disk, so the test makes the target directory
        // itself.
        QVERIFY(QDir(h.local).mkpath(QStringLiteral("r")));
        Script rename;
        rename.manual = true;
        rename.waitForFinished = true;
        h.scripts.insert(QStringLiteral("r"), rename);
        h.scripts.insert(QStringLiteral("r/x"), Script());
        h.scripts.insert(QStringLiteral("s"), Script());
        h.scripts.insert(QStringLiteral("a"), Script());
        auto dir = makeDir(QStringLiteral("r"), CSYNC_INSTRUCTION_RENAME);
        h.start({makeItemPropagator(QStringLiteral("a"), CSYNC_INSTRUCTION_NEW), dir, makeItemPropagator(QStringLiteral("r/x"), CSYNC_INSTRUCTION_NEW),
            makeItemPropagator(QStringLiteral("s"), CSYNC_INSTRUCTION_NEW)});
        // Directories come before the files of their level, so nothing else has started yet.
        QCOMPARE(h.started(), QStringList({QStringLiteral("start r")}));

        // After the rename its own content comes first, r/x, and then the files beside it. The
        // file a was handed over first and sorts first, yet it still has to wait for the
        // directory.
        h.finish(QStringLiteral("r"));
        QCOMPARE(h.started(),
            QStringList({QStringLiteral("start r"), QStringLiteral("start r/x"), QStringLiteral("start a"), QStringLiteral("start s")}));
        QCOMPARE(h.finished->count(), 1);
    }

    void emptySetFinishesOnce()
    {
        // A run without items must still report its end, or the caller would wait for ever. An
        // abort afterwards must not report it again; settling gives a second signal the chance to
        // appear.
        Harness h;
        h.start({});
        QCOMPARE(h.finished->count(), 1);
        QCOMPARE(h.finished->at(0).at(0).toBool(), true);
        h.propagator->abort();
        Harness::settle();
        QCOMPARE(h.finished->count(), 1);
    }

    // The two rows differ in the outcome of n/b alone, so the change in the directory's status,
    // text and journal record follows from that one child.
    void newDirectoryIsReportedOnceAfterContent_data()
    {
        QTest::addColumn<int>("childStatus");
        QTest::newRow("content succeeds") << int(SyncFileItem::Success);
        QTest::newRow("content fails") << int(SyncFileItem::NormalError);
    }

    void newDirectoryIsReportedOnceAfterContent()
    {
        QFETCH(int, childStatus);

        Harness h;
        QDir().mkpath(h.local + QStringLiteral("n"));
        h.scripts.insert(QStringLiteral("n"), Script());
        h.scripts.insert(QStringLiteral("n/a"), Script());
        Script child;
        child.status = SyncFileItem::Status(childStatus);
        h.scripts.insert(QStringLiteral("n/b"), child);
        auto dir = makeDir(QStringLiteral("n"), CSYNC_INSTRUCTION_NEW);
        h.start({dir, makeItemPropagator(QStringLiteral("n/a"), CSYNC_INSTRUCTION_NEW), makeItemPropagator(QStringLiteral("n/b"), CSYNC_INSTRUCTION_NEW)});

        // The job that makes the directory ends right after "start n", but the directory is not
        // reported then. "completed n" comes once, after its content, because its final status
        // depends on what happened below.
        QCOMPARE(h.events,
            QStringList({QStringLiteral("start n"), QStringLiteral("start n/a"), QStringLiteral("completed n/a"), QStringLiteral("start n/b"),
                QStringLiteral("completed n/b"), QStringLiteral("completed n")}));
        QCOMPARE(dir->_status, SyncFileItem::Status(childStatus));
        // A failed directory names the item below it that failed.
        QCOMPARE(dir->_errorString,
            childStatus == SyncFileItem::Success ? QString() : QStringLiteral("The folder is not fully synced: n/b could not be synced"));
        SyncJournalFileRecord record;
        QVERIFY(h.journal->getFileRecord(QStringLiteral("n"), &record));
        // getFileRecord() succeeds even when there is no row, so the validity of the record is
        // what counts. Without a record for the failed directory, the next run treats it as not
        // done and looks at its content again.
        QCOMPARE(record.isValid(), childStatus == SyncFileItem::Success);
        QCOMPARE(h.finished->at(0).at(0).toBool(), childStatus == SyncFileItem::Success);
    }

    // If the directory cannot be made, its content has nowhere to go: m/a is not started, while
    // the sibling z still runs. The directory keeps the error text of its own job and gets no text
    // about its content.
    void failedFirstJobSkipsContent()
    {
        Harness h;
        Script mkdir;
        mkdir.status = SyncFileItem::NormalError;
        mkdir.errorString = QStringLiteral("no room");
        h.scripts.insert(QStringLiteral("m"), mkdir);
        h.scripts.insert(QStringLiteral("m/a"), Script());
        h.scripts.insert(QStringLiteral("z"), Script());
        auto dir = makeDir(QStringLiteral("m"), CSYNC_INSTRUCTION_NEW);
        h.start({dir, makeItemPropagator(QStringLiteral("m/a"), CSYNC_INSTRUCTION_NEW), makeItemPropagator(QStringLiteral("z"), CSYNC_INSTRUCTION_NEW)});

        QCOMPARE(h.started(), QStringList({QStringLiteral("start m"), QStringLiteral("start z")}));
        QCOMPARE(h.events.count(QStringLiteral("completed m")), 1);
        QCOMPARE(dir->_status, SyncFileItem::NormalError);
        QCOMPARE(dir->_errorString, QStringLiteral("no room"));
        // One failure, one step of back-off, although the item ends two jobs.
        QCOMPARE(h.journal->errorBlacklistEntry(QStringLiteral("m"))._retryCount, 1);
        QCOMPARE(h.finished->count(), 1);
        QCOMPARE(h.finished->at(0).at(0).toBool(), false);
    }

    // Of several failed children, the one with the greatest path gives the directory's status.
    void compositeStatusIsThatOfGreatestFailedPath_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("soft last") << int(SyncFileItem::NormalError) << int(SyncFileItem::SoftError);
        QTest::newRow("normal last") << int(SyncFileItem::SoftError) << int(SyncFileItem::NormalError);
    }

    // Both failures are kept, but only one can give the status: p/b, the greater path. The other
    // is counted in the text as "1 more item(s)".
    void compositeStatusIsThatOfGreatestFailedPath()
    {
        QFETCH(int, first);
        QFETCH(int, second);

        Harness h;
        QDir().mkpath(h.local + QStringLiteral("p"));
        Script a;
        a.status = SyncFileItem::Status(first);
        Script b;
        b.status = SyncFileItem::Status(second);
        h.scripts.insert(QStringLiteral("p/a"), a);
        h.scripts.insert(QStringLiteral("p/b"), b);
        // A success with a still greater path, so the last child to finish is not the one that
        // decides.
        h.scripts.insert(QStringLiteral("p/c"), Script());
        h.scripts.insert(QStringLiteral("p"), Script());
        auto dir = makeDir(QStringLiteral("p"), CSYNC_INSTRUCTION_NEW);
        h.start({dir, makeItemPropagator(QStringLiteral("p/a"), CSYNC_INSTRUCTION_NEW), makeItemPropagator(QStringLiteral("p/b"), CSYNC_INSTRUCTION_NEW),
            makeItemPropagator(QStringLiteral("p/c"), CSYNC_INSTRUCTION_NEW)});
        QCOMPARE(h.completedItem(QStringLiteral("p"))->_status, SyncFileItem::Status(second));
        QCOMPARE(h.completedItem(QStringLiteral("p"))->_errorString,
            QStringLiteral("The folder is not fully synced: p/b and 1 more item(s) could not be synced"));
    }

    // The run succeeds only when every item did what it was to do, wherever the
    // item sits: at the top, inside a directory, or in the deferred deletions.
    void runResultFollowsEveryItem_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("success");
        // Ten outcomes at three places make thirty rows. FatalError is left to fatalItemAbortsRun,
        // as it ends the run early instead of just marking it as failed.
        const QList<QPair<SyncFileItem::Status, bool>> outcomes = {{SyncFileItem::Success, true}, {SyncFileItem::Conflict, true},
            {SyncFileItem::Restoration, true}, {SyncFileItem::FileIgnored, true}, {SyncFileItem::Excluded, true},
            {SyncFileItem::NormalError, false}, {SyncFileItem::SoftError, false}, {SyncFileItem::DetailError, false},
            {SyncFileItem::BlacklistedError, false}, {SyncFileItem::Message, false}};
        for (const auto &[status, success] : outcomes) {
            for (const auto *path : {"top", "p/inner", "gone"}) {
                QTest::addRow("%s %s", QMetaEnum::fromType<SyncFileItem::Status>().valueToKey(status), path)
                    << int(status) << QString::fromLatin1(path) << success;
            }
        }
    }

    void runResultFollowsEveryItem()
    {
        QFETCH(int, status);
        QFETCH(QString, path);
        QFETCH(bool, success);

        Harness h;
        QDir().mkpath(h.local + QStringLiteral("p"));
        // All four paths succeed at first; inserting the tested script below replaces the one at
        // its path. The single deviation in the run is therefore the status under test.
        for (const auto *other : {"top", "p", "p/inner", "gone"}) {
            h.scripts.insert(QString::fromLatin1(other), Script());
        }
        Script script;
        script.status = SyncFileItem::Status(status);
        script.errorString = QStringLiteral("not done");
        h.scripts.insert(path, script);
        h.start({makeItemPropagator(QStringLiteral("top"), CSYNC_INSTRUCTION_NEW), makeDir(QStringLiteral("p"), CSYNC_INSTRUCTION_NEW),
            makeItemPropagator(QStringLiteral("p/inner"), CSYNC_INSTRUCTION_NEW), makeDir(QStringLiteral("gone"), CSYNC_INSTRUCTION_REMOVE)});
        QCOMPARE(h.finished->count(), 1);
        QCOMPARE(h.finished->at(0).at(0).toBool(), success);
    }

    // Deletions below a directory whose content failed wait for a later run;
    // the directory is looked up in the sync root, wherever the client was started.
    void failedDirectoryHoldsBackDeletions_data()
    {
        QTest::addColumn<bool>("localDirectory");
        QTest::addColumn<bool>("workingDirectoryHasIt");
        QTest::addColumn<bool>("deletionRuns");

        QTest::newRow("local directory") << true << false << false;
        QTest::newRow("local directory, also in working directory") << true << true << false;
        QTest::newRow("only in working directory") << false << true << true;
        QTest::newRow("nowhere") << false << false << true;
    }

    // d itself has nothing to do and only groups a failing file with a deletion. The deletion is
    // held back when d exists in the sync root; a directory of the same name in the process's
    // working directory must make no difference.
    void failedDirectoryHoldsBackDeletions()
    {
        QFETCH(bool, localDirectory);
        QFETCH(bool, workingDirectoryHasIt);
        QFETCH(bool, deletionRuns);

        Harness h;
        QTemporaryDir workingDirectory;
        if (workingDirectoryHasIt) {
            QVERIFY(QDir(workingDirectory.path()).mkpath(QStringLiteral("d")));
        }
        if (localDirectory) {
            QVERIFY(QDir(h.local).mkpath(QStringLiteral("d")));
        }
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workingDirectory.path()));
        // The working directory belongs to the whole process, so it has to be restored even when a
        // check below returns early. Declared after the temporary directory, the guard runs before
        // that directory is deleted.
        auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });

        Script failing;
        failing.status = SyncFileItem::NormalError;
        h.scripts.insert(QStringLiteral("d/f"), failing);
        h.scripts.insert(QStringLiteral("d/gone"), Script());
        h.scripts.insert(QStringLiteral("other"), Script());
        h.start({makeDir(QStringLiteral("d"), CSYNC_INSTRUCTION_NONE), makeItemPropagator(QStringLiteral("d/f"), CSYNC_INSTRUCTION_NEW),
            makeDir(QStringLiteral("d/gone"), CSYNC_INSTRUCTION_REMOVE), makeDir(QStringLiteral("other"), CSYNC_INSTRUCTION_REMOVE)});

        QCOMPARE(h.started().contains(QStringLiteral("start d/gone")), deletionRuns);
        // A deletion outside the failed directory goes ahead in each row.
        QVERIFY(h.started().contains(QStringLiteral("start other")));
        QCOMPARE(h.finished->count(), 1);
        QCOMPARE(h.finished->at(0).at(0).toBool(), false);
    }

    // Consecutive failures of one item back off five-fold up to the maximum;
    // from the second on the item is reported as blacklisted.
    void blacklistBackOff()
    {
        const QList<qint64> expected = expectedBackOff();
        Harness h;
        Script failure;
        failure.status = SyncFileItem::NormalError;
        failure.httpErrorCode = 500;
        failure.errorString = QStringLiteral("server error");

        // The list of expected waits also sets the number of failures: with the defaults there are
        // eight, the last two at the maximum.
        for (int i = 0; i < expected.size(); ++i) {
            const auto item = failAgain(h.journal, QStringLiteral("f"), failure);
            QVERIFY(item);
            const auto row = h.journal->errorBlacklistEntry(QStringLiteral("f"));
            QCOMPARE(row._retryCount, i + 1);
            QCOMPARE(row._ignoreDuration, expected.at(i));
            QCOMPARE(row._errorCategory, SyncJournalErrorBlacklistRecord::Normal);
            QCOMPARE(row._errorString, QStringLiteral("server error"));
            QCOMPARE(row._lastTryEtag, QByteArray("etag"));
            QCOMPARE(row._lastTryModtime, 1700000000);
            // The time of the last try comes from the real clock, so it is compared with a minute
            // of tolerance.
            QVERIFY(qAbs(row._lastTryTime - QDateTime::currentSecsSinceEpoch()) < 60);
            // The first failure is reported as it is. Later ones find a row in the journal and are
            // reported as blacklisted, while the row goes on counting.
            QCOMPARE(item->_status, i == 0 ? SyncFileItem::NormalError : SyncFileItem::BlacklistedError);
        }
    }

    // Each row plays as many failures in a row as reported has entries, with durations listing the
    // wait after each. The category has to be the same after every one of them.
    void blacklistCategories_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("httpCode");
        QTest::addColumn<QList<int>>("reported");
        QTest::addColumn<QList<qint64>>("durations");
        QTest::addColumn<int>("category");

        QTest::newRow("local soft error stays soft") << int(SyncFileItem::SoftError) << 0
                                                     << QList<int> {SyncFileItem::SoftError, SyncFileItem::SoftError, SyncFileItem::SoftError}
                                                     << QList<qint64> {25, 125, 625} << int(SyncJournalErrorBlacklistRecord::LocalSoftError);
        // The first failure counts as passing trouble and stays soft; the second with a server
        // code becomes a normal error. The journal calls it normal from the start.
        QTest::newRow("server soft error escalates") << int(SyncFileItem::SoftError) << 503
                                                     << QList<int> {SyncFileItem::SoftError, SyncFileItem::NormalError}
                                                     << QList<qint64> {25, 125} << int(SyncJournalErrorBlacklistRecord::Normal);
        QTest::newRow("insufficient storage") << int(SyncFileItem::NormalError) << 507 << QList<int> {SyncFileItem::NormalError}
                                              << QList<qint64> {25} << int(SyncJournalErrorBlacklistRecord::InsufficientRemoteStorage);
        // Trying again soon would not help with a file that is too large, so the first wait is
        // already the maximum of 86400 seconds. The row for code 415 expects the same.
        QTest::newRow("too large") << int(SyncFileItem::NormalError) << 413 << QList<int> {SyncFileItem::NormalError}
                                   << QList<qint64> {86400} << int(SyncJournalErrorBlacklistRecord::Normal);
        QTest::newRow("unsupported type") << int(SyncFileItem::DetailError) << 415
                                          << QList<int> {SyncFileItem::DetailError, SyncFileItem::BlacklistedError}
                                          << QList<qint64> {86400, 86400} << int(SyncJournalErrorBlacklistRecord::Normal);
        // For code 403 the waits grow as usual but stop at an hour: the fifth would be 15625
        // seconds and is cut to 3600.
        QTest::newRow("firewall") << int(SyncFileItem::NormalError) << 403
                                  << QList<int> {SyncFileItem::NormalError, SyncFileItem::BlacklistedError, SyncFileItem::BlacklistedError,
                                         SyncFileItem::BlacklistedError, SyncFileItem::BlacklistedError}
                                  << QList<qint64> {25, 125, 625, 3125, 3600} << int(SyncJournalErrorBlacklistRecord::Normal);
    }

    void blacklistCategories()
    {
        if (otherBlacklistLimits()) {
            QSKIP("The durations assume the default limits; blacklistBackOff covers this registration's limits.");
        }
        QFETCH(int, status);
        QFETCH(int, httpCode);
        QFETCH(QList<int>, reported);
        QFETCH(QList<qint64>, durations);
        QFETCH(int, category);

        Harness h;
        Script failure;
        failure.status = SyncFileItem::Status(status);
        failure.httpErrorCode = quint16(httpCode);
        for (int i = 0; i < reported.size(); ++i) {
            const auto item = failAgain(h.journal, QStringLiteral("f"), failure);
            QVERIFY(item);
            QCOMPARE(item->_status, SyncFileItem::Status(reported.at(i)));
            const auto row = h.journal->errorBlacklistEntry(QStringLiteral("f"));
            QCOMPARE(row._ignoreDuration, durations.at(i));
            QCOMPARE(row._errorCategory, SyncJournalErrorBlacklistRecord::Category(category));
        }
    }

    // Rows are removed after a success only if the item was marked as having one; the second row
    // keeps them for that reason. Fatal errors and messages take the row away, a conflict leaves
    // it.
    void blacklistRowsGoAfterSuccessOrFatalError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasBlacklistEntry");
        QTest::addColumn<bool>("rowsRemain");

        QTest::newRow("success") << int(SyncFileItem::Success) << true << false;
        QTest::newRow("success, not known to discovery") << int(SyncFileItem::Success) << false << true;
        QTest::newRow("fatal error") << int(SyncFileItem::FatalError) << true << false;
        QTest::newRow("message") << int(SyncFileItem::Message) << false << false;
        QTest::newRow("conflict") << int(SyncFileItem::Conflict) << true << true;
    }

    void blacklistRowsGoAfterSuccessOrFatalError()
    {
        QFETCH(int, status);
        QFETCH(bool, hasBlacklistEntry);
        QFETCH(bool, rowsRemain);

        Harness h;
        // One row for the new and one for the old path of the rename, as the earlier failure may
        // have been recorded under either.
        for (const auto &path : {QStringLiteral("new/f"), QStringLiteral("old/f")}) {
            SyncJournalErrorBlacklistRecord row;
            row._file = path;
            row._retryCount = 1;
            row._ignoreDuration = 25;
            row._lastTryTime = 1;
            row._lastTryModtime = 1000;
            row._errorString = QStringLiteral("earlier");
            h.journal->setErrorBlacklistEntry(row);
        }
        auto item = makeItemPropagator(QStringLiteral("new/f"), CSYNC_INSTRUCTION_RENAME);
        item->_originalFile = QStringLiteral("old/f");
        item->_hasBlacklistEntry = hasBlacklistEntry;
        Script script;
        script.status = SyncFileItem::Status(status);
        runOnce(h, item, script);

        QCOMPARE(h.journal->errorBlacklistEntry(QStringLiteral("new/f")).isValid(), rowsRemain);
        // The old path is looked at after a success alone, since that is the case in which the
        // rename is done and both rows have lost their meaning.
        if (status == SyncFileItem::Success) {
            QCOMPARE(h.journal->errorBlacklistEntry(QStringLiteral("old/f")).isValid(), rowsRemain);
        }
    }

    // The item is brought back because a change was not allowed, and it already carries that
    // reason. When it works, the reason must stay and the job's own text must not show; when it
    // fails, the two are joined so that neither is lost.
    void restoration_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("reported");
        QTest::addColumn<QString>("errorString");

        QTest::newRow("success") << int(SyncFileItem::Success) << int(SyncFileItem::Restoration) << QStringLiteral("not allowed");
        QTest::newRow("conflict") << int(SyncFileItem::Conflict) << int(SyncFileItem::Restoration) << QStringLiteral("not allowed");
        QTest::newRow("failure") << int(SyncFileItem::NormalError) << int(SyncFileItem::NormalError)
                                 << QStringLiteral("not allowed; Restoration Failed: disk full");
    }

    void restoration()
    {
        QFETCH(int, status);
        QFETCH(int, reported);
        QFETCH(QString, errorString);

        Harness h;
        auto item = makeItemPropagator(QStringLiteral("r"), CSYNC_INSTRUCTION_SYNC);
        item->_isRestoration = true;
        item->_errorString = QStringLiteral("not allowed");
        Script script;
        script.status = SyncFileItem::Status(status);
        script.errorString = QStringLiteral("disk full");
        runOnce(h, item, script);
        QCOMPARE(item->_status, SyncFileItem::Status(reported));
        QCOMPARE(item->_errorString, errorString);
    }

    // Text already on the item wins over the text passed to done(). Only a failed restoration
    // joins the two.
    void jobOwnErrorTextStays()
    {
        Harness h;
        auto item = makeItemPropagator(QStringLiteral("x"), CSYNC_INSTRUCTION_SYNC);
        item->_errorString = QStringLiteral("the job's own text");
        Script script;
        script.status = SyncFileItem::NormalError;
        script.errorString = QStringLiteral("another text");
        runOnce(h, item, script);
        QCOMPARE(item->_errorString, QStringLiteral("the job's own text"));
    }

    // With nothing running there is nothing to wait for, so finished comes from inside the abort
    // call and no event loop is needed. The second call must stay silent.
    void abortBeforeStart()
    {
        Harness h;
        h.propagator->abort();
        QCOMPARE(h.finished->count(), 1);
        QCOMPARE(h.finished->at(0).at(0).toBool(), false);
        h.propagator->abort();
        QCOMPARE(h.finished->count(), 1);
    }

    // The running jobs stop asynchronously; finished follows at once, and the
    // time-out later emits nothing more. Errors of the aborted jobs are soft.
    void asynchronousAbort()
    {
        if (otherBlacklistLimits()) {
            QSKIP("The abort time-out does not depend on the blacklist limits; the default registration covers it.");
        }
        Harness h;
        QList<SyncFileItemPtr> items;
        for (const auto *path : {"a", "b", "c", "d"}) {
            Script script;
            script.transfer = true;
            script.manual = true;
            h.scripts.insert(QString::fromLatin1(path), script);
            items.append(makeItemPropagator(QString::fromLatin1(path), CSYNC_INSTRUCTION_SYNC));
        }
        h.start(items);
        // The default parallelism of 6 allows three transfers, so d is still waiting when the
        // abort comes.
        QCOMPARE(h.running.size(), 3);

        h.propagator->abort();
        // The second call must do nothing; otherwise the event list below would show each job
        // being aborted twice.
        h.propagator->abort();
        QCOMPARE(h.finished->count(), 0); // the abort runs through the event loop
        QVERIFY(h.finished->wait(4000));
        QCOMPARE(h.finished->at(0).at(0).toBool(), false);
        QCOMPARE(h.events.filter(QStringLiteral("abort")),
            QStringList({QStringLiteral("abort a async"), QStringLiteral("abort b async"), QStringLiteral("abort c async")}));
        for (int i = 0; i < 3; ++i) {
            // The jobs end with NormalError, but during an abort this becomes SoftError: being
            // stopped is no fault of the file.
            QCOMPARE(items.at(i)->_status, SyncFileItem::SoftError);
        }
        QVERIFY(!h.started().contains(QStringLiteral("start d")));
        QVERIFY(h.propagator->_abortRequested);

        // wait() returns false when no signal came. The pause is long enough for the abort
        // time-out to pass, so a timer still armed would show itself here.
        QVERIFY(!h.finished->wait(5500));
        QCOMPARE(h.finished->count(), 1);
    }

    void abortByTimeout()
    {
        if (otherBlacklistLimits()) {
            QSKIP("The abort time-out does not depend on the blacklist limits; the default registration covers it.");
        }
        Harness h;
        Script stuck;
        stuck.transfer = true;
        stuck.manual = true;
        // The job logs the asynchronous abort and then does nothing, so only the time-out can end
        // the run. The event list shows the second, synchronous abort that the propagator sends at
        // that point.
        stuck.reportsAbort = false;
        h.scripts.insert(QStringLiteral("a"), stuck);
        h.start({makeItemPropagator(QStringLiteral("a"), CSYNC_INSTRUCTION_SYNC)});

        h.propagator->abort();
        QVERIFY(h.finished->wait(7000));
        QCOMPARE(h.finished->at(0).at(0).toBool(), false);
        QCOMPARE(h.events.filter(QStringLiteral("abort")), QStringList({QStringLiteral("abort a async"), QStringLiteral("abort a sync")}));

        // A job that ends late is a soft error and does not end the run again.
        h.finish(QStringLiteral("a"), SyncFileItem::NormalError);
        QCOMPARE(h.completedItem(QStringLiteral("a"))->_status, SyncFileItem::SoftError);
        QCOMPARE(h.finished->count(), 1);
    }

    // a is running when b fails fatally. The abort that follows has to stop a, end the run once
    // with a failure, and leave b without a blacklist row, since a fatal error says nothing about
    // that one file.
    void fatalItemAbortsRun()
    {
        Harness h;
        Script slow;
        slow.transfer = true;
        slow.manual = true;
        Script fatal;
        fatal.status = SyncFileItem::FatalError;
        fatal.errorString = QStringLiteral("journal broken");
        h.scripts.insert(QStringLiteral("a"), slow);
        h.scripts.insert(QStringLiteral("b"), fatal);
        h.scripts.insert(QStringLiteral("c"), slow);
        h.start({makeItemPropagator(QStringLiteral("a"), CSYNC_INSTRUCTION_SYNC), makeItemPropagator(QStringLiteral("b"), CSYNC_INSTRUCTION_SYNC),
            makeItemPropagator(QStringLiteral("c"), CSYNC_INSTRUCTION_SYNC)});

        QVERIFY(h.propagator->_abortRequested);
        const auto fatalItem = h.completedItem(QStringLiteral("b"));
        QCOMPARE(fatalItem->_status, SyncFileItem::FatalError);
        QVERIFY(!h.journal->errorBlacklistEntry(QStringLiteral("b")).isValid());
        // The run may already have ended while start() was settling. wait() looks at new signals
        // only, so calling it then would time out and fail.
        if (h.finished->isEmpty()) {
            QVERIFY(h.finished->wait(4000));
        }
        QCOMPARE(h.finished->count(), 1);
        QCOMPARE(h.finished->at(0).at(0).toBool(), false);
        QCOMPARE(h.completedItem(QStringLiteral("a"))->_status, SyncFileItem::SoftError);
        QCOMPARE(h.events.count(QStringLiteral("abort a async")), 1);
    }
};

VX_TEST_MAIN(TestPropagator)
#include "testpropagator.moc"
