// Sync results: counting completed items, errors, the status texts and their
// order, the time stamp and reset.

#include "libsync/syncresult.h"

#include "support/testmain.h"

#include <QtCore/QMetaEnum>

using namespace VXS;

namespace {

// Feeds hand-made finished items to a sync result and checks what it counts, which item it
// remembers first, and which error texts and flags it ends up with. One table pairs a single item
// with its full expected effect; a second test mixes several items to check the order, copies and
// reset. The rest covers the result's status: its number, key and display text, the time stamp
// that setting it leaves, and the passage of a result through a variant.
SyncFileItemPtr makeItem(SyncFileItem::Status status, SyncFileItem::Direction direction, SyncInstruction instruction,
    ItemType type = ItemTypeFile, const QString &errorString = {}, bool hasBlacklistEntry = false)
{
    auto item = SyncFileItemPtr::create();
    // The path shared by all items unless a test changes it; expected error texts start with it,
    // as in "a/b.txt: Locked".
    item->_file = QStringLiteral("a/b.txt");
    item->_status = status;
    item->_direction = direction;
    item->setInstruction(instruction);
    item->_type = type;
    item->_errorString = errorString;
    // Independent of the status, so that rows can differ in this flag alone.
    item->_hasBlacklistEntry = hasBlacklistEntry;
    return item;
}

// Every counter by name, with the first item it remembers (null where it keeps none).
QMap<QString, std::pair<int, SyncFileItemPtr>> countersOf(const SyncResult &result)
{
    // The keys are the words used in the "counter" column. A misspelt word there matches no key,
    // and the counter that was really raised then fails for not being 0.
    return {
        {QStringLiteral("new"), {result.numNewItems(), result.firstItemNew()}},
        {QStringLiteral("removed"), {result.numRemovedItems(), result.firstItemDeleted()}},
        {QStringLiteral("updated"), {result.numUpdatedItems(), result.firstItemUpdated()}},
        {QStringLiteral("renamed"), {result.numRenamedItems(), result.firstItemRenamed()}},
        {QStringLiteral("blacklist"), {result.numBlacklistErrors(), {}}},
        {QStringLiteral("newConflict"), {result.numNewConflictItems(), result.firstNewConflictItem()}},
        {QStringLiteral("oldConflict"), {result.numOldConflictItems(), {}}},
        {QStringLiteral("error"), {result.numErrorItems(), result.firstItemError()}},
    };
}

} // namespace

// A test with a _data method runs once per row of it, with a new result each time, so rows cannot
// influence each other.
class TestSyncResult : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is one item and everything it may change. Many rows come in pairs that differ in
    // one property, to pin down which property decides.
    void processCompletedItem_data()
    {
        QTest::addColumn<SyncFileItemPtr>("item");
        QTest::addColumn<QString>("counter"); // the one counter raised to 1, or empty
        QTest::addColumn<bool>("notSynced");
        QTest::addColumn<bool>("structureChanged");
        QTest::addColumn<QStringList>("errors");

        const auto S = SyncFileItem::Success;
        const auto Down = SyncFileItem::Down;
        const auto Up = SyncFileItem::Up;
        QTest::newRow("new download") << makeItem(S, Down, CSYNC_INSTRUCTION_NEW) << "new" << false << false << QStringList();
        QTest::newRow("type change download") << makeItem(S, Down, CSYNC_INSTRUCTION_TYPE_CHANGE) << "new" << false << false << QStringList();
        QTest::newRow("removed locally") << makeItem(S, Down, CSYNC_INSTRUCTION_REMOVE) << "removed" << false << false << QStringList();
        QTest::newRow("renamed locally") << makeItem(S, Down, CSYNC_INSTRUCTION_RENAME) << "renamed" << false << false << QStringList();
        QTest::newRow("updated download") << makeItem(S, Down, CSYNC_INSTRUCTION_SYNC) << "updated" << false << false << QStringList();
        // A successful download whose instruction belongs to none of the counted kinds, so it
        // leaves no trace.
        QTest::newRow("metadata only") << makeItem(S, Down, CSYNC_INSTRUCTION_UPDATE_METADATA) << "" << false << false << QStringList();
        // Successful uploads raise no counter; compare the same instruction as a download in the
        // first row.
        QTest::newRow("upload") << makeItem(S, Up, CSYNC_INSTRUCTION_NEW) << "" << false << false << QStringList();
        // The text alone keeps this download out of "new". As its status is a success, the text is
        // not listed as an error either.
        QTest::newRow("download with a text") << makeItem(S, Down, CSYNC_INSTRUCTION_NEW, ItemTypeFile, QStringLiteral("note"))
                                               << "" << false << false << QStringList();
        // The blacklist flag decides between this row and the next: both count as not synced, but
        // just this one raises the counter.
        QTest::newRow("ignored download on the blacklist")
            << makeItem(SyncFileItem::FileIgnored, Down, CSYNC_INSTRUCTION_IGNORE, ItemTypeFile, {}, true) << "blacklist" << true << false
            << QStringList();
        QTest::newRow("ignored download") << makeItem(SyncFileItem::FileIgnored, Down, CSYNC_INSTRUCTION_IGNORE) << "" << true << false
                                          << QStringList();
        QTest::newRow("soft error on the blacklist")
            << makeItem(SyncFileItem::SoftError, Up, CSYNC_INSTRUCTION_IGNORE, ItemTypeFile, {}, true) << "blacklist" << true << false
            << QStringList();
        QTest::newRow("soft error") << makeItem(SyncFileItem::SoftError, Up, CSYNC_INSTRUCTION_IGNORE) << "" << true << false << QStringList();
        // Shows that no error status is needed: the flag is enough for an item that is not a clean
        // download.
        QTest::newRow("blacklisted upload without status")
            << makeItem(SyncFileItem::NoStatus, Up, CSYNC_INSTRUCTION_IGNORE, ItemTypeFile, {}, true) << "blacklist" << true << false
            << QStringList();
        // A clean download is classified by its instruction and goes no further.
        QTest::newRow("blacklisted clean download") << makeItem(S, Down, CSYNC_INSTRUCTION_IGNORE, ItemTypeFile, {}, true) << "" << false
                                                    << false << QStringList();
        // The status goes before the instruction: a failed new file counts as an error and not as
        // new. The listed text is the path, a colon and the item's own text.
        QTest::newRow("normal error")
            << makeItem(SyncFileItem::NormalError, Down, CSYNC_INSTRUCTION_NEW, ItemTypeFile, QStringLiteral("Access denied")) << "error"
            << true << false << QStringList{QStringLiteral("a/b.txt: Access denied")};
        QTest::newRow("fatal error") << makeItem(SyncFileItem::FatalError, Up, CSYNC_INSTRUCTION_SYNC, ItemTypeFile, QStringLiteral("Disk full"))
                                     << "error" << true << false << QStringList{QStringLiteral("a/b.txt: Disk full")};
        // Marks the result as not fully synced, but raises no counter and its text is not listed.
        QTest::newRow("detail error") << makeItem(SyncFileItem::DetailError, Down, CSYNC_INSTRUCTION_NEW, ItemTypeFile, QStringLiteral("x"))
                                      << "" << true << false << QStringList();
        // With the conflict status, the instruction tells a new conflict from an old one: CONFLICT
        // here, SYNC in the next row.
        QTest::newRow("new conflict") << makeItem(SyncFileItem::Conflict, Down, CSYNC_INSTRUCTION_CONFLICT) << "newConflict" << true << false
                                      << QStringList();
        QTest::newRow("old conflict") << makeItem(SyncFileItem::Conflict, Down, CSYNC_INSTRUCTION_SYNC) << "oldConflict" << true << false
                                      << QStringList();
        QTest::newRow("restoration") << makeItem(SyncFileItem::Restoration, Up, CSYNC_INSTRUCTION_SYNC) << "" << true << false << QStringList();
        // Unlike the ignored rows above, an excluded item does not mark the result as not fully
        // synced.
        QTest::newRow("excluded") << makeItem(SyncFileItem::Excluded, Down, CSYNC_INSTRUCTION_IGNORE) << "" << false << false << QStringList();
        // The structure flag needs a directory together with a new, remove, rename or type change
        // instruction. The rows below show that direction does not matter.
        QTest::newRow("directory removed by the server") << makeItem(S, Down, CSYNC_INSTRUCTION_REMOVE, ItemTypeDirectory) << "removed"
                                                         << false << true << QStringList();
        QTest::newRow("directory uploaded") << makeItem(S, Up, CSYNC_INSTRUCTION_NEW, ItemTypeDirectory) << "" << false << true << QStringList();
        // The flag is set even though the rename failed, next to the usual effects of an error.
        QTest::newRow("directory rename failed")
            << makeItem(SyncFileItem::NormalError, Up, CSYNC_INSTRUCTION_RENAME, ItemTypeDirectory, QStringLiteral("Locked")) << "error" << true
            << true << QStringList{QStringLiteral("a/b.txt: Locked")};
        QTest::newRow("directory type change") << makeItem(S, Down, CSYNC_INSTRUCTION_TYPE_CHANGE, ItemTypeDirectory) << "new" << false << true
                                               << QStringList();
        // The counterpart to the rows above: a plain update of a directory is counted but leaves
        // the structure flag off.
        QTest::newRow("directory updated") << makeItem(S, Down, CSYNC_INSTRUCTION_SYNC, ItemTypeDirectory) << "updated" << false << false
                                           << QStringList();
    }

    // Checks the counters that should stay at 0 as well as the raised one, so an item counted
    // twice under different kinds fails.
    void processCompletedItem()
    {
        QFETCH(SyncFileItemPtr, item);
        QFETCH(QString, counter);
        QFETCH(QStringList, errors);

        SyncResult result;
        result.processCompletedItem(item);
        const auto counters = countersOf(result);
        for (auto it = counters.cbegin(); it != counters.cend(); ++it) {
            const bool raised = it.key() == counter;
            QVERIFY2(it.value().first == (raised ? 1 : 0), qPrintable(it.key()));
            // These two counters keep no item, so a null pointer is expected for them even when
            // they are raised.
            const bool remembersFirst = raised && it.key() != QLatin1String("blacklist") && it.key() != QLatin1String("oldConflict");
            // Compares pointers, so the result must hold the very item it was given and not an
            // equal copy.
            QVERIFY2(it.value().second == (remembersFirst ? item : SyncFileItemPtr()), qPrintable(it.key()));
        }
        QTEST(result.foundFilesNotSynced(), "notSynced");
        QTEST(result.folderStructureWasChanged(), "structureChanged");
        QCOMPARE(result.errorStrings(), errors);
        // value(0) is an empty string for an empty list, so this covers both cases: the first
        // error, or no text at all.
        QCOMPARE(result.errorString(), errors.value(0));
        // True for "newConflict" and "oldConflict", the two names that end this way; either kind
        // counts as unresolved.
        QCOMPARE(result.hasUnresolvedConflicts(), counter.endsWith(QLatin1String("Conflict")));
        // Items do not set the overall status; that is left to setStatus().
        QCOMPARE(result.status(), SyncResult::Undefined);
    }

    // Two kinds, two items each. The new items have the same content, so the pointer comparison is
    // what tells the first from the second.
    void firstItemOfAKindWins()
    {
        SyncResult result;
        const auto first = makeItem(SyncFileItem::Success, SyncFileItem::Down, CSYNC_INSTRUCTION_NEW);
        const auto second = makeItem(SyncFileItem::Success, SyncFileItem::Down, CSYNC_INSTRUCTION_NEW);
        const auto failed = makeItem(SyncFileItem::NormalError, SyncFileItem::Up, CSYNC_INSTRUCTION_NEW, ItemTypeFile, QStringLiteral("one"));
        const auto failedToo = makeItem(SyncFileItem::FatalError, SyncFileItem::Up, CSYNC_INSTRUCTION_NEW, ItemTypeFile, QStringLiteral("two"));
        // Another path and text than the first failure, so the order of the error texts can be
        // seen.
        failedToo->_file = QStringLiteral("c");
        // The kinds alternate, so "first" has to be kept per kind: the failure in second place is
        // the first error although a new item came before it.
        for (const auto &item : {first, failed, second, failedToo}) {
            result.processCompletedItem(item);
        }
        QCOMPARE(result.numNewItems(), 2);
        QCOMPARE(result.firstItemNew(), first);
        QCOMPARE(result.numErrorItems(), 2);
        QCOMPARE(result.firstItemError(), failed);
        QCOMPARE(result.errorStrings(), QStringList({QStringLiteral("a/b.txt: one"), QStringLiteral("c: two")}));
        QCOMPARE(result.errorString(), QStringLiteral("a/b.txt: one"));

        // Copies share the items; reset forgets everything.
        const SyncResult copy = result;
        // The copy is made before the reset and read again after it, to show that the reset leaves
        // it alone.
        QCOMPARE(copy.firstItemNew(), first);
        // Sets a count without any item behind it; the count alone makes the conflicts unresolved.
        result.setNumOldConflictItems(3);
        QVERIFY(result.hasUnresolvedConflicts());
        // Also stamps the time, without which the check for a null time after the reset would
        // prove nothing.
        result.setStatus(SyncResult::Error);
        result.reset();
        QCOMPARE(result.status(), SyncResult::Undefined);
        QVERIFY(result.syncTime().isNull());
        QVERIFY(result.errorStrings().isEmpty());
        QVERIFY(result.errorString().isEmpty());
        for (const auto &[count, item] : countersOf(result)) {
            QCOMPARE(count, 0);
            QVERIFY(!item);
        }
        QVERIFY(!result.foundFilesNotSynced());
        QCOMPARE(copy.numNewItems(), 2);
    }

    // Number, key and text are checked apart because they differ: NotYetStarted is 2 and reads
    // "Awaiting sync".
    void statusTexts_data()
    {
        QTest::addColumn<SyncResult::Status>("status");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // The numbers matter: callers fold folders together by taking the highest.
        QTest::newRow("Undefined") << SyncResult::Undefined << 0 << "Undefined" << "Undefined";
        QTest::newRow("Success") << SyncResult::Success << 1 << "Success" << "Success";
        QTest::newRow("NotYetStarted") << SyncResult::NotYetStarted << 2 << "NotYetStarted" << "Awaiting sync";
        QTest::newRow("SyncPrepare") << SyncResult::SyncPrepare << 3 << "SyncPrepare" << "Preparing to sync";
        QTest::newRow("SyncRunning") << SyncResult::SyncRunning << 4 << "SyncRunning" << "Sync running";
        QTest::newRow("SyncAbortRequested") << SyncResult::SyncAbortRequested << 5 << "SyncAbortRequested" << "Aborting sync";
        QTest::newRow("Paused") << SyncResult::Paused << 6 << "Paused" << "Sync paused";
        QTest::newRow("Offline") << SyncResult::Offline << 7 << "Offline" << "Offline";
        // Higher than Success although its text begins with that word: folding a folder at 1 with
        // one at 8 gives 8, so the ignored files stay visible.
        QTest::newRow("Problem") << SyncResult::Problem << 8 << "Problem" << "Success, some files were ignored.";
        QTest::newRow("Error") << SyncResult::Error << 9 << "Error" << "Error";
        QTest::newRow("SetupError") << SyncResult::SetupError << 10 << "SetupError" << "Setup error";
        QTest::newRow("Unavailable") << SyncResult::Unavailable << 11 << "Unavailable" << "Unavailable";
    }

    void statusTexts()
    {
        QFETCH(SyncResult::Status, status);
        QTEST(int(status), "value");
        // Works because the enum is known to the meta-object system. A value without a key gives a
        // null pointer, hence an empty name, and the row fails.
        const QMetaEnum metaEnum = QMetaEnum::fromType<SyncResult::Status>();
        QCOMPARE(metaEnum.name(), "Status");
        QTEST(QString::fromLatin1(metaEnum.valueToKey(status)), "name");
        QTEST(Utility::enumToDisplayName(status), "text");
        // A result made with a status carries no time yet.
        const SyncResult result(status);
        QCOMPARE(result.status(), status);
        QVERIFY(result.syncTime().isNull());
    }

    // Setting a status leaves a time stamp, whereas constructing a result with one, as in the test
    // before, does not.
    void setStatusStampsUtcTime()
    {
        SyncResult result;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        result.setStatus(SyncResult::Error);
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(result.status(), SyncResult::Error);
        // Checked apart from the range below, because date comparisons go by the moment in time: a
        // stamp in local time would pass that one.
        QCOMPARE(result.syncTime().timeSpec(), Qt::UTC);
        // Both ends are included, since all three times can fall within the same millisecond.
        QVERIFY(before <= result.syncTime() && result.syncTime() <= after);
    }

    // Sends no signal, but checks two things a queued one relies on: the value survives being
    // stored and taken out again, and the type can be found by name.
    void travelsThroughQueuedSignals()
    {
        SyncResult result;
        result.processCompletedItem(makeItem(SyncFileItem::Success, SyncFileItem::Down, CSYNC_INSTRUCTION_SYNC));
        const QVariant variant = QVariant::fromValue(result);
        QCOMPARE(variant.value<SyncResult>().numUpdatedItems(), 1);
        // The name includes the namespace, as the lookup goes by the full text of the type name.
        QVERIFY(QMetaType::fromName("VXS::SyncResult").isValid());
    }
};

VX_TEST_MAIN(TestSyncResult)
#include "testsyncresult.moc"
