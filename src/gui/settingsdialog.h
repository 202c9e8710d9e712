#pragma once

#include "tessaryngui_export.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtWidgets/QMainWindow>

#include "libsync/account.h"

namespace VXS {

class Account;
class AccountState;
class AccountView;
class tessarynGui;

namespace Ui {
    class SettingsDialog;
}

/** The client's main window: a top-level window that the tray object owns. */
class TESSARYN_GUI_EXPORT SettingsDialog : public QMainWindow
{
    Q_OBJECT
    Q_MOC_INCLUDE("libsync/account.h")
    Q_MOC_INCLUDE("gui/accountstate.h")

public:
    explicit SettingsDialog(tessarynGui *gui, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    tessarynGui *gui() const { return _gui; }

    Account *currentAccount() const { return _currentAccount; }
    void setCurrentAccount(Account *account);

    /** The page of the account; the account must not be null. */
    AccountView *accountView(Account *account) const;

    /** Shows the widget over every page until it is deleted; a widget already shown is not brought to front. */
    void addModalWidget(QWidget *widget);
    /** An account page shows a modal page: navigation stays off until each request has ceased. */
    void requestModality(Account *account);
    void ceaseModality(Account *account);

Q_SIGNALS:
    void currentAccountChanged();

public Q_SLOTS:
    void runFolderWizard(VXS::Account *account);

protected Q_SLOTS:
    void onAccountAdded(VXS::AccountState *state);
    void onAccountRemoved(VXS::AccountState *state);

private:
    tessarynGui *_gui;
    Ui::SettingsDialog *_ui;
    QHash<QUuid, AccountView *> _accountViews;
    QPointer<Account> _currentAccount;
    QPointer<Account> _selectedAccount;
    QList<Account *> _modalAccounts;
};

} // namespace VXS
