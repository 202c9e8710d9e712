// The administration page against the loopback server over TLS: sections by
// permission, the table's cells and filters, the toolbar's enable rules, mouse
// and keyboard input on the table, result routing and the access timer.

#include "gui/accounts/accountstate.h"
#include "gui/translations.h"
#include "gui/admin/admindialog.h"
#include "gui/admin/adminlook.h"
#include "gui/admin/pavoroadminwidget.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/pavorotoast.h"
#include "gui/widgets/plaintooltip.h"

#include "libsync/account.h"
#include "resources/resourcesloader.h"

#include "server/testserver.h"
#include "support/readability.h"
#include "support/logcapture.h"
#include "support/menuactions.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testmain.h"
#include "support/urlrecorder.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QTimer>
#include <QtGui/QStandardItemModel>
#include <QtGui/QHelpEvent>
#include <QtGui/QTextDocument>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <functional>
#include <memory>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Upper bound for a wait, in milliseconds. The waits that take it end as soon as their condition
// holds, so the size costs time only when something fails. The fixed pauses in accessTimer do not
// use it, because they must run their full length to show that nothing happened.
constexpr int waitMs = 30000;
// Id passed to assignRole together with the application id "app-1". The role column and the role
// filter show this role under the name "Admin".
const QString adminRole = QStringLiteral("role-admin");

/** What an open pop-up menu showed, and the action a test chose in it. */
struct MenuRun
{
    // Stays false when no menu appeared, which some tests expect. The two lists below are then
    // empty as well.
    bool opened = false;
    // Same order and length as `enabled`, so an entry's text and its state share an index.
    // Separators count too: they read "--" here, which is why a row menu with five real entries
    // yields six items.
    QStringList texts;
    QList<bool> enabled;
};

/**
 * Runs `open`, which shows a modal menu, and answers the menu from the event
 * loop: records its entries, triggers the entry `choice` (none: nothing) and closes it.
 */
MenuRun runMenu(const std::function<void()> &open, const QString &choice = QString())
{
    // Because a menu runs its own event loop inside `open`, nothing after that call could reach it
    // while it is up. A timer still fires in that nested loop, so it looks for the active pop-up
    // every 10 ms and handles it from inside.
    MenuRun run;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // A tick that comes before the menu is on screen does nothing and leaves the timer running
        // for the next try.
        if (!menu || !menu->isVisible()) {
            return;
        }
        // Stopped before the entry is triggered. The action may run events of its own, and another
        // tick would then record the same menu a second time.
        poll.stop();
        run.opened = true;
        run.texts = actionTexts(menu);
        // The states are read before the choice is triggered, since the action could change them.
        for (const QAction *action : menu->actions()) {
            run.enabled.append(action->isEnabled());
        }
        // With an empty choice the menu is only recorded. Triggering does not close a menu by
        // itself, so close() below is needed in both cases to let the blocked `open` return.
        if (QAction *chosen = choice.isEmpty() ? nullptr : actionNamed(menu, choice)) {
            chosen->trigger();
        }
        menu->close();
    });
    // Has to run before open(): a modal menu would hold this function there and no timer would
    // ever be started to close it.
    poll.start();
    // The page runs its menus modally: open() returns once the menu has closed,
    // or at once when none opened, however long the menu took to show.
    open();
    poll.stop();
    return run;
}

// Turns a tooltip string into the text a user would read. It takes the same decision as QToolTip,
// rich text or plain, through Qt::mightBeRichText. A server name holding bold tags around x,
// passed on unescaped, would come back as a bare x, and the comparison with the literal name would
// fail.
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
    // The three calls repeat what a hand produces, and the first click has effects of its own: it
    // selects, or in the check zone toggles, before the double click arrives. Tests that count
    // toggles have to include it.
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// QIcon has no comparison operator, so two icons are compared through their pixels, both rendered
// at the same 20 by 20 size.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(20, 20).toImage();
}

/**
 * Every notice shown while it lives, as "kind: message". A success notice
 * closes and deletes itself six seconds after it shows, which a slow reload
 * after it can outlast: the record keeps it.
 */
class ShownToasts : public QObject
{
public:
    // A filter on the application object sees the events of every widget in this thread, so a
    // notice is caught whichever window it belongs to. The object has to exist before the action
    // under test; notices shown earlier are not recorded.
    ShownToasts() { qApp->installEventFilter(this); }
    ~ShownToasts() override { qApp->removeEventFilter(this); }

    // In the order of appearance. A notice that is hidden and shown again is entered again,
    // because each Show event adds a line.
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs before the notice handles its own Show event. Kind and accessible name
        // must therefore be set before show() is called, or the entry would lack them.
        if (event->type() == QEvent::Show) {
            if (auto *toast = qobject_cast<PavoroToast *>(watched)) {
                shown.append(toast->property("noticeKind").toString() + QStringLiteral(": ") + toast->accessibleName());
            }
        }
        // The event is passed on in every case; returning true here would swallow it and change
        // what is being observed.
        return false;
    }
};

} // namespace

// Drives a real page against a real server, both rebuilt for each test and each data row: init()
// fills the server, the test adjusts it, makePage() creates the account, its state and the page,
// and cleanup() takes them down. Tests act through mouse, keys and the page's methods, then read
// its underscore members and the requests the server recorded. Some set such members by hand to
// reach a state quickly, so renaming or repurposing one in the page affects this class too.
class TestPavoroAdminWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> _server;
    // Must outlive `_state`, which is built from a plain pointer to it. Members are destroyed in
    // reverse order of declaration, so the order of these fields keeps that rule even without
    // cleanup().
    std::unique_ptr<Account> _account;
    std::unique_ptr<AccountState> _state;
    // The page lives in a window of its own, as in the main window's page stack.
    std::unique_ptr<QWidget> _host;
    // Held by this pointer and at the same time a child of `_host`. It has to go first: a host
    // deleted earlier would delete its child, and this pointer would delete it a second time.
    std::unique_ptr<PavoroAdminWidget> _page;

    // Changes the rights of the first user, alice, who is the signed-in one. An existing page does
    // not notice until it next checks its access, so call this before makePage(), or follow it
    // with a refresh as losingTheCurrentSectionFallsBack does.
    void setPermissions(const QStringList &permissions)
    {
        auto users = _server->graphAdmin().users();
        users[0].permissions = permissions;
        _server->graphAdmin().setUsers(users);
    }

    /** Waits until the page's client has nothing running. */
    bool waitIdle()
    {
        // Events keep running while this polls. Tests need the idle state before the next step
        // because a busy client refuses changes and the page disables its buttons meanwhile.
        return QTest::qWaitFor([this] { return !_page->api()->busy(); }, waitMs);
    }

    /** Runs `start` and waits for the list of `section` that it causes. */
    bool waitForList(const std::function<void()> &start)
    {
        // The first list to arrive ends the wait, whichever section it belongs to.
        // QSignalSpy::wait counts emissions made after it was called, so `start` must only set the
        // load going; a list delivered before `start` returned would be missed and the wait would
        // run out.
        QSignalSpy loaded(_page->api(), &PavoroAdminApi::recordsLoaded);
        start();
        if (!loaded.wait(waitMs)) {
            return false;
        }
        // The list need not be the last request of a reload. Waiting on until nothing runs keeps a
        // late reply from disturbing the caller's next step.
        return waitIdle();
    }

    /** A page for the account; a shown one has checked its access and loaded its first readable section. */
    void makePage(bool show = true, bool expectList = true)
    {
        // Builds from the inside out, account, state, host, page, since each takes a pointer to an
        // earlier one. The server must already hold the users, groups, drives and rights the test
        // wants, because showing the page starts its first requests. A QVERIFY in a helper like
        // this records the failure but leaves only the helper, not the test that called it.
        _account = makeTestAccount(*_server, true);
        _state = std::make_unique<AccountState>(_account.get());
        _host = std::make_unique<QWidget>();
        // Wider than the 900 pixels at which the details panel moves beside the table, so by
        // default tests see the panel next to the rows and not over them.
        _host->resize(1100, 640);
        _page = std::make_unique<PavoroAdminWidget>(_state.get(), _host.get());
        (new QVBoxLayout(_host.get()))->addWidget(_page.get());
        _host->layout()->setContentsMargins(0, 0, 0, 0);
        if (!show) {
            return;
        }
        // Without a readable section no list is requested and recordsLoaded would never come. The
        // end of the access check, reported by operationFinished, is then the sign that the page
        // is ready.
        if (expectList) {
            QVERIFY(waitForList([this] { _host->show(); }));
        } else {
            QSignalSpy finished(_page->api(), &PavoroAdminApi::operationFinished);
            _host->show();
            QVERIFY(finished.wait(waitMs));
        }
    }

    // Relies on the tab order being the same as the values of the Resource enumeration. Calling it
    // for the section already shown would time out, since an unchanged tab index emits nothing and
    // loads nothing; that is why callers test for the users section first.
    void switchSection(PavoroAdminApi::Resource section) { QVERIFY(waitForList([this, section] { _page->_tabs->setCurrentIndex(section); })); }

    // True only when the client accepted the change and its first reported result was a success.
    // If `start` returns false the change was refused, and the short circuit avoids waiting for a
    // result that will not come. The page's rows still show the old state afterwards, so callers
    // refresh.
    bool runChange(const std::function<bool()> &start)
    {
        QSignalSpy finished(_page->api(), &PavoroAdminApi::operationFinished);
        return start() && finished.wait(waitMs) && finished.first().first().toBool();
    }

    QTreeView *table() const { return _page->_table; }
    // Rows are counted here as the user sees them, after sorting and filtering. `_page->_model`
    // behind it has every loaded row.
    QSortFilterProxyModel *proxy() const { return _page->_proxy; }

    /** The proxy row whose record has this id, or -1. */
    int rowOf(const QString &id) const
    {
        // Tests look rows up by id because sorting and filters move them. A row hidden by a filter
        // is not found, and for an id the server listed twice, such as the staff group, the first
        // row is returned.
        for (int row = 0; row < proxy()->rowCount(); ++row) {
            if (proxy()->index(row, 0).data(RecordRole).toJsonObject().value(QLatin1String("id")).toString() == id) {
                return row;
            }
        }
        return -1;
    }

    // The shown texts of a column from top to bottom, so that one comparison checks values,
    // sorting and filtering together.
    QStringList column(int col) const
    {
        QStringList texts;
        for (int row = 0; row < proxy()->rowCount(); ++row) {
            texts.append(proxy()->index(row, col).data().toString());
        }
        return texts;
    }

    // In coordinates of the table's viewport, not of the table, whose header shifts them. Mouse
    // events aimed at this rectangle have to be sent to table()->viewport().
    QRect cellRect(int row, int col) const { return table()->visualRect(proxy()->index(row, col)); }

    // Counts a row only when it is selected across its full width, which is how selectedRows
    // works.
    QStringList selectedIds() const
    {
        QStringList ids;
        for (const QModelIndex &index : table()->selectionModel()->selectedRows(0)) {
            ids.append(index.data(RecordRole).toJsonObject().value(QLatin1String("id")).toString());
        }
        // The selection model gives rows in no promised order. Sorted ids let tests compare with a
        // fixed list, and callers must write their expected ids in alphabetical order.
        ids.sort();
        return ids;
    }

    // Selects through the selection model, without mouse or current index. The page is told of
    // each step: first the empty selection, then one row more each time. A test that must pass
    // directly from one user to another therefore calls the selection model itself.
    void selectIds(const QStringList &ids)
    {
        table()->clearSelection();
        for (const QString &id : ids) {
            const int row = rowOf(id);
            QVERIFY(row >= 0);
            // The Rows flag extends the selection over every column; with only the first cell
            // selected, selectedRows would not report the row.
            table()->selectionModel()->select(proxy()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    void chooseFilter(QComboBox *combo, const QString &text)
    {
        // A text that is not offered stops the helper with that text in the message. Passing the
        // -1 on would instead clear the choice and let the test go on with another filter.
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

    /** Gives bob a personal drive with a quota of `total` bytes, as the server lists it. */
    void giveBobPersonalDrive(const QJsonValue &total)
    {
        GraphDrive drive;
        drive.id = QStringLiteral("personal-bob");
        drive.driveType = QStringLiteral("personal");
        drive.name = QStringLiteral("Bob");
        drive.rootPath = QStringLiteral("/dav/spaces/personal-bob/");
        drive.quota = QJsonObject{{QStringLiteral("total"), total}};
        auto drives = _server->graphDrives().drives();
        drives.append(drive);
        _server->graphDrives().setDrives(drives);
        auto users = _server->graphAdmin().users();
        // Index 1 is bob, as init() leaves the list.
        users[1].driveId = drive.id;
        _server->graphAdmin().setUsers(users);
    }

    /** Selects the user and opens the user editor on it, as the details panel's "Edit user" does. */
    void openEditorFor(const QString &id)
    {
        selectIds({id});
        _page->showDetails();
        QVERIFY(_page->_detailsOpen);
        QTest::mouseClick(_page->_detailsEditButton, Qt::LeftButton);
        QVERIFY(_page->_userEditorOpen);
    }

    QLineEdit *editorField(const QString &objectName) const { return _page->_userEditor->findChild<QLineEdit *>(objectName); }

    /** The changes the server received: "METHOD path body" with the body as compact JSON. */
    QStringList changeRequests() const
    {
        QStringList changes;
        for (const auto &request : _server->requests()) {
            if (request.method == "GET") {
                continue;
            }
            // Parsing and writing again gives a stable form: Qt keeps object keys sorted, so
            // expected bodies list them alphabetically. A request without a body leaves nothing
            // after the last blank, which explains expectations such as "DELETE
            // /graph/v1.0/users/user-carol " with a trailing space.
            const QByteArray body = QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact);
            changes.append(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(request.method), request.path, QString::fromUtf8(body)));
        }
        return changes;
    }

    /** Presses Save changes and waits until the page is idle again. */
    void saveEditor()
    {
        QTest::mouseClick(_page->_userSaveButton, Qt::LeftButton);
        // One save can consist of several requests sent one after the other. An idle client alone
        // would not prove that the save is over, so the page's own flag is waited for too.
        QVERIFY(QTest::qWaitFor([this] { return !_page->_savingUserEdits && !_page->api()->busy(); }, waitMs));
        QVERIFY(waitIdle());
    }
    /** The one dialog the page has open, or none. */
    QDialog *openDialog() const
    {
        const auto dialogs = _page->findChildren<QDialog *>();
        for (QDialog *dialog : dialogs) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    // Finds a button by the exact text on it, for buttons that have no object name to search for.
    // Null when the dialog has none.
    static QPushButton *buttonNamed(QWidget *dialog, const QString &text)
    {
        const auto buttons = dialog->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            if (button->text() == text) {
                return button;
            }
        }
        return nullptr;
    }

    ResourcesLoader _resources;

private Q_SLOTS:
    void initTestCase()
    {
        // The counts read in English as the program shows them, with their plural forms.
        QCOMPARE(Translations::installLanguage(QStringLiteral("en_US")), QStringLiteral("en_US"));
    }

    // Runs before each test and each data row, so no change made on the server carries over.
    // Several helpers count on the order built here: user 0 is alice, who is signed in, user 1 is
    // bob and user 2 is carol.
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
        // 1.5 times 1073741824 bytes, shown as "1.50 GB" and as the value 1.5 in the edit dialog.
        project.quota = QJsonObject{{QStringLiteral("total"), 1610612736.0}};
        GraphDrive archive;
        archive.id = QStringLiteral("proj-2");
        archive.name = QStringLiteral("Archive");
        // A trashed drive is listed as "Disabled", and the remove button offers to enable it.
        archive.trashed = true;
        // Text where a number belongs: the size column has to answer with "Unknown" and not with
        // zero or an error.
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
        // Names that look like markup. Each place that shows them has to print the characters as
        // they are, and a missed escape turns up as a shortened text.
        users[1].name = QStringLiteral("<i>bob</i>");
        users[1].displayName = QStringLiteral("<b>x</b>");
        // Makes bob the blocked account, shown as "Forbidden", while alice and carol may sign in.
        // The login tests use him for allowing and carol for blocking.
        users[1].accountEnabled = false;
        // Has an empty display name, no group and no personal drive, which covers the empty cells,
        // the empty tooltip and the quota field that cannot be used.
        users.append(AdminUser{QStringLiteral("user-carol"), QStringLiteral("carol"), QString(), QStringLiteral("carol@example.org"), true, {}, {}});
        admin.setUsers(users);
        // The server lists the staff group twice for alice: the filter offers it once.
        admin.setGroups({AdminGroup{QStringLiteral("group-staff"), QStringLiteral("Staff"), QStringLiteral("Everyone"), {QStringLiteral("user-alice")}},
            AdminGroup{QStringLiteral("group-staff"), QStringLiteral("Staff"), QStringLiteral("Everyone"), {QStringLiteral("user-alice")}},
            AdminGroup{QStringLiteral("group-dev"), QStringLiteral("Dev"), QStringLiteral("Developers"), {QStringLiteral("user-bob")}}});
    }

    // The order follows the pointers between the objects: the page before the host that is its
    // parent, the state before the account it points to, and the server last, so that it is still
    // there while its client is taken down.
    void cleanup()
    {
        _page.reset();
        _host.reset();
        _state.reset();
        _account.reset();
        _server.reset();
    }

    // Names come out in the order of the assignments, not of the role list: r2 before r1 gives
    // "User, Admin". A role is found only if both its id and its application match, so r1 of the
    // application "other" becomes the general "Assigned role", just like an unknown id.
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
        // The id "dup" occurs twice to fix which entry wins; the expected answer is the later one,
        // "Second". All four roles belong to the application "app".
        const QJsonArray roles{role("r1", "Admin"), role("r2", "User"), role("dup", "First"), role("dup", "Second")};
        QCOMPARE(roleNames(QJsonObject{{QStringLiteral("appRoleAssignments"), assignments}}, roles), names);
    }

    // The rows go through what an avatar can be made from: a display name with a double blank in
    // it, only a user name, and neither. An empty id hashes to 0 and so takes the first colour.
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
        // Drawn at 64 pixels so that fixed sample points can be used: the corner has to be
        // transparent because the circle does not reach it.
        const QImage image = avatarIcon(user, 64).pixmap(64, 64).toImage();
        QCOMPARE(image.size(), QSize(64, 64));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // Left of the centre, beside the text, the circle's colour shows.
        QCOMPARE(image.pixelColor(6, 32).name(QColor::HexRgb).toUpper(), colour.toUpper());
        QVERIFY(!saveScreenshot(image, QStringLiteral("avatar-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))).isEmpty());
    }

    // Traced for the 108 wide cell: it ends at x 208, three squares of 32 take 96, so the first
    // starts at 112 and 12 pixels stay free on the left. Other tests click into that gap to hit
    // the cell without hitting an icon.
    void actionSquares()
    {
        const QRect cell(100, 40, 108, 40);
        // Users table: three squares side by side at the cell's right end.
        // The cell's vertical centre is y 59: the squares start 16 above it.
        QCOMPARE(actionRect(cell, 0, true), QRect(112, 43, 32, 32));
        QCOMPARE(actionRect(cell, 1, true), QRect(144, 43, 32, 32));
        QCOMPARE(actionRect(cell, 2, true), QRect(176, 43, 32, 32));
        // A cell with a single icon, 76 wide and ending at x 176. The More icon keeps its index 2
        // and takes the last 32 pixels, from 144 on.
        QCOMPARE(actionRect(QRect(100, 40, 76, 40), 2, false), QRect(144, 43, 32, 32));
    }

    // Each row names the rights of the signed-in user and what follows: one digit per tab in the
    // order users, groups, workspaces, then the section the page opens in, its menu, and whether
    // the web page can be opened. The first readable section is chosen; with none, the label stays
    // at "Users" although that tab is hidden.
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
        // Without rights no list will come, so makePage is told to wait for the access check
        // alone.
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

        // Takes the place of the browser for https links, so that choosing the menu entry records
        // the address instead of opening it. It has to exist before the menu is run.
        UrlRecorder browser({QStringLiteral("https")});
        const MenuRun run = runMenu([this] { QTest::mouseClick(_page->_sectionButton, Qt::LeftButton); }, QStringLiteral("Web administration"));
        QVERIFY(run.opened);
        QCOMPARE(run.texts, menu);
        QString base = _account->url().toString();
        // The account's address may end in a slash. It is cut so that the expected address has
        // exactly one before "admin-settings".
        if (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        // The entry stays in the menu even without access, and choosing it must then open nothing.
        const QList<QUrl> expected = opensWebAdministration ? QList<QUrl>{QUrl(base + QStringLiteral("/admin-settings"))} : QList<QUrl>{};
        QCOMPARE(browser.urls, expected);
        QVERIFY(!saveScreenshot(_page.get(), QStringLiteral("sections-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))).isEmpty());
    }

    // Two buttons lead to the same menu. The settings button is used to read the states without
    // choosing, the section button to switch to the groups.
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
        // The table repeats the staff group as often as the server sends it, while the filter in
        // the users section offers it once.
        QCOMPARE(column(0), (QStringList{"Dev", "Staff", "Staff"}));
        QCOMPARE(_page->creationLabel(), QStringLiteral("New group"));
    }

    // The rights change behind the page's back, and Refresh makes it check them again. The page
    // must drop the users and move to the groups before it asks for a new list, or rows the user
    // may no longer read would stay in view under another section's name.
    void losingTheCurrentSectionFallsBack()
    {
        makePage();
        QVERIFY(proxy()->rowCount() > 0);
        setPermissions({QStringLiteral("Groups.ReadWrite.all"), QStringLiteral("Drives.List.all")});

        // Starts at a value no row count can have, so the comparison with 0 also proves that
        // accessChanged was emitted.
        int rowsAtAccessChange = -1;
        QString buttonAtAccessChange;
        // Qt calls the slots of a signal in the order they were connected. This one comes after
        // those made while the page was built, so it sees what they left behind.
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
        // Gives bob a role through the page's own client. The table does not reload by itself
        // after this direct call, hence the refresh in the next line.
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
        // Row 0 is the blocked bob, row 1 alice, who may sign in. The icon is compared as well as
        // the text because it comes from another role of the cell.
        QCOMPARE(iconImage(proxy()->index(0, 4).data(Qt::DecorationRole).value<QIcon>()), iconImage(PavoroIcons::icon(39)));
        QCOMPARE(iconImage(proxy()->index(1, 4).data(Qt::DecorationRole).value<QIcon>()), iconImage(PavoroIcons::icon(40)));
        QCOMPARE(proxy()->index(0, 0).data(EditableRole).toBool(), true);
        QCOMPARE(proxy()->index(0, 0).data(RecordRole).toJsonObject().value(QLatin1String("id")).toString(), QStringLiteral("user-bob"));
        QCOMPARE(proxy()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        // Server texts that look like markup are shown as they are in tooltips.
        QCOMPARE(renderedToolTip(proxy()->index(0, 1).data(Qt::ToolTipRole).toString()), QStringLiteral("<b>x</b>"));
        QCOMPARE(renderedToolTip(proxy()->index(0, 5).data(Qt::ToolTipRole).toString()), QStringLiteral("Actions for <i>bob</i>"));
        QCOMPARE(proxy()->index(0, 5).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Actions for <i>bob</i>"));
        // Carol has no display name: an empty cell must give an empty tooltip, not an empty box or
        // a label without a value.
        QCOMPARE(proxy()->index(2, 1).data(Qt::ToolTipRole).toString(), QString());

        QHeaderView *header = table()->header();
        // Three squares of 32 and the gap of 12 pixels. Fixed, because the mouse handling computes
        // the squares from the right edge of this cell.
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

    // Checks the second kind of table. With one icon per row its action column needs 76 pixels,
    // and the size column adapts to its contents, unlike the stretching text columns of the users
    // table.
    void workspaceCells()
    {
        makePage();
        switchSection(PavoroAdminApi::Workspaces);
        // The personal drive is neither listed nor counted.
        QCOMPARE(column(0), (QStringList{"Archive", "Project"}));
        QCOMPARE(column(1), (QStringList{"", "Plans"}));
        // Sizes in the units of every other window.
        QCOMPARE(column(2), (QStringList{"Unknown", "1.50 GB"}));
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
        // Entry 0 is the filter's title and stands for no filtering. The groups follow in the
        // order the server sent them, not sorted, and the duplicate is dropped.
        QCOMPARE(comboTexts(_page->_groupFilter), (QStringList{"Groups", "Staff", "Dev"}));
        // "No role" is an entry of its own after the title; the roles of the server come behind
        // it.
        QCOMPARE(comboTexts(_page->_roleFilter), (QStringList{"Roles", "No role", "Admin", "User"}));

        // Both filters must match. "No role" leaves alice and carol, adding Staff leaves alice.
        // Changing the role to Admin leaves nobody, since bob is the one administrator and not in
        // Staff, and changing the group to Dev then brings him back.
        chooseFilter(_page->_roleFilter, QStringLiteral("No role"));
        QCOMPARE(column(0), (QStringList{"alice", "carol"}));
        chooseFilter(_page->_groupFilter, QStringLiteral("Staff"));
        QCOMPARE(column(0), (QStringList{"alice"}));
        chooseFilter(_page->_roleFilter, QStringLiteral("Admin"));
        QCOMPARE(column(0), QStringList());
        chooseFilter(_page->_groupFilter, QStringLiteral("Dev"));
        QCOMPARE(column(0), (QStringList{"<i>bob</i>"}));
        QCOMPARE(_page->_count->text(), QStringLiteral("1 entry"));

        // Both choices still exist after a reload: kept.
        QVERIFY(waitForList([this] { _page->refresh(); }));
        QCOMPARE(_page->_groupFilter->currentText(), QStringLiteral("Dev"));
        QCOMPARE(_page->_roleFilter->currentText(), QStringLiteral("Admin"));
        QCOMPARE(column(0), (QStringList{"<i>bob</i>"}));

        // The group is gone: back to "Groups"; the role stays.
        auto groups = _server->graphAdmin().groups();
        // The last group is Dev, the one chosen in the filter.
        groups.removeLast();
        _server->graphAdmin().setGroups(groups);
        QVERIFY(waitForList([this] { _page->refresh(); }));
        // A choice that no longer exists falls back to the title entry. Kept by position or text
        // it would hide every user with no visible reason.
        QCOMPARE(_page->_groupFilter->currentIndex(), 0);
        QCOMPARE(_page->_roleFilter->currentText(), QStringLiteral("Admin"));
        QCOMPARE(column(0), (QStringList{"<i>bob</i>"}));
    }

    // The filter acts on the rows already loaded while the user types, without a request. When
    // none is left the placeholder takes the table's place, and clearing the field has to undo
    // that as well as the count.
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

    // One character per button, in the order given beside the columns. Hidden buttons read "0" in
    // the first string and "-" in the second: "11-11" for bob means that edit, role, login and
    // remove can be used and members is not there.
    void toolbarEnableTable_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("shown"); // edit, role, members, login, remove
        QTest::addColumn<QString>("enabled"); // of the shown ones, "-" for hidden
        QTest::addColumn<QString>("removeText");

        QTest::newRow("users, none") << 0 << QStringList() << QStringLiteral("11011") << QStringLiteral("00-00") << QStringLiteral("Delete");
        QTest::newRow("users, one") << 0 << QStringList{"user-bob"} << QStringLiteral("11011") << QStringLiteral("11-11") << QStringLiteral("Delete");
        // For one's own account only Edit remains. Changing one's own role, blocking oneself or
        // deleting oneself must not be on offer.
        QTest::newRow("users, self") << 0 << QStringList{"user-alice"} << QStringLiteral("11011") << QStringLiteral("10-00") << QStringLiteral("Delete");
        QTest::newRow("users, two") << 0 << QStringList{"user-bob", "user-carol"} << QStringLiteral("11011") << QStringLiteral("00-00") << QStringLiteral("Delete");
        QTest::newRow("groups, one") << 1 << QStringList{"group-dev"} << QStringLiteral("10101") << QStringLiteral("1-1-1") << QStringLiteral("Delete");
        // The text of the remove button follows the state of the selected workspace: an active one
        // can be disabled, a trashed one enabled.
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
        // The page opens in the users section, and switching to the tab already shown would wait
        // for a list that does not come.
        if (section != 0) {
            switchSection(static_cast<PavoroAdminApi::Resource>(section));
        }
        selectIds(selection);
        QCOMPARE(_page->_actionsBar->isVisible(), !selection.isEmpty());
        QString isShown;
        QString isEnabled;
        // The order of this list is the order of the digits in the data table; the two have to be
        // changed together.
        for (const QPushButton *button : {_page->_editButton, _page->_roleButton, _page->_membersButton, _page->_loginButton, _page->_removeButton}) {
            // isHidden asks about the button's own flag. isVisible would be false for all of them
            // when nothing is selected, because the bar around them is hidden then.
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

    // Row 1 is alice, row 2 carol. A click in the zone at the left of the first column toggles its
    // row and leaves the others alone, where a click elsewhere would replace the selection.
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
        // The double click begins with alice selected and leaves her selected: its two presses
        // toggle twice. The single click after it then removes her, and carol remains.
        doubleClick(table()->viewport(), inZone);
        // The view must not report a double click here, because that signal is what opens the
        // editor; ticking two boxes quickly would open it by accident.
        QCOMPARE(doubleClicked.count(), 0);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, inZone);
        QCOMPARE(selectedIds(), QStringList{"user-carol"});
        QCOMPARE(proxy()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    // From a partial selection the first click completes it, the next clears it, the third selects
    // all again. So a single ticked row does not count as "all".
    void headerCheckBoxSelectsAllOrNone()
    {
        makePage();
        QHeaderView *header = table()->header();
        // Measured from the start of the first section, 12 pixels in, so the point stays on the
        // box if the view is scrolled sideways.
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
        // Three clicks on the box must not have sorted the table: the same header section also
        // reacts to clicks for sorting.
        QCOMPARE(header->sortIndicatorOrder(), order);

        // Beyond the box the header sorts as usual.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 120, header->height() / 2));
        QCOMPARE(header->sortIndicatorOrder(), order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    }

    void keyboardOnTheTable()
    {
        makePage();
        table()->setFocus();
        // NoUpdate moves the current cell without selecting anything, so a selection seen after
        // the key was made by the key.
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
        // Opening the menu by key also selects its row, because the entries of the menu act on the
        // selection.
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

    // `action` is the index of the square: 0 details, 1 edit, 2 more. `logged` is a text expected
    // in the log; when it is empty, as in these rows, the log may not mention an administration
    // action at all.
    void actionIconsReact_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("menuOpens");
        QTest::addColumn<QString>("logged");

        QTest::newRow("users, details") << 0 << 0 << false << QString();
        QTest::newRow("users, edit") << 0 << 1 << false << QString();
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
        // The actions are the last column in each section, though the tables differ in their
        // number of columns.
        const int last = proxy()->columnCount() - 1;
        const QRect cell = cellRect(0, last);
        // The layout with three squares is used on purpose for the other tables too. In a cell 76
        // wide it puts the edit square 12 to 44 pixels from the left, inside the cell but away
        // from its one icon. The last square is the same in both layouts.
        const QPoint at = actionRect(cell, action, true).center();

        LogCapture log;
        // runMenu serves for the rows without a menu as well: the click then returns at once and
        // `opened` stays false.
        const MenuRun run = runMenu([this, at] { QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, at); });
        QCOMPARE(run.opened, menuOpens);
        if (!logged.isEmpty()) {
            QVERIFY2(log.contains(logged), qPrintable(log.dump()));
        }
        QVERIFY(!log.contains(QStringLiteral("administration action")) || !logged.isEmpty());
        // The users table's edit icon opens the user editor.
        QCOMPARE(_page->_userEditorOpen, section == 0 && action == 1);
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
        // Four pixels from the left lies in the free 12 pixels before the first square. An index
        // of -1 stands for this place.
        const QPoint pos = action >= 0 ? actionRect(cell, action, true).center() : QPoint(cell.left() + 4, cell.center().y());
        // Sent directly in place of hovering, which would depend on the pointer and on the tooltip
        // delay. The event carries both positions, local for finding the icon and global for
        // placing the tip.
        QHelpEvent help(QEvent::ToolTip, pos, table()->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(table()->viewport(), &help);
        QTRY_COMPARE_WITH_TIMEOUT(renderedToolTip(QToolTip::text()), toolTip, waitMs);
        // Clears the text for the next data row, which would otherwise find this tip still
        // showing.
        QToolTip::hideText();
    }

    // The Actions cell and the check zone treat a double click differently: here the view does
    // report it, so the count goes to 1, and the page has to ignore it by column. In the mail
    // column the same gesture opens the editor for bob in row 0.
    void doubleClickEditsExceptOnActions()
    {
        makePage();
        LogCapture log;
        QSignalSpy doubleClicked(table(), &QTreeView::doubleClicked);
        const QRect actions = cellRect(0, 5);
        doubleClick(table()->viewport(), QPoint(actions.left() + 4, actions.center().y()));
        QCOMPARE(doubleClicked.count(), 1);
        QVERIFY(!log.contains(QStringLiteral("administration action edit")));
        QVERIFY(!_page->_userEditorOpen);
        const QRect mail = cellRect(0, 2);
        doubleClick(table()->viewport(), mail.center());
        QCOMPARE(doubleClicked.count(), 2);
        // Users are edited in the details panel.
        QVERIFY(_page->_userEditorOpen);
        QCOMPARE(_page->_editedUser.value(QLatin1String("id")).toString(), QStringLiteral("user-bob"));
    }

    // Choosing an entry in the row menu must do what the toolbar button does. Bob is blocked, so
    // "Login access" opens the dialog that allows signing in. Seen from the outside the menu is
    // closed by then and the dialog stays open without blocking.
    void rowMenuChoosesTheButton()
    {
        makePage();
        const MenuRun run = runMenu([this] { _page->showRowActions(proxy()->index(0, 2), QPoint(300, 300)); }, QStringLiteral("Login access"));
        QVERIFY(run.opened);
        QCOMPARE(run.enabled, (QList<bool>{true, true, true, true, true, true}));
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Allow sign-in"));
        dialog->reject();

        // One's own row: the refused actions are listed but disabled.
        const MenuRun own = runMenu([this] { _page->showRowActions(proxy()->index(rowOf(QStringLiteral("user-alice")), 0), QPoint(300, 300)); });
        // In menu order: Edit, Role, Login access, Delete, the separator, User details. The
        // separator also reports itself as enabled.
        QCOMPARE(own.enabled, (QList<bool>{true, false, false, false, true, true}));
    }

    // A menu refers to rows that a reload can replace while it is open. The test needs to act
    // between opening and closing, which runMenu does not allow, so it has a timer of its own.
    void rowMenuClosesWhenRowsChange()
    {
        makePage();
        // Begins as true so that the test also fails when no menu ever opened and the timer had
        // nothing to check.
        bool stillOpenAfterReset = true;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu) {
                return;
            }
            poll.stop();
            // Empties the model from within the menu's event loop, as a reload arriving at that
            // moment would.
            _page->_model->clear();
            // Has to be read before close() below, which would make the answer false in any case.
            // Closing is still needed so that a menu that ignored the change cannot block the
            // test.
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
        // Makes the server's administration answers fail, so the refresh ends with an error and
        // without a list.
        _server->graphAdmin().setEnabled(false);
        QSignalSpy finished(_page->api(), &PavoroAdminApi::operationFinished);
        // Set by hand as a selection waiting for the next list. A failure has to drop it, or a
        // much later reload would suddenly select this user.
        _page->_selectAfterRefresh = QStringLiteral("user-bob");
        _page->refresh();
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!_page->_status->text().isEmpty());
        // The page shows the client's message unchanged, which is the second argument of
        // operationFinished.
        QCOMPARE(_page->_status->text(), finished.first().at(1).toString());
        QVERIFY(_page->_status->isVisible());
        QCOMPARE(_page->_selectAfterRefresh, QString());
        QVERIFY(!saveScreenshot(_page.get(), QStringLiteral("failed-list")).isEmpty());
    }

    // An error in a change started from a dialog goes to a notice, unlike an error in loading a
    // list, which goes to the status line. The flag is set by hand in place of a dialog, and the
    // group does not exist, so the server refuses.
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
        // Searched from the window, because the notice belongs to the window and not to the page.
        auto *toast = _page->window()->findChild<PavoroToast *>();
        QVERIFY(toast);
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->property("noticeKind").toString(), QStringLiteral("error"));
        QCOMPARE(toast->accessibleName(), finished.first().at(1).toString());
        QCOMPARE(_page->_dialogOperationPending, false);
        // Gives a wrongly started reload the time to finish before the count is read. After a
        // refused change nothing on the server differs, so the rows stay as they are.
        QVERIFY(waitIdle());
        QCOMPARE(loaded.count(), 0);
        QVERIFY(!saveScreenshot(_page->window(), QStringLiteral("error-toast")).isEmpty());
    }

    // The counterpart of the failing case: the flag tells the page that the result belongs to a
    // dialog's change, and success leads to a reload, after which carol reads "Forbidden" in the
    // third row.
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
        // Shortened from a minute to 50 ms so that the test can watch several ticks.
        timer->setInterval(50);

        // A visible idle page re-checks its access and reloads.
        QSignalSpy loaded(_page->api(), &PavoroAdminApi::recordsLoaded);
        QVERIFY(loaded.wait(waitMs));
        // Stop, wait, clear, in this order: a tick between the steps would leave a request in the
        // record that the next check expects to be empty.
        timer->stop();
        QVERIFY(waitIdle());
        _server->clearRequests();

        // An open dialog holds the check back.
        auto *dialog = new QDialog(_page.get());
        dialog->show();
        timer->start();
        // Long enough for about six ticks. A fixed pause is needed, because the absence of a
        // request cannot be waited for.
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
        // With the page hidden no list will arrive, so the end of the access check is the event to
        // wait for.
        QSignalSpy finished(_page->api(), &PavoroAdminApi::operationFinished);
        timer->start();
        QVERIFY(finished.wait(waitMs));
        timer->stop();
        QVERIFY(waitIdle());
        // Room for a list request that should not follow the access check.
        QTest::qWait(100);
        QCOMPARE(loaded.count(), 0);
        for (const auto &request : _server->requests()) {
            QVERIFY2(!request.path.endsWith(QLatin1String("/users")), qPrintable(request.path));
        }
        // Without this the loop above would also pass if the timer had done nothing at all.
        QVERIFY(!_server->requests().isEmpty());
    }

    // Fills in everything that belongs to an account, a selection, an open dialog and two pending
    // flags, and then lets the client clear itself. Whatever stayed behind would be shown to, or
    // acted on for, the next account.
    void clearedEmptiesThePage()
    {
        makePage();
        selectIds({QStringLiteral("user-bob")});
        auto *dialog = new QDialog(_page.get());
        QSignalSpy rejected(dialog, &QDialog::rejected);
        dialog->show();
        _page->_dialogOperationPending = true;
        _page->_refreshAfterAccess = true;

        // Created after the page has loaded, so the count holds just the change caused by clear().
        // Exactly one signal is expected.
        QSignalSpy availability(_page.get(), &PavoroAdminWidget::availabilityChanged);
        _page->api()->clear();
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(_page->_model->rowCount(), 0);
        QCOMPARE(_page->_records.size(), 0);
        // Even the title entry is gone; the filters are filled again with the next list.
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

    // While a user is being edited, a change of section, filter or selection would pull the record
    // away from under the editor. The flag is set by hand and updateActions applies it, once when
    // closed and once when open.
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
        // The three sections are blocked, while the separator and the web page stay available,
        // since opening a browser does not disturb the editor.
        QCOMPARE(run.enabled, (QList<bool>{false, false, false, true, true}));
        _page->createNew();
        _page->_userEditorOpen = false;
        _page->updateActions();
        QVERIFY(_page->canCreate());
        QVERIFY(_page->_editButton->isEnabled());
    }

    // The totals are powers of 1024: 5368709120 bytes are 5 times 1073741824, and 5905580032 are
    // 5.5 times. A negative total or digits given as text are not numbers to show and yield "Not
    // available".
    void detailsValues_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("quota");
        QTest::addColumn<QString>("groups");

        const auto withTotal = [](const QJsonValue &total) {
            return QJsonObject{{QStringLiteral("drive"), QJsonObject{{QStringLiteral("quota"), QJsonObject{{QStringLiteral("total"), total}}}}}};
        };
        const auto group = [](const char *name) { return QJsonObject{{QStringLiteral("displayName"), QString::fromLatin1(name)}}; };
        QJsonObject member = withTotal(5368709120.0);
        // Four entries give two names: the second "beta" and the empty one are dropped, and the
        // rest is sorted, so "Alpha" comes first although it was listed later.
        member.insert(QStringLiteral("memberOf"), QJsonArray{group("beta"), group("Alpha"), group("beta"), group("")});

        QTest::newRow("whole gigabytes, groups") << member << QStringLiteral("5.00 GB") << QStringLiteral("Alpha, beta");
        QTest::newRow("part of a gigabyte") << withTotal(5905580032.0) << QStringLiteral("5.50 GB") << QStringLiteral("No groups");
        QTest::newRow("negative") << withTotal(-1.0) << QStringLiteral("Not available") << QStringLiteral("No groups");
        QTest::newRow("not a number") << withTotal(QStringLiteral("5000000000")) << QStringLiteral("Not available") << QStringLiteral("No groups");
        QTest::newRow("no drive") << QJsonObject() << QStringLiteral("Not available") << QStringLiteral("No groups");
    }

    void detailsValues()
    {
        QFETCH(QJsonObject, user);
        QFETCH(QString, quota);
        QFETCH(QString, groups);
        QCOMPARE(personalQuotaText(user), quota);
        QCOMPARE(groupNamesText(user), groups);
    }

    // The panel belongs to exactly one selected user. It changes its contents when another is
    // selected, and closes and empties itself with two rows or another section.
    void detailsFollowTheSelection()
    {
        makePage();
        selectIds({QStringLiteral("user-bob")});
        _page->showDetails();
        QVERIFY(_page->_details->isVisible());
        QStringList texts;
        for (const QLabel *value : _page->_detailValues) {
            texts.append(value->text());
            // Long values can be cut off in the panel, so each has its full text as tooltip, and
            // server text has to read literally there as well.
            QCOMPARE(renderedToolTip(value->toolTip()), value->text());
        }
        QCOMPARE(texts, (QStringList{"<i>bob</i>", "<b>x</b>", "bob@example.org", "No role", "Forbidden", "Not available", "Dev"}));
        QCOMPARE(_page->_detailsTitle->text(), QStringLiteral("Details"));
        QVERIFY(_page->_detailsEditButton->isEnabled());
        QVERIFY(!saveScreenshot(_host.get(), QStringLiteral("user-details")).isEmpty());

        // Another single user is shown in place; two rows close the panel.
        table()->selectionModel()->select(proxy()->index(rowOf(QStringLiteral("user-carol")), 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(_page->_detailsOpen);
        QCOMPARE(_page->_detailValues.at(0)->text(), QStringLiteral("carol"));
        selectIds({QStringLiteral("user-carol"), QStringLiteral("user-bob")});
        QVERIFY(!_page->_detailsOpen);
        QVERIFY(!_page->_details->isVisible());
        // The labels are emptied on closing, so no personal data of the last user remains in the
        // hidden panel.
        QCOMPARE(_page->_detailValues.at(0)->text(), QString());

        selectIds({QStringLiteral("user-bob")});
        _page->showDetails();
        switchSection(PavoroAdminApi::Groups);
        QVERIFY(!_page->_detailsOpen);
        QVERIFY(!_page->_details->isVisible());
    }

    // The limit lies at 900 pixels. Below it the panel covers part of the table and the margin
    // stays 0; from there on the page keeps 340 pixels free at the right, the width of the panel.
    void detailsPlacement_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("margin");
        QTest::newRow("narrow page: over the table") << 899 << 0;
        QTest::newRow("wide page: beside the table") << 900 << 340;
        QTest::newRow("wider page") << 1300 << 340;
    }

    void detailsPlacement()
    {
        QFETCH(int, width);
        QFETCH(int, margin);
        makePage();
        _host->resize(width, 600);
        selectIds({QStringLiteral("user-bob")});
        _page->showDetails();
        // The window system applies the new size, then the layout follows it.
        QTRY_COMPARE_WITH_TIMEOUT(_page->width(), width, waitMs);
        // The panel keeps to the right edge over the full height in both cases: at a width of 899
        // it starts at x 559, at 1300 at x 960.
        QTRY_COMPARE_WITH_TIMEOUT(_page->_details->geometry(), QRect(width - 340, 0, 340, _page->height()), waitMs);
        QCOMPARE(_page->layout()->contentsMargins().right(), margin);
        _page->closeDetails();
        // Closing must give the space back to the table.
        QCOMPARE(_page->layout()->contentsMargins().right(), 0);
    }

    void detailsEditButtonRules()
    {
        makePage();
        selectIds({QStringLiteral("user-bob")});
        _page->showDetails();
        QVERIFY(_page->_detailsEditButton->isEnabled());

        // Busy: disabled while a list loads.
        QSignalSpy loaded(_page->api(), &PavoroAdminApi::recordsLoaded);
        // The load makes the client busy at once, and its reply needs the event loop, so the state
        // can be read in the next lines without a race.
        _page->api()->load(PavoroAdminApi::Groups);
        _page->updateActions();
        QVERIFY(!_page->_detailsEditButton->isEnabled());
        QVERIFY(loaded.wait(waitMs));
        QVERIFY(waitIdle());
        // Enabled again without a call to updateActions from here: the page has to follow the
        // client back to idle by itself.
        QVERIFY(_page->_detailsEditButton->isEnabled());

        // Inert unless the toolbar's Edit is enabled too.
        _page->_editButton->setEnabled(false);
        QTest::mouseClick(_page->_detailsEditButton, Qt::LeftButton);
        QVERIFY(!_page->_userEditorOpen);
        _page->_editButton->setEnabled(true);
        QTest::mouseClick(_page->_detailsEditButton, Qt::LeftButton);
        QVERIFY(_page->_userEditorOpen);
        QCOMPARE(_page->_detailsStack->currentWidget(), _page->_userEditor);
        QCOMPARE(_page->_detailsTitle->text(), QStringLiteral("Edit user"));
        QVERIFY(_page->_detailsBack->isVisible());
        // Back leads from the editor to the details of the same user; it does not close the panel.
        QTest::mouseClick(_page->_detailsBack, Qt::LeftButton);
        QVERIFY(!_page->_userEditorOpen);
        QVERIFY(_page->_detailsOpen);
    }

    // `entries` maps the object name of a field to the text to enter. `role` is empty to leave the
    // role alone, "-" to clear the choice, or a role's name. `error` and `focus` say what a
    // refused save shows and which field gets the cursor, and `changes` lists the requests in the
    // order they must be sent.
    void userEditorSaves_data()
    {
        QTest::addColumn<QVariantMap>("entries");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("changes");

        const QString user = QStringLiteral("PATCH /graph/v1.0/users/user-bob ");
        const QString drive = QStringLiteral("PATCH /graph/v1.0/drives/personal-bob ");
        const auto quota = [&drive](const char *bytes) { return drive + QStringLiteral("{\"quota\":{\"total\":%1}}").arg(QString::fromLatin1(bytes)); };
        const QString nameError = QStringLiteral("Enter a name before saving.");
        const QString quotaError = QStringLiteral("Enter a valid personal quota in GB.");

        QTest::newRow("unchanged") << QVariantMap() << QString() << QString() << QString() << QStringList();
        // A single blank counts as empty after trimming. With both names gone the save stops
        // before any request, with the cursor in the display name.
        QTest::newRow("names cleared") << QVariantMap{{"adminEdit_displayName", ""}, {"adminEdit_onPremisesSamAccountName", " "}} << QString() << nameError
                                       << QStringLiteral("adminEdit_displayName") << QStringList();
        // The mail address equals the stored one once it is trimmed, so it is not part of the
        // request. The password keeps its blanks, because they may belong to it.
        QTest::newRow("trimmed fields, password as typed")
            << QVariantMap{{"adminEdit_mail", "  bob@example.org "}, {"adminEdit_displayName", " Bob B "}, {"adminEdit_passwordProfile", " s3cret "}} << QString()
            << QString() << QString() << QStringList{user + QStringLiteral(R"({"displayName":"Bob B","passwordProfile":{"password":" s3cret "}})")};
        // 9000000 times 1073741824 is 9663676416000000. This is the highest value accepted; a
        // tenth of a gigabyte more is refused in the next row.
        QTest::newRow("largest quota") << QVariantMap{{"adminEditQuota", "9000000"}} << QString() << QString() << QString()
                                       << QStringList{quota("9663676416000000")};
        QTest::newRow("quota too large") << QVariantMap{{"adminEditQuota", "9000000.1"}} << QString() << quotaError << QStringLiteral("adminEditQuota")
                                         << QStringList();
        QTest::newRow("quota empty") << QVariantMap{{"adminEditQuota", ""}} << QString() << quotaError << QStringLiteral("adminEditQuota") << QStringList();
        QTest::newRow("quota not a number") << QVariantMap{{"adminEditQuota", "5 GB"}} << QString() << quotaError << QStringLiteral("adminEditQuota")
                                            << QStringList();
        QTest::newRow("quota fraction") << QVariantMap{{"adminEditQuota", " 1.5 "}} << QString() << QString() << QString() << QStringList{quota("1610612736")};
        // 0.0000000017 times 1073741824 is about 1.83 bytes, which is rounded to 2 and not cut to
        // 1.
        QTest::newRow("quota rounded to bytes") << QVariantMap{{"adminEditQuota", "0.0000000017"}} << QString() << QString() << QString() << QStringList{quota("2")};
        // Accepted and sent as a plain 0; the sign must not turn up in the request.
        QTest::newRow("quota minus zero") << QVariantMap{{"adminEditQuota", "-0"}} << QString() << QString() << QString() << QStringList{quota("0")};
        QTest::newRow("no role chosen") << QVariantMap() << QStringLiteral("-") << QString() << QString() << QStringList();
        // Four separate requests in a fixed order. The order matters when one is refused: what
        // came before it has been saved by then.
        QTest::newRow("in order: profile, login, quota, role")
            << QVariantMap{{"adminEdit_onPremisesSamAccountName", "robert"}, {"adminEditLogin", "Allowed"}, {"adminEditQuota", "2"}} << QStringLiteral("User")
            << QString() << QString()
            << QStringList{user + QStringLiteral(R"({"onPremisesSamAccountName":"robert"})"), user + QStringLiteral(R"({"accountEnabled":true})"),
                   quota("2147483648"),
                   QStringLiteral(R"(POST /graph/v1.0/users/user-bob/appRoleAssignments {"appRoleId":"role-user","principalId":"user-bob","resourceId":"app-1"})")};
    }

    void userEditorSaves()
    {
        QFETCH(QVariantMap, entries);
        QFETCH(QString, role);
        QFETCH(QString, error);
        QFETCH(QString, focus);
        QFETCH(QStringList, changes);

        // Has to come before the page exists, as the quota field is filled from the list loaded at
        // the start. The 5 GB given here appear in the field as "5".
        giveBobPersonalDrive(5368709120.0);
        makePage();
        openEditorFor(QStringLiteral("user-bob"));
        QCOMPARE(_page->_userQuotaEdit->text(), QStringLiteral("5"));
        QVERIFY(_page->_userQuotaEdit->isEnabled());
        QCOMPARE(_page->_userRoleCombo->currentIndex(), -1);
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            // Fields and combo boxes share one map of entries. The combo is looked for first; a
            // name that is neither stops the test with that name.
            if (auto *combo = _page->_userEditor->findChild<QComboBox *>(it.key())) {
                combo->setCurrentIndex(combo->findText(it.value().toString()));
            } else {
                QLineEdit *field = editorField(it.key());
                QVERIFY2(field, qPrintable(it.key()));
                field->setText(it.value().toString());
            }
        }
        if (role == QLatin1String("-")) {
            _page->_userRoleCombo->setCurrentIndex(-1);
        } else if (!role.isEmpty()) {
            _page->_userRoleCombo->setCurrentIndex(_page->_userRoleCombo->findText(role));
        }
        // Drops the requests made while loading, so that changeRequests() returns just those of
        // the save.
        _server->clearRequests();
        QSignalSpy loaded(_page->api(), &PavoroAdminApi::recordsLoaded);
        const ShownToasts toasts;
        saveEditor();

        QCOMPARE(changeRequests(), changes);
        // isVisibleTo asks whether the label would be shown within the page, independent of the
        // window around it.
        QCOMPARE(_page->_userEditorError->isVisibleTo(_page.get()), !error.isEmpty());
        QCOMPARE(_page->_userEditorError->text(), error);
        if (!error.isEmpty()) {
            QVERIFY(_page->_userEditorOpen);
            // Asked of the window, not of the application: a window remembers its focus widget
            // even when the desktop has not made it active.
            QCOMPARE(_page->window()->focusWidget() ? _page->window()->focusWidget()->objectName() : QString(), focus);
        } else if (changes.isEmpty()) {
            // Nothing to send: back to the details view, quietly.
            QVERIFY(!_page->_userEditorOpen);
            QVERIFY(_page->_detailsOpen);
            QCOMPARE(toasts.shown, QStringList());
        } else {
            // The reload may have ended inside saveEditor() already, and wait() looks only at
            // later signals. The count is therefore checked first.
            QVERIFY(loaded.count() > 0 || loaded.wait(waitMs));
            // Read from the record, since the notice itself can be gone by the time the reload is
            // over.
            QCOMPARE(toasts.shown, QStringList{QStringLiteral("success: Changes saved.")});
            // The page reloads and shows the user again.
            QVERIFY(_page->_detailsOpen);
            QCOMPARE(selectedIds(), QStringList{QStringLiteral("user-bob")});
        }
    }

    void partlySavedEdits()
    {
        makePage();
        const QString path = GraphAdmin::graphPrefix + QStringLiteral("users/user-bob");
        // Both changes go to the same address, so the handler tells them apart by their body: the
        // profile is accepted, the login refused.
        _server->setHandler("PATCH", path, [](const RecordedRequest &request) {
            if (request.body.contains("accountEnabled")) {
                // A refusal that leaves the access as it is (a 403 would drop it and close the editor).
                return HttpResponse::make(409, R"({"error":{"message":"conflict"}})", "application/json");
            }
            return HttpResponse::make(200, R"({"id":"user-bob"})", "application/json");
        });
        openEditorFor(QStringLiteral("user-bob"));
        editorField(QStringLiteral("adminEdit_mail"))->setText(QStringLiteral("robert@example.org"));
        // Entry 0 is "Allowed", a change for the blocked bob. The login is sent after the profile,
        // so the mail address is saved before the refusal.
        _page->_userLoginCombo->setCurrentIndex(0);
        QSignalSpy finished(_page->api(), &PavoroAdminApi::operationFinished);
        saveEditor();
        // One result for the accepted profile and one for the refused login.
        QCOMPARE(finished.count(), 2);
        QCOMPARE(finished.at(1).first().toBool(), false);
        QCOMPARE(_page->_userEditorError->text(), QStringLiteral("Some changes were saved. %1").arg(finished.at(1).at(1).toString()));
        QVERIFY(_page->_userEditorOpen);
        // Remembers that the server differs from the loaded rows. This count decides whether
        // leaving the editor has to reload.
        QCOMPARE(_page->_savedUserEditCount, 1);
        // What was typed stays in the fields, so that the user can try again without entering it a
        // second time.
        QCOMPARE(editorField(QStringLiteral("adminEdit_mail"))->text(), QStringLiteral("robert@example.org"));
        QCOMPARE(_page->_userLoginCombo->currentText(), QStringLiteral("Allowed"));
        QVERIFY(_page->_userCancelButton->isEnabled());
        QVERIFY(!saveScreenshot(_host.get(), QStringLiteral("user-editor-partly-saved")).isEmpty());

        // Leaving after a partial save shows the server's state, with the user selected again.
        QVERIFY(waitForList([this] { QTest::mouseClick(_page->_userCancelButton, Qt::LeftButton); }));
        QVERIFY(!_page->_userEditorOpen);
        QCOMPARE(selectedIds(), QStringList{QStringLiteral("user-bob")});
        QVERIFY(_page->_detailsOpen);
    }

    // Closing the whole panel, and not only Cancel, must fetch the list again if something was
    // saved. The count is set by hand in place of a real partial save.
    void closingAfterSavedEditsReloads()
    {
        makePage();
        openEditorFor(QStringLiteral("user-bob"));
        _page->_savedUserEditCount = 1;
        QVERIFY(waitForList([this] { QTest::mouseClick(_page->_detailsClose, Qt::LeftButton); }));
        QVERIFY(!_page->_detailsOpen);
        QVERIFY(!_page->_userEditorOpen);
    }

    void userEditorAccess()
    {
        makePage();
        // Oneself: never one's own role or login.
        openEditorFor(QStringLiteral("user-alice"));
        QVERIFY(!_page->_userRoleCombo->isEnabled());
        QVERIFY(!_page->_userLoginCombo->isEnabled());
        QVERIFY(editorField(QStringLiteral("adminEdit_displayName"))->isEnabled());
        QCOMPARE(_page->_userRoleCombo->placeholderText(), QStringLiteral("No role"));
        // Short labels above their fields keep one line ("New password (optional)" wrapped).
        const auto *form = _page->_userEditor->findChild<QFormLayout *>();
        QVERIFY(form);
        for (int row = 0; row < form->rowCount(); ++row) {
            const auto *label = qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            QVERIFY(label);
            // A label that had wrapped would be at least two line spacings high. The label's own
            // font is used, so the check holds for any font size.
            QVERIFY2(label->height() < 2 * label->fontMetrics().lineSpacing(), qPrintable(label->text()));
        }
        QVERIFY(!saveScreenshot(_host.get(), QStringLiteral("user-editor")).isEmpty());
        _page->leaveUserEditor();

        // A user who never signed in has no personal drive to size.
        openEditorFor(QStringLiteral("user-carol"));
        QVERIFY(_page->_userRoleCombo->isEnabled());
        QVERIFY(_page->_userLoginCombo->isEnabled());
        QVERIFY(!_page->_userQuotaEdit->isEnabled());
        QCOMPARE(_page->_userQuotaEdit->text(), QString());
        QCOMPARE(_page->_userQuotaEdit->placeholderText(), QStringLiteral("Not available until the user has signed in"));
        QStringList names;
        for (const QLineEdit *field : _page->_userEditorFields) {
            names.append(field->objectName());
            QCOMPARE(field->maxLength(), 1024);
        }
        // Fixes the order of the fields as well as their names, which the other tests use to find
        // them.
        QCOMPARE(names, (QStringList{"adminEdit_displayName", "adminEdit_mail", "adminEdit_onPremisesSamAccountName", "adminEdit_passwordProfile"}));
        QCOMPARE(_page->_userQuotaEdit->maxLength(), 32);
    }

    void clearedDuringASaveClosesTheEditor()
    {
        makePage();
        // The server keeps this answer back until releaseHeldReplies(), so the save is reliably
        // under way while the next lines look at the page.
        _server->setHeldReply("PATCH", GraphAdmin::graphPrefix + QStringLiteral("users/user-bob"), HttpResponse::make(200, "{}", "application/json"));
        openEditorFor(QStringLiteral("user-bob"));
        editorField(QStringLiteral("adminEdit_mail"))->setText(QStringLiteral("b@example.org"));
        QTest::mouseClick(_page->_userSaveButton, Qt::LeftButton);
        QVERIFY(_page->_savingUserEdits);
        // A running save can be left neither through Cancel nor through the close button.
        QVERIFY(!_page->_userCancelButton->isEnabled());
        QVERIFY(!_page->_detailsClose->isEnabled());
        // Clearing the client has to end the save itself; no answer will come that could reset the
        // flag. The held reply is released afterwards, when the editor is already gone.
        _page->api()->clear();
        QVERIFY(!_page->_savingUserEdits);
        QVERIFY(!_page->_userEditorOpen);
        QVERIFY(!_page->_detailsOpen);
        QVERIFY(!_page->_details->isVisible());
        _server->releaseHeldReplies();
    }

    // An empty `editId` stands for the dialog that creates a record, any other for editing the one
    // with that id. The remaining columns have the same meaning as for the user editor.
    void dialogSubmissions_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("editId");
        QTest::addColumn<QVariantMap>("entries");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("changes");

        const int users = PavoroAdminApi::Users;
        const int workspaces = PavoroAdminApi::Workspaces;
        const QString newUser = QStringLiteral("POST /graph/v1.0/users ");
        const QString newDrive = QStringLiteral("POST /graph/v1.0/drives ");
        const QVariantMap dana{{"adminField_onPremisesSamAccountName", "dana"}, {"adminField_displayName", "Dana"}};
        // Takes the map by value, so each row extends its own copy and `dana` stays as it is.
        const auto with = [](QVariantMap map, const char *key, const char *value) {
            map.insert(QString::fromLatin1(key), QString::fromLatin1(value));
            return map;
        };

        // Blanks alone are no password, yet a password with blanks around it is sent exactly as
        // typed in the next row. Trimming is used for the check and not for the value.
        QTest::newRow("password of blanks") << users << QString() << with(dana, "adminField_passwordProfile", "   ")
                                            << QStringLiteral("Enter a password for the new user.") << QStringLiteral("adminField_passwordProfile")
                                            << QStringList();
        QTest::newRow("padded password sent as typed")
            << users << QString() << with(dana, "adminField_passwordProfile", " pw ") << QString() << QString()
            << QStringList{newUser + QStringLiteral(R"({"displayName":"Dana","mail":"","onPremisesSamAccountName":"dana","passwordProfile":{"password":" pw "}})")};
        QTest::newRow("no names") << users << QString() << QVariantMap{{"adminField_passwordProfile", "pw"}} << QStringLiteral("Enter a name before saving.")
                                  << QStringLiteral("adminField_displayName") << QStringList();
        // A quota of 0 is a value and is sent. The row after it leaves the field empty, and then
        // the quota is missing from the request altogether.
        QTest::newRow("workspace quota 0") << workspaces << QString() << QVariantMap{{"adminField_name", "W"}, {"adminField_quota", "0"}} << QString()
                                           << QString()
                                           << QStringList{newDrive + QStringLiteral(R"({"description":"","driveType":"project","name":"W","quota":{"total":0}})")};
        QTest::newRow("workspace without quota") << workspaces << QString() << QVariantMap{{"adminField_name", "W"}} << QString() << QString()
                                                 << QStringList{newDrive + QStringLiteral(R"({"description":"","driveType":"project","name":"W"})")};
        // 1.0000000004 times 1073741824 is about 1073741824.43, rounded down to whole bytes.
        QTest::newRow("workspace quota in whole bytes")
            << workspaces << QString() << QVariantMap{{"adminField_name", "W"}, {"adminField_quota", "1.0000000004"}} << QString() << QString()
            << QStringList{newDrive + QStringLiteral(R"({"description":"","driveType":"project","name":"W","quota":{"total":1073741824}})")};
        QTest::newRow("workspace quota invalid") << workspaces << QString() << QVariantMap{{"adminField_name", "W"}, {"adminField_quota", "-1"}}
                                                 << QStringLiteral("Enter a valid quota in GB.") << QStringLiteral("adminField_quota") << QStringList();
        QTest::newRow("unchanged edit") << workspaces << QStringLiteral("proj-1") << QVariantMap() << QString() << QString() << QStringList();
        QTest::newRow("quota only") << workspaces << QStringLiteral("proj-1") << QVariantMap{{"adminField_quota", "2"}} << QString() << QString()
                                    << QStringList{QStringLiteral(R"(PATCH /graph/v1.0/drives/proj-1 {"quota":{"total":2147483648}})")};
        // The project already has 1.5 GB. The number is compared and not its spelling, so "1.50"
        // is no change and nothing is sent.
        QTest::newRow("same quota in other words") << workspaces << QStringLiteral("proj-1") << QVariantMap{{"adminField_quota", "1.50"}} << QString()
                                                   << QString() << QStringList();
    }

    void dialogSubmissions()
    {
        QFETCH(int, section);
        QFETCH(QString, editId);
        QFETCH(QVariantMap, entries);
        QFETCH(QString, error);
        QFETCH(QString, focus);
        QFETCH(QStringList, changes);

        makePage();
        if (section != PavoroAdminApi::Users) {
            switchSection(static_cast<PavoroAdminApi::Resource>(section));
        }
        if (editId.isEmpty()) {
            _page->createNew();
        } else {
            selectIds({editId});
            _page->edit(false);
        }
        // A QPointer becomes null once the dialog is deleted, which is how the test sees later
        // that it closed. A plain pointer would dangle.
        QPointer<QDialog> dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("adminDialogDescription"))->text().startsWith(QLatin1String("Manage details on ")));
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            auto *field = dialog->findChild<QLineEdit *>(it.key());
            QVERIFY2(field, qPrintable(it.key()));
            field->setText(it.value().toString());
        }
        // After the dialog has opened, so that requests made for opening it do not count.
        _server->clearRequests();
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save), Qt::LeftButton);
        QVERIFY(waitIdle());
        QCOMPARE(changeRequests(), changes);
        if (!error.isEmpty()) {
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("adminFormError"))->text(), error);
            QCOMPARE(dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString(), focus);
        } else {
            // A closed dialog is deleted by the event loop and not within the click, so its end
            // has to be awaited.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog, waitMs);
        }
    }

    // Changing a quota and changing the name of a workspace need different rights. With the second
    // one taken away, the dialog has to offer the quota alone.
    void quotaPermissionAloneSendsOnlyTheQuota()
    {
        QStringList permissions = GraphAdmin::allPermissions;
        permissions.removeAll(QStringLiteral("Drives.ReadWriteEnabled.all"));
        setPermissions(permissions);
        makePage();
        switchSection(PavoroAdminApi::Workspaces);
        selectIds({QStringLiteral("proj-1")});
        _page->edit(false);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("adminField_name"));
        QVERIFY(!name->isEnabled());
        QVERIFY(!dialog->findChild<QLineEdit *>(QStringLiteral("adminField_description"))->isEnabled());
        // setText works on a disabled field too. The new name must still not be sent: the request
        // is built from what the user may change, not from what the fields hold. 3 GB are
        // 3221225472 bytes.
        name->setText(QStringLiteral("Renamed"));
        dialog->findChild<QLineEdit *>(QStringLiteral("adminField_quota"))->setText(QStringLiteral("3"));
        _server->clearRequests();
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save), Qt::LeftButton);
        QVERIFY(waitIdle());
        QCOMPARE(changeRequests(), QStringList{QStringLiteral(R"(PATCH /graph/v1.0/drives/proj-1 {"quota":{"total":3221225472}})")});
    }

    void refusedStartAndClearedAccess()
    {
        makePage();
        switchSection(PavoroAdminApi::Groups);
        selectIds({QStringLiteral("group-dev")});
        _page->edit(false);
        QPointer<QDialog> dialog = openDialog();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("adminField_description"))->setText(QStringLiteral("Coders"));
        // A list that started meanwhile keeps the client busy: the change is refused.
        _page->api()->load(PavoroAdminApi::Groups);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("adminFormError"))->text(),
            QStringLiteral("This change is no longer permitted. Refresh and try again."));
        // A refused start gives no result later. A flag left set would make the page take the
        // result of the running list for that of the dialog.
        QCOMPARE(_page->_dialogOperationPending, false);
        QVERIFY(waitIdle());
        QVERIFY(!saveScreenshot(dialog, QStringLiteral("edit-group-refused")).isEmpty());
        // Losing the account closes the dialog too, although it has unsaved input and shows an
        // error.
        _page->api()->clear();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, waitMs);
    }

    /** The members dialog of the group "group-dev" once its members are listed; null when it did not get there. */
    QPointer<QDialog> devMembersDialog()
    {
        makePage();
        switchSection(PavoroAdminApi::Groups);
        selectIds({QStringLiteral("group-dev")});
        // Made before the dialog opens, as opening it starts the request for the members. Callers
        // have to check the returned pointer before using it.
        QSignalSpy members(_page->api(), &PavoroAdminApi::membersLoaded);
        _page->editMembers();
        QPointer<QDialog> dialog = openDialog();
        return dialog && members.wait(waitMs) ? dialog : nullptr;
    }

    void groupMembers()
    {
        QPointer<QDialog> dialog = devMembersDialog();
        QVERIFY(dialog);
        // A new spy for the lists that follow each change; the one in the helper has ended with
        // it.
        QSignalSpy members(_page->api(), &PavoroAdminApi::membersLoaded);
        QVERIFY(waitIdle());
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("adminMembersList"));
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("adminMemberUser"));
        QCOMPARE(list->count(), 1);
        // Display name, dash, user name. Both contain markup here and have to appear literally in
        // the list.
        QCOMPARE(list->item(0)->text(), QStringLiteral("<b>x</b> \u2014 <i>bob</i>"));
        QCOMPARE(comboTexts(combo).size(), 3);
        // Nobody is chosen in advance, so a careless click on Add has no effect.
        QCOMPARE(combo->currentIndex(), -1);
        QPushButton *add = buttonNamed(dialog, QStringLiteral("Add member"));
        QVERIFY(!add->isEnabled());
        combo->setCurrentIndex(combo->findData(QStringLiteral("user-carol")));
        QVERIFY(add->isEnabled());
        // Typing part of a name leaves no exact user behind the text. The button has to go off, or
        // it would add the user chosen before.
        combo->setEditText(QStringLiteral("car"));
        QVERIFY(!add->isEnabled());
        combo->setCurrentIndex(combo->findData(QStringLiteral("user-carol")));
        QVERIFY(add->isEnabled());

        _server->clearRequests();
        // Emptied together with the server's record, so that the wait and the request below belong
        // to the click.
        members.clear();
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(members.wait(waitMs));
        QVERIFY(waitIdle());
        const QStringList changes = changeRequests();
        QCOMPARE(changes.size(), 1);
        // The new member is named by a full address in the body, which has the server's changing
        // port in it. Taking it from the client's own function keeps the expectation independent
        // of the port.
        const QString url = _page->api()->graphUrl(QStringLiteral("users/user-carol")).toString();
        QCOMPARE(changes.first(), QStringLiteral("POST /graph/v1.0/groups/group-dev/members/$ref {\"@odata.id\":\"%1\"}").arg(url));
        QVERIFY(url.startsWith(QLatin1String("https://127.0.0.1:")));
        QCOMPARE(list->count(), 2);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("adminMembersStatus"))->text(), QStringLiteral("2 members"));
        QVERIFY(dialog->isVisible());
        QVERIFY(!saveScreenshot(dialog, QStringLiteral("group-members")).isEmpty());

        _server->clearRequests();
        members.clear();
        list->setCurrentRow(0);
        QPushButton *remove = buttonNamed(dialog, QStringLiteral("Remove member"));
        QCOMPARE(remove->property("dialogAction").toString(), QStringLiteral("danger"));
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY(members.wait(waitMs));
        QVERIFY(waitIdle());
        // Row 0 can be either member, since the order of the list is not fixed here. Only the
        // method and the path up to the id are compared.
        QCOMPARE(changeRequests().value(0).section(QLatin1Char(' '), 0, 1).startsWith(QLatin1String("DELETE /graph/v1.0/groups/group-dev/members/")), true);
        QCOMPARE(list->count(), 1);
        dialog->reject();
    }

    // An id can look like markup too. The group is given one member with such an id, and the
    // tooltip of its list entry must show the characters of the id.
    void memberIdToolTipIsText()
    {
        auto &admin = _server->graphAdmin();
        auto users = admin.users();
        users.append(AdminUser{QStringLiteral("<b>x"), QStringLiteral("mallory"), QString(), QString(), true, {}, {}});
        admin.setUsers(users);
        admin.setGroups({AdminGroup{QStringLiteral("group-dev"), QStringLiteral("Dev"), QStringLiteral("Developers"), {QStringLiteral("<b>x")}}});
        QPointer<QDialog> dialog = devMembersDialog();
        QVERIFY(dialog);
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("adminMembersList"));
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, waitMs);
        QCOMPARE(renderedToolTip(list->item(0)->toolTip()), QStringLiteral("<b>x"));
        dialog->reject();
    }

    // Without the right to read users the page opens in the groups section. Members can still be
    // listed, but the box for choosing a new one is disabled, and the user list must not be
    // requested just to be refused.
    void groupMembersWithoutUserList()
    {
        QStringList permissions = GraphAdmin::allPermissions;
        permissions.removeAll(QStringLiteral("Accounts.ReadWrite.all"));
        setPermissions(permissions);
        makePage();
        QCOMPARE(_page->resource(), PavoroAdminApi::Groups);
        selectIds({QStringLiteral("group-dev")});
        _server->clearRequests();
        QSignalSpy members(_page->api(), &PavoroAdminApi::membersLoaded);
        _page->editMembers();
        QPointer<QDialog> dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(members.wait(waitMs));
        QVERIFY(!dialog->findChild<QComboBox *>(QStringLiteral("adminMemberUser"))->isEnabled());
        QCOMPARE(dialog->findChild<QListWidget *>(QStringLiteral("adminMembersList"))->count(), 1);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("adminMembersStatus"))->text(), QStringLiteral("1 members"));
        for (const auto &request : _server->requests()) {
            // The member list has a path ending in "/members", so it does not trip this check.
            QVERIFY2(!request.path.endsWith(QLatin1String("/users")), qPrintable(request.path));
        }
        dialog->reject();
    }

    void failingMemberList()
    {
        makePage();
        switchSection(PavoroAdminApi::Groups);
        selectIds({QStringLiteral("group-dev")});
        // Replaces just the answer for this group's members; everything else on the server still
        // works.
        _server->setReply("GET", GraphAdmin::graphPrefix + QStringLiteral("groups/group-dev/members"), HttpResponse::make(500));
        QSignalSpy finished(_page->api(), &PavoroAdminApi::operationFinished);
        _page->editMembers();
        QPointer<QDialog> dialog = openDialog();
        QVERIFY(dialog);
        // More than one request ends while the dialog opens, so waiting for the first result could
        // stop before the failing one.
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 2, waitMs);
        QVERIFY(waitIdle());
        // The status keeps its loading text instead of claiming an empty group, and the error
        // appears as a notice inside the dialog.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("adminMembersStatus"))->text(), QStringLiteral("Loading members…"));
        QCOMPARE(dialog->findChild<QListWidget *>(QStringLiteral("adminMembersList"))->count(), 0);
        auto *toast = dialog->findChild<PavoroToast *>();
        QVERIFY(toast);
        QCOMPARE(toast->property("noticeKind").toString(), QStringLiteral("error"));
        dialog->reject();
    }

    // Carol has no role, so nothing is chosen at first and Save stays disabled until a role is
    // picked. Without that rule the dialog could send an assignment with no role in it.
    void roleDialog()
    {
        makePage();
        selectIds({QStringLiteral("user-carol")});
        _page->editRole();
        QPointer<QDialog> dialog = openDialog();
        QVERIFY(dialog);
        auto *combo = dialog->findChild<QComboBox *>();
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->placeholderText(), QStringLiteral("Choose a server role"));
        QPushButton *save = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
        QCOMPARE(save->text(), QStringLiteral("Update role"));
        QVERIFY(!save->isEnabled());
        combo->setCurrentIndex(combo->findText(QStringLiteral("User")));
        QVERIFY(save->isEnabled());
        _server->clearRequests();
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, waitMs);
        QVERIFY(waitIdle());
        QCOMPARE(changeRequests().value(0),
            QStringLiteral(R"(POST /graph/v1.0/users/user-carol/appRoleAssignments {"appRoleId":"role-user","principalId":"user-carol","resourceId":"app-1"})"));
    }

    // Deleting and disabling both send DELETE without a body, hence the blank at the end of the
    // expected text. Enabling is a PATCH with the workspace's own name. The `action` column is the
    // property that the style sheet uses to colour the button.
    void removalDialogs_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("change");
        QTest::newRow("delete user") << int(PavoroAdminApi::Users) << QStringLiteral("user-carol") << QStringLiteral("Delete user") << QStringLiteral("Delete")
                                     << QStringLiteral("danger") << QStringLiteral("DELETE /graph/v1.0/users/user-carol ");
        QTest::newRow("disable workspace") << int(PavoroAdminApi::Workspaces) << QStringLiteral("proj-1") << QStringLiteral("Disable workspace")
                                           << QStringLiteral("Disable") << QStringLiteral("danger") << QStringLiteral("DELETE /graph/v1.0/drives/proj-1 ");
        QTest::newRow("enable workspace") << int(PavoroAdminApi::Workspaces) << QStringLiteral("proj-2") << QStringLiteral("Enable workspace")
                                          << QStringLiteral("Enable") << QStringLiteral("primary")
                                          << QStringLiteral(R"(PATCH /graph/v1.0/drives/proj-2 {"name":"Archive"})");
    }

    void removalDialogs()
    {
        QFETCH(int, section);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, confirm);
        QFETCH(QString, action);
        QFETCH(QString, change);
        makePage();
        if (section != PavoroAdminApi::Users) {
            switchSection(static_cast<PavoroAdminApi::Resource>(section));
        }
        selectIds({id});
        _page->removeSelected();
        QPointer<QDialog> dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), title);
        QPushButton *button = buttonNamed(dialog, confirm);
        QVERIFY(button);
        QCOMPARE(button->property("dialogAction").toString(), action);
        // Enter presses the default button. It must be Cancel, so that a key pressed in haste
        // neither deletes nor disables anything.
        QVERIFY(!button->isDefault());
        QVERIFY(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->isDefault());
        _server->clearRequests();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, waitMs);
        QVERIFY(waitIdle());
        QCOMPARE(changeRequests().value(0), change);
    }

    void signInDialogs()
    {
        makePage();
        // Blocking: Enter cancels.
        selectIds({QStringLiteral("user-carol")});
        _page->toggleLogin();
        QPointer<QDialog> dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Block sign-in"));
        QPushButton *save = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
        QCOMPARE(save->text(), QStringLiteral("Block sign-in"));
        QVERIFY(!save->isDefault());
        QVERIFY(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->isDefault());
        QVERIFY(!saveScreenshot(dialog, QStringLiteral("block-sign-in")).isEmpty());
        _server->clearRequests();
        // Sent to the dialog as a whole, so it reaches the default button. The empty list of
        // changes below shows that this was Cancel.
        QTest::keyClick(dialog, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, waitMs);
        QCOMPARE(changeRequests(), QStringList());

        // Allowing: Save is the default.
        selectIds({QStringLiteral("user-bob")});
        _page->toggleLogin();
        dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Allow sign-in"));
        save = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
        QVERIFY(save->isDefault());
        QCOMPARE(save->property("dialogAction").toString(), QStringLiteral("primary"));
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, waitMs);
        QVERIFY(waitIdle());
        QCOMPARE(changeRequests(), QStringList{QStringLiteral(R"(PATCH /graph/v1.0/users/user-bob {"accountEnabled":true})")});
    }

    void dialogColourSets()
    {
        makePage();
        // The palette belongs to the whole application. It is kept so that it can be put back,
        // because the next tests expect light colours.
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(0x29, 0x29, 0x29));
        QApplication::setPalette(dark);
        switchSection(PavoroAdminApi::Groups);
        // The dialog takes its colours when it is created, so the palette has to be changed before
        // this call. The second dialog below is made after the light palette is back.
        _page->createNew();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->styleSheet(), adminDialogStyleSheet(true));
        QVERIFY(dialog->styleSheet().contains(QStringLiteral("QPushButton[dialogAction=primary] { color: white; background: #00856B;")));
        QVERIFY(dialog->styleSheet().contains(QStringLiteral("QLabel#adminFormError { color: #FF9B9B; }")));
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save), Qt::LeftButton);
        QVERIFY(!saveScreenshot(dialog, QStringLiteral("new-group-dark")).isEmpty());
        dialog->reject();
        QApplication::setPalette(light);
        _page->createNew();
        dialog = openDialog();
        QCOMPARE(dialog->styleSheet(), adminDialogStyleSheet(false));
        QVERIFY(!saveScreenshot(dialog, QStringLiteral("new-group-light")).isEmpty());
        dialog->reject();
    }

    // Unlike a dialog, which is made anew each time, the page lives through a change of palette
    // and has to replace its style sheet both ways, to dark and back to light.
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
        // The page's rules for plain labels are not a tooltip's: a tooltip over any widget of the page draws itself.
        const QStringList faults = tooltipFaultsWithin(_host.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QApplication::setPalette(light);
        QCOMPARE(_page->styleSheet(), adminStyleSheet(false));
    }
};

VX_TEST_MAIN(TestPavoroAdminWidget)
#include "testpavoroadminwidget.moc"
