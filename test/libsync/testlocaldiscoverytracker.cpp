// The local-discovery tracker: which paths a partial run hands over, which
// ones settle, and what the next run reads again after success or failure.

#include "libsync/localdiscoverytracker.h"

#include "support/testmain.h"

using namespace VXS;

namespace {

// Builds the item that a run reports back. Direction and item type are left at their defaults, so
// a test where these decide the outcome sets them itself afterwards.
SyncFileItemPtr completedItem(const QString &file, SyncFileItem::Status status, SyncInstruction instruction,
    const QString &renameTarget = {})
{
    auto item = SyncFileItemPtr::create();
    item->_file = file;
    item->_renameTarget = renameTarget;
    item->_status = status;
    item->setInstruction(instruction);
    return item;
}

// Turns "b,c" into the set {b, c}, so a comparison with the tracker's paths does not depend on
// order. Skipping empty parts makes a blank expectation an empty set instead of a set with one
// empty path in it.
std::set<QString> pathsOf(const QString &joined)
{
    std::set<QString> result;
    for (const auto &path : joined.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        result.insert(path);
    }
    return result;
}

} // namespace

class TestLocalDiscoveryTracker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Handed paths a, b, c; the run completes "item" with a status and instruction, then ends.
    void settledOrRetried_data()
    {
        // Status and instruction travel as plain ints and are cast back to their enums where the
        // item is built.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("instruction");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("expected");

        const int none = CSYNC_INSTRUCTION_NONE;
        const int sync = CSYNC_INSTRUCTION_SYNC;
        // No item ever completes for b and c, so the run's own result decides about them: a
        // successful run settles them, a failed one gives them back. That is why this row expects
        // nothing and the next one "b,c".
        QTest::newRow("success, run ok") << int(SyncFileItem::Success) << sync << true << "";
        QTest::newRow("success, run failed") << int(SyncFileItem::Success) << sync << false << "b,c";
        QTest::newRow("conflict settles") << int(SyncFileItem::Conflict) << sync << false << "b,c";
        QTest::newRow("ignored settles") << int(SyncFileItem::FileIgnored) << sync << false << "b,c";
        QTest::newRow("restoration settles") << int(SyncFileItem::Restoration) << sync << false << "b,c";
        QTest::newRow("message, put off for later, retried") << int(SyncFileItem::Message) << sync << true << "a";
        // Without a status the instruction decides: UPDATE_METADATA and NONE settle the path,
        // while NEW keeps it for another run.
        QTest::newRow("no status, metadata settles") << int(SyncFileItem::NoStatus) << int(CSYNC_INSTRUCTION_UPDATE_METADATA) << false << "b,c";
        QTest::newRow("no status, none settles") << int(SyncFileItem::NoStatus) << none << false << "b,c";
        QTest::newRow("no status, new retried") << int(SyncFileItem::NoStatus) << int(CSYNC_INSTRUCTION_NEW) << true << "a";
        QTest::newRow("normal error retried") << int(SyncFileItem::NormalError) << sync << true << "a";
        // Two rules add up here: a comes back because its item failed, b and c because the run
        // failed.
        QTest::newRow("soft error, run failed") << int(SyncFileItem::SoftError) << sync << false << "a,b,c";
        QTest::newRow("blacklisted retried") << int(SyncFileItem::BlacklistedError) << sync << true << "a";
        QTest::newRow("excluded retried") << int(SyncFileItem::Excluded) << sync << true << "a";
        QTest::newRow("reserved name retried") << int(SyncFileItem::FilenameReserved) << sync << true << "a";
    }
    void settledOrRetried()
    {
        QFETCH(int, status);
        QFETCH(int, instruction);
        QFETCH(bool, success);
        QFETCH(QString, expected);

        LocalDiscoveryTracker tracker;
        for (const auto *path : {"a", "b", "c"}) {
            tracker.addTouchedPath(QString::fromLatin1(path));
        }
        // Starting takes the pending paths over into the run, so the list is empty until the run
        // ends. The paths must be added before this call to belong to the run.
        tracker.startSyncPartialDiscovery();
        QVERIFY(tracker.localDiscoveryPaths().empty());

        tracker.slotItemCompleted(completedItem(QStringLiteral("a"), SyncFileItem::Status(status), SyncInstruction(instruction)));
        tracker.slotSyncFinished(success);
        QCOMPARE(tracker.localDiscoveryPaths(), pathsOf(expected));

        // Nothing of the run is left over for the run after.
        tracker.startSyncPartialDiscovery();
        // This second run completes no item and fails, so it returns exactly what it was handed.
        // Any path still remembered from the first run would show up here as an extra one.
        tracker.slotSyncFinished(false);
        QCOMPARE(tracker.localDiscoveryPaths(), pathsOf(expected));
    }

    void directoryThatReplacedAFileIsReadAgain()
    {
        // Its content is left for the next run: that run must read it from disk.
        LocalDiscoveryTracker tracker;
        tracker.addTouchedPath(QStringLiteral("d"));
        tracker.startSyncPartialDiscovery();
        // Status and run result are both successes, which settles a path in the table above. The
        // type change to a directory, going up, is what keeps "d" on the list.
        auto item = completedItem(QStringLiteral("d"), SyncFileItem::Success, CSYNC_INSTRUCTION_TYPE_CHANGE);
        item->_type = ItemTypeDirectory;
        item->_direction = SyncFileItem::Up;
        tracker.slotItemCompleted(item);
        tracker.slotSyncFinished(true);
        QCOMPARE(tracker.localDiscoveryPaths(), pathsOf(QStringLiteral("d")));
    }

    void pathsTouchedDuringRunStay()
    {
        LocalDiscoveryTracker tracker;
        tracker.addTouchedPath(QStringLiteral("old"));
        tracker.startSyncPartialDiscovery();
        // Added after the start, this path belongs to the next run. The successful end below must
        // therefore clear "old" without touching it.
        tracker.addTouchedPath(QStringLiteral("during"));
        tracker.slotItemCompleted(completedItem(QStringLiteral("old"), SyncFileItem::Success, CSYNC_INSTRUCTION_SYNC));
        tracker.slotSyncFinished(true);
        QCOMPARE(tracker.localDiscoveryPaths(), pathsOf(QStringLiteral("during")));
    }

    void renameSettlesBothPaths()
    {
        LocalDiscoveryTracker tracker;
        tracker.addTouchedPath(QStringLiteral("d/from.txt"));
        tracker.addTouchedPath(QStringLiteral("d/to.txt"));
        tracker.addTouchedPath(QStringLiteral("d/other.txt"));
        tracker.startSyncPartialDiscovery();
        tracker.slotItemCompleted(
            completedItem(QStringLiteral("d/from.txt"), SyncFileItem::Success, CSYNC_INSTRUCTION_RENAME, QStringLiteral("d/to.txt")));
        // The run is reported as failed on purpose: a failed run gives back each path that was not
        // settled. With d/other.txt alone coming back, the single rename item must have settled
        // both its old and its new name.
        tracker.slotSyncFinished(false);
        QCOMPARE(tracker.localDiscoveryPaths(), pathsOf(QStringLiteral("d/other.txt")));
    }

    void fullDiscoveryDiscardsPending()
    {
        LocalDiscoveryTracker tracker;
        tracker.addTouchedPath(QStringLiteral("a"));
        tracker.startSyncPartialDiscovery();
        tracker.addTouchedPath(QStringLiteral("b"));
        // At this point a is held by the partial run and b is pending. A full discovery reads
        // everything anyway, so both are dropped, and even the failed end below does not bring
        // them back.
        tracker.startSyncFullDiscovery();
        QVERIFY(tracker.localDiscoveryPaths().empty());
        tracker.slotSyncFinished(false);
        QVERIFY(tracker.localDiscoveryPaths().empty());
    }
};

VX_TEST_MAIN(TestLocalDiscoveryTracker)
#include "testlocaldiscoverytracker.moc"
