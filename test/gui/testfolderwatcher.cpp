// The folder watcher over real directories and its inotify thread: what a
// change in the tree reports, coalescing, the ignore filter, lost
// notifications, the self-test and stopping the thread at every point.

#include "gui/folders/folderwatcher.h"

#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include "common/ownattributechanges.h"
#include "libsync/filesystem.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <functional>
#include <sys/stat.h>

using namespace VXS;
using namespace std::chrono_literals;
using VXS::Test::LogCapture;

using TreeAction = std::function<void(const QDir &)>;
// Makes real changes in temporary directories and compares the paths that the watcher reports with
// an exact set. Watching begins on a separate thread, so a test calls init(), waits with
// waitUntilWatching(), changes the tree and gathers the result with collectDeliveries().
// Coalescing and filtering are checked without a disk by handing batches straight to a FedWatcher.
// The periods are static state of the watcher class, shortened before each test and reset after
// it. The metatype declared here lets data rows carry functions that prepare and change a tree.
Q_DECLARE_METATYPE(TreeAction)

namespace {

// Waits for something that must not come are multiples of this period, such as 3 x 100 = 300 ms,
// so they stay long enough if it is changed.
constexpr auto shortDelivery = 100ms;

/** Exposes the slot the platform part feeds, to hand it batches directly. */
class FedWatcher : public FolderWatcher
{
public:
    using FolderWatcher::changeDetected;
    using FolderWatcher::FolderWatcher;
};

bool waitUntilWatching(const FolderWatcher &watcher)
{
    // The watches are set up after init() has returned, and a change made before that would go
    // unseen. Polling with qWait() keeps the event loop running meanwhile.
    QDeadlineTimer deadline(10s);
    while (!watcher.isWatching() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    return watcher.isWatching();
}

/** Collects delivered paths until they hold all of expected, then one more period for stragglers. */
QSet<QString> collectDeliveries(QSignalSpy &spy, const QSet<QString> &expected)
{
    QSet<QString> delivered;
    auto take = [&] {
        while (!spy.isEmpty()) {
            // One change may arrive split over several deliveries, so the sets are united. Taking
            // the entries out also leaves the spy empty for the next call on it.
            delivered.unite(spy.takeFirst().at(0).value<QSet<QString>>());
        }
    };
    QDeadlineTimer deadline(10s);
    // Ends as soon as nothing expected is missing, or after 10 s, in which case the caller's
    // comparison shows what didn't come.
    while (!delivered.contains(expected) && !deadline.hasExpired()) {
        spy.wait(50);
        take();
    }
    // Waits up to 300 ms for one more delivery. A surplus path in it makes the returned set differ
    // from the expected one, so the tests also notice reports that shouldn't exist.
    spy.wait(static_cast<int>(3 * shortDelivery.count()));
    take();
    return delivered;
}

void noteOwnChange(const QString &path)
{
    // The change is noted by device and inode and not by path, so the file must exist already. A
    // failed check here marks the test as failed but leaves only this helper; the caller goes on.
    struct stat st = {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    OwnAttributeChanges::note(st.st_dev, st.st_ino);
}

void mkdir(const QDir &dir, const QString &name)
{
    // mkpath() makes the parents too: "sub/deeper" yields two directories, each of which needs a
    // watch.
    QVERIFY(dir.mkpath(name));
}

void rename(const QDir &dir, const QString &from, const QString &to)
{
    QVERIFY(QFile::rename(dir.filePath(from), dir.filePath(to)));
}

} // namespace

class TestFolderWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The first value is the delivery period on which the waits in this class are based.
        FolderWatcher::setPeriodsForTest({shortDelivery, 50ms, 1500ms});
    }

    void cleanup()
    {
        FolderWatcher::setPeriodsForTest({});
    }

    void reportsTheChangedPaths_data()
    {
        QTest::addColumn<TreeAction>("prepare");
        QTest::addColumn<TreeAction>("change");
        QTest::addColumn<QStringList>("expected");

        const TreeAction nothing = [](const QDir &) {};
        QTest::newRow("create and write") << nothing << TreeAction([](const QDir &d) {
            VX_WRITE_FILE(d.filePath(QStringLiteral("a.txt")), "one");
            // Creating, writing and appending cause several notifications, yet the path is
            // expected once.
            QFile file(d.filePath(QStringLiteral("a.txt")));
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write("two"), 3);
        }) << QStringList{QStringLiteral("a.txt")};
        // The directories exist before watching starts, so only the file is expected and not the
        // directories that hold it.
        QTest::newRow("file in a sub-directory, not the directory")
            << TreeAction([](const QDir &d) { mkdir(d, QStringLiteral("sub/deeper")); })
            << TreeAction([](const QDir &d) { VX_WRITE_FILE(d.filePath(QStringLiteral("sub/deeper/f.txt")), "x"); })
            << QStringList{QStringLiteral("sub/deeper/f.txt")};
        QTest::newRow("rename gives both names")
            << TreeAction([](const QDir &d) { VX_WRITE_FILE(d.filePath(QStringLiteral("old.txt")), "x"); })
            << TreeAction([](const QDir &d) { rename(d, QStringLiteral("old.txt"), QStringLiteral("new.txt")); })
            << QStringList{QStringLiteral("old.txt"), QStringLiteral("new.txt")};
        QTest::newRow("deleted directory")
            << TreeAction([](const QDir &d) { mkdir(d, QStringLiteral("gone")); })
            << TreeAction([](const QDir &d) { QVERIFY(d.rmdir(QStringLiteral("gone"))); })
            << QStringList{QStringLiteral("gone")};
        // The file may be written before the new directory has a watch of its own. It is expected
        // all the same, so the watcher can't rely on notifications alone here.
        QTest::newRow("new sub-directory, then its file") << nothing << TreeAction([](const QDir &d) {
            mkdir(d, QStringLiteral("fresh"));
            VX_WRITE_FILE(d.filePath(QStringLiteral("fresh/f.txt")), "x");
        }) << QStringList{QStringLiteral("fresh"), QStringLiteral("fresh/f.txt")};
        QTest::newRow("directory moved within, then written below its new name")
            << TreeAction([](const QDir &d) { mkdir(d, QStringLiteral("before")); })
            << TreeAction([](const QDir &d) {
                   // The watch has to take on the directory's new name: the file must be reported
                   // below "after" and not below "before".
                   rename(d, QStringLiteral("before"), QStringLiteral("after"));
                   VX_WRITE_FILE(d.filePath(QStringLiteral("after/f.txt")), "x");
               })
            << QStringList{QStringLiteral("before"), QStringLiteral("after"), QStringLiteral("after/f.txt")};
        QTest::newRow("times changed") << TreeAction([](const QDir &d) { VX_WRITE_FILE(d.filePath(QStringLiteral("t.txt")), "x"); })
                                       << TreeAction([](const QDir &d) {
                                              const QString path = d.filePath(QStringLiteral("t.txt"));
                                              // Moves the time by 10 from its present value, so
                                              // that it really changes while the content stays the
                                              // same.
                                              QVERIFY(FileSystem::setModTime(path, FileSystem::getModTime(path) + 10));
                                          })
                                       << QStringList{QStringLiteral("t.txt")};
        // The placeholder layer's own mode and attribute changes start no run; another
        // program's mode change, and a write into a file the client just changed, do.
        QTest::newRow("the client's own attribute changes")
            << TreeAction([](const QDir &d) {
                   for (const auto *name : {"own.txt", "other.txt", "written.txt"}) {
                       VX_WRITE_FILE(d.filePath(QString::fromLatin1(name)), "x");
                   }
               })
            << TreeAction([](const QDir &d) {
                   // Noted before the changes are made, so that the note is there when the
                   // notification arrives. The file other.txt is left out to play a change by
                   // another program.
                   for (const auto *name : {"own.txt", "written.txt"}) {
                       noteOwnChange(d.filePath(QString::fromLatin1(name)));
                   }
                   // An empty set of permissions removes all rights, which is a real mode change.
                   // It must still go unreported, because the file was noted.
                   QVERIFY(QFile::setPermissions(d.filePath(QStringLiteral("own.txt")), QFile::Permissions()));
                   QVERIFY(QFile::setPermissions(d.filePath(QStringLiteral("other.txt")), QFile::ReadOwner));
                   QFile file(d.filePath(QStringLiteral("written.txt")));
                   // This file was noted too, but a write is more than an attribute change and has
                   // to be reported.
                   QVERIFY(file.open(QIODevice::Append));
                   QCOMPARE(file.write("y"), 1);
               })
            << QStringList{QStringLiteral("other.txt"), QStringLiteral("written.txt")};
    }

    void reportsTheChangedPaths()
    {
        QFETCH(TreeAction, prepare);
        QFETCH(TreeAction, change);
        QFETCH(QStringList, expected);
        QTemporaryDir root;
        const QDir dir(root.path());
        // Runs before the watcher is started, so the preparation can't show up among the reported
        // paths.
        prepare(dir);
        FolderWatcher watcher;
        QSignalSpy delivered(&watcher, &FolderWatcher::pathChanged);
        watcher.init(root.path());
        QVERIFY(waitUntilWatching(watcher));

        change(dir);
        QSet<QString> expectedPaths;
        for (const auto &relative : expected) {
            expectedPaths.insert(dir.filePath(relative));
        }
        // An exact comparison: a missing path fails it, and so does a surplus one.
        QCOMPARE(collectDeliveries(delivered, expectedPaths), expectedPaths);
    }

    void directoryMovedOutIsNoLongerWatched()
    {
        QTemporaryDir root;
        QTemporaryDir outside;
        const QDir dir(root.path());
        mkdir(dir, QStringLiteral("leaving/inner"));
        FolderWatcher watcher;
        QSignalSpy delivered(&watcher, &FolderWatcher::pathChanged);
        watcher.init(root.path());
        QVERIFY(waitUntilWatching(watcher));
        // The root, "leaving" and "leaving/inner" have one watch each.
        QCOMPARE(watcher.watchedDirectoryCount(), 3);

        QVERIFY(QFile::rename(dir.filePath(QStringLiteral("leaving")), outside.filePath(QStringLiteral("left"))));
        const QSet<QString> moved{dir.filePath(QStringLiteral("leaving"))};
        QCOMPARE(collectDeliveries(delivered, moved), moved);
        // Both watches of the moved tree are gone, 3 - 2 = 1. An inotify watch follows the
        // directory and not its name, so one left behind would go on reporting changes under the
        // old path.
        QCOMPARE(watcher.watchedDirectoryCount(), 1);

        // Written before the file inside, which serves as a marker: once "here.txt" has been
        // delivered, a report of this earlier write would have turned up as well.
        VX_WRITE_FILE(outside.filePath(QStringLiteral("left/inner/f.txt")), "x");
        VX_WRITE_FILE(dir.filePath(QStringLiteral("here.txt")), "x");
        const QSet<QString> inside{dir.filePath(QStringLiteral("here.txt"))};
        QCOMPARE(collectDeliveries(delivered, inside), inside);
    }

    void lostNotificationsReportTheRootAndWatchingGoesOn()
    {
        QTemporaryDir root;
        const QDir dir(root.path());
        mkdir(dir, QStringLiteral("sub"));
        FolderWatcher watcher;
        QSignalSpy delivered(&watcher, &FolderWatcher::pathChanged);
        QSignalSpy lost(&watcher, &FolderWatcher::lostChanges);
        watcher.init(root.path());
        QVERIFY(waitUntilWatching(watcher));

        watcher.simulateQueueOverflowForTest();
        QVERIFY(lost.wait());
        // After a loss nobody knows which paths changed, so the root stands for the whole tree. It
        // is reported with a trailing slash.
        const QSet<QString> rootOnly{root.path() + QLatin1Char('/')};
        QCOMPARE(collectDeliveries(delivered, rootOnly), rootOnly);
        QCOMPARE(lost.count(), 1);

        // The watches stand anew, below the root too.
        const QSet<QString> later{dir.filePath(QStringLiteral("sub/later.txt"))};
        QDeadlineTimer deadline(10s);
        // Waits until the root and "sub" are watched again. A file written before that might be
        // missed, since the watches are renewed on the watcher's thread.
        while (watcher.watchedDirectoryCount() != 2 && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        VX_WRITE_FILE(dir.filePath(QStringLiteral("sub/later.txt")), "x");
        QCOMPARE(collectDeliveries(delivered, later), later);
    }

    void missingRootWarnsRetriesAndStopsAtOnce()
    {
        QTemporaryDir parent;
        const QString root = parent.filePath(QStringLiteral("notyet"));
        LogCapture log;
        auto watcher = std::make_unique<FolderWatcher>();
        watcher->init(root);
        QDeadlineTimer deadline(10s);
        // The failure happens on the watcher's thread, so the message is polled for and not
        // expected right after init().
        while (!log.contains(QtWarningMsg, QStringLiteral("Failed to create handle for")) && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        // The watcher adds the slash to the root itself. The space before the comma belongs to the
        // message, as debug streams put one after each value.
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Failed to create handle for \"%1/\" , error:").arg(root)));
        QVERIFY(!watcher->isWatching());

        // The next attempt, 2 s on, finds the root.
        QVERIFY(QDir().mkpath(root));
        QVERIFY(waitUntilWatching(*watcher));

        // A stop during the pause after a failed attempt ends the thread without waiting it out.
        QVERIFY(parent.remove());
        // Starts the same watcher again on a root that is gone, so that its thread runs into the
        // pause after a failure.
        watcher->init(root);
        // Gives the first attempt time to fail, so that the stop falls into the pause and not
        // before it.
        QTest::qWait(100);
        QElapsedTimer stopping;
        stopping.start();
        watcher.reset();
        // The pause lasts 2 s, so ending in less than 1.5 s shows that it was interrupted and not
        // waited out.
        QVERIFY2(stopping.elapsed() < 1500, qPrintable(QString::number(stopping.elapsed())));
    }

    void stopBeforeTheFirstWatchEndsTheThread()
    {
        QTemporaryDir root;
        // Each round destroys the watcher right after the start. How far the thread has come by
        // then varies, so twenty rounds catch it at different points. Passing means that no round
        // hangs or crashes.
        for (int i = 0; i < 20; ++i) {
            FolderWatcher watcher;
            watcher.init(root.path());
        }
        FolderWatcher replaced;
        replaced.init(root.path());
        // A second init() has to end the first thread, which may not have set a watch yet, and
        // then start its own.
        replaced.init(root.path());
        QVERIFY(waitUntilWatching(replaced));
    }

    void coalescesAndFiltersEachDelivery_data()
    {
        QTest::addColumn<QStringList>("batch");
        QTest::addColumn<QStringList>("delivered");

        QTest::newRow("repeated path once") << QStringList{QStringLiteral("/r/a"), QStringLiteral("/r/a"), QStringLiteral("/r/b")}
                                            << QStringList{QStringLiteral("/r/a"), QStringLiteral("/r/b")};
        QTest::newRow("excluded file dropped") << QStringList{QStringLiteral("/r/x.tmp"), QStringLiteral("/r/b")} << QStringList{QStringLiteral("/r/b")};
        // Both forms of conflict name end in ".tmp" and match the filter below, yet they are
        // delivered: conflict files take precedence over the exclusion.
        QTest::newRow("excluded conflict files pass")
            << QStringList{QStringLiteral("/r/x_conflict-20260101-000000.tmp"), QStringLiteral("/r/y (conflicted copy 2026-01-01 000000).tmp")}
            << QStringList{QStringLiteral("/r/x_conflict-20260101-000000.tmp"), QStringLiteral("/r/y (conflicted copy 2026-01-01 000000).tmp")};
        QTest::newRow("all ignored: nothing") << QStringList{QStringLiteral("/r/x.tmp"), QStringLiteral("/r/y.tmp")} << QStringList{};
        QTest::newRow("empty batch: nothing") << QStringList{} << QStringList{};
    }

    void coalescesAndFiltersEachDelivery()
    {
        QFETCH(QStringList, batch);
        QFETCH(QStringList, delivered);
        FedWatcher watcher(nullptr, [](const QString &path) { return path.endsWith(QLatin1String(".tmp")); });
        QSignalSpy spy(&watcher, &FolderWatcher::pathChanged);
        // Three batches within one period make one delivery.
        for (int i = 0; i < 3; ++i) {
            watcher.changeDetected({batch.cbegin(), batch.cend()});
        }
        if (delivered.isEmpty()) {
            // When nothing is left after filtering, no signal comes at all, not even one with an
            // empty set. Four periods, 400 ms, are allowed for it.
            QVERIFY(!spy.wait(static_cast<int>(4 * shortDelivery.count())));
            return;
        }
        QVERIFY(spy.wait());
        QCOMPARE(spy.takeFirst().at(0).value<QSet<QString>>(), QSet<QString>(delivered.cbegin(), delivered.cend()));
        // No second delivery within three periods shows that the three batches were merged into
        // the one above.
        QVERIFY(!spy.wait(static_cast<int>(3 * shortDelivery.count())));

        // The timer keeps ticking: a later batch comes with the next tick.
        watcher.changeDetected({QStringLiteral("/r/later")});
        QVERIFY(spy.wait());
        QCOMPARE(spy.takeFirst().at(0).value<QSet<QString>>(), QSet<QString>{QStringLiteral("/r/later")});
    }

    void popChangeSetTakesWhatIsPending()
    {
        // With the 100 ms period from init(), a delivery could empty the pending set before
        // popChangeSet() reads it, so this test goes back to the default periods.
        FolderWatcher::setPeriodsForTest({});
        FedWatcher watcher(nullptr, [](const QString &path) { return path.endsWith(QLatin1String(".tmp")); });
        QSignalSpy spy(&watcher, &FolderWatcher::pathChanged);
        watcher.changeDetected({QStringLiteral("/r/a"), QStringLiteral("/r/b.tmp")});
        // The filter applies on this way out as well: the ".tmp" path is dropped.
        QCOMPARE(watcher.popChangeSet(), QSet<QString>{QStringLiteral("/r/a")});
        // The first call has taken the pending set, so the second finds nothing.
        QCOMPARE(watcher.popChangeSet(), QSet<QString>{});
        // Without init() there is nothing to count, and -1 sets that apart from a count of zero
        // watches.
        QCOMPARE(watcher.testLinuxWatchCount(), -1);
    }

    void selfTestIsClearedByTheExcludedTestFile()
    {
        QTemporaryDir root;
        const QString testFile = root.filePath(QStringLiteral(".tessarynsync.log"));
        VX_WRITE_FILE(testFile, "log");
        const qint64 before = FileSystem::getModTime(testFile);
        // The test file is excluded, so it never reaches pathChanged, but its notification must
        // still clear the self-test. The lambda holds a reference to the path, which is declared
        // earlier and outlives the watcher.
        FolderWatcher watcher(nullptr, [&](const QString &path) { return path == testFile; });
        QSignalSpy delivered(&watcher, &FolderWatcher::pathChanged);
        QSignalSpy unreliable(&watcher, &FolderWatcher::becameUnreliable);
        watcher.init(root.path());
        // Called without waiting for the watches: the self-test has to cope with being requested
        // before they stand.
        watcher.startNotificatonTest(testFile);

        QVERIFY(!unreliable.wait(3000));
        // The self-test touches the file by moving its modification time forward by one, which
        // leaves the content of the log alone.
        QCOMPARE(FileSystem::getModTime(testFile), before + 1);
        QCOMPARE(delivered.count(), 0);
        QVERIFY(watcher.isReliable());
    }

    // A folder before its first run has no sync-run log: the test makes it and
    // sees its own write, with no failed assertion on the way.
    void selfTestMakesTheMissingLogOfANewFolder()
    {
        QTemporaryDir root;
        const QString testFile = root.filePath(QStringLiteral(".tessarynsync.log"));
        FolderWatcher watcher(nullptr, [&](const QString &path) { return path == testFile; });
        QSignalSpy unreliable(&watcher, &FolderWatcher::becameUnreliable);
        LogCapture log;
        watcher.init(root.path());
        watcher.startNotificatonTest(testFile);
        // 3 s is twice the longest period set in init(), so a warning would have come by then.
        QVERIFY(!unreliable.wait(3000));
        QVERIFY(QFile::exists(testFile));
        QVERIFY(!log.contains(QtCriticalMsg, QStringLiteral("ENSURE")));
        QVERIFY(watcher.isReliable());
    }

    void selfTestWithoutNotificationWarns()
    {
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        FolderWatcher watcher;
        QSignalSpy unreliable(&watcher, &FolderWatcher::becameUnreliable);
        watcher.init(root.path());
        LogCapture log;
        // A file the watch does not see, and one that does not exist yet.
        const QString unseen = elsewhere.filePath(QStringLiteral("probe"));
        // The probe lies in a directory that isn't watched, so its notification can't arrive and
        // the test has to run out.
        watcher.startNotificatonTest(unseen);
        QVERIFY(unreliable.wait());
        QCOMPARE(unreliable.takeFirst().at(0).toString(), QStringLiteral("The watcher did not receive a test notification."));
        // A test file not there yet is made, as the log of a folder before its first run is: no failed assertion.
        QVERIFY(!log.contains(QtCriticalMsg, QStringLiteral("ENSURE")));
        QVERIFY(QFile::exists(unseen));
        // The signal is a warning only; the watcher goes on counting as reliable.
        QVERIFY(watcher.isReliable());

        // Each test runs on its own; an empty path starts none.
        watcher.startNotificatonTest(unseen);
        // The file exists by now, and the earlier warning doesn't suppress a new one.
        QVERIFY(unreliable.wait());
        watcher.startNotificatonTest(QString());
        QVERIFY(!unreliable.wait(2500));
    }

    void selfTestWaitsWhileTheRootCannotBeWatched()
    {
        QTemporaryDir parent;
        const QString root = parent.filePath(QStringLiteral("missing"));
        FolderWatcher watcher;
        QSignalSpy unreliable(&watcher, &FolderWatcher::becameUnreliable);
        watcher.init(root);
        watcher.startNotificatonTest(root + QStringLiteral("/.tessarynsync.log"));
        // While the root can't be watched, a missing notification proves nothing, so no warning
        // may come.
        QVERIFY(!unreliable.wait(3000));
        // Making the missing test file must not create the root directory along with it.
        QVERIFY(!QFile::exists(root));
    }
};

VX_TEST_MAIN(TestFolderWatcher)
#include "testfolderwatcher.moc"
