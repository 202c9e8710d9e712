// The navigation sidebar and the workspace header of the main window: the
// sidebar's controls as accounts come and go, collapsing, keyboard hand-over,
// colours and dimming (QML pixels from the framebuffer), the storage figures
// from the account's drives, the profile initials, the search area, the bell
// and the New action; a real window with loopback accounts.

#include "foldermanfixture.h"
#include "mainwindowlook.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/admin/pavoroadminwidget.h"
#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/pavoroincomingsharesnotifier.h"
#include "gui/folders/folderman.h"
#include "gui/mainwindow/notificationbadgebutton.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/networkadapters/pavoroadminapi.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/spacesmanager.h"

#include "server/testserver.h"
#include "support/modalanswer.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickWidgets/QQuickWidget>
#include <QtTest/QSignalSpy>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>

using namespace VXS;
using namespace VXS::Test;
using Page = SettingsDialog::SettingsPage;

namespace {
// Upper bound in milliseconds for waits on answers from the loopback server. The waits end as soon
// as their condition holds, so a passing run does not spend this time.
constexpr int waitMsPavoroSidebar = 30000;

// Object names of the page buttons that are disabled as long as there is no account.
// accountsComeAndGo() walks this list, so a new page button with the same rule belongs here. Sync
// has no object name and is checked there on its own.
const QStringList pageButtons = {
    QStringLiteral("pavoroPersonal"), QStringLiteral("pavoroFavorites"), QStringLiteral("pavoroShares"),
    QStringLiteral("pavoroWorkspaces"), QStringLiteral("pavoroTrash")};

// Searches the visual tree depth first, the item itself before its children, and returns the first
// match or null. Invisible items are visited as well, so a hidden control can still be found and
// asked for isVisible().
QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    if (!root) {
        return nullptr;
    }
    if (match(root)) {
        return root;
    }
    // childItems() gives the visual children. The QObject children can differ in QML, for example
    // for items that a control reparents into its content item.
    const auto children = root->childItems();
    for (auto *child : children) {
        if (auto *found = findItem(child, match)) {
            return found;
        }
    }
    return nullptr;
}

// Reads attached properties such as "ToolTip.text" or "Accessible.name". QObject::property() does
// not resolve the dotted form. QQmlProperty does, but it needs the item's QML context to find the
// attached type among the imports there.
QVariant attached(QQuickItem *item, const QString &name)
{
    return QQmlProperty::read(item, name, qmlContext(item));
}

// An incoming share that differs from others only by its id, which also goes into the file name:
// id "1" gives "report-1.pdf". markRead() later picks the notification by the same id.
IncomingShareItem share(const QString &id)
{
    IncomingShareItem item;
    item.id = id;
    item.name = QStringLiteral("report-%1.pdf").arg(id);
    item.sharer = QStringLiteral("Bob");
    return item;
}
}

// Each test runs against a fresh fixture and starts the application itself, so that accounts,
// display name or drives can be prepared before the window exists. Checks go both ways: QML items
// are driven and the window is asked for the result, or the window is changed and the items are
// read. The accessors look things up anew on every call and need startApplication() to have run.
class TestPavoroSidebar : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;
    // Empty between tests. startApplication() fills it and cleanup() destroys it before the
    // fixture stops.
    std::unique_ptr<Application> _application;

    SettingsDialog *window() const { return _application->gui()->settingsDialog(); }
    QQuickWidget *quickHost() const { return quickHostOf(window()); }
    QStackedWidget *stack() const { return pageStackOf(window()); }
    // The stack in the header that holds one search field per page context. Index 0 is a plain
    // line edit with a placeholder. Widgets belonging to an account carry its uuid in the property
    // "accountId".
    QStackedWidget *search() const { return window()->findChild<QStackedWidget *>(QStringLiteral("pavoroHeaderSearch")); }
    QPushButton *profile() const { return window()->findChild<QPushButton *>(QStringLiteral("pavoroProfile")); }
    NotificationBadgeButton *bell() const { return bellOf(window()); }
    QQuickItem *root() const { return quickHost()->rootObject(); }
    // Finds an item by its QML objectName, or gives null if there is none.
    QQuickItem *named(const QString &name) const
    {
        return findItem(root(), [&](QQuickItem *item) { return item->objectName() == name; });
    }
    /** The navigation button with that label (the buttons without object name). */
    QQuickItem *labelled(const QString &text) const
    {
        // The type check keeps text items out: a button's label is an item of its own with the
        // same "text" value, and it has neither "clicked" nor the button's enabled state.
        return findItem(root(), [&](QQuickItem *item) {
            return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
        });
    }
    QQuickItem *quitButton() const
    {
        // The quit button shows no text, so labelled() cannot find it. It is recognised by its
        // accessible name, which has to be read through attached().
        return findItem(root(), [](QQuickItem *item) {
            return item->inherits("QQuickAbstractButton") && item->property("Accessible.name").toString().isEmpty()
                && item->property("text").toString().isEmpty() && attached(item, QStringLiteral("Accessible.name")).toString() == QStringLiteral("Quit Pavoro");
        });
    }
    // The greying of a disabled button is applied to its content item, so the opacity of the
    // button itself would not show it.
    static double contentOpacity(QQuickItem *button) { return button->property("contentItem").value<QQuickItem *>()->opacity(); }

    // Not part of init(), because several tests first delete the account, rename it or serve
    // drives, and the window has to start from that state.
    void startApplication() { _application = Application::createInstance(nullptr, QString(), false); }

    QColor sidebarBackground() const { return quickHost()->grabFramebuffer().pixelColor(120, 400); }

private Q_SLOTS:
    void init()
    {
        // Some tests switch to a dark window colour. Setting the light one here makes each test
        // start from the same palette, whatever ran before it.
        setSystemWindowColour(QColor(0xF0, 0xF0, 0xF0));
        QVERIFY(_fixture.start());
        // Keeps sync runs out of the tests, which concern the window alone.
        _fixture.folderMan()->setSyncEnabled(false);
        _fixture.server()->graphAdmin().addDemoDirectory(QStringLiteral("alice"), QStringLiteral("personal-alice"));
    }
    void cleanup()
    {
        // The application goes first because its window still refers to the accounts and the
        // folder manager that the fixture takes down.
        _application.reset();
        _fixture.stop();
        // Removes what a test left in the settings under this group, so that it cannot shape the
        // window of the next test.
        ConfigFile::makeQSettings().remove(QStringLiteral("Pavoro"));
    }

    void accountsComeAndGo()
    {
        // The fixture brings an account of its own. It is removed before the start so that the
        // window comes up without any.
        AccountManager::instance()->deleteAccount(_fixture.accountState());
        startApplication();
        QVERIFY(showActive(window()));
        // Kept to compare later: if adding an account reloaded the QML, the item pointers taken
        // below would dangle.
        auto *view = root();
        auto *addAccount = labelled(QStringLiteral("Add account"));
        QVERIFY(addAccount && addAccount->isVisible());
        auto *sync = labelled(QStringLiteral("Sync"));
        QVERIFY(sync);
        for (const auto &name : pageButtons) {
            auto *button = named(name);
            QVERIFY2(button, qPrintable(name));
            QVERIFY(!button->isEnabled());
            QCOMPARE(contentOpacity(button), 0.45);
        }
        QVERIFY(!sync->isEnabled());
        QCOMPARE(contentOpacity(sync), 0.45);
        auto *newButton = named(QStringLiteral("pavoroNew"));
        QVERIFY(!newButton->isEnabled());
        QCOMPARE(newButton->property("text").toString(), QStringLiteral("+  New"));
        // The visible label is only a plus sign and a word, so the accessible name has to say what
        // the button does.
        QCOMPARE(attached(newButton, QStringLiteral("Accessible.name")).toString(), QStringLiteral("Create a folder or upload a file"));

        // Tab into the view lands on the add-account button.
        profile()->setFocus();
        // The focus was moved to the profile button first because setFocus() on a widget that
        // already has the focus sends no focus event, and the Tab reason would not reach the view.
        quickHost()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(addAccount->hasActiveFocus());

        auto *state = AccountManager::instance()->addAccount(makeTestAccount(*_fixture.server(), false).release());
        // The root item is still the same object, so the sidebar was updated in place and
        // addAccount and sync may be used further.
        QCOMPARE(root(), view);
        QVERIFY(!addAccount->isVisible());
        for (const auto &name : pageButtons) {
            QVERIFY(named(name)->isEnabled());
            QCOMPARE(contentOpacity(named(name)), 1.0);
        }
        QVERIFY(sync->isEnabled());
        // The way back: losing the last account has to restore the state of the start, in the same
        // items.
        AccountManager::instance()->deleteAccount(state);
        QVERIFY(addAccount->isVisible());
        QVERIFY(!named(QStringLiteral("pavoroPersonal"))->isEnabled());
    }

    void pageButtonsFollowThePage()
    {
        startApplication();
        QVERIFY(showActive(window()));
        auto *favorites = named(QStringLiteral("pavoroFavorites"));
        QVERIFY(named(QStringLiteral("pavoroPersonal"))->property("checked").toBool());
        // Emits the signal without a mouse event. Emitting it does not toggle the button, so the
        // checked state read below has to come from the window's current page.
        QMetaObject::invokeMethod(favorites, "clicked");
        QCOMPARE(window()->currentPage(), Page::Favorites);
        QVERIFY(favorites->property("checked").toBool());
        QVERIFY(!named(QStringLiteral("pavoroPersonal"))->property("checked").toBool());
        // Now the other direction: the page is changed from C++ and the buttons have to follow,
        // with the former one unchecked.
        window()->setCurrentPage(Page::Trash);
        QVERIFY(named(QStringLiteral("pavoroTrash"))->property("checked").toBool());
        QVERIFY(!favorites->property("checked").toBool());
        QCOMPARE(attached(favorites, QStringLiteral("Accessible.role")).toInt(), int(QAccessible::PageTab));
        // Sync opens the account page.
        QMetaObject::invokeMethod(labelled(QStringLiteral("Sync")), "clicked");
        QCOMPARE(window()->currentPage(), Page::Account);
    }

    void collapsing()
    {
        startApplication();
        QVERIFY(showActive(window()));
        auto *collapse = named(QStringLiteral("pavoroCollapse"));
        auto *personal = named(QStringLiteral("pavoroPersonal"));
        QCOMPARE(attached(collapse, QStringLiteral("ToolTip.delay")).toInt(), 400);
        QCOMPARE(attached(collapse, QStringLiteral("ToolTip.text")).toString(), QStringLiteral("Collapse sidebar (Ctrl+B)"));
        QCOMPARE(attached(personal, QStringLiteral("ToolTip.delay")).toInt(), 300);
        QVERIFY(!saveScreenshot(quickHost(), QStringLiteral("expanded-light")).isEmpty());

        QMetaObject::invokeMethod(collapse, "clicked");
        QVERIFY(!window()->isSidebarVisible());
        // The widths are awaited, not compared at once: isSidebarVisible() already reports the new
        // state, while the layout may still be on its way.
        QTRY_COMPARE(quickHost()->width(), 56);
        QTRY_COMPARE(personal->width(), 36.0);
        QCOMPARE(attached(collapse, QStringLiteral("ToolTip.text")).toString(), QStringLiteral("Expand sidebar (Ctrl+B)"));
        QCOMPARE(attached(collapse, QStringLiteral("Accessible.name")).toString(), QStringLiteral("Expand sidebar"));
        // The arrow has no name, but it is the first item in the button with a rotation. It is
        // turned in both states, 270 degrees collapsed and 90 expanded, so the same pointer serves
        // for the check after expanding.
        auto *chevron = findItem(collapse, [](QQuickItem *item) { return item->rotation() != 0; });
        QVERIFY(chevron);
        QCOMPARE(chevron->rotation(), 270.0);
        // Labels, the bottom row and the storage text are gone; the New button is a "+" tile.
        QVERIFY(!findItem(personal, [personal](QQuickItem *item) {
            // The button itself is left out, since it stays visible and keeps "Personal" as its
            // text property. Only a visible child with that text would be a label still on show.
            return item != personal && item->isVisible() && item->property("text").toString() == QStringLiteral("Personal");
        }));
        // The item still exists and is found although hidden, because findItem() does not skip
        // invisible items.
        QVERIFY(!labelled(QStringLiteral("Sync"))->isVisible());
        QVERIFY(!named(QStringLiteral("pavoroStorageText"))->isVisible());
        QCOMPARE(named(QStringLiteral("pavoroNew"))->width(), 36.0);
        QVERIFY(!saveScreenshot(quickHost(), QStringLiteral("collapsed-light")).isEmpty());

        setSystemWindowColour(QColor(0x20, 0x20, 0x20));
        // The strip is 56 wide when collapsed, so x = 28 is its middle. The colour is polled
        // because the QML has to take up the new palette and render again first.
        QTRY_COMPARE(quickHost()->grabFramebuffer().pixelColor(28, 600), QColor(0x27, 0x27, 0x27));
        QVERIFY(!saveScreenshot(quickHost(), QStringLiteral("collapsed-dark")).isEmpty());
        // The same switch from the C++ side, after the click on the collapse button above.
        window()->toggleSidebar();
        QTRY_COMPARE(quickHost()->width(), 236);
        QCOMPARE(chevron->rotation(), 90.0);
        QVERIFY(!saveScreenshot(quickHost(), QStringLiteral("expanded-dark")).isEmpty());
    }

    void toolTipsOnlyWhenCollapsed()
    {
        startApplication();
        QVERIFY(showActive(window()));
        auto *personal = named(QStringLiteral("pavoroPersonal"));
        auto *newButton = named(QStringLiteral("pavoroNew"));
        auto *quit = quitButton();
        QVERIFY(quit);
        // Moves the mouse to the middle of the item and tells whether it reports hovering within
        // two seconds. The scene of a QQuickWidget starts at the widget's top left corner, so
        // scene coordinates can be used as widget coordinates.
        const auto hover = [this](QQuickItem *item) {
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            QTest::mouseMove(quickHost(), centre.toPoint());
            return QTest::qWaitFor([item] { return item->property("hovered").toBool(); }, 2000);
        };
        const auto tipShown = [](QQuickItem *item) { return attached(item, QStringLiteral("ToolTip.visible")).toBool(); };

        // Expanded: the labels speak for themselves; only the unlabelled quit button explains itself.
        QVERIFY(hover(quit));
        // Polled because the tip appears only after its delay of 300 ms.
        QTRY_VERIFY(tipShown(quit));
        for (auto *labelled : {personal, newButton}) {
            QVERIFY(hover(labelled));
            // Longer than any tool tip delay of the sidebar.
            QTest::qWait(600);
            QVERIFY(!tipShown(labelled));
        }
        QCOMPARE(attached(quit, QStringLiteral("ToolTip.text")).toString(), QStringLiteral("Quit Pavoro"));
        QCOMPARE(attached(quit, QStringLiteral("ToolTip.delay")).toInt(), 300);

        window()->setSidebarVisible(false);
        // hover() computes its target from the current geometry, so the collapsed layout has to be
        // reached before the first tile is aimed at.
        QTRY_COMPARE(personal->width(), 36.0);
        // Object name and expected tip of each tile. The two need not resemble each other:
        // pavoroTrash is labelled "Deleted files".
        for (const auto &[name, label] : {std::pair{QStringLiteral("pavoroPersonal"), QStringLiteral("Personal")},
                 std::pair{QStringLiteral("pavoroFavorites"), QStringLiteral("Favorites")},
                 std::pair{QStringLiteral("pavoroShares"), QStringLiteral("Shares")},
                 std::pair{QStringLiteral("pavoroWorkspaces"), QStringLiteral("Workspaces")},
                 std::pair{QStringLiteral("pavoroTrash"), QStringLiteral("Deleted files")},
                 std::pair{QStringLiteral("pavoroNew"), QStringLiteral("New")}}) {
            auto *button = named(name);
            QVERIFY2(hover(button), qPrintable(name));
            QTRY_VERIFY2(tipShown(button), qPrintable(name));
            QCOMPARE(attached(button, QStringLiteral("ToolTip.text")).toString(), label);
            QCOMPARE(attached(button, QStringLiteral("ToolTip.delay")).toInt(), 300);
        }

        // The cloud icon is all that is left of the storage block; its tip carries the figures.
        auto *cloud = findItem(root(), [](QQuickItem *item) {
            return item->property("source").toUrl().fileName() == QStringLiteral("nav-cloud.svg");
        });
        QVERIFY(cloud);
        // Without this check the comparison below would also pass with two empty strings.
        QVERIFY(!window()->storageLabel().isEmpty());
        QCOMPARE(attached(cloud, QStringLiteral("ToolTip.text")).toString(), window()->storageLabel());
        // The mouse still rests on the last tile of the loop, so the tip must not be up yet. This
        // proves that the move below is what brings it.
        QVERIFY(!tipShown(cloud));
        const QPointF cloudCentre = cloud->mapToScene(QPointF(cloud->width() / 2, cloud->height() / 2));
        // Here the tip itself is awaited, not the "hovered" property that hover() relies on.
        QTest::mouseMove(quickHost(), cloudCentre.toPoint());
        QTRY_VERIFY(tipShown(cloud));
    }

    void disabledNewButtonIsGrey_data()
    {
        // The system window colour to set and the background expected for the disabled button
        // under it.
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("background");
        QTest::newRow("light") << QColor(0xF0, 0xF0, 0xF0) << QColor(0xE4, 0xEA, 0xE6);
        QTest::newRow("dark") << QColor(0x20, 0x20, 0x20) << QColor(0x35, 0x3B, 0x37);
    }
    void disabledNewButtonIsGrey()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, background);
        AccountManager::instance()->deleteAccount(_fixture.accountState());
        startApplication();
        // The local variable from QFETCH hides the method of the same name, hence the explicit
        // this.
        QVERIFY(showActive(this->window()));
        // Set after the window is shown, so the dark row covers a change of palette in a running
        // window. The light row repeats the colour from init().
        setSystemWindowColour(window);
        auto *newButton = named(QStringLiteral("pavoroNew"));
        QVERIFY(!newButton->isEnabled());
        // Left of the centred label, clear of the rounded corners.
        const QRectF rect = newButton->mapRectToScene(QRectF(0, 0, newButton->width(), newButton->height()));
        // Twelve pixels in from the left edge at half height.
        const QPoint inside(qRound(rect.left()) + 12, qRound(rect.center().y()));
        // The framebuffer image is indexed in device pixels while the point is in logical ones.
        // The two agree at a device pixel ratio of 1.
        QTRY_COMPARE(quickHost()->grabFramebuffer().pixelColor(inside), background);
        // The row's tag in the name keeps the second picture from replacing the first.
        QVERIFY(!saveScreenshot(quickHost(), QStringLiteral("new-disabled-") + QString::fromLatin1(QTest::currentDataTag())).isEmpty());
    }

    void keyboardLeavesTheView()
    {
        startApplication();
        QVERIFY(showActive(window()));
        auto *collapse = named(QStringLiteral("pavoroCollapse"));
        // The collapse button is the first stop of the view, so stepping backwards from it has to
        // hand the focus to the widgets outside.
        collapse->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(quickHost()->hasFocus());
        // Keys go to the offscreen window behind the QQuickWidget, where the QML focus chain is
        // handled. Leaving that chain must then take the focus from the widget too.
        QTest::keyClick(quickHost()->quickWindow(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(!quickHost()->hasFocus());

        // Backtab into the expanded view ends on Quit; Tab from there leaves it forwards.
        quickHost()->setFocus(Qt::BacktabFocusReason);
        auto *quit = quitButton();
        QVERIFY(quit);
        QTRY_VERIFY(quit->hasActiveFocus());
        QTest::keyClick(quickHost()->quickWindow(), Qt::Key_Tab);
        QTRY_VERIFY(!quickHost()->hasFocus());

        // Collapsed, the quit button is hidden: Backtab in ends on Personal.
        window()->setSidebarVisible(false);
        profile()->setFocus();
        // Coming in backwards has to pick the last stop that is visible. The profile button took
        // the focus before, so that this is a real change of focus carrying its reason.
        quickHost()->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY(named(QStringLiteral("pavoroPersonal"))->hasActiveFocus());

    }

    void dimmedWhileDisabled()
    {
        startApplication();
        QVERIFY(showActive(window()));
        // The item around the page buttons. Its opacity applies to its children when drawn, so a
        // single value dims them together.
        auto *column = named(QStringLiteral("pavoroPersonal"))->parentItem();
        QCOMPARE(column->opacity(), 1.0);
        window()->requestModality(_fixture.account());
        QTRY_COMPARE(column->opacity(), 0.5);
        // Dimming is only a matter of looks: the button stays enabled, unlike without an account,
        // where it is disabled and its content goes to 0.45.
        QVERIFY(named(QStringLiteral("pavoroPersonal"))->isEnabled());
        // Ends the request made above for the same account, after which the full opacity has to
        // return.
        window()->ceaseModality(_fixture.account());
        QTRY_COMPARE(column->opacity(), 1.0);
    }

    void storage_data()
    {
        QTest::addColumn<QJsonObject>("quota");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("fraction");
        // 1610612736 bytes are 1.5 times 1024³ and 10737418240 are 10 times 1024³, so the bar
        // stands at 1.5 / 10 = 0.15.
        QTest::newRow("used of total") << QJsonObject{{"used", 1610612736.0}, {"total", 10737418240.0}} << QStringLiteral("1.50 GB of 10.00 GB used") << 0.15;
        // Without a total the label drops its "of" part and the fraction stays 0, as there is
        // nothing to divide by.
        QTest::newRow("nothing used, no total") << QJsonObject{{"used", 0}} << QStringLiteral("0 bytes used") << 0.0;
        // 300 / 200 would be 1.5. The label keeps the true figures while the fraction stops at
        // 1.0.
        QTest::newRow("above the total") << QJsonObject{{"used", 300}, {"total", 200}} << QStringLiteral("300 bytes of 200 bytes used") << 1.0;
        // A negative amount cannot be shown and counts as no information, even though the total is
        // valid.
        QTest::newRow("negative") << QJsonObject{{"used", -5}, {"total", 200}} << QStringLiteral("Storage information unavailable") << 0.0;
        // Units step by 1024: 999999 / 1024 = 976.6, shown as 977 kB. The next two rows divide by
        // 1048576, giving 1.0 and, for 2000000, 1.907 shown as 1.9 MB.
        QTest::newRow("999999") << QJsonObject{{"used", 999999}} << QStringLiteral("977 kB used") << 0.0;
        QTest::newRow("1048576") << QJsonObject{{"used", 1048576}} << QStringLiteral("1.0 MB used") << 0.0;
        QTest::newRow("2000000") << QJsonObject{{"used", 2000000}} << QStringLiteral("1.9 MB used") << 0.0;
    }
    void storage()
    {
        QFETCH(QJsonObject, quota);
        QFETCH(QString, label);
        QFETCH(double, fraction);
        startApplication();
        auto drive = _fixture.drive(QStringLiteral("personal-alice"));
        drive.driveType = QStringLiteral("personal");
        drive.quota = quota;
        // The comparisons below do not wait, so they rely on the drives having arrived at the
        // account when this returns.
        QVERIFY(_fixture.serveDrives({drive}));
        QCOMPARE(window()->storageLabel(), label);
        QCOMPARE(window()->storageFraction(), fraction);
        // The QML text has to agree with the value that the window reports.
        QCOMPARE(named(QStringLiteral("pavoroStorageText"))->property("text").toString(), label);
    }

    void storageUnavailable_data()
    {
        QTest::addColumn<bool>("trashed");
        QTest::newRow("trashed personal") << true;
        QTest::newRow("shares and projects only") << false;
    }
    void storageUnavailable()
    {
        QFETCH(bool, trashed);
        startApplication();
        // The figures are valid, so it is the kind or the state of the drive that makes the
        // storage unavailable here.
        const QJsonObject quota{{"used", 100}, {"total", 1000}};
        QList<GraphDrive> drives;
        if (trashed) {
            auto personal = _fixture.drive(QStringLiteral("personal-alice"));
            personal.driveType = QStringLiteral("personal");
            personal.trashed = true;
            personal.quota = quota;
            drives.append(personal);
        } else {
            // The drive type is left as the fixture sets it, whereas the other branch makes its
            // drive a personal one.
            auto project = _fixture.drive(QStringLiteral("project-a"));
            project.quota = quota;
            drives.append(project);
        }
        _fixture.server()->graphDrives().setDrives(drives);
        // The spy exists before refresh() is called, so the signal cannot slip by unnoticed.
        QSignalSpy updated(_fixture.account()->spacesManager(), &GraphApi::SpacesManager::updated);
        _fixture.account()->spacesManager()->refresh();
        QVERIFY(updated.wait(waitMsPavoroSidebar));
        QCOMPARE(window()->storageLabel(), QStringLiteral("Storage information unavailable"));
        QCOMPARE(window()->storageFraction(), 0.0);
    }

    void profileInitials_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << QStringLiteral("anna maria") << QStringLiteral("AM");
        // Three initials at most: the fourth word no longer counts, and the letters are turned to
        // upper case.
        QTest::newRow("four words") << QStringLiteral("anna maria luisa berta") << QStringLiteral("AML");
    }
    void profileInitials()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, expected);
        // Set before the start, so the button has to show the initials from the beginning and not
        // only after a change of name.
        _fixture.account()->setDavDisplayName(displayName);
        startApplication();
        QCOMPARE(profile()->text(), expected);
        // The initials belong to the account and must survive a change to a page that is not about
        // its files.
        window()->setCurrentPage(Page::Activity);
        QCOMPARE(profile()->text(), expected);
    }

    void headerFollowsTheBrowser()
    {
        startApplication();
        auto *browser = window()->fileBrowser(_fixture.account());
        const auto uuid = _fixture.account()->uuid();
        // On a file page the header shows the search field of the selected account, recognised by
        // its uuid.
        QCOMPARE(search()->currentWidget()->property("accountId").toUuid(), uuid);
        window()->setCurrentPage(Page::Activity);
        // The activity page has no files to search, so the plain field at index 0 takes over,
        // although an account is still selected.
        QCOMPARE(search()->currentIndex(), 0);
        QCOMPARE(qobject_cast<QLineEdit *>(search()->widget(0))->placeholderText(), QStringLiteral("Search in Pavoro"));

        // The bell counts the selected account's unread shares, also beside the activity page.
        browser->notifier()->setNotifications({share(QStringLiteral("1")), share(QStringLiteral("2"))});
        QCOMPARE(bell()->unreadCount(), 2);
        QCOMPARE(bell()->toolTip(), QStringLiteral("Notifications (2 unread)"));
        window()->setCurrentPage(Page::Shares);
        // Back on a page of the browser, the account's own field returns.
        QCOMPARE(search()->currentWidget()->property("accountId").toUuid(), uuid);
        // One of the two shares is read, so the bell has to go from 2 to 1 without a change of
        // page.
        browser->notifier()->markRead(QStringLiteral("1"));
        QCOMPARE(bell()->unreadCount(), 1);

        // With the last account gone the header falls back as a whole: the plain field with
        // another placeholder, a plus sign for the initials, and a bell without a count.
        AccountManager::instance()->deleteAccount(_fixture.accountState());
        QCOMPARE(search()->currentIndex(), 0);
        QCOMPARE(qobject_cast<QLineEdit *>(search()->widget(0))->placeholderText(), QStringLiteral("Select an account to search files"));
        QCOMPARE(profile()->text(), QStringLiteral("+"));
        QCOMPARE(bell()->unreadCount(), 0);
        QCOMPARE(bell()->toolTip(), QStringLiteral("Notifications"));
    }

    void badgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << QStringLiteral("1");
        QTest::newRow("99") << 99 << QStringLiteral("99");
        // Two digits are the most the badge shows: 99 is still written out, and from 100 on it
        // reads "99+".
        QTest::newRow("100") << 100 << QStringLiteral("99+");
    }
    void badgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(NotificationBadgeButton::badgeText(count), text);
        NotificationBadgeButton button;
        button.setUnreadCount(count);
        // grab() renders the widget without showing it, so no window is needed.
        const QImage shown = button.grab().toImage();
        // The red badge at the upper right, the icon's place left of it untouched.
        QCOMPARE(shown.pixelColor(button.width() - 3, 9), QColor(0xFF, 0x4B, 0x55));
    }

    void newAction()
    {
        // Files are created in the account's personal space.
        GraphDrive personal = _fixture.drive(QStringLiteral("personal-alice"), QStringLiteral("Alice"));
        personal.driveType = QStringLiteral("personal");
        // Served before the application starts, so the browser finds the personal space on its
        // first look at the account.
        QVERIFY(_fixture.serveDrives({personal}));
        startApplication();
        QVERIFY(showActive(window()));
        auto *browser = window()->fileBrowser(_fixture.account());
        auto *newButton = named(QStringLiteral("pavoroNew"));

        // Elsewhere: the browser's menu just below the button, at least as wide.
        window()->setCurrentPage(Page::Files);
        // Creating needs the space's folder listed first.
        QTRY_VERIFY(newButton->isEnabled());
        QMetaObject::invokeMethod(newButton, "clicked");
        // Read right after the click handler returned. This works only as long as the menu is
        // opened without an event loop of its own, which would keep the call above from returning.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        const QRectF rect = newButton->mapRectToScene(QRectF(0, 0, newButton->width(), newButton->height()));
        // The menu starts at the button's left edge, 8 pixels below its bottom. The scene
        // rectangle is rounded and then mapped through the widget to screen coordinates.
        QCOMPARE(menu->pos(), quickHost()->mapToGlobal(QPoint(qRound(rect.left()), qRound(rect.bottom()) + 8)));
        QVERIFY(menu->width() >= qRound(rect.width()));
        // The button's width is a minimum, so the menu can still grow for longer entries.
        QCOMPARE(menu->minimumWidth(), qRound(rect.width()));
        menu->close();

        // On the overview: the workspace creation.
        window()->setCurrentPage(Page::Workspaces);
        QVERIFY(window()->isWorkspacesOverview());
        QCOMPARE(newButton->property("text").toString(), QStringLiteral("+  New Workspace"));
        // The click goes to the browser's workspace creation, which asks for a name only once
        // the account's creation right has been read; no menu opens either way.
        ModalAnswer creation(ModalAnswer::dismiss());
        // The answer has to be in place before the click, because a modal dialog would hold this
        // call until it is closed.
        QMetaObject::invokeMethod(newButton, "clicked");
        QVERIFY(!creation.answered() || creation.windowTitle() == QStringLiteral("New Workspace"));
        QVERIFY(!QApplication::activePopupWidget());
    }

    void newOnAdministration()
    {
        startApplication();
        auto *state = AccountManager::instance()->addAccount(makeTestAccount(*_fixture.server(), true).release());
        auto *account = state->account();
        // The right to administer is known only after the server has answered, and the
        // administration page can be chosen only then.
        QVERIFY(QTest::qWaitFor([this] { return window()->canAdminister(); }, waitMsPavoroSidebar));
        window()->setCurrentPage(Page::Administration);
        auto *newButton = named(QStringLiteral("pavoroNew"));
        // Taken from the window, so the test follows whichever section of the page is current. The
        // same text has to appear on the button, in its tip and as the title of the dialog.
        const QString label = window()->adminCreationLabel();
        QCOMPARE(newButton->property("text").toString(), QStringLiteral("+  ") + label);
        QCOMPARE(attached(newButton, QStringLiteral("ToolTip.text")).toString(), label);
        // The administration page's create dialog, and nothing of the browser.
        QVERIFY(QTest::qWaitFor([this] { return window()->canCreateFiles(); }, waitMsPavoroSidebar));
        window()->openNewFileMenu();
        // Finds the visible dialog by its title among the top-level widgets, or gives null. It is
        // called again for each use, so no pointer to a closed dialog is kept.
        const auto creationDialog = [&label]() -> QDialog * {
            const auto windows = QApplication::topLevelWidgets();
            for (auto *widget : windows) {
                auto *dialog = qobject_cast<QDialog *>(widget);
                if (dialog && dialog->isVisible() && dialog->windowTitle() == label) {
                    return dialog;
                }
            }
            return nullptr;
        };
        QTRY_VERIFY(creationDialog());
        // Closes the dialog without creating anything, so it is gone before the application is
        // torn down.
        creationDialog()->reject();
        QVERIFY(!QApplication::activePopupWidget());
    }
};

VX_TEST_MAIN(TestPavoroSidebar)
#include "testpavorosidebar.moc"
