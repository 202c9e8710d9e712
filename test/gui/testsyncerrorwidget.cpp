// The sync issues table beside a real folder manager whose folder syncs with
// the loopback server: its row makers, the pruning at reconcile after full and
// partial local discovery, the conflicts sent back at the end of a run, the
// full model's warning, the status section of its filter menu; and the
// activity page with its self-painted tab bar and the issue badge.

#include "foldermanfixture.h"

#include "gui/activity/activitysettings.h"
#include "gui/activity/activitytabbar.h"
#include "gui/activity/activitytabwidget.h"
#include "gui/activity/localactivitywidget.h"
#include "gui/activity/models.h"
#include "gui/activity/protocolitemmodel.h"
#include "gui/activity/syncerrorwidget.h"
#include "gui/activity/syncfileitemstatussetsortfilterproxymodel.h"
#include "gui/app/application.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/widgets/pavoroicons.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/progressdispatcher.h"
#include "libsync/syncengine.h"
#include "libsync/theme.h"
#include "resources/resources.h"

#include "server/testserver.h"
#include "support/menuactions.h"
#include "support/screenshot.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtGui/QAction>
#include <QtTest/QSignalSpy>
#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableView>

using namespace VXS;
using VXS::Test::actionNamed;
using VXS::Test::actionTexts;

namespace {

// Upper limit in milliseconds for one engine run. The wait ends as soon as the signal arrives, so
// a generous value only costs time when a run never finishes.
constexpr int waitMsSyncErrorWidget = 30000;

// QIcon has no equality operator, so two icons are compared by rendering both at the same size and
// comparing the pixels.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(18, 18).toImage();
}

}

// Most tests build their own widget on the stack and feed it through the ProgressDispatcher
// singleton, either with hand-made signals or by running the real engine. A widget sees only what
// is reported after its construction, so it must exist before the first report. Rows are read
// right after a signal without an event loop turn, which needs the widget to handle reports
// synchronously.
class TestSyncErrorWidget : public QObject
{
    Q_OBJECT

    Test::FolderManFixture _fixture;
    // Borrowed from the fixture and valid from init() until cleanup(). A test that unloads the
    // folders must null it itself.
    Folder *_folder = nullptr;

    ProtocolItemModel *model(SyncErrorWidget &widget) const { return widget.findChild<ProtocolItemModel *>(); }
    /** The status proxy has no meta-object of its own: found by its C++ type. */
    SyncFileItemStatusSetSortFilterProxyModel *statusProxy(SyncErrorWidget &widget) const
    {
        const auto proxies = widget.findChildren<QSortFilterProxyModel *>();
        for (auto *proxy : proxies) {
            // The cast picks the right proxy out of all those in the chain. With no match the
            // function returns null, and the callers use the result unchecked.
            if (auto *statuses = dynamic_cast<SyncFileItemStatusSetSortFilterProxyModel *>(proxy)) {
                return statuses;
            }
        }
        return nullptr;
    }
    // Lists the source model's rows in model order, before any filter or sort, as status key,
    // space and path. A conflict on kept/c.txt reads "Conflict kept/c.txt"; a row without a path
    // keeps the space, as in "NormalError ".
    QStringList rows(SyncErrorWidget &widget) const
    {
        QStringList result;
        model(widget)->rawData().forEach([&](const ProtocolItem &row) {
            result.append(QStringLiteral("%1 %2").arg(QString::fromLatin1(QMetaEnum::fromType<SyncFileItem::Status>().valueToKey(row.status())), row.path()));
        });
        return result;
    }

    // Reports a finished file item as if a run had just completed it. Nothing touches the disk or
    // the server, so the path need not exist, which the reconcile tests use to make rows for
    // absent files.
    void emitItem(Folder *folder, const QString &path, SyncFileItem::Status status, SyncFileItem::Direction direction = SyncFileItem::Down,
        const QString &error = {})
    {
        auto item = SyncFileItemPtr::create();
        item->_file = path;
        item->_type = ItemTypeFile;
        item->_status = status;
        item->_direction = direction;
        item->_errorString = error;
        Q_EMIT ProgressDispatcher::instance()->itemCompleted(folder, item);
    }

    /** A run of the folder's engine with these local discovery options. */
    bool runEngine(LocalDiscoveryStyle style, std::set<QString> paths = {})
    {
        // The discovery options have to be set before startSync(), as they decide what the run
        // reads from disk. The paths matter for ReadDatabaseAndFilesystem: they name what is read
        // again, while the rest is taken from the database.
        _folder->syncEngine()->setLocalDiscoveryOptions(style, std::move(paths));
        QSignalSpy finished(_folder->syncEngine(), &SyncEngine::finished);
        _folder->syncEngine()->startSync();
        // wait() counts only signals that arrive while it is waiting, so this relies on the run
        // ending through the event loop and not inside startSync(). True means that the run
        // finished; whether it succeeded is not looked at.
        return finished.wait(waitMsSyncErrorWidget);
    }

    // Writes a file whose content is its own path and sets its modification time back one hour, so
    // that it does not look freshly changed to the engine. Returns false if any step fails.
    bool writeAged(const QString &path)
    {
        if (!Test::writeFile(_folder->path() + path, path.toUtf8())) {
            return false;
        }
        QFile file(_folder->path() + path);
        // setFileTime() needs an open file. ReadWrite opens it without truncating, so the content
        // written above survives.
        return file.open(QIODevice::ReadWrite) && file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime);
    }

private Q_SLOTS:
    // Runs before each test function and each data row. It leaves a folder with two synced files
    // in separate directories, so that a partial discovery can read one directory again and leave
    // the other alone. If a check fails here, the test itself is skipped.
    void init()
    {
        _folder = _fixture.startWithOneReadyFolder();
        QVERIFY(_folder);
        QDir(_folder->path()).mkpath(QStringLiteral("kept"));
        QDir(_folder->path()).mkpath(QStringLiteral("reread"));
        QVERIFY(writeAged(QStringLiteral("kept/c.txt")));
        QVERIFY(writeAged(QStringLiteral("reread/d.txt")));
        // This full run brings both files to the server and into the database. Later runs then
        // find nothing to transfer, and a run that reads no paths still knows the files.
        QVERIFY(runEngine(LocalDiscoveryStyle::ReadFilesystem));
    }

    // Runs after failed tests too. The pointer is dropped before the fixture stops, and the
    // application-wide theme is put back so that a test which switched it does not colour the next
    // one.
    void cleanup()
    {
        _folder = nullptr;
        _fixture.stop();
        Application::applyApplicationTheme(ConfigFile::ThemeMode::System);
    }

    void rowMakers()
    {
        SyncErrorWidget widget;
        QSignalSpy counts(&widget, &SyncErrorWidget::issueCountUpdated);
        Q_EMIT ProgressDispatcher::instance()->syncError(_folder, QStringLiteral("Server full"), ErrorCategoryPrivate::InsufficientRemoteStorage);
        Q_EMIT ProgressDispatcher::instance()->excluded(_folder, QStringLiteral("sub/CON"));
        Q_EMIT ProgressDispatcher::instance()->excluded(_folder, QStringLiteral("sub/CON"));
        // A plain success is not an issue: it makes no row and so is missing from the expected
        // list.
        emitItem(_folder, QStringLiteral("fine.txt"), SyncFileItem::Success);
        // The same status with an error text does make a row, so the text decides here and not the
        // status alone.
        emitItem(_folder, QStringLiteral("noted.txt"), SyncFileItem::Success, SyncFileItem::Down, QStringLiteral("Checksum mismatch"));
        emitItem(_folder, QStringLiteral("clash.txt"), SyncFileItem::Conflict);

        // The second report of the same reserved name refreshes its row instead of adding one.
        QCOMPARE(rows(widget), QStringList({"NormalError ", "FilenameReserved sub/CON", "Success noted.txt", "Conflict clash.txt"}));
        const auto *m = model(widget);
        QCOMPARE(m->index(0, ProtocolItemModel::Action).data().toString(), QStringLiteral("Server full"));
        QCOMPARE(m->index(1, ProtocolItemModel::Action).data().toString(),
            QStringLiteral("The file sub/CON was ignored as its name is reserved by %1").arg(Theme::instance()->appNameGUI()));
        // An ignored file is not transferred, so its row has no direction.
        QCOMPARE(m->protocolItem(m->index(1, 0)).direction(), SyncFileItem::None);
        QCOMPARE(m->index(2, ProtocolItemModel::Action).data().toString(), QStringLiteral("Checksum mismatch"));
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Issues"));
        // Six reports give four signals, one for each new row. The repeated reserved name and the
        // plain success leave the row count as it was and announce nothing.
        QCOMPARE(counts.count(), 4);
        QCOMPARE(counts.last().first().toInt(), 4);
        // The label counts what the default status filter leaves: Success is not among it.
        QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("activityItemCount"))->text(), QStringLiteral("3 issue(s)"));
    }

    // Sends the reserved name through the engine's own signal, so the path from the engine to the
    // widget is covered as well. The names do not exist on disk, yet ten full runs must neither
    // prune their rows nor add more.
    void reservedNameReportedByEveryRunStaysOneRow()
    {
        SyncErrorWidget widget;
        QSignalSpy counts(&widget, &SyncErrorWidget::issueCountUpdated);
        auto *m = model(widget);
        QSignalSpy refreshed(m, &QAbstractItemModel::dataChanged);
        Q_EMIT _folder->syncEngine()->excluded(QStringLiteral("sub/CON"));
        Q_EMIT _folder->syncEngine()->excluded(QStringLiteral("sub/NUL"));
        const QDateTime first = m->protocolItem(m->index(0, 0)).timestamp();
        // Puts some milliseconds between the first report and the repeats, so that the strict
        // timestamp comparison below cannot fail on equal clock readings.
        QTest::qWait(20);
        for (int run = 0; run < 10; ++run) {
            Q_EMIT _folder->syncEngine()->excluded(QStringLiteral("sub/CON"));
            QVERIFY(runEngine(LocalDiscoveryStyle::ReadFilesystem));
        }
        QCOMPARE(rows(widget), QStringList({"FilenameReserved sub/CON", "FilenameReserved sub/NUL"}));
        QVERIFY(m->protocolItem(m->index(0, 0)).timestamp() > first);
        // One dataChanged for each repeated report. The two first reports are insertions and do
        // not count, and the runs in between must not touch the rows. The refreshed row also keeps
        // its place before sub/NUL despite its newer time.
        QCOMPARE(refreshed.count(), 10);
        QCOMPARE(counts.last().first().toInt(), 2);
        QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("activityItemCount"))->text(), QStringLiteral("2 issue(s)"));
    }

    // Six rows from two folders go through three runs of the first folder. Rows of the other
    // folder must survive all of them, since a run says nothing about files outside its own
    // folder.
    void reconcilePrunesStaleRows()
    {
        SyncErrorWidget widget;
        Folder *other = _fixture.addFolder(QStringLiteral("b"), QStringLiteral("b"));
        QVERIFY(other);
        Q_EMIT ProgressDispatcher::instance()->excluded(_folder, QStringLiteral("kept/CON"));
        emitItem(_folder, QStringLiteral("kept/c.txt"), SyncFileItem::Conflict);
        emitItem(_folder, QStringLiteral("reread/d.txt"), SyncFileItem::Conflict);
        emitItem(_folder, QStringLiteral("gone/x.txt"), SyncFileItem::Conflict);
        emitItem(_folder, QStringLiteral("kept/up.txt"), SyncFileItem::NormalError, SyncFileItem::Up, QStringLiteral("refused"));
        emitItem(other, QStringLiteral("elsewhere.txt"), SyncFileItem::NormalError, SyncFileItem::Up, QStringLiteral("refused"));

        // Pruning reaches the views as a model reset. Only a minimum is checked, so the number of
        // resets in a run stays open.
        QSignalSpy resets(model(widget), &QAbstractItemModel::modelReset);
        // Only reread is read from disk. reread/d.txt goes because its directory was read and the
        // conflict was not reported again; gone/x.txt and the failed upload kept/up.txt, neither
        // of which is on disk, go too. kept/c.txt exists and was not read again, so it stays, as
        // does the reserved name.
        QVERIFY(runEngine(LocalDiscoveryStyle::ReadDatabaseAndFilesystem, {QStringLiteral("reread")}));
        QVERIFY(resets.count() >= 1);
        QCOMPARE(rows(widget), QStringList({"FilenameReserved kept/CON", "Conflict kept/c.txt", "NormalError elsewhere.txt"}));

        // Gone from disk, the conflict goes too.
        QVERIFY(QFile::remove(_folder->path() + QStringLiteral("kept/c.txt")));
        // With no paths to read again, the missing file alone is the reason for dropping the row.
        QVERIFY(runEngine(LocalDiscoveryStyle::ReadDatabaseAndFilesystem, {}));
        QCOMPARE(rows(widget), QStringList({"FilenameReserved kept/CON", "NormalError elsewhere.txt"}));

        emitItem(_folder, QStringLiteral("reread/d.txt"), SyncFileItem::Conflict);
        // Here reread/d.txt still exists on disk, but a full discovery has looked at everything,
        // so an old conflict that is not reported again is dropped. The reserved name outlives
        // even a full run.
        QVERIFY(runEngine(LocalDiscoveryStyle::ReadFilesystem));
        QCOMPARE(rows(widget), QStringList({"FilenameReserved kept/CON", "NormalError elsewhere.txt"}));
    }

    // A run with nothing to prune must stay silent: no model reset, which would cost views their
    // selection, and no count signal.
    void reconcileOfAnEmptyModelChangesNothing()
    {
        SyncErrorWidget widget;
        QSignalSpy resets(model(widget), &QAbstractItemModel::modelReset);
        QSignalSpy counts(&widget, &SyncErrorWidget::issueCountUpdated);
        QVERIFY(runEngine(LocalDiscoveryStyle::ReadFilesystem));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(counts.count(), 0);
    }

    void conflictsGoBackToTheFolder()
    {
        SyncErrorWidget widget;
        auto *help = widget.findChild<QLabel *>(QStringLiteral("_conflictHelp"));
        QVERIFY(help->text().contains(Theme::instance()->conflictHelpUrl()));
        Folder *other = _fixture.addFolder(QStringLiteral("b"), QStringLiteral("b"));
        // A conflict of another folder, which must not turn up in the list sent for _folder.
        emitItem(other, QStringLiteral("theirs.txt"), SyncFileItem::Conflict);
        QSignalSpy conflicts(ProgressDispatcher::instance(), &ProgressDispatcher::folderConflicts);

        // The engine's run does not re-read these: they stay at reconcile.
        QVERIFY(runEngine(LocalDiscoveryStyle::ReadDatabaseAndFilesystem, {}));
        // The list is sent once at the end of the run even when it is empty.
        QCOMPARE(conflicts.count(), 1);
        QCOMPARE(conflicts.last().at(1).toStringList(), QStringList());
        // The widget is never shown, so isVisible() would be false in any case. isHidden() tells
        // whether the label itself was hidden.
        QVERIFY(help->isHidden());

        emitItem(_folder, QStringLiteral("kept/c.txt"), SyncFileItem::Conflict);
        emitItem(_folder, QStringLiteral("reread/d.txt"), SyncFileItem::Conflict);
        QVERIFY(runEngine(LocalDiscoveryStyle::ReadDatabaseAndFilesystem, {}));
        QCOMPARE(conflicts.last().at(0).value<Folder *>(), _folder);
        QCOMPARE(conflicts.last().at(1).toStringList(), QStringList({"kept/c.txt", "reread/d.txt"}));
        // The sum is compared because the split between new and old conflicts does not matter
        // here: both paths sent back must arrive in the folder's result.
        QCOMPARE(_folder->syncResult().numNewConflictItems() + _folder->syncResult().numOldConflictItems(), 2);
        QVERIFY(!help->isHidden());
    }

    void foldersTakeTheirRows()
    {
        SyncErrorWidget widget;
        Folder *other = _fixture.addFolder(QStringLiteral("b"), QStringLiteral("b"));
        emitItem(_folder, QStringLiteral("mine.txt"), SyncFileItem::Conflict);
        emitItem(other, QStringLiteral("theirs.txt"), SyncFileItem::Conflict);
        emitItem(other, QStringLiteral("more.txt"), SyncFileItem::Conflict);
        // Removing one folder takes its two rows and leaves the row of the remaining folder.
        _fixture.folderMan()->removeFolderFromGui(other);
        QCOMPARE(rows(widget), QStringList({"Conflict mine.txt"}));

        // Unloading everything is announced with a null account id.
        QSignalSpy counts(&widget, &SyncErrorWidget::issueCountUpdated);
        _fixture.folderMan()->unloadAndDeleteAllFolders();
        // The call above has deleted the folder, so the pointer must not be used again.
        _folder = nullptr;
        QCOMPARE(model(widget)->rowCount(), 0);
        QCOMPARE(counts.last().first().toInt(), 0);
    }

    // The model holds at most 20000 rows. Filling it shows the warning, and each further row then
    // displaces one that is already there.
    void fullModelWarns()
    {
        SyncErrorWidget widget;
        auto *warning = widget.findChild<QLabel *>(QStringLiteral("_tooManyIssuesWarning"));
        QVERIFY(warning->isHidden());
        for (int i = 0; i < 20000; ++i) {
            emitItem(_folder, QStringLiteral("f%1").arg(i), SyncFileItem::NormalError);
        }
        QVERIFY(!warning->isHidden());
        QSignalSpy counts(&widget, &SyncErrorWidget::issueCountUpdated);
        emitItem(_folder, QStringLiteral("last"), SyncFileItem::NormalError);
        // An insertion into the full model first makes room and then adds, and both steps announce
        // the count: 20000 to 19999 and back to 20000. The warning must still be shown after this
        // dip.
        QCOMPARE(counts.count(), 2);
        QCOMPARE(counts.at(0).first().toInt(), 19999);
        QCOMPARE(counts.at(1).first().toInt(), 20000);
        QVERIFY(!warning->isHidden());

        // The label counts what the filters leave; the signal all rows.
        auto *statuses = statusProxy(widget);
        auto set = statuses->statusSet();
        // Hides the 20000 errors in the view only. The conflict added next again displaces a row,
        // so the signal still says 20000 while the label counts the single row that passes the
        // filter.
        set[SyncFileItem::NormalError] = false;
        statuses->setStatusSet(set, false);
        emitItem(_folder, QStringLiteral("clash"), SyncFileItem::Conflict);
        QCOMPARE(counts.last().first().toInt(), 20000);
        QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("activityItemCount"))->text(), QStringLiteral("1 issue(s)"));
    }

    // Adds one row for each of four error statuses and one conflict. The menu offers the four
    // error statuses as a single "Error" entry, so five rows become one when that entry is
    // switched off.
    void statusSectionOfTheFilterMenu()
    {
        SyncErrorWidget widget;
        for (auto status : {SyncFileItem::FatalError, SyncFileItem::NormalError, SyncFileItem::SoftError, SyncFileItem::DetailError, SyncFileItem::Conflict}) {
            emitItem(_folder, QStringLiteral("s%1").arg(int(status)), status, SyncFileItem::Down, QStringLiteral("e"));
        }
        auto *button = widget.findChild<QPushButton *>(QStringLiteral("activityFilterButton"));
        QCOMPARE(button->text(), QStringLiteral("Filter"));
        QMenu *menu = widget.showFilterMenu(&widget);
        const QStringList texts = actionTexts(menu);
        QCOMPARE(texts.mid(texts.indexOf(QStringLiteral("Status Filter:"))),
            QStringList({"Status Filter:", "Error", "--", "Blacklisted", "Conflict", "Excluded", "File Ignored", "Filename Reserved", "Message",
                "Restored", "--", "--", "Reset Filters"}));
        // Looks at the whole menu, not just the status section, so none of the error statuses may
        // have an entry of its own anywhere.
        QCOMPARE(texts.count(QStringLiteral("Error")), 1);

        auto *statuses = statusProxy(widget);
        QSignalSpy changed(statuses, &Models::SignalledQSortFilterProxyModel::filterChanged);
        actionNamed(menu, QStringLiteral("Error"))->trigger();
        // Four statuses change with one trigger, but the proxy must announce it only once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(statuses->rowCount(), 1);
        // The choice is stored at once, as the list of statuses that are still shown.
        // BlacklistedError stays in it because it has its own entry and is not part of "Error".
        QCOMPARE(*ConfigFile().issuesWidgetFilter(),
            QStringList({"Conflict", "FileIgnored", "Restoration", "BlacklistedError", "Excluded", "Message", "FilenameReserved"}));
        QCOMPARE(button->text(), QStringLiteral("1 Filter(s)"));
        delete menu;

        // A stored set whose error statuses disagree: the entry follows FatalError.
        auto set = SyncFileItemStatusSetSortFilterProxyModel::defaultStatusSet();
        set[SyncFileItem::NormalError] = false;
        statuses->setStatusSet(set, true);
        // With only NormalError switched off no filter counts as active, in line with the menu
        // entry, which still shows as checked.
        QCOMPARE(statuses->activeFilterCount(), 0);
        menu = widget.showFilterMenu(&widget);
        QAction *errors = actionNamed(menu, QStringLiteral("Error"));
        QVERIFY(errors->isChecked());
        // The first trigger switches all four error statuses off, leaving the conflict. The second
        // switches all four on, including the NormalError that was off before, so the set ends up
        // equal to the default.
        errors->trigger();
        QCOMPARE(statuses->rowCount(), 1);
        errors->trigger();
        QCOMPARE(statuses->rowCount(), 5);
        QCOMPARE(statuses->statusSet(), SyncFileItemStatusSetSortFilterProxyModel::defaultStatusSet());
        delete menu;
    }

    void sortItemsOfTheRowMenuFollowTheTablesSort()
    {
        SyncErrorWidget widget;
        widget.resize(900, 400);
        // The table has to be laid out before the column position below means anything, and the
        // row menu is looked up by its visibility.
        widget.show();
        emitItem(_folder, QStringLiteral("a"), SyncFileItem::NormalError, SyncFileItem::Down, QStringLiteral("e"));
        emitItem(_folder, QStringLiteral("b"), SyncFileItem::NormalError, SyncFileItem::Down, QStringLiteral("e"));
        auto *view = widget.findChild<QTableView *>(QStringLiteral("activityTableView"));
        view->selectRow(0);
        // A point in viewport coordinates, 5 pixels inside the Time column and 5 below the top, so
        // it falls in the first row.
        const QPoint timeCell(view->columnViewportPosition(ProtocolItemModel::Time) + 5, 5);
        const auto openRowMenu = [&widget, timeCell]() -> QMenu * {
            // Returns with the menu still open, so the menu can be examined afterwards.
            widget.slotItemContextMenu(timeCell);
            const auto menus = widget.findChildren<QMenu *>();
            for (QMenu *menu : menus) {
                // A closed menu may still be a child of the widget, so the accessible name alone
                // could find the earlier one. Only the menu just opened is visible.
                if (menu->accessibleName() == QLatin1String("Actions menu") && menu->isVisible()) {
                    return menu;
                }
            }
            return nullptr;
        };

        QMenu *menu = openRowMenu();
        QVERIFY(menu);
        // The table starts out sorted by time, newest first, and the entries take their check
        // marks from that state.
        QVERIFY(actionNamed(menu, QStringLiteral("Sort descending by Time"))->isChecked());
        QVERIFY(!actionNamed(menu, QStringLiteral("Sort ascending by Time"))->isChecked());
        actionNamed(menu, QStringLiteral("Sort ascending by Time"))->trigger();
        menu->close();

        // Opens the menu a second time: the check mark must have moved because the table's sort
        // changed, not just because an action was clicked.
        menu = openRowMenu();
        QVERIFY(menu);
        QVERIFY(actionNamed(menu, QStringLiteral("Sort ascending by Time"))->isChecked());
        QVERIFY(!actionNamed(menu, QStringLiteral("Sort descending by Time"))->isChecked());
        menu->close();
    }

    void resetFiltersWithOnlyAnAccountFilter()
    {
        SyncErrorWidget widget;
        emitItem(_folder, QStringLiteral("x"), SyncFileItem::Conflict);
        auto *button = widget.findChild<QPushButton *>(QStringLiteral("activityFilterButton"));
        QMenu *menu = widget.showFilterMenu(&widget);
        actionNamed(menu, _fixture.account()->displayNameWithHost())->trigger();
        QCOMPARE(button->text(), QStringLiteral("1 Filter(s)"));
        delete menu;

        // A marker that stands for no real status. Any write of the filter during the reset would
        // replace it, so finding it again below proves that nothing was stored.
        ConfigFile().setIssuesWidgetFilter({QStringLiteral("marker")});
        menu = widget.showFilterMenu(&widget);
        actionNamed(menu, QStringLiteral("Reset Filters"))->trigger();
        QCOMPARE(button->text(), QStringLiteral("Filter"));
        // Compared as a QVariant holding false, so a property that was never set, an invalid
        // QVariant, would fail the check.
        QCOMPARE(button->property("filterActive"), QVariant(false));
        // The status set was the default already: nothing stored.
        QCOMPARE(*ConfigFile().issuesWidgetFilter(), QStringList({QStringLiteral("marker")}));
        delete menu;
    }

    // No issues, a number shown as it is, and one above the badge's limit. The tab text keeps the
    // full 150 while the badge shows "99+".
    void tabBadge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("tabText");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << 0 << "Not Synced" << QString();
        QTest::newRow("seven") << 7 << "Not Synced (7)" << "7";
        QTest::newRow("many") << 150 << "Not Synced (150)" << "99+";
    }

    void tabBadge()
    {
        QFETCH(int, count);
        QFETCH(QString, tabText);
        QFETCH(QString, badge);
        ConfigFile().setThemeMode(ConfigFile::ThemeMode::Light);
        ActivitySettings page;
        page.resize(800, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *tabs = page.findChild<ActivityTabWidget *>(QStringLiteral("activityTabWidget"));
        auto *bar = page.findChild<ActivityTabBar *>(QStringLiteral("activityTabBar"));
        QVERIFY(tabs && bar);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Local Activity"));

        // Expanding tabs would stretch to fill the bar. The width checks below need tabs that are
        // as wide as their content.
        QVERIFY(!bar->expanding());
        // Taken before a count is set, as the base to which the badge's width is added.
        const int plainWidth = bar->tabRect(1).size().width();
        page.slotShowIssueItemCount(count);
        QCOMPARE(tabs->tabText(1), tabText);
        // The count goes into the tab's text, but the bar keeps the bare title apart from it, so
        // the number is not painted beside the badge as well.
        QCOMPARE(bar->tabTitle(1), QStringLiteral("Not Synced"));
        QCOMPARE(bar->issueCount(), count);
        const QIcon expectedIcon = count < 1 ? PavoroIcons::icon(1) : Resources::getCoreIcon(QStringLiteral("states/warning"));
        QCOMPARE(iconImage(tabs->tabIcon(1)), iconImage(expectedIcon));
        QCOMPARE(bar->tabRect(1).size().height(), 40);
        if (badge.isEmpty()) {
            QCOMPARE(bar->tabRect(1).size().width(), plainWidth);
            return;
        }
        QFont badgeFont = bar->font();
        badgeFont.setPixelSize(10);
        badgeFont.setWeight(QFont::Bold);
        // The badge is its text plus 12 pixels, but at least 18 wide: a digit 5 pixels wide gives
        // 17 and is raised to 18. The font must match the one the bar paints with, or the expected
        // width is off.
        const int badgeWidth = std::max(QFontMetrics(badgeFont).horizontalAdvance(badge) + 12, 18);
        // The tab grows by the badge and a gap of 8. The bar may lay itself out again only after
        // an event loop turn, hence the retry.
        QTRY_COMPARE(bar->tabRect(1).size().width(), plainWidth + badgeWidth + 8);
        // The badge's red is painted to the right of the title.
        const QImage image = bar->grab().toImage();
        const QRect tab = bar->tabRect(1);
        // Counts the pixel columns of the tab with at least one pixel of the exact red. This
        // measures the badge's width whatever digits are drawn on it. Widget coordinates index the
        // image directly, which holds at a device pixel ratio of 1.
        int red = 0;
        for (int x = tab.left(); x <= tab.right(); ++x) {
            bool column = false;
            for (int y = tab.top(); y <= tab.bottom(); ++y) {
                column = column || image.pixelColor(x, y) == QColor(QStringLiteral("#FF4B55"));
            }
            red += column;
        }
        // Up to four columns may be missing, as blended edge pixels do not equal the full red. For
        // a badge 18 wide, 14 to 18 columns pass.
        QVERIFY2(red >= badgeWidth - 4 && red <= badgeWidth, qPrintable(QString::number(red)));
    }

    void sameCountChangesNothing()
    {
        ActivityTabBar bar;
        bar.addTab(QStringLiteral("a"));
        bar.addTab(QStringLiteral("b"));
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.setIssueCount(3);
        // Lets the paints and layout requests caused by the first count run out before counting
        // starts.
        QTest::qWait(50);
        int paints = 0;
        int layouts = 0;
        // Counts the bar's paint and layout events. The filter returns false, so the bar still
        // handles each of them as usual.
        struct Counter : QObject
        {
            int *paints;
            int *layouts;
            bool eventFilter(QObject *, QEvent *event) override
            {
                *paints += event->type() == QEvent::Paint;
                *layouts += event->type() == QEvent::LayoutRequest;
                return false;
            }
        } counter;
        counter.paints = &paints;
        counter.layouts = &layouts;
        bar.installEventFilter(&counter);
        bar.setIssueCount(3);
        QTest::qWait(50);
        QCOMPARE(paints, 0);
        QCOMPARE(layouts, 0);
        // A different count has to repaint. This also shows that the filter does see paint events,
        // so the zeros above mean something.
        bar.setIssueCount(4);
        QTRY_VERIFY(paints >= 1);
    }

    void underlineAndHoverPixels()
    {
        ConfigFile().setThemeMode(ConfigFile::ThemeMode::Light);
        ActivityTabBar bar;
        bar.addTab(QStringLiteral("A"));
        bar.addTab(QStringLiteral("Other"));
        bar.resize(bar.tabRect(0).width() + bar.tabRect(1).width(), 40);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));

        // A short title still gets an underline 44 wide.
        const QRect first = bar.tabRect(0);
        QImage image = bar.grab().toImage();
        // The bar is 40 high and bottom() is the last row inside the tab, so this samples the row
        // just above it, within the underline.
        const int y = first.bottom() - 1;
        int accent = 0;
        // Scans the full width of the bar, so an underline under the other tab would push the
        // number above 44.
        for (int x = 0; x < image.width(); ++x) {
            accent += image.pixelColor(x, y) == QColor(QStringLiteral("#40D979"));
        }
        // Its rounded ends are blended: the full colour covers all but the outer pixels.
        QVERIFY2(accent >= 40 && accent <= 44, qPrintable(QString::number(accent)));

        // Hover shows on the other tab only, and goes on leave.
        const QColor hover(QStringLiteral("#EAF8EF"));
        const QRect second = bar.tabRect(1);
        // Moves the real cursor and also sends the bar a move event, so that hover does not depend
        // on the platform reporting the cursor's jump.
        QCursor::setPos(bar.mapToGlobal(QPoint(second.left() + 4, second.top() + 8)));
        QTest::mouseMove(&bar, QPoint(second.left() + 4, second.top() + 8));
        QTRY_VERIFY(bar.underMouse());
        // The sampled pixel lies near the tab's upper left corner, away from the title, so it
        // shows the plain hover colour.
        QTRY_COMPARE(bar.grab().toImage().pixelColor(second.left() + 5, second.top() + 8), hover);
        // The pointer stays within the bar and only changes tabs. The hover must leave the second
        // tab and must not appear on the first, which is the current one.
        QCursor::setPos(bar.mapToGlobal(QPoint(first.left() + 4, first.top() + 8)));
        QTest::mouseMove(&bar, QPoint(first.left() + 4, first.top() + 8));
        QTRY_VERIFY(bar.grab().toImage().pixelColor(first.left() + 5, first.top() + 8) != hover);
        QCOMPARE(bar.grab().toImage().pixelColor(second.left() + 5, second.top() + 8) == hover, false);

        // A theme switch recolours the current title at the next paint.
        const auto titlePixels = [&bar, first](const char *colour) {
            const QImage shown = bar.grab().toImage();
            int count = 0;
            for (int y = first.top(); y <= first.bottom(); ++y) {
                for (int x = first.left(); x <= first.right(); ++x) {
                    count += shown.pixelColor(x, y) == QColor(QLatin1String(colour));
                }
            }
            return count;
        };
        QVERIFY(titlePixels("#2B3035") > 0);
        QCOMPARE(titlePixels("#EDEEF0"), 0);
        // The mode is both stored and applied. Afterwards the light theme's title colour must be
        // gone entirely, not just joined by the dark one.
        ConfigFile().setThemeMode(ConfigFile::ThemeMode::Dark);
        Application::applyApplicationTheme(ConfigFile::ThemeMode::Dark);
        QVERIFY(titlePixels("#EDEEF0") > 0);
        QCOMPARE(titlePixels("#2B3035"), 0);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Saves both tabs of the page in each theme for people to look at. The test fails only if an
    // image cannot be saved; the pixels are not compared.
    void screenshots()
    {
        QFETCH(bool, dark);
        const auto mode = dark ? ConfigFile::ThemeMode::Dark : ConfigFile::ThemeMode::Light;
        ConfigFile().setThemeMode(mode);
        Application::applyApplicationTheme(mode);
        ActivitySettings page;
        page.resize(1000, 420);
        // Sent after the page is built, as its widgets must already be listening. The three
        // reports give the issues tab a reserved name, a conflict and a general error to show.
        Q_EMIT ProgressDispatcher::instance()->excluded(_folder, QStringLiteral("kept/CON"));
        emitItem(_folder, QStringLiteral("kept/c.txt"), SyncFileItem::Conflict);
        Q_EMIT ProgressDispatcher::instance()->syncError(_folder, QStringLiteral("The server has no room left"), ErrorCategoryPrivate::Normal);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!Test::saveScreenshot(&page, dark ? QStringLiteral("page-dark") : QStringLiteral("page-light")).isEmpty());
        page.tabWidget()->setCurrentIndex(1);
        QVERIFY(!Test::saveScreenshot(&page, dark ? QStringLiteral("issues-dark") : QStringLiteral("issues-light")).isEmpty());
    }
};

// The class is declared in a .cpp, so its moc output is included below, after the full declaration
// that it needs.
VX_TEST_MAIN(TestSyncErrorWidget)
#include "testsyncerrorwidget.moc"
