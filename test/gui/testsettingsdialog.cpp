// The main window: its pages, the account pages as accounts come and go, the
// modality queue, title, geometry, quit question and the avatar images; a real
// application with loopback accounts.

#include "foldermanfixture.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/admin/pavoroadminwidget.h"
#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/pavoroincomingsharesnotifier.h"
#include "gui/folders/folderman.h"
#include "gui/mainwindow/accountview.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/networkadapters/pavoroadminapi.h"
#include "gui/settings/generalsettings.h"
#include "gui/widgets/accountmodalwidget.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/theme.h"
#include "resources/qmlresources.h"

#include "server/testserver.h"
#include "support/childprocess.h"
#include "support/modalanswer.h"
#include "support/scopedtheme.h"
#include "support/screenshot.h"
#include "support/signalruns.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFuture>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickImageProvider>
#include <QtQuick/QQuickItem>
#include <QtQuickWidgets/QQuickWidget>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>

using namespace VXS;
using namespace VXS::Test;
using Page = SettingsDialog::SettingsPage;

namespace {
// Upper bound in milliseconds, 30 s, for the administration page to become available, which
// happens some time after the account is added. The wait ends as soon as the condition holds, so
// the length costs time only when the test fails.
constexpr int waitMsSettingsDialog = 30000;

// Another application name is enough to give the window its other layout: AccountBar.qml in place
// of PavoroSidebar.qml and no file browser per account. The theme has to outlive the ScopedTheme
// that takes its address, so tests declare it first.
class OtherBranding : public Theme
{
public:
    QString appNameGUI() const override { return QStringLiteral("Other Sync"); }
};

/** Records the window's page signals by name, in their order. */
class SignalLog
{
public:
    // Slots run in the order they were connected, so whatever the window connected to these
    // signals earlier runs before the log. A signal emitted from such a slot is therefore recorded
    // ahead of the one that caused it.
    explicit SignalLog(SettingsDialog *window)
    {
        QObject::connect(window, &SettingsDialog::currentAccountChanged, &_context, [this] { names.append(QStringLiteral("account")); });
        QObject::connect(window, &SettingsDialog::currentPageChanged, &_context, [this] { names.append(QStringLiteral("page")); });
        QObject::connect(window, &SettingsDialog::workspaceChanged, &_context, [this] { names.append(QStringLiteral("workspace")); });
    }
    QStringList names;

private:
    // Receiver of the connections. It dies with the log and takes them along, so a window that
    // outlives the log no longer calls lambdas holding a dead pointer.
    QObject _context;
};

// One plain colour at a single size of 32x32: a request for 24x24 has to scale it, and the centre
// pixel still has to come out pure red.
QIcon redIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}
}

// Each test gets a fresh server and account from init() but starts the application itself, so it
// can first change the theme or the accounts. Most checks follow an action without an event loop
// in between, and so also require the window to react before the call returns.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;
    // Empty until a test calls startApplication(), and emptied again by cleanup().
    std::unique_ptr<Application> _application;

    // Needs a started application. The finders below go through it and look up children by object
    // name or type, so they return null once a name in the window changes.
    SettingsDialog *window() const { return _application->gui()->settingsDialog(); }
    QStackedWidget *stack() const { return window()->findChild<QStackedWidget *>(QStringLiteral("stack")); }
    QStackedWidget *dialogStack() const { return window()->findChild<QStackedWidget *>(QStringLiteral("dialogStack")); }
    QQuickWidget *quickHost() const { return window()->findChild<QQuickWidget *>(QStringLiteral("quickWidget")); }
    QWidget *settingsPage() const { return window()->findChild<GeneralSettings *>(); }
    // The account the fixture brings along, present before any addAccount(). A test that removes
    // it has to read what it needs, such as the uuid, beforehand.
    Account *first() const { return _fixture.account(); }

    void startApplication() { _application = Application::createInstance(nullptr, QString(), false); }

    /** Another account of alice on the same server, over TLS so that its administration page may be used. */
    AccountState *addAccount() { return AccountManager::instance()->addAccount(makeTestAccount(*_fixture.server(), true).release()); }

    // Goes through the manager, as a real removal does, so the window learns of it from the
    // manager. Callers compare page and account right afterwards.
    void removeAccount(AccountState *state) { AccountManager::instance()->deleteAccount(state); }

    /** Shows the window and saves what it shows; each screen registration under names of its own. */
    bool screenshot(const QString &name) const
    {
        window()->show();
        if (!QTest::qWaitForWindowExposed(window())) {
            return false;
        }
        // With VX_TEST_SCREEN set the same tests run on another screen. The suffix keeps both
        // results apart, for example mainwindow-files and mainwindow-files-fullhd.
        const QString suffix = qEnvironmentVariableIsSet("VX_TEST_SCREEN") ? QStringLiteral("-fullhd") : QString();
        return !saveScreenshot(window(), name + suffix).isEmpty();
    }

    /** Whether the QML navigation shows a visible entry with the text. */
    bool navigationOffers(const QString &text) const
    {
        // Walks the visual children breadth first. The first item whose text matches decides, so a
        // hidden entry gives false without looking further. An item without a text property reads
        // as an empty string, and a null root gives false.
        QList<QQuickItem *> items{quickHost()->rootObject()};
        while (!items.isEmpty()) {
            auto *item = items.takeFirst();
            if (item && item->property("text").toString() == text) {
                return item->isVisible();
            }
            items += item ? item->childItems() : QList<QQuickItem *>();
        }
        return false;
    }

    /** Whether the page stack shows the page (the frame around it counts). */
    bool shows(QWidget *page) const
    {
        // isAncestorOf() is false for the widget itself, hence the separate comparison. A null
        // page, such as the browser of the account bar layout, counts as not shown.
        auto *current = stack()->currentWidget();
        return page && (current == page || current->isAncestorOf(page));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_fixture.start());
        // Keeps sync runs out of the tests, which look only at the window.
        _fixture.folderMan()->setSyncEnabled(false);
        _fixture.server()->graphAdmin().addDemoDirectory(QStringLiteral("alice"), QStringLiteral("personal-alice"));
    }
    void cleanup()
    {
        // The application goes first because its window still uses the fixture's account and
        // server. When a test failed before starting one, the reset does nothing.
        _application.reset();
        _fixture.stop();
    }

    void firstAccountShownAtStart_data()
    {
        // True keeps the theme in place and expects the sidebar; false installs OtherBranding and
        // expects the account bar.
        QTest::addColumn<bool>("sidebar");
        QTest::newRow("sidebar") << true;
        QTest::newRow("account bar") << false;
    }
    void firstAccountShownAtStart()
    {
        QFETCH(bool, sidebar);
        OtherBranding other;
        // Held by pointer because only one row needs it. It has to be in place before the window
        // is built, and it ends with this function, before cleanup() takes the application down.
        std::unique_ptr<ScopedTheme> scoped(sidebar ? nullptr : new ScopedTheme(&other));
        // Added before the start, so the window finds two accounts and has to choose. An account
        // added while it runs becomes the current one instead, as administration() checks.
        addAccount();
        startApplication();
        // Asks the manager's list, whose first entry the window shows, rather than assuming that
        // the fixture's account stands there.
        auto *expected = AccountManager::instance()->accounts().first()->account();
        QCOMPARE(window()->objectName(), QStringLiteral("Settings"));
        QCOMPARE(window()->currentAccount(), expected);
        QCOMPARE(window()->currentPage(), sidebar ? Page::Files : Page::Account);
        // The cast gives both branches of the conditional one type; two unrelated widget pointers
        // would not compile.
        QVERIFY(shows(sidebar ? static_cast<QWidget *>(window()->fileBrowser(expected)) : window()->accountView(expected)));
        QCOMPARE(quickHost()->source(),
            QUrl(QStringLiteral("qrc:/qt/qml/org/Tessaryn/gui/qml/") + (sidebar ? QStringLiteral("PavoroSidebar.qml") : QStringLiteral("AccountBar.qml"))));
        QCOMPARE(quickHost()->status(), QQuickWidget::Ready);
        QVERIFY(quickHost()->engine()->imageProvider(QStringLiteral("avatar")));
        QCOMPARE(window()->windowTitle(), Theme::instance()->appNameGUI());
        if (sidebar) {
            QCOMPARE(quickHost()->width(), 236);
            auto *search = window()->findChild<QStackedWidget *>(QStringLiteral("pavoroHeaderSearch"));
            // One disabled placeholder at index 0 and one search page for each of the two
            // accounts. The placeholder belongs to no account, so account pages start at index 1.
            QCOMPARE(search->count(), 3);
            QVERIFY(!search->widget(0)->isEnabled());
            QCOMPARE(search->widget(1)->property("accountId").toUuid().isNull(), false);
            // The frames of the sidebar layout's own pages.
            window()->setCurrentPage(Page::Activity);
            QVERIFY(!stack()->currentWidget()->findChild<QLabel *>(QStringLiteral("workspaceDescription"))->text().isEmpty());
        } else {
            QVERIFY(!window()->fileBrowser(expected));
            // The cast cuts off the fraction, as the window has to do for the values to match. A
            // minimum height of 700, for example, gives 91.
            QCOMPARE(quickHost()->height(), static_cast<int>(window()->minimumHeight() * 0.13));
        }
        window()->resize(sidebar ? 1280 : 900, 760);
        if (sidebar) {
            window()->setCurrentPage(Page::Files);
            QVERIFY(screenshot(QStringLiteral("mainwindow-files")));
        }
        window()->setCurrentPage(Page::Settings);
        QVERIFY(screenshot(sidebar ? QStringLiteral("mainwindow-sidebar") : QStringLiteral("mainwindow-accountbar")));
    }

    void noAccountsShowSettings()
    {
        // Removed before the start, so the window is built without any account rather than losing
        // its last one.
        removeAccount(_fixture.accountState());
        startApplication();
        QCOMPARE(window()->currentPage(), Page::Settings);
        QVERIFY(!window()->currentAccount());
        QVERIFY(shows(settingsPage()));
        // The getters answer for pages that do not exist.
        QVERIFY(!window()->canCreateFiles());
        QVERIFY(!window()->canAdminister());
        QVERIFY(!window()->isWorkspacesOverview());
        QVERIFY(window()->adminCreationLabel().isEmpty());
        window()->setCurrentPage(Page::Files);
        // Files needs an account, so the request ends on Settings again instead of showing an
        // empty page.
        QCOMPARE(window()->currentPage(), Page::Settings);
    }

    void setCurrentPage()
    {
        startApplication();
        auto *browser = window()->fileBrowser(first());
        QVERIFY(browser);
        SignalLog log(window());

        // The expected log reads in pairs: "workspace, page" from the browser's section change,
        // "workspace, account" and "workspace, page" from the window with the header's answer
        // ahead of each, and last the window's own "workspace".
        window()->setCurrentPage(Page::Workspaces);
        QCOMPARE(browser->section(), PavoroFileBrowser::Section::Workspaces);
        QVERIFY(window()->isWorkspacesOverview());
        // The shown browser's own section change comes first, then the window's three; the header,
        // connected before the log, answers each page and account change with a workspace change first.
        // The browser announces what may be created on every update of its actions, so a run of
        // workspace changes counts as one.
        QCOMPARE(withoutRepeats(log.names), (QStringList{"workspace", "page", "workspace", "account", "workspace", "page", "workspace"}));
        // Inside a workspace, Workspaces again goes back to the overview and says nothing.
        browser->openWorkspace();
        QVERIFY(!window()->isWorkspacesOverview());
        log.names.clear();
        window()->setCurrentPage(Page::Workspaces);
        QVERIFY(window()->isWorkspacesOverview());
        // Only the browser's creation changes speak: the window itself emits nothing.
        QCOMPARE(withoutRepeats(log.names), QStringList{QStringLiteral("workspace")});

        // Activity forgets the current account, Files finds the one chosen before.
        window()->setCurrentPage(Page::Activity);
        // The current account is null here, but the window still remembers the selection; the next
        // two steps depend on the difference.
        QVERIFY(!window()->currentAccount());
        window()->setCurrentPage(Page::Files);
        QCOMPARE(window()->currentAccount(), first());
        // Files also leads the browser back from Workspaces to the personal section; it does not
        // merely bring the browser to the front as it was.
        QCOMPARE(browser->section(), PavoroFileBrowser::Section::Personal);
        QVERIFY(shows(browser));

        // The administration page of an account without administration API leads to Settings.
        QVERIFY(!window()->canAdminister());
        window()->setCurrentPage(Page::Administration);
        QCOMPARE(window()->currentPage(), Page::Settings);
        QVERIFY(!window()->currentAccount());

        // Settings has no current account either, so this page too has to find the remembered one.
        window()->setCurrentPage(Page::Account);
        QVERIFY(shows(window()->accountView(first())));

        // A section change of the shown browser follows; without the account changing.
        window()->setCurrentPage(Page::Files);
        log.names.clear();
        browser->showTrash();
        QCOMPARE(window()->currentPage(), Page::Trash);
        // The header's workspace change comes before the log hears of the page.
        QCOMPARE(withoutRepeats(log.names).mid(0, 3), (QStringList{"workspace", "page", "workspace"}));
        // Only the first three names are fixed above, as the browser may announce more workspace
        // changes after them. The account must not appear anywhere in the log.
        QVERIFY(!log.names.contains(QStringLiteral("account")));
        // A hidden browser's changes change nothing.
        window()->setCurrentPage(Page::Activity);
        log.names.clear();
        browser->showShares();
        QCOMPARE(window()->currentPage(), Page::Activity);
        QVERIFY(!log.names.contains(QStringLiteral("page")));
    }

    void sharesWithoutBrowserShowAccount()
    {
        OtherBranding other;
        ScopedTheme scoped(&other);
        startApplication();
        SignalLog log(window());
        // Shares belongs to the file browser, which this layout lacks, so the window falls back to
        // the account's own page.
        window()->setCurrentPage(Page::Shares);
        QCOMPARE(window()->currentPage(), Page::Account);
        QCOMPARE(window()->currentAccount(), first());
        QVERIFY(shows(window()->accountView(first())));
        // Compared without folding repeats: no browser or header adds workspace changes here, so
        // the window's own order shows directly, with account before page before workspace.
        QCOMPARE(log.names, (QStringList{"account", "page", "workspace"}));
        // setCurrentAccount says nothing of the workspace, and nothing at all for the shown account.
        log.names.clear();
        window()->setCurrentAccount(first());
        QVERIFY(log.names.isEmpty());
        window()->setCurrentPage(Page::Activity);
        log.names.clear();
        window()->setCurrentAccount(first());
        // Coming from Activity the current account was null, so choosing the same account counts
        // as a change of both account and page.
        QCOMPARE(log.names, (QStringList{"account", "page"}));
        // A null account is ignored: the page and the current account stay as they are.
        window()->setCurrentAccount(nullptr);
        QCOMPARE(window()->currentAccount(), first());
    }

    void administration()
    {
        startApplication();
        // The entry stays hidden until the current account may administer, which the fixture's
        // account may not.
        QVERIFY(!navigationOffers(QStringLiteral("Administration")));
        auto *second = addAccount()->account();
        QCOMPARE(window()->currentAccount(), second);
        // Availability arrives later than the account itself, so this needs a running event loop,
        // unlike the checks around it.
        QVERIFY(QTest::qWaitFor([this] { return window()->canAdminister(); }, waitMsSettingsDialog));
        QVERIFY(navigationOffers(QStringLiteral("Administration")));
        window()->setCurrentPage(Page::Administration);
        QCOMPARE(window()->currentPage(), Page::Administration);
        QCOMPARE(window()->currentAccount(), second);
        QVERIFY(!window()->adminCreationLabel().isEmpty());
        QVERIFY(shows(window()->adminWidget(second)));
        QVERIFY(screenshot(QStringLiteral("mainwindow-administration")));

        // Another account's page turning unavailable changes nothing.
        SignalLog log(window());
        // An administration widget exists for this account too, although it has no administration
        // to offer.
        auto *firstAdmin = window()->adminWidget(first());
        // Emitted by hand to imitate the change. The window has to compare the sender's account
        // with the current one before it leaves the page.
        Q_EMIT firstAdmin->availabilityChanged();
        QVERIFY(log.names.isEmpty());

        // Clearing the API withdraws the availability at once. The window then leaves the page for
        // Files but keeps the account, as the account itself is still there.
        window()->adminWidget(second)->api()->clear();
        QCOMPARE(window()->currentPage(), Page::Files);
        QCOMPARE(window()->currentAccount(), second);
        QVERIFY(!window()->canAdminister());
        QVERIFY(!navigationOffers(QStringLiteral("Administration")));
    }

    void accountsComeAndGo()
    {
        startApplication();
        // Copied now, because the account must not be touched after its removal below.
        const auto firstUuid = first()->uuid();
        auto *state = addAccount();
        auto *second = state->account();
        QCOMPARE(window()->currentAccount(), second);
        QCOMPARE(window()->currentPage(), Page::Files);

        // A non-current account goes: page and account stay.
        removeAccount(_fixture.accountState());
        QCOMPARE(window()->currentAccount(), second);
        QCOMPARE(window()->currentPage(), Page::Files);
        // Three pages before the removal: the placeholder and two accounts. One account page has
        // to go with its account.
        QCOMPARE(window()->findChild<QStackedWidget *>(QStringLiteral("pavoroHeaderSearch"))->count(), 2);
        QVERIFY(window()->findChild<QStackedWidget *>(QStringLiteral("pavoroHeaderSearch"))->widget(1)->property("accountId").toUuid() != firstUuid);

        // The only one goes: Settings, and its recent files with it.
        ConfigFile::settingsWithGroup(QStringLiteral("PavoroFileBrowserRecent/") + second->uuid().toString(QUuid::WithoutBraces))
            ->setValue(QStringLiteral("files"), QStringList{QStringLiteral("/a.txt")});
        // A neighbouring group that has to survive: the removal may clear only the group named by
        // the account's own uuid, not the whole list.
        ConfigFile::settingsWithGroup(QStringLiteral("PavoroFileBrowserRecent/other"))->setValue(QStringLiteral("files"), 1);
        removeAccount(state);
        QCOMPARE(window()->currentPage(), Page::Settings);
        QVERIFY(!window()->currentAccount());
        const auto settings = ConfigFile::settingsWithGroup(QStringLiteral("PavoroFileBrowserRecent"));
        QCOMPARE(settings->childGroups(), QStringList{QStringLiteral("other")});
    }

    void removingTheCurrentOfTwo()
    {
        startApplication();
        auto *second = addAccount();
        removeAccount(second);
        // While an account page is shown, losing its account moves the window to the remaining
        // one, and the page stays Files.
        QCOMPARE(window()->currentAccount(), first());
        QCOMPARE(window()->currentPage(), Page::Files);
        QVERIFY(shows(window()->fileBrowser(first())));
    }

    void removingTheSelectedOnActivity()
    {
        startApplication();
        auto *second = addAccount();
        // Activity has no current account, so the second account is now merely the remembered
        // selection.
        window()->setCurrentPage(Page::Activity);
        removeAccount(second);
        QCOMPARE(window()->currentPage(), Page::Activity);
        window()->setCurrentPage(Page::Files);
        // The removal cleared the remembered selection and chose no other, so Files finds no
        // account and ends on Settings although one remains. Contrast removingTheCurrentOfTwo(),
        // where the window moves on by itself.
        QCOMPARE(window()->currentPage(), Page::Settings);
        // Choosing an account explicitly gives Files something to show again.
        window()->setCurrentAccount(first());
        window()->setCurrentPage(Page::Files);
        QCOMPARE(window()->currentPage(), Page::Files);
    }

    void modalityQueue()
    {
        startApplication();
        auto *a = first();
        auto *b = addAccount()->account();
        window()->setCurrentPage(Page::Settings);

        window()->requestModality(a);
        window()->requestModality(b);
        // The first request is shown at once and the second waits behind it. Navigation stays off
        // until the queue is empty, so the user cannot leave the account that asks.
        QCOMPARE(window()->currentAccount(), a);
        QVERIFY(!quickHost()->isEnabled());
        window()->ceaseModality(a);
        QCOMPARE(window()->currentAccount(), b);
        QVERIFY(!quickHost()->isEnabled());
        window()->ceaseModality(b);
        QVERIFY(quickHost()->isEnabled());

        // The same account twice needs two ends.
        window()->requestModality(a);
        // The queue now holds the account twice. The first end leaves one entry, the end for the
        // other account matches nothing, and the last end empties the queue and turns navigation
        // on.
        window()->requestModality(a);
        window()->ceaseModality(a);
        QVERIFY(!quickHost()->isEnabled());
        window()->ceaseModality(b);
        QVERIFY(!quickHost()->isEnabled());
        window()->ceaseModality(a);
        QVERIFY(quickHost()->isEnabled());
    }

    void removedAccountEndsItsModality()
    {
        startApplication();
        addAccount();
        addAccount();
        // The removed account's requests stand first; the oldest remaining one is not the
        // account that comes first among the others.
        const auto states = AccountManager::instance()->accounts();
        // Index 2 waits and index 1 does not, so a window that merely moved to the first remaining
        // account would show the wrong one.
        AccountState *removed = states.at(0);
        Account *waiting = states.at(2)->account();
        Account *other = states.at(1)->account();
        window()->requestModality(removed->account());
        window()->requestModality(waiting);
        // The guarded pointer tells when the page is destroyed, which happens some time after the
        // removal.
        QPointer<AccountModalWidget> page = new AccountModalWidget(QStringLiteral("Sign in"), new QLabel(QStringLiteral("prompt")));
        window()->accountView(removed->account())->onRequestAccountModalWidget(page);
        QCOMPARE(window()->currentAccount(), removed->account());

        removeAccount(removed);
        QCOMPARE(window()->currentAccount(), waiting);
        QVERIFY(!quickHost()->isEnabled());
        // The view and its modal page go down later and end nothing more.
        QTRY_VERIFY(!page);
        // Checked again after the page is gone: an end sent during its destruction must not take
        // the waiting account out of the queue.
        QCOMPARE(window()->currentAccount(), waiting);
        QVERIFY(!quickHost()->isEnabled());
        window()->ceaseModality(waiting);
        QVERIFY(quickHost()->isEnabled());

        // The only pending account going leaves navigation on.
        window()->requestModality(other);
        // Looked up by uuid, as only the account was kept and the removal takes the state.
        removeAccount(AccountManager::instance()->accountState(other->uuid()));
        QVERIFY(quickHost()->isEnabled());
        // Two of three accounts are gone by now, so this is the only one the window can return to.
        QCOMPARE(window()->currentAccount(), waiting);
    }

    void modalWidgetAndTitle()
    {
        startApplication();
        const QString appName = Theme::instance()->appNameGUI();
        QPointer<QWidget> about = new QLabel(QStringLiteral("about"));
        about->setWindowTitle(QStringLiteral("About"));
        // The page goes on top of the dialog stack, and the window title takes up the title of the
        // widget shown.
        window()->addModalWidget(about);
        QCOMPARE(dialogStack()->currentWidget(), about.data());
        QCOMPARE(window()->windowTitle(), appName + QStringLiteral(" - About"));
        auto *untitled = new QLabel(QStringLiteral("plain"));
        window()->addModalWidget(untitled);
        // A widget without a title leaves the bare application name, with no dangling separator.
        QCOMPARE(window()->windowTitle(), appName);
        // A widget already in the stack is not brought to front.
        window()->addModalWidget(about);
        QCOMPARE(dialogStack()->currentWidget(), untitled);
        // The normal content at index 0 and the two widgets; adding one of them again created no
        // second entry.
        QCOMPARE(dialogStack()->count(), 3);
        // Deleting a widget takes it out of the stack, which falls back to the one below. The
        // title has to follow although nobody asked the window to close anything.
        delete untitled;
        QCOMPARE(dialogStack()->currentWidget(), about.data());
        QCOMPARE(window()->windowTitle(), appName + QStringLiteral(" - About"));
        delete about;
        QCOMPARE(dialogStack()->currentIndex(), 0);
        QCOMPARE(window()->windowTitle(), appName);
    }

    void geometry()
    {
        startApplication();
        auto *screen = window()->screen();
        const QSize available = screen->availableSize();
        // The registration's screen: the platform's default, or the one it asked for.
        QCOMPARE(screen->size(), qEnvironmentVariableIsSet("VX_TEST_SCREEN") ? QSize(1920, 1080) : QSize(800, 800));
        // Caps a wanted size at 90 percent of the available screen, rounded. If all of an 800x800
        // screen is available, the cap is 720x720, so 960x700 becomes 720x700 and 1280x820 becomes
        // 720x720. At 1920x1080 the cap is 1728x972 and both sizes stay as they are.
        const auto bound = [&](int w, int h) {
            return QSize(std::min(w, static_cast<int>(std::lround(available.width() * 0.9))), std::min(h, static_cast<int>(std::lround(available.height() * 0.9))));
        };
        QCOMPARE(window()->minimumSize(), bound(960, 700));
        QCOMPARE(window()->size(), bound(1280, 820));

        // Ctrl+W hides the window and keeps where it was; the next window comes back there.
        window()->show();
        window()->activateWindow();
        // The shortcut reaches only an active window, so the key press has to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(window()));
        // Not below the minimum and different from the default on either screen: 720x710 against
        // 720x720 on the small one, 1000x710 against 1280x820 on the large one. A second window
        // that ignored the stored geometry would be noticed.
        window()->setGeometry(QRect(QPoint(40, 30), bound(1000, 710)));
        // Read back rather than reusing the requested rectangle, as the platform may have adjusted
        // it.
        const QRect kept = window()->geometry();
        QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!window()->isVisible());
        QVERIFY(ConfigFile::settingsWithGroup(QStringLiteral("Settings"))->contains(QStringLiteral("geometry")));
        // Built beside the first window, from the stored settings alone. It lives on the stack and
        // so is gone before cleanup() ends the application it refers to.
        SettingsDialog second(_application->gui());
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QCOMPARE(second.size(), kept.size());
    }

    void quitQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("exitCode");
        // 0: the application quit; 5: it still ran half a second after the answer.
        QTest::newRow("No") << QStringLiteral("No") << 5;
        QTest::newRow("Yes") << QStringLiteral("Yes") << 0;
    }
    void quitQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(int, exitCode);
        // Runs in a process of its own, because answering Yes quits the whole application and
        // would end the test run with it.
        const auto outcome = ChildProcess::run(QStringLiteral("quitQuestion"), {answer});
        QVERIFY(outcome.started);
        QVERIFY2(!outcome.crashed, outcome.standardError.constData());
        // Other codes tell what went wrong in the child: 3 for running out of time, 4 for a
        // fixture that did not start, 6 for a question with unexpected wording.
        QCOMPARE(outcome.exitCode, exitCode);
    }

    void avatars()
    {
        startApplication();
        // The engine returns the base class, which has no requestPixmap(). A null pointer stays
        // null through the cast, so the check below still works.
        auto *provider = static_cast<QQuickImageProvider *>(quickHost()->engine()->imageProvider(QStringLiteral("avatar")));
        QVERIFY(provider);
        // With this flag the images are loaded away from the GUI thread, which is why the end of
        // this test calls the provider from a second thread.
        QVERIFY(provider->flags().testFlag(QQuickImageProvider::ForceAsynchronousImageLoading));
        const auto idOf = [](const QUuid &uuid, bool enabled) {
            // Builds the id from the same URL the QML side uses. The path begins with a slash that
            // the engine does not pass on to a provider, hence mid(1).
            return Resources::QMLResources::resourcePath2(QStringLiteral("avatar"), uuid.toString(), enabled).path().mid(1);
        };
        QSize size;
        // Three kinds of miss have to give a null pixmap: an unknown account, an id that cannot be
        // read, and a known account without an avatar.
        QVERIFY(provider->requestPixmap(idOf(QUuid::createUuid(), true), &size, QSize(32, 32)).isNull());
        QVERIFY(provider->requestPixmap(QStringLiteral("%%not an id"), &size, QSize(32, 32)).isNull());
        QVERIFY(provider->requestPixmap(idOf(first()->uuid(), true), &size, QSize(32, 32)).isNull());

        first()->setAvatar(redIcon());
        const QPixmap enabled = provider->requestPixmap(idOf(first()->uuid(), true), &size, QSize(24, 24));
        QCOMPARE(enabled.size(), QSize(24, 24));
        QCOMPARE(size, QSize(24, 24));
        // The centre of the 24x24 image, away from edges that scaling or a mask might change.
        QCOMPARE(enabled.toImage().pixelColor(12, 12), QColor(Qt::red));
        const QPixmap disabled = provider->requestPixmap(idOf(first()->uuid(), false), &size, QSize(24, 24));
        // The disabled variant only has to look different; its exact colour is left to the style.
        QVERIFY(disabled.toImage().pixelColor(12, 12) != QColor(Qt::red));

        // Requests from the image-loading thread while accounts come and go.
        std::atomic<bool> stop = false;
        // Computed here, so the worker uses nothing but the provider, the finished id and the stop
        // flag.
        const QString firstId = idOf(first()->uuid(), true);
        // Captures locals by reference, so the function must not return before the worker has
        // finished. That is why no check that could return early stands between here and
        // waitForFinished().
        QFuture<int> worker = QtConcurrent::run([&] {
            int served = 0;
            while (!stop) {
                QSize used;
                // A null pixmap is a valid answer while the account has no avatar, so only the
                // served images are counted.
                served += provider->requestPixmap(firstId, &used, QSize(16, 16)).isNull() ? 0 : 1;
            }
            return served;
        });
        for (int i = 0; i < 5; ++i) {
            auto *state = addAccount();
            state->account()->setAvatar(redIcon());
            // Even rounds take the avatar away and odd ones set it again, so the worker meets both
            // states and the change between them.
            first()->setAvatar(i % 2 ? redIcon() : QIcon());
            removeAccount(state);
            // Runs the event loop, so that what a removal leaves for later is done while the
            // worker is still asking.
            QTest::qWait(5);
        }
        stop = true;
        // Has to come before the result is read and before the captured locals go out of scope.
        worker.waitForFinished();
        QVERIFY(worker.result() > 0);
    }
};

/** Asks the quit question as QML does and answers it with the button named by the last argument. */
VX_CHILD_SCENARIO(quitQuestion)
{
    QApplication app(argc, argv);
    // Read after QApplication was built, which removes the arguments it handles itself and adjusts
    // argc, so the last one is still the answer.
    const bool yes = QString::fromLocal8Bit(argv[argc - 1]) == QLatin1String("Yes");
    FolderManFixture fixture;
    if (!fixture.start()) {
        return 4;
    }
    auto application = Application::createInstance(nullptr, QString(), false);
    auto *window = application->gui()->settingsDialog();
    QString title;
    QString text;
    ModalAnswer answer([&](QWidget *modal) {
        // Any other modal widget is left alone; only a message box is taken for the question.
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            return;
        }
        // Kept for the check after the event loop, when the box no longer exists.
        title = box->windowTitle();
        text = box->text();
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        // Started after the click. With Yes the application quits first and exec() returns 0; with
        // No it keeps running until this timer ends it with 5.
        QTimer::singleShot(500, qApp, [] { QCoreApplication::exit(5); });
    });
    // Emits the engine's signal that Qt.quit() in QML raises. The zero timer delays it until
    // exec() runs, so that quitting has an event loop to end.
    QTimer::singleShot(0, window, [window] { Q_EMIT window->findChild<QQuickWidget *>(QStringLiteral("quickWidget"))->engine()->quit(); });
    // Ends the loop after 20 s if nothing else does, so the child cannot hang.
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
    int result = app.exec();
    // Wrong wording overrides any other result. If no question came, both strings are still empty
    // and the code is 6 as well.
    if (title != QStringLiteral("Quit Pavoro") || text != QStringLiteral("Are you sure you want to quit Pavoro?")) {
        result = 6;
    }
    // The same order as in cleanup(): the application first, then the fixture it uses, both while
    // QApplication still exists.
    application.reset();
    fixture.stop();
    return result;
}

VX_TEST_MAIN(TestSettingsDialog)
#include "testsettingsdialog.moc"
