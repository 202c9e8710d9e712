#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtQml/qqmlregistration.h>
#include <QtWidgets/QMainWindow>

#include "libsync/account.h"

class QPushButton;
class QStackedWidget;

namespace VXS {

class Account;
class AccountState;
class AccountView;
class ActivitySettings;
class GeneralSettings;
class NotificationBadgeButton;
class PavoroAdminWidget;
class PavoroFileBrowser;
class tessarynGui;

namespace Ui {
    class SettingsDialog;
}

/**
 * The client's one main window: the QML navigation beside (or above) a stack
 * of pages, the activity and settings pages and each account's pages.
 */
class TESSARYN_GUI_EXPORT SettingsDialog : public QMainWindow
{
    Q_OBJECT
    Q_MOC_INCLUDE("libsync/account.h")
    Q_MOC_INCLUDE("gui/accounts/accountstate.h")
    Q_PROPERTY(VXS::SettingsDialog::SettingsPage currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(VXS::Account *currentAccount READ currentAccount WRITE setCurrentAccount NOTIFY currentAccountChanged)
    Q_PROPERTY(bool canCreateFiles READ canCreateFiles NOTIFY workspaceChanged)
    Q_PROPERTY(bool isWorkspacesOverview READ isWorkspacesOverview NOTIFY workspaceChanged)
    Q_PROPERTY(bool canAdminister READ canAdminister NOTIFY workspaceChanged)
    Q_PROPERTY(QString adminCreationLabel READ adminCreationLabel NOTIFY workspaceChanged)
    Q_PROPERTY(QString storageLabel READ storageLabel NOTIFY workspaceChanged)
    Q_PROPERTY(double storageFraction READ storageFraction NOTIFY workspaceChanged)
    Q_PROPERTY(bool sidebarVisible READ isSidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibilityChanged)
    Q_PROPERTY(bool darkLook READ isDarkLook NOTIFY darkLookChanged)
    QML_ELEMENT
    QML_UNCREATABLE("C++")

public:
    enum class SettingsPage { None, Activity, Settings, Account, Files, Workspaces, Shares, Favorites, Trash, Administration };
    Q_ENUM(SettingsPage)

    explicit SettingsDialog(tessarynGui *gui, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    tessarynGui *gui() const { return _gui; }

    SettingsPage currentPage() const { return _currentPage; }
    void setCurrentPage(SettingsPage page);

    Account *currentAccount() const { return _currentAccount; }
    void setCurrentAccount(Account *account);

    /** The page of the account; the account must not be null. */
    AccountView *accountView(Account *account) const;
    PavoroFileBrowser *fileBrowser(Account *account) const;
    PavoroAdminWidget *adminWidget(Account *account) const;

    /** Shows the widget over every page until it is deleted; a widget already shown is not brought to front. */
    void addModalWidget(QWidget *widget);
    /** An account page shows a modal page: navigation stays off until each request has ceased. */
    void requestModality(Account *account);
    void ceaseModality(Account *account);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void setVisible(bool visible) override;

    Q_INVOKABLE void focusNext();
    Q_INVOKABLE void focusPrevious();

Q_SIGNALS:
    void focusFirst();
    void focusLast();
    void workspaceChanged();
    void currentPageChanged();
    void currentAccountChanged();
    void sidebarVisibilityChanged(bool visible);
    void darkLookChanged();

public Q_SLOTS:
    void createNewAccount();
    void openNewFileMenu();
    bool canCreateFiles() const;
    bool isWorkspacesOverview() const;
    bool canAdminister() const;
    QString adminCreationLabel() const;
    QString storageLabel() const;
    double storageFraction() const;
    void runFolderWizard(VXS::Account *account);
    void toggleSidebar();
    void setSidebarVisible(bool visible);
    bool isSidebarVisible() const;
    /** Whether the window wears its dark look (the chosen one, or the system's). */
    bool isDarkLook() const { return _darkLook; }

protected Q_SLOTS:
    void onAccountAdded(VXS::AccountState *state);
    void onAccountRemoved(VXS::AccountState *state);

protected:
    void changeEvent(QEvent *event) override;

private:
    bool isSidebarLayout() const;
    GeneralSettings *createSettingsPage();
    void createWorkspaceHeader();
    void addAccountPages(AccountState *state);
    void removeFileBrowser(const QUuid &uuid);
    void showSettingsPage();
    void showAccountPage(SettingsPage page);
    void onAdminAvailabilityChanged(PavoroAdminWidget *adminWidget, const QUuid &uuid);
    void onSectionChanged(PavoroFileBrowser *browser, int section);
    void dropModalAccount(Account *account);
    void updateWindowTitle();
    void confirmQuit();

    // The sidebar's stored state, the edition's colours and the header texts.
    static QString sidebarVisibleKey();
    void updatePavoroAppearance();
    void updateWorkspaceHeader();
    void updateNotificationBadge();
    QPushButton *addHeaderTool(QWidget *header, const QString &text, int iconKind, SettingsPage page);
    QWidget *createBrand(QWidget *header);
    void showAccountPopup();
    void showNotificationPopup();

    QWidget *_brandWidget = nullptr;
    QPointer<QWidget> _accountPopup;
    QStackedWidget *_headerSearchStack = nullptr;
    QPushButton *_profileButton = nullptr;
    NotificationBadgeButton *_notificationButton = nullptr;
    QPointer<QWidget> _notificationPopup;
    bool _sidebarVisible = true;
    bool _darkLook = false;
    Ui::SettingsDialog *_ui;
    QHash<QUuid, AccountView *> _accountViews;
    QHash<QUuid, PavoroFileBrowser *> _fileBrowsers;
    QHash<QUuid, PavoroAdminWidget *> _adminWidgets;
    QPointer<Account> _selectedAccount;
    ActivitySettings *_activitySettings = nullptr;
    QWidget *_activityPage = nullptr;
    tessarynGui *_gui;
    QList<Account *> _modalAccounts;
    GeneralSettings *_generalSettings = nullptr;
    QWidget *_settingsPage = nullptr;
    SettingsPage _currentPage = SettingsPage::None;
    QPointer<Account> _currentAccount;
};

/**
 * A name from the server made fit for a rich-text label: blanks collapsed,
 * control and bidirectional-control characters removed, cut to the length
 * with an ellipsis, then HTML-escaped.
 */
TESSARYN_GUI_EXPORT QString safeDisplayText(const QString &text, int maximumLength);

/** The page wrapped with a large title and a subtitle, as the sidebar layout shows its own pages. */
TESSARYN_GUI_EXPORT QWidget *createPageFrame(QWidget *content, const QString &title, const QString &subtitle);

} // namespace VXS
