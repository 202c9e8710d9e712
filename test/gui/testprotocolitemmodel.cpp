// The rows of the activity tables and their bounded model: the ring of rows,
// what each cell shows and sorts by, the header, the account filter menu and
// the copied text, with rows of real folders of a loopback account.

#include "foldermanfixture.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/activity/models.h"
#include "gui/activity/protocolitemmodel.h"
#include "gui/activity/signalledqsortfilterproxymodel.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"

#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/progressdispatcher.h"
#include "resources/resources.h"

#include "support/testmain.h"

#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QMenu>

using namespace VXS;

namespace {

// Builds activity rows from sync items of a real folder and checks how the model stores, shows,
// sorts, filters and copies them. fileItem() makes a finished download with fixed size and reply
// time, row() ties it to the folder, and fill() appends numbered rows. init() starts the fixture
// and adds the folder before a test, and cleanup() ends both. The tests then read the cells by
// role: the display role gives what the user sees, and Models::UnderlyingDataRole the raw value
// for sorting.
SyncFileItemPtr fileItem(const QString &path, SyncFileItem::Status status = SyncFileItem::Success, const QString &error = {})
{
    auto item = SyncFileItemPtr::create();
    item->_file = path;
    item->_type = ItemTypeFile;
    item->setInstruction(CSYNC_INSTRUCTION_NEW);
    item->_direction = SyncFileItem::Down;
    item->_status = status;
    item->_errorString = error;
    item->_size = 2048;
    // A fixed reply time makes the time cell predictable. The item's own request id is passed back
    // in, so that setting the stamp does not change it.
    item->setReplyStamp("Tue, 15 Dec 2026 10:00:00 GMT", item->requestId());
    return item;
}

// Goes through model indexes and so gives the rows in the order the view shows, which differs from
// the storage order once the ring has wrapped.
QStringList pathsOf(const ProtocolItemModel &model)
{
    QStringList paths;
    for (int row = 0; row < model.rowCount(); ++row) {
        paths.append(model.protocolItem(model.index(row, 0)).path());
    }
    return paths;
}


// QIcon has no comparison of its own, so icons are compared by their pixels at one fixed size.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

}

class TestProtocolItemModel : public QObject
{
    Q_OBJECT

    Test::FolderManFixture _fixture;
    // Borrowed from the fixture and valid between init() and cleanup(), which clears it before the
    // fixture is stopped.
    Folder *_folder = nullptr;

    ProtocolItem row(const QString &path, SyncFileItem::Status status = SyncFileItem::Success, const QString &error = {}) const
    {
        return ProtocolItem(_folder, fileItem(path, status, error));
    }

    // Names run from f<first> to f<first + count - 1>, so a name tells when its row was added.
    void fill(ProtocolItemModel &model, int first, int count) const
    {
        for (int i = first; i < first + count; ++i) {
            model.addProtocolItem(row(QStringLiteral("f%1").arg(i)));
        }
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_fixture.start());
        _folder = _fixture.addFolder(QStringLiteral("Documents"), QStringLiteral("space1"));
        QVERIFY(_folder);
        // The layout direction belongs to the whole application, and formatSelectionOfOneRow()
        // changes it. Setting it here and in cleanup() keeps a right-to-left run from reaching
        // other tests.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void cleanup()
    {
        _folder = nullptr;
        _fixture.stop();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // A full model makes room first and then appends. A view is told of one removed and one
    // inserted row, which keeps its selection and scroll position, where a reset would lose them.
    void fullModelDropsRowZeroBeforeAppending()
    {
        ProtocolItemModel model(2000, false);
        fill(model, 0, 2000);
        QVERIFY(model.isModelFull());

        QStringList events;
        connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [&](const QModelIndex &, int first, int last) { events.append(QStringLiteral("remove %1-%2").arg(first).arg(last)); });
        connect(&model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) { events.append(QStringLiteral("insert %1-%2").arg(first).arg(last)); });
        connect(&model, &QAbstractItemModel::modelReset, this, [&] { events.append(QStringLiteral("reset")); });

        fill(model, 2000, 1);
        // The new row lands at 1999 because row 0 has already gone; appended before the removal it
        // would have been row 2000.
        QCOMPARE(events, QStringList({QStringLiteral("remove 0-0"), QStringLiteral("insert 1999-1999")}));
        QCOMPARE(model.rowCount(), 2000);
        QCOMPARE(model.protocolItem(model.index(0, 0)).path(), QStringLiteral("f1"));
        QCOMPARE(model.protocolItem(model.index(1999, 0)).path(), QStringLiteral("f2000"));

        // Far past one wrap, row 0 is still the oldest row held.
        fill(model, 2001, 2500);
        // 4501 rows, f0 to f4500, have gone through 2000 slots, so the oldest one left is 4501 -
        // 2000 = f2501.
        QCOMPARE(model.protocolItem(model.index(0, 0)).path(), QStringLiteral("f2501"));
        QCOMPARE(model.protocolItem(model.index(1999, 0)).path(), QStringLiteral("f4500"));
        QVERIFY(!events.contains(QStringLiteral("reset")));
    }

    void removeIfKeepsAgeOrderAndResets()
    {
        ProtocolItemModel model(5, true);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        model.remove_if([](const ProtocolItem &) { return true; });
        // An empty model has nothing to remove and sends no reset.
        QCOMPARE(resets.count(), 0);

        // f0 .. f7 into five slots: f3 .. f7 remain, the ring wrapped.
        fill(model, 0, 8);
        QCOMPARE(pathsOf(model), QStringList({"f3", "f4", "f5", "f6", "f7"}));
        QStringList stored;
        model.rawData().forEach([&](const ProtocolItem &item) { stored.append(item.path()); });
        // rawData() shows the slots themselves: f5, f6 and f7 have overwritten f0, f1 and f2 in
        // slots 0 to 2, so the oldest row, f3, sits in slot 3.
        QCOMPARE(stored, QStringList({"f5", "f6", "f7", "f3", "f4"}));

        model.remove_if([](const ProtocolItem &) { return false; });
        // With rows present the model resets even when the condition matches none of them, and the
        // order by age has to survive that.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(pathsOf(model), QStringList({"f3", "f4", "f5", "f6", "f7"}));

        model.remove_if([](const ProtocolItem &item) { return item.path() == QLatin1String("f4") || item.path() == QLatin1String("f6"); });
        QCOMPARE(resets.count(), 2);
        // Taking rows out of a wrapped ring must leave the rest in order of age and not of slots,
        // which would give f5, f7, f3.
        QCOMPARE(pathsOf(model), QStringList({"f3", "f5", "f7"}));
        QVERIFY(!model.isModelFull());

        fill(model, 8, 2);
        QVERIFY(model.isModelFull());
        // The two free places are used before a row is dropped; after them f10 pushes out f3,
        // which is still known as the oldest.
        QCOMPARE(pathsOf(model), QStringList({"f3", "f5", "f7", "f8", "f9"}));
        fill(model, 10, 1);
        QCOMPARE(pathsOf(model), QStringList({"f5", "f7", "f8", "f9", "f10"}));
        // Appending has added no reset to the two from remove_if().
        QCOMPARE(resets.count(), 2);
    }

    // A directory shows no size, but its raw size is still there for sorting.
    void sizeShownOnlyWhenRelevantButAlwaysSorted()
    {
        ProtocolItemModel model(10, false);
        auto directory = fileItem(QStringLiteral("big dir"));
        directory->_type = ItemTypeDirectory;
        directory->setInstruction(CSYNC_INSTRUCTION_NEW);
        directory->_size = 9000;
        model.addProtocolItem(ProtocolItem(_folder, directory));
        model.addProtocolItem(row(QStringLiteral("small.txt")));

        const QModelIndex directorySize = model.index(0, ProtocolItemModel::Size);
        QVERIFY(!directorySize.data(Qt::DisplayRole).isValid());
        QCOMPARE(directorySize.data(Models::UnderlyingDataRole), QVariant(qint64(9000)));
        QCOMPARE(model.index(1, ProtocolItemModel::Size).data().toString(), Utility::octetsToString(2048));

        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setSortRole(Models::UnderlyingDataRole);
        proxy.sort(ProtocolItemModel::Size, Qt::DescendingOrder);
        // 9000 sorts above 2048 although the directory's size cell is blank. Sorted by the display
        // role, the blank cell would have no number to go by.
        QCOMPARE(proxy.index(0, ProtocolItemModel::File).data().toString(), QStringLiteral("big dir"));
    }

    // Three cases: with no reply stamp the row takes the time of its arrival, an unreadable stamp
    // gives an invalid time, and a readable one is used as it is.
    void timestampFromReplyOrFromArrival()
    {
        ProtocolItemModel model(10, false);
        auto unstamped = fileItem(QStringLiteral("late.txt"));
        unstamped->setReplyStamp(QByteArray(), unstamped->requestId());
        const QDateTime before = QDateTime::currentDateTimeUtc();
        model.addProtocolItem(ProtocolItem(_folder, unstamped));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        auto garbled = fileItem(QStringLiteral("garbled.txt"));
        garbled->setReplyStamp("yesterday at noon", garbled->requestId());
        model.addProtocolItem(ProtocolItem(_folder, garbled));
        model.addProtocolItem(row(QStringLiteral("stamped.txt")));

        const QDateTime stamp = model.index(0, ProtocolItemModel::Time).data(Models::UnderlyingDataRole).toDateTime();
        QCOMPARE(stamp.timeSpec(), Qt::UTC);
        // The arrival time cannot be known exactly, so it is enclosed between two clock readings
        // taken around the call that adds the row.
        QVERIFY(before <= stamp && stamp <= after);
        const QDateTime shown = model.index(0, ProtocolItemModel::Time).data().toDateTime();
        QCOMPARE(shown.timeSpec(), Qt::LocalTime);
        // QDateTime compares the moment and not the time zone, so the local time shown and the UTC
        // value behind it count as equal.
        QCOMPARE(shown, stamp);

        // A stamp that is there but cannot be read does not fall back to the arrival time.
        QVERIFY(!model.index(1, ProtocolItemModel::Time).data(Models::UnderlyingDataRole).toDateTime().isValid());

        const QDateTime replied = model.index(2, ProtocolItemModel::Time).data(Models::UnderlyingDataRole).toDateTime();
        QCOMPARE(replied, QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC));
        QCOMPARE(replied.timeSpec(), Qt::UTC);
    }

    void cellsOfARow()
    {
        ProtocolItemModel model(10, false);
        model.addProtocolItem(row(QStringLiteral("sub/report.pdf")));
        model.addProtocolItem(row(QStringLiteral("broken.txt"), SyncFileItem::NormalError, QStringLiteral("Disk full")));

        const auto cell = [&](int r, int column, int role = Qt::DisplayRole) { return model.index(r, column).data(role); };
        // The text depends on the kind of change and its result and not on the path, so an item
        // with another name gives the same words.
        QCOMPARE(cell(0, ProtocolItemModel::Action).toString(), Progress::asResultString(*fileItem(QStringLiteral("x"))));
        QCOMPARE(cell(0, ProtocolItemModel::Action).toString(), QStringLiteral("Downloaded"));
        // An error text of the item takes the place of the result word in the action column.
        QCOMPARE(cell(1, ProtocolItemModel::Action).toString(), QStringLiteral("Disk full"));
        QCOMPARE(cell(0, ProtocolItemModel::File).toString(), QStringLiteral("sub/report.pdf"));
        QCOMPARE(cell(0, ProtocolItemModel::Folder).toString(), _folder->shortGuiLocalPath());
        // The folder cell shows a short path but hands out the full one as its raw value.
        QCOMPARE(cell(0, ProtocolItemModel::Folder, Models::UnderlyingDataRole).toString(), _folder->path());
        QCOMPARE(cell(0, ProtocolItemModel::Account).toString(), _fixture.account()->displayNameWithHost());
        QCOMPARE(cell(0, ProtocolItemModel::Status).toString(), QStringLiteral("Success"));
        QCOMPARE(cell(1, ProtocolItemModel::Status, Models::UnderlyingDataRole), QVariant(int(SyncFileItem::NormalError)));
        QVERIFY(!cell(0, ProtocolItemModel::File, Qt::DecorationRole).isValid());
        QVERIFY(!cell(0, ProtocolItemModel::Action, Qt::ToolTipRole).isValid());
    }

    // The word belongs to the status column and the icon to the action column. Different states
    // may share a word, as NormalError and DetailError do with "Error".
    void statusWordAndIcon_data()
    {
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("icon");

        const QString error = QStringLiteral("states/error");
        const QString information = QStringLiteral("states/information");
        const QString ok = QStringLiteral("states/ok");
        // The words are plain literals, which QTest stores as QString and so match the type of the
        // column.
        QTest::newRow("NoStatus") << SyncFileItem::NoStatus << "Undefined" << ok;
        QTest::newRow("FatalError") << SyncFileItem::FatalError << "Fatal Error" << error;
        QTest::newRow("NormalError") << SyncFileItem::NormalError << "Error" << error;
        QTest::newRow("SoftError") << SyncFileItem::SoftError << "Info" << information;
        QTest::newRow("Success") << SyncFileItem::Success << "Success" << ok;
        QTest::newRow("Conflict") << SyncFileItem::Conflict << "Conflict" << information;
        QTest::newRow("FileIgnored") << SyncFileItem::FileIgnored << "File Ignored" << information;
        QTest::newRow("Restoration") << SyncFileItem::Restoration << "Restored" << information;
        QTest::newRow("DetailError") << SyncFileItem::DetailError << "Error" << error;
        QTest::newRow("BlacklistedError") << SyncFileItem::BlacklistedError << "Blacklisted" << error;
        QTest::newRow("Excluded") << SyncFileItem::Excluded << "Excluded" << information;
        QTest::newRow("Message") << SyncFileItem::Message << "Message" << ok;
        QTest::newRow("FilenameReserved") << SyncFileItem::FilenameReserved << "Filename Reserved" << ok;
    }

    void statusWordAndIcon()
    {
        QFETCH(SyncFileItem::Status, status);
        QFETCH(QString, word);
        QFETCH(QString, icon);

        ProtocolItemModel model(1, false);
        model.addProtocolItem(row(QStringLiteral("a.txt"), status));
        QCOMPARE(model.index(0, ProtocolItemModel::Status).data().toString(), word);
        const QIcon shown = model.index(0, ProtocolItemModel::Action).data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(!shown.isNull());
        QCOMPARE(iconImage(shown), iconImage(Resources::getCoreIcon(icon)));
        // The icon must also differ from the two others. If the resources gave the same picture
        // for all three, the comparison above would pass without proving anything.
        for (const QString &other : {QStringLiteral("states/error"), QStringLiteral("states/information"), QStringLiteral("states/ok")}) {
            if (other != icon) {
                QVERIFY2(iconImage(shown) != iconImage(Resources::getCoreIcon(other)), qPrintable(other));
            }
        }
    }

    void headerTextsAndCopyWidths()
    {
        const ProtocolItemModel local(1, false);
        // The second argument changes the heading of the first column from "Action" to "Issues";
        // the File heading stays as it is.
        const ProtocolItemModel issues(1, true);
        const QStringList texts = {"Action", "File", "Folder", "Size", "Account", "Time", "Status"};
        const QList<int> widths = {15, 64, 30, 6, 20, 20, 20};
        QCOMPARE(local.columnCount(), 7);
        for (int section = 0; section < 7; ++section) {
            QCOMPARE(local.headerData(section, Qt::Horizontal).toString(), texts[section]);
            // The widths are the numbers of characters that a copied row pads its cells to;
            // formatSelectionOfOneRow() uses the same seven.
            QCOMPARE(local.headerData(section, Qt::Horizontal, Models::StringFormatWidthRole), QVariant(widths[section]));
        }
        QCOMPARE(issues.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Issues"));
        QCOMPARE(issues.headerData(1, Qt::Horizontal).toString(), QStringLiteral("File"));
        QVERIFY(!local.headerData(7, Qt::Horizontal, Models::StringFormatWidthRole).isValid());
        // Row headings count from 1, so section 2 reads 3.
        QCOMPARE(local.headerData(2, Qt::Vertical).toInt(), 3);
        QCOMPARE(local.rowCount(local.index(0, 0)), 0);
    }

    // The folder keeps its account state only by a guarded pointer.
    void accountCellEmptyOnceAccountGone_data()
    {
        QTest::addColumn<bool>("stateGoesToo");
        QTest::newRow("account deleted") << false;
        QTest::newRow("account removed with its state") << true;
    }

    // A row can outlive its account. The account cells then have to turn empty instead of reaching
    // for the deleted object, while the file name stays.
    void accountCellEmptyOnceAccountGone()
    {
        QFETCH(bool, stateGoesToo);
        ProtocolItemModel model(10, false);
        model.addProtocolItem(row(QStringLiteral("a.txt")));
        QCOMPARE(model.index(0, ProtocolItemModel::Account).data().toString(), _fixture.account()->displayNameWithHost());

        if (stateGoesToo) {
            // Keep the folder, as a table keeps its row until it hears of the removal.
            disconnect(AccountManager::instance(), &AccountManager::accountRemoved, _fixture.folderMan(), nullptr);
            AccountManager::instance()->deleteAccount(_fixture.accountState());
        } else {
            _fixture.account()->deleteLater();
        }
        // deleteLater() takes effect when DeferredDelete events are delivered. The test does not
        // return to the event loop, so it has them delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Confirms that the row of the table really produced its case: the account state is gone
        // in the second one and still there in the first.
        QCOMPARE(_folder->accountState() == nullptr, stateGoesToo);

        const ProtocolItem &kept = model.protocolItem(model.index(0, 0));
        QCOMPARE(kept.account(), nullptr);
        QCOMPARE(model.index(0, ProtocolItemModel::Account).data().toString(), QString());
        QCOMPARE(model.index(0, ProtocolItemModel::Account).data(Models::UnderlyingDataRole).toString(), QString());
        QCOMPARE(model.index(0, ProtocolItemModel::File).data().toString(), QStringLiteral("a.txt"));
    }

    // Walks the filter through a name without rows, a name with two rows, a menu opened anew, and
    // back to no filter.
    void accountFilterMenu()
    {
        // Regular-expression characters in the name must filter literally.
        _fixture.account()->setDavDisplayName(QStringLiteral("a.b[1]"));
        const QString name = _fixture.account()->displayNameWithHost();
        QVERIFY(name.contains(QLatin1String("a.b[1]")));

        ProtocolItemModel model(10, false);
        model.addProtocolItem(row(QStringLiteral("a.txt")));
        model.addProtocolItem(row(QStringLiteral("b.txt")));
        Models::SignalledQSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        QSignalSpy changed(&proxy, &Models::SignalledQSortFilterProxyModel::filterChanged);

        const QStringList names = {QStringLiteral("other@host"), name};
        QMenu menu;
        Models::addFilterMenuItems(&menu, names, &proxy, ProtocolItemModel::Account, QStringLiteral("Account"), Qt::DisplayRole);
        const auto actions = menu.actions();
        // A disabled title, "All", and one entry for each of the two names.
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions[0]->text(), QStringLiteral("Account Filter:"));
        QVERIFY(!actions[0]->isEnabled());
        QCOMPARE(actions[1]->text(), QStringLiteral("All"));
        QVERIFY(actions[1]->isChecked());
        QVERIFY(!actions[2]->isChecked() && !actions[3]->isChecked());
        QVERIFY(actions[1]->actionGroup() && actions[1]->actionGroup()->isExclusive());

        // No row belongs to other@host, so this filter hides both rows. One trigger must give
        // exactly one filterChanged.
        actions[2]->trigger();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(proxy.rowCount(), 0);
        actions[3]->trigger();
        QCOMPARE(changed.count(), 2);
        // Read as a pattern, [1] would match the single character 1, so "a.b[1]" would not match
        // its own name and this count would be 0.
        QCOMPARE(proxy.rowCount(), 2);
        QCOMPARE(proxy.filterKeyColumn(), int(ProtocolItemModel::Account));

        QMenu reopened;
        const auto selectAll = Models::addFilterMenuItems(&reopened, names, &proxy, ProtocolItemModel::Account, QStringLiteral("Account"), Qt::DisplayRole);
        // A new menu takes its check marks from the filter the proxy has now, so the chosen
        // account is marked and not "All".
        QVERIFY(!reopened.actions()[1]->isChecked());
        QVERIFY(reopened.actions()[3]->isChecked());

        // The returned function does the same as choosing "All": it clears the pattern, moves the
        // check mark and signals once.
        selectAll();
        QCOMPARE(changed.count(), 3);
        QVERIFY(reopened.actions()[1]->isChecked());
        QCOMPARE(proxy.rowCount(), 2);
        QCOMPARE(proxy.filterRegularExpression().pattern(), QString());
    }

    void formatSelectionOfNothing()
    {
        // An empty selection gives an empty text, without the header line.
        QCOMPARE(Models::formatSelection({}, Qt::DisplayRole), QString());
    }

    void formatSelectionOfOneRow_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }

    // The expected text is built here step by step, with the same widths for the header and the
    // row. For right-to-left the order of the columns, the side of the padding and the place of
    // the comma are all mirrored.
    void formatSelectionOfOneRow()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QGuiApplication::setLayoutDirection(direction);
        ProtocolItemModel model(10, false);
        model.addProtocolItem(row(QStringLiteral("a.txt"), SyncFileItem::NormalError, QStringLiteral("Disk full")));

        // The row shows local time, so the expectation is converted too and holds in whatever time
        // zone the test runs.
        const QString time = QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC).toLocalTime().toString(Qt::ISODateWithMs);
        const QStringList header = {"Action", "File", "Folder", "Size", "Account", "Time", "Status"};
        const QStringList cells = {QStringLiteral("Disk full"), QStringLiteral("a.txt"), _folder->shortGuiLocalPath(), Utility::octetsToString(2048),
            _fixture.account()->displayNameWithHost(), time, QStringLiteral("Error")};
        const QList<int> widths = {15, 64, 30, 6, 20, 20, 20};
        const auto line = [&](const QStringList &fields) -> QString {
            QString text;
            for (int i = 0; i < 7; ++i) {
                // For right-to-left the last column is written first: i = 0 gives column 6,
                // Status.
                const int c = direction == Qt::LeftToRight ? i : 6 - i;
                if (direction == Qt::LeftToRight) {
                    text += fields[c].leftJustified(widths[c]) + QLatin1Char(',');
                } else {
                    text += QLatin1Char(',') + fields[c].rightJustified(widths[c]);
                }
            }
            return text + QLatin1Char('\n');
        };
        // Asking with the status cell's index copies the same whole row.
        const QString copied = Models::formatSelection({model.index(0, ProtocolItemModel::Status)}, Qt::DisplayRole);
        QCOMPARE(copied, line(header) + line(cells));
        // One line break after the header and one after the row.
        QCOMPARE(copied.count(QLatin1Char('\n')), 2);
        if (direction == Qt::LeftToRight) {
            // "Action" has 6 characters and a width of 15, hence 9 blanks before the comma. In the
            // mirrored case "Status" is padded from 6 to 20 with 14 blanks in front.
            QVERIFY(copied.startsWith(QLatin1String("Action         ,File ")));
        } else {
            QVERIFY(copied.startsWith(QLatin1String(",              Status,")));
        }
    }

    // The widths are minimums. A longer cell is written in full and pushes the rest of its line to
    // the right instead of being cut.
    void formatSelectionWritesOverlongCellsWhole()
    {
        ProtocolItemModel model(10, false);
        const QString message = QStringLiteral("A message far longer than fifteen");
        model.addProtocolItem(row(QStringLiteral("a.txt"), SyncFileItem::SoftError, message));
        model.addProtocolItem(row(QStringLiteral("b.txt"), SyncFileItem::SoftError, QStringLiteral("short")));
        const QStringList lines = Models::formatSelection({model.index(0, 0), model.index(1, 0)}, Qt::DisplayRole).split(QLatin1Char('\n'));
        // The header, two rows, and the empty piece that split() leaves after the last line break.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[1].startsWith(message + QLatin1String(",a.txt ")));
        QVERIFY(lines[2].startsWith(QLatin1String("short          ,b.txt ")));
        // The rows differ in length by their first cell alone: the message has 33 characters and
        // "short" is padded to 15, which makes 18.
        QCOMPARE(lines[1].size() - lines[2].size(), message.size() - 15);
    }
};

VX_TEST_MAIN(TestProtocolItemModel)
#include "testprotocolitemmodel.moc"
