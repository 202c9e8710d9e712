// Server-side changes applied to the local folder: directory creation, removal
// and renames, conflict copies, the metadata written after each item, the
// free-space check and the letter-case lookups. Whole propagation runs on a
// real tree with a real journal and a test virtual-files backend.
// Registered with TZ=UTC (conflict names carry the local time) and once more
// with TESSARYN_TEST_CASE_PRESERVING=1, which is read once per process.

#include "libsync/propagateremotemove.h"
#include "libsync/propagatorjobs.h"
#include "libsync/tessarynpropagator.h"

#include "common/filesystembase.h"
#include "common/syncjournaldb.h"
#include "common/utility.h"
#include "libsync/filesystem.h"

#include "support/lockholder.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/testvfsbackend.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <memory>
#include <optional>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Items, journal rows and most test files share this time. The expected conflict names spell it
// out as "2023-11-14 221320", so a new value here means new names in those tests.
constexpr qint64 someTime = 1700000000; // 2023-11-14 22:13:20 UTC
const RemotePermissions serverPermissions = RemotePermissions::fromServerString(QStringLiteral("WDNVCK"));

/** Keeps pin states by path and answers metadata updates as told. */
class PinVfs : public TestVfsBackend
{
public:
    PinVfs()
        : TestVfsBackend(Vfs::Off)
    {
    }

    bool setPinState(const QString &path, PinState state) override
    {
        // Inherited is stored as no entry at all, which matches the default that pinState()
        // returns. A test can then compare the whole hash, and a path whose state was moved away
        // leaves nothing behind.
        if (state == PinState::Inherited) {
            pins.remove(path);
        } else {
            pins.insert(path, state);
        }
        return true;
    }
    Optional<PinState> pinState(const QString &path) override { return pins.value(path, PinState::Inherited); }
    // The arguments are ignored: every item in a run gets the same answer, so a test sets it
    // before it starts the run.
    Result<ConvertToPlaceholderResult, QString> updateMetadata(const SyncFileItem &, const QString &, const QString &) override
    {
        return answer;
    }

    QHash<QString, PinState> pins;
    // Holds either a conversion result such as Ok or Locked, or a string, which becomes the error
    // side of the Result.
    Result<ConvertToPlaceholderResult, QString> answer = ConvertToPlaceholderResult::Ok;
};


// Builds an item as discovery would hand it over. The ETag is made from the path, so "d" carries
// "etag-d", the same text that addRecord() gives a row of that path. A test that must tell server
// and journal values apart overrides one of them.
SyncFileItemPtr makeItemLocalPropagation(const QString &file, SyncInstruction instruction, ItemType type = ItemTypeFile,
    SyncFileItem::Direction direction = SyncFileItem::Down)
{
    auto item = SyncFileItemPtr::create();
    item->_file = file;
    item->_originalFile = file;
    item->_type = type;
    item->_direction = direction;
    item->setInstruction(instruction);
    item->_modtime = someTime;
    item->_etag = "etag-" + file.toUtf8();
    item->_remotePerm = serverPermissions;
    return item;
}

// Both _file and _originalFile stay on the old name, and so does the ETag text; the new name is in
// _renameTarget alone. Lists of completed items therefore show a rename under its old name.
SyncFileItemPtr makeRename(const QString &from, const QString &to, ItemType type = ItemTypeFile)
{
    auto item = makeItemLocalPropagation(from, CSYNC_INSTRUCTION_RENAME, type);
    item->_renameTarget = to;
    return item;
}

/** A sync folder with its journal, the backend and a propagator for one run. */
class Folder
{
public:
    // The root directory must exist before a run, and the options are complete before the
    // propagator is built from them. Files are deleted for good unless a test asks for the trash.
    explicit Folder(bool moveToTrash = false)
    {
        QDir().mkpath(root);
        SyncOptions options(vfs);
        options._moveFilesToTrash = moveToTrash;
        propagator = std::make_unique<TessarynPropagator>(
            nullptr, options, QUrl(QStringLiteral("https://cloud.example.org/dav/")), root, QStringLiteral("/"), &journal);
        QObject::connect(propagator.get(), &TessarynPropagator::seenLockedFile,
            [this](const QString &fileName, FileSystem::LockMode mode) {
                // A failed comparison leaves just this lambda: the test is marked as failed, the
                // name is not appended, and the run goes on.
                QCOMPARE(mode, FileSystem::LockMode::Exclusive);
                lockedFiles.append(fileName);
            });
        QObject::connect(propagator.get(), &TessarynPropagator::itemCompleted,
            [this](const SyncFileItemPtr &item) { completed.append(item->_file); });
    }

    QString path(const QString &relative) const { return root + relative; }

    /** A journal row as an earlier run would have left it. */
    void addRecord(const QString &relative, ItemType type = ItemTypeFile, const QByteArray &checksum = {})
    {
        // ETag and file id are derived from the path, so a value found later tells which row it
        // came from: "id-old.txt" can only stem from the row of old.txt. A failing QVERIFY here
        // returns to the caller, which continues with its test already marked as failed.
        SyncJournalFileRecord record;
        record._path = relative.toUtf8();
        record._type = type;
        record._modtime = someTime;
        record._etag = "etag-" + relative.toUtf8();
        record._fileId = "id-" + relative.toUtf8();
        record._checksumHeader = checksum;
        record._remotePerm = serverPermissions;
        QVERIFY(journal.setFileRecord(record));
    }

    SyncJournalFileRecord record(const QString &relative)
    {
        // A path without a row gives back the record as it was constructed, with an empty ETag and
        // isValid() false. Callers use this to check that a row is gone.
        SyncJournalFileRecord record;
        journal.getFileRecord(relative, &record);
        return record;
    }

    QStringList recordPaths()
    {
        QStringList paths;
        // The empty path stands for the whole journal, so rows outside the tree under test are
        // listed too. Sorting makes the result independent of the order in which the journal
        // reports them.
        journal.getFilesBelowPath(QByteArray(), [&paths](const SyncJournalFileRecord &record) {
            paths.append(QString::fromUtf8(record._path));
        });
        paths.sort();
        return paths;
    }

    /** Propagates the items and waits for the end of the run; true when it ended. */
    bool run(const QList<SyncFileItemPtr> &items)
    {
        // The spy is connected before the start so that no signal is missed, and the count rules
        // out a second one. wait() runs the event loop for up to five seconds. True means that the
        // run ended, not that it went well: tests of failing items expect true as well and then
        // look at the item's status.
        QSignalSpy finished(propagator.get(), &TessarynPropagator::finished);
        propagator->start(SyncFileItemSet(items.cbegin(), items.cend()));
        return finished.wait(5000) && finished.count() == 1;
    }

    // The order of these members matters. The root and the journal path are built from dir, so dir
    // comes first. Destruction goes backwards: the propagator goes before the journal it points
    // to, and the temporary directory is removed last.
    QTemporaryDir dir;
    // The root is a subfolder, so the journal lies beside the synced files and never shows up in a
    // listing of them. The slash at the end is needed because path() simply appends the relative
    // name.
    QString root = dir.filePath(QStringLiteral("root")) + QLatin1Char('/');
    SyncJournalDb journal{dir.filePath(QStringLiteral("journal.db"))};
    QSharedPointer<PinVfs> vfs = QSharedPointer<PinVfs>::create();
    std::unique_ptr<TessarynPropagator> propagator;
    QStringList lockedFiles;
    QStringList completed;
};

// Tests pick their expected results by this value, so the same checks hold for both kinds of
// process.
const bool caseInsensitive = Utility::fsCasePreservingButCaseInsensitive();

} // namespace

// The limits are read once per process: each row runs in a child that sets them
// as fractions of the free space it finds, far enough from it that other
// writers on the disk do not change the answer.
VX_CHILD_SCENARIO(diskSpaceCheck)
{
    QCoreApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    const double freeLimit = QByteArray(argv[2]).toDouble();
    const double criticalLimit = QByteArray(argv[3]).toDouble();
    const double committed = QByteArray(argv[4]).toDouble();

    // Measured at the temporary directory and not at root, because one row passes a root that does
    // not exist. Both variables must be set before the propagator can read its limits. With 100 GB
    // free, a fraction of "2" sets a limit of 200 GB, which the disk is sure to be below.
    const qint64 freeBytes = Utility::freeDiskSpace(QDir::tempPath());
    qputenv("TESSARYN_FREE_SPACE_BYTES", QByteArray::number(qint64(freeBytes * freeLimit)));
    qputenv("TESSARYN_CRITICAL_FREE_SPACE_BYTES", QByteArray::number(qint64(freeBytes * criticalLimit)));

    SyncJournalDb journal(QDir::temp().filePath(QStringLiteral("journal.db")));
    const auto vfs = QSharedPointer<PinVfs>::create();
    TessarynPropagator propagator(nullptr, SyncOptions(vfs), QUrl(QStringLiteral("https://cloud.example.org/dav/")), root,
        QStringLiteral("/"), &journal);

    // A download that is still running and has this much left to write.
    class RunningDownload : public PropagateItemJob
    {
    public:
        using PropagateItemJob::PropagateItemJob;
        // The whole item size counts as still to be written. start() never reports an end, so the
        // job stays running and its bytes stay committed while the check is made.
        qint64 committedDiskSpace() const override { return _item->_size; }
        void start() override { started = true; }
        bool started = false;
    };
    RunningDownload *download = nullptr;
    propagator.setJobFactory([&download](TessarynPropagator *owner, const SyncFileItemPtr &item) -> PropagateItemJob * {
        // Items that carry NONE keep the default job. The download built below is NEW, so it gets
        // the fake job, and the pointer lets the loop further down see it.
        if (item->instruction() == CSYNC_INSTRUCTION_NONE) {
            return owner->createDefaultJob(item);
        }
        download = new RunningDownload(owner, item);
        return download;
    });
    auto item = makeItemLocalPropagation(QStringLiteral("big.bin"), CSYNC_INSTRUCTION_NEW);
    // The size must be set before the start, since the job reports it as its committed space.
    item->_size = qint64(freeBytes * committed);
    propagator.start(SyncFileItemSet{item});
    // The pointer is null until the factory has been called, so it is tested first. The check
    // below counts running jobs, so it has to wait until the download has really started.
    while (!download || !download->started) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The result travels as the exit code, moved up by 10, and the parent takes the 10 off again.
    // A child that leaves early with 0 would come out as -10 and not pass for a result.
    return 10 + propagator.diskSpaceCheck();
}

class TestLocalPropagation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void diskSpaceCheck_data()
    {
        // The fractions are strings because they go to the child as command-line arguments and are
        // turned into numbers there.
        QTest::addColumn<QString>("root"); // "tmp" or "missing"
        QTest::addColumn<QString>("freeLimit"); // the limits and the committed bytes as fractions of the free space
        QTest::addColumn<QString>("criticalLimit");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<TessarynPropagator::DiskSpaceResult>("result");

        QTest::newRow("room left") << "tmp" << "0.5" << "0.25" << "0" << TessarynPropagator::DiskSpaceOk;
        // Taking the free space as 100, the limit is 200 and the critical limit 25: the disk is
        // below the first but not the second, which is a failure and not yet critical.
        QTest::newRow("below the free-space limit") << "tmp" << "2" << "0.25" << "0" << TessarynPropagator::DiskSpaceFailure;
        QTest::newRow("below the critical limit") << "tmp" << "4" << "2" << "0" << TessarynPropagator::DiskSpaceCritical;
        // Of 100 free, the download claims 80 and leaves 20. That is below the limit of 50, hence
        // the failure. It is also below the critical limit of 25, yet the result is not critical:
        // that limit is held against the 100 free now, without the running downloads.
        QTest::newRow("running downloads fill it") << "tmp" << "0.5" << "0.25" << "0.8" << TessarynPropagator::DiskSpaceFailure;
        QTest::newRow("running downloads fit") << "tmp" << "0.5" << "0.25" << "0.1" << TessarynPropagator::DiskSpaceOk;
        // The same limits give the critical result two kinds of row earlier, on a real directory.
        // Here the free space cannot be read, and an unknown amount must not stop the run.
        QTest::newRow("free space unknown") << "missing" << "4" << "2" << "0" << TessarynPropagator::DiskSpaceOk;
    }

    void diskSpaceCheck()
    {
        QFETCH(QString, root);
        QFETCH(QString, freeLimit);
        QFETCH(QString, criticalLimit);
        QFETCH(QString, committed);
        QFETCH(TessarynPropagator::DiskSpaceResult, result);

        const QString rootPath = root == QLatin1String("tmp") ? QDir::tempPath() : QDir::temp().filePath(QStringLiteral("no/such/dir"));
        const auto outcome = ChildProcess::run(QStringLiteral("diskSpaceCheck"), {rootPath, freeLimit, criticalLimit, committed});
        // The exit code means something only if the child started and ended by itself, so this is
        // checked first and the child's error output is shown otherwise.
        QVERIFY2(outcome.started && !outcome.crashed, outcome.standardError.constData());
        QCOMPARE(outcome.exitCode - 10, int(result));
    }

    void createConflictMovesTheFileAsideAndRecordsItsBase()
    {
        Folder folder;
        VX_WRITE_FILE(folder.path(QStringLiteral("dir/a.txt")), "local edit");
        // The conflict name below takes its time from the file's modification time, so the time
        // must be set after the content is written.
        QVERIFY(FileSystem::setModTime(folder.path(QStringLiteral("dir/a.txt")), someTime));
        // The item was renamed on the server: its base is the record under the old name.
        folder.addRecord(QStringLiteral("old.txt"));
        auto item = makeItemLocalPropagation(QStringLiteral("dir/a.txt"), CSYNC_INSTRUCTION_CONFLICT);
        item->_originalFile = QStringLiteral("old.txt");
        // Five seconds off the time used by the file and the journal row, so the base time checked
        // below can only have come from the item.
        item->_previousModtime = someTime - 5;

        QString error;
        // createConflict() is called directly, with no run around it, so its return value and its
        // error text can be checked on their own.
        QVERIFY(folder.propagator->createConflict(item, &error));
        QVERIFY(error.isEmpty());
        const QString conflictName = QStringLiteral("dir/a (conflicted copy 2023-11-14 221320).txt");
        QCOMPARE(readFile(folder.path(conflictName)), QByteArray("local edit"));
        QVERIFY(!QFileInfo::exists(folder.path(QStringLiteral("dir/a.txt"))));

        const ConflictRecord record = folder.journal.conflictRecord(conflictName.toUtf8());
        QCOMPARE(record._path, conflictName.toUtf8());
        // File id and ETag come from the row under the old name, while the initial base path is
        // the item's present name, dir/a.txt.
        QCOMPARE(record._baseFileId, QByteArray("id-old.txt"));
        QCOMPARE(record._baseEtag, QByteArray("etag-old.txt"));
        QCOMPARE(record._baseModtime, someTime - 5);
        QCOMPARE(record._initialBasePath, QByteArray("dir/a.txt"));

        // Without a base record the fields from the journal stay empty.
        VX_WRITE_FILE(folder.path(QStringLiteral("b")), "x");
        QVERIFY(FileSystem::setModTime(folder.path(QStringLiteral("b")), someTime));
        // The caller may pass no error string. There is no row for "b", and the move must still
        // succeed and leave a valid conflict record.
        QVERIFY(folder.propagator->createConflict(makeItemLocalPropagation(QStringLiteral("b"), CSYNC_INSTRUCTION_CONFLICT), nullptr));
        const ConflictRecord bare = folder.journal.conflictRecord("b (conflicted copy 2023-11-14 221320)");
        QVERIFY(bare.isValid());
        QVERIFY(bare._baseFileId.isEmpty());
        QVERIFY(bare._baseEtag.isEmpty());
        QCOMPARE(bare._initialBasePath, QByteArray("b"));
        QVERIFY(folder.lockedFiles.isEmpty());
    }

    void createConflictLeavesALockedFileAlone()
    {
        Folder folder;
        const QString file = folder.path(QStringLiteral("held.txt"));
        VX_WRITE_FILE(file, "in use");
        // The lock is held until the end of the test, so the file is in use during the call and
        // during the checks after it.
        LockHolder lock(file);
        QVERIFY(lock.held());

        QString error;
        QVERIFY(!folder.propagator->createConflict(makeItemLocalPropagation(QStringLiteral("held.txt"), CSYNC_INSTRUCTION_CONFLICT), &error));
        QCOMPARE(error, QStringLiteral("File %1 is currently in use").arg(file));
        // The report carries the full local path, not the path relative to the root.
        QCOMPARE(folder.lockedFiles, QStringList{file});
        QCOMPARE(readFile(file), QByteArray("in use"));
        // The original name is the sole entry, so no conflict copy was made, not even in part.
        QCOMPARE(QDir(folder.root).entryList(QDir::Files), QStringList{QStringLiteral("held.txt")});
    }

    // A placeholder in use is not the item's failure: the record is written and
    // marked, and the engine writes the placeholder again after the run.
    void lockedPlaceholderMarksTheRecordDirty()
    {
        Folder folder;
        // Set before the run, because the backend is asked for the metadata while the item is
        // being propagated.
        folder.vfs->answer = Vfs::ConvertToPlaceholderResult::Locked;
        VX_WRITE_FILE(folder.path(QStringLiteral("a.txt")), "a");
        folder.addRecord(QStringLiteral("a.txt"));
        QVERIFY(folder.run({makeRename(QStringLiteral("a.txt"), QStringLiteral("b.txt"))}));

        QCOMPARE(folder.completed, QStringList{QStringLiteral("a.txt")});
        // The file has already moved when its metadata is written, so the locked path is the new
        // name, while the completed item is still listed by its old one.
        QCOMPARE(folder.lockedFiles, QStringList{folder.path(QStringLiteral("b.txt"))});
        const auto record = folder.record(QStringLiteral("b.txt"));
        QVERIFY(record._hasDirtyPlaceholder);
        QCOMPARE(folder.journal.getFileRecordsWithDirtyPlaceholders().size(), 1);
    }

    void metadataErrorIsFatal()
    {
        Folder folder;
        // A string assigned to the Result makes it an error, and its text must come back in the
        // item's message below.
        folder.vfs->answer = QStringLiteral("no placeholder");
        auto item = makeItemLocalPropagation(QStringLiteral("d"), CSYNC_INSTRUCTION_NEW, ItemTypeDirectory);
        QVERIFY(folder.run({item}));
        QCOMPARE(item->_status, SyncFileItem::FatalError);
        QCOMPARE(item->_errorString, QStringLiteral("Error updating metadata: no placeholder"));
        // The directory's row is written only if its metadata could be updated. With no row left
        // behind, the journal does not claim a directory that was not finished.
        QVERIFY(folder.recordPaths().isEmpty());
    }

    void mkdir_data()
    {
        // Each row describes what is at the path before the run and what is there after it. The
        // instruction decides whether a file in the way may be replaced: NEW may not do so,
        // TYPE_CHANGE and CONFLICT may.
        QTest::addColumn<SyncInstruction>("instruction");
        QTest::addColumn<bool>("fileInTheWay");
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<QString>("message"); // %1 is the directory's path
        QTest::addColumn<QByteArray>("etag"); // of the directory's record; empty: no record

        // The directory job rewrites a new directory's record with the server's etag once its content is done.
        QTest::newRow("new") << CSYNC_INSTRUCTION_NEW << false << SyncFileItem::Success << "" << QByteArray("etag-d");
        QTest::newRow("already a directory") << CSYNC_INSTRUCTION_NEW << false << SyncFileItem::Success << "" << QByteArray("etag-d");
        QTest::newRow("new, file in the way") << CSYNC_INSTRUCTION_NEW << true << SyncFileItem::NormalError
                                             << "could not create folder %1" << QByteArray();
        // For a type change or a conflict the row ends with "_invalid_" and not with the server's
        // "etag-d".
        QTest::newRow("type change") << CSYNC_INSTRUCTION_TYPE_CHANGE << true << SyncFileItem::Success << "" << QByteArray("_invalid_");
        // A conflict keeps the file in the way as a conflict copy, even though it is unchanged
        // since discovery. The plain type change above deletes it.
        QTest::newRow("conflict") << CSYNC_INSTRUCTION_CONFLICT << true << SyncFileItem::Conflict << "" << QByteArray("_invalid_");
        // An edit made after discovery saw the file is not deleted with it: it goes aside.
        QTest::newRow("type change, edited since discovery")
            << CSYNC_INSTRUCTION_TYPE_CHANGE << true << SyncFileItem::Conflict << "" << QByteArray("_invalid_");
    }

    void mkdir()
    {
        QFETCH(SyncInstruction, instruction);
        QFETCH(bool, fileInTheWay);
        QFETCH(SyncFileItem::Status, status);
        QFETCH(QString, message);
        QFETCH(QByteArray, etag);

        Folder folder;
        const QString dirPath = folder.path(QStringLiteral("d"));
        // Two rows are set up by their name alone: "already a directory" and "type change, edited
        // since discovery". Renaming either of them here or in the table changes what is tested.
        const QByteArray tag = QTest::currentDataTag();
        QByteArray fileContent = "a file";
        if (fileInTheWay) {
            VX_WRITE_FILE(dirPath, fileContent);
            QVERIFY(FileSystem::setModTime(dirPath, someTime));
        } else if (tag == "already a directory") {
            QVERIFY(QDir().mkpath(dirPath));
        }
        auto item = makeItemLocalPropagation(QStringLiteral("d"), instruction, ItemTypeDirectory);
        // What discovery saw of the file in the way.
        item->_previousSize = fileContent.size();
        item->_previousModtime = someTime;
        if (tag == "type change, edited since discovery") {
            fileContent = "a file, edited";
            VX_WRITE_FILE(dirPath, fileContent);
            QVERIFY(FileSystem::setModTime(dirPath, someTime));
        }
        QVERIFY(folder.run({item}));

        QCOMPARE(item->_status, status);
        // arg() puts the path in place of %1 and leaves a message without a placeholder as it is,
        // so one comparison serves all rows.
        QCOMPARE(item->_errorString, message.arg(dirPath));
        QCOMPARE(folder.record(QStringLiteral("d"))._etag, etag);
        const QString conflictCopy = folder.path(QStringLiteral("d (conflicted copy 2023-11-14 221320)"));
        if (status == SyncFileItem::NormalError) {
            // After the error the file in the way must be untouched. The checks below expect a
            // directory, so the test ends here.
            QCOMPARE(readFile(dirPath), QByteArray("a file"));
            return;
        }
        QVERIFY(QFileInfo(dirPath).isDir());
        QCOMPARE(folder.record(QStringLiteral("d"))._type, ItemTypeDirectory);
        if (status == SyncFileItem::Conflict) {
            // fileContent holds the edited text in the row that edits the file, so this also shows
            // that the later content is what was put aside.
            QCOMPARE(readFile(conflictCopy), fileContent);
            QVERIFY(folder.journal.conflictRecord(QFileInfo(conflictCopy).fileName().toUtf8()).isValid());
        } else {
            QVERIFY(!QFileInfo::exists(conflictCopy));
        }
    }

    void mkdirCreatesMissingParents()
    {
        Folder folder;
        // Neither p nor p/q exists on disk or has an item in the run. Nothing is in the way
        // either, and the status is still Conflict because the instruction says so.
        auto item = makeItemLocalPropagation(QStringLiteral("p/q/d"), CSYNC_INSTRUCTION_CONFLICT, ItemTypeDirectory);
        QVERIFY(folder.run({item}));
        QCOMPARE(item->_status, SyncFileItem::Conflict);
        QVERIFY(QFileInfo(folder.path(QStringLiteral("p/q/d"))).isDir());
    }

    void removeFile_data()
    {
        QTest::addColumn<QString>("change"); // what happens to the file after discovery saw it
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("kept"); // the file and its record stay

        QTest::newRow("unchanged") << "none" << SyncFileItem::Success << "" << false;
        // A file that is already missing counts as removed: the item succeeds and its row goes, so
        // the journal and the disk agree again.
        QTest::newRow("already gone") << "remove" << SyncFileItem::Success << "" << false;
        // A local edit made after discovery is not deleted with the file; the next run uploads it.
        QTest::newRow("edited since discovery") << "edit" << SyncFileItem::SoftError << "File has changed since discovery" << true;
        QTest::newRow("held by another program") << "lock" << SyncFileItem::SoftError << "%1 the file is currently in use" << true;
    }

    void removeFile()
    {
        QFETCH(QString, change);
        QFETCH(SyncFileItem::Status, status);
        QFETCH(QString, message);
        QFETCH(bool, kept);

        Folder folder;
        const QString file = folder.path(QStringLiteral("f.txt"));
        VX_WRITE_FILE(file, "abc");
        QVERIFY(FileSystem::setModTime(file, someTime));
        folder.addRecord(QStringLiteral("f.txt"));
        auto item = makeItemLocalPropagation(QStringLiteral("f.txt"), CSYNC_INSTRUCTION_REMOVE);
        // These describe the "abc" written above: three bytes and its time. The removal compares
        // the file on disk with them before it deletes.
        item->_previousSize = 3;
        item->_previousModtime = someTime;

        // Stays empty except in the locked row. It is declared out here so that the lock lasts
        // through the run and not just to the end of the branch.
        std::unique_ptr<LockHolder> lock;
        if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(file));
        } else if (change == QLatin1String("edit")) {
            // Four bytes instead of three, and the time is not set back, so size and time can both
            // differ from what discovery saw.
            VX_WRITE_FILE(file, "abcd");
        } else if (change == QLatin1String("lock")) {
            lock = std::make_unique<LockHolder>(file);
            QVERIFY(lock->held());
        }
        QVERIFY(folder.run({item}));

        QCOMPARE(item->_status, status);
        QCOMPARE(item->_errorString, message.arg(file));
        QCOMPARE(QFileInfo::exists(file), kept);
        QCOMPARE(folder.record(QStringLiteral("f.txt")).isValid(), kept);
        // An edit asks for another run, which will find the changed file. A locked file does not;
        // it is reported through the list checked next.
        QCOMPARE(folder.propagator->_anotherSyncNeeded, change == QLatin1String("edit"));
        QCOMPARE(folder.lockedFiles, change == QLatin1String("lock") ? QStringList{file} : QStringList{});
    }

    void removeTreeKeepsWhatIsHeld()
    {
        Folder folder;
        for (const auto &name : {"d/a", "d/held", "d/sub/c", "e/x"}) {
            VX_WRITE_FILE(folder.path(QString::fromLatin1(name)), "x");
            folder.addRecord(QString::fromLatin1(name));
        }
        folder.addRecord(QStringLiteral("d"), ItemTypeDirectory);
        folder.addRecord(QStringLiteral("d/sub"), ItemTypeDirectory);
        const QString held = folder.path(QStringLiteral("d/held"));
        // One file deep in the tree is held, so the removal has to work around it and keep the
        // directories above it.
        LockHolder lock(held);
        QVERIFY(lock.held());

        auto item = makeItemLocalPropagation(QStringLiteral("d"), CSYNC_INSTRUCTION_REMOVE, ItemTypeDirectory);
        // The run also contains a removal of d/a, which lies inside the removed directory. Its
        // file and row must be gone once at the end, whichever of the two removes them.
        QVERIFY(folder.run({item, makeItemLocalPropagation(QStringLiteral("d/a"), CSYNC_INSTRUCTION_REMOVE)}));

        QCOMPARE(item->_status, SyncFileItem::SoftError);
        // The directory's item carries the failure, but the message names the file that caused it.
        QCOMPARE(item->_errorString, QStringLiteral("%1 the file is currently in use").arg(held));
        QCOMPARE(folder.lockedFiles, QStringList{held});
        QCOMPARE(QDir(folder.path(QStringLiteral("d"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("held")});
        // The rows mirror the disk: d stays because d/held still lies in it, while d/a, d/sub and
        // d/sub/c are gone with their files. The row of e/x shows that nothing outside d is
        // touched.
        QCOMPARE(folder.recordPaths(), (QStringList{QStringLiteral("d"), QStringLiteral("d/held"), QStringLiteral("e/x")}));
    }

    void removeTreeToTheTrash()
    {
        Folder folder(/*moveToTrash=*/true);
        for (const auto &name : {"d/a", "d/sub/c"}) {
            // Each file contains its own relative path, so the checks in the trash can tell which
            // file ended up where.
            VX_WRITE_FILE(folder.path(QString::fromLatin1(name)), name);
            folder.addRecord(QString::fromLatin1(name));
        }
        folder.addRecord(QStringLiteral("d"), ItemTypeDirectory);
        folder.addRecord(QStringLiteral("d/sub"), ItemTypeDirectory);
        folder.addRecord(QStringLiteral("other"));

        auto item = makeItemLocalPropagation(QStringLiteral("d"), CSYNC_INSTRUCTION_REMOVE, ItemTypeDirectory);
        QVERIFY(folder.run({item}));

        QCOMPARE(item->_status, SyncFileItem::Success);
        QVERIFY(!QFileInfo::exists(folder.path(QStringLiteral("d"))));
        // The tree goes to the trash as a whole under its own name, with its inner structure kept,
        // so the files are looked up below that one entry.
        const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/d");
        QCOMPARE(readFile(trash + QStringLiteral("/sub/c")), QByteArray("d/sub/c"));
        QCOMPARE(readFile(trash + QStringLiteral("/a")), QByteArray("d/a"));
        // Success drops the rows of the directory and of everything below it, and keeps the row of
        // the unrelated path.
        QCOMPARE(folder.recordPaths(), QStringList{QStringLiteral("other")});
    }

    // The children's jobs run after their parent's move; a child whose only change
    // is that move has already arrived.
    void renameAfterTheParentMoved()
    {
        Folder folder;
        VX_WRITE_FILE(folder.path(QStringLiteral("a/x")), "x");
        VX_WRITE_FILE(folder.path(QStringLiteral("a/z")), "z");
        folder.addRecord(QStringLiteral("a"), ItemTypeDirectory);
        folder.addRecord(QStringLiteral("a/x"), ItemTypeFile, "SHA1:old-x");
        folder.addRecord(QStringLiteral("a/z"), ItemTypeFile, "SHA1:old-z");
        folder.vfs->pins.insert(QStringLiteral("a/x"), PinState::AlwaysLocal);
        folder.vfs->pins.insert(QStringLiteral("a/z"), PinState::OnlineOnly);

        auto dir = makeRename(QStringLiteral("a"), QStringLiteral("b"), ItemTypeDirectory);
        // x changes its name as well: the parent's move takes a/x to b/x, and the item's own job
        // then has to rename that to b/y. Its source is no longer where _file says.
        auto x = makeRename(QStringLiteral("a/x"), QStringLiteral("b/y"));
        // A rename moves the local content as it is. The row must therefore keep the old checksum,
        // checked below, and not take this one for content that was never downloaded.
        x->_checksumHeader = "SHA1:from-the-server";
        // z changes nothing but its directory, so after the parent's move it already lies at b/z
        // and there is nothing left to rename on disk.
        auto z = makeRename(QStringLiteral("a/z"), QStringLiteral("b/z"));
        QVERIFY(folder.run({dir, x, z}));

        for (const auto &item : {dir, x, z}) {
            QCOMPARE(item->_status, SyncFileItem::Success);
        }
        QCOMPARE(QDir(folder.path(QStringLiteral("b"))).entryList(QDir::Files), (QStringList{QStringLiteral("y"), QStringLiteral("z")}));
        QVERIFY(!QFileInfo::exists(folder.path(QStringLiteral("a"))));
        QCOMPARE(folder.recordPaths(), (QStringList{QStringLiteral("b"), QStringLiteral("b/y"), QStringLiteral("b/z")}));
        QCOMPARE(folder.record(QStringLiteral("b/y"))._checksumHeader, QByteArray("SHA1:old-x"));
        QCOMPARE(folder.record(QStringLiteral("b/z"))._checksumHeader, QByteArray("SHA1:old-z"));
        // The whole hash is compared, so the pin states must have arrived at the new paths and the
        // entries under a/ must be gone.
        QCOMPARE(folder.vfs->pins, (QHash<QString, PinState>{{QStringLiteral("b/y"), PinState::AlwaysLocal}, {QStringLiteral("b/z"), PinState::OnlineOnly}}));
    }

    void renameRefusesAHeldFile()
    {
        Folder folder;
        const QString source = folder.path(QStringLiteral("a.txt"));
        VX_WRITE_FILE(source, "a");
        folder.addRecord(QStringLiteral("a.txt"));
        LockHolder lock(source);
        QVERIFY(lock.held());

        auto item = makeRename(QStringLiteral("a.txt"), QStringLiteral("b.txt"));
        QVERIFY(folder.run({item}));
        QCOMPARE(item->_status, SyncFileItem::SoftError);
        // Both names in the message are full local paths, the source first.
        QCOMPARE(item->_errorString,
            QStringLiteral("Could not rename %1 to %2, the file is currently in use").arg(source, folder.path(QStringLiteral("b.txt"))));
        QCOMPARE(folder.lockedFiles, QStringList{source});
        // The row stays under the old name because the file does; a row for b.txt would describe a
        // file that is not there.
        QCOMPARE(folder.recordPaths(), QStringList{QStringLiteral("a.txt")});
    }

    // A run that ends (or is killed) before the moved directory's content is done
    // must not leave the records below the old path behind, nor leave them
    // without their directory's record: that one keeps its old ETag, so that the
    // next run still lists the server's copy.
    void directoryRenameWhoseContentFailsCarriesTheRecords()
    {
        Folder folder;
        VX_WRITE_FILE(folder.path(QStringLiteral("a/x")), "x");
        VX_WRITE_FILE(folder.path(QStringLiteral("a/sub/s")), "s");
        VX_WRITE_FILE(folder.path(QStringLiteral("a/held")), "h");
        folder.addRecord(QStringLiteral("a"), ItemTypeDirectory);
        folder.addRecord(QStringLiteral("a/sub"), ItemTypeDirectory);
        folder.addRecord(QStringLiteral("a/x"), ItemTypeFile, "SHA1:old-x");
        folder.addRecord(QStringLiteral("a/sub/s"));
        folder.addRecord(QStringLiteral("a/held"));

        auto dir = makeRename(QStringLiteral("a"), QStringLiteral("b"), ItemTypeDirectory);
        // The directory's own move from a to b works. This child also wants a new name, and that
        // second step fails on the lock, so the run stops short with the directory already moved.
        auto held = makeRename(QStringLiteral("a/held"), QStringLiteral("b/held2"));
        // The lock goes with the file when its directory moves.
        LockHolder lock(folder.path(QStringLiteral("a/held")));
        QVERIFY(lock.held());
        QVERIFY(folder.run({dir, held}));
        QCOMPARE(held->_status, SyncFileItem::SoftError);

        // Rows follow what is on disk: the held file lies at b/held and not at b/held2. b/sub,
        // b/sub/s and b/x have no item in this run, so the move of their directory alone must
        // carry their rows along.
        QCOMPARE(folder.recordPaths(),
            (QStringList{QStringLiteral("b"), QStringLiteral("b/held"), QStringLiteral("b/sub"), QStringLiteral("b/sub/s"), QStringLiteral("b/x")}));
        QCOMPARE(folder.record(QStringLiteral("b/x"))._checksumHeader, QByteArray("SHA1:old-x"));
        QCOMPARE(folder.record(QStringLiteral("b"))._etag, QByteArray("etag-a"));
    }

    void directoryAFileLeftTakesItsEtagOnceTheMoveIsDone_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("inUse");
        QTest::addColumn<QByteArray>("etag");
        QTest::newRow("within the directory") << QStringLiteral("b/g") << false << QByteArray("new-etag-b");
        // The targets a and x lie on either side of b in name order. A move to a/f is finished
        // before the directory b ends, so b may take its new ETag. A move to x/f is still to come
        // at that point, and b ends with "_invalid_".
        QTest::newRow("moved before the directory ends") << QStringLiteral("a/f") << false << QByteArray("new-etag-b");
        QTest::newRow("moved after the directory ends") << QStringLiteral("x/f") << false << QByteArray("_invalid_");
        // The target is the same as in the row that succeeds, so the lock alone makes the
        // difference.
        QTest::newRow("move failed") << QStringLiteral("a/f") << true << QByteArray("_invalid_");
    }

    // The new ETag of a directory that a file left on the server says that the
    // journal holds the directory's new listing: written before the file's move
    // is done, it would leave the file's old row, and its local copy, to a run
    // that ends there (by a kill or a failure) for good.
    void directoryAFileLeftTakesItsEtagOnceTheMoveIsDone()
    {
        QFETCH(QString, target);
        QFETCH(bool, inUse);
        QFETCH(QByteArray, etag);
        Folder folder;
        VX_WRITE_FILE(folder.path(QStringLiteral("b/f")), "f");
        QVERIFY(QDir().mkpath(folder.path(QStringLiteral("a"))));
        QVERIFY(QDir().mkpath(folder.path(QStringLiteral("x"))));
        for (const auto &directory : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x")}) {
            folder.addRecord(directory, ItemTypeDirectory);
        }
        folder.addRecord(QStringLiteral("b/f"));

        // One file leaves b, or stays in it under a new name, while all three directories have a
        // metadata update in the same run.
        QList<SyncFileItemPtr> items{makeRename(QStringLiteral("b/f"), target)};
        for (const auto &directory : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x")}) {
            auto item = makeItemLocalPropagation(directory, CSYNC_INSTRUCTION_UPDATE_METADATA, ItemTypeDirectory);
            // Replaces the default ETag, which would be the same text as the one already in the
            // journal row. With "new-etag-b" against "etag-b" the test can tell whether the row
            // was updated.
            item->_etag = "new-etag-" + directory.toUtf8();
            items.append(item);
        }
        // Filled in the failing row only, and kept until the test ends so that it covers the run.
        std::optional<LockHolder> lock;
        if (inUse) {
            lock.emplace(folder.path(QStringLiteral("b/f")));
            QVERIFY(lock->held());
        }
        QVERIFY(folder.run(items));

        QCOMPARE(folder.record(QStringLiteral("b"))._etag, etag);
        // The file has a row at exactly one of its two paths: the old one if the move failed, the
        // new one if it went through.
        QCOMPARE(folder.record(QStringLiteral("b/f")).isValid(), inUse);
        QCOMPARE(folder.record(target).isValid(), !inUse);
    }

    // Entries are folders ending with "/": the folder and what is below it follow, a name that only shares the prefix does not.
    void blockListFollowsADirectoryRename()
    {
        Folder folder;
        // p/older begins with the same letters as p/old, and is there to show that entries are
        // matched by whole folder names.
        for (const auto &name : {"p/old", "p/older"}) {
            QVERIFY(QDir().mkpath(folder.path(QString::fromLatin1(name))));
        }
        folder.journal.setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList,
            {QStringLiteral("p/old/"), QStringLiteral("p/old/sub/"), QStringLiteral("p/older/"), QStringLiteral("keep/")});

        // The parent moves first and takes the entries along; the child's rename starts from there.
        auto parent = makeRename(QStringLiteral("p"), QStringLiteral("q"), ItemTypeDirectory);
        // The item still says p/old, but when its job runs the parent has moved and the folder
        // lies at q/old.
        auto child = makeRename(QStringLiteral("p/old"), QStringLiteral("q/new"), ItemTypeDirectory);
        QVERIFY(folder.run({parent, child}));
        QCOMPARE(child->_status, SyncFileItem::Success);
        QVERIFY(QFileInfo(folder.path(QStringLiteral("q/new"))).isDir());

        bool ok = false;
        // Traced through both moves, p/old/ becomes q/old/ and then q/new/, and p/old/sub/ ends as
        // q/new/sub/. p/older/ takes part in the first move only and ends as q/older/. keep/ lies
        // outside and is unchanged.
        QCOMPARE(folder.journal.getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok),
            (QSet<QString>{QStringLiteral("q/new/"), QStringLiteral("q/new/sub/"), QStringLiteral("q/older/"), QStringLiteral("keep/")}));
        QVERIFY(ok);
    }

    void caseClashes()
    {
        Folder folder;
        VX_WRITE_FILE(folder.path(QStringLiteral("dir/foo")), "foo");
        const QString clash = folder.path(QStringLiteral("dir/foo"));

        // The lookup returns the full path of the entry that exists in another letter case. Where
        // case matters, Foo and foo are two different names and there is no clash to report.
        const auto found = folder.propagator->localFileNameClash(QStringLiteral("dir/Foo"));
        QCOMPARE(found ? *found : QString(), caseInsensitive ? clash : QString());
        // The exact same name is no clash, and neither is a name that is not there in any case.
        QVERIFY(!folder.propagator->localFileNameClash(QStringLiteral("dir/foo")));
        QVERIFY(!folder.propagator->localFileNameClash(QStringLiteral("dir/missing")));
        QVERIFY(!folder.propagator->hasCaseClashAccessibilityProblem(QStringLiteral("dir/foo")));
        // From here until the removal below, foo and Foo lie side by side, which is what the
        // accessibility check looks for; with foo alone it has just said no.
        VX_WRITE_FILE(folder.path(QStringLiteral("dir/Foo")), "Foo");
        QCOMPARE(folder.propagator->hasCaseClashAccessibilityProblem(QStringLiteral("dir/foo")), caseInsensitive);
        // Foo has to go before the run: the message checked at the end names foo as the entry that
        // clashes with FOO.
        QVERIFY(QFile::remove(folder.path(QStringLiteral("dir/Foo"))));

        // A new folder whose name exists in another case is not created over it.
        auto mkdir = makeItemLocalPropagation(QStringLiteral("dir/FOO"), CSYNC_INSTRUCTION_NEW, ItemTypeDirectory);
        // A change of letter case alone is never a clash.
        VX_WRITE_FILE(folder.path(QStringLiteral("a.txt")), "a");
        // A lookup for A.txt in another case would find a.txt, which is the very file being
        // renamed. The rename must succeed in both kinds of process.
        auto rename = makeRename(QStringLiteral("a.txt"), QStringLiteral("A.txt"));
        QVERIFY(folder.run({mkdir, rename}));
        QCOMPARE(rename->_status, SyncFileItem::Success);
        QVERIFY(QFileInfo::exists(folder.path(QStringLiteral("A.txt"))));
        if (caseInsensitive) {
            QCOMPARE(mkdir->_status, SyncFileItem::NormalError);
            QCOMPARE(mkdir->_errorString,
                QStringLiteral("Can not create local folder %1 because of a local file name clash with %2").arg(folder.path(QStringLiteral("dir/FOO")), clash));
            // The directory was refused before anything was created, so no entry under the new
            // spelling may exist.
            QVERIFY(!QFileInfo::exists(folder.path(QStringLiteral("dir/FOO"))));
        } else {
            QCOMPARE(mkdir->_status, SyncFileItem::Success);
        }
    }
};

VX_TEST_MAIN(TestLocalPropagation)
#include "testlocalpropagation.moc"
