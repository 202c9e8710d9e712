// The folder list of an account page: rows of real folders on a connected
// loopback account, their status, progress and error rows, their order and the
// current row. The progress throttle runs on a clock the test steps.

#include "foldermanfixture.h"

#include "common/utility.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/networkinformation.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderdefinition.h"
#include "gui/folders/folderman.h"
#include "gui/FoldersGui/folderitem.h"
#include "gui/FoldersGui/folderitemupdater.h"
#include "gui/FoldersGui/foldermodelcontroller.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/filesystem.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spaceimage.h"
#include "libsync/progressdispatcher.h"
#include "libsync/theme.h"
#include "resources/resources.h"

#include "server/httpresponse.h"
#include "server/testserver.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QBuffer>
#include <QtCore/QItemSelectionModel>
#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>

using namespace VXS;
using namespace VXS::Test;
using namespace std::chrono_literals;

namespace {
// An upper limit for waiting on the loopback server or a sync run. The waits return as soon as
// their condition holds, so a passing test does not take this long.
constexpr int waitMsFolderListModel = 30000;

/** A file of the run in transfer (or, with completed < 0, waiting) in the progress record. */
void addTransfer(ProgressInfo &progress, const QString &file, qint64 size, qint64 completed, SyncFileItem::Direction direction, double rate)
{
    SyncFileItem item;
    item._file = file;
    item._type = ItemTypeFile;
    item._size = size;
    item._direction = direction;
    // The item has to look like a new file with a size before it is handed to the record, because
    // the totals are taken from the item itself.
    item.setInstruction(CSYNC_INSTRUCTION_NEW);
    // The size joins the total for waiting files as well. A finished file of 2500000 and a waiting
    // one of 7500000 thus give a total of 10000000.
    progress.adjustTotalsForFile(item);
    if (completed >= 0) {
        progress.setProgressItem(item, completed);
        // The entry exists only once setProgressItem() has run. The rate is then written into it
        // directly, so that the expected text can name an exact speed.
        progress._itemsInProgress[file].progress._ratePerSecond = rate;
    }
}

/** A finished file of the run in the progress record. */
void addFinished(ProgressInfo &progress, const QString &file, qint64 size)
{
    // The file first enters the record with all its bytes transferred and is then completed using
    // the recorded item. Its bytes keep counting as completed, but it no longer adds a speed to
    // the text.
    addTransfer(progress, file, size, size, SyncFileItem::Down, 0);
    SyncFileItem item = progress._itemsInProgress.value(file).fileItem;
    progress.setProgressComplete(item);
}

// Expected texts go through the same formatter as the row, so they hold whatever unit or number
// format it picks.
QString octets(qint64 n)
{
    return Utility::octetsToString(n);
}

// PNG is lossless, so the colour painted here can be compared exactly after the picture has
// travelled through the server and the icon.
QByteArray pictureBytes(QColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Samples one pixel at the centre, which is enough because the test pictures are a single colour
// throughout.
QColor middleColour(const QIcon &icon)
{
    return icon.pixmap(QSize(8, 8)).toImage().pixelColor(4, 4);
}
}

// Tests share the fixture and the stepped clock, and init() and cleanup() bring both back to a
// known state. Controllers live on the stack of a test function, so they are gone before cleanup()
// stops the fixture that owns the folders they list.
class TestFolderListModel : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;
    // The time the progress throttle sees. It moves only when a test adds to it, which makes the
    // one-second limit testable to the nanosecond without sleeping.
    std::chrono::nanoseconds _now = 5s;

    // Controllers are created for this id and ignore lists, additions and removals that carry
    // another account's id.
    QUuid accountId() const { return _fixture.account()->uuid(); }

    /** A folder of the account in its own directory, named and prioritised as given, without a space. */
    Folder *addFolder(const QString &directory, const QString &name, uint32_t priority)
    {
        // The directory name doubles as the space id. If a drive of that id has been served
        // before, the folder does get a space, which the ordering and picture tests depend on.
        FolderDefinition definition(_fixture.account()->davUrl(), directory, name);
        definition.setLocalPath(_fixture.path(directory, true));
        // The name must keep this pattern, as in .sync_a.db, since a definition replaces other
        // journal names with the default one.
        definition.setJournalPath(QStringLiteral(".sync_%1.db").arg(directory));
        definition.setPriority(priority);
        return _fixture.folderMan()->addFolder(_fixture.accountState(), definition);
    }

    static FolderItem *itemAt(FolderModelController &controller, int row)
    {
        // Null both when the row does not exist and when its first cell is not a folder row.
        return dynamic_cast<FolderItem *>(controller.itemModel()->item(row, 0));
    }

    // Reads the display role through the model in row order, so the result shows the order a view
    // would present.
    static QStringList names(FolderModelController &controller)
    {
        QStringList result;
        for (int row = 0; row < controller.itemModel()->rowCount(); ++row) {
            result.append(controller.itemModel()->index(row, 0).data().toString());
        }
        return result;
    }

    static QString iconName(const SyncResult &result) { return QStringLiteral("states/") + Theme::instance()->syncStateIconName(result); }

    /** The status icon the row answers is the core icon of that name. */
    static bool showsIcon(const FolderItem &item, const QString &name)
    {
        // Icons that are copies of each other share a cache key, while icons built separately do
        // not. The comparison therefore asks for the very icon that getCoreIcon() hands out, not
        // for one that merely looks alike.
        const QIcon shown = item.data(FolderItem::StatusIconRole).value<QIcon>();
        return item.statusIconName() == name && shown.cacheKey() == Resources::getCoreIcon(name).cacheKey();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_fixture.start());
        // Otherwise a metered connection on the machine running the tests could pause syncing and
        // change the icons.
        ConfigFile().setPauseSyncWhenMetered(false);
        // Tests set folder states by hand and start runs themselves; a run scheduled by the
        // manager would overwrite those states.
        _fixture.folderMan()->setSyncEnabled(false);
        _now = 5s;
        // The clock belongs to the class and not to one row, and the function captures this
        // object. It has to be taken back in cleanup() before the object goes away.
        FolderItemUpdater::setClock([this] { return _now; });
    }

    // Runs after a failed test too. A failing QCOMPARE returns from the test at once, so the
    // portal reset inside statusTextAndIcon() may not be reached and has to be repeated here.
    void cleanup()
    {
        FolderItemUpdater::setClock({});
        NetworkInformation::instance()->setForcedCaptivePortal(false);
        _fixture.stop();
    }

    // Text and icon are checked side by side because they are chosen by different rules: some
    // conditions change both, a captive portal changes only the icon, and a missing space has a
    // text of its own.
    void statusTextAndIcon()
    {
        QVERIFY(_fixture.connectAccount());
        Folder *folder = addFolder(QStringLiteral("a"), QStringLiteral("Alpha"), 0);
        QVERIFY(folder);
        FolderModelController controller(accountId(), nullptr);
        controller.onFolderAdded(accountId(), folder);
        FolderItem *item = itemAt(controller, 0);
        QVERIFY(item);

        // No refresh() follows: the row has to pick up state changes from the folder by itself.
        folder->setSyncState(SyncResult::Success);
        QCOMPARE(item->data(FolderItem::StatusTextRole).toString(), QStringLiteral("Synced"));
        QCOMPARE(item->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Alpha, sync status: Synced"));
        // Preparing the next run says nothing new: the last text stays.
        folder->setSyncState(SyncResult::SyncPrepare);
        QCOMPARE(item->data(FolderItem::StatusTextRole).toString(), QStringLiteral("Synced"));
        QVERIFY(showsIcon(*item, QStringLiteral("states/ok")));

        folder->setSyncPaused(true);
        QCOMPARE(item->data(FolderItem::StatusTextRole).toString(), QStringLiteral("Sync paused"));
        QVERIFY(showsIcon(*item, QStringLiteral("states/pause")));
        // Pausing hides the folder's own state, so it is lifted before the next conditions are
        // tried.
        folder->setSyncPaused(false);

        // A portal pauses syncing, which the icon shows; the text keeps the folder's state.
        folder->setSyncState(SyncResult::Success);
        NetworkInformation::instance()->setForcedCaptivePortal(true);
        // Makes sure the folder still counts as connected, so the pause icon below comes from the
        // portal and not from a lost connection.
        QVERIFY(folder->isConnected());
        item->refresh();
        QCOMPARE(item->data(FolderItem::StatusTextRole).toString(), QStringLiteral("Synced"));
        QVERIFY(showsIcon(*item, QStringLiteral("states/pause")));
        NetworkInformation::instance()->setForcedCaptivePortal(false);

        // A space gone from the server changes the text only.
        folder->setAvailable(false);
        QCOMPARE(item->data(FolderItem::StatusTextRole).toString(), QStringLiteral("Unavailable: the space is no longer available on the server"));
        // The icon comes from the folder's sync result even while the text speaks of the space.
        // The second check then names the icon, so a wrong result cannot pass by agreeing with
        // itself.
        QVERIFY(showsIcon(*item, iconName(folder->syncResult())));
        QVERIFY(showsIcon(*item, QStringLiteral("states/error")));
    }

    // The account is left unconnected on purpose. When a folder is both paused and offline,
    // offline wins in the text and in the icon.
    void pausedOnDisconnectedAccountIsOffline()
    {
        Folder *folder = addFolder(QStringLiteral("a"), QStringLiteral("Alpha"), 0);
        QVERIFY(folder);
        QVERIFY(!folder->isConnected());
        folder->setSyncPaused(true);
        FolderModelController controller(accountId(), nullptr);
        controller.onFolderAdded(accountId(), folder);
        FolderItem *item = itemAt(controller, 0);
        QCOMPARE(item->data(FolderItem::StatusTextRole).toString(), QStringLiteral("Offline"));
        QVERIFY(showsIcon(*item, QStringLiteral("states/offline")));
    }

    // The three rows reach the same figures, 2500000 of 10000000 or 25 %, so they differ only in
    // the speed part. A direction with nothing in transfer is left out, and so is the comma before
    // it.
    void progressText_data()
    {
        QTest::addColumn<QString>("expected");
        QTest::newRow("download") << QStringLiteral("Syncing %1 of %2 (25 %, \u2B07\uFE0F %3/s)").arg(octets(2500000), octets(10000000), octets(4000));
        QTest::newRow("nothing in flight") << QStringLiteral("Syncing %1 of %2 (25 %)").arg(octets(2500000), octets(10000000));
        QTest::newRow("both ways")
            << QStringLiteral("Syncing %1 of %2 (25 %, \u2B07\uFE0F %3/s, \u2B06\uFE0F %4/s)").arg(octets(2500000), octets(10000000), octets(3000), octets(1000));
    }

    void progressText()
    {
        QFETCH(QString, expected);
        QVERIFY(_fixture.connectAccount());
        Folder *folder = addFolder(QStringLiteral("a"), QStringLiteral("Alpha"), 0);
        FolderModelController controller(accountId(), nullptr);
        controller.onFolderAdded(accountId(), folder);
        FolderItem *item = itemAt(controller, 0);

        ProgressInfo progress;
        // The row takes its figures from reports of the propagation phase; a report from another
        // phase would leave them alone.
        progress._runStatus = ProgressInfo::Propagation;
        const QByteArray tag = QTest::currentDataTag();
        if (tag == "download") {
            addTransfer(progress, QStringLiteral("big"), 10000000, 2500000, SyncFileItem::Down, 4000);
        } else if (tag == "nothing in flight") {
            addFinished(progress, QStringLiteral("done"), 2500000);
            // The -1 keeps this file out of the transfers: its size counts towards the total, but
            // it brings neither completed bytes nor a speed.
            addTransfer(progress, QStringLiteral("waiting"), 7500000, -1, SyncFileItem::Down, 0);
        } else {
            // The upload is listed first: the download part still comes first.
            addTransfer(progress, QStringLiteral("up"), 5000000, 1000000, SyncFileItem::Up, 1000);
            addTransfer(progress, QStringLiteral("down"), 5000000, 1500000, SyncFileItem::Down, 3000);
        }
        // Checks the record before the row, so that a mistake in building it is not taken for a
        // mistake in the text.
        QCOMPARE(progress.totalSize(), 10000000);
        QCOMPARE(progress.completedSize(), 2500000);

        // The state must be set before the signal is sent, because the row listens to progress
        // only during a run.
        folder->setSyncState(SyncResult::SyncRunning);
        Q_EMIT folder->progressUpdate(progress);
        QCOMPARE(item->progressPercentage(), 25);
        QCOMPARE(item->data(FolderItem::StatusTextRole).toString(), expected);
    }

    void percentageIsRoundedAndClamped_data()
    {
        QTest::addColumn<qint64>("completed");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("expected");
        // The casts matter: the value put into a data row must have exactly the type declared for
        // its column. Here 1 of 8 is 12.5 %, which rounds up to 13, while 1 of 300 is about 0.33 %
        // and rounds down to 0.
        QTest::newRow("half rounds up") << qint64(1) << qint64(8) << 13;
        QTest::newRow("below half") << qint64(1) << qint64(300) << 0;
        QTest::newRow("all") << qint64(7) << qint64(7) << 100;
        // 15 of 10 would be 150 % and is cut to 100. The negative rows would come out at -50 % and
        // are raised to 0.
        QTest::newRow("above total") << qint64(15) << qint64(10) << 100;
        QTest::newRow("negative") << qint64(-5) << qint64(10) << 0;
        QTest::newRow("negative total") << qint64(5) << qint64(-10) << 0;
    }

    void percentageIsRoundedAndClamped()
    {
        QFETCH(qint64, completed);
        QFETCH(qint64, total);
        QFETCH(int, expected);
        QCOMPARE(FolderItem::percentage(completed, total), expected);
    }

    // Reports count only if more than one second has passed since the last one that counted.
    // Counting from the start, 0 s is taken, 0.5 s and exactly 1 s are dropped, and 1 s plus 1 ns
    // is taken. Dropped reports are not kept for later: 200 and 300 are never shown, and the row
    // goes from 100 straight to 400.
    void progressUpdatesAtMostOncePerSecond()
    {
        QVERIFY(_fixture.connectAccount());
        Folder *folder = addFolder(QStringLiteral("a"), QStringLiteral("Alpha"), 0);
        FolderModelController controller(accountId(), nullptr);
        controller.onFolderAdded(accountId(), folder);
        FolderItem *item = itemAt(controller, 0);
        QSignalSpy changed(controller.itemModel(), &QStandardItemModel::dataChanged);

        folder->setSyncState(SyncResult::SyncRunning);
        ProgressInfo progress;
        progress._runStatus = ProgressInfo::Propagation;
        addTransfer(progress, QStringLiteral("big"), 1000, 100, SyncFileItem::Down, 0);
        // The spy is cleared just before the signal, so its size afterwards is the number of row
        // changes caused by this one report.
        const auto report = [&](qint64 completed) {
            progress.setProgressItem(progress._itemsInProgress.value(QStringLiteral("big")).fileItem, completed);
            changed.clear();
            Q_EMIT folder->progressUpdate(progress);
        };

        report(100);
        QCOMPARE(item->completedSize(), 100);
        QCOMPARE(changed.size(), 1);
        _now += 500ms;
        report(200);
        QCOMPARE(item->completedSize(), 100);
        // A dropped report must not announce a change either, or the view would repaint for
        // nothing.
        QCOMPARE(changed.size(), 0);
        _now += 500ms; // exactly one second: not more than one
        report(300);
        QCOMPARE(item->completedSize(), 100);
        _now += 1ns;
        report(400);
        QCOMPARE(item->completedSize(), 400);
        QCOMPARE(changed.size(), 1);

        // Another phase between two reports: the next propagation report counts at once.
        _now += 100ms;
        progress._runStatus = ProgressInfo::Reconcile;
        // A report outside propagation leaves the figures as they are, but it ends the waiting
        // time. The 600 below is taken although only 100 ms have passed since 400.
        report(500);
        QCOMPARE(item->completedSize(), 400);
        progress._runStatus = ProgressInfo::Propagation;
        report(600);
        QCOMPARE(item->completedSize(), 600);
        QCOMPARE(item->progressPercentage(), 60);

        // The end of the run zeroes the figures; the text waits for the folder's next state.
        progress._runStatus = ProgressInfo::Done;
        report(1000);
        QCOMPARE(item->totalSize(), 0);
        QCOMPARE(item->completedSize(), 0);
        QCOMPARE(item->progressPercentage(), 0);
        QCOMPARE(item->uploadBandwidth() + item->downloadBandwidth(), 0);
        // The figures are reset without announcing a change, and the text still says 60 %. This
        // avoids a flash of "0 of 0" between the end of the run and the folder's final state.
        QCOMPARE(changed.size(), 0);
        QVERIFY(item->data(FolderItem::StatusTextRole).toString().contains(QLatin1String("(60 %)")));

        // Outside a run the folder's reports do not reach the row.
        folder->setSyncState(SyncResult::Success);
        // Well past the one-second limit, so the throttle cannot be the reason why the next report
        // is ignored.
        _now += 2s;
        progress._runStatus = ProgressInfo::Propagation;
        report(700);
        QCOMPARE(item->completedSize(), 0);
    }

    // Follows one real sync run from its errors to the rows below the folder: how they are built,
    // what selecting them means, that they are not listed twice, and that the next run clears
    // them.
    void failedRunListsErrorsAndConflict()
    {
        QVERIFY(_fixture.connectAccount());
        QVERIFY(_fixture.serveDrives({_fixture.drive(QStringLiteral("a"))}));
        Folder *folder = _fixture.addFolder(QStringLiteral("a"), QStringLiteral("a"));
        QVERIFY(folder);
        // A folder with a space is not usable right after it is added; starting a run before it is
        // ready and able to sync would not give the expected result.
        QVERIFY(QTest::qWaitFor([folder] { return folder->isReady() && folder->canSync(); }, waitMsFolderListModel));
        FolderModelController controller(accountId(), nullptr);
        controller.onFolderAdded(accountId(), folder);
        FolderItem *item = itemAt(controller, 0);
        QSignalSpy current(&controller, &FolderModelController::currentFolderChanged);

        // Two uploads the server refuses, and one file both sides created differently.
        const QString local = folder->path();
        VX_WRITE_FILE(local + QStringLiteral("one.txt"), "one");
        VX_WRITE_FILE(local + QStringLiteral("two.txt"), "two");
        VX_WRITE_FILE(local + QStringLiteral("both.txt"), "local side");
        VX_WRITE_FILE(_fixture.path(QStringLiteral("server/a/both.txt")), "the server's side");
        // Files written this instant count as still changing: they would wait for the next run.
        const qint64 anHourAgo = QDateTime::currentSecsSinceEpoch() - 3600;
        for (const auto &name : {QStringLiteral("one.txt"), QStringLiteral("two.txt"), QStringLiteral("both.txt")}) {
            QVERIFY(FileSystem::setModTime(local + name, anHourAgo));
        }
        // Only the two plain uploads are refused. The third file differs on both sides and becomes
        // the conflict, so the run yields two errors and one conflict.
        _fixture.server()->setReply("PUT", QStringLiteral("/dav/spaces/a/one.txt"), HttpResponse::make(403));
        _fixture.server()->setReply("PUT", QStringLiteral("/dav/spaces/a/two.txt"), HttpResponse::make(403));

        // Created before the run starts so that its end cannot be missed. The same spy serves the
        // second run further down.
        QSignalSpy finished(folder, &Folder::syncFinished);
        folder->startSync();
        QVERIFY(finished.wait(waitMsFolderListModel));
        // A copy, so the error strings compared below stay those of this run when the folder's
        // state changes later.
        const SyncResult result = folder->syncResult();
        QCOMPARE(result.status(), SyncResult::Error);
        QCOMPARE(result.errorStrings().size(), 2);
        QVERIFY(result.hasUnresolvedConflicts());

        // Two error strings plus one line for the conflict. The conflict line comes last, after
        // the errors in the order of the result.
        QCOMPARE(item->rowCount(), 3);
        QCOMPARE(item->columnCount(), 2);
        QCOMPARE(item->child(0)->text(), result.errorStrings().at(0));
        QCOMPARE(item->child(1)->text(), result.errorStrings().at(1));
        QCOMPARE(item->child(2)->text(), QStringLiteral("There are unresolved conflicts."));
        QCOMPARE(item->child(2)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Sync error: There are unresolved conflicts."));
        QCOMPARE(item->child(0)->icon().cacheKey(), Resources::getCoreIcon(QStringLiteral("states/warning")).cacheKey());
        QCOMPARE(item->child(0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // The second cell of an error row has no flags at all, so it can be neither selected nor
        // used; options exist for folder rows only.
        QCOMPARE(item->child(0, 1)->flags(), Qt::NoItemFlags);
        QCOMPARE(item->data(FolderItem::StatusTextRole).toString(), QStringLiteral("Sync failed"));

        // An error row current: no folder; back on the folder row, column 1 becomes current.
        // The first error row has the folder row's number under another parent.
        controller.selectionModel()->setCurrentIndex(item->child(0)->index(), QItemSelectionModel::ClearAndSelect);
        // Moving to an error row may announce more than one change, so the test checks that there
        // was at least one and that none of them carries a folder.
        QVERIFY(!current.isEmpty());
        for (const auto &emitted : std::as_const(current)) {
            QCOMPARE(emitted.at(0).value<Folder *>(), nullptr);
        }
        current.clear();
        controller.selectionModel()->setCurrentIndex(item->index(), QItemSelectionModel::ClearAndSelect);
        // Column 0 was asked for, but the controller moves the current index on to the options
        // cell of the same row.
        QCOMPARE(controller.selectionModel()->currentIndex(), item->index().siblingAtColumn(1));
        QVERIFY(!current.isEmpty());
        QCOMPARE(current.last().at(0).value<Folder *>(), folder);

        // A set-up error right after the failed run, with no run between: the rows are listed once.
        folder->setSyncState(SyncResult::SetupError);
        QCOMPARE(item->rowCount(), 3);
        QCOMPARE(item->child(2)->text(), QStringLiteral("There are unresolved conflicts."));

        // The next run takes them away as it prepares.
        int rowsWhilePreparing = -1;
        // The controller is the context object, so the connection ends with it while the folder
        // lives on. The lambda refers to locals of this test and must not be called later.
        connect(folder, &Folder::syncStateChange, &controller, [&] {
            if (folder->syncResult().status() == SyncResult::SyncPrepare) {
                rowsWhilePreparing = item->rowCount();
            }
        });
        folder->startSync();
        QVERIFY(finished.wait(waitMsFolderListModel));
        QCOMPARE(rowsWhilePreparing, 0);
    }

    // The sort value is the priority times 100 minus the code of the first letter in lower case,
    // and larger values come first. Personal has 10000 - 112 = 9888, Alpha 0 - 97 = -97 and beta 0
    // - 98 = -98.
    void rowsAreOrderedByPriorityThenFirstLetter()
    {
        // Only a space can give a folder an empty name.
        QVERIFY(_fixture.connectAccount());
        // The drive must be served before its folder is added, since the folder looks up its space
        // by id.
        GraphDrive unnamedDrive = _fixture.drive(QStringLiteral("u"));
        unnamedDrive.name.clear();
        QVERIFY(_fixture.serveDrives({unnamedDrive}));
        Folder *beta = addFolder(QStringLiteral("b"), QStringLiteral("beta"), 0);
        Folder *alpha = addFolder(QStringLiteral("a"), QStringLiteral("Alpha"), 0);
        Folder *personal = addFolder(QStringLiteral("p"), QStringLiteral("Personal"), 100);
        FolderModelController controller(accountId(), nullptr);
        controller.onFolderListChanged(accountId(), {beta, alpha, personal});
        QCOMPARE(names(controller), (QStringList{QStringLiteral("Personal"), QStringLiteral("Alpha"), QStringLiteral("beta")}));
        // Filling the whole list makes no row current. Adding a single folder further down does.
        QVERIFY(!controller.selectionModel()->currentIndex().isValid());
        QCOMPARE(itemAt(controller, 0)->data(FolderItem::SortRole).toLongLong(), 100 * 100 - 'p');

        Folder *unnamed = addFolder(QStringLiteral("u"), QStringLiteral("ignored for the space's name"), 0);
        QVERIFY(unnamed->space());
        QCOMPARE(unnamed->displayName(), QString());
        controller.onFolderAdded(accountId(), unnamed);
        // An empty name has no letter to subtract, so its value is 0: above Alpha at -97 and below
        // Personal at 9888, which is row 1.
        QCOMPARE(itemAt(controller, 1)->folder(), unnamed);
        QCOMPARE(itemAt(controller, 1)->data(FolderItem::SortRole).toLongLong(), 0);
        // The new row is the current one, with its options cell.
        QCOMPARE(controller.selectionModel()->currentIndex(), controller.itemModel()->index(1, 1));

        // The priority times 100 wraps like the 32-bit unsigned number it is.
        Folder *huge = addFolder(QStringLiteral("h"), QStringLiteral("x"), 50000000);
        controller.onFolderAdded(accountId(), huge);
        QCOMPARE(itemAt(controller, 0)->folder(), huge);
        // 50000000 times 100 is 5000000000, which wraps at 4294967296 to 705032704. Less 120 for
        // the letter x that leaves 705032584, still the largest value in the list.
        QCOMPARE(itemAt(controller, 0)->data(FolderItem::SortRole).toLongLong(), qint64(quint32(5000000000ULL)) - 'x');

        // Roles and flags of a row and its options cell.
        QCOMPARE(controller.itemModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("bling"));
        QCOMPARE(controller.itemModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("boop"));
        QCOMPARE(controller.itemModel()->flags(controller.itemModel()->index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // The options cell is editable while the folder cell is not, so a view can open an editor
        // on the options only.
        QCOMPARE(controller.itemModel()->flags(controller.itemModel()->index(0, 1)), Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
        QCOMPARE(controller.itemModel()->index(0, 1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("space options"));
    }

    void rowsFollowTheFolderManager()
    {
        // Added in reverse order, so positions here run against the rows: folders.at(0) is "d" in
        // row 3 and folders.at(3) is "a" in row 0.
        QList<Folder *> folders;
        for (const auto &name : {QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}) {
            folders.append(addFolder(name, name, 0));
        }
        FolderModelController controller(accountId(), nullptr);
        // Connects the manager's signals to the controller, which is why the removals and emitted
        // lists below reach the rows without a direct call. The first list is still handed over by
        // hand.
        FolderModelController::connectFolderMan(&controller, _fixture.folderMan());
        controller.onFolderListChanged(accountId(), folders);
        QCOMPARE(names(controller), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));

        // Another account's list leaves the rows alone.
        Q_EMIT _fixture.folderMan()->folderListChanged(QUuid::createUuid(), {});
        QCOMPARE(controller.itemModel()->rowCount(), 4);
        // Additions and removals for another account change nothing.
        controller.onFolderAdded(QUuid::createUuid(), folders.first());
        controller.onFolderRemoved(QUuid::createUuid(), folders.first());
        QCOMPARE(controller.itemModel()->rowCount(), 4);

        QSignalSpy current(&controller, &FolderModelController::currentFolderChanged);
        controller.selectionModel()->setCurrentIndex(controller.itemModel()->index(3, 0), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(current.last().at(0).value<Folder *>(), folders.at(0));
        _fixture.folderMan()->removeFolderFromGui(folders.at(0)); // "d", row 3
        QCOMPARE(names(controller), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        // The removed row was current and the last one. The current index moves to the row above,
        // on its options cell, and the newly current folder is announced.
        QCOMPARE(controller.selectionModel()->currentIndex(), controller.itemModel()->index(2, 1));
        QVERIFY(controller.selectionModel()->isRowSelected(2, {}));
        QCOMPARE(current.last().at(0).value<Folder *>(), folders.at(1));

        // Now the first row is current. With no row above it, removing it leaves nothing current
        // or selected and announces a null folder, even though two rows remain.
        controller.selectionModel()->setCurrentIndex(controller.itemModel()->index(0, 1), QItemSelectionModel::ClearAndSelect);
        _fixture.folderMan()->removeFolderFromGui(folders.at(3)); // "a", row 0
        QCOMPARE(names(controller), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
        QVERIFY(!controller.selectionModel()->currentIndex().isValid());
        QVERIFY(!controller.selectionModel()->hasSelection());
        QCOMPARE(current.last().at(0).value<Folder *>(), nullptr);

        // Unloading every folder announces a null account: the list empties.
        Q_EMIT _fixture.folderMan()->folderListChanged(QUuid(), {});
        QCOMPARE(controller.itemModel()->rowCount(), 0);
    }

    void pictureFollowsTheSpace()
    {
        QVERIFY(_fixture.connectAccount());
        GraphDrive drive = _fixture.drive(QStringLiteral("p"), QStringLiteral("Project"));
        drive.image = QStringLiteral(".space/image.png");
        VX_WRITE_FILE(_fixture.path(QStringLiteral("server/p/.space/image.png"), false), pictureBytes(Qt::red));
        QVERIFY(_fixture.serveDrives({drive}));
        Folder *folder = addFolder(QStringLiteral("p"), QStringLiteral("Project"), 0);
        QVERIFY(folder && folder->space());
        // The picture is fetched from the server after the drive is known. Waiting here means the
        // row is built with the red picture already loaded.
        QVERIFY(QTest::qWaitFor([folder] { return !folder->space()->image()->image().isNull(); }, waitMsFolderListModel));

        FolderModelController controller(accountId(), nullptr);
        controller.onFolderAdded(accountId(), folder);
        FolderItem *item = itemAt(controller, 0);
        QCOMPARE(middleColour(item->data(Qt::DecorationRole).value<QIcon>()), QColor(Qt::red));

        // Connected again, twice: the row keeps following the space's picture.
        Q_EMIT _fixture.accountState()->stateChanged(AccountState::Connected);
        Q_EMIT _fixture.accountState()->stateChanged(AccountState::Connected);
        // The path stays the same and only the content changes, so the row has to react to the
        // newly loaded picture and not to a new name. Serving the drives again is what prompts the
        // space to look.
        VX_WRITE_FILE(_fixture.path(QStringLiteral("server/p/.space/image.png")), pictureBytes(Qt::blue));
        QVERIFY(_fixture.serveDrives({drive}));
        QVERIFY(QTest::qWaitFor([item] { return middleColour(item->data(Qt::DecorationRole).value<QIcon>()) == QColor(Qt::blue); }, waitMsFolderListModel));

        // Without a connection the picture is not followed; without a picture the default one shows.
        Q_EMIT _fixture.accountState()->stateChanged(AccountState::Disconnected);
        QVERIFY(QFile::remove(_fixture.path(QStringLiteral("server/p/.space/image.png"))));
        drive.image.clear();
        QVERIFY(_fixture.serveDrives({drive}));
        Q_EMIT _fixture.accountState()->stateChanged(AccountState::Connected);
        // The expected icon is chosen from what the space holds at this moment: the default when
        // its picture is null, otherwise the picture itself. The row must agree with the space in
        // both cases.
        QCOMPARE(item->data(Qt::DecorationRole).value<QIcon>().cacheKey(),
            (folder->space()->image()->image().isNull() ? Resources::getCoreIcon(QStringLiteral("defaultSpaceImage")) : folder->space()->image()->image()).cacheKey());
    }

    // A row may be asked for data after its folder is gone, for instance by a repaint. It must
    // then answer invalid values and not touch the folder.
    void deletedFolderAnswersNothing()
    {
        Folder *folder = addFolder(QStringLiteral("a"), QStringLiteral("Alpha"), 0);
        FolderModelController controller(accountId(), nullptr);
        controller.onFolderAdded(accountId(), folder);
        FolderItem *item = itemAt(controller, 0);
        // Not followed here: the row outlives the folder.
        _fixture.folderMan()->removeFolderFromGui(folder);
        // The folder is released through deleteLater(), and no event loop runs here. Sending the
        // pending deletions by hand destroys it before the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!item->folder());
        QVERIFY(!item->data(Qt::DisplayRole).isValid());
        QVERIFY(!item->data(FolderItem::StatusTextRole).isValid());
        QVERIFY(!item->data(FolderItem::SortRole).isValid());
        // The flags do not depend on the folder: they equal those of a live folder row, so the row
        // stays selectable.
        QCOMPARE(item->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
};

VX_TEST_MAIN(TestFolderListModel)
#include "testfolderlistmodel.moc"
