// The folder manager's reactions to events that concern many folders at once:
// accounts connecting and disconnecting, a forced sync, an unsupported server,
// a changed proxy and changed sync options.

#include "folderman.h"

#include "folder.h"
#include "gui/accounts/accountstate.h"
#include "gui/scheduling/syncscheduler.h"

#include "libsync/account.h"
#include "libsync/capabilities.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkProxy>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcFolderManSync, "gui.folder.manager", QtInfoMsg)
}

void FolderMan::slotIsConnectedChanged()
{
    auto *accountState = qobject_cast<AccountState *>(sender());
    auto *account = accountState ? accountState->account() : nullptr;
    if (!account) {
        return;
    }
    if (accountState->isConnected()) {
        qCInfo(lcFolderManSync) << "Account" << account->displayNameWithHost() << "connected, scheduling its folders";
        scheduleFoldersForAccount(account->uuid());
        return;
    }
    qCInfo(lcFolderManSync) << "Account" << account->displayNameWithHost() << "disconnected or paused, terminating or descheduling sync folders";
    // Queued entries stay: the scheduler drops a folder that cannot sync when its turn comes.
    for (auto *folder : foldersForAccount(account->uuid())) {
        if (folder->isSyncRunning()) {
            folder->slotTerminateSync(tr("Account disconnected or paused"));
        }
    }
}

void FolderMan::forceFolderSync(Folder *folder)
{
    if (!folder) {
        return;
    }
    // Stopped first, so that no queued folder starts while the others are interrupted.
    _scheduler->stop();
    for (auto *other : folders()) {
        if (other->isSyncRunning()) {
            other->slotTerminateSync(tr("User triggered force sync"));
            _scheduler->enqueueFolder(other, SyncScheduler::Priority::Low);
        }
    }
    folder->slotWipeErrorBlacklist();
    folder->slotNextSyncFullLocalDiscovery();
    _scheduler->enqueueFolder(folder, SyncScheduler::Priority::High);
    _scheduler->start();
}

void FolderMan::slotServerVersionChanged(Account *account)
{
    if (!account || !_folders.contains(account->uuid())) {
        return;
    }
    if (account->serverSupportLevel() != Account::ServerSupportLevel::Unsupported) {
        return;
    }
    qCWarning(lcFolderManSync) << "The server version is unsupported:" << account->capabilities().status().versionString()
                               << "pausing all folders on the account";
    // The pause is saved with each folder's settings, so it outlasts a restart until the user resumes.
    for (auto *folder : foldersForAccount(account->uuid())) {
        folder->setSyncPaused(true);
    }
}

void FolderMan::setDirtyProxy()
{
    for (auto *folder : folders()) {
        auto *accountState = folder->accountState();
        auto *account = accountState ? accountState->account() : nullptr;
        if (account) {
            // The application-wide proxy that the proxy set-up installed.
            account->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        }
    }
}

void FolderMan::slotReloadSyncOptions()
{
    for (auto *folder : folders()) {
        folder->reloadSyncOptions();
    }
}

} // namespace VXS
