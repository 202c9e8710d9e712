#pragma once

#include "gui/tessaryngui_export.h"

#include "accountstate.h"
#include "newaccountmodel.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace VXS {

class Account;

/**
 * Turns a complete new-account model into a registered account: registers it,
 * waits for its first decisive connection result, then either saves it, keeps
 * its refresh token and asks for its folders, or reports why it failed and
 * removes it again. Whoever starts it connects the signals before `build`.
 */
class TESSARYN_GUI_EXPORT NewAccountBuilder : public QObject
{
    Q_OBJECT

public:
    /** Creates the account from the model; nothing is registered until `build`. */
    NewAccountBuilder(const NewAccountModel &model, QObject *parent = nullptr);

    /** Registers the account and waits for its first connection result; call once. */
    void build();

    /** Owned by its account state once registered. */
    Account *account() const { return _account; }
    /** Null until `build` ran, and once the account was removed. */
    AccountState *accountState() const { return _accountState; }
    NewAccount::SyncType syncType() const { return _syncType; }

Q_SIGNALS:
    void requestSetUpSyncFoldersForAccount(VXS::AccountState *accountState, bool useVfs);
    void requestLoadSpacesOnly(VXS::AccountState *accountState);
    void requestFolderWizard(VXS::Account *account);
    void unableToCompleteAccountCreation(const QString &error);

private Q_SLOTS:
    void onAccountStateChanged(VXS::AccountState::State state);

private:
    void completeAccountSetup();
    void abandonAccount();

    QPointer<Account> _account;
    QPointer<AccountState> _accountState;
    NewAccount::SyncType _syncType;
};

} // namespace VXS
