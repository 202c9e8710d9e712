#pragma once

#include "gui/tessaryngui_export.h"

#include "libsync/syncresult.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtWidgets/QSystemTrayIcon>

#include <memory>
#include <optional>

class QMenu;
class QTimer;

namespace VXS {

class AboutDialog;
class Account;
class AccountState;
class Application;
class Folder;
class SettingsDialog;

/**
 * The tray object: a child of the application object that owns the client's
 * main window and the icon in the notification area, whose picture follows the
 * overall sync state of all folders. Windows that need the user parent their
 * dialogs on settingsDialog() and call raise() before they show themselves.
 *
 * Where no notification area exists (as on a desktop without a tray host) the
 * icon and its menu are kept all the same; notices are also announced through
 * showTrayMessageRequested.
 */
class TESSARYN_GUI_EXPORT tessarynGui : public QObject
{
    Q_OBJECT

public:
    explicit tessarynGui(Application *parent);
    ~tessarynGui() override;

    /** The main window; never null while the tray object lives. */
    SettingsDialog *settingsDialog() const;

    /** Shows the main window (un-minimized, when it was minimized), raises it and activates it. */
    static void raise();

    /** Runs the new-account wizard modally over the main window and builds the account it describes. */
    void runAccountWizard();

Q_SIGNALS:
    /** A notice for the tray icon to show. */
    void showTrayMessageRequested(const QString &title, const QString &message, const QIcon &icon);

    /** The wizard created an account that should get its sync folders. */
    void requestSetUpSyncFoldersForAccount(VXS::AccountState *account, bool useVfs);
    /** The wizard created an account whose spaces are only to be loaded. */
    void requestLoadSpacesOnly(VXS::AccountState *account);

public Q_SLOTS:
    /** Rebuilds the tray menu in the current language. */
    void setupTrayContextMenu();
    /** Recomputes the tray icon from the worst status over all folders; offline without any folder. */
    void slotComputeOverallSyncStatus();
    /**
     * A balloon for 10 s; without an icon it shows the information icon. While
     * a warning is shown it waits until the warning's time is over (or the
     * warning was clicked away); of several that wait, the last one is shown.
     */
    void slotShowTrayMessage(const QString &title, const QString &message, const QIcon &icon = QIcon());
    /** Shows the notice when the user has optional desktop notifications switched on. */
    void slotShowOptionalTrayMessage(const QString &title, const QString &message, const QIcon &icon = QIcon());
    /** A warning balloon for 10 s, when the user has optional desktop notifications switched on. */
    void slotShowOptionalTrayWarning(const QString &title, const QString &message);
    void slotShowSettings();
    /** Closes the main window. */
    void slotShutdown();
    void slotSyncStateChange(VXS::Folder *folder);
    /** Only a plain click acts; the toolkit opens the context menu itself. */
    void slotTrayClicked(QSystemTrayIcon::ActivationReason reason);
    /** Opens a new "Debug logging" window over the main window; each call makes another one. */
    void slotToggleLogBrowser();
    /** The wizard without accounts; else closes the main window when it is active, or brings it to the front. */
    void slotOpenSettingsDialog();
    void slotHelp();
    /** Shows the about dialog as a page of the main window; at most one exists. */
    void slotAbout();
    /** Warns through the tray when the account's server version is not known to be supported. */
    void slotTrayMessageIfServerUnsupported(VXS::Account *account);
    /** Opens the sharing details of the item in the browser, when its folder's account has the sharing API enabled. */
    void slotShowShareInBrowser(const QString &sharePath, const QString &localPath);
    void handleAccountSetupError(const QString &error);

private:
    struct TrayNotice
    {
        QString title;
        QString message;
        QIcon icon;
    };

    QIcon getTrayStatusIcon(SyncResult::Status status) const;
    void addDebugActions(QMenu *menu);
    void showBalloon(const TrayNotice &notice);
    void showHeldNotice();

    QSystemTrayIcon *_tray;
    std::unique_ptr<SettingsDialog> _settingsDialog;
    Application *_app;
    QPointer<AboutDialog> _aboutDialog;
    /** Runs while a warning balloon is shown. */
    QTimer *_warningShown;
    /** The information notice that came while a warning was shown. */
    std::optional<TrayNotice> _heldNotice;
};

} // namespace VXS
