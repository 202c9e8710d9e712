/*
 * Shows one page per account in a stack and tracks which account is current and which ones ask for
 * modality. Accounts known at start and those added later go through onAccountAdded, which creates
 * the view, files it under the account's uuid and makes the account current. setCurrentAccount
 * switches the page and announces the change. While _modalAccounts holds an entry, the quick
 * widget stays disabled.
 */
#include "settingsdialog.h"
#include "ui_settingsdialog.h"

#include "accountmanager.h"
#include "accountstate.h"
#include "accountview.h"
#include "tessaryngui.h"

#include "libsync/account.h"
#include "libsync/theme.h"

namespace VXS {

SettingsDialog::SettingsDialog(tessarynGui *gui, QWidget *parent)
    : QMainWindow(parent)
    , _gui(gui)
    , _ui(new Ui::SettingsDialog)
{
    // Set before the form so that it also names the group the geometry is kept under.
    setObjectName(QStringLiteral("Settings"));
    _ui->setupUi(this);
    setWindowTitle(Theme::instance()->appNameGUI());

    auto *accountManager = AccountManager::instance();
    connect(accountManager, &AccountManager::accountAdded, this, &SettingsDialog::onAccountAdded);
    connect(accountManager, &AccountManager::accountRemoved, this, &SettingsDialog::onAccountRemoved);
    // Each call makes its account current, so the last usable one in the list is shown at the end.
    for (auto *state : accountManager->accounts()) {
        onAccountAdded(state);
    }
}

SettingsDialog::~SettingsDialog()
{
    // The form object is not a QObject child of the window, so it has to be deleted by hand.
    delete _ui;
}

void SettingsDialog::setCurrentAccount(Account *account)
{
    if (!account || account == _currentAccount) {
        return;
    }
    _currentAccount = account;
    _selectedAccount = account;
    if (auto *view = accountView(account)) {
        _ui->stack->setCurrentWidget(view);
    }
    Q_EMIT currentAccountChanged();
}

AccountView *SettingsDialog::accountView(Account *account) const
{
    // The account must not be null. An unknown uuid gives a null view, which callers check for.
    return _accountViews.value(account->uuid());
}

void SettingsDialog::addModalWidget(QWidget *widget)
{
    tessarynGui::raise();
    if (_ui->dialogStack->indexOf(widget) == -1) {
        _ui->dialogStack->addWidget(widget);
        _ui->dialogStack->setCurrentWidget(widget);
    }
}

void SettingsDialog::requestModality(Account *account)
{
    if (!account) {
        return;
    }
    _ui->quickWidget->setEnabled(false);
    // The first request brings its account forward; later ones wait in the list without changing
    // the page.
    if (_modalAccounts.isEmpty()) {
        setCurrentAccount(account);
    }
    _modalAccounts.append(account);
    tessarynGui::raise();
}

void SettingsDialog::ceaseModality(Account *account)
{
    // One call removes one entry. After requests from A, B and A, ending A leaves B and A, so B
    // becomes current and the quick widget stays disabled.
    if (account && _modalAccounts.removeOne(account) && !_modalAccounts.isEmpty()) {
        setCurrentAccount(_modalAccounts.first());
    }
    _ui->quickWidget->setEnabled(_modalAccounts.isEmpty());
}

void SettingsDialog::runFolderWizard(Account *account)
{
    if (!account) {
        return;
    }
    setCurrentAccount(account);
    if (auto *view = accountView(_currentAccount)) {
        view->slotAddFolder();
    }
}

void SettingsDialog::onAccountAdded(AccountState *state)
{
    if (!state || !state->account()) {
        return;
    }
    auto *view = new AccountView(state, this);
    _ui->stack->addWidget(view);
    // Must come before setCurrentAccount, which looks the view up here to switch the page.
    _accountViews.insert(state->account()->uuid(), view);
    setCurrentAccount(state->account());
}

void SettingsDialog::onAccountRemoved(AccountState *state)
{
    if (!state || !state->account()) {
        return;
    }
    Account *removed = state->account();
    if (_selectedAccount == removed) {
        _selectedAccount.clear();
    }
    // Modal pages that go down with the account's view end no modality of their own.
    if (_modalAccounts.removeAll(removed) > 0) {
        // The account's entries are already gone, so the null call just updates whether the quick
        // widget is enabled.
        ceaseModality(nullptr);
    }
    auto *view = _accountViews.take(removed->uuid());
    if (!view) {
        return;
    }
    _ui->stack->removeWidget(view);
    // Deletion waits for the event loop, so a call still running inside the view can finish.
    view->deleteLater();
    if (_accountViews.isEmpty() || removed != _currentAccount) {
        return;
    }
    const auto accounts = AccountManager::instance()->accounts();
    // Skips the removed account in case the manager's list still holds it.
    const auto next = std::find_if(accounts.cbegin(), accounts.cend(), [removed](AccountState *other) { return other->account() != removed; });
    _currentAccount.clear();
    if (next != accounts.cend()) {
        setCurrentAccount((*next)->account());
    }
}

} // namespace VXS
