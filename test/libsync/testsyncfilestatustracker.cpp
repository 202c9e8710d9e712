// The file status tracker of an engine: statuses of files and the directories
// above them through a propagation, on a real tree and journal.

#include "libsync/syncengine.h"
#include "libsync/syncfilestatustracker.h"

#include "common/filesystembase.h"
#include "common/syncjournaldb.h"

#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <atomic>
#include <memory>

#include <dlfcn.h>

using namespace VXS;

namespace {
// Puts a sync engine's tracker through made-up runs and checks the status it gives for files and
// the directories above them. The harness builds a real folder with journal rows, emits the
// engine's own signals in the order of a run (aboutToPropagate, then itemCompleted or finished)
// and starts no sync. Outcomes are read in two ways: by asking the tracker about a path, and from
// the recorded fileStatusChanged signals. Looks at the disk are counted for the whole process, so
// that the cost of a long failing chain can be bounded too.
std::atomic<qint64> diskLookups{0};
}

// Every look at the disk for whether a path exists, the status's own and the
// exclusion check's, ends in this call: counted here, then passed on. Visible
// to the libraries, whose calls it takes over.
extern "C" __attribute__((visibility("default"))) int access(const char *path, int mode)
{
    // Counted before the call is passed on, so a look at a path that does not exist counts as
    // well.
    ++diskLookups;
    using Access = int (*)(const char *, int);
    // RTLD_NEXT takes the definition that follows this one in the search order. A lookup of the
    // plain name could find this function again and recurse without end. Being static, it is
    // resolved once.
    static const auto next = reinterpret_cast<Access>(::dlsym(RTLD_NEXT, "access"));
    return next(path, mode);
}

namespace {

/** A folder whose files all have journal rows, with its engine's tracker. */
struct TrackerHarness
{
    // The order of the members matters. Each one is built from those above it, and destruction
    // runs the other way: the spy and the engine go before the journal the engine points to, and
    // the directory is removed last.
    QTemporaryDir dir;
    // Ends with a slash, so relative paths are appended as they are; announced() takes the slash
    // off again for the root.
    QString local = dir.path() + QStringLiteral("/");
    SyncJournalDb journal{dir.filePath(QStringLiteral(".sync_journal.db"))};
    SyncEngine engine{nullptr, QUrl(), local, QString(), &journal};
    SyncFileStatusTracker &tracker = engine.syncFileStatusTracker();
    // Records from construction on. Tests that care about a later phase clear it first.
    QSignalSpy changed{&tracker, &SyncFileStatusTracker::fileStatusChanged};

    // Gives the tests a path that is excluded by a rule, without any item that says so.
    TrackerHarness() { engine.addManualExclude(QStringLiteral("*.tmp")); }

    // Writes the file and, unless inJournal is false, a journal row for it and for each directory
    // above it. Without the rows the tracker sees a file that was never synced, which
    // newFileIsSyncOnceTouched needs.
    void file(const QString &path, bool inJournal = true, const QString &permissions = QStringLiteral("WDNVR"))
    {
        VX_WRITE_FILE(local + path, "abc");
        if (!inJournal) {
            return;
        }
        QString parent = path;
        // Climbs one level per round: "a/b/c/bad.txt" gives rows for "a/b/c", "a/b" and "a", then
        // stops because "a" has no slash left. The root gets no row, and a file at the root skips
        // the loop.
        while (parent.contains(QLatin1Char('/'))) {
            parent.truncate(parent.lastIndexOf(QLatin1Char('/')));
            record(parent, ItemTypeDirectory, QStringLiteral("WDNVCK"));
        }
        record(path, ItemTypeFile, permissions);
    }

    // The file id is derived from the path, so two paths do not share one. A failed QVERIFY
    // returns from this helper alone; the test is marked as failed but its body runs on.
    void record(const QString &path, ItemType type, const QString &permissions)
    {
        SyncJournalFileRecord rec;
        rec._path = path.toUtf8();
        rec._type = type;
        rec._etag = "e1";
        rec._fileId = "id-" + path.toUtf8();
        rec._remotePerm = RemotePermissions::fromServerString(permissions);
        QVERIFY(journal.setFileRecord(rec));
    }

    // Returns a shared pointer on purpose: tests keep it, change the status in place and emit the
    // same item again as completed. Directories need their _type set by the caller.
    static SyncFileItemPtr item(const QString &file, SyncInstruction instruction, SyncFileItem::Status status = SyncFileItem::NoStatus)
    {
        auto item = SyncFileItemPtr::create();
        item->_file = file;
        item->setInstruction(instruction);
        item->_status = status;
        return item;
    }

    // Stands in for the start of a run. An empty list is a run with nothing to do, which is how
    // tests make the tracker drop what it kept from the run before.
    void propagate(const QList<SyncFileItemPtr> &items)
    {
        SyncFileItemSet set;
        for (const auto &item : items) {
            set.insert(item);
        }
        Q_EMIT engine.aboutToPropagate(set);
    }

    SyncFileStatus::SyncFileStatusTag tag(const QString &path) { return tracker.fileStatus(path).tag(); }

    /** Lets the directories above changed problems be announced: they are, from the event loop. */
    void settle()
    {
        // No size equals -1, so the event loop runs at least once. The loop ends after a round
        // that recorded nothing new, because handling one announcement may queue the next.
        qsizetype before = -1;
        while (before != changed.size()) {
            before = changed.size();
            QCoreApplication::processEvents();
        }
    }

    /** The statuses announced for an absolute path, in order. */
    QList<SyncFileStatus::SyncFileStatusTag> announced(const QString &relativePath) const
    {
        // An empty relative path leaves the folder's path with its slash, which is cut to match
        // the form announced for the root. "d" has no slash at the end and stays as it is.
        QString absolute = local + relativePath;
        if (absolute.endsWith(QLatin1Char('/'))) {
            absolute.chop(1);
        }
        QList<SyncFileStatus::SyncFileStatusTag> result;
        for (const auto &args : changed) {
            if (args.at(0).toString() == absolute) {
                result.append(args.at(1).value<SyncFileStatus>().tag());
            }
        }
        return result;
    }
};

} // namespace

// Each test makes its own harness, so statuses, journal rows and recorded signals do not carry
// over. The lookup counter does, which is why it is compared by difference.
class TestSyncFileStatusTracker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One failing file three directories down: the file itself shows the error, while each
    // directory above it up to the root shows a warning.
    void errorBubblesUpAsWarnings()
    {
        TrackerHarness h;
        h.file(QStringLiteral("a/b/c/bad.txt"));
        h.file(QStringLiteral("a/ok.txt"));
        // Starts with the same letter as the directory "a" without lying below it, so matching by
        // bare prefix instead of by path component would show here.
        h.file(QStringLiteral("ab.txt"));
        const auto failing = TrackerHarness::item(QStringLiteral("a/b/c/bad.txt"), CSYNC_INSTRUCTION_SYNC);
        h.propagate({failing});
        // The empty path is the root, which is busy along with the directories between it and the
        // file.
        for (const auto *path : {"", "a", "a/b", "a/b/c", "a/b/c/bad.txt"}) {
            QCOMPARE(h.tag(QString::fromLatin1(path)), SyncFileStatus::StatusSync);
        }

        // The status has to be set before the signal goes out, since the item it carries is what
        // tells the tracker how the file ended.
        failing->_status = SyncFileItem::NormalError;
        Q_EMIT h.engine.itemCompleted(failing);
        QCOMPARE(h.tag(QStringLiteral("a/b/c/bad.txt")), SyncFileStatus::StatusError);
        for (const auto *path : {"", "a", "a/b", "a/b/c"}) {
            QCOMPARE(h.tag(QString::fromLatin1(path)), SyncFileStatus::StatusWarning);
        }
        QCOMPARE(h.tag(QStringLiteral("a/ok.txt")), SyncFileStatus::StatusUpToDate);
        QCOMPARE(h.tag(QStringLiteral("ab.txt")), SyncFileStatus::StatusUpToDate);
        // The tags above are right at once, but the announcements for directories above a problem
        // come from the event loop and must be waited for.
        h.settle();
        // The root is announced by the folder's own path, without a trailing "/".
        QCOMPARE(h.announced(QString()).last(), SyncFileStatus::StatusWarning);
        QCOMPARE(h.announced(QStringLiteral("a/b")).last(), SyncFileStatus::StatusWarning);
    }

    // Two busy files share one directory, which may fall back to up to date when the second is
    // done and not before.
    void syncingAncestorsFallBackOneByOne()
    {
        TrackerHarness h;
        h.file(QStringLiteral("d/one.txt"));
        h.file(QStringLiteral("d/two.txt"));
        const auto one = TrackerHarness::item(QStringLiteral("d/one.txt"), CSYNC_INSTRUCTION_SYNC);
        const auto two = TrackerHarness::item(QStringLiteral("d/two.txt"), CSYNC_INSTRUCTION_SYNC);
        h.propagate({one, two});
        one->_status = SyncFileItem::Success;
        Q_EMIT h.engine.itemCompleted(one);
        QCOMPARE(h.tag(QStringLiteral("d/one.txt")), SyncFileStatus::StatusUpToDate);
        // One of the two children is still pending, so the directory stays busy.
        QCOMPARE(h.tag(QStringLiteral("d")), SyncFileStatus::StatusSync);
        two->_status = SyncFileItem::Success;
        Q_EMIT h.engine.itemCompleted(two);
        QCOMPARE(h.tag(QStringLiteral("d")), SyncFileStatus::StatusUpToDate);
        QCOMPARE(h.tag(QString()), SyncFileStatus::StatusUpToDate);
        // Compares the whole list: becoming busy is announced once for two children, and the first
        // completion adds no second announcement.
        QCOMPARE(h.announced(QStringLiteral("d")), (QList{SyncFileStatus::StatusSync, SyncFileStatus::StatusUpToDate}));
    }

    // A directory that has an item of its own and busy children stays busy
    // until both are done, in either order of completion.
    void directoryBusyUntilItsItemAndItsChildrenAreDone()
    {
        // A new harness per round, so the second order starts without any count or signal left
        // from the first.
        for (const bool directoryFirst : {true, false}) {
            TrackerHarness h;
            h.file(QStringLiteral("d/f.txt"));
            const auto directory = TrackerHarness::item(QStringLiteral("d"), CSYNC_INSTRUCTION_NEW);
            directory->_type = ItemTypeDirectory;
            const auto child = TrackerHarness::item(QStringLiteral("d/f.txt"), CSYNC_INSTRUCTION_NEW);
            // The directory is now busy for two reasons, its own item and its child. Each
            // completion below takes away one of them.
            h.propagate({directory, child});
            QCOMPARE(h.tag(QStringLiteral("d")), SyncFileStatus::StatusSync);

            const auto first = directoryFirst ? directory : child;
            const auto second = directoryFirst ? child : directory;
            first->_status = SyncFileItem::Success;
            Q_EMIT h.engine.itemCompleted(first);
            QCOMPARE(h.tag(QStringLiteral("d")), SyncFileStatus::StatusSync);
            QCOMPARE(h.tag(QString()), SyncFileStatus::StatusSync);

            second->_status = SyncFileItem::Success;
            Q_EMIT h.engine.itemCompleted(second);
            QCOMPARE(h.tag(QStringLiteral("d/f.txt")), SyncFileStatus::StatusUpToDate);
            QCOMPARE(h.tag(QStringLiteral("d")), SyncFileStatus::StatusUpToDate);
            QCOMPARE(h.tag(QString()), SyncFileStatus::StatusUpToDate);
            // Exactly two announcements, whichever of the two items finished first.
            QCOMPARE(h.announced(QStringLiteral("d")), (QList{SyncFileStatus::StatusSync, SyncFileStatus::StatusUpToDate}));

            // A completion nobody counted changes nothing.
            Q_EMIT h.engine.itemCompleted(second);
            QCOMPARE(h.tag(QStringLiteral("d")), SyncFileStatus::StatusUpToDate);
        }
    }

    // Items the run never completed are announced again when it finishes.
    void unfinishedItemsAreAnnouncedAtTheEnd()
    {
        TrackerHarness h;
        h.file(QStringLiteral("d/f.txt"));
        const auto child = TrackerHarness::item(QStringLiteral("d/f.txt"), CSYNC_INSTRUCTION_SYNC);
        h.propagate({child});
        QCOMPARE(h.tag(QStringLiteral("d/f.txt")), SyncFileStatus::StatusSync);
        // Drops the announcements made at the start of the run, so that index 0 below is the first
        // one caused by the end of it.
        h.changed.clear();
        Q_EMIT h.engine.finished(false);
        QCOMPARE(h.tag(QStringLiteral("d/f.txt")), SyncFileStatus::StatusUpToDate);
        QCOMPARE(h.tag(QStringLiteral("d")), SyncFileStatus::StatusUpToDate);
        // Unlike first(), value(0) can be used on an empty list, so a missing announcement does
        // not stop the process here.
        QCOMPARE(h.announced(QStringLiteral("d/f.txt")).value(0), SyncFileStatus::StatusUpToDate);
        QCOMPARE(h.announced(QStringLiteral("d")).value(0), SyncFileStatus::StatusUpToDate);
    }

    // Covers three ways to be excluded: an item with the ignore instruction, a name that matches
    // the manual "*.tmp" rule, and a path handed to the tracker directly. The directory above
    // stays up to date in each case.
    void exclusionDoesNotBubble()
    {
        TrackerHarness h;
        h.file(QStringLiteral("d/ignored.txt"));
        h.file(QStringLiteral("d/rule.tmp"));
        h.propagate({TrackerHarness::item(QStringLiteral("d/ignored.txt"), CSYNC_INSTRUCTION_IGNORE)});
        QCOMPARE(h.tag(QStringLiteral("d/ignored.txt")), SyncFileStatus::StatusExcluded);
        QCOMPARE(h.tag(QStringLiteral("d/rule.tmp")), SyncFileStatus::StatusExcluded);
        QCOMPARE(h.tag(QStringLiteral("d")), SyncFileStatus::StatusUpToDate);
        h.tracker.slotAddSilentlyExcluded(QStringLiteral("d/hidden"));
        QCOMPARE(h.tag(QStringLiteral("d")), SyncFileStatus::StatusUpToDate);
    }

    void newFileIsSyncOnceTouched()
    {
        TrackerHarness h;
        h.file(QStringLiteral("new.txt"), false);
        QCOMPARE(h.tag(QStringLiteral("new.txt")), SyncFileStatus::StatusNone);
        // Takes an absolute path, while the status is asked for by relative path. The announcement
        // is there without running the event loop.
        h.tracker.slotPathTouched(h.local + QStringLiteral("new.txt"));
        QCOMPARE(h.tag(QStringLiteral("new.txt")), SyncFileStatus::StatusSync);
        QCOMPARE(h.announced(QStringLiteral("new.txt")), QList{SyncFileStatus::StatusSync});
        // Not propagated in the next run: back to its real status, announced.
        h.propagate({});
        QCOMPARE(h.tag(QStringLiteral("new.txt")), SyncFileStatus::StatusNone);
        QCOMPARE(h.announced(QStringLiteral("new.txt")).last(), SyncFileStatus::StatusNone);
    }

    void staleErrorIsClearedAtNextPropagation()
    {
        TrackerHarness h;
        h.file(QStringLiteral("x/y/bad.txt"));
        // The instruction alone makes this a problem; the item has no status and is never
        // completed.
        h.propagate({TrackerHarness::item(QStringLiteral("x/y/bad.txt"), CSYNC_INSTRUCTION_ERROR)});
        QCOMPARE(h.tag(QStringLiteral("x")), SyncFileStatus::StatusWarning);

        // Gone from disk: no status, whatever the problem map says.
        QVERIFY(QFile::remove(h.local + QStringLiteral("x/y/bad.txt")));
        QCOMPARE(h.tag(QStringLiteral("x/y/bad.txt")), SyncFileStatus::StatusNone);

        h.changed.clear();
        // The bad file is not part of this run, so its old problem goes away, and the paths that
        // showed it have to be told.
        h.propagate({});
        h.settle();
        QCOMPARE(h.tag(QStringLiteral("x")), SyncFileStatus::StatusUpToDate);
        // One announcement per path, though several could be triggered by the same cleared
        // problem. The file itself goes to no status, as it is gone from disk.
        QCOMPARE(h.announced(QStringLiteral("x")), QList{SyncFileStatus::StatusUpToDate});
        QCOMPARE(h.announced(QStringLiteral("x/y")), QList{SyncFileStatus::StatusUpToDate});
        QCOMPARE(h.announced(QString()), QList{SyncFileStatus::StatusUpToDate});
        QCOMPARE(h.announced(QStringLiteral("x/y/bad.txt")), QList{SyncFileStatus::StatusNone});
    }

    // A chain of 500 directories new in this run whose deepest one the server
    // refuses, and every directory above fails with it, completed in the order
    // the propagator completes them (the deepest, then the chain from the top):
    // the statuses worked out and announced, and the looks at the disk for
    // them, grow with the depth, not with its square.
    void deepFailingChainCostsItsDepth()
    {
        constexpr int depth = 500;
        TrackerHarness h;
        QStringList chain;
        QString path;
        // Builds "d", "d/d", "d/d/d" and so on, so that each entry is the parent of the next one.
        for (int level = 0; level < depth; ++level) {
            path += level == 0 ? QStringLiteral("d") : QStringLiteral("/d");
            chain.append(path);
        }
        QVERIFY(QDir().mkpath(h.local + path));
        QList<SyncFileItemPtr> items;
        for (const auto &directory : std::as_const(chain)) {
            auto item = TrackerHarness::item(directory, CSYNC_INSTRUCTION_NEW);
            item->_type = ItemTypeDirectory;
            items.append(item);
        }
        h.propagate(items);
        h.settle();
        // The start of the run has its own announcements; cleared here, so that the limits below
        // measure the failures.
        h.changed.clear();
        const qint64 lookupsBefore = diskLookups;
        // Proves that the counter works: if existence checks went past it, the upper limit below
        // would hold with a count of zero. This one look is part of the final figure.
        QVERIFY(QFileInfo::exists(h.local));
        QCOMPARE(diskLookups - lookupsBefore, 1);

        const auto fail = [&h](const SyncFileItemPtr &item) {
            item->_status = SyncFileItem::NormalError;
            Q_EMIT h.engine.itemCompleted(item);
        };
        // The deepest directory fails first, then levels 0 to 498 from the top, so each of the 500
        // items completes exactly once.
        fail(items.last());
        for (int level = 0; level < depth - 1; ++level) {
            fail(items.at(level));
        }
        h.settle();
        const qint64 lookups = diskLookups - lookupsBefore;
        // The limit is 1500 for 500 directories. Announcing every directory up to the root on each
        // completion would come to 1 + 2 + ... + 500 = 125250.
        QVERIFY2(h.changed.size() <= 3 * depth, qPrintable(QString::number(h.changed.size())));
        QVERIFY2(lookups <= 3 * depth, qPrintable(QString::number(lookups)));

        QCOMPARE(h.announced(QString()).last(), SyncFileStatus::StatusWarning);
        // Samples the top, the middle (index 250) and the bottom. A directory's own error must win
        // over the warning it would get from the failure below it.
        for (const auto &directory : {chain.first(), chain.at(depth / 2), chain.last()}) {
            QCOMPARE(h.announced(directory).last(), SyncFileStatus::StatusError);
            QCOMPARE(h.tag(directory), SyncFileStatus::StatusError);
        }
        QCOMPARE(h.tag(QString()), SyncFileStatus::StatusWarning);
    }

    void sharedFlagFromJournal()
    {
        TrackerHarness h;
        // Differs from the default permissions just by the final S, so the flag can come from
        // nothing else in the row.
        h.file(QStringLiteral("shared.txt"), true, QStringLiteral("WDNVRS"));
        h.file(QStringLiteral("own.txt"));
        QVERIFY(h.tracker.fileStatus(QStringLiteral("shared.txt")).shared());
        QCOMPARE(h.tag(QStringLiteral("shared.txt")), SyncFileStatus::StatusUpToDate);
        QVERIFY(!h.tracker.fileStatus(QStringLiteral("own.txt")).shared());
    }

    // Under TESSARYN_TEST_CASE_PRESERVING=1 in its own registration, case-sensitive otherwise.
    void letterCaseOfProblems()
    {
        TrackerHarness h;
        h.file(QStringLiteral("Dir/File.txt"));
        h.file(QStringLiteral("dir/file.txt"));
        // One spelling gets the problem. The other shares it where letter case is ignored, and
        // stays up to date where it counts.
        h.propagate({TrackerHarness::item(QStringLiteral("Dir/File.txt"), CSYNC_INSTRUCTION_ERROR)});
        const bool insensitive = Utility::fsCasePreservingButCaseInsensitive();
        QCOMPARE(h.tag(QStringLiteral("dir/file.txt")), insensitive ? SyncFileStatus::StatusError : SyncFileStatus::StatusUpToDate);
        QCOMPARE(h.tag(QStringLiteral("dir")), insensitive ? SyncFileStatus::StatusWarning : SyncFileStatus::StatusUpToDate);
        QCOMPARE(h.tag(QStringLiteral("Dir")), SyncFileStatus::StatusWarning);
    }
};

VX_TEST_MAIN(TestSyncFileStatusTracker)
#include "testsyncfilestatustracker.moc"
