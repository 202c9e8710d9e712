/*
 * Runs the tray icon with its menu and balloons, owns the main window and starts the account
 * wizard from there. Folder and account changes lead to slotComputeOverallSyncStatus(), which
 * folds the folder states into one icon. Messages end in showBalloon(); the timer _warningShown
 * and the single slot _heldNotice together keep a warning from being replaced too early. A
 * finished wizard hands its model to a builder, whose signals are passed on to the folder manager
 * and the main window. raise() and slotAbout() go through vxApp(), so they need a fully created
 * Application.
 */
#include "tessaryngui.h"

#include "application.h"
#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/networkinformation.h"
#include "gui/accounts/newaccountbuilder.h"
#include "gui/accounts/newaccountmodel.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/guiutility.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/settings/aboutdialog.h"
#include "logbrowser.h"
#include "overallsyncstatus.h"

#include "gui/newaccountwizard/newaccountwizard.h"
#include "gui/newaccountwizard/newaccountwizardcontroller.h"

#include "common/asserts.h"
#include "common/restartmanager.h"
#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/networkjobs/privatelink.h"
#include "libsync/theme.h"
#include "resources/resources.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace VXS {

namespace {
    // Shares its category name with application.cpp, so one logging rule covers both. Debug output
    // such as "wizard rejected" is off unless a rule enables it.
    Q_LOGGING_CATEGORY(lcTray, "gui.application", QtInfoMsg)

    constexpr auto trayMessageDuration = 10000ms;
}

// Runs inside the constructor of Application, before createInstance() has set the instance.
// Nothing called from here may use vxApp(), which stops the process while there is none; that
// rules out raise(), for example.
tessarynGui::tessarynGui(Application *parent)
    : QObject(parent)
    , _tray(new QSystemTrayIcon(this))
    , _settingsDialog(std::make_unique<SettingsDialog>(this))
    , _app(parent)
    , _warningShown(new QTimer(this))
{
    connect(_tray, &QSystemTrayIcon::activated, this, &tessarynGui::slotTrayClicked);
    // While this timer is active, a warning counts as being on display; slotShowTrayMessage() asks
    // it for that.
    _warningShown->setSingleShot(true);
    _warningShown->setInterval(trayMessageDuration);
    connect(_warningShown, &QTimer::timeout, this, &tessarynGui::showHeldNotice);
    // A click takes the balloon away before its time.
    connect(_tray, &QSystemTrayIcon::messageClicked, this, [this] {
        // The timer is idle for an ordinary balloon, and a click on one does nothing here. For a
        // warning it is stopped, or later messages would still be held back for the rest of the
        // ten seconds.
        if (_warningShown->isActive()) {
            _warningShown->stop();
            showHeldNotice();
        }
    });
    setupTrayContextMenu();
    // Usually there is no folder yet: the icon starts offline.
    slotComputeOverallSyncStatus();
    // Comes after the icon is set, since Qt warns about a tray icon made visible without one.
    _tray->setVisible(true);
    // The folder manager has to exist by now: one created later would not be connected, and its
    // folder changes would not reach the icon.
    if (auto *folderMan = FolderMan::instance()) {
        connect(folderMan, &FolderMan::folderSyncStateChange, this, &tessarynGui::slotSyncStateChange);
    }
}

// Defined here, where SettingsDialog is a complete type, as the unique_ptr needs that to delete
// it.
tessarynGui::~tessarynGui() = default;

SettingsDialog *tessarynGui::settingsDialog() const
{
    return _settingsDialog.get();
}

// Brings the main window to the front. Once slotCleanup() has deleted the tray object, gui()
// returns null and nothing happens.
void tessarynGui::raise()
{
    auto *gui = vxApp()->gui();
    if (!gui) {
        return;
    }
    // No foreground-window steps here: the window system gives the focus to an
    // activated window of the client.
    auto *window = gui->settingsDialog();
    // Shown and raised, a minimized window stays minimized: it comes back in the
    // state it had before (maximized stays maximized).
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    // The window is shown first, because a hidden window cannot be activated.
    window->show();
    window->raise();
    window->activateWindow();
}

// Blocks in the wizard's own event loop until the user is done, so a caller must expect other
// events to be handled meanwhile. The controller is declared last and thus destroyed first, while
// the model and the wizard it points to still exist.
void tessarynGui::runAccountWizard()
{
    qCInfo(lcTray) << "Account wizard requested";
    NewAccountWizard wizard(_settingsDialog.get());
    NewAccountModel model;
    NewAccountWizardController controller(&model, &wizard);
    raise();
    if (wizard.exec() != QDialog::Accepted) {
        qCDebug(lcTray) << "wizard rejected";
        return;
    }
    // Accepting the wizard is not enough: the builder gets only a model that reports itself
    // complete.
    if (!model.isComplete()) {
        QMessageBox::warning(_settingsDialog.get(), tr("New account failure"),
            tr("The information required to create a new account is incomplete. Please run the wizard again."), QMessageBox::Ok);
        return;
    }
    // The builder takes what it needs from the model now and lives on as a child.
    auto *builder = new NewAccountBuilder(model, this);
    // All connections are made before build(), so that a signal sent during that call is not lost.
    // Application::connectFolderManager() links the two forwarded signals to the folder manager.
    connect(builder, &NewAccountBuilder::requestSetUpSyncFoldersForAccount, this, &tessarynGui::requestSetUpSyncFoldersForAccount);
    connect(builder, &NewAccountBuilder::requestLoadSpacesOnly, this, &tessarynGui::requestLoadSpacesOnly);
    connect(builder, &NewAccountBuilder::requestFolderWizard, _settingsDialog.get(), &SettingsDialog::runFolderWizard);
    connect(builder, &NewAccountBuilder::unableToCompleteAccountCreation, this, &tessarynGui::handleAccountSetupError);
    builder->build();
}

// Builds the whole menu anew on each call. Application::applyLanguage() relies on this, as the
// texts are translated only when the actions are created.
void tessarynGui::setupTrayContextMenu()
{
    const QString appName = Theme::instance()->appNameGUI();
    // The main window owns the menu, so that it goes with the window.
    auto *menu = new QMenu(_settingsDialog.get());
    menu->setTitle(appName);
    // Null on the first call. The new menu is set before the old one goes, and the old one is
    // deleted from the event loop, because it could still be in use further up the call stack.
    QPointer<QMenu> previous = _tray->contextMenu();
    _tray->setContextMenu(menu);
    if (previous) {
        previous->deleteLater();
    }

    menu->addAction(Theme::instance()->applicationIcon(), tr("Show %1").arg(appName), this, &tessarynGui::slotShowSettings);
    menu->addSeparator();
    // The first call comes while Application is still being constructed. The flag is valid even
    // then, as it is set in the initialiser list, before the constructor body creates the tray
    // object.
    if (_app->debugMode()) {
        addDebugActions(menu);
        menu->addSeparator();
    }
    if (!Theme::instance()->helpUrl().isEmpty()) {
        menu->addAction(tr("Help"), this, &tessarynGui::slotHelp);
    }
    if (!Theme::instance()->about().isEmpty()) {
        menu->addAction(tr("About %1").arg(appName), this, &tessarynGui::slotAbout);
    }
    // Quitting has to be asked for here, since closing the last window does not end the client. It
    // leads to aboutToQuit and so to Application::slotCleanup().
    menu->addAction(tr("Quit %1").arg(appName), _app, [] { QCoreApplication::quit(); });
}

void tessarynGui::addDebugActions(QMenu *menu)
{
    // For developers only: the texts stay untranslated.
    auto *debugMenu = menu->addMenu(QStringLiteral("Debug actions"));
    debugMenu->addAction(QStringLiteral("Crash if asserts enabled - VX_ENSURE"), _app, [] { VX_ENSURE(false); });
    // Q_ASSERT compiles to nothing in a release build unless asserts are forced on, so this entry
    // may have no effect.
    debugMenu->addAction(QStringLiteral("Crash if asserts enabled - Q_ASSERT"), _app, [] { Q_ASSERT(false); });
    debugMenu->addAction(QStringLiteral("Crash now - Utility::crash()"), _app, [] { Utility::crash(); });
    debugMenu->addAction(QStringLiteral("Crash now - VX_ENFORCE()"), _app, [] { VX_ENFORCE(false); });
    debugMenu->addAction(QStringLiteral("Crash now - qFatal"), _app, [] { qFatal("la Qt fatale"); });
    debugMenu->addAction(QStringLiteral("Restart now"), _app, [] { RestartManager::requestRestart(); });
    debugMenu->addSeparator();
    auto *captivePortal = debugMenu->addAction(QStringLiteral("Behind Captive Portal"));
    captivePortal->setCheckable(true);
    // Set before the signal is connected, so that rebuilding the menu shows the forced state
    // without setting it again.
    captivePortal->setChecked(NetworkInformation::instance()->isForcedCaptivePortal());
    connect(captivePortal, &QAction::toggled, _app, [](bool checked) { NetworkInformation::instance()->setForcedCaptivePortal(checked); });
}

void tessarynGui::slotComputeOverallSyncStatus()
{
    // Starts from a fresh object each time, because addResult() only ever raises the status: a
    // reused one would keep showing a problem after the folder had recovered.
    OverallSyncStatus overall;
    if (auto *folderMan = FolderMan::instance()) {
        for (auto *folder : folderMan->folders()) {
            overall.addResult(folder);
        }
    }
    SyncResult::Status status = overall.overallStatus().status();
    // Undefined is the starting value and remains when there is no folder to add.
    if (status == SyncResult::Undefined) {
        status = SyncResult::Offline;
    }
    _tray->setIcon(getTrayStatusIcon(status));
}

QIcon tessarynGui::getTrayStatusIcon(SyncResult::Status status) const
{
    const bool menuVisible = _tray->contextMenu() && _tray->contextMenu()->isVisible();
    return Theme::instance()->themeTrayIcon(SyncResult(status), menuVisible, Resources::BrandedIconWithFallbackToVanillaIcon);
}

void tessarynGui::slotSyncStateChange(Folder *folder)
{
    // Recomputed over all folders, since the one that changed need not be the one that decides the
    // icon. A null folder only skips the log line.
    slotComputeOverallSyncStatus();
    if (folder) {
        // Both values go into one arg() call, which replaces them in a single pass. With chained
        // calls, a %2F inside the address would be taken for the marker %2.
        qCInfo(lcTray).noquote() << QStringLiteral("Sync state changed for folder %1: %2")
                                        .arg(folder->remoteUrl().toString(), Utility::enumToDisplayName(folder->syncResult().status()));
    }
}

void tessarynGui::slotTrayClicked(QSystemTrayIcon::ActivationReason reason)
{
    // Only a plain click counts; the context menu is opened by Qt itself.
    if (reason == QSystemTrayIcon::Trigger) {
        slotOpenSettingsDialog();
    }
}

// Acts as a switch: without accounts it starts the wizard, with the main window active it closes
// that window, and otherwise it brings it to the front. A window hidden behind another program is
// not active, so the first click raises it and the next one closes it.
void tessarynGui::slotOpenSettingsDialog()
{
    if (AccountManager::instance()->accounts().isEmpty()) {
        qCInfo(lcTray) << "No configured folders yet, starting setup wizard";
        runAccountWizard();
        return;
    }
    if (QApplication::activeWindow() == _settingsDialog.get() && !_settingsDialog->isMinimized()) {
        _settingsDialog->close();
        return;
    }
    slotShowSettings();
}

// Opens a new log window on each call. open() returns at once, so the window lives on the heap and
// deletes itself on closing.
void tessarynGui::slotToggleLogBrowser()
{
    auto *logBrowser = new LogBrowser(_settingsDialog.get());
    logBrowser->setAttribute(Qt::WA_DeleteOnClose);
    raise();
    logBrowser->open();
}

void tessarynGui::slotHelp()
{
    QDesktopServices::openUrl(QUrl(Theme::instance()->helpUrl()));
}

void tessarynGui::slotAbout()
{
    // A second request is dropped while an about window is there.
    if (_aboutDialog) {
        return;
    }
    _aboutDialog = new AboutDialog(_settingsDialog.get());
    _aboutDialog->setAttribute(Qt::WA_DeleteOnClose);
    vxApp()->gui()->settingsDialog()->addModalWidget(_aboutDialog);
}

void tessarynGui::handleAccountSetupError(const QString &error)
{
    QMessageBox::warning(_settingsDialog.get(), tr("New account failure"),
        tr("The account could not be created due to an error:\n%1\nPlease check the server's availability then run the wizard again.").arg(error),
        QMessageBox::Ok);
}

void tessarynGui::slotShowTrayMessage(const QString &title, const QString &message, const QIcon &icon)
{
    // An empty icon stands for the information icon.
    const TrayNotice notice{title, message, icon.isNull() ? Resources::getCoreIcon(QStringLiteral("states/information")) : icon};
    // A balloon replaces the one shown: a warning stays for its time, so that it can be read.
    if (_warningShown->isActive()) {
        // There is room for one notice, and a newer one overwrites it. If a warning appears at 0 s
        // and messages follow at 3 s and 6 s, the later message is shown at 10 s and the earlier
        // one is dropped.
        _heldNotice = notice;
        return;
    }
    showBalloon(notice);
}

// A warning is not held back itself: it replaces whatever balloon is showing, including another
// warning.
void tessarynGui::slotShowOptionalTrayWarning(const QString &title, const QString &message)
{
    if (!ConfigFile().optionalDesktopNotifications()) {
        return;
    }
    showBalloon({title, message, Resources::getCoreIcon(QStringLiteral("states/warning"))});
    // Restarts the ten seconds if they were already running, so a held notice then waits for the
    // newer warning too.
    _warningShown->start();
}

// Every balloon passes through here, so showTrayMessageRequested is sent when a notice is really
// shown: for a held one that is after the wait, and for an overwritten one not at all.
void tessarynGui::showBalloon(const TrayNotice &notice)
{
    _tray->showMessage(notice.title, notice.message, notice.icon, static_cast<int>(std::chrono::milliseconds(trayMessageDuration).count()));
    Q_EMIT showTrayMessageRequested(notice.title, notice.message, notice.icon);
}

void tessarynGui::showHeldNotice()
{
    // The slot is emptied as the notice is taken out, so it cannot be shown twice. With nothing
    // held, the call does nothing.
    if (const std::optional<TrayNotice> held = std::exchange(_heldNotice, std::nullopt)) {
        showBalloon(*held);
    }
}

void tessarynGui::slotShowOptionalTrayMessage(const QString &title, const QString &message, const QIcon &icon)
{
    // The setting is read when the message arrives; one that is then held back is shown later
    // without asking again.
    if (!ConfigFile().optionalDesktopNotifications()) {
        return;
    }
    slotShowTrayMessage(title, message, icon);
}

void tessarynGui::slotShowSettings()
{
    raise();
}

// Only closes the main window. Application::slotCleanup() deletes this object, and the window with
// it, right afterwards.
void tessarynGui::slotShutdown()
{
    _settingsDialog->close();
}

// Called whenever an account reports a changed server version. It reports any support level other
// than Supported, whatever the setting for optional notifications says, but it can be held back
// behind a warning.
void tessarynGui::slotTrayMessageIfServerUnsupported(Account *account)
{
    if (!account || account->serverSupportLevel() == Account::ServerSupportLevel::Supported) {
        return;
    }
    slotShowTrayMessage(tr("Unsupported Server Version"),
        tr("The server on account %1 runs an unsupported version %2. Using this client with unsupported server versions is untested "
           "and potentially dangerous. Proceed at your own risk.")
            .arg(account->displayNameWithHost(), account->capabilities().status().versionString()));
}

// Answers a share command from the shell. The local path only serves to find the folder; the link
// is requested with that folder's WebDAV address and the share path.
void tessarynGui::slotShowShareInBrowser(const QString &sharePath, const QString &localPath)
{
    auto *folderMan = FolderMan::instance();
    // A missing folder manager ends in the same way as a path outside all folders: with a log
    // entry and no page.
    Folder *folder = folderMan ? folderMan->folderForPath(localPath) : nullptr;
    if (!folder) {
        qCWarning(lcTray) << "Could not open browser share page for" << localPath << "no responsible folder found";
        return;
    }
    AccountState *accountState = folder->accountState();
    Account *account = accountState ? accountState->account() : nullptr;
    // Without an account or a server that offers sharing there is no page to open, and the command
    // ends silently.
    if (!account || !account->capabilities().shareAPI()) {
        return;
    }
    // The link arrives through the callback, which adds the query details=sharing before the
    // browser opens it.
    fetchPrivateLinkUrl(account, folder->webDavUrl(), sharePath, this, [](const QUrl &link) {
        Utility::openBrowser(Utility::concatUrlPath(link, QString(), QUrlQuery{{QStringLiteral("details"), QStringLiteral("sharing")}}));
    });
}

} // namespace VXS
