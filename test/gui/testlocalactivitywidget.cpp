// The local activity table beside a real folder manager: rows from the items of
// real sync runs against the loopback server, folders of two accounts coming
// and going, the empty states and filter button, the rows' "Actions menu" with
// the stand-in file manager on the private D-Bus session and the URL recorder
// as browser, and the issues table's status filter with its settings key.

#include "foldermanfixture.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/activity/localactivitywidget.h"
#include "gui/activity/models.h"
#include "gui/activity/protocolitemmodel.h"
#include "gui/activity/signalledqsortfilterproxymodel.h"
#include "gui/activity/syncfileitemstatussetsortfilterproxymodel.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderdefinition.h"
#include "gui/folders/folderman.h"
#include "gui/scheduling/syncscheduler.h"

#include "common/syncjournaldb.h"
#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/configfile.h"
#include "libsync/progressdispatcher.h"

#include "server/testserver.h"
#include "support/filemanagerstandin.h"
#include "support/menuactions.h"
#include "support/ocsreplies.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/urlrecorder.h"

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableView>

#include <memory>

using namespace VXS;
using VXS::Test::actionNamed;
using VXS::Test::actionTexts;

namespace {

// Upper bound for the wait on a sync run in syncNewFiles(); the wait ends as soon as the signal
// arrives.
constexpr int waitMsLocalActivityWidget = 30000;

// Switches files.privateLinks in a copy of the test server's capabilities. value() returns a copy
// of the nested object, so the changed "files" has to be inserted back or the switch would be
// lost.
QJsonObject capabilitiesWithPrivateLinks(bool on)
{
    QJsonObject capabilities = Test::serverCapabilities();
    QJsonObject files = capabilities.value(QStringLiteral("files")).toObject();
    files.insert(QStringLiteral("privateLinks"), on);
    capabilities.insert(QStringLiteral("files"), files);
    return capabilities;
}

// Finds a menu among the children of the parent at any depth. Visibility is part of the match
// because a closed menu may still exist as a hidden child with the same name. Returns null when
// none is open, so callers check before use.
QMenu *openMenu(QWidget *parent, const QString &accessibleName)
{
    const auto menus = parent->findChildren<QMenu *>();
    for (QMenu *menu : menus) {
        if (menu->accessibleName() == accessibleName && menu->isVisible()) {
            return menu;
        }
    }
    return nullptr;
}

}

class TestLocalActivityWidget : public QObject
{
    Q_OBJECT

    Test::FolderManFixture _fixture;
    // Not owned here: the folder belongs to the fixture's folder manager, so the pointer is set to
    // null whenever the folders go away.
    Folder *_folder = nullptr;
    // Filled by the connection made in init(), with items from real runs as well as those sent
    // through emitCompleted(). first() is therefore the item of the first real run, which the
    // tests copy to make further rows.
    QList<SyncFileItemPtr> _completed;

    /** Files made locally and uploaded in one real run; the folder's completed items are kept. */
    bool syncNewFiles(const QStringList &names)
    {
        for (const QString &name : names) {
            if (!Test::writeFile(_folder->path() + name, name.toUtf8())) {
                return false;
            }
            // A file changed within the last moments is left for a later run.
            QFile file(_folder->path() + name);
            // setFileTime() works on an open file, hence the ReadWrite open. One hour back puts
            // the file well outside the recent changes that a run leaves alone.
            if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime)) {
                return false;
            }
        }
        // The spy is in place before the run starts, so the signal can't be missed. The result
        // says that the run ended in time, not that it succeeded; tests see that from the rows.
        QSignalSpy finished(_folder, &Folder::syncFinished);
        _folder->startSync();
        return finished.wait(waitMsLocalActivityWidget);
    }

    ProtocolItemModel *model(LocalActivityWidget &widget) const { return widget.findChild<ProtocolItemModel *>(); }
    Models::SignalledQSortFilterProxyModel *proxy(LocalActivityWidget &widget) const
    {
        return widget.findChild<Models::SignalledQSortFilterProxyModel *>();
    }
    // These lookups go by object name and dereference the result at once, so renaming a child in
    // the widget breaks the tests here.
    QTableView *table(LocalActivityWidget &widget) const { return widget.findChild<QTableView *>(QStringLiteral("activityTableView")); }
    QString countText(LocalActivityWidget &widget) const { return widget.findChild<QLabel *>(QStringLiteral("activityItemCount"))->text(); }
    bool showsEmptyPage(LocalActivityWidget &widget) const
    {
        return widget.findChild<QStackedWidget *>()->currentWidget()->objectName() == QLatin1String("activityEmptyState");
    }
    QString emptyTitle(LocalActivityWidget &widget) const { return widget.findChild<QLabel *>(QStringLiteral("activityEmptyTitle"))->text(); }

    /** A second account on the same server, its folder registered with the folder manager. */
    Folder *secondAccountFolder(AccountState **state)
    {
        // release() hands the account to the account manager, so from then on it is reached
        // through the state. The caller gets that state through the out parameter and the folder
        // as the result, which it has to check for null.
        auto account = Test::makeTestAccount(*_fixture.server());
        *state = AccountManager::instance()->addAccount(account.release());
        (*state)->account()->setDavDisplayName(QStringLiteral("bob"));
        FolderDefinition definition((*state)->account()->davUrl(), QStringLiteral("b"), QStringLiteral("b"));
        definition.setLocalPath(_fixture.path(QStringLiteral("b"), true));
        definition.setJournalPath(QStringLiteral(".sync_b.db"));
        return _fixture.folderMan()->addFolder(*state, definition);
    }

    // Uses the same dispatcher signal the widget listens to for real runs, so a made-up item takes
    // the normal path into the table. The recorder from init() appends it to _completed as well.
    void emitCompleted(Folder *folder, const SyncFileItemPtr &item) { Q_EMIT ProgressDispatcher::instance()->itemCompleted(folder, item); }

private Q_SLOTS:
    void init()
    {
        _folder = _fixture.startWithOneReadyFolder();
        QVERIFY(_folder);
        // Connected with this as context, so cleanup() can remove it in one call. It takes items
        // of every folder, not just _folder.
        connect(ProgressDispatcher::instance(), &ProgressDispatcher::itemCompleted, this,
            [this](Folder *, const SyncFileItemPtr &item) { _completed.append(item); });
    }

    void cleanup()
    {
        // Disconnected before the fixture stops, so that nothing completing during the shutdown is
        // added to a list that has just been cleared.
        disconnect(ProgressDispatcher::instance(), nullptr, this, nullptr);
        _completed.clear();
        _folder = nullptr;
        _fixture.stop();
    }

    void rowsFromRealRuns()
    {
        // The widget exists before the run because its rows come from signals as items complete,
        // not from a stored history.
        LocalActivityWidget widget;
        QVERIFY(showsEmptyPage(widget));
        QCOMPARE(emptyTitle(widget), QStringLiteral("No activity yet"));
        QCOMPARE(countText(widget), QString());

        QVERIFY(syncNewFiles({QStringLiteral("a.txt")}));
        QCOMPARE(model(widget)->rowCount(), 1);
        QVERIFY(!showsEmptyPage(widget));
        QCOMPARE(countText(widget), QStringLiteral("1 item(s)"));
        QCOMPARE(model(widget)->protocolItem(model(widget)->index(0, 0)).path(), QStringLiteral("a.txt"));

        // An item shown as an issue is left to the issues table.
        auto issue = SyncFileItemPtr::create(*_completed.first());
        issue->_status = SyncFileItem::NormalError;
        issue->_errorString = QStringLiteral("refused");
        QVERIFY(!issue->showInProtocolTab());
        emitCompleted(_folder, issue);
        QCOMPARE(model(widget)->rowCount(), 1);

        // Newest first; at 2000 rows the oldest leaves.
        const SyncFileItemPtr real = _completed.first();
        // One real row plus 2000 copies makes 2001, one more than the limit, so "a.txt" drops out
        // and "copy0.txt" moves up to row 0. The source model thus keeps the order of arrival; the
        // newest-first order on screen comes from the proxy, sorted by Time descending.
        for (int i = 0; i < 2000; ++i) {
            auto copy = SyncFileItemPtr::create(*real);
            copy->_file = QStringLiteral("copy%1.txt").arg(i);
            emitCompleted(_folder, copy);
        }
        QCOMPARE(model(widget)->rowCount(), 2000);
        QCOMPARE(model(widget)->protocolItem(model(widget)->index(0, 0)).path(), QStringLiteral("copy0.txt"));
        QCOMPARE(countText(widget), QStringLiteral("2000 item(s)"));
        QCOMPARE(proxy(widget)->sortColumn(), int(ProtocolItemModel::Time));
        QCOMPARE(proxy(widget)->sortOrder(), Qt::DescendingOrder);
        QVERIFY(table(widget)->horizontalHeader()->isSectionHidden(ProtocolItemModel::Status));
    }

    void foldersTakeTheirRows()
    {
        LocalActivityWidget widget;
        QVERIFY(syncNewFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        Folder *second = _fixture.addFolder(QStringLiteral("a2"), QStringLiteral("a2"));
        AccountState *bob = nullptr;
        Folder *bobs = secondAccountFolder(&bob);
        QVERIFY(second && bobs);
        // Two rows from the real run plus one for each of these folders makes 4. The item is the
        // same one; the folder passed along decides whose row it is.
        for (Folder *folder : {second, bobs}) {
            emitCompleted(folder, _completed.first());
        }
        QCOMPARE(model(widget)->rowCount(), 4);

        // Alice's list no longer holds her second folder: bob's row stays.
        Q_EMIT _fixture.folderMan()->folderListChanged(_fixture.account()->uuid(), {_folder});
        QCOMPARE(model(widget)->rowCount(), 3);
        // Gives the second folder a row again, so that the real removal below has something to
        // take away and the count goes from 4 back to 3.
        emitCompleted(second, _completed.first());

        _fixture.folderMan()->removeFolderFromGui(second);
        QCOMPARE(model(widget)->rowCount(), 3);
        QStringList folders;
        for (int row = 0; row < 3; ++row) {
            // Reads the Account column to prove that one of the three remaining rows is bob's,
            // which the count alone wouldn't show.
            folders.append(model(widget)->index(row, ProtocolItemModel::Account).data().toString());
        }
        QCOMPARE(folders.count(bob->account()->displayNameWithHost()), 1);

        // Unloading everything is announced with a null account id.
        _fixture.folderMan()->unloadAndDeleteAllFolders();
        QCOMPARE(model(widget)->rowCount(), 0);
        QVERIFY(showsEmptyPage(widget));
        // The folder was deleted by the unload, so the pointer must not be used again.
        _folder = nullptr;
    }

    void emptyStatesAndFilterButton()
    {
        LocalActivityWidget widget;
        auto *button = widget.findChild<QPushButton *>(QStringLiteral("activityFilterButton"));
        // With no filter set the button carries a plain label; numbers appear once the filter has
        // been changed.
        QCOMPARE(button->text(), QStringLiteral("Filter"));
        QVERIFY(syncNewFiles({QStringLiteral("a.txt")}));

        // The row stays in the source model and only the proxy becomes empty. That has to give the
        // "No matching activity" title, not the "No activity yet" of a table without rows.
        proxy(widget)->setFilterKeyColumn(ProtocolItemModel::Account);
        proxy(widget)->setFilterFixedString(QStringLiteral("nobody@nowhere"));
        QVERIFY(showsEmptyPage(widget));
        QCOMPARE(emptyTitle(widget), QStringLiteral("No matching activity"));
        QCOMPARE(countText(widget), QString());
        QCOMPARE(button->text(), QStringLiteral("1 Filter(s)"));
        QCOMPARE(button->property("filterActive"), QVariant(true));
        QVERIFY(!Test::saveScreenshot(&widget, QStringLiteral("nomatch")).isEmpty());

        button->click();
        QMenu *menu = nullptr;
        // The menu may open after click() has returned, so the lookup is repeated. The double
        // parentheses make the assignment the tested value.
        QTRY_VERIFY((menu = openMenu(button, QStringLiteral("Filter menu"))));
        QCOMPARE(actionTexts(menu), QStringList({QStringLiteral("Account Filter:"), QStringLiteral("All"), _fixture.account()->displayNameWithHost()}));
        actionNamed(menu, QStringLiteral("All"))->trigger();
        QVERIFY(!showsEmptyPage(widget));
        // After choosing "All" the label reads "0 Filter(s)" and doesn't return to the plain
        // "Filter" from the start.
        QCOMPARE(button->text(), QStringLiteral("0 Filter(s)"));
        QCOMPARE(button->property("filterActive"), QVariant(false));
        menu->close();

        widget.resize(900, 400);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QVERIFY(!Test::saveScreenshot(&widget, QStringLiteral("rows")).isEmpty());

        LocalActivityWidget empty;
        empty.resize(900, 400);
        empty.show();
        QVERIFY(QTest::qWaitForWindowExposed(&empty));
        QVERIFY(!Test::saveScreenshot(&empty, QStringLiteral("empty")).isEmpty());
    }

    void contextMenuOfSeveralRows()
    {
        LocalActivityWidget widget;
        QVERIFY(syncNewFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        auto *view = table(widget);
        view->selectAll();
        // The slot is called directly with a point in the table, and openMenu() looks just once,
        // so the menu has to be visible when the slot returns.
        widget.slotItemContextMenu(QPoint(5, 5));
        QMenu *menu = openMenu(&widget, QStringLiteral("Actions menu"));
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu), QStringList({QStringLiteral("Copy")}));
        menu->actions().first()->trigger();
        const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Two selected rows are expected to copy as three non-empty lines; SkipEmptyParts keeps a
        // trailing line break from adding a fourth.
        QCOMPARE(lines.size(), 3);
        menu->close();
    }

    void contextMenuOfOneRow_data()
    {
        QTest::addColumn<bool>("privateLinks");
        QTest::newRow("private links") << true;
        QTest::newRow("no private links") << false;
    }

    void contextMenuOfOneRow()
    {
        QFETCH(bool, privateLinks);
        // Set before the menu is opened, since the menu decides from the capabilities whether a
        // private link can be asked for.
        _fixture.account()->setCapabilities(Capabilities(_fixture.account()->url(), capabilitiesWithPrivateLinks(privateLinks).toVariantMap()));
        Test::FileManagerStandIn fileManager;
        QVERIFY(fileManager.isRegistered());
        Test::UrlRecorder browser({QStringLiteral("http"), QStringLiteral("https")});

        LocalActivityWidget widget;
        widget.resize(900, 400);
        widget.show();
        QVERIFY(syncNewFiles({QStringLiteral("a.txt")}));
        auto *view = table(widget);
        view->selectRow(0);
        // Clears what the sync run sent, so that propfinds() counts just the requests caused by
        // the menu.
        _fixture.server()->clearRequests();

        // A point 5 pixels inside the Time column and the first row. The column matters: the sort
        // entries name the one under the pointer, and their check marks must match the table's
        // initial descending order.
        const QPoint timeCell(view->columnViewportPosition(ProtocolItemModel::Time) + 5, 5);
        widget.slotItemContextMenu(timeCell);
        QMenu *menu = openMenu(&widget, QStringLiteral("Actions menu"));
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu),
            QStringList({QStringLiteral("Copy"), QStringLiteral("Show in Explorer"), QStringLiteral("Show in web browser"), QStringLiteral("--"),
                QStringLiteral("Sort ascending by Time"), QStringLiteral("Sort descending by Time")}));
        QVERIFY(actionNamed(menu, QStringLiteral("Sort descending by Time"))->isChecked());
        QVERIFY(!actionNamed(menu, QStringLiteral("Sort ascending by Time"))->isChecked());

        QAction *web = actionNamed(menu, QStringLiteral("Show in web browser"));
        // Each comparison adds 0 or 1, so the result is the number of PROPFINDs for a.txt.
        const auto propfinds = [this] {
            int count = 0;
            for (const auto &request : _fixture.server()->requests()) {
                count += request.method == "PROPFIND" && request.path.endsWith(QLatin1String("/a.txt"));
            }
            return count;
        };
        // With private links the web entry is enabled once the server has answered one PROPFIND,
        // hence the retrying check. Without them no request may be sent; the 200 ms leave time for
        // one to show up before the entry is checked as still disabled.
        if (privateLinks) {
            QTRY_VERIFY(web->isEnabled());
            QCOMPARE(propfinds(), 1);
            web->trigger();
            QCOMPARE(browser.urls.size(), 1);
            QVERIFY(browser.urls.first().path().startsWith(QLatin1String("/f/")));
        } else {
            QTest::qWait(200);
            QVERIFY(!web->isEnabled());
            QCOMPARE(propfinds(), 0);
        }

        QAction *show = actionNamed(menu, QStringLiteral("Show in Explorer"));
        QVERIFY(show->isEnabled());
        show->trigger();
        QCOMPARE(fileManager.calls, QStringList({QStringLiteral("ShowItems ") + QUrl::fromLocalFile(_folder->path() + QStringLiteral("a.txt")).toString()}));
        // Checked again when chosen: the file went after the menu was built.
        QVERIFY(QFile::remove(_folder->path() + QStringLiteral("a.txt")));
        // The old menu's entry is still enabled, yet triggering it must not reach the file
        // manager, so the call count stays at 1. A menu built after the removal has the entry
        // disabled from the start.
        show->trigger();
        QCOMPARE(fileManager.calls.size(), 1);
        menu->close();

        view->selectRow(0);
        widget.slotItemContextMenu(timeCell);
        menu = openMenu(&widget, QStringLiteral("Actions menu"));
        QVERIFY(menu);
        QVERIFY(!actionNamed(menu, QStringLiteral("Show in Explorer"))->isEnabled());
        menu->close();
    }

    void retrySyncOfAFailedFile()
    {
        LocalActivityWidget widget;
        QVERIFY(syncNewFiles({QStringLiteral("a.txt")}));
        SyncJournalErrorBlacklistRecord record;
        record._file = QStringLiteral("a.txt");
        record._errorString = QStringLiteral("refused");
        // Tried just now with 3600 seconds to ignore, so the entry is still in force while the
        // test runs. The check below makes sure it was there before "Retry sync" removes it.
        record._lastTryTime = QDateTime::currentSecsSinceEpoch();
        record._ignoreDuration = 3600;
        record._retryCount = 1;
        record._lastTryEtag = "etag";
        _folder->journalDb()->setErrorBlacklistEntry(record);
        QVERIFY(_folder->journalDb()->errorBlacklistEntry(QStringLiteral("a.txt")).isValid());

        auto failed = SyncFileItemPtr::create(*_completed.first());
        // A blacklisted item with an empty error string does belong in this table, unlike the
        // NormalError with a message in rowsFromRealRuns().
        failed->_status = SyncFileItem::BlacklistedError;
        failed->_errorString.clear();
        QVERIFY(failed->showInProtocolTab());
        emitCompleted(_folder, failed);

        auto *view = table(widget);
        // The failed item arrived second and is source row 1, but the view shows the sorted proxy.
        // Its row has to be mapped before selecting it and working out the click position, or the
        // menu could open for the other item.
        const int row = proxy(widget)->mapFromSource(model(widget)->index(1, 0)).row();
        view->selectRow(row);
        widget.slotItemContextMenu(QPoint(5, view->rowViewportPosition(row) + 5));
        QMenu *menu = openMenu(&widget, QStringLiteral("Actions menu"));
        QVERIFY(menu);
        // Compares just the last two entries, as those before them depend on the row and the
        // column clicked.
        QCOMPARE(actionTexts(menu).mid(actionTexts(menu).size() - 2), QStringList({QStringLiteral("--"), QStringLiteral("Retry sync")}));
        actionNamed(menu, QStringLiteral("Retry sync"))->trigger();
        // Retrying has two effects: the journal entry goes, so the file is no longer held back,
        // and the folder is queued at medium priority.
        QVERIFY(!_folder->journalDb()->errorBlacklistEntry(QStringLiteral("a.txt")).isValid());
        QCOMPARE(_fixture.folderMan()->scheduler()->queuedPriority(_folder), std::optional(SyncScheduler::Priority::Medium));
        menu->close();
    }

    void statusFilterFromSettings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("expectedKey");
        QTest::addColumn<int>("activeFilters");

        // Eleven names in the order of the enum. The order counts, because the shown rows are
        // compared with this list one by one.
        const QStringList defaults = {"FatalError", "NormalError", "SoftError", "Conflict", "FileIgnored", "Restoration", "DetailError",
            "BlacklistedError", "Excluded", "Message", "FilenameReserved"};
        // An invalid QVariant means that no key is written, which differs from an empty list: a
        // missing key gives the defaults, an empty list is a valid choice that shows nothing.
        QTest::newRow("no key") << QVariant() << defaults << 0;
        // An empty set counts as 8 active filters and Conflict alone leaves 7. There are fewer
        // filters than the 11 default names because the error statuses count as one group.
        QTest::newRow("Conflict alone") << QVariant(QStringList{"Conflict"}) << QStringList{"Conflict"} << 7;
        QTest::newRow("empty list") << QVariant(QStringList{}) << QStringList{} << 8;
        // Names are matched with their case, and one bad name discards the whole list. In the next
        // row "Conflict" is valid, but StatusCount is the end marker of the enum and not a status,
        // so the defaults apply there too.
        QTest::newRow("small letters") << QVariant(QStringList{"conflict"}) << defaults << 0;
        QTest::newRow("StatusCount") << QVariant(QStringList{"Conflict", "StatusCount"}) << defaults << 0;
    }

    void statusFilterFromSettings()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expectedKey);
        QFETCH(int, activeFilters);

        if (stored.isValid()) {
            ConfigFile().setIssuesWidgetFilter(stored.toStringList());
        }
        ProtocolItemModel rows(20, true);
        // One row for each status from 0 up to StatusCount, added in enum order, so the filter is
        // tried on all of them.
        for (int status = 0; status < SyncFileItem::StatusCount; ++status) {
            auto item = SyncFileItemPtr::create();
            item->_file = QStringLiteral("f%1").arg(status);
            item->_status = static_cast<SyncFileItem::Status>(status);
            rows.addProtocolItem(ProtocolItem(_folder, item));
        }
        // Built after the key was written, because the filter reads its set from the settings on
        // construction.
        SyncFileItemStatusSetSortFilterProxyModel filter;
        filter.setFilterRole(Models::UnderlyingDataRole);
        filter.setFilterKeyColumn(ProtocolItemModel::Status);
        filter.setSourceModel(&rows);

        // Building the filter also writes back: after a missing or invalid key the settings hold
        // the eleven defaults.
        QCOMPARE(ConfigFile().issuesWidgetFilter(), std::optional(expectedKey));
        QCOMPARE(filter.activeFilterCount(), activeFilters);
        QStringList shown;
        for (int row = 0; row < filter.rowCount(); ++row) {
            shown.append(QMetaEnum::fromType<SyncFileItem::Status>().valueToKey(filter.index(row, ProtocolItemModel::Status).data(Models::UnderlyingDataRole).toInt()));
        }
        QCOMPARE(shown, expectedKey);
    }

    void storedSetIsNotRewritten()
    {
        // A list with a duplicate is valid but would be saved differently if written from the set,
        // which can hold Conflict only once. Unchanged bytes therefore show that loading alone
        // doesn't write.
        ConfigFile().setIssuesWidgetFilter({QStringLiteral("Conflict"), QStringLiteral("Conflict")});
        QFile settings(ConfigFile::configFile());
        const QDateTime written = QFileInfo(settings).lastModified();
        const QByteArray before = [&] { settings.open(QIODevice::ReadOnly); return settings.readAll(); }();
        settings.close();
        // Lets the clock move on, so that a rewrite with the same content would still show as a
        // later modification time.
        QTest::qWait(20);
        SyncFileItemStatusSetSortFilterProxyModel filter;
        QVERIFY(filter.statusSet()[SyncFileItem::Conflict]);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.readAll(), before);
        QCOMPARE(QFileInfo(settings).lastModified(), written);
    }

    void setStatusSetOnlyForADifferentSet()
    {
        SyncFileItemStatusSetSortFilterProxyModel filter;
        QSignalSpy changed(&filter, &Models::SignalledQSortFilterProxyModel::filterChanged);
        // The filter already has the default set, so setting it again must not emit filterChanged,
        // even with true as the second argument.
        filter.setStatusSet(SyncFileItemStatusSetSortFilterProxyModel::defaultStatusSet(), true);
        QCOMPARE(changed.count(), 0);
        auto set = filter.statusSet();
        set[SyncFileItem::FatalError] = false;
        // With false the change takes effect but isn't stored: the set now has 10 statuses, while
        // the key keeps the 11 names written when the filter was built.
        filter.setStatusSet(set, false);
        QCOMPARE(changed.count(), 1);
        // The error group counts by DetailError alone.
        QCOMPARE(filter.activeFilterCount(), 0);
        QCOMPARE(ConfigFile().issuesWidgetFilter()->size(), 11);
        // The set differs from the defaults by FatalError, so the reset is a real change and gives
        // the second signal.
        filter.resetToDefault();
        QCOMPARE(changed.count(), 2);
    }

    void resetFiltersCallsInOrder()
    {
        QMenu menu;
        QStringList calls;
        // One menu entry runs all the given callbacks in the order of the list. They capture the
        // local calls list by reference, so it has to live until the entry has been triggered.
        Models::addResetFiltersAction(&menu, {[&] { calls << QStringLiteral("accounts"); }, [&] { calls << QStringLiteral("statuses"); }});
        QCOMPARE(actionTexts(&menu), QStringList({QStringLiteral("Reset Filters")}));
        menu.actions().first()->trigger();
        QCOMPARE(calls, QStringList({QStringLiteral("accounts"), QStringLiteral("statuses")}));
    }
};

VX_TEST_MAIN(TestLocalActivityWidget)
#include "testlocalactivitywidget.moc"
