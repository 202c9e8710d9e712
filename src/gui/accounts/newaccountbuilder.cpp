/*
 * Drives the setup of a new account from the state changes of its AccountState. build() registers
 * the account and listens; the first decisive state cuts the connection and leads either to saving
 * and the folder requests or to the error signal and removal. Both object pointers are guarded,
 * because receivers of the signals may remove the account in between.
 */
#include "newaccountbuilder.h"

#include "accountmanager.h"
#include "libsync/account.h"
#include "libsync/creds/abstractcredentials.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcNewAccountBuilder, "gui.newaccountbuilder", QtInfoMsg)
}

NewAccountBuilder::NewAccountBuilder(const NewAccountModel &model, QObject *parent)
    : QObject(parent)
    , _account(AccountManager::instance()->createAccount(model))
    , _syncType(model.syncType())
{
}

void NewAccountBuilder::build()
{
    _accountState = AccountManager::instance()->addAccount(_account);
    connect(_accountState, &AccountState::stateChanged, this, &NewAccountBuilder::onAccountStateChanged);
    _accountState->setSettingUp(true);
}

void NewAccountBuilder::onAccountStateChanged(AccountState::State state)
{
    switch (state) {
    case AccountState::Connected:
        // Disconnected first, so that state changes during or after the setup cannot run it a
        // second time.
        disconnect(_accountState, nullptr, this, nullptr);
        completeAccountSetup();
        return;
    case AccountState::ServiceUnavailable:
    case AccountState::MaintenanceMode:
    case AccountState::NetworkError:
    case AccountState::ConfigurationError:
        disconnect(_accountState, nullptr, this, nullptr);
        abandonAccount();
        return;
    case AccountState::SignedOut:
    case AccountState::Disconnected:
    case AccountState::AskingCredentials:
    case AccountState::Connecting:
        // Not decisive yet: credentials and checks may still lead to a connection.
        return;
    }
}

void NewAccountBuilder::completeAccountSetup()
{
    AccountManager::instance()->saveAccount(_account);
    // The account is saved in any case, its credentials only when they are ready.
    if (auto *credentials = _account->credentials(); credentials && credentials->ready()) {
        credentials->persist();
        Q_EMIT _account->credentialsFetched();
    }
    if (_syncType == NewAccount::SELECTIVE_SYNC) {
        Q_EMIT requestLoadSpacesOnly(_accountState);
    } else {
        Q_EMIT requestSetUpSyncFoldersForAccount(_accountState, _syncType == NewAccount::USE_VFS);
    }
    // A receiver of the requests above may have removed the account meanwhile.
    if (_accountState) {
        _accountState->setSettingUp(false);
    }
    // Tested again because the account may be gone by now. The wizard is requested only after the
    // setting-up mark has been taken off the state.
    if (_syncType == NewAccount::SELECTIVE_SYNC && _account) {
        Q_EMIT requestFolderWizard(_account);
    }
    deleteLater();
}

void NewAccountBuilder::abandonAccount()
{
    // Read before the signal below, whose receivers may already remove the state.
    const QStringList errors = _accountState->connectionErrors();
    const QString detail = errors.isEmpty() ? tr("no error details are available") : errors.first();
    qCWarning(lcNewAccountBuilder) << "Account creation failed:" << detail;
    Q_EMIT unableToCompleteAccountCreation(tr("Unable to connect to server during account creation: %1.").arg(detail));
    // The manager releases the state deferred: we may be inside its own signal here.
    if (_accountState) {
        AccountManager::instance()->deleteAccount(_accountState);
    }
}

} // namespace VXS
