// The tray object with real folders on a loopback account: the icon folded
// from the folders' states, the context menu with and without debug mode, the
// click on the icon, and the windows it opens over the main window.

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/networkinformation.h"
#include "gui/accounts/newaccountbuilder.h"
#include "gui/app/application.h"
#include "gui/app/logbrowser.h"
#include "gui/app/tessaryngui.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/settings/aboutdialog.h"

#include "libsync/pavorotheme.h"

#include "foldermanfixture.h"
#include "support/logcapture.h"
#include "support/menuactions.h"
#include "support/modalanswer.h"
#include "support/scopedtheme.h"
#include "support/screenshot.h"
#include "support/testmain.h"
#include "support/urlrecorder.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QSystemTrayIcon>

using namespace VXS;
using namespace VXS::Test;

namespace {

// A branding with neither a help page nor an about text. The tray menu must then leave out both
// entries and use this name in the remaining ones.
class PlainBranding : public PavoroTheme
{
public:
    QString appNameGUI() const override { return QStringLiteral("Plain Sync"); }
    QString helpUrl() const override { return {}; }
    QString about() const override { return {}; }
};

// The icon is not handed out by the gui object, so it is looked up among its children; the result
// is null when there is none.
QSystemTrayIcon *trayIcon(const tessarynGui *gui)
{
    return gui->findChild<QSystemTrayIcon *>();
}

// Icons cannot be compared directly. Rendering them at one fixed size gives images that can be
// compared pixel by pixel.
QImage picture(const QIcon &icon)
{
    return icon.pixmap(QSize(32, 32)).toImage();
}

// Asks the theme at the moment of the call, so the expected picture follows the monochrome setting
// that is in force then.
QImage themeIcon(SyncResult::Status status)
{
    return picture(Theme::instance()->themeTrayIcon(SyncResult(status), false, Resources::BrandedIconWithFallbackToVanillaIcon));
}

}

// Test functions that need the application create it as a local variable. It is therefore
// destroyed when the function returns, also after a failed check, and before cleanup() stops the
// fixture.
class TestTray : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;

private Q_SLOTS:
    void cleanup()
    {
        _fixture.stop();
        // The theme object outlives a single test, so the setting is put back here, where it also
        // happens when the test that changed it fails halfway.
        Theme::instance()->setSystrayUseMonoIcons(false);
    }

    void iconFollowsTheFolders()
    {
        QVERIFY(_fixture.start());
        QVERIFY(_fixture.connectAccount());
        auto application = Application::createInstance(nullptr, QString(), false);
        auto *tray = trayIcon(vxApp()->gui());
        QVERIFY(tray);
        // The test platform has no system tray. isVisible() then tells only that the icon was
        // asked to show, which is enough to read its picture.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(tray->isVisible());
        // No folder: offline.
        QCOMPARE(picture(tray->icon()), themeIcon(SyncResult::Offline));

        auto *running = _fixture.addFolder(QStringLiteral("running"), QStringLiteral("space-running"));
        auto *failing = _fixture.addFolder(QStringLiteral("failing"), QStringLiteral("space-failing"));
        QVERIFY(running && failing);
        // The states are set by hand and no synchronization has to run, so the test decides
        // exactly what the icon is computed from.
        running->setSyncState(SyncResult::SyncRunning);
        QCOMPARE(picture(tray->icon()), themeIcon(SyncResult::SyncRunning));
        // A state change of one folder recomputes the icon over all of them.
        failing->setSyncState(SyncResult::Error);
        // One folder is still running while the other has failed: the error must win over the
        // running state.
        QCOMPARE(picture(tray->icon()), themeIcon(SyncResult::Error));
        // Proves that the two pictures differ; if they were the same, the comparison above would
        // say nothing about which state won.
        QVERIFY(themeIcon(SyncResult::Error) != themeIcon(SyncResult::SyncRunning));

        // The monochrome setting switches the flavour.
        const QImage coloured = picture(tray->icon());
        Theme::instance()->setSystrayUseMonoIcons(true);
        QCOMPARE(picture(tray->icon()), themeIcon(SyncResult::Error));
        QVERIFY(picture(tray->icon()) != coloured);
    }

    void syncStateChangeIsLogged()
    {
        QVERIFY(_fixture.start());
        QVERIFY(_fixture.connectAccount());
        auto application = Application::createInstance(nullptr, QString(), false);
        auto *folder = _fixture.addFolder(QStringLiteral("logged"), QStringLiteral("space-logged"));
        // Capturing starts after the folder was added, so what happened during its creation is not
        // in the log being searched.
        LogCapture log;
        folder->setSyncState(SyncResult::Problem);
        // The line must have info level and name the folder by its remote address, together with
        // the readable name of the state.
        QVERIFY2(log.contains(QtInfoMsg, QStringLiteral("Sync state changed for folder %1: %2")
                                              .arg(folder->remoteUrl().toString(), Utility::enumToDisplayName(SyncResult::Problem))),
            qPrintable(log.dump()));
    }

    // Lists the complete menu for each combination, so an added, missing or moved entry fails the
    // row. Debug mode puts one submenu and another divider between the first divider and Help.
    void menuEntries_data()
    {
        QTest::addColumn<bool>("debugMode");
        QTest::addColumn<bool>("plainBranding");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("plain branding") << false << true
                                        << QStringList{QStringLiteral("Show Plain Sync"), QStringLiteral("--"), QStringLiteral("Quit Plain Sync")};
        // Read while the data is built, before a row replaces the branding, so the expected texts
        // carry the edition's own name.
        const QString name = Theme::instance()->appNameGUI();
        QTest::newRow("edition") << false << false
                                 << QStringList{QStringLiteral("Show ") + name, QStringLiteral("--"), QStringLiteral("Help"),
                                        QStringLiteral("About ") + name, QStringLiteral("Quit ") + name};
        QTest::newRow("debug") << true << false
                               << QStringList{QStringLiteral("Show ") + name, QStringLiteral("--"), QStringLiteral("Debug actions"),
                                      QStringLiteral("--"), QStringLiteral("Help"), QStringLiteral("About ") + name, QStringLiteral("Quit ") + name};
    }

    void menuEntries()
    {
        QFETCH(bool, debugMode);
        QFETCH(bool, plainBranding);
        QFETCH(QStringList, entries);
        // The order of these three locals matters: they are destroyed in reverse, so the
        // application goes first, then the theme override, and last the branding object it points
        // to.
        PlainBranding branding;
        std::optional<ScopedTheme> scoped;
        if (plainBranding) {
            scoped.emplace(&branding);
        }
        auto application = Application::createInstance(nullptr, QString(), debugMode);
        QMenu *menu = trayIcon(vxApp()->gui())->contextMenu();
        QVERIFY(menu);
        // The main window owns the menu, which is why the count of its direct QMenu children at
        // the end can reveal leftovers.
        QCOMPARE(menu->parent(), vxApp()->gui()->settingsDialog());
        QCOMPARE(menu->title(), Theme::instance()->appNameGUI());
        QCOMPARE(actionTexts(menu), entries);

        // Rebuilt, say after a language change: the same entries, and the old menu goes.
        QPointer<QMenu> old = menu;
        vxApp()->gui()->setupTrayContextMenu();
        QCOMPARE(actionTexts(trayIcon(vxApp()->gui())->contextMenu()), entries);
        // Waits with the event loop running, since the old menu may be deleted later and not
        // within the call.
        QTRY_VERIFY(old.isNull());
        // Exactly one menu must remain; a rebuild that kept the old one would leave two.
        QCOMPARE(vxApp()->gui()->settingsDialog()->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    }

    void debugActions()
    {
        auto application = Application::createInstance(nullptr, QString(), true);
        QMenu *menu = trayIcon(vxApp()->gui())->contextMenu();
        QAction *debug = actionNamed(menu, QStringLiteral("Debug actions"));
        QVERIFY(debug && debug->menu());
        // The parentheses around the list keep the macro from splitting it at its commas, which
        // braces alone do not prevent.
        QCOMPARE(actionTexts(debug->menu()),
            (QStringList{QStringLiteral("Crash if asserts enabled - VX_ENSURE"), QStringLiteral("Crash if asserts enabled - Q_ASSERT"),
                QStringLiteral("Crash now - Utility::crash()"), QStringLiteral("Crash now - VX_ENFORCE()"), QStringLiteral("Crash now - qFatal"),
                QStringLiteral("Restart now"), QStringLiteral("--"), QStringLiteral("Behind Captive Portal")}));

        // The failing ensure only logs.
        LogCapture log;
        // Of the crash entries only this one is triggered, because the test has to go on
        // afterwards.
        actionNamed(debug->menu(), QStringLiteral("Crash if asserts enabled - VX_ENSURE"))->trigger();
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ENSURE")));

        // The forced state is held by NetworkInformation and not by the menu. The entry is thus
        // checked against that object before and after it is triggered.
        QAction *portal = actionNamed(debug->menu(), QStringLiteral("Behind Captive Portal"));
        QVERIFY(portal->isCheckable());
        QVERIFY(!portal->isChecked());
        QVERIFY(!NetworkInformation::instance()->isForcedCaptivePortal());
        portal->trigger();
        QVERIFY(NetworkInformation::instance()->isForcedCaptivePortal());
        // A menu built now shows the forced state.
        vxApp()->gui()->setupTrayContextMenu();
        // Looked up again from the icon, because the actions found earlier belong to the replaced
        // menu and may be gone once events are processed.
        QAction *rebuilt = actionNamed(actionNamed(trayIcon(vxApp()->gui())->contextMenu(), QStringLiteral("Debug actions"))->menu(),
            QStringLiteral("Behind Captive Portal"));
        QVERIFY(rebuilt->isChecked());
        // Triggering the checked entry clears the forced state, which shows that it works in both
        // directions and leaves nothing behind for later tests.
        rebuilt->trigger();
        QVERIFY(!NetworkInformation::instance()->isForcedCaptivePortal());
    }

    void clickWithoutAccountStartsTheWizard()
    {
        auto application = Application::createInstance(nullptr, QString(), false);
        LogCapture log;
        // Has to exist before the click: the wizard is modal and runs inside the signal's
        // delivery, so the emit returns only after it was dismissed.
        ModalAnswer wizard(ModalAnswer::dismiss());
        // The signal is emitted by hand, as a desktop would do on a click; there is no real tray
        // to click on.
        Q_EMIT trayIcon(vxApp()->gui())->activated(QSystemTrayIcon::Trigger);
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("No configured folders yet, starting setup wizard")));
        QVERIFY(wizard.answered());
        QCOMPARE(wizard.className(), QStringLiteral("VXS::NewAccountWizard"));
        // The wizard opens over the main window, which therefore has to be shown by the same click
        // and stays visible after the wizard is dismissed.
        QVERIFY(vxApp()->gui()->settingsDialog()->isVisible());
    }

    void wizardRejectedDoesNothing()
    {
        auto application = Application::createInstance(nullptr, QString(), false);
        ModalAnswer answer(ModalAnswer::dismiss());
        // Starts the wizard directly and not through the icon. Dismissing it must leave neither a
        // builder object nor an account.
        vxApp()->gui()->runAccountWizard();
        QVERIFY(answer.answered());
        QCOMPARE(answer.className(), QStringLiteral("VXS::NewAccountWizard"));
        QVERIFY(vxApp()->gui()->findChildren<NewAccountBuilder *>().isEmpty());
        QVERIFY(AccountManager::instance()->accounts().isEmpty());
    }

    void wizardAcceptedIncompleteShowsItsBox()
    {
        auto application = Application::createInstance(nullptr, QString(), false);
        // Declared outside the callback so that it survives the wizard's end; the message box
        // appears only after that.
        std::unique_ptr<ModalAnswer> box;
        QString boxTitle;
        QString boxText;
        // The first function looks at the dialog and the second one ends it. The strings are
        // captured by reference, since the dialogs no longer exist when the checks run.
        ModalAnswer wizard(ModalAnswer::lookThen(
            [&](QWidget *) {
                // Made while the wizard is modal: it answers the box that follows.
                box = std::make_unique<ModalAnswer>(ModalAnswer::lookThen(
                    [&](QWidget *modal) {
                        boxTitle = modal->windowTitle();
                        // A modal window of another kind gives a null cast and an empty text, so
                        // the comparison below fails with a readable message instead of a crash.
                        boxText = qobject_cast<QMessageBox *>(modal) ? qobject_cast<QMessageBox *>(modal)->text() : QString();
                    },
                    ModalAnswer::clickButton(QDialogButtonBox::Ok)));
            },
            // The wizard's own done(Accepted) first validates the page, which an empty model fails
            // and which would leave it open: the dialog's plain ending skips that check.
            [](QWidget *modal) { qobject_cast<QDialog *>(modal)->QDialog::done(QDialog::Accepted); }));
        // Returns only after both dialogs were answered, the wizard and then the box, so the
        // checks can follow directly.
        vxApp()->gui()->runAccountWizard();
        QVERIFY(wizard.answered());
        QVERIFY(box && box->answered());
        QCOMPARE(boxTitle, QStringLiteral("New account failure"));
        QCOMPARE(boxText, QStringLiteral("The information required to create a new account is incomplete. Please run the wizard again."));
        // Incomplete details must stop the process before a builder object is made for the
        // account.
        QVERIFY(vxApp()->gui()->findChildren<NewAccountBuilder *>().isEmpty());
    }

    void accountSetupErrorShowsTheReason()
    {
        auto application = Application::createInstance(nullptr, QString(), false);
        QString boxText;
        ModalAnswer answer(ModalAnswer::lookThen(
            [&](QWidget *modal) { boxText = qobject_cast<QMessageBox *>(modal)->text(); }, ModalAnswer::clickButton(QDialogButtonBox::Ok)));
        // Called directly with a made-up reason, so no server has to fail. The call blocks until
        // the box is answered with Ok.
        vxApp()->gui()->handleAccountSetupError(QStringLiteral("503 Service Unavailable"));
        QVERIFY(answer.answered());
        QCOMPARE(answer.windowTitle(), QStringLiteral("New account failure"));
        // The reason must appear unchanged on a line of its own, between the fixed opening and the
        // advice.
        QCOMPARE(boxText,
            QStringLiteral("The account could not be created due to an error:\n503 Service Unavailable\nPlease check the server's availability then run "
                           "the wizard again."));
    }

    void clickShowsOrClosesTheMainWindow()
    {
        // No modal answer is prepared in this test: the click must go to the main window, and a
        // wizard opening instead would have nothing to end it.
        QVERIFY(_fixture.start());
        auto application = Application::createInstance(nullptr, QString(), false);
        auto *tray = trayIcon(vxApp()->gui());
        auto *window = vxApp()->gui()->settingsDialog();

        // Only the plain click acts.
        for (auto reason : {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Context}) {
            Q_EMIT tray->activated(reason);
            QVERIFY(!window->isVisible());
        }
        Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());
        // A window becomes active through events that arrive later, so the test waits until it is
        // in front before it clicks again.
        QTRY_COMPARE(QApplication::activeWindow(), window);

        // Tried once more with the window visible: a double click must not hide it either. The
        // plain click after it does.
        Q_EMIT tray->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(window->isVisible());
        Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!window->isVisible());
    }

    void aboutDialogExistsOnce()
    {
        auto application = Application::createInstance(nullptr, QString(), false);
        auto *gui = vxApp()->gui();
        // The second call must find the page the first one made; a page per call would make the
        // count below two.
        gui->slotAbout();
        gui->slotAbout();
        const auto dialogs = gui->settingsDialog()->findChildren<AboutDialog *>();
        QCOMPARE(dialogs.size(), 1);
        // Notices the deletion of the page, which is checked once it has been accepted.
        QPointer<AboutDialog> about = dialogs.first();
        // A page of the main window, not a window of its own.
        auto *stack = gui->settingsDialog()->findChild<QStackedWidget *>(QStringLiteral("dialogStack"));
        QVERIFY(stack);
        // The page has to be the one in front, not merely added to the stack; showing it also
        // brings up the main window if it was hidden.
        QCOMPARE(stack->currentWidget(), about.data());
        QVERIFY(!about->isWindow());
        QVERIFY(gui->settingsDialog()->isVisible());
        QVERIFY(about->isVisible());
        QVERIFY(!VXS::Test::saveScreenshot(gui->settingsDialog(), QStringLiteral("about-page")).isEmpty());
        QVERIFY(about->testAttribute(Qt::WA_DeleteOnClose));

        // Accepting the page must destroy it and not just hide it. The deletion may come with a
        // later event, hence the waiting check that follows.
        about->accept();
        QTRY_VERIFY(about.isNull());
        QVERIFY(stack->indexOf(about) == -1);
        // After the first page is gone a new one must be made; a pointer kept to the deleted page
        // would break this call.
        gui->slotAbout();
        QCOMPARE(gui->settingsDialog()->findChildren<AboutDialog *>().size(), 1);
    }

    // The opposite of the about page: two requests give two independent windows, each deleted when
    // it is closed.
    void everyLogWindowRequestOpensANewWindow()
    {
        auto application = Application::createInstance(nullptr, QString(), false);
        auto *gui = vxApp()->gui();
        gui->slotToggleLogBrowser();
        gui->slotToggleLogBrowser();
        const auto windows = gui->settingsDialog()->findChildren<LogBrowser *>();
        QCOMPARE(windows.size(), 2);
        QVERIFY(gui->settingsDialog()->isVisible());
        for (auto *window : windows) {
            QVERIFY(window->isVisible());
            // Modal to its parent window only, so the two log windows do not block each other.
            QCOMPARE(window->windowModality(), Qt::WindowModal);
            QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        }
        // Closing one window must delete just that one; the count afterwards shows that the other
        // is still there.
        QPointer<LogBrowser> first = windows.first();
        first->close();
        QTRY_VERIFY(first.isNull());
        QCOMPARE(gui->settingsDialog()->findChildren<LogBrowser *>().size(), 1);
    }

    void helpOpensTheHelpPage()
    {
        // Registered for the https scheme before the entry is triggered, so that the request to
        // open the page is recorded.
        UrlRecorder recorder({QStringLiteral("https")});
        auto application = Application::createInstance(nullptr, QString(), false);
        actionNamed(trayIcon(vxApp()->gui())->contextMenu(), QStringLiteral("Help"))->trigger();
        // Comparing the whole list checks the address and also that it was opened exactly once.
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl(Theme::instance()->helpUrl())});
    }
};

VX_TEST_MAIN(TestTray)
#include "testtray.moc"
