#pragma once

#include "tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtGui/QIcon>

#include <memory>

namespace VXS {

class Account;
class AccountState;
class Application;
class SettingsDialog;

/**
 * The tray object: a child of the application object that owns the client's
 * main window. Windows that need the user parent their dialogs on
 * settingsDialog() and call raise() before they show themselves.
 *
 * The tray icon, its menu and the new-account wizard are not part of this
 * build: the operations that would draw or open them are in place, so that
 * the application object's wiring is final, and do nothing visible yet.
 */
class TESSARYN_GUI_EXPORT tessarynGui : public QObject
{
    Q_OBJECT

public:
    explicit tessarynGui(Application *parent);
    ~tessarynGui() override;

    /** The main window; never null while the tray object lives. */
    SettingsDialog *settingsDialog() const;

    /** Shows the main window, raises it and activates it. */
    static void raise();

    /** Runs the new-account wizard over the main window; for now it only logs the request. */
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
    /** Recomputes the tray icon from the worst status over all folders and accounts. */
    void slotComputeOverallSyncStatus();
    void slotShowTrayMessage(const QString &title, const QString &message, const QIcon &icon = QIcon());
    /** Shows the notice when the user has optional desktop notifications switched on. */
    void slotShowOptionalTrayMessage(const QString &title, const QString &message, const QIcon &icon = QIcon());
    void slotShowSettings();
    /** Closes the main window. */
    void slotShutdown();
    /** Warns through the tray when the account's server version is not known to be supported. */
    void slotTrayMessageIfServerUnsupported(VXS::Account *account);
    /** Opens the sharing details of the item in the browser, when its folder's account has the sharing API enabled. */
    void slotShowShareInBrowser(const QString &sharePath, const QString &localPath);
    // log and about windows
    /** Opens a new log settings window over the main window. */
    void slotToggleLogBrowser();
    void slotAbout();

private:
    std::unique_ptr<SettingsDialog> _settingsDialog;
};

} // namespace VXS
