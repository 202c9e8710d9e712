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
#include "gui/app/application.h"
#include "gui/app/logbrowser.h"
#include "gui/app/tessaryngui.h"
#include "gui/filebrowser/deleteconfirmdialog.h"
#include "gui/filebrowser/pavoroemojidialog.h"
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

#include "support/readability.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtGui/QEnterEvent>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWizardPage>

using namespace VXS;
using namespace VXS::Test;
using Page = SettingsDialog::SettingsPage;

namespace {
const QList<std::pair<Page, const char *>> sweptPages{{Page::Files, "Files"}, {Page::Workspaces, "Workspaces"}, {Page::Shares, "Shares"},
    {Page::Favorites, "Favorites"}, {Page::Trash, "Trash"}, {Page::Activity, "Activity"}, {Page::Settings, "Settings"}, {Page::Account, "Account"}};
}

class TestReadabilitySweep : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture{true};
    std::unique_ptr<Application> _application;

    SettingsDialog *window() const { return _application->gui()->settingsDialog(); }

    /** Shows each page of the main window once, so that each is built in the look of the moment. */
    bool visitPages()
    {
        for (const auto &[page, name] : sweptPages) {
            window()->setCurrentPage(page);
            QCoreApplication::processEvents();
        }
        return true;
    }

    void switchLook(ConfigFile::ThemeMode mode)
    {
        // As the settings page does when the person picks a look.
        ConfigFile().setThemeMode(mode);
        Application::applyApplicationTheme(mode);
        // Windows follow on later turns of the event loop.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
    }

    void sweepMainWindow(ReadabilitySweep &sweep)
    {
        auto *stack = pageStackOf(window());
        for (const auto &[page, name] : sweptPages) {
            window()->setCurrentPage(page);
            QTRY_VERIFY(stack->currentWidget() && stack->currentWidget()->isVisible());
            QTest::qWait(50);
            sweep.checkWindow(window(), QStringLiteral("main window, %1 page").arg(QLatin1String(name)));
        }
        window()->setCurrentPage(Page::Files);
        QCoreApplication::processEvents();
        sweep.checkWholeAtMinimum(window(), QStringLiteral("main window, Files page"));
    }

    /** The header's popups: the account popup under the profile button and the notifications under the bell. */
    void sweepHeaderPopups(ReadabilitySweep &sweep)
    {
        window()->findChild<QPushButton *>(QStringLiteral("pavoroProfile"))->click();
        auto *accounts = window()->findChild<QFrame *>(QStringLiteral("pavoroAccountPopup"));
        QVERIFY(accounts);
        QVERIFY(QTest::qWaitForWindowExposed(accounts));
        sweep.checkWindow(accounts, QStringLiteral("account popup"));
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
        auto *about = window()->findChild<AboutDialog *>();
        QVERIFY(about);
        QTRY_VERIFY(about->isVisible());
        sweep.checkWindow(window(), QStringLiteral("About"));
        about->findChild<QPushButton *>(QStringLiteral("tabBtnDiag"))->click();
        QCoreApplication::processEvents();
        sweep.checkWindow(window(), QStringLiteral("About, Versions"));
        QVERIFY(!saveScreenshot(window(), QStringLiteral("about-versions-%1").arg(look)).isEmpty());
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
        sweep.checkWholeAtMinimum(log, QStringLiteral("log window"));
        delete log;
    }

    void sweepTrayMenu(ReadabilitySweep &sweep)
    {
        auto *tray = _application->gui()->findChild<QSystemTrayIcon *>();
        QVERIFY(tray && tray->contextMenu());
        QMenu *menu = tray->contextMenu();
        menu->popup(QPoint(100, 100));
        QTRY_VERIFY(menu->isVisible());
        sweep.checkMenu(menu, QStringLiteral("tray menu"));
        menu->hide();
    }

    void sweepShareDialogs(ReadabilitySweep &sweep, const QString &look)
    {
        PavoroShareDialog dialog(_fixture.accountState(), QStringLiteral("a.txt"), false, QStringLiteral("a.txt"), QUrl(), QString());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(100);
        sweep.checkWindow(&dialog, QStringLiteral("share dialog"));
        dialog.editPublicLink(QStringLiteral("7"), QJsonObject{{QStringLiteral("password_protected"), false}}, QStringLiteral("password"));
        auto *editor = dialog.findChild<QDialog *>(QStringLiteral("publicLinkEditDialog"));
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        // Nothing typed yet: "Save" is disabled.
        QVERIFY(!editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->isEnabled());
        sweep.checkWindow(editor, QStringLiteral("link password dialog"));
        QVERIFY(!saveScreenshot(editor, QStringLiteral("link-password-%1").arg(look)).isEmpty());
        sweep.checkWholeAtMinimum(editor, QStringLiteral("link password dialog"));
        editor->findChild<QLineEdit *>(QStringLiteral("publicLinkEditValue"))->setText(QStringLiteral("secret"));
        sweep.checkWindow(editor, QStringLiteral("link password dialog, a password typed"));
        editor->reject();
    }

    /** A page shown in a window of its own, as the pages that are not dialogs are tried alone. */
    void sweepAlone(ReadabilitySweep &sweep, QWidget *page, const QString &name, const QSize &size)
    {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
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
        const ConfigFile::ThemeMode first = darkFirst ? ConfigFile::ThemeMode::Dark : ConfigFile::ThemeMode::Light;
        const ConfigFile::ThemeMode shown = darkShown ? ConfigFile::ThemeMode::Dark : ConfigFile::ThemeMode::Light;
        ConfigFile().setThemeMode(first);
        // As the program does at its start.
        Application::applyApplicationTheme(first);
        _application = Application::createInstance(nullptr, QString(), false);
        if (!showActive(window()) || !visitPages()) {
            return QString();
        }
        if (shown != first) {
            switchLook(shown);
        }
        return QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    }

    /** The move dialog of a file at the space root, whose root is its present folder: Move disabled, then a folder chosen. */
    void sweepMoveDialog(ReadabilitySweep &sweep, const QString &look)
    {
        PavoroMoveDialog dialog(_fixture.accountState(), QUrl(), QStringLiteral("Team"), QStringLiteral("a.txt"), QString(), 0,
            {{QStringLiteral("Docs"), QStringLiteral("Docs")}}, window());
        auto *move = dialog.findChild<QPushButton *>(QStringLiteral("moveConfirmButton"));
        QVERIFY(!move->isEnabled());
        sweepShownDialog(sweep, &dialog, QStringLiteral("move dialog"));
        QVERIFY(!saveScreenshot(&dialog, QStringLiteral("move-%1").arg(look)).isEmpty());
        auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("moveDialogTree"));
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
        auto *emoji = dialog.findChild<QPushButton *>(QStringLiteral("emojiGridButton"));
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), emoji->mapToGlobal(QPointF(4, 4)));
        QCoreApplication::sendEvent(emoji, &enter);
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("emojiPreviewLabel"))->text().startsWith(emoji->text()));
        sweep.checkWindow(&dialog, QStringLiteral("emoji dialog, an emoji hovered"));
        auto buttons = dialog.findChildren<QPushButton *>(QStringLiteral("emojiCatButton"));
        buttons.append(emoji);
        for (QPushButton *button : std::as_const(buttons)) {
            if (const QString fault = tooltipFault(button); !fault.isEmpty()) {
                tooltipFaults.append(QStringLiteral("%1, emoji dialog: %2").arg(look, fault));
            }
        }
        dialog.findChild<QLineEdit *>(QStringLiteral("emojiSearchField"))->setText(QStringLiteral("no such emoji"));
        sweep.checkWindow(&dialog, QStringLiteral("emoji dialog, nothing found"));
    }

    /** The folder wizard's pages in turn: the spaces, the local folder and what to sync, each also at the wizard's smallest size. */
    void sweepFolderWizard(ReadabilitySweep &sweep, const QString &look)
    {
        FolderWizard wizard(_fixture.accountState(), window());
        sweepShownDialog(sweep, &wizard, QStringLiteral("folder wizard, spaces"));
        wizard.findChild<Spaces::SpacesBrowser *>()->setCurrentSpace(_fixture.account()->spacesManager()->space(QStringLiteral("a")));
        QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
        sweep.checkWindow(&wizard, QStringLiteral("folder wizard, a space chosen"));
        QVERIFY(!saveScreenshot(&wizard, QStringLiteral("folder-wizard-spaces-%1").arg(look)).isEmpty());
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_Source));
        sweepShownDialog(sweep, &wizard, QStringLiteral("folder wizard, local folder"));
        QVERIFY(!saveScreenshot(&wizard, QStringLiteral("folder-wizard-local-%1").arg(look)).isEmpty());
        wizard.next();
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_SelectiveSync));
        auto *tree = wizard.findChild<QTreeWidget *>();
        QVERIFY(QTest::qWaitFor([tree] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() == 1; }, 30000));
        sweepShownDialog(sweep, &wizard, QStringLiteral("folder wizard, what to sync"));
        QVERIFY(!saveScreenshot(&wizard, QStringLiteral("folder-wizard-sync-%1").arg(look)).isEmpty());
    }

    void sweepAccountWizard(ReadabilitySweep &sweep)
    {
        NewAccountModel model;
        NewAccountWizard wizard(window());
        NewAccountWizardController controller(&model, &wizard);
        sweepShownDialog(sweep, &wizard, QStringLiteral("new-account wizard, server address"));
        // The advanced page as "Advanced" shows it: in the wizard of the program's own size.
        NewAccountWizard advanced(window());
        NewAccountWizardController advancedController(&model, &advanced);
        advanced.setStartId(advanced.pageIds().constLast());
        sweepShownDialog(sweep, &advanced, QStringLiteral("new-account wizard, advanced settings"));
        QVERIFY(advanced.currentPage()->findChild<QRadioButton *>(QStringLiteral("SyncAllRadioButton")));
    }

    void sweepAccountDialogs(ReadabilitySweep &sweep)
    {
        ConfirmRemoveAccountDialog remove(QStringLiteral("alice@127.0.0.1"), window());
        sweepShownDialog(sweep, &remove, QStringLiteral("remove-account question"));
        auto *signIn = new RequestAuthenticationWidget;
        signIn->setUrl(QStringLiteral("https://127.0.0.1:9200/signin?client=pavoro"));
        sweepAlone(sweep, signIn, QStringLiteral("Sign in required page"), QSize(700, 560));
    }

    void sweepSettingsDialogs(ReadabilitySweep &sweep)
    {
        sweepAlone(sweep, new NetworkSettings, QStringLiteral("network settings"), QSize(700, 480));
        IgnoreListEditor editor(window());
        sweepShownDialog(sweep, &editor, QStringLiteral("ignore-list editor"));
    }

    void sweepBrowserDialogs(ReadabilitySweep &sweep)
    {
        PavoroInputDialog name(QStringLiteral("New folder"), QStringLiteral("Folder name"), QString(), QStringLiteral("Create"), window());
        // Nothing typed yet: "Create" is disabled.
        sweepShownDialog(sweep, &name, QStringLiteral("new folder dialog"));
        DeleteConfirmDialog remove(QStringLiteral("a.txt"), false, window(), false);
        sweepShownDialog(sweep, &remove, QStringLiteral("delete question"));
        DeleteConfirmDialog removeForever(QStringLiteral("a.txt"), false, window(), true);
        sweepShownDialog(sweep, &removeForever, QStringLiteral("delete permanently question"));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_fixture.start());
        _fixture.folderMan()->setSyncEnabled(false);
    }
    void cleanup()
    {
        _application.reset();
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
        QVERIFY2(isColourGlyph(QStringLiteral(u"\U0001F552"), button->font()), "a colour emoji font (fonts-noto-color-emoji) draws the emoji");
        ReadabilitySweep sweep(QStringLiteral("light"));
        sweep.checkWindow(&window, QStringLiteral("emoji"));
        QCOMPARE(sweep.faults().join(QLatin1Char('\n')).contains(QLatin1String("contrast")), faulty);
    }

    /** The move dialog, the emoji picker and the folder wizard, read and shrunk like the others. */
    void moveEmojiAndFolderDialogsAreReadable_data() { everyWindowIsReadable_data(); }
    void moveEmojiAndFolderDialogsAreReadable()
    {
        QFETCH(bool, darkFirst);
        QFETCH(bool, darkShown);
        QVERIFY(_fixture.connectAccount());
        QVERIFY(QDir().mkpath(_fixture.path(QStringLiteral("server/a/Docs"))));
        QVERIFY(_fixture.serveDrives({_fixture.drive(QStringLiteral("a"), QStringLiteral("Alpha"))}));
        const QString look = startInLook(darkFirst, darkShown);
        QVERIFY(!look.isEmpty());
        ReadabilitySweep sweep(QString::fromLatin1(QTest::currentDataTag()));
        QStringList tooltipFaults;
        sweepMoveDialog(sweep, look);
        sweepEmojiDialog(sweep, tooltipFaults, look);
        sweepFolderWizard(sweep, look);
        const QStringList faults = sweep.faults() + tooltipFaults;
        for (const QString &fault : faults) {
            QTest::qWarn(qPrintable(fault));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(faults.size())));
    }

    void everyWindowIsReadable_data()
    {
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
        QVERIFY2(sweep.checkedWidgets() > 100, qPrintable(QString::number(sweep.checkedWidgets())));
        // One line each: the failure message of a test is cut short.
        for (const QString &fault : sweep.faults()) {
            QTest::qWarn(qPrintable(fault));
        }
        QVERIFY2(sweep.faults().isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(sweep.faults().size())));
    }
};

VX_TEST_MAIN(TestReadabilitySweep)
#include "testreadabilitysweep.moc"
