// One sweep over the windows a person meets, in the light and the dark look and
// after a switch each way: the main window's pages, the header's account and
// notification popups, the About box with its versions, the log window, the
// tray menu, the share dialog with its link password editor, the new-account
// wizard's first and advanced pages, the Sign in required page, the remove-account question,
// the network settings, the ignore-list editor, and the file browser's name and delete dialogs. Every
// shown text,
// icon and arrow stands out from what lies under it, a disabled control looks
// disabled, no strip of another colour runs along a window's bottom, and
// nothing is cut at a window's smallest size. A real client with a loopback
// account over TLS.

#include "foldermanfixture.h"
#include "mainwindowlook.h"

#include "gui/accounts/accountstate.h"
#include "gui/accounts/newaccountmodel.h"
#include "gui/admin/pavoroadminwidget.h"
#include "gui/app/application.h"
#include "gui/app/logbrowser.h"
#include "gui/app/tessaryngui.h"
#include "gui/app/tlserrordialog.h"
#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/deleteconfirmdialog.h"
#include "gui/filebrowser/pavoroemojidialog.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/pavoroinputdialog.h"
#include "gui/filebrowser/pavoromovedialog.h"
#include "gui/filebrowser/pavorosharedialog.h"
#include "gui/folders/folderman.h"
#include "gui/folderwizard/folderwizard.h"
#include "gui/mainwindow/confirmremoveaccountdialog.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/newaccountwizard/newaccountwizard.h"
#include "gui/newaccountwizard/newaccountwizardcontroller.h"
#include "gui/settings/aboutdialog.h"
#include "gui/settings/ignorelisteditor.h"
#include "gui/settings/networksettings.h"
#include "gui/signin/requestauthenticationwidget.h"
#include "gui/spaces/spacesbrowser.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/spacesmanager.h"

#include "server/testserver.h"
#include "support/readability.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QTimer>
#include <QtGui/QEnterEvent>
#include <QtNetwork/QSslSocket>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWizardPage>

using namespace VXS;
using namespace VXS::Test;
using Page = SettingsDialog::SettingsPage;

namespace {
// The name goes into the label of each check, so that a fault tells which page it was found on.
// Page::Administration is left out here: showAdministration opens it, once the account is known to
// be allowed to.
const QList<std::pair<Page, const char *>> sweptPages{{Page::Files, "Files"}, {Page::Workspaces, "Workspaces"}, {Page::Shares, "Shares"},
    {Page::Favorites, "Favorites"}, {Page::Trash, "Trash"}, {Page::Activity, "Activity"}, {Page::Settings, "Settings"}, {Page::Account, "Account"}};
}

// Each data row of a test runs on its own: init starts the fixture, the test calls startInLook to
// create the client, and the sweep helpers then open one window after another and hand it to a
// shared ReadabilitySweep. Faults pile up in that object and are judged at the end of the test, so
// one unreadable window does not hide the next. A QVERIFY that fails inside a helper returns from
// that helper alone; the test is marked as failed and goes on with the next sweep.
class TestReadabilitySweep : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture{true};
    // Empty until startInLook creates it, and emptied again by cleanup before the fixture stops.
    // The helpers that use window() or the gui need it, so they may run only after startInLook has
    // returned a name.
    std::unique_ptr<Application> _application;

    // Goes through _application without a check, so it must not be called before startInLook has
    // created the client.
    SettingsDialog *window() const { return _application->gui()->settingsDialog(); }

    /** Shows each page of the main window once, so that each is built in the look of the moment. */
    bool visitPages()
    {
        for (const auto &[page, name] : sweptPages) {
            window()->setCurrentPage(page);
            // Lets the page's pending show and layout events run before the next page takes its
            // place.
            QCoreApplication::processEvents();
        }
        // The result is always true, which lets startInLook put the call last in its condition:
        // the pages are visited only when the window has become active.
        return true;
    }

    void switchLook(ConfigFile::ThemeMode mode)
    {
        // As the settings page does when the person picks a look.
        ConfigFile().setThemeMode(mode);
        // The stored setting is written first and the look applied second, so code that reads the
        // setting while it is being restyled finds the new mode.
        Application::applyApplicationTheme(mode);
        // Windows follow on later turns of the event loop.
        for (int turn = 0; turn < 3; ++turn) {
            // One turn may post further events, such as a repaint after a style change, which the
            // next turn then handles.
            QCoreApplication::processEvents();
        }
    }

    // Checks each of the swept pages at the window's present size, then the window's smallest size
    // with the Files page showing.
    void sweepMainWindow(ReadabilitySweep &sweep)
    {
        // The stack that holds the pages; its current widget tells when a page has really come to
        // the front.
        auto *stack = pageStackOf(window());
        for (const auto &[page, name] : sweptPages) {
            window()->setCurrentPage(page);
            QTRY_VERIFY(stack->currentWidget() && stack->currentWidget()->isVisible());
            // Runs the event loop for a moment longer, as a page that is visible may still have
            // layout and painting to do.
            QTest::qWait(50);
            sweep.checkWindow(window(), QStringLiteral("main window, %1 page").arg(QLatin1String(name)));
        }
        // The loop ends on the Account page, so Files has to be brought back before the check that
        // carries its name.
        window()->setCurrentPage(Page::Files);
        QCoreApplication::processEvents();
        sweep.checkWholeAtMinimum(window(), QStringLiteral("main window, Files page"));
    }

    /** The header's popups: the account popup under the profile button and the notifications under the bell. */
    void sweepHeaderPopups(ReadabilitySweep &sweep)
    {
        window()->findChild<QPushButton *>(QStringLiteral("pavoroProfile"))->click();
        // The popup is looked up after the click and through the main window, so it has to be a
        // child of that window, under this object name.
        auto *accounts = window()->findChild<QFrame *>(QStringLiteral("pavoroAccountPopup"));
        QVERIFY(accounts);
        QVERIFY(QTest::qWaitForWindowExposed(accounts));
        sweep.checkWindow(accounts, QStringLiteral("account popup"));
        // Hidden before the bell is clicked, so that the two popups are not open at the same time.
        accounts->hide();
        bellOf(window())->click();
        auto *notifications = window()->findChild<QFrame *>(QStringLiteral("pavoroNotificationPopup"));
        QVERIFY(notifications);
        QVERIFY(QTest::qWaitForWindowExposed(notifications));
        sweep.checkWindow(notifications, QStringLiteral("notification popup"));
        notifications->hide();
    }

    void sweepAbout(ReadabilitySweep &sweep, const QString &look)
    {
        _application->gui()->slotAbout();
        // Found by its type among the main window's children. The checks below take the main
        // window rather than the dialog, so what is visible around the dialog is read under the
        // same label.
        auto *about = window()->findChild<AboutDialog *>();
        QVERIFY(about);
        QTRY_VERIFY(about->isVisible());
        sweep.checkWindow(window(), QStringLiteral("About"));
        // Switches the dialog to its versions, which are then checked as a second state of the
        // same window.
        about->findChild<QPushButton *>(QStringLiteral("tabBtnDiag"))->click();
        QCoreApplication::processEvents();
        sweep.checkWindow(window(), QStringLiteral("About, Versions"));
        QVERIFY(!saveScreenshot(window(), QStringLiteral("about-versions-%1").arg(look)).isEmpty());
        // Deleted rather than hidden, so that the later sweeps of the main window do not meet it.
        delete about;
        QCoreApplication::processEvents();
    }

    void sweepLogWindow(ReadabilitySweep &sweep, const QString &look)
    {
        _application->gui()->slotToggleLogBrowser();
        auto *log = window()->findChild<LogBrowser *>();
        QVERIFY(log);
        QTRY_VERIFY(log->isVisible());
        sweep.checkWindow(log, QStringLiteral("log window"));
        QVERIFY(!saveScreenshot(log, QStringLiteral("log-%1").arg(look)).isEmpty());
        // The picture is taken before this check, which works at the window's smallest size, so
        // the screenshot shows the log as it opens.
        sweep.checkWholeAtMinimum(log, QStringLiteral("log window"));
        delete log;
    }

    void sweepTrayMenu(ReadabilitySweep &sweep)
    {
        // The tray menu is reached through the icon that owns it, so no system tray has to show
        // the icon for the menu to be read.
        auto *tray = _application->gui()->findChild<QSystemTrayIcon *>();
        QVERIFY(tray && tray->contextMenu());
        QMenu *menu = tray->contextMenu();
        // popup() returns at once, unlike exec(), so the check can follow in a straight line and
        // needs no timer as in sweepWhileOpen.
        menu->popup(QPoint(100, 100));
        QTRY_VERIFY(menu->isVisible());
        sweep.checkMenu(menu, QStringLiteral("tray menu"));
        menu->hide();
    }

    void sweepShareDialogs(ReadabilitySweep &sweep, const QString &look)
    {
        // Built on the stack without a parent, for the file a.txt of the fixture's account; it
        // goes away with this function.
        PavoroShareDialog dialog(_fixture.accountState(), QStringLiteral("a.txt"), false, QStringLiteral("a.txt"), QUrl(), QString());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(100);
        sweep.checkWindow(&dialog, QStringLiteral("share dialog"));
        // Opens the editor for a link described right here, with the id 7 and no password yet, so
        // no link has to be created on the server first. The editor becomes a child of the share
        // dialog and is looked up there.
        dialog.editPublicLink(QStringLiteral("7"), QJsonObject{{QStringLiteral("password_protected"), false}}, QStringLiteral("password"));
        auto *editor = dialog.findChild<QDialog *>(QStringLiteral("publicLinkEditDialog"));
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        // Nothing typed yet: "Save" is disabled.
        QVERIFY(!editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->isEnabled());
        sweep.checkWindow(editor, QStringLiteral("link password dialog"));
        QVERIFY(!saveScreenshot(editor, QStringLiteral("link-password-%1").arg(look)).isEmpty());
        sweep.checkWholeAtMinimum(editor, QStringLiteral("link password dialog"));
        // The editor is checked a second time with text in its field, because an empty field and a
        // filled one are drawn in different states.
        editor->findChild<QLineEdit *>(QStringLiteral("publicLinkEditValue"))->setText(QStringLiteral("secret"));
        sweep.checkWindow(editor, QStringLiteral("link password dialog, a password typed"));
        // Closes the editor without saving, so the typed password is not applied to the link.
        editor->reject();
    }

    /** A page shown in a window of its own, as the pages that are not dialogs are tried alone. */
    void sweepAlone(ReadabilitySweep &sweep, QWidget *page, const QString &name, const QSize &size)
    {
        // The host lives on the stack and becomes the page's parent, so it deletes the page when
        // this function returns. Callers must therefore pass a page made with new and must not use
        // or delete it afterwards.
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        // Without margins the page fills the host up to its edges, and no strip of the host's own
        // background is read as part of the page.
        layout->setContentsMargins(0, 0, 0, 0);
        page->setParent(&host);
        layout->addWidget(page);
        host.resize(size);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        sweep.checkWindow(&host, name);
    }

    void sweepShownDialog(ReadabilitySweep &sweep, QDialog *dialog, const QString &name, bool atMinimum = true)
    {
        // show() does not block, so the checks run right after it. On a dialog that is already
        // visible it changes nothing, which is why sweepFolderWizard can call this once for every
        // page of the same wizard. The dialog stays open afterwards and remains the caller's.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        sweep.checkWindow(dialog, name);
        if (atMinimum) {
            sweep.checkWholeAtMinimum(dialog, name);
        }
    }

    /** Starts the client in the first look and, when the shown one differs, switches to it as a person does; the look's name. */
    QString startInLook(bool darkFirst, bool darkShown)
    {
        // The row "light to dark" arrives as false and true: first becomes Light, shown becomes
        // Dark. In the row "dark" both are Dark, and no switch takes place.
        const ConfigFile::ThemeMode first = darkFirst ? ConfigFile::ThemeMode::Dark : ConfigFile::ThemeMode::Light;
        const ConfigFile::ThemeMode shown = darkShown ? ConfigFile::ThemeMode::Dark : ConfigFile::ThemeMode::Light;
        // Stored before the client is created, so that the client finds the first look in its
        // settings from the start.
        ConfigFile().setThemeMode(first);
        // As the program does at its start.
        Application::applyApplicationTheme(first);
        _application = Application::createInstance(nullptr, QString(), false);
        if (!showActive(window()) || !visitPages()) {
            // An empty name means that the window did not become active; the tests check for it
            // before they sweep anything.
            return QString();
        }
        // The switch comes after visitPages on purpose: the pages already exist in the first look,
        // so this tries whether widgets built earlier take on the new colours. Without the visit,
        // pages built later would simply start in the second look.
        if (shown != first) {
            switchLook(shown);
        }
        // The name is used in screenshot names, so the spaces of the row's tag become hyphens:
        // "light to dark" gives "light-to-dark", and the About picture is then called
        // "about-versions-light-to-dark".
        return QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    }

    /** The move dialog of a file at the space root, whose root is its present folder: Move disabled, then a folder chosen. */
    void sweepMoveDialog(ReadabilitySweep &sweep, const QString &look)
    {
        PavoroMoveDialog dialog(_fixture.accountState(), QUrl(), QStringLiteral("Team"), QStringLiteral("a.txt"), QString(), 0,
            {{QStringLiteral("Docs"), QStringLiteral("Docs")}}, window());
        auto *move = dialog.findChild<QPushButton *>(QStringLiteral("moveConfirmButton"));
        // The file already lies in the folder that is selected at first, so there is nowhere to
        // move it yet and the dialog is first read with a disabled button.
        QVERIFY(!move->isEnabled());
        sweepShownDialog(sweep, &dialog, QStringLiteral("move dialog"));
        QVERIFY(!saveScreenshot(&dialog, QStringLiteral("move-%1").arg(look)).isEmpty());
        auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("moveDialogTree"));
        // The first top-level item is the space root and its first child a folder below it.
        // Choosing that child is a real change of place, so the button must now be enabled and is
        // read in that state too.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        QVERIFY(move->isEnabled());
        sweep.checkWindow(&dialog, QStringLiteral("move dialog, a destination chosen"));
        QVERIFY(!saveScreenshot(&dialog, QStringLiteral("move-destination-%1").arg(look)).isEmpty());
    }

    /**
     * The emoji picker of a workspace whose name has an emoji of its own, as
     * opened, with an emoji hovered (its picture beside its name) and after a
     * search that finds nothing; the tooltips of its category buttons and of
     * an emoji. Tooltip faults are added to the others.
     */
    void sweepEmojiDialog(ReadabilitySweep &sweep, QStringList &tooltipFaults, const QString &look)
    {
        PavoroEmojiDialog dialog(QStringLiteral(u"\U0001F680 Launch"), window());
        sweepShownDialog(sweep, &dialog, QStringLiteral("emoji dialog"));
        QVERIFY(!saveScreenshot(&dialog, QStringLiteral("emoji-%1").arg(look)).isEmpty());
        // The first emoji button that is found serves for both the hover and the tooltip check.
        auto *emoji = dialog.findChild<QPushButton *>(QStringLiteral("emojiGridButton"));
        // The hover is a made-up enter event, so it does not depend on where the real pointer is.
        // The three points are the position in the button, in the window and on the screen.
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), emoji->mapToGlobal(QPointF(4, 4)));
        // sendEvent delivers the event before it returns, so the preview label can be checked on
        // the next line without waiting.
        QCoreApplication::sendEvent(emoji, &enter);
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("emojiPreviewLabel"))->text().startsWith(emoji->text()));
        sweep.checkWindow(&dialog, QStringLiteral("emoji dialog, an emoji hovered"));
        auto buttons = dialog.findChildren<QPushButton *>(QStringLiteral("emojiCatButton"));
        // The grid's emoji joins the category buttons, so one loop covers both kinds of tooltip.
        buttons.append(emoji);
        for (QPushButton *button : std::as_const(buttons)) {
            // An empty string means that the tooltip has no fault. These results do not pass
            // through the ReadabilitySweep, so they are gathered in a list of their own, which the
            // test adds to the sweep's faults at the end.
            if (const QString fault = tooltipFault(button); !fault.isEmpty()) {
                tooltipFaults.append(QStringLiteral("%1, emoji dialog: %2").arg(look, fault));
            }
        }
        // A search text that matches nothing, so that the dialog is read in its empty state.
        dialog.findChild<QLineEdit *>(QStringLiteral("emojiSearchField"))->setText(QStringLiteral("no such emoji"));
        sweep.checkWindow(&dialog, QStringLiteral("emoji dialog, nothing found"));
    }

    /** The folder wizard's pages in turn: the spaces, the local folder and what to sync, each also at the wizard's smallest size. */
    void sweepFolderWizard(ReadabilitySweep &sweep, const QString &look)
    {
        FolderWizard wizard(_fixture.accountState(), window());
        sweepShownDialog(sweep, &wizard, QStringLiteral("folder wizard, spaces"));
        // The space with the id "a" must have been served before the client started, as
        // moveEmojiAndFolderDialogsAreReadable does. Choosing it is what makes Next available.
        wizard.findChild<Spaces::SpacesBrowser *>()->setCurrentSpace(_fixture.account()->spacesManager()->space(QStringLiteral("a")));
        QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
        sweep.checkWindow(&wizard, QStringLiteral("folder wizard, a space chosen"));
        QVERIFY(!saveScreenshot(&wizard, QStringLiteral("folder-wizard-spaces-%1").arg(look)).isEmpty());
        wizard.next();
        // Confirms that the wizard really moved on; otherwise the next check would read the old
        // page under the new page's name.
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_Source));
        sweepShownDialog(sweep, &wizard, QStringLiteral("folder wizard, local folder"));
        QVERIFY(!saveScreenshot(&wizard, QStringLiteral("folder-wizard-local-%1").arg(look)).isEmpty());
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_SelectiveSync));
        auto *tree = wizard.findChild<QTreeWidget *>();
        // The folder tree is filled by an answer from the server. It is complete when it has one
        // root with one child, the Docs folder that the test made on the server, so adding another
        // folder there would make this wait run out.
        QVERIFY(QTest::qWaitFor([tree] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() == 1; }, 30000));
        sweepShownDialog(sweep, &wizard, QStringLiteral("folder wizard, what to sync"));
        QVERIFY(!saveScreenshot(&wizard, QStringLiteral("folder-wizard-sync-%1").arg(look)).isEmpty());
    }

    void sweepAccountWizard(ReadabilitySweep &sweep)
    {
        // Both wizards share this model. It is declared first and so destroyed last, after the
        // controllers and wizards that use it.
        NewAccountModel model;
        NewAccountWizard wizard(window());
        NewAccountWizardController controller(&model, &wizard);
        sweepShownDialog(sweep, &wizard, QStringLiteral("new-account wizard, server address"));
        // The advanced page as "Advanced" shows it: in the wizard of the program's own size.
        NewAccountWizard advanced(window());
        NewAccountWizardController advancedController(&model, &advanced);
        // Set before the wizard is shown, because a QWizard goes to its start page when it is
        // first shown. The last page id is taken to be the advanced page.
        advanced.setStartId(advanced.pageIds().constLast());
        sweepShownDialog(sweep, &advanced, QStringLiteral("new-account wizard, advanced settings"));
        // Proves that the page just read was the advanced one: if another page were placed last,
        // this button would not be found on it.
        QVERIFY(advanced.currentPage()->findChild<QRadioButton *>(QStringLiteral("SyncAllRadioButton")));
    }

    void sweepAccountDialogs(ReadabilitySweep &sweep)
    {
        // The question is shown but not answered, so the account stays in place for the sweeps
        // that follow.
        ConfirmRemoveAccountDialog remove(QStringLiteral("alice@127.0.0.1"), window());
        sweepShownDialog(sweep, &remove, QStringLiteral("remove-account question"));
        // Not a dialog, so it goes through sweepAlone, whose host takes it over and deletes it.
        auto *signIn = new RequestAuthenticationWidget;
        signIn->setUrl(QStringLiteral("https://127.0.0.1:9200/signin?client=pavoro"));
        sweepAlone(sweep, signIn, QStringLiteral("Sign in required page"), QSize(700, 560));
    }

    void sweepSettingsDialogs(ReadabilitySweep &sweep)
    {
        // Also a plain page: made with new here and deleted by the host inside sweepAlone.
        sweepAlone(sweep, new NetworkSettings, QStringLiteral("network settings"), QSize(700, 480));
        IgnoreListEditor editor(window());
        sweepShownDialog(sweep, &editor, QStringLiteral("ignore-list editor"));
    }

    void sweepBrowserDialogs(ReadabilitySweep &sweep)
    {
        PavoroInputDialog name(QStringLiteral("New folder"), QStringLiteral("Folder name"), QString(), QStringLiteral("Create"), window());
        // Nothing typed yet: "Create" is disabled.
        sweepShownDialog(sweep, &name, QStringLiteral("new folder dialog"));
        // The two delete dialogs differ in their last argument alone: false asks about an ordinary
        // delete, true about one that is permanent. Neither is accepted, so nothing is deleted.
        DeleteConfirmDialog remove(QStringLiteral("a.txt"), false, window(), false);
        sweepShownDialog(sweep, &remove, QStringLiteral("delete question"));
        DeleteConfirmDialog removeForever(QStringLiteral("a.txt"), false, window(), true);
        sweepShownDialog(sweep, &removeForever, QStringLiteral("delete permanently question"));
    }

    // The administration page with its panels, menus and dialogs, the workspace
    // dialogs and the untrusted-certificate question.

    /** Every administration permission for the account's user, an administered directory and workspaces of both states. */
    void serveAdministeredDirectory()
    {
        // Has to run before startInLook, so that the client finds these permissions, users and
        // workspaces when it first asks the server.
        auto &admin = _fixture.server()->graphAdmin();
        admin.addDemoDirectory(QStringLiteral("alice"), QStringLiteral("personal-alice"));
        admin.grantEveryRootAction(QStringLiteral("user-alice"));
        auto users = admin.users();
        // One account has to be disabled, because the Login access dialog is swept both ways: as
        // "block sign-in" for user-carol, who is enabled, and as "allow sign-in" for user-bob. The
        // index needs a directory with at least two users.
        users[1].accountEnabled = false;
        users.append(AdminUser{QStringLiteral("user-carol"), QStringLiteral("carol"), QStringLiteral("Carol Jones"), QStringLiteral("carol@example.org"), true,
            {}, {}});
        admin.setUsers(users);
        GraphDrive personal = _fixture.drive(QStringLiteral("personal-alice"), QStringLiteral("Alice"));
        personal.driveType = QStringLiteral("personal");
        GraphDrive project = _fixture.drive(QStringLiteral("proj-1"), QStringLiteral("Project"));
        project.description = QStringLiteral("Plans and minutes");
        project.quota = QJsonObject{{QStringLiteral("total"), 1610612736.0}};
        GraphDrive archive = _fixture.drive(QStringLiteral("proj-2"), QStringLiteral("Archive"));
        // This flag makes Archive the disabled workspace. It is the one for which the
        // administration page offers Enable, and it appears on the browser's overview only after
        // the disabled ones are included.
        archive.trashed = true;
        _fixture.server()->graphDrives().setDrives({personal, project, archive});
    }

    /**
     * Runs `open`, which runs a menu or a dialog modally, and sweeps what it
     * opened from inside its event loop; then closes it. False when nothing opened.
     */
    static bool sweepWhileOpen(const std::function<void()> &open, const std::function<void(QWidget *)> &look)
    {
        // Stays false when `open` returns without having shown anything. sweepWorkspaceDialogs
        // uses this to try again until the action is allowed.
        bool opened = false;
        QTimer poll;
        poll.setInterval(20);
        // `open` does not return while its menu or dialog is up, so code placed after it would run
        // too late. The timer fires inside the nested event loop that `open` runs, finds the
        // window there, sweeps it and closes it, which ends that loop and lets `open` return.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // A popup is asked for first, so a menu opened over a modal dialog is the one that is
            // swept.
            QWidget *shown = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
            if (!shown || !shown->isVisible()) {
                return;
            }
            // Stopped before `look` is called: the sweep runs the event loop while it waits, and a
            // timer still running would enter this function again for the same window.
            poll.stop();
            opened = true;
            look(shown);
            if (auto *dialog = qobject_cast<QDialog *>(shown)) {
                // Cancels instead of accepting, so that the action behind the dialog is not
                // carried out.
                dialog->reject();
            } else {
                shown->close();
            }
        });
        poll.start();
        open();
        // Needed when `open` came back without showing anything: the timer is then still running.
        poll.stop();
        return opened;
    }

    /** Sweeps a dialog that is open, at its size and at its smallest, under its own name. */
    static void sweepOpenDialog(ReadabilitySweep &sweep, QWidget *dialog, const QString &name, const QString &look)
    {
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        sweep.checkWindow(dialog, name);
        // Rows and cells are painted by their view and are not widgets of their own, so they get a
        // check beside that of the window.
        const auto views = dialog->findChildren<QAbstractItemView *>();
        for (QAbstractItemView *view : views) {
            // Leaves out hidden views and those that belong to another window, such as the list of
            // a closed combo box.
            if (view->isVisible() && view->window() == dialog) {
                sweep.checkItems(view, name);
            }
        }
        // Makes a file name out of the label: "administration, new user" in the look
        // "light-to-dark" becomes "administration-new-user-light-to-dark", with the spaces turned
        // into hyphens and the comma removed.
        QVERIFY(!saveScreenshot(dialog, QStringLiteral("%1-%2").arg(name, look).replace(QLatin1Char(' '), QLatin1Char('-')).replace(QLatin1Char(','), QString()))
                     .isEmpty());
        sweep.checkWholeAtMinimum(dialog, name);
    }

    /** The administration page's one dialog that is shown, or none. */
    static QDialog *shownDialogOf(QWidget *page)
    {
        // The search goes through all descendants and stops at the first visible dialog, so a
        // dialog must be closed before the next one is opened, or the old one may be returned.
        const auto dialogs = page->findChildren<QDialog *>();
        for (QDialog *dialog : dialogs) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    /** Opens one of the administration page's own dialogs with `open`, sweeps it, then cancels it. */
    void sweepAdminDialog(ReadabilitySweep &sweep, PavoroAdminWidget *page, const std::function<void()> &open, const QString &name, const QString &look,
        bool pressSave = false)
    {
        // `open` must return while the dialog is still up. Actions that block until their dialog
        // closes need sweepWhileOpen instead.
        open();
        // A QPointer, because the dialog is expected to delete itself once it is closed; the
        // pointer then turns null, which the last line waits for.
        QPointer<QDialog> dialog = shownDialogOf(page);
        QVERIFY2(dialog, qPrintable(name));
        // The members list arrives after the dialog opens.
        QVERIFY(QTest::qWaitFor([page] { return !page->api()->busy(); }, 30000));
        sweepOpenDialog(sweep, dialog, name, look);
        // Pressing Save on an empty form must leave the dialog open with its error showing. The
        // same dialog is then swept a second time, under a name ending in ", its error" so that
        // the two pictures do not overwrite each other.
        if (pressSave) {
            // Nothing entered: the form's error line shows.
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
            QCoreApplication::processEvents();
            sweepOpenDialog(sweep, dialog, name + QStringLiteral(", its error"), look);
        }
        dialog->reject();
        // Waits until the dialog is really gone, so that the next call of shownDialogOf cannot
        // find it.
        QTRY_VERIFY(!dialog);
    }

    PavoroAdminWidget *showAdministration()
    {
        // The right to administer is learned from the server after the start, so the page cannot
        // be asked for at once. After 30 seconds without it the result is null, which the caller
        // checks.
        if (!QTest::qWaitFor([this] { return window()->canAdminister(); }, 30000)) {
            return nullptr;
        }
        window()->setCurrentPage(Page::Administration);
        auto *page = window()->findChild<PavoroAdminWidget *>();
        // Waits for the first list as well, since a page that is still loading would be read half
        // empty.
        if (!page || !QTest::qWaitFor([page] { return page->isVisible() && !page->api()->busy(); }, 30000)) {
            return nullptr;
        }
        return page;
    }

    /** Shows a section of the page, as the sections menu does, and waits for its list. */
    static bool showSection(PavoroAdminWidget *page, int section)
    {
        // The section number, a value of PavoroAdminApi, is used directly as the tab's index, so
        // the tabs have to stand in the same order as those values.
        page->findChild<QTabBar *>(QStringLiteral("adminTabs"))->setCurrentIndex(section);
        auto *table = page->findChild<QTreeView *>(QStringLiteral("adminTable"));
        // Both conditions count: the page may not be busy, and the list must have rows. A section
        // without any record therefore counts as a failure after 30 seconds.
        return QTest::qWaitFor([page, table] { return !page->api()->busy() && table->model()->rowCount() > 0; }, 30000);
    }

    /** Selects the row of the record with that id, as a click on it does; false when there is none. */
    static bool selectRecord(PavoroAdminWidget *page, const QString &id)
    {
        auto *table = page->findChild<QTreeView *>(QStringLiteral("adminTable"));
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, 0);
            // Compares the id inside the row's JSON record and not the text shown, so sorting the
            // table or changing its columns does not matter.
            if (index.data(RecordRole).toJsonObject().value(QLatin1String("id")).toString() == id) {
                // Replaces any earlier selection with this whole row, so exactly one record is
                // selected afterwards; clickRowAction relies on that when it takes the first
                // selected row.
                table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                // Lets the page react to the new selection, so that the buttons for this record
                // are there when a caller looks for them.
                QCoreApplication::processEvents();
                return true;
            }
        }
        return false;
    }

    /** Clicks a row's action icon in its Actions cell: 0 details, 1 edit, 2 more actions. */
    static void clickRowAction(PavoroAdminWidget *page, const QString &id, int action, bool usersTable)
    {
        QVERIFY(selectRecord(page, id));
        auto *table = page->findChild<QTreeView *>(QStringLiteral("adminTable"));
        const QModelIndex row = table->selectionModel()->selectedRows().value(0);
        // The actions are in the last column, whichever section is shown, so the column is counted
        // from the table and not fixed.
        const QRect cell = table->visualRect(row.siblingAtColumn(table->model()->columnCount() - 1));
        // The icons are painted into the cell and are not buttons, so actionRect works out where
        // the icon lies and the middle of it is clicked. The click goes to the viewport because
        // visualRect gives its result in the viewport's coordinates.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, actionRect(cell, action, usersTable).center());
    }

    static QPushButton *buttonLabelled(QWidget *parent, const QString &text)
    {
        const auto buttons = parent->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            // Hidden buttons are passed over, as one with the same text may exist elsewhere on the
            // page. Callers click the result straight away, so a record that offers the action has
            // to be selected first.
            if (button->text() == text && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }

    void sweepAdministration(ReadabilitySweep &sweep, const QString &look)
    {
        // The sections follow one another as Users, Groups and Workspaces, and each selects a
        // record before it presses that record's buttons. The dialogs are cancelled, so the
        // records stay as serveAdministeredDirectory set them up, and sweepWorkspaceDialogs can
        // still find its workspaces in their first state.
        PavoroAdminWidget *page = showAdministration();
        QVERIFY(page);
        QVERIFY(showSection(page, PavoroAdminApi::Users));
        sweep.checkWindow(window(), QStringLiteral("administration, Users"));
        sweep.checkItems(page->findChild<QTreeView *>(QStringLiteral("adminTable")), QStringLiteral("administration, Users"));
        sweep.checkWholeAtMinimum(window(), QStringLiteral("administration, Users"));
        // The click opens a menu that may hold up the code until it closes, so the menu is read
        // from within sweepWhileOpen.
        QVERIFY(sweepWhileOpen([page] { page->findChild<QPushButton *>(QStringLiteral("adminSectionButton"))->click(); },
            [&sweep](QWidget *menu) { sweep.checkMenu(qobject_cast<QMenu *>(menu), QStringLiteral("administration sections menu")); }));
        QVERIFY(sweepWhileOpen([page] { clickRowAction(page, QStringLiteral("user-carol"), 2, true); },
            [&sweep](QWidget *menu) { sweep.checkMenu(qobject_cast<QMenu *>(menu), QStringLiteral("administration row menu")); }));

        // A selected user: the toolbar of actions, then the details panel and the user editor in it.
        QVERIFY(selectRecord(page, QStringLiteral("user-bob")));
        sweep.checkWindow(window(), QStringLiteral("administration, a user selected"));
        // Action 0 opens the details panel, which stays open beside the table; the editor is then
        // reached from the panel's own button.
        clickRowAction(page, QStringLiteral("user-bob"), 0, true);
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("adminDetails"))->isVisible());
        sweep.checkWindow(window(), QStringLiteral("administration, user details"));
        QVERIFY(!saveScreenshot(window(), QStringLiteral("administration-details-%1").arg(look)).isEmpty());
        page->findChild<QPushButton *>(QStringLiteral("adminDetailsEdit"))->click();
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("adminUserEditor"))->isVisible());
        sweep.checkWindow(window(), QStringLiteral("administration, user editor"));
        QVERIFY(!saveScreenshot(window(), QStringLiteral("administration-user-editor-%1").arg(look)).isEmpty());
        // A name left empty: the editor says so in its error line.
        page->findChild<QLineEdit *>(QStringLiteral("adminEdit_displayName"))->clear();
        page->findChild<QPushButton *>(QStringLiteral("adminUserSave"))->click();
        QTRY_VERIFY(page->findChild<QLabel *>(QStringLiteral("adminUserEditorError"))->isVisible());
        sweep.checkWindow(window(), QStringLiteral("administration, user editor, its error"));
        QVERIFY(!saveScreenshot(window(), QStringLiteral("administration-user-editor-error-%1").arg(look)).isEmpty());
        // The editor is left first and the panel closed after it, so the table has its full width
        // again for the steps below.
        page->findChild<QPushButton *>(QStringLiteral("adminUserCancel"))->click();
        page->findChild<QPushButton *>(QStringLiteral("adminDetailsClose"))->click();
        QCoreApplication::processEvents();

        // createNew opens the form that fits the section being shown: a user here, a group and a
        // workspace further down.
        sweepAdminDialog(sweep, page, [page] { page->createNew(); }, QStringLiteral("administration, new user"), look, true);
        QVERIFY(selectRecord(page, QStringLiteral("user-carol")));
        sweepAdminDialog(sweep, page, [page] { buttonLabelled(page, QStringLiteral("Role"))->click(); }, QStringLiteral("administration, role"), look);
        sweepAdminDialog(sweep, page, [page] { buttonLabelled(page, QStringLiteral("Login access"))->click(); },
            QStringLiteral("administration, block sign-in"), look);
        sweepAdminDialog(sweep, page, [page] { buttonLabelled(page, QStringLiteral("Delete"))->click(); }, QStringLiteral("administration, delete user"),
            look);
        // The same button as for user-carol, but for a user who may not sign in, so the dialog
        // asks the opposite question.
        QVERIFY(selectRecord(page, QStringLiteral("user-bob")));
        sweepAdminDialog(sweep, page, [page] { buttonLabelled(page, QStringLiteral("Login access"))->click(); },
            QStringLiteral("administration, allow sign-in"), look);

        QVERIFY(showSection(page, PavoroAdminApi::Groups));
        sweep.checkWindow(window(), QStringLiteral("administration, Groups"));
        sweep.checkItems(page->findChild<QTreeView *>(QStringLiteral("adminTable")), QStringLiteral("administration, Groups"));
        sweepAdminDialog(sweep, page, [page] { page->createNew(); }, QStringLiteral("administration, new group"), look, true);
        QVERIFY(selectRecord(page, QStringLiteral("group-staff")));
        sweepAdminDialog(sweep, page, [page] { buttonLabelled(page, QStringLiteral("Edit"))->click(); }, QStringLiteral("administration, edit group"), look);
        sweepAdminDialog(sweep, page, [page] { buttonLabelled(page, QStringLiteral("Members"))->click(); }, QStringLiteral("administration, group members"),
            look);

        QVERIFY(showSection(page, PavoroAdminApi::Workspaces));
        sweep.checkWindow(window(), QStringLiteral("administration, Workspaces"));
        sweep.checkItems(page->findChild<QTreeView *>(QStringLiteral("adminTable")), QStringLiteral("administration, Workspaces"));
        sweepAdminDialog(sweep, page, [page] { page->createNew(); }, QStringLiteral("administration, new workspace"), look, true);
        // An active workspace offers Disable; proj-2 below, served as trashed, offers Enable
        // instead. Both are needed to see the two dialogs.
        QVERIFY(selectRecord(page, QStringLiteral("proj-1")));
        sweepAdminDialog(sweep, page, [page] { buttonLabelled(page, QStringLiteral("Edit"))->click(); }, QStringLiteral("administration, edit workspace"),
            look);
        sweepAdminDialog(sweep, page, [page] { buttonLabelled(page, QStringLiteral("Disable"))->click(); },
            QStringLiteral("administration, disable workspace"), look);
        QVERIFY(selectRecord(page, QStringLiteral("proj-2")));
        sweepAdminDialog(sweep, page, [page] { buttonLabelled(page, QStringLiteral("Enable"))->click(); },
            QStringLiteral("administration, enable workspace"), look);
    }

    /** The workspace of that name on the browser's overview. */
    static OpenAPI::OAIDrive workspaceNamed(PavoroFileBrowser *browser, const QString &name)
    {
        auto *table = browser->findChild<QTreeView *>(BrowserNames::workspacesTable);
        // Looks in the first column, from the first row on, for a single row whose text is exactly
        // this name.
        const QModelIndexList found = table->model()->match(table->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        // When no row matches, value(0) is an invalid index and the result a drive with an empty
        // id. Callers wait for an id that is not empty to know that the workspace has arrived.
        return found.value(0).data(DriveRole).value<OpenAPI::OAIDrive>();
    }

    void sweepWorkspaceDialogs(ReadabilitySweep &sweep, const QString &look)
    {
        window()->setCurrentPage(Page::Workspaces);
        // The overview belongs to the page that is now in front, so the browser is taken from the
        // stack and not searched for in the whole window.
        auto *browser = qobject_cast<PavoroFileBrowser *>(pageStackOf(window())->currentWidget());
        QVERIFY(browser);
        QTRY_VERIFY_WITH_TIMEOUT(!workspaceNamed(browser, QStringLiteral("Project")).getId().isEmpty(), 30000);
        const OpenAPI::OAIDrive project = workspaceNamed(browser, QStringLiteral("Project"));
        // For actions that block until their dialog closes. Each try runs the action once through
        // sweepWhileOpen; a true result ends the waiting, and after 30 seconds without a dialog
        // the check fails under the dialog's name.
        const auto sweepModal = [&](const std::function<void()> &open, const QString &name) {
            // An action not yet allowed (the workspace's rights still being read) opens nothing: it is tried again.
            QVERIFY2(QTest::qWaitFor([&] { return sweepWhileOpen(open, [&](QWidget *dialog) { sweepOpenDialog(sweep, dialog, name, look); }); }, 30000),
                qPrintable(name));
        };
        // The creation right and the workspace's own rights are read after the overview shows.
        QVERIFY(QTest::qWaitFor([browser] { return browser->canCreate(); }, 30000));
        sweepModal([browser] { browser->createWorkspace(); }, QStringLiteral("workspace, new"));
        // The action's own word also names the dialog, so "quota" is reported as "workspace,
        // quota".
        for (const char *action : {"rename", "subtitle", "quota", "disable"}) {
            sweepModal([browser, &project, action] { browser->workspaceAction(QLatin1String(action), {project}); },
                QStringLiteral("workspace, %1").arg(QLatin1String(action)));
        }
        // These two dialogs do not block, so they are looked up after the call instead of from a
        // timer.
        for (const char *action : {"details", "members"}) {
            // Remembers the dialogs that already exist, so that one left from an earlier step is
            // not mistaken for the new one.
            const auto before = browser->findChildren<QDialog *>();
            browser->workspaceAction(QLatin1String(action), {project});
            QDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = shownDialogOf(browser)) && !before.contains(dialog));
            // Gives the dialog time to fill in what it shows after it has opened.
            QTest::qWait(100);
            sweepOpenDialog(sweep, dialog, QStringLiteral("workspace, %1").arg(QLatin1String(action)), look);
            dialog->close();
            QCoreApplication::processEvents();
        }
        // The text is handed over directly, so the editor opens with content without reading the
        // description from the server. It holds a heading and a line of plain text.
        browser->editWorkspaceDescription(project, QStringLiteral("# Plans\nThe minutes of every meeting."));
        QDialog *description = browser->findChild<QDialog *>(BrowserNames::workspaceDescriptionDialog);
        QVERIFY(description);
        sweepOpenDialog(sweep, description, QStringLiteral("workspace, description"), look);
        description->close();
        // The disabled workspace shows once the overview includes the disabled ones.
        browser->findChild<QAbstractButton *>(BrowserNames::includeDisabled)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!workspaceNamed(browser, QStringLiteral("Archive")).getId().isEmpty(), 30000);
        const OpenAPI::OAIDrive archive = workspaceNamed(browser, QStringLiteral("Archive"));
        // Run on the disabled workspace, once the overview lists it.
        sweepModal([browser, &archive] { browser->workspaceAction(QStringLiteral("delete"), {archive}); }, QStringLiteral("workspace, delete"));
        // The actions menu of an active and of a disabled workspace, the second with entries it does not offer.
        for (const char *name : {"Project", "Archive"}) {
            auto *table = browser->findChild<QTreeView *>(BrowserNames::workspacesTable);
            // Looked up again for each name, as an index kept from before could be outdated after
            // the table changes.
            const QModelIndex row = table->model()->match(table->model()->index(0, 0), Qt::DisplayRole, QLatin1String(name), 1, Qt::MatchExactly).value(0);
            browser->showWorkspaceActions(row);
            QMenu *menu = browser->findChild<QMenu *>(BrowserNames::workspaceActionsMenu);
            QVERIFY(menu);
            QTRY_VERIFY(menu->isVisible());
            sweep.checkMenu(menu, QStringLiteral("workspace actions menu of %1").arg(QLatin1String(name)));
            menu->close();
            // Waits until the menu is destroyed and not merely closed; otherwise the lookup in the
            // second round could return the menu of Project under the name of Archive.
            QTRY_VERIFY(!browser->findChild<QMenu *>(BrowserNames::workspaceActionsMenu));
        }
    }

    /** The question a person meets when the server's certificate is not trusted: real errors of a handshake with an unknown authority. */
    void sweepCertificateQuestion(ReadabilitySweep &sweep, const QString &look)
    {
        QVERIFY(_fixture.server()->listenUntrustedTls());
        const QUrl url = _fixture.server()->untrustedTlsUrl();
        // The socket serves only to collect genuine errors for the dialog.
        QSslSocket socket;
        QList<QSslError> errors;
        // Nothing here tells the socket to ignore the errors, so the connection is not accepted;
        // the list is kept for the dialog after the socket has been closed.
        QObject::connect(&socket, &QSslSocket::sslErrors, [&errors](const QList<QSslError> &found) { errors = found; });
        socket.connectToHostEncrypted(url.host(), static_cast<quint16>(url.port()));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 30000);
        // Drops the connection at once, without waiting for data to be sent, before the dialog is
        // shown.
        socket.abort();
        TlsErrorDialog dialog(errors, url.host(), window());
        dialog.show();
        sweepOpenDialog(sweep, &dialog, QStringLiteral("certificate question"), look);
    }

private Q_SLOTS:
    // Runs before every data row, so each row gets a fresh server and account.
    void init()
    {
        QVERIFY(_fixture.start());
        // With syncing off, no sync run changes the pages while they are being read.
        _fixture.folderMan()->setSyncEnabled(false);
    }
    void cleanup()
    {
        // The client goes first, while the fixture's account and folders that it works with still
        // exist. The order must stay this way round.
        _application.reset();
        // The look belongs to the whole process, so it is reset for the next row, as are the saved
        // settings below.
        Application::applyApplicationTheme(ConfigFile::ThemeMode::System);
        _fixture.stop();
        ConfigFile::makeQSettings().remove(QStringLiteral("Pavoro"));
    }

    /**
     * A colour emoji is a picture: alone on a button it is not read as text,
     * beside a text it neither fails the text nor lends it its own contrast.
     */
    void colourEmojiArePicturesNotText_data()
    {
        // The ink is drawn on white. By the WCAG formula #1F2328 has a contrast of about 15.8 to 1
        // and #C8CCD0 of about 1.6 to 1, so the first is readable and the second is not. The clock
        // rows show that an emoji changes neither verdict.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ink");
        QTest::addColumn<bool>("faulty");
        QTest::newRow("a yellow star alone") << QStringLiteral(u"\u2B50") << QStringLiteral("#1F2328") << false;
        QTest::newRow("faint text beside a clock") << QStringLiteral(u"\U0001F552 faint") << QStringLiteral("#C8CCD0") << true;
        QTest::newRow("readable text beside a clock") << QStringLiteral(u"\U0001F552 readable") << QStringLiteral("#1F2328") << false;
        QTest::newRow("faint text alone") << QStringLiteral("faint") << QStringLiteral("#C8CCD0") << true;
    }
    void colourEmojiArePicturesNotText()
    {
        QFETCH(QString, text);
        QFETCH(QString, ink);
        QFETCH(bool, faulty);
        QWidget window;
        window.setStyleSheet(QStringLiteral("QWidget { background: #FFFFFF; } QPushButton { border: none; color: %1; font-size: 20px; }").arg(ink));
        auto *layout = new QVBoxLayout(&window);
        auto *button = new QPushButton(text, &window);
        layout->addWidget(button);
        window.resize(240, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Without such a font the emoji would be drawn in the text's colour like any other letter,
        // and the rows below would prove nothing about pictures.
        QVERIFY2(isColourGlyph(QStringLiteral(u"\U0001F552"), button->font()), "a colour emoji font (fonts-noto-color-emoji) draws the emoji");
        ReadabilitySweep sweep(QStringLiteral("light"));
        sweep.checkWindow(&window, QStringLiteral("emoji"));
        // Compares only whether a contrast fault was reported. Faults of another kind in this bare
        // window do not decide the result.
        QCOMPARE(sweep.faults().join(QLatin1Char('\n')).contains(QLatin1String("contrast")), faulty);
    }

    /** The move dialog, the emoji picker and the folder wizard, read and shrunk like the others. */
    void moveEmojiAndFolderDialogsAreReadable_data() { everyWindowIsReadable_data(); }
    void moveEmojiAndFolderDialogsAreReadable()
    {
        QFETCH(bool, darkFirst);
        QFETCH(bool, darkShown);
        // The account, the folder and the space are set up before the client starts, because
        // sweepFolderWizard chooses the space "a" as soon as the wizard is open.
        QVERIFY(_fixture.connectAccount());
        // The one folder in the space, and the single child for which the folder wizard's tree is
        // waited.
        QVERIFY(QDir().mkpath(_fixture.path(QStringLiteral("server/a/Docs"))));
        QVERIFY(_fixture.serveDrives({_fixture.drive(QStringLiteral("a"), QStringLiteral("Alpha"))}));
        const QString look = startInLook(darkFirst, darkShown);
        QVERIFY(!look.isEmpty());
        // The sweep gets the row's tag as it is written, with spaces; the hyphenated look is meant
        // for the names of the pictures.
        ReadabilitySweep sweep(QString::fromLatin1(QTest::currentDataTag()));
        QStringList tooltipFaults;
        sweepMoveDialog(sweep, look);
        sweepEmojiDialog(sweep, tooltipFaults, look);
        sweepFolderWizard(sweep, look);
        // Joins the two lists, so that a bad tooltip fails the test just as a bad window does.
        const QStringList faults = sweep.faults() + tooltipFaults;
        for (const QString &fault : faults) {
            QTest::qWarn(qPrintable(fault));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(faults.size())));
    }

    void everyWindowIsReadable_data()
    {
        // Two rows start and stay in one look, and two start in one and switch to the other, so
        // colours kept from the first look show up as faults in the second. The other window tests
        // use the same rows.
        QTest::addColumn<bool>("darkFirst");
        QTest::addColumn<bool>("darkShown");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << true;
        QTest::newRow("light to dark") << false << true;
        QTest::newRow("dark to light") << true << false;
    }
    void everyWindowIsReadable()
    {
        QFETCH(bool, darkFirst);
        QFETCH(bool, darkShown);
        const QString look = startInLook(darkFirst, darkShown);
        QVERIFY(!look.isEmpty());
        ReadabilitySweep sweep(QString::fromLatin1(QTest::currentDataTag()));
        sweepMainWindow(sweep);
        sweepHeaderPopups(sweep);
        sweepAbout(sweep, look);
        sweepLogWindow(sweep, look);
        sweepTrayMenu(sweep);
        sweepShareDialogs(sweep, look);
        sweepAccountWizard(sweep);
        sweepAccountDialogs(sweep);
        sweepSettingsDialogs(sweep);
        sweepBrowserDialogs(sweep);
        // Guards against a sweep that passes because it looked at nothing: with no widgets checked
        // there would be no faults either.
        QVERIFY2(sweep.checkedWidgets() > 100, qPrintable(QString::number(sweep.checkedWidgets())));
        // One line each: the failure message of a test is cut short.
        for (const QString &fault : sweep.faults()) {
            QTest::qWarn(qPrintable(fault));
        }
        QVERIFY2(sweep.faults().isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(sweep.faults().size())));
    }
    void administrationWorkspaceAndCertificateWindowsAreReadable_data() { everyWindowIsReadable_data(); }
    void administrationWorkspaceAndCertificateWindowsAreReadable()
    {
        QFETCH(bool, darkFirst);
        QFETCH(bool, darkShown);
        // Comes before startInLook, as the client reads its rights and workspaces from the server
        // once it runs.
        serveAdministeredDirectory();
        const QString look = startInLook(darkFirst, darkShown);
        QVERIFY(!look.isEmpty());
        ReadabilitySweep sweep(QString::fromLatin1(QTest::currentDataTag()));
        // The order matters: sweepWorkspaceDialogs switches the overview to include disabled
        // workspaces, while the administration sweep leaves the workspaces as they were.
        sweepAdministration(sweep, look);
        sweepWorkspaceDialogs(sweep, look);
        sweepCertificateQuestion(sweep, look);
        for (const QString &fault : sweep.faults()) {
            QTest::qWarn(qPrintable(fault));
        }
        QVERIFY2(sweep.faults().isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(sweep.faults().size())));
    }
};

// The class is declared in this source file and uses Q_OBJECT, so its moc file is included at the
// very end, after the class is known.
VX_TEST_MAIN(TestReadabilitySweep)
#include "testreadabilitysweep.moc"
