// The administration page against the loopback server over TLS: sections by
// permission, the table's cells and filters, the toolbar's enable rules, mouse
// and keyboard input on the table, result routing and the access timer.

#include "gui/accountstate.h"
#include "gui/admin/adminlook.h"
#include "gui/admin/pavoroadminwidget.h"
#include "gui/filebrowser/plaintooltip.h"
#include "gui/pavorocombobox.h"
#include "gui/pavoroicons.h"
#include "gui/pavorotoast.h"

#include "libsync/account.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/menuactions.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testmain.h"
#include "support/urlrecorder.h"

#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QTimer>
#include <QtGui/QStandardItemModel>
#include <QtGui/QHelpEvent>
#include <QtGui/QTextDocument>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <functional>
#include <memory>

using namespace VXS;
using namespace VXS::Test;

namespace {

constexpr int waitMs = 30000;
const QString adminRole = QStringLiteral("role-admin");

/** What an open pop-up menu showed, and the action a test chose in it. */
struct MenuRun
{
    bool opened = false;
    QStringList texts;
    QList<bool> enabled;
};

/**
 * Runs `open`, which shows a modal menu, and answers the menu from the event
 * loop: records its entries, triggers the entry `choice` (none: nothing) and closes it.
 */
MenuRun runMenu(const std::function<void()> &open, const QString &choice = QString())
{
    MenuRun run;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            return;
        }
        poll.stop();
        run.opened = true;
        run.texts = actionTexts(menu);
        for (const QAction *action : menu->actions()) {
            run.enabled.append(action->isEnabled());
        }
        if (QAction *chosen = choice.isEmpty() ? nullptr : actionNamed(menu, choice)) {
            chosen->trigger();
        }
        menu->close();
    });
    poll.start();
    // A menu that never opens must not leave the poll running into the next case.
    QTimer::singleShot(2000, &poll, &QTimer::stop);
    open();
    QTest::qWait(0);
    return run;
}

QString renderedToolTip(const QString &toolTip)
{
    QTextDocument document;
    if (Qt::mightBeRichText(toolTip)) {
        document.setHtml(toolTip);
    } else {
        document.setPlainText(toolTip);
    }
    return document.toPlainText();
}

/** A user's double click: a click, then the double click and its release. */
void doubleClick(QWidget *widget, const QPoint &pos)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(20, 20).toImage();
}

} // namespace

class TestPavoroAdminWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> _server;
    std::unique_ptr<Account> _account;
    std::unique_ptr<AccountState> _state;
    // The page lives in a window of its own, as in the main window's page stack.
    std::unique_ptr<QWidget> _host;
    std::unique_ptr<PavoroAdminWidget> _page;

    void setPermissions(const QStringList &permissions)
    {
        auto users = _server->graphAdmin().users();
        users[0].permissions = permissions;
        _server->graphAdmin().setUsers(users);
    }

    /** Waits until the page's client has nothing running. */
    bool waitIdle()
    {
        return QTest::qWaitFor([this] { return !_page->api()->busy(); }, waitMs);
    }

    /** Runs `start` and waits for the list of `section` that it causes. */
    bool waitForList(const std::function<void()> &start)
    {
        QSignalSpy loaded(_page->api(), &PavoroAdminApi::recordsLoaded);
        start();
        if (!loaded.wait(waitMs)) {
            return false;
        }
        return waitIdle();
    }

    /** A page for the account; a shown one has checked its access and loaded its first readable section. */
    void makePage(bool show = true, bool expectList = true)
    {
        _account = makeTestAccount(*_server, true);
        _state = std::make_unique<AccountState>(_account.get());
        _host = std::make_unique<QWidget>();
        _host->resize(1100, 640);
        _page = std::make_unique<PavoroAdminWidget>(_state.get(), _host.get());
        (new QVBoxLayout(_host.get()))->addWidget(_page.get());
        _host->layout()->setContentsMargins(0, 0, 0, 0);
        if (!show) {
            return;
        }
        if (expectList) {
            QVERIFY(waitForList([this] { _host->show(); }));
        } else {
            QSignalSpy finished(_page->api(), &PavoroAdminApi::operationFinished);
            _host->show();
            QVERIFY(finished.wait(waitMs));
        }
    }

    void switchSection(PavoroAdminApi::Resource section) { QVERIFY(waitForList([this, section] { _page->_tabs->setCurrentIndex(section); })); }

    bool runChange(const std::function<bool()> &start)
    {
        QSignalSpy finished(_page->api(), &PavoroAdminApi::operationFinished);
        return start() && finished.wait(waitMs) && finished.first().first().toBool();
    }

    QTreeView *table() const { return _page->_table; }
    QSortFilterProxyModel *proxy() const { return _page->_proxy; }

    /** The proxy row whose record has this id, or -1. */
    int rowOf(const QString &id) const
    {
        for (int row = 0; row < proxy()->rowCount(); ++row) {
            if (proxy()->index(row, 0).data(RecordRole).toJsonObject().value(QLatin1String("id")).toString() == id) {
                return row;
            }
        }
        return -1;
    }

    QStringList column(int col) const
    {
        QStringList texts;
        for (int row = 0; row < proxy()->rowCount(); ++row) {
            texts.append(proxy()->index(row, col).data().toString());
        }
        return texts;
    }

    QRect cellRect(int row, int col) const { return table()->visualRect(proxy()->index(row, col)); }

    QStringList selectedIds() const
    {
        QStringList ids;
        for (const QModelIndex &index : table()->selectionModel()->selectedRows(0)) {
            ids.append(index.data(RecordRole).toJsonObject().value(QLatin1String("id")).toString());
        }
        ids.sort();
        return ids;
    }

    void selectIds(const QStringList &ids)
    {
        table()->clearSelection();
        for (const QString &id : ids) {
            const int row = rowOf(id);
            QVERIFY(row >= 0);
            table()->selectionModel()->select(proxy()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    void chooseFilter(QComboBox *combo, const QString &text)
    {
        const int index = combo->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        combo->setCurrentIndex(index);
    }

    static QStringList comboTexts(const QComboBox *combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) {
            texts.append(combo->itemText(i));
        }
        return texts;
    }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<TestServer>();
        QVERIFY(_server->start());
        QList<GraphDrive> drives;
        GraphDrive personal;
        personal.id = QStringLiteral("personal-alice");
        personal.driveType = QStringLiteral("personal");
        personal.name = QStringLiteral("Alice");
        GraphDrive project;
        project.id = QStringLiteral("proj-1");
        project.name = QStringLiteral("Project");
        project.description = QStringLiteral("Plans");
        project.quota = QJsonObject{{QStringLiteral("total"), 1610612736.0}};
        GraphDrive archive;
        archive.id = QStringLiteral("proj-2");
        archive.name = QStringLiteral("Archive");
        archive.trashed = true;
        archive.quota = QJsonObject{{QStringLiteral("total"), QStringLiteral("lots")}};
        for (GraphDrive *drive : {&personal, &project, &archive}) {
            drive->rootPath = QStringLiteral("/dav/spaces/%1/").arg(drive->id);
            drives.append(*drive);
        }
        _server->graphDrives().setDrives(drives);

        auto &admin = _server->graphAdmin();
        admin.addDemoDirectory(QStringLiteral("alice"), QStringLiteral("personal-alice"));
        auto users = admin.users();
        users[0].displayName = QStringLiteral("Alice Admin");
        users[1].name = QStringLiteral("<i>bob</i>");
        users[1].displayName = QStringLiteral("<b>x</b>");
        users[1].accountEnabled = false;
        users.append(AdminUser{QStringLiteral("user-carol"), QStringLiteral("carol"), QString(), QStringLiteral("carol@example.org"), true, {}, {}});
        admin.setUsers(users);
        // The server lists the staff group twice for alice: the filter offers it once.
        admin.setGroups({AdminGroup{QStringLiteral("group-staff"), QStringLiteral("Staff"), QStringLiteral("Everyone"), {QStringLiteral("user-alice")}},
            AdminGroup{QStringLiteral("group-staff"), QStringLiteral("Staff"), QStringLiteral("Everyone"), {QStringLiteral("user-alice")}},
            AdminGroup{QStringLiteral("group-dev"), QStringLiteral("Dev"), QStringLiteral("Developers"), {QStringLiteral("user-bob")}}});
    }

    void cleanup()
    {
        _page.reset();
        _host.reset();
        _state.reset();
        _account.reset();
        _server.reset();
    }

    void roleNamesOfAssignments_data()
    {
        QTest::addColumn<QJsonArray>("assignments");
        QTest::addColumn<QString>("names");

        const auto assignment = [](const char *role, const char *resource) {
            return QJsonObject{{QStringLiteral("appRoleId"), QString::fromLatin1(role)}, {QStringLiteral("resourceId"), QString::fromLatin1(resource)}};
        };
        QTest::newRow("none") << QJsonArray() << QStringLiteral("No role");
        QTest::newRow("two, in order") << QJsonArray{assignment("r2", "app"), assignment("r1", "app")} << QStringLiteral("User, Admin");
        QTest::newRow("last matching role names it") << QJsonArray{assignment("dup", "app")} << QStringLiteral("Second");
        QTest::newRow("other application") << QJsonArray{assignment("r1", "other")} << QStringLiteral("Assigned role");
        QTest::newRow("unknown role") << QJsonArray{assignment("gone", "app")} << QStringLiteral("Assigned role");
    }

    void roleNamesOfAssignments()
    {
        QFETCH(QJsonArray, assignments);
        QFETCH(QString, names);
        const auto role = [](const char *id, const char *name) {
            return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("resourceId"), QStringLiteral("app")},
                {QStringLiteral("displayName"), QString::fromLatin1(name)}};
        };
        const QJsonArray roles{role("r1", "Admin"), role("r2", "User"), role("dup", "First"), role("dup", "Second")};
        QCOMPARE(roleNames(QJsonObject{{QStringLiteral("appRoleAssignments"), assignments}}, roles), names);
    }

    void avatarInitialsAndColour_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("colour");

        // Colour index: h = h * 31 + c over the id, modulo 6 ("a" = 97 → 1, "b" = 98 → 2).
        QTest::newRow("display name") << QJsonObject{{QStringLiteral("id"), QStringLiteral("a")}, {QStringLiteral("displayName"), QStringLiteral("ada  lovelace king")}}
                                      << QStringLiteral("#208579");
        QTest::newRow("user name") << QJsonObject{{QStringLiteral("id"), QStringLiteral("b")}, {QStringLiteral("onPremisesSamAccountName"), QStringLiteral("carol")}}
                                   << QStringLiteral("#267C2C");
        QTest::newRow("nothing") << QJsonObject{{QStringLiteral("id"), QStringLiteral("")}} << QStringLiteral("#167594");
    }

    void avatarInitialsAndColour()
    {
        QFETCH(QJsonObject, user);
        QFETCH(QString, colour);
        const QImage image = avatarIcon(user, 64).pixmap(64, 64).toImage();
        QCOMPARE(image.size(), QSize(64, 64));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // Left of the centre, beside the text, the circle's colour shows.
        QCOMPARE(image.pixelColor(6, 32).name(QColor::HexRgb).toUpper(), colour.toUpper());
        QVERIFY(!saveScreenshot(image, QStringLiteral("avatar-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))).isEmpty());
    }

    void actionSquares()
    {
        const QRect cell(100, 40, 108, 40);
        // Users table: three squares side by side at the cell's right end.
        // The cell's vertical centre is y 59: the squares start 16 above it.
        QCOMPARE(actionRect(cell, 0, true), QRect(112, 43, 32, 32));
        QCOMPARE(actionRect(cell, 1, true), QRect(144, 43, 32, 32));
        QCOMPARE(actionRect(cell, 2, true), QRect(176, 43, 32, 32));
        QCOMPARE(actionRect(QRect(100, 40, 76, 40), 2, false), QRect(144, 43, 32, 32));
    }

    void sectionsFollowPermissions_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QString>("visibleTabs");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<bool>("opensWebAdministration");

        QTest::newRow("all") << GraphAdmin::allPermissions << QStringLiteral("111") << QStringLiteral("Users")
                             << QStringList{"Users", "Groups", "Workspaces", "--", "Web administration"} << true;
        QTest::newRow("groups and workspaces") << QStringList{"Groups.ReadWrite.all", "Drives.List.all"} << QStringLiteral("011") << QStringLiteral("Groups")
                                               << QStringList{"Groups", "Workspaces", "--", "Web administration"} << true;
        QTest::newRow("workspaces") << QStringList{"Drives.List.all"} << QStringLiteral("001") << QStringLiteral("Workspaces")
                                    << QStringList{"Workspaces", "--", "Web administration"} << true;
        // Without any readable section the page has no administration access: the web page is not offered to open.
        QTest::newRow("none") << QStringList() << QStringLiteral("000") << QStringLiteral("Users") << QStringList{"--", "Web administration"} << false;
    }

    void sectionsFollowPermissions()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QString, visibleTabs);
        QFETCH(QString, section);
        QFETCH(QStringList, menu);
        QFETCH(bool, opensWebAdministration);

        setPermissions(permissions);
        makePage(true, !permissions.isEmpty());
        QString visible;
        for (int i = 0; i < 3; ++i) {
            visible.append(_page->_tabs->isTabVisible(i) ? QLatin1Char('1') : QLatin1Char('0'));
        }
        QCOMPARE(visible, visibleTabs);
        QCOMPARE(_page->_sectionButton->text(), section);
        QCOMPARE(_page->_tabs->tabText(_page->_tabs->currentIndex()), section);
        // No placeholder without a readable section: the empty table stays.
        QCOMPARE(_page->_empty->isVisible(), false);
        QCOMPARE(table()->isVisible(), true);
        QCOMPARE(_page->api()->available(), opensWebAdministration);

        UrlRecorder browser({QStringLiteral("https")});
        const MenuRun run = runMenu([this] { QTest::mouseClick(_page->_sectionButton, Qt::LeftButton); }, QStringLiteral("Web administration"));
        QVERIFY(run.opened);
        QCOMPARE(run.texts, menu);
        QString base = _account->url().toString();
        if (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        const QList<QUrl> expected = opensWebAdministration ? QList<QUrl>{QUrl(base + QStringLiteral("/admin-settings"))} : QList<QUrl>{};
        QCOMPARE(browser.urls, expected);
        QVERIFY(!saveScreenshot(_page.get(), QStringLiteral("sections-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))).isEmpty());
    }

    void sectionsMenuSwitchesAndReloads()
    {
        makePage();
        const MenuRun run = runMenu([this] { QTest::mouseClick(_page->findChild<QPushButton *>(QStringLiteral("adminSettings")), Qt::LeftButton); });
        QCOMPARE(run.enabled.mid(0, 3), (QList<bool>{true, true, true}));
        QSignalSpy loaded(_page->api(), &PavoroAdminApi::recordsLoaded);
        runMenu([this] { QTest::mouseClick(_page->_sectionButton, Qt::LeftButton); }, QStringLiteral("Groups"));
        QVERIFY(loaded.wait(waitMs));
        QVERIFY(waitIdle());
        QCOMPARE(_page->_sectionButton->text(), QStringLiteral("Groups"));
        QCOMPARE(column(0), (QStringList{"Dev", "Staff", "Staff"}));
        QCOMPARE(_page->creationLabel(), QStringLiteral("New group"));
    }

    void losingTheCurrentSectionFallsBack()
    {
        makePage();
        QVERIFY(proxy()->rowCount() > 0);
        setPermissions({QStringLiteral("Groups.ReadWrite.all"), QStringLiteral("Drives.List.all")});

        int rowsAtAccessChange = -1;
        QString buttonAtAccessChange;
        connect(_page->api(), &PavoroAdminApi::accessChanged, this, [&] {
            rowsAtAccessChange = _page->_model->rowCount();
            buttonAtAccessChange = _page->_sectionButton->text();
        });
        QSignalSpy loaded(_page->api(), &PavoroAdminApi::recordsLoaded);
        QTest::mouseClick(_page->_refreshButton, Qt::LeftButton);
        QVERIFY(loaded.wait(waitMs));
        QCOMPARE(rowsAtAccessChange, 0);
        QCOMPARE(buttonAtAccessChange, QStringLiteral("Groups"));
        QCOMPARE(loaded.first().first().value<PavoroAdminApi::Resource>(), PavoroAdminApi::Groups);
        QVERIFY(waitIdle());
        QCOMPARE(proxy()->rowCount(), 3);
    }

    void userCells()
    {
        makePage();
        QVERIFY(runChange([this] { return _page->api()->assignRole(QStringLiteral("user-bob"), adminRole, QStringLiteral("app-1")); }));
        QVERIFY(waitForList([this] { _page->refresh(); }));

        QCOMPARE(_page->_model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("User name"));
        QStringList headers;
        for (int i = 0; i < _page->_model->columnCount(); ++i) {
            headers.append(_page->_model->headerData(i, Qt::Horizontal).toString());
        }
        QCOMPARE(headers, (QStringList{"User name", "First and last name", "Email", "Role", "Login", "Actions"}));
        // Sorted by user name, case-insensitively.
        QCOMPARE(column(0), (QStringList{"<i>bob</i>", "alice", "carol"}));
        QCOMPARE(column(1), (QStringList{"<b>x</b>", "Alice Admin", ""}));
        QCOMPARE(column(3), (QStringList{"Admin", "No role", "No role"}));
        QCOMPARE(column(4), (QStringList{"Forbidden", "Allowed", "Allowed"}));
        QCOMPARE(iconImage(proxy()->index(0, 4).data(Qt::DecorationRole).value<QIcon>()), iconImage(PavoroIcons::icon(39)));
        QCOMPARE(iconImage(proxy()->index(1, 4).data(Qt::DecorationRole).value<QIcon>()), iconImage(PavoroIcons::icon(40)));
        QCOMPARE(proxy()->index(0, 0).data(EditableRole).toBool(), true);
        QCOMPARE(proxy()->index(0, 0).data(RecordRole).toJsonObject().value(QLatin1String("id")).toString(), QStringLiteral("user-bob"));
        QCOMPARE(proxy()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        // Server texts that look like markup are shown as they are in tooltips.
        QCOMPARE(renderedToolTip(proxy()->index(0, 1).data(Qt::ToolTipRole).toString()), QStringLiteral("<b>x</b>"));
        QCOMPARE(renderedToolTip(proxy()->index(0, 5).data(Qt::ToolTipRole).toString()), QStringLiteral("Actions for <i>bob</i>"));
        QCOMPARE(proxy()->index(0, 5).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Actions for <i>bob</i>"));
        QCOMPARE(proxy()->index(2, 1).data(Qt::ToolTipRole).toString(), QString());

        QHeaderView *header = table()->header();
        QCOMPARE(header->sectionSize(5), 108);
        QCOMPARE(header->sectionSize(0), 210);
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(header->sectionResizeMode(1), QHeaderView::Stretch);
        QCOMPARE(header->sectionResizeMode(2), QHeaderView::Stretch);
        QCOMPARE(header->sectionResizeMode(3), QHeaderView::ResizeToContents);
        QCOMPARE(header->sectionResizeMode(5), QHeaderView::Fixed);
        QCOMPARE(_page->_count->text(), QStringLiteral("3 entries"));
        QVERIFY(!saveScreenshot(_page.get(), QStringLiteral("users")).isEmpty());
    }

    void workspaceCells()
    {
        makePage();
        switchSection(PavoroAdminApi::Workspaces);
        // The personal drive is neither listed nor counted.
        QCOMPARE(column(0), (QStringList{"Archive", "Project"}));
        QCOMPARE(column(1), (QStringList{"", "Plans"}));
        QCOMPARE(column(2), (QStringList{"Unknown", QLocale().formattedDataSize(1610612736, 2, QLocale::DataSizeIecFormat)}));
        QCOMPARE(column(2).last(), QStringLiteral("1.50 GiB"));
        QCOMPARE(column(3), (QStringList{"Disabled", "Active"}));
        QCOMPARE(_page->_count->text(), QStringLiteral("2 entries"));
        QCOMPARE(table()->header()->sectionSize(4), 76);
        QCOMPARE(table()->header()->sectionSize(0), 180);
        QCOMPARE(table()->header()->sectionResizeMode(2), QHeaderView::ResizeToContents);
        QCOMPARE(_page->_search->placeholderText(), QStringLiteral("Search workspaces"));
        QVERIFY(!saveScreenshot(_page.get(), QStringLiteral("workspaces")).isEmpty());
    }

    void groupAndRoleFilters()
    {
        makePage();
        QVERIFY(runChange([this] { return _page->api()->assignRole(QStringLiteral("user-bob"), adminRole, QStringLiteral("app-1")); }));
        QVERIFY(waitForList([this] { _page->refresh(); }));
        QCOMPARE(comboTexts(_page->_groupFilter), (QStringList{"Groups", "Staff", "Dev"}));
        QCOMPARE(comboTexts(_page->_roleFilter), (QStringList{"Roles", "No role", "Admin", "User"}));

        chooseFilter(_page->_roleFilter, QStringLiteral("No role"));
        QCOMPARE(column(0), (QStringList{"alice", "carol"}));
        chooseFilter(_page->_groupFilter, QStringLiteral("Staff"));
        QCOMPARE(column(0), (QStringList{"alice"}));
        chooseFilter(_page->_roleFilter, QStringLiteral("Admin"));
        QCOMPARE(column(0), QStringList());
        chooseFilter(_page->_groupFilter, QStringLiteral("Dev"));
        QCOMPARE(column(0), (QStringList{"<i>bob</i>"}));
        QCOMPARE(_page->_count->text(), QStringLiteral("1 entries"));

        // Both choices still exist after a reload: kept.
        QVERIFY(waitForList([this] { _page->refresh(); }));
        QCOMPARE(_page->_groupFilter->currentText(), QStringLiteral("Dev"));
        QCOMPARE(_page->_roleFilter->currentText(), QStringLiteral("Admin"));
        QCOMPARE(column(0), (QStringList{"<i>bob</i>"}));

        // The group is gone: back to "Groups"; the role stays.
        auto groups = _server->graphAdmin().groups();
        groups.removeLast();
        _server->graphAdmin().setGroups(groups);
        QVERIFY(waitForList([this] { _page->refresh(); }));
        QCOMPARE(_page->_groupFilter->currentIndex(), 0);
        QCOMPARE(_page->_roleFilter->currentText(), QStringLiteral("Admin"));
        QCOMPARE(column(0), (QStringList{"<i>bob</i>"}));
    }

    void searchHidingEveryRow()
    {
        makePage();
        QTest::keyClicks(_page->_search, QStringLiteral("nobody-matches"));
        QCOMPARE(proxy()->rowCount(), 0);
        QVERIFY(_page->_empty->isVisible());
        QVERIFY(!table()->isVisible());
        QCOMPARE(_page->_count->text(), QStringLiteral("0 entries"));
        QVERIFY(!saveScreenshot(_page.get(), QStringLiteral("empty-search")).isEmpty());

        _page->_search->clear();
        QCOMPARE(proxy()->rowCount(), 3);
        QVERIFY(!_page->_empty->isVisible());
        QVERIFY(table()->isVisible());
        QCOMPARE(_page->_count->text(), QStringLiteral("3 entries"));
    }

    void toolbarEnableTable_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("shown"); // edit, role, members, login, remove
        QTest::addColumn<QString>("enabled"); // of the shown ones, "-" for hidden
        QTest::addColumn<QString>("removeText");

        QTest::newRow("users, none") << 0 << QStringList() << QStringLiteral("11011") << QStringLiteral("00-00") << QStringLiteral("Delete");
        QTest::newRow("users, one") << 0 << QStringList{"user-bob"} << QStringLiteral("11011") << QStringLiteral("11-11") << QStringLiteral("Delete");
        QTest::newRow("users, self") << 0 << QStringList{"user-alice"} << QStringLiteral("11011") << QStringLiteral("10-00") << QStringLiteral("Delete");
        QTest::newRow("users, two") << 0 << QStringList{"user-bob", "user-carol"} << QStringLiteral("11011") << QStringLiteral("00-00") << QStringLiteral("Delete");
        QTest::newRow("groups, one") << 1 << QStringList{"group-dev"} << QStringLiteral("10101") << QStringLiteral("1-1-1") << QStringLiteral("Delete");
        QTest::newRow("workspaces, active") << 2 << QStringList{"proj-1"} << QStringLiteral("10001") << QStringLiteral("1---1") << QStringLiteral("Disable");
        QTest::newRow("workspaces, disabled") << 2 << QStringList{"proj-2"} << QStringLiteral("10001") << QStringLiteral("1---1") << QStringLiteral("Enable");
    }

    void toolbarEnableTable()
    {
        QFETCH(int, section);
        QFETCH(QStringList, selection);
        QFETCH(QString, shown);
        QFETCH(QString, enabled);
        QFETCH(QString, removeText);

        makePage();
        if (section != 0) {
            switchSection(static_cast<PavoroAdminApi::Resource>(section));
        }
        selectIds(selection);
        QCOMPARE(_page->_actionsBar->isVisible(), !selection.isEmpty());
        QString isShown;
        QString isEnabled;
        for (const QPushButton *button : {_page->_editButton, _page->_roleButton, _page->_membersButton, _page->_loginButton, _page->_removeButton}) {
            isShown.append(button->isHidden() ? QLatin1Char('0') : QLatin1Char('1'));
            isEnabled.append(button->isHidden() ? QLatin1Char('-') : button->isEnabled() ? QLatin1Char('1') : QLatin1Char('0'));
        }
        QCOMPARE(isShown, shown);
        QCOMPARE(isEnabled, enabled);
        QCOMPARE(_page->_removeButton->text(), removeText);
        QCOMPARE(_page->_filterBox->isHidden(), section != 0);
        QCOMPARE(_page->_groupFilter->isHidden(), section != 0);
        // The check boxes follow the selection.
        for (int row = 0; row < proxy()->rowCount(); ++row) {
            const bool isSelected = table()->selectionModel()->isRowSelected(row, QModelIndex());
            QCOMPARE(proxy()->index(row, 0).data(Qt::CheckStateRole).toInt(), isSelected ? int(Qt::Checked) : int(Qt::Unchecked));
        }
        if (selection.size() == 1) {
            QVERIFY(!saveScreenshot(_page.get(), QStringLiteral("toolbar-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','))).isEmpty());
        }
    }

    void checkZoneTogglesWithoutActivation()
    {
        makePage();
        QSignalSpy doubleClicked(table(), &QTreeView::doubleClicked);
        const QRect cell = cellRect(1, 0);
        const QPoint inZone(cell.left() + 10, cell.center().y());
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, inZone);
        QCOMPARE(selectedIds(), QStringList{"user-alice"});
        QCOMPARE(table()->currentIndex().row(), 1);
        QCOMPARE(proxy()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // A second row adds to the selection instead of replacing it.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, QPoint(inZone.x(), cellRect(2, 0).center().y()));
        QCOMPARE(selectedIds(), (QStringList{"user-alice", "user-carol"}));
        doubleClick(table()->viewport(), inZone);
        QCOMPARE(doubleClicked.count(), 0);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, inZone);
        QCOMPARE(selectedIds(), QStringList{"user-carol"});
        QCOMPARE(proxy()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    void headerCheckBoxSelectsAllOrNone()
    {
        makePage();
        QHeaderView *header = table()->header();
        const QPoint box(header->sectionViewportPosition(0) + 12, header->height() / 2);
        const Qt::SortOrder order = header->sortIndicatorOrder();

        selectIds({QStringLiteral("user-bob")});
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(selectedIds(), (QStringList{"user-alice", "user-bob", "user-carol"}));
        QVERIFY(!saveScreenshot(_page.get(), QStringLiteral("all-selected")).isEmpty());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(selectedIds(), QStringList());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(selectedIds().size(), 3);
        QCOMPARE(header->sortIndicatorOrder(), order);

        // Beyond the box the header sorts as usual.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 120, header->height() / 2));
        QCOMPARE(header->sortIndicatorOrder(), order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    }

    void keyboardOnTheTable()
    {
        makePage();
        table()->setFocus();
        table()->selectionModel()->setCurrentIndex(proxy()->index(1, 0), QItemSelectionModel::NoUpdate);
        QTest::keyClick(table(), Qt::Key_Space);
        QCOMPARE(selectedIds(), QStringList{"user-alice"});
        QTest::keyClick(table(), Qt::Key_Space);
        QCOMPARE(selectedIds(), QStringList());

        // Return on the Actions column opens the row's menu.
        table()->selectionModel()->setCurrentIndex(proxy()->index(0, 5), QItemSelectionModel::NoUpdate);
        MenuRun run = runMenu([this] { QTest::keyClick(table(), Qt::Key_Return); });
        QVERIFY(run.opened);
        QCOMPARE(run.texts, (QStringList{"Edit", "Role", "Login access", "Delete", "--", "User details"}));
        QCOMPARE(selectedIds(), QStringList{"user-bob"});

        // Shift+F10 from any column.
        table()->selectionModel()->setCurrentIndex(proxy()->index(2, 2), QItemSelectionModel::NoUpdate);
        run = runMenu([this] { QTest::keyClick(table(), Qt::Key_F10, Qt::ShiftModifier); });
        QVERIFY(run.opened);
        QCOMPARE(selectedIds(), QStringList{"user-carol"});

        // Return on another column opens nothing.
        run = runMenu([this] { QTest::keyClick(table(), Qt::Key_Return); });
        QVERIFY(!run.opened);
    }

    void actionIconsReact_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("menuOpens");
        QTest::addColumn<QString>("logged");

        QTest::newRow("users, details") << 0 << 0 << false << QString();
        QTest::newRow("users, edit") << 0 << 1 << false << QStringLiteral("administration action edit");
        QTest::newRow("users, more") << 0 << 2 << true << QString();
        // The other tables show only the More icon; where the users table has the others nothing reacts.
        QTest::newRow("groups, where edit would be") << 1 << 1 << false << QString();
        QTest::newRow("workspaces, more") << 2 << 2 << true << QString();
    }

    void actionIconsReact()
    {
        QFETCH(int, section);
        QFETCH(int, action);
        QFETCH(bool, menuOpens);
        QFETCH(QString, logged);

        makePage();
        if (section != 0) {
            switchSection(static_cast<PavoroAdminApi::Resource>(section));
        }
        const int last = proxy()->columnCount() - 1;
        const QRect cell = cellRect(0, last);
        const QPoint at = actionRect(cell, action, true).center();

        LogCapture log;
        const MenuRun run = runMenu([this, at] { QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, at); });
        QCOMPARE(run.opened, menuOpens);
        if (!logged.isEmpty()) {
            QVERIFY2(log.contains(logged), qPrintable(log.dump()));
        }
        QVERIFY(!log.contains(QStringLiteral("administration action")) || !logged.isEmpty());
    }

    void iconToolTips_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("toolTip");

        QTest::newRow("details") << 0 << QStringLiteral("User details");
        QTest::newRow("edit") << 1 << QStringLiteral("Edit user");
        QTest::newRow("more") << 2 << QStringLiteral("More actions");
        // Beside the squares the cell's own tooltip shows, its server text literally.
        QTest::newRow("cell") << -1 << QStringLiteral("Actions for <i>bob</i>");
    }

    void iconToolTips()
    {
        QFETCH(int, action);
        QFETCH(QString, toolTip);

        makePage();
        const QRect cell = cellRect(0, 5);
        const QPoint pos = action >= 0 ? actionRect(cell, action, true).center() : QPoint(cell.left() + 4, cell.center().y());
        QHelpEvent help(QEvent::ToolTip, pos, table()->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(table()->viewport(), &help);
        QTRY_COMPARE(renderedToolTip(QToolTip::text()), toolTip);
        QToolTip::hideText();
    }

    void doubleClickEditsExceptOnActions()
    {
        makePage();
        LogCapture log;
        QSignalSpy doubleClicked(table(), &QTreeView::doubleClicked);
        const QRect actions = cellRect(0, 5);
        doubleClick(table()->viewport(), QPoint(actions.left() + 4, actions.center().y()));
        QCOMPARE(doubleClicked.count(), 1);
        QVERIFY(!log.contains(QStringLiteral("administration action edit")));
        const QRect mail = cellRect(0, 2);
        doubleClick(table()->viewport(), mail.center());
        QCOMPARE(doubleClicked.count(), 2);
        QCOMPARE(log.count(QStringLiteral("administration action edit requested for \"user-bob\"")), 1);
    }

    void rowMenuChoosesTheButton()
    {
        makePage();
        LogCapture log;
        const MenuRun run = runMenu([this] { _page->showRowActions(proxy()->index(0, 2), QPoint(300, 300)); }, QStringLiteral("Login access"));
        QVERIFY(run.opened);
        QCOMPARE(run.enabled, (QList<bool>{true, true, true, true, true, true}));
        QVERIFY2(log.contains(QStringLiteral("administration action login requested for \"user-bob\"")), qPrintable(log.dump()));

        // One's own row: the refused actions are listed but disabled.
        const MenuRun own = runMenu([this] { _page->showRowActions(proxy()->index(rowOf(QStringLiteral("user-alice")), 0), QPoint(300, 300)); });
        QCOMPARE(own.enabled, (QList<bool>{true, false, false, false, true, true}));
    }

    void rowMenuClosesWhenRowsChange()
    {
        makePage();
        bool stillOpenAfterReset = true;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu) {
                return;
            }
            poll.stop();
            _page->_model->clear();
            stillOpenAfterReset = menu->isVisible();
            menu->close();
        });
        poll.start();
        _page->showRowActions(proxy()->index(0, 0), QPoint(300, 300));
        QVERIFY(!stillOpenAfterReset);
    }

    void failedListShowsItsMessage()
    {
        makePage();
        _server->graphAdmin().setEnabled(false);
        QSignalSpy finished(_page->api(), &PavoroAdminApi::operationFinished);
        _page->_selectAfterRefresh = QStringLiteral("user-bob");
        _page->refresh();
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!_page->_status->text().isEmpty());
        QCOMPARE(_page->_status->text(), finished.first().at(1).toString());
        QVERIFY(_page->_status->isVisible());
        QCOMPARE(_page->_selectAfterRefresh, QString());
        QVERIFY(!saveScreenshot(_page.get(), QStringLiteral("failed-list")).isEmpty());
    }

    void failedDialogChangeShowsAnErrorToast()
    {
        makePage();
        QSignalSpy finished(_page->api(), &PavoroAdminApi::operationFinished);
        QSignalSpy loaded(_page->api(), &PavoroAdminApi::recordsLoaded);
        _page->_dialogOperationPending = true;
        QVERIFY(_page->api()->remove(PavoroAdminApi::Groups, QStringLiteral("group-missing")));
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!_page->_status->isVisible());
        auto *toast = _page->window()->findChild<PavoroToast *>();
        QVERIFY(toast);
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->property("noticeKind").toString(), QStringLiteral("error"));
        QCOMPARE(toast->accessibleName(), finished.first().at(1).toString());
        QCOMPARE(_page->_dialogOperationPending, false);
        QVERIFY(waitIdle());
        QCOMPARE(loaded.count(), 0);
        QVERIFY(!saveScreenshot(_page->window(), QStringLiteral("error-toast")).isEmpty());
    }

    void successfulDialogChangeReloads()
    {
        makePage();
        _page->_dialogOperationPending = true;
        QVERIFY(waitForList([this] { _page->api()->setLogin(QStringLiteral("user-carol"), false); }));
        QCOMPARE(column(4), (QStringList{"Forbidden", "Allowed", "Forbidden"}));
        QVERIFY(!_page->_status->isVisible());
    }

    void accessTimer()
    {
        makePage();
        auto *timer = _page->findChild<QTimer *>(QStringLiteral("adminAccessTimer"));
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 60000);
        QVERIFY(timer->isActive());
        timer->setInterval(50);

        // A visible idle page re-checks its access and reloads.
        QSignalSpy loaded(_page->api(), &PavoroAdminApi::recordsLoaded);
        QVERIFY(loaded.wait(waitMs));
        timer->stop();
        QVERIFY(waitIdle());
        _server->clearRequests();

        // An open dialog holds the check back.
        auto *dialog = new QDialog(_page.get());
        dialog->show();
        timer->start();
        QTest::qWait(300);
        QVERIFY(!_page->api()->busy());
        QCOMPARE(_server->requests().size(), 0);
        delete dialog;

        // The user editor holds it back too.
        _page->_userEditorOpen = true;
        QTest::qWait(300);
        QCOMPARE(_server->requests().size(), 0);
        _page->_userEditorOpen = false;

        // A hidden page only re-checks its access.
        timer->stop();
        _page->hide();
        loaded.clear();
        QSignalSpy finished(_page->api(), &PavoroAdminApi::operationFinished);
        timer->start();
        QVERIFY(finished.wait(waitMs));
        timer->stop();
        QVERIFY(waitIdle());
        QTest::qWait(100);
        QCOMPARE(loaded.count(), 0);
        for (const auto &request : _server->requests()) {
            QVERIFY2(!request.path.endsWith(QLatin1String("/users")), qPrintable(request.path));
        }
        QVERIFY(!_server->requests().isEmpty());
    }

    void clearedEmptiesThePage()
    {
        makePage();
        selectIds({QStringLiteral("user-bob")});
        auto *dialog = new QDialog(_page.get());
        QSignalSpy rejected(dialog, &QDialog::rejected);
        dialog->show();
        _page->_dialogOperationPending = true;
        _page->_refreshAfterAccess = true;

        QSignalSpy availability(_page.get(), &PavoroAdminWidget::availabilityChanged);
        _page->api()->clear();
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(_page->_model->rowCount(), 0);
        QCOMPARE(_page->_records.size(), 0);
        QCOMPARE(_page->_groupFilter->count(), 0);
        QCOMPARE(_page->_roleFilter->count(), 0);
        QCOMPARE(_page->_status->text(), QString());
        QCOMPARE(_page->_search->text(), QString());
        QCOMPARE(_page->_dialogOperationPending, false);
        QCOMPARE(_page->_refreshAfterAccess, false);
        QVERIFY(!_page->api()->available());
        QCOMPARE(availability.count(), 1);
        QCOMPARE(_page->_tabs->isTabVisible(0), false);
    }

    void userEditorDisablesTheControls()
    {
        makePage();
        selectIds({QStringLiteral("user-bob")});
        QVERIFY(_page->canCreate());
        QSignalSpy controls(_page.get(), &PavoroAdminWidget::controlsChanged);
        _page->_userEditorOpen = true;
        _page->updateActions();
        QCOMPARE(controls.count(), 1);
        QVERIFY(!_page->canCreate());
        for (QWidget *control : std::initializer_list<QWidget *>{_page->_actionsBar, _page->_tabs, _page->_sectionButton, _page->_refreshButton, table(),
                 _page->_search, _page->_groupFilter, _page->_roleFilter}) {
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        }
        const MenuRun run = runMenu([this] { QTest::mouseClick(_page->findChild<QPushButton *>(QStringLiteral("adminSettings")), Qt::LeftButton); });
        QCOMPARE(run.enabled, (QList<bool>{false, false, false, true, true}));
        _page->createNew();
        _page->_userEditorOpen = false;
        _page->updateActions();
        QVERIFY(_page->canCreate());
        QVERIFY(_page->_editButton->isEnabled());
    }

    void lookFollowsThePalette()
    {
        makePage();
        QVERIFY(_page->styleSheet().contains(QStringLiteral("#FFFFFF")));
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(0x29, 0x29, 0x29));
        dark.setColor(QPalette::WindowText, QColor(0xED, 0xEE, 0xF0));
        dark.setColor(QPalette::Base, QColor(0x29, 0x29, 0x29));
        QApplication::setPalette(dark);
        QCOMPARE(_page->styleSheet(), adminStyleSheet(true));
        QVERIFY(_page->styleSheet().contains(QStringLiteral("#292929")));
        selectIds({QStringLiteral("user-bob")});
        // The main window's page stack paints the dark background behind the transparent page.
        _host->setObjectName(QStringLiteral("stack"));
        _host->setStyleSheet(QStringLiteral("QWidget#stack { background: #292929; }"));
        QVERIFY(!saveScreenshot(_host.get(), QStringLiteral("users-dark")).isEmpty());
        QApplication::setPalette(light);
        QCOMPARE(_page->styleSheet(), adminStyleSheet(false));
    }
};

VX_TEST_MAIN(TestPavoroAdminWidget)
#include "testpavoroadminwidget.moc"
