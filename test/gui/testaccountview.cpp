// The account page inside the main window: its status line and menu, the
// folder shortcut, the modal pages and the account's removal; a real main
// window of a real application with a loopback account and real folders.

#include "foldermanfixture.h"

#include "common/syncjournaldb.h"
#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/networkinformation.h"
#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderdefinition.h"
#include "gui/folders/folderman.h"
#include "gui/FoldersGui/accountfolderscontroller.h"
#include "gui/FoldersGui/selectivesyncwidget.h"
#include "gui/folderwizard/folderwizard.h"
#include "gui/folderwizard/folderwizardselectivesync.h"
#include "gui/mainwindow/accountview.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/spaces/spacesbrowser.h"
#include "gui/widgets/accountmodalwidget.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/spacesmanager.h"

#include "support/fakenetworkbackend.h"
#include "support/logcapture.h"
#include "support/modalanswer.h"
#include "support/screenshot.h"
#include "support/testmain.h"
#include "support/urlrecorder.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

using namespace VXS;
using namespace VXS::Test;

// Drives the account page of a real main window and checks what a user would see and what stays in
// the settings and journals. init() brings up the fixture, then a scripted network, then the
// application; cleanup() takes them down in the opposite order, because the window uses the
// account and the network. The page and its widgets are looked up afresh by small accessors, since
// they belong to the application of the current case. Cases that open a page inside the window
// check with verifyModal() and verifyNotModal() that navigation goes off and comes back. The
// declaration makes the state enum usable as a column of test data.
Q_DECLARE_METATYPE(VXS::AccountState::State)

namespace {
/** Exposes the protected parts of the page that the main window's pages use. */
class TestableAccountView : public AccountView
{
public:
    using AccountView::AccountView;
    using AccountView::accountSettingUpChanged;
    using AccountView::addModalLegacyDialog;
};

// Searches all levels below the parent, so the name has to be unique there for the result to be
// definite. Many callers use the result at once without a null check; the warning then names the
// widget that was missing.
template <typename T>
T *child(QWidget *parent, const QString &name)
{
    auto *widget = parent->findChild<T *>(name);
    if (!widget) {
        qWarning() << "no child" << name;
    }
    return widget;
}

// Puts order, wording and enabled state into one list, so that a single comparison covers all
// three: a disabled "Reconnect" reads "Reconnect (off)".
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (auto *action : menu->actions()) {
        texts.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    }
    return texts;
}
}

class TestAccountView : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;
    // Owns the window and with it the page under test, so pointers from the accessors below are
    // good only between init() and cleanup().
    std::unique_ptr<Application> _application;
    // NetworkInformation is given only the raw pointer, so this object has to live until another
    // backend, or none, is followed.
    std::unique_ptr<FakeNetworkBackend> _network;

    SettingsDialog *window() const { return _application->gui()->settingsDialog(); }
    // Looks the page up by the fixture's account each time. A case that removes the account must
    // take a guarded pointer beforehand instead of calling this afterwards.
    AccountView *view() const { return window()->accountView(_fixture.account()); }
    QWidget *header() const { return child<QWidget>(view(), QStringLiteral("workspaceHeader")); }
    QPushButton *manageButton() const { return child<QPushButton>(view(), QStringLiteral("manageAccountButton")); }
    QWidget *quickHost() const { return child<QWidget>(window(), QStringLiteral("quickWidget")); }

    // Registers a folder without the wizard. The display name is the upper-cased name, so
    // addFolder("a") shows up as "A" in menus, and the journal name carries it too, giving
    // ".sync_a.db".
    Folder *addFolder(const QString &name)
    {
        FolderDefinition definition(_fixture.account()->davUrl(), name, name.toUpper());
        definition.setLocalPath(_fixture.path(name, true));
        definition.setJournalPath(QStringLiteral(".sync_%1.db").arg(name));
        auto *folder = _fixture.folderMan()->addFolder(_fixture.accountState(), definition);
        // The manager announces its list once it has loaded the folders; a single addition sends nothing.
        const auto uuid = _fixture.account()->uuid();
        Q_EMIT _fixture.folderMan()->folderListChanged(uuid, _fixture.folderMan()->foldersForAccount(uuid));
        return folder;
    }

    /** Navigation is back: the folder list shown with its header, the menu and the QML host on. */
    void verifyNotModal()
    {
        // isHidden() tells only of the widget's own hiding, not of its parents', so the check also
        // holds while the window is not on screen.
        QVERIFY(!header()->isHidden());
        QVERIFY(manageButton()->isEnabled());
        QVERIFY(quickHost()->isEnabled());
    }

    // The counterpart of verifyNotModal(): all three parts have to go off together. A failed check
    // returns from this helper only; the calling case is marked as failed but runs on.
    void verifyModal()
    {
        QVERIFY(header()->isHidden());
        QVERIFY(!manageButton()->isEnabled());
        QVERIFY(!quickHost()->isEnabled());
    }

    /** The connected account serves space "a" with the folders "keep" (one file) and "skip". */
    bool serveSpaceWithTwoFolders()
    {
        // With this off, a metered connection cannot hold back the sync in the cases that use this
        // space.
        ConfigFile().setPauseSyncWhenMetered(false);
        // Failures are handed back as false, because QVERIFY returns without a value and cannot
        // stand in a function with a result. Callers wrap the whole call in QVERIFY.
        if (!_fixture.connectAccount()) {
            return false;
        }
        // The files are written before the space is announced, so that a listing finds both
        // folders. The paths alone define them: "keep/kept.txt" makes the top folder "keep".
        if (!_fixture.writeServerFiles(QStringLiteral("a"), {QStringLiteral("keep/kept.txt"), QStringLiteral("skip/data.bin")})) {
            return false;
        }
        const GraphDrive alpha = _fixture.drive(QStringLiteral("a"), QStringLiteral("Alpha"));
        return _fixture.serveDrives({alpha});
    }

    // A fixed size keeps the screenshots alike from run to run, and waiting for exposure ensures
    // that the window is really up before a case works on it.
    void showWindow()
    {
        window()->resize(900, 700);
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

    /** Unchecks the top folder of that name in a listed tree. */
    static void deselect(QTreeWidget *tree, const QString &name)
    {
        // Needs a tree that treeListed() has already accepted, since without a root item there is
        // nothing to take children from. A name that matches no child changes nothing, and the
        // case then fails later at its blacklist comparison.
        auto *root = tree->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) {
            if (root->child(i)->text(0) == name) {
                root->child(i)->setCheckState(0, Qt::Unchecked);
            }
        }
    }

    // The listing comes from the server some time after the page opens, hence the wait of up to 30
    // seconds. The root is counted before its children are asked for, so an empty tree is simply
    // not ready yet.
    static bool treeListed(QTreeWidget *tree, int folders)
    {
        return QTest::qWaitFor([&] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() == folders; }, 30000);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_fixture.start());
        // Folders added by a case must not start runs of their own. folderWizardPage() turns this
        // on again for itself.
        _fixture.folderMan()->setSyncEnabled(false);
        _network = std::make_unique<FakeNetworkBackend>();
        // Followed before the application exists, so that the window is built on the scripted
        // network and not on the state of the machine running the test.
        NetworkInformation::instance()->followBackend(_network.get());
        _application = Application::createInstance(nullptr, QString(), false);
        // The window has to have made a page for the fixture's account by now; every case but the
        // one without an account relies on it.
        QVERIFY(view());
        // The window opens on the account's files; these cases work on its account page.
        window()->setCurrentPage(SettingsDialog::SettingsPage::Account);
    }
    void cleanup()
    {
        // The application goes first, while the account, the folder manager and the network it
        // uses are still there.
        _application.reset();
        // This flag sits in a singleton and would otherwise carry over from the captive portal row
        // into the next one.
        NetworkInformation::instance()->setForcedCaptivePortal(false);
        // Has to come before the backend is deleted, or the singleton would be left with a
        // dangling pointer.
        NetworkInformation::instance()->followBackend(nullptr);
        _network.reset();
        _fixture.stop();
    }

    // Pins the object names, accessible names and starting state that the other cases, and whoever
    // finds widgets by name, depend on.
    void form()
    {
        auto *view = this->view();
        QCOMPARE(view->objectName(), QStringLiteral("VXS__AccountView"));
        QCOMPARE(window()->objectName(), QStringLiteral("Settings"));
        QVERIFY(child<QStackedWidget>(window(), QStringLiteral("dialogStack")));
        QCOMPARE(child<QStackedWidget>(window(), QStringLiteral("stack"))->currentWidget(), view);
        QCOMPARE(child<QLabel>(view, QStringLiteral("workspaceTitle"))->text(), QStringLiteral("Sync"));
        auto *stack = child<QStackedWidget>(view, QStringLiteral("stackedWidget"));
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("accountFoldersView"));
        QCOMPARE(stack->currentWidget()->accessibleName(), QStringLiteral("Sync connections"));
        // The shortcut to the web is already on although this case never calls connectAccount().
        QVERIFY(child<QPushButton>(view, QStringLiteral("viewOnlineButton"))->isEnabled());
        QCOMPARE(manageButton()->menu()->accessibleName(), QStringLiteral("Account options menu"));

        // While the account is set up the loading page replaces the list, and the header goes.
        auto *testable = static_cast<TestableAccountView *>(view);
        testable->accountSettingUpChanged(true);
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("loadingPage"));
        QVERIFY(header()->isHidden());
        // The end of the setup has to bring back everything the loading page took away, so the
        // full check for normal navigation applies.
        testable->accountSettingUpChanged(false);
        verifyNotModal();
    }

    // Each row sets the state, the network and the pause setting, and names the one text that
    // wins. The last three rows share the state Connecting and so show the precedence: a captive
    // portal beats a metered network, a metered network beats the state's own text if syncing
    // pauses on it, and otherwise "Connecting…" stays.
    void statusLine_data()
    {
        QTest::addColumn<AccountState::State>("state");
        QTest::addColumn<bool>("captivePortal");
        QTest::addColumn<bool>("metered");
        QTest::addColumn<bool>("pauseWhenMetered");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("icon");
        // In this row and the next ones the pause setting is on while the network is not metered,
        // which shows that the setting alone does not change the text.
        QTest::newRow("signed out") << AccountState::SignedOut << false << false << true << QStringLiteral("Signed out") << true;
        QTest::newRow("disconnected") << AccountState::Disconnected << false << false << true << QStringLiteral("Disconnected") << true;
        // Shares its text with the disconnected state; the user is not told the two apart here.
        QTest::newRow("network error") << AccountState::NetworkError << false << false << true << QStringLiteral("Disconnected") << true;
        QTest::newRow("unavailable") << AccountState::ServiceUnavailable << false << false << true << QStringLiteral("Server is temporarily unavailable")
                                     << true;
        QTest::newRow("maintenance") << AccountState::MaintenanceMode << false << false << true
                                     << QStringLiteral("Server is currently in maintenance mode") << true;
        QTest::newRow("credentials") << AccountState::AskingCredentials << false << false << true << QStringLiteral("Updating credentials\u2026") << true;
        QTest::newRow("captive portal while metered")
            << AccountState::Connecting << true << true << true << QStringLiteral("Captive portal prevents connections to the server.") << true;
        QTest::newRow("metered, pausing") << AccountState::Connecting << false << true << true
                                          << QStringLiteral("Sync is paused due to metered internet connection") << true;
        QTest::newRow("metered, not pausing") << AccountState::Connecting << false << true << false << QStringLiteral("Connecting\u2026") << true;
    }
    void statusLine()
    {
        QFETCH(AccountState::State, state);
        QFETCH(bool, captivePortal);
        QFETCH(bool, metered);
        QFETCH(bool, pauseWhenMetered);
        QFETCH(QString, expected);
        QFETCH(bool, icon);
        // The network and the setting are put in place before the state is handed over, so that
        // the text is worked out with all of them known.
        NetworkInformation::instance()->setForcedCaptivePortal(captivePortal);
        _network->metered = metered;
        // Assigning the field announces nothing by itself, so the change signal is sent by hand.
        Q_EMIT _network->isMeteredChanged(metered);
        ConfigFile().setPauseSyncWhenMetered(pauseWhenMetered);

        // Calls the slot directly, which shows a state on the page without bringing the account
        // into it.
        view()->slotAccountStateChanged(state);
        auto *label = child<QLabel>(view(), QStringLiteral("connectionStatusLabel"));
        QCOMPARE(label->text(), expected);
        // Plain text keeps any markup in a message from being rendered.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!child<QWidget>(view(), QStringLiteral("accountStatus"))->isHidden());
        QCOMPARE(!child<QLabel>(view(), QStringLiteral("warningLabel"))->isHidden(), icon);

        // A value outside the states changes nothing.
        view()->slotAccountStateChanged(static_cast<AccountState::State>(42));
        QCOMPARE(label->text(), expected);
    }

    // Follows one menu object through signing out and in again. The pointer is fetched once, so
    // the page has to change the entries of the same menu rather than install a new one.
    void menuFollowsSignInState()
    {
        QVERIFY(_fixture.connectAccount());
        auto *menu = manageButton()->menu();
        // While connected there is nothing to reconnect, so that entry is listed but off. The
        // order matters too: removeAccount() picks "Remove" by its position.
        QCOMPARE(menuTexts(menu),
            (QStringList{QStringLiteral("Log out"), QStringLiteral("Reconnect (off)"), QStringLiteral("Show in web browser"), QStringLiteral("Remove")}));
        // Only the first line is compared, as the label may carry more lines below it.
        QCOMPARE(child<QLabel>(view(), QStringLiteral("connectionStatusLabel"))->text().section(QLatin1Char('\n'), 0, 0), QStringLiteral("Connected"));

        // The first entry is "Log out" here, as the list above has just shown. The sign-out is
        // checked right after it without waiting, so it has to take effect at once.
        menu->actions().at(0)->trigger();
        QVERIFY(_fixture.accountState()->isSignedOut());
        QCOMPARE(menuTexts(menu).mid(0, 2), (QStringList{QStringLiteral("Log in"), QStringLiteral("Reconnect (off)")}));

        _fixture.accountState()->signIn();
        // Leaving the signed-out state is enough for the first entry to change back; the case does
        // not wait for a full connection.
        QVERIFY(QTest::qWaitFor([this] { return !_fixture.accountState()->isSignedOut(); }, 30000));
        QCOMPARE(menuTexts(menu).at(0), QStringLiteral("Log out"));
    }

    void viewOnline()
    {
        // Takes over both web schemes before the click, so that the address lands in the list and
        // no browser starts.
        UrlRecorder recorder({QStringLiteral("http"), QStringLiteral("https")});
        child<QPushButton>(view(), QStringLiteral("viewOnlineButton"))->click();
        // Comparing the whole list also proves that one click opens exactly one address.
        QCOMPARE(recorder.urls, QList<QUrl>{_fixture.account()->url()});
    }

    // Takes the shortcut through its four situations: no folder, two folders, one left on disk,
    // none left on disk.
    void openFolder()
    {
        auto *button = child<QPushButton>(view(), QStringLiteral("openFolderButton"));
        // Without folders the button is off, and its tool tip tells what to do about it.
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->toolTip(), QStringLiteral("Add a space sync to open files on this computer"));
        auto *first = addFolder(QStringLiteral("a"));
        auto *second = addFolder(QStringLiteral("b"));
        // Goes on through the list that addFolder() announces; without that signal the page would
        // not have heard of the folders.
        QVERIFY(button->isEnabled());
        QCOMPARE(button->toolTip(), QStringLiteral("Open your synced files in the file manager"));

        UrlRecorder recorder({QStringLiteral("file")});
        // Two folders: a menu of both at the button's lower left corner. The menu
        // is read and closed as soon as it is up, so that its loop always ends.
        QString menuName;
        QStringList shown;
        QString secondTip;
        QPoint menuAt;
        // The menu runs its own event loop inside click(), so nothing after the click is reached
        // until the menu closes. The timer is started beforehand and fires within that loop.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // The timer may fire before the popup is up; it then simply tries again 20
            // milliseconds later.
            if (!menu) {
                return;
            }
            // Stopped first, so that opening the folder or closing the menu below cannot bring
            // this function in a second time.
            poll.stop();
            menuName = menu->accessibleName();
            shown = menuTexts(menu);
            menuAt = menu->pos();
            // The entries come in the folder manager's order, which is not the order of addition.
            for (auto *action : menu->actions()) {
                // "B" is the display name of the folder "b", as addFolder() upper-cases it.
                if (action->text() == QStringLiteral("B")) {
                    secondTip = action->toolTip();
                    action->trigger();
                }
            }
            // Triggering an action from code does not close the menu, and an open menu would keep
            // click() from returning.
            menu->close();
        });
        poll.start();
        button->click();
        // Matters if no menu came up: the timer would otherwise go on and might catch a later
        // popup, with the locals it refers to gone.
        poll.stop();
        QCOMPARE(menuName, QStringLiteral("Synced folders"));
        // Sorted because the order of the entries is not fixed, while the comparison below is
        // exact.
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(secondTip, QDir::toNativeSeparators(second->path()));
        QCOMPARE(menuAt, button->mapToGlobal(QPoint(0, button->height())));
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(second->path())});

        // One left on disk: it opens at once.
        QVERIFY(QDir(first->path()).removeRecursively());
        recorder.urls.clear();
        button->click();
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(second->path())});

        // None: nothing opens and the shortcut goes off.
        QVERIFY(QDir(second->path()).removeRecursively());
        recorder.urls.clear();
        button->click();
        QVERIFY(recorder.urls.isEmpty());
        // The button was still on before this click, as nothing announced the lost directories;
        // the click that finds nothing turns it off.
        QVERIFY(!button->isEnabled());
    }

    // Both ways of closing the page have to end in the same restored view.
    void accountModalPage_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("rejected") << false;
    }
    void accountModalPage()
    {
        QFETCH(bool, accept);
        verifyNotModal();
        // The guarded pointer turns null when the page is deleted, which is how the case sees that
        // the view cleaned up after itself.
        QPointer<AccountModalWidget> page = new AccountModalWidget(QStringLiteral("Choose what to sync"), new QLabel(QStringLiteral("tree")));
        view()->onRequestAccountModalWidget(page);
        auto *stack = child<QStackedWidget>(view(), QStringLiteral("stackedWidget"));
        QCOMPARE(stack->currentWidget(), page.data());
        verifyModal();
        QVERIFY(!saveScreenshot(window(), QStringLiteral("accountview-modal-page")).isEmpty());

        accept ? page->accept() : page->reject();
        // Deferred deletions wait for a return to the event loop, which does not happen inside a
        // test function, so they are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page.isNull());
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("accountFoldersView"));
        verifyNotModal();
    }

    // Two dialogs are open at once, so the view has to keep navigation off until the last one is
    // gone rather than switch it back on at the first close.
    void legacyModalPage()
    {
        auto *view = static_cast<TestableAccountView *>(this->view());
        // Navigation comes back only after each request has ceased.
        auto *dialog = new QDialog;
        dialog->setWindowTitle(QStringLiteral("First"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        view->addModalLegacyDialog(dialog, AccountView::Expanding);
        auto *second = new QDialog;
        second->setAttribute(Qt::WA_DeleteOnClose);
        view->addModalLegacyDialog(second, AccountView::Minimum);
        verifyModal();
        // At least two, one box around each dialog; the page may have further group boxes of its
        // own.
        QVERIFY(view->findChildren<QGroupBox *>().size() >= 2);

        second->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The first dialog is still open, so closing the second must not bring navigation back.
        QVERIFY(header()->isHidden());
        QVERIFY(!quickHost()->isEnabled());
        dialog->reject();
        // The dialog goes first, its page container on the next round.
        QTRY_VERIFY(!header()->isHidden());
        verifyNotModal();

        // Without delete-on-close: shown all the same, with both warnings.
        LogCapture log;
        // A plain widget without the attribute is the input the view warns about: closing it would
        // not delete it, and the end of the request would go unnoticed.
        QPointer<QWidget> kept = new QWidget;
        view->addModalLegacyDialog(kept, AccountView::Expanding);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Missing WA_DeleteOnClose! (1)")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Missing WA_DeleteOnClose! (2)")));
        QVERIFY(kept->isVisible());
        // Deleting the widget outright ends the request as well; afterwards only its container is
        // left to be collected.
        delete kept;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        verifyNotModal();
    }

    // The rows bear the captions of the two buttons that end the wizard.
    void folderWizardPage_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Add Sync Connection") << true;
        QTest::newRow("Cancel") << false;
    }
    void folderWizardPage()
    {
        QFETCH(bool, accept);
        QVERIFY(serveSpaceWithTwoFolders());
        // Undoes the switch made in init(), so that the new folder meets a manager with syncing
        // enabled.
        _fixture.folderMan()->setSyncEnabled(true);
        showWindow();

        window()->runFolderWizard(_fixture.account());
        // Found without waiting, so the wizard has to be embedded by the time the call returns.
        // The guarded pointer later shows its deletion.
        QPointer<FolderWizard> wizard = view()->findChild<FolderWizard *>();
        QVERIFY(wizard);
        auto *stack = child<QStackedWidget>(view(), QStringLiteral("stackedWidget"));
        QVERIFY(stack->currentWidget()->isAncestorOf(wizard));
        QCOMPARE(stack->currentWidget()->findChild<QGroupBox *>()->title(), QStringLiteral("Add Folder Sync Connection"));
        QVERIFY(wizard->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(wizard->isVisible());
        verifyModal();

        // The first page needs a chosen space before it lets the wizard go on; "a" is the one
        // served above.
        wizard->findChild<Spaces::SpacesBrowser *>()->setCurrentSpace(_fixture.account()->spacesManager()->space(QStringLiteral("a")));
        wizard->next();
        const QString local = _fixture.path(QStringLiteral("local-a"), true);
        wizard->findChild<QLineEdit *>(QStringLiteral("localFolderLineEdit"))->setText(QDir::toNativeSeparators(local));
        wizard->next();
        // Reaching this page proves that the space and the local folder were both accepted, as
        // next() stays where it is on incomplete input.
        QCOMPARE(wizard->currentId(), int(FolderWizard::Page_SelectiveSync));
        auto *tree = wizard->findChild<SelectiveSyncWidget *>()->folderTree();
        QVERIFY(treeListed(tree, 2));
        auto *selectivePage = qobject_cast<FolderWizardSelectiveSync *>(wizard->page(FolderWizard::Page_SelectiveSync));
        // The checkbox is not offered everywhere, hence the null test. Where it exists it is
        // switched off, so that the case goes on the same way on each platform.
        if (auto *virtualFiles = selectivePage->virtualFilesCheckBox()) {
            virtualFiles->setChecked(false);
        }
        // Done before cancelling too, so that the rejected run proves that a choice already made
        // is dropped.
        deselect(tree, QStringLiteral("skip"));
        if (accept) {
            QVERIFY(!saveScreenshot(window(), QStringLiteral("accountview-folderwizard")).isEmpty());
        }

        // Has to listen before the click, as the folder may be added while the click is still
        // being handled.
        QSignalSpy added(_fixture.folderMan(), &FolderMan::folderAdded);
        wizard->button(accept ? QWizard::FinishButton : QWizard::CancelButton)->click();
        // The wizard deletes itself on closing, and its container goes after it, so both steps are
        // waited for in turn.
        QTRY_VERIFY(wizard.isNull());
        QTRY_VERIFY(!header()->isHidden());
        verifyNotModal();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("accountFoldersView"));

        const auto folders = _fixture.folderMan()->foldersForAccount(_fixture.account()->uuid());
        // Cancelling must leave no trace: no signal, no registered folder and nothing in the local
        // directory.
        if (!accept) {
            QCOMPARE(added.size(), 0);
            QVERIFY(folders.isEmpty());
            QVERIFY(QDir(local).isEmpty());
            return;
        }
        QCOMPARE(added.size(), 1);
        QCOMPARE(folders.size(), 1);
        Folder *folder = folders.first();
        // The temporary directory may be reached through a symbolic link, so the expected path is
        // the resolved one, with the trailing slash that folder paths carry.
        QCOMPARE(folder->path(), QFileInfo(local).canonicalFilePath() + QLatin1Char('/'));
        bool ok = false;
        // The journal keeps excluded folders relative and with a trailing slash, so unchecking
        // "skip" gives "skip/"; "keep" stays checked and does not appear.
        QCOMPARE(folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok), QSet<QString>{QStringLiteral("skip/")});
        // Tells a failed read apart from a list that was read and is empty.
        QVERIFY(ok);
        auto settings = ConfigFile::makeQSettings();
        settings.beginGroup(QStringLiteral("Accounts/%1/Folders").arg(_fixture.account()->groupIndex()));
        // One group for each saved folder, so a single child means that the connection was stored
        // once.
        QCOMPARE(settings.childGroups().size(), 1);
        // What the runs bring down is checked beside the wizard and the folder list actions.
        window()->hide();
    }

    void chooseWhatToSyncPage()
    {
        QVERIFY(serveSpaceWithTwoFolders());
        // Uses the fixture's own function and not the helper of this class, because the folder has
        // to be tied to the served space "a" for its tree to be listed.
        Folder *folder = _fixture.addFolder(QStringLiteral("a"), QStringLiteral("a"));
        QVERIFY(folder);
        const auto uuid = _fixture.account()->uuid();
        // As in the helper above, a single addition is not announced, and the page would not know
        // the folder.
        Q_EMIT _fixture.folderMan()->folderListChanged(uuid, _fixture.folderMan()->foldersForAccount(uuid));
        QVERIFY(QTest::qWaitFor([folder] { return folder->isReady() && folder->canSync(); }, 30000));
        showWindow();

        auto *controller = view()->findChild<AccountFoldersController *>();
        // Stands in for a click on the folder in the list: the controller's actions work on its
        // current folder.
        controller->onCurrentFolderChanged(folder);
        // An action that is off ignores trigger(), so the actions are refreshed for the chosen
        // folder first.
        controller->updateActions();
        view()->findChild<QAction *>(QStringLiteral("selectiveSyncAction"))->trigger();
        auto *stack = child<QStackedWidget>(view(), QStringLiteral("stackedWidget"));
        // Gives null if any other page is on top, so the next check also covers the kind of page.
        QPointer<AccountModalWidget> page = qobject_cast<AccountModalWidget *>(stack->currentWidget());
        QVERIFY(page);
        QCOMPARE(page->findChild<QGroupBox *>()->title(), QStringLiteral("Choose what to sync"));
        verifyModal();
        auto *tree = page->findChild<SelectiveSyncWidget *>()->folderTree();
        QVERIFY(treeListed(tree, 2));
        deselect(tree, QStringLiteral("skip"));
        QVERIFY(!saveScreenshot(window(), QStringLiteral("accountview-choosewhattosync")).isEmpty());

        // The choice has to be in the journal once the click is handled; it is read below without
        // waiting.
        page->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page.isNull());
        verifyNotModal();
        bool ok = false;
        QCOMPARE(folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok), QSet<QString>{QStringLiteral("skip/")});
        window()->hide();
    }

    // Three ways to answer the confirmation. Enter has to leave the account alone just as Escape
    // does, so that a hasty key press removes nothing; only the named button removes it.
    void removeAccount_data()
    {
        QTest::addColumn<ModalAnswer::Answer>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("Enter") << ModalAnswer::pressKey(Qt::Key_Return) << false;
        QTest::newRow("Escape") << ModalAnswer::pressKey(Qt::Key_Escape) << false;
        QTest::newRow("Remove connection")
            << ModalAnswer::Answer([](QWidget *modal) { modal->findChild<QPushButton *>(QStringLiteral("removeAccountButton"))->click(); }) << true;
    }
    void removeAccount()
    {
        QFETCH(ModalAnswer::Answer, answer);
        QFETCH(bool, removed);
        // Written out first, so that the address is in the settings and its disappearance
        // afterwards means something.
        AccountManager::instance()->save();
        // The key is built before the removal, while the account with its group index still
        // exists.
        const QString urlKey = QStringLiteral("Accounts/%1/url").arg(_fixture.account()->groupIndex());
        QVERIFY(ConfigFile::makeQSettings().contains(urlKey));
        QPointer<AccountView> view = this->view();
        const QUuid id = _fixture.account()->uuid();

        // Has to be waiting before the menu entry is triggered, since the confirmation takes over
        // control as soon as it opens.
        ModalAnswer box(answer);
        // Position 3 is "Remove", in the order that menuFollowsSignInState() pins.
        manageButton()->menu()->actions().at(3)->trigger();
        QVERIFY(box.wait());
        QCOMPARE(box.objectName(), QStringLiteral("confirmRemoveAccountDialog"));
        if (removed) {
            // Without accounts the new-account wizard opens once the removal has returned.
            ModalAnswer wizard(ModalAnswer::dismiss());
            QVERIFY(wizard.wait());
            QCOMPARE(wizard.className(), QStringLiteral("VXS::NewAccountWizard"));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Deleting an object in the first round may queue further deletions, and the second round
        // collects those.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // One flag decides all three outcomes: the page, the stored address and the list of
        // accounts either all go or all stay.
        QCOMPARE(view.isNull(), removed);
        QCOMPARE(ConfigFile::makeQSettings().contains(urlKey), !removed);
        QCOMPARE(AccountManager::instance()->accounts().size(), removed ? 0 : 1);
        Q_UNUSED(id);
    }

    // The page can exist without an account. It then stays on the loading page with its buttons
    // off, and its slots have to cope with the missing account.
    void withoutAccountTheViewIsInert()
    {
        TestableAccountView view(nullptr);
        QCOMPARE(child<QStackedWidget>(&view, QStringLiteral("stackedWidget"))->currentWidget()->objectName(), QStringLiteral("loadingPage"));
        QVERIFY(!child<QPushButton>(&view, QStringLiteral("openFolderButton"))->isEnabled());
        QVERIFY(!child<QPushButton>(&view, QStringLiteral("viewOnlineButton"))->isEnabled());
        QVERIFY(!child<QPushButton>(&view, QStringLiteral("manageAccountButton"))->menu());
        QCOMPARE(child<QLabel>(&view, QStringLiteral("connectionStatusLabel"))->text(), QStringLiteral("Connection Status"));
        // A page handed to it is neither shown nor deleted.
        QPointer<AccountModalWidget> page = new AccountModalWidget(QString(), new QLabel);
        // The view does not take over the page in this case, so it stays without a parent and the
        // caller has to delete it.
        view.addModalAccountWidget(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page);
        QVERIFY(!page->parent());
        delete page;
        // Nothing is compared after these calls; they only have to return without an account to
        // work on.
        view.slotAddFolder();
        view.slotOpenLocalFolder();
    }

    // Takes a picture of the list with two folders. Its content is not compared; the check only
    // asks that an image was written.
    void screenshotWithFolders()
    {
        QVERIFY(_fixture.connectAccount());
        addFolder(QStringLiteral("documents"));
        addFolder(QStringLiteral("photos"));
        window()->resize(800, 560);
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QVERIFY(!saveScreenshot(window(), QStringLiteral("accountview-folders")).isEmpty());
        window()->hide();
    }
};

VX_TEST_MAIN(TestAccountView)
#include "testaccountview.moc"
