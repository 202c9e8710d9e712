// The progress record of a sync run, fed the way the engine feeds it: totals,
// counts, smoothed rates and estimates, the item texts and the dispatcher.

#include "libsync/progressdispatcher.h"

#include "support/testmain.h"

#include <QtCore/QTranslator>

#include <limits>

using namespace VXS;

namespace {

// Builds the item that the engine would hand over for one path. The defaults describe a single
// file coming down; affectedItems matters for a directory that stands for its content, as with the
// new directory of three, which adds 3 to the file total instead of 1. The instruction goes
// through its setter while the other fields are plain assignments.
SyncFileItem makeItemProgressInfo(const QString &file, SyncInstruction instruction, qint64 size = 0, ItemType type = ItemTypeFile,
    SyncFileItem::Direction direction = SyncFileItem::Down, quint32 affectedItems = 1)
{
    SyncFileItem item;
    item._file = file;
    item._type = type;
    item._direction = direction;
    item._size = size;
    item._affectedItems = affectedItems;
    item.setInstruction(instruction);
    return item;
}

// The estimate timer's slot: the tests drive the ticks themselves.
void tick(ProgressInfo &info, int times = 1)
{
    // Each invocation stands for one elapsed second, whatever the real clock says: 4000 bytes
    // reported before one tick give a rate of 4000 per second. That keeps the expected rates
    // exact.
    for (int i = 0; i < times; ++i) {
        // The slot is called by name, so a renamed slot shows up here as a failed QVERIFY at run
        // time and not as a build error. The direct connection runs it before invokeMethod()
        // returns, and callers can compare right after tick(). A failing QVERIFY returns from this
        // helper alone; the calling test goes on and fails at its next comparison.
        QVERIFY(QMetaObject::invokeMethod(&info, "updateEstimates", Qt::DirectConnection));
    }
}

}

// Hears the dispatcher as a view does. The record must be read during the call.
class Listener : public QObject
{
    Q_OBJECT

public:
    // One line per signal received, in order of arrival, so that a single list comparison checks
    // the arguments, the number of signals and their order.
    QStringList heard;
    // Filled by the five slots alike. The pointers are stored and compared but never followed,
    // because the test passes an address with no object behind it.
    QList<Folder *> folders;

public Q_SLOTS:
    // The parameter types are spelled with their namespace because the connections are made from
    // SIGNAL and SLOT strings, which are matched as text. Writing Folder here without VXS:: would
    // still build, but the connection would fail at run time.
    void progressInfo(VXS::Folder *folder, const VXS::ProgressInfo &progress)
    {
        folders << folder;
        heard << QStringLiteral("progress %1 of %2").arg(progress.completedFiles()).arg(progress.totalFiles());
    }
    void itemCompleted(VXS::Folder *folder, const VXS::SyncFileItemPtr &item)
    {
        folders << folder;
        heard << QStringLiteral("completed ") + item->_file;
    }
    // The category is written without VXS::, exactly as the SIGNAL and SLOT strings spell it; the
    // two have to change together. Logging it as a number makes InsufficientRemoteStorage appear
    // as "error quota 1".
    void syncError(VXS::Folder *folder, const QString &message, ErrorCategoryPrivate::ErrorCategory category)
    {
        folders << folder;
        heard << QStringLiteral("error %1 %2").arg(message).arg(int(category));
    }
    void excluded(VXS::Folder *folder, const QString &path)
    {
        folders << folder;
        heard << QStringLiteral("excluded ") + path;
    }
    void folderConflicts(VXS::Folder *folder, const QStringList &paths)
    {
        folders << folder;
        heard << QStringLiteral("conflicts ") + paths.join(QLatin1Char(','));
    }
};

// Every test builds its own ProgressInfo and feeds it in the engine's order: adjustTotalsForFile()
// for the planned items, setProgressItem() with the bytes done so far, setProgressComplete() at
// the end. Ticks turn the differences between reports into rates. Two tests let the real estimate
// timer be started, and one of them waits for it; the others that look at rates call tick(). The
// last tests leave the record and cover the texts, the status kinds and the dispatcher.
class TestProgressInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fall into three groups: items counted with their bytes, items counted as files
    // without bytes, and items not counted at all. They all carry a size of 1000, so a row of the
    // second or third group fails if the size slips into the totals. sizeDependent is also what
    // isSizeDependent() must answer for the item.
    void itemKinds_data()
    {
        QTest::addColumn<SyncFileItem>("item");
        QTest::addColumn<qint64>("countedFiles");
        QTest::addColumn<bool>("sizeDependent");

        QTest::newRow("new file up") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_NEW, 1000, ItemTypeFile, SyncFileItem::Up) << 1LL << true;
        QTest::newRow("changed file down") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_SYNC, 1000) << 1LL << true;
        QTest::newRow("conflict") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_CONFLICT, 1000) << 1LL << true;
        QTest::newRow("type change") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_TYPE_CHANGE, 1000) << 1LL << true;
        QTest::newRow("virtual file download") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_SYNC, 1000, ItemTypeVirtualFileDownload) << 1LL << true;
        QTest::newRow("removal") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_REMOVE, 1000) << 1LL << false;
        QTest::newRow("move") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_RENAME, 1000) << 1LL << false;
        // The directory counts as three files through its affected items, and its own size of 1000
        // must not enter the byte total.
        QTest::newRow("new directory of three")
            << makeItemProgressInfo("d", CSYNC_INSTRUCTION_NEW, 1000, ItemTypeDirectory, SyncFileItem::Down, 3) << 3LL << false;
        QTest::newRow("new virtual file") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_NEW, 1000, ItemTypeVirtualFile) << 1LL << false;
        QTest::newRow("dehydration") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_SYNC, 1000, ItemTypeVirtualFileDehydration) << 1LL << false;
        QTest::newRow("ignored") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_IGNORE, 1000) << 0LL << false;
        QTest::newRow("error") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_ERROR, 1000) << 0LL << false;
        QTest::newRow("metadata only") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_UPDATE_METADATA, 1000) << 0LL << false;
        QTest::newRow("nothing to do") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_NONE, 1000) << 0LL << false;
    }
    // Takes one item through its whole life: planned, reported at 400 bytes, resized to 2000,
    // finished. An upload of 1000 bytes gives totals of 1 file and 1000 bytes, then 400 bytes
    // completed, then a total of 2000, and at the end 2000 completed. An ignored item has to leave
    // every one of these figures at zero.
    void itemKinds()
    {
        QFETCH(SyncFileItem, item);
        QFETCH(qint64, countedFiles);
        QFETCH(bool, sizeDependent);
        const bool counted = countedFiles > 0;
        const qint64 bytes = sizeDependent ? item._size : 0;

        QCOMPARE(ProgressInfo::isSizeDependent(item), sizeDependent);

        ProgressInfo info;
        info.adjustTotalsForFile(item);
        QCOMPARE(info.totalFiles(), countedFiles);
        QCOMPARE(info.totalSize(), bytes);

        info.setProgressItem(item, 400);
        QCOMPARE(info._itemsInProgress.contains(item._file), counted);
        QCOMPARE(info.completedSize(), sizeDependent ? 400 : 0);
        // An item in progress adds one to the current file, however many it stands for: the
        // directory of three reads 1 here and 3 once it is complete.
        QCOMPARE(info.currentFile(), counted ? 1 : 0);

        info.updateTotalsForFile(item, 2000);
        // The correction is the difference between the new size and the old, 2000 - 1000. It is
        // applied to each counted item, even one whose bytes were not in the total, so a removal
        // goes from 0 to 1000 while an upload goes from 1000 to 2000.
        QCOMPARE(info.totalSize(), counted ? bytes + 1000 : 0);

        info.setProgressComplete(item);
        QCOMPARE(info.completedFiles(), countedFiles);
        QVERIFY(info._itemsInProgress.isEmpty());
        // Finishing credits the full corrected size and not the 400 bytes last reported.
        QCOMPARE(info.completedSize(), sizeDependent ? 2000 : 0);
        // An item that is not counted must not become the last finished one either, or a view
        // would show ignored files as work done.
        QCOMPARE(info._lastFinishedItem._file, counted ? item._file : QString());
    }

    // Plays two runs on one record, because the engine keeps the record between runs and reset()
    // is what separates them. Before the first run each kind of state is filled with leftovers:
    // status, discovery folders, totals, an item in progress, a finished item and the running
    // timer.
    void simulatedRun()
    {
        ProgressInfo info;
        info._runStatus = ProgressInfo::Discovery;
        info._discoveringLocalFolder = QStringLiteral("docs");
        info._discoveringRemoteFolder = QStringLiteral("remote docs");
        info.adjustTotalsForFile(makeItemProgressInfo("stale", CSYNC_INSTRUCTION_NEW, 10));
        info.setProgressItem(makeItemProgressInfo("stale", CSYNC_INSTRUCTION_NEW, 10), 5);
        info.setProgressComplete(makeItemProgressInfo("stale too", CSYNC_INSTRUCTION_REMOVE));
        info.startEstimateUpdates();

        // A new run starts from nothing.
        info.reset();
        QCOMPARE(info.status(), ProgressInfo::None);
        QVERIFY(info._discoveringLocalFolder.isEmpty());
        QVERIFY(info._discoveringRemoteFolder.isEmpty());
        QVERIFY(info._lastFinishedItem.isEmpty());
        QCOMPARE(info.completedFiles(), 0);
        QCOMPARE(info.totalFiles(), 0);
        QCOMPARE(info.totalSize(), 0);
        QVERIFY(info._itemsInProgress.isEmpty());
        // reset() also has to stop the timer; otherwise ticks would go on sampling while the next
        // run is still being planned.
        QVERIFY(!info.isUpdatingEstimates());

        // The four items differ in what they add. The files add 1 each with 5000 and 1000 bytes,
        // the directory adds 4 files, and the removal adds 1 file while its 700 bytes stay out: 7
        // files and 6000 bytes in all.
        const SyncFileItem big = makeItemProgressInfo("docs/big.bin", CSYNC_INSTRUCTION_NEW, 5000, ItemTypeFile, SyncFileItem::Up);
        const SyncFileItem small = makeItemProgressInfo("docs/small.txt", CSYNC_INSTRUCTION_SYNC, 1000);
        const SyncFileItem dir = makeItemProgressInfo("photos", CSYNC_INSTRUCTION_NEW, 0, ItemTypeDirectory, SyncFileItem::Down, 4);
        const SyncFileItem gone = makeItemProgressInfo("old.txt", CSYNC_INSTRUCTION_REMOVE, 700);
        for (const SyncFileItem &item : {big, small, dir, gone}) {
            info.adjustTotalsForFile(item);
        }
        QCOMPARE(info.totalFiles(), 7);
        QCOMPARE(info.totalSize(), 6000);
        // At the starting peaks: 7 files at 10/s and 6000 bytes at 2000000/s.
        QCOMPARE(info.optimisticEta(), quint64(703));

        info._runStatus = ProgressInfo::Propagation;
        info.startEstimateUpdates();
        QVERIFY(info.isUpdatingEstimates());

        // The directory is finished without ever having been reported in progress, which is
        // allowed: its 4 files count at once.
        info.setProgressComplete(dir);
        QCOMPARE(info._lastFinishedItem._file, dir._file);
        info.setProgressItem(big, 1000);
        // The next progress report clears the last finished item, so that a view can tell current
        // work from finished work.
        QVERIFY(info._lastFinishedItem.isEmpty());
        info.setProgressItem(small, 250);
        QCOMPARE(info.currentFile(), 4 + 2);
        QCOMPARE(info.completedSize(), 1250);

        // A report gives the bytes done so far and replaces the earlier one: 3000 stands for the
        // whole transfer and is not added to the 1000 before it.
        info.setProgressItem(big, 3000);
        info.setProgressComplete(small);
        QCOMPARE(info.completedFiles(), 5);
        QCOMPARE(info.currentFile(), 5 + 1);
        // The finished file counts with its full 1000 bytes although its last report said 250;
        // with the 3000 of the one still running that makes 4000.
        QCOMPARE(info.completedSize(), 4000);

        info.setProgressComplete(big);
        info.setProgressComplete(gone);
        info._runStatus = ProgressInfo::Done;
        QCOMPARE(info.completedFiles(), info.totalFiles());
        // With nothing left in progress, the current file equals the number of completed files.
        QCOMPARE(info.currentFile(), info.completedFiles());
        QCOMPARE(info.completedSize(), info.totalSize());
        QCOMPARE(info._lastFinishedItem._file, gone._file);

        // The timer runs until the next run begins.
        QVERIFY(info.isUpdatingEstimates());
        info.reset();
        QVERIFY(!info.isUpdatingEstimates());
        QCOMPARE(info.completedSize(), 0);
        QCOMPARE(info.completedFiles(), 0);

        // Bytes finished in the last run do not count in the next.
        info.adjustTotalsForFile(big);
        info.setProgressItem(big, 100);
        QCOMPARE(info.completedSize(), 100);
    }

    void estimateTimerDrivesTheRates()
    {
        // The one test that depends on the real timer. The retrying check spins the event loop,
        // without which the timer could not fire, and returns as soon as a rate appears; the 30
        // seconds are just an upper bound for slow machines.
        ProgressInfo info;
        const SyncFileItem item = makeItemProgressInfo("a", CSYNC_INSTRUCTION_NEW, 1000000);
        info.adjustTotalsForFile(item);
        info.startEstimateUpdates();
        info.setProgressItem(item, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(info.totalProgress().estimatedRate > 0, 30000);
    }

    // Follows one transfer of 10000 bytes through reports that do not simply grow: too many bytes,
    // a step back, and a restart from a lower figure.
    void reportsAreClamped()
    {
        ProgressInfo info;
        const SyncFileItem item = makeItemProgressInfo("a", CSYNC_INSTRUCTION_SYNC, 10000);
        info.adjustTotalsForFile(item);

        info.setProgressItem(item, 25000);
        QCOMPARE(info.completedSize(), 10000);

        // A lower report is accepted as it is. Only the upper end is bounded, by the size of the
        // item.
        info.setProgressItem(item, 4000);
        QCOMPARE(info.completedSize(), 4000);
        tick(info);
        // The first second's amount is the rate as it stands.
        QCOMPARE(info.fileProgress(item).estimatedRate, 4000);
        // 6000 bytes are left at 4000 per second, which is 1.5 seconds.
        QCOMPARE(info.fileProgress(item).estimatedRemainingMsecs, quint64(1500));

        // The transfer restarts: the rate's reference goes down with it, so the
        // rate falls only by smoothing (0.27 × 4000), never below zero.
        info.setProgressItem(item, 1000);
        tick(info);
        QCOMPARE(info.fileProgress(item).estimatedRate, 1080);
        // The run's rate has to follow the same rule as the item's: a restart must not be booked
        // as negative bytes there either.
        QCOMPARE(info.totalProgress().estimatedRate, 1080);

        // An item finished twice still counts as one of one.
        info.setProgressComplete(item);
        info.setProgressComplete(item);
        QCOMPARE(info.completedFiles(), 1);
    }

    // A finished item is credited with its bytes when a progress entry exists for it. The silent
    // file counts as completed, but its 700 bytes stay out, so the run shows 2 of 2 files and 300
    // of 1000 bytes.
    void finishedWithoutProgressAddsNoBytes()
    {
        ProgressInfo info;
        const SyncFileItem reported = makeItemProgressInfo("reported", CSYNC_INSTRUCTION_NEW, 300);
        const SyncFileItem silent = makeItemProgressInfo("silent", CSYNC_INSTRUCTION_NEW, 700);
        info.adjustTotalsForFile(reported);
        info.adjustTotalsForFile(silent);
        info.setProgressItem(reported, 300);
        info.setProgressComplete(reported);
        info.setProgressComplete(silent);
        QCOMPARE(info.completedFiles(), 2);
        QCOMPARE(info.completedSize(), 300);
        // Finishing an item that was never reported must not leave a progress entry behind for it.
        QVERIFY(!info._itemsInProgress.contains(silent._file));
    }

    // The item starts with 1000 bytes and the total with 1500, so each expected total is the new
    // size plus the 500 of the other item. In the rows with -1 no progress entry exists yet when
    // the size changes.
    void sizeChangesDuringTransfer_data()
    {
        QTest::addColumn<qint64>("reportedBefore"); // -1: no report before the change
        QTest::addColumn<qint64>("newSize");
        QTest::addColumn<qint64>("expectedTotal");

        // The run's total also holds another item of 500 bytes.
        QTest::newRow("grows after a report") << 300LL << 1500LL << 2000LL;
        QTest::newRow("shrinks after a report") << 800LL << 400LL << 900LL;
        QTest::newRow("grows before any report") << -1LL << 1200LL << 1700LL;
        QTest::newRow("shrinks before any report") << -1LL << 100LL << 600LL;
    }
    void sizeChangesDuringTransfer()
    {
        QFETCH(qint64, reportedBefore);
        QFETCH(qint64, newSize);
        QFETCH(qint64, expectedTotal);

        ProgressInfo info;
        const SyncFileItem item = makeItemProgressInfo("a", CSYNC_INSTRUCTION_NEW, 1000, ItemTypeFile, SyncFileItem::Up);
        const SyncFileItem other = makeItemProgressInfo("b", CSYNC_INSTRUCTION_NEW, 500);
        info.adjustTotalsForFile(item);
        info.adjustTotalsForFile(other);
        // The other item stays at 200 bytes throughout. It makes visible that the correction
        // touches nothing but the item it is meant for.
        info.setProgressItem(other, 200);
        if (reportedBefore >= 0) {
            info.setProgressItem(item, reportedBefore);
        }

        info.updateTotalsForFile(item, newSize);
        QCOMPARE(info.totalSize(), expectedTotal);
        // The corrected size is kept in the progress entry, which updateTotalsForFile() creates
        // when no report has come in yet. The item passed in is const and still says 1000.
        QCOMPARE(info._itemsInProgress.value(item._file).progress._total, newSize);
        // Bytes reported against the old size are dropped, so the completed size falls back to the
        // other item's 200 until the next report.
        QCOMPARE(info._itemsInProgress.value(item._file).progress.completed(), 0);
        QCOMPARE(info.completedSize(), 200);

        // A second change measures from the corrected size, not the item's.
        info.updateTotalsForFile(item, newSize + 10);
        QCOMPARE(info.totalSize(), expectedTotal + 10);

        info.setProgressItem(item, newSize + 10);
        info.setProgressComplete(item);
        QCOMPARE(info.completedSize(), newSize + 10 + 200);
    }

    // Checks the smoothing step by step. The share of the newest second is 1 at the first tick,
    // then 0.73, 0.541, 0.4087 and 0.31609, each being 0.7 times the one before plus 0.03. Early
    // ticks therefore follow the transfer closely and later ones weigh the past more. The item is
    // large enough never to come near its end.
    void rateSequence()
    {
        ProgressInfo info;
        const SyncFileItem item = makeItemProgressInfo("a", CSYNC_INSTRUCTION_NEW, 1000000000);
        info.adjustTotalsForFile(item);

        // No rate yet: no estimate, rather than a remaining time of "now".
        info.setProgressItem(item, 0);
        tick(info);
        QCOMPARE(info.fileProgress(item).estimatedRate, 0);
        QCOMPARE(info.fileProgress(item).estimatedRemainingMsecs, quint64(0));

        // Each step: bytes done in that second, rate afterwards. The first tick
        // after the warm-up weight started counting (this is the second one)
        // smooths by 0.27, then 0.459, 0.5913, 0.68391.
        struct Step
        {
            qint64 bytes;
            qint64 rate;
        };
        // 0.27*0 + 0.73*1000; 0.459*730 + 0.541*2000; 0.5913*1417.07; 0.68391*837.91...
        const Step steps[] = {{1000, 730}, {2000, 1417}, {0, 837}, {0, 573}};
        qint64 done = 0;
        for (const Step &step : steps) {
            // Reports are cumulative, so the steps are summed up; a step of 0 repeats the same
            // report and lets the rate decay.
            done += step.bytes;
            info.setProgressItem(item, done);
            tick(info);
            QCOMPARE(info.fileProgress(item).estimatedRate, step.rate);
            QCOMPARE(info.totalProgress().estimatedRate, step.rate);
        }
        const auto estimate = info.fileProgress(item);
        // Nothing moves files here, so the byte estimate stands alone.
        QCOMPARE(info.totalProgress().estimatedRemainingMsecs, estimate.estimatedRemainingMsecs);
    }

    // After the first tick the rate is 1000000 per second with 999000000 bytes left, so the
    // remaining time starts at 999000 ms. Then nothing arrives any more: the rate shrinks toward
    // zero with every tick and the quotient grows without bound.
    void stalledTransferKeepsGrowingItsRemainingTime()
    {
        ProgressInfo info;
        const SyncFileItem item = makeItemProgressInfo("a", CSYNC_INSTRUCTION_NEW, 1000000000);
        info.adjustTotalsForFile(item);
        info.setProgressItem(item, 1000000);
        tick(info);

        // Within minutes the time passes what 64 bits hold; it must not wrap.
        quint64 previous = info.totalProgress().estimatedRemainingMsecs;
        for (int second = 0; second < 1000; ++second) {
            tick(info);
            const quint64 remaining = info.totalProgress().estimatedRemainingMsecs;
            // Greater or equal, because the value stays put once it has reached the maximum. The
            // message names the second in which the order broke, as the loop runs a thousand
            // times.
            QVERIFY2(remaining >= previous, qPrintable(QStringLiteral("second %1: %2 after %3").arg(second).arg(remaining).arg(previous)));
            QCOMPARE(info.fileProgress(item).estimatedRemainingMsecs, remaining);
            previous = remaining;
        }
        // The time has to stop at the largest value the type holds. Converting a larger double to
        // an integer is undefined behaviour and could come out as a small time.
        QCOMPARE(previous, std::numeric_limits<quint64>::max());
        QVERIFY(!info.trustEta());
    }

    void filesOnlyRun()
    {
        // With no bytes in the run the estimate falls back to files: 4 of 10 finish in the first
        // second, so the rate is 4 files per second and the 6 left take 1500 ms. The size of 100
        // on each removal must play no part.
        ProgressInfo info;
        for (int i = 0; i < 10; ++i) {
            info.adjustTotalsForFile(makeItemProgressInfo(QStringLiteral("gone%1").arg(i), CSYNC_INSTRUCTION_REMOVE, 100));
        }
        QCOMPARE(info.totalSize(), 0);
        for (int i = 0; i < 4; ++i) {
            info.setProgressComplete(makeItemProgressInfo(QStringLiteral("gone%1").arg(i), CSYNC_INSTRUCTION_REMOVE, 100));
        }
        tick(info);
        const auto estimate = info.totalProgress();
        QCOMPARE(estimate.estimatedRate, 4);
        QCOMPARE(estimate.estimatedRemainingMsecs, quint64(1500));
    }

    // Many small files flowing at their peak while few bytes move: the time at
    // peak rates replaces the byte estimate, in proportion.
    void blendedEstimate_data()
    {
        // Each row describes the state after one second: how many files are finished and how many
        // bytes of the next have arrived. optimisticWeight is the share of the estimate at peak
        // rates; the rest comes from the bytes. Every row moves some bytes in that second, since
        // the expected value divides by them.
        QTest::addColumn<int>("files");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<int>("finishedInFirstSecond");
        QTest::addColumn<qint64>("bytesOfNextFile");
        QTest::addColumn<double>("optimisticWeight");
        QTest::addColumn<bool>("trusted");

        QTest::newRow("small files at peak") << 1000 << 10LL << 20 << 0LL << 1.0 << true;
        // No file finishes, so the peak estimate gets no weight: 9600000 bytes at 400000 per
        // second take 24 seconds.
        QTest::newRow("large files, bytes fast") << 10 << 1000000LL << 0 << 400000LL << 0.0 << true;
        // 20 files of 5500 bytes are 110000 bytes per second, 5.5 % of the starting peak of
        // 2000000. That lies half way in the range over which the byte rate counts as slow, hence
        // a weight of one half.
        QTest::newRow("files at peak, bytes half slow") << 1000 << 5500LL << 20 << 0LL << 0.5 << true;
        // 7 files per second lie two thirds of the way from half to four fifths of the starting peak of 10.
        QTest::newRow("files nearing the starting peak") << 1000 << 10LL << 7 << 0LL << 2.0 / 3.0 << true;
        // Nothing finishes and 1000 bytes per second leave 999999 seconds, while the peak rates
        // promise about 500. With the two so far apart the estimate is not to be trusted.
        QTest::newRow("one huge file trickling") << 1 << 1000000000LL << 0 << 1000LL << 0.0 << false;
    }
    // Sets up one second of work, ticks once, and compares the run's remaining time with a mix
    // computed here. For the row with 7 files the bytes alone give about 141.9 s and the peak
    // rates about 99.3 s; two thirds of the second and one third of the first make about 113.5 s.
    void blendedEstimate()
    {
        QFETCH(int, files);
        QFETCH(qint64, fileSize);
        QFETCH(int, finishedInFirstSecond);
        QFETCH(qint64, bytesOfNextFile);
        QFETCH(double, optimisticWeight);
        QFETCH(bool, trusted);

        ProgressInfo info;
        QList<SyncFileItem> items;
        for (int i = 0; i < files; ++i) {
            items.append(makeItemProgressInfo(QStringLiteral("f%1").arg(i), CSYNC_INSTRUCTION_NEW, fileSize, ItemTypeFile, SyncFileItem::Up));
            info.adjustTotalsForFile(items.last());
        }
        for (int i = 0; i < finishedInFirstSecond; ++i) {
            // The report has to come before the completion, because a file finished without one
            // adds no bytes and the byte rate would be zero.
            info.setProgressItem(items[i], fileSize);
            info.setProgressComplete(items[i]);
        }
        if (bytesOfNextFile > 0) {
            info.setProgressItem(items[finishedInFirstSecond], bytesOfNextFile);
        }
        tick(info);

        const quint64 byteRemaining = [&] {
            const qint64 done = finishedInFirstSecond * fileSize + bytesOfNextFile;
            // After the first tick the rate equals the bytes done, so the bytes left divided by
            // the bytes done are seconds.
            return quint64(double(files * fileSize - done) / double(done) * 1000.0);
        }();
        const double expected = optimisticWeight * double(info.optimisticEta()) + (1.0 - optimisticWeight) * double(byteRemaining);
        const auto estimate = info.totalProgress();
        // One millisecond of tolerance covers the fractions lost when the separate estimates are
        // cut to whole numbers.
        QVERIFY2(qAbs(double(estimate.estimatedRemainingMsecs) - expected) <= 1.0,
            qPrintable(QStringLiteral("%1 instead of %2").arg(estimate.estimatedRemainingMsecs).arg(expected)));
        QCOMPARE(info.trustEta(), trusted);
    }

    // The peak rate is the fastest seen so far and starts at 10 files per second. 100 files take
    // 10000 ms at first; after 50 of them finish in one second the peak is 50.
    void peaksRiseDuringARunAndFallAtReset()
    {
        ProgressInfo info;
        QList<SyncFileItem> items;
        for (int i = 0; i < 100; ++i) {
            items.append(makeItemProgressInfo(QStringLiteral("f%1").arg(i), CSYNC_INSTRUCTION_REMOVE));
            info.adjustTotalsForFile(items.last());
        }
        QCOMPARE(info.optimisticEta(), quint64(10000));
        for (int i = 0; i < 50; ++i) {
            info.setProgressComplete(items[i]);
        }
        tick(info);
        // 50 files left at the new peak of 50 per second.
        QCOMPARE(info.optimisticEta(), quint64(1000));
        // Three idle seconds lower the current rate but must leave the peak, and with it this
        // estimate, alone.
        tick(info, 3);
        QCOMPARE(info.optimisticEta(), quint64(1000));

        info.reset();
        info.adjustTotalsForFile(items.first());
        // One file at the starting peak takes 100 ms. Had the peak of 50 survived reset(), it
        // would be 20.
        QCOMPARE(info.optimisticEta(), quint64(100));
    }

    // action is the text for work under way and result the text for finished work. Both depend on
    // the instruction first, then on direction and item type, so the rows vary one of these at a
    // time.
    void texts_data()
    {
        QTest::addColumn<SyncFileItem>("item");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");

        auto renamed = [](const QString &from, const QString &to) {
            SyncFileItem item = makeItemProgressInfo(from, CSYNC_INSTRUCTION_RENAME);
            item._renameTarget = to;
            return item;
        };
        const auto up = SyncFileItem::Up;
        const auto down = SyncFileItem::Down;

        QTest::newRow("removal") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_REMOVE) << "deleting" << "Deleted";
        QTest::newRow("rename at the root") << renamed("a.txt", "b.txt") << "moving" << "Renamed a.txt to b.txt";
        QTest::newRow("rename in a folder") << renamed("d/a.txt", "d/b.txt") << "moving" << "Renamed d/a.txt to d/b.txt";
        QTest::newRow("move between folders") << renamed("d/a.txt", "e/a.txt") << "moving" << "Moved d/a.txt to e/a.txt";
        QTest::newRow("move out of the root") << renamed("a.txt", "d/a.txt") << "moving" << "Moved a.txt to d/a.txt";
        // Whether it is a rename or a move depends on the whole parent path. The last folder name
        // is "d" on both sides here, so comparing that name alone would call this a rename.
        QTest::newRow("move into a folder of the same name")
            << renamed("d/a.txt", "d/d/a.txt") << "moving" << "Moved d/a.txt to d/d/a.txt";
        // Both names have to be filled in together. One after the other, the first name would
        // bring its own %1 into the text and the second name would land there, giving "Renamed %2
        // %1.txt.txt to %2".
        QTest::newRow("names holding placeholders") << renamed("%2 %1.txt", "%1.txt") << "moving" << "Renamed %2 %1.txt to %1.txt";
        QTest::newRow("new up") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_NEW, 0, ItemTypeFile, up) << "uploading" << "Uploaded";
        QTest::newRow("new down") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_NEW, 0, ItemTypeFile, down) << "downloading" << "Downloaded";
        QTest::newRow("changed up") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_SYNC, 0, ItemTypeFile, up) << "uploading" << "Uploaded";
        QTest::newRow("type change down")
            << makeItemProgressInfo("a", CSYNC_INSTRUCTION_TYPE_CHANGE, 0, ItemTypeFile, down) << "downloading" << "Downloaded";
        // An item without a direction is described as a download.
        QTest::newRow("no direction") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_SYNC, 0, ItemTypeFile, SyncFileItem::None) << "downloading"
                                      << "Downloaded";
        QTest::newRow("virtual file") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_NEW, 0, ItemTypeVirtualFile, down) << "downloading"
                                      << "Virtual file created";
        QTest::newRow("dehydration") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_SYNC, 0, ItemTypeVirtualFileDehydration, down) << "downloading"
                                     << "Replaced by virtual file";
        // The special texts for virtual files hold for the way down only; going up, the same type
        // reads like any other upload.
        QTest::newRow("virtual file up") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_NEW, 0, ItemTypeVirtualFile, up) << "uploading" << "Uploaded";
        QTest::newRow("conflict down") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_CONFLICT, 0, ItemTypeFile, down) << "downloading"
                                       << "Server version downloaded, local copy was backed up as conflict file";
        // For a conflict the result text ignores both direction and type, while the action still
        // follows the direction.
        QTest::newRow("conflict up") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_CONFLICT, 0, ItemTypeVirtualFile, up) << "uploading"
                                     << "Server version downloaded, local copy was backed up as conflict file";
        QTest::newRow("ignored") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_IGNORE) << "ignoring" << "Ignored";
        QTest::newRow("error") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_ERROR) << "error" << "Error";
        QTest::newRow("metadata") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_UPDATE_METADATA) << "updating local metadata" << "Updated local metadata";
        QTest::newRow("nothing") << makeItemProgressInfo("a", CSYNC_INSTRUCTION_NONE) << "" << "Unknown";
        // Two instruction bits at once match no single instruction and have to end in the fallback
        // texts. The integer casts are needed to combine the enumerators.
        QTest::newRow("not one instruction")
            << makeItemProgressInfo("a", SyncInstruction(int(CSYNC_INSTRUCTION_NEW) | int(CSYNC_INSTRUCTION_REMOVE))) << "" << "Unknown";
    }
    void texts()
    {
        QFETCH(SyncFileItem, item);
        QFETCH(QString, action);
        QFETCH(QString, result);
        QCOMPARE(Progress::asActionString(item), action);
        QCOMPARE(Progress::asResultString(item), result);
    }

    // Installs a translator that puts angle brackets around texts from the "progress" context. The
    // brackets enclose the finished sentence with both names in it, which shows that the pattern
    // is looked up first and the names are filled in afterwards.
    void textsAreTranslatedAsProgress()
    {
        class Translator : public QTranslator
        {
        public:
            QString translate(const char *context, const char *sourceText, const char *, int) const override
            {
                // Returning a null string for other contexts tells Qt that there is no translation
                // here, so unrelated texts keep their source wording.
                return QByteArrayView(context) == "progress" ? QStringLiteral("<%1>").arg(QString::fromUtf8(sourceText)) : QString();
            }
            // A QTranslator without a loaded catalogue calls itself empty, and installTranslator()
            // returns false for such a one.
            bool isEmpty() const override { return false; }
        } translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        SyncFileItem item = makeItemProgressInfo("a", CSYNC_INSTRUCTION_RENAME);
        item._renameTarget = QStringLiteral("b");
        const QString action = Progress::asActionString(item);
        const QString result = Progress::asResultString(item);
        // The texts are fetched first and compared after the removal: a failing QCOMPARE leaves
        // the method at once and would skip the call.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(action, QStringLiteral("<moving>"));
        QCOMPARE(result, QStringLiteral("<Renamed a to b>"));
    }

    // The rows come from the enumeration itself, so a status added later gets a row by itself and
    // is expected not to be a warning until it is put on the list here.
    void statusKinds_data()
    {
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<bool>("warning");

        const QMetaEnum statuses = QMetaEnum::fromType<SyncFileItem::Status>();
        const QList<SyncFileItem::Status> warnings = {SyncFileItem::FatalError, SyncFileItem::NormalError, SyncFileItem::SoftError,
            SyncFileItem::Conflict, SyncFileItem::FileIgnored, SyncFileItem::Restoration, SyncFileItem::DetailError,
            SyncFileItem::BlacklistedError};
        for (int i = 0; i < statuses.keyCount(); ++i) {
            const auto status = static_cast<SyncFileItem::Status>(statuses.value(i));
            // StatusCount closes the enumeration as a count and is no status that an item can
            // have.
            if (status != SyncFileItem::StatusCount) {
                QTest::newRow(statuses.key(i)) << status << warnings.contains(status);
            }
        }
    }
    void statusKinds()
    {
        QFETCH(SyncFileItem::Status, status);
        QFETCH(bool, warning);
        QCOMPARE(Progress::isWarningKind(status), warning);
        // FileIgnored is the one status of this kind, and it is on the warning list as well: the
        // two questions do not exclude each other.
        QCOMPARE(Progress::isIgnoredKind(status), status == SyncFileItem::FileIgnored);
    }

    void dispatcherCarriesEveryFoldersReports()
    {
        ProgressDispatcher *dispatcher = ProgressDispatcher::instance();
        QVERIFY(dispatcher);
        QCOMPARE(ProgressDispatcher::instance(), dispatcher);
        QCOMPARE(dispatcher->parent(), nullptr);

        // Folders live in the user-interface library, where they are complete
        // types; here any address stands for one, and the views' string-based
        // connections are what can be made.
        auto *folder = reinterpret_cast<Folder *>(quintptr(0x1000));
        // Lives on the stack while the dispatcher is a single shared object. The listener's
        // destructor takes its connections away, so later signals do not reach a dead receiver.
        Listener listener;
        // A string-based connection with a wrong signature is reported by its return value and a
        // runtime warning alone, so each one is checked.
        QVERIFY(connect(dispatcher, SIGNAL(progressInfo(VXS::Folder *, VXS::ProgressInfo)), &listener,
            SLOT(progressInfo(VXS::Folder *, VXS::ProgressInfo))));
        QVERIFY(connect(dispatcher, SIGNAL(itemCompleted(VXS::Folder *, VXS::SyncFileItemPtr)), &listener,
            SLOT(itemCompleted(VXS::Folder *, VXS::SyncFileItemPtr))));
        QVERIFY(connect(dispatcher, SIGNAL(syncError(VXS::Folder *, QString, ErrorCategoryPrivate::ErrorCategory)), &listener,
            SLOT(syncError(VXS::Folder *, QString, ErrorCategoryPrivate::ErrorCategory))));
        QVERIFY(connect(dispatcher, SIGNAL(excluded(VXS::Folder *, QString)), &listener, SLOT(excluded(VXS::Folder *, QString))));
        QVERIFY(connect(dispatcher, SIGNAL(folderConflicts(VXS::Folder *, QStringList)), &listener,
            SLOT(folderConflicts(VXS::Folder *, QStringList))));

        ProgressInfo info;
        const SyncFileItem item = makeItemProgressInfo("a", CSYNC_INSTRUCTION_REMOVE);
        info.adjustTotalsForFile(item);
        info.setProgressComplete(item);
        // Sender and receiver share a thread, so each slot has run when the emit returns. No event
        // loop is needed, and the log keeps the order of emission.
        Q_EMIT dispatcher->progressInfo(folder, info);
        Q_EMIT dispatcher->itemCompleted(folder, SyncFileItemPtr::create(item));
        Q_EMIT dispatcher->syncError(folder, QStringLiteral("quota"), ErrorCategory::InsufficientRemoteStorage);
        Q_EMIT dispatcher->excluded(folder, QStringLiteral("x~"));
        Q_EMIT dispatcher->folderConflicts(folder, {QStringLiteral("c1"), QStringLiteral("c2")});

        const QStringList expected = {QStringLiteral("progress 1 of 1"), QStringLiteral("completed a"), QStringLiteral("error quota 1"),
            QStringLiteral("excluded x~"), QStringLiteral("conflicts c1,c2")};
        QCOMPARE(listener.heard, expected);
        // Checks that the folder arrives unchanged with all five signals, not just with the first.
        QVERIFY(std::all_of(listener.folders.cbegin(), listener.folders.cend(), [folder](Folder *f) { return f == folder; }));
    }
};

VX_TEST_MAIN(TestProgressInfo)
#include "testprogressinfo.moc"
