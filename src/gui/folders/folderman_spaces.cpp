// The folder manager's share of an account's spaces: the folders of a new
// account, and spaces that appear or disappear later.

#include "folderman.h"

#include "folder.h"
#include "folderdefinition.h"
#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/scheduling/syncscheduler.h"

#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/theme.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>

namespace VXS {

namespace {
    // Turns an account's spaces into sync folders, or records them in _unsyncedSpaces when they
    // get none. The two set-up methods wait until the space list is ready, then do one pass over
    // it and call followSpaces, which connects the handlers for spaces that appear or vanish
    // later. The handlers share _unsyncedSpaces and the folder registry: a space found in either
    // is not treated as new. After a pass over the spaces, the unsynced count is announced
    // together with the total.
    Q_LOGGING_CATEGORY(lcFolderManSpaces, "gui.folder.manager", QtInfoMsg)

    GraphApi::SpacesManager *spacesManagerOf(AccountState *accountState)
    {
        auto *account = accountState ? accountState->account() : nullptr;
        return account ? account->spacesManager() : nullptr;
    }
}

void FolderMan::setUpInitialSyncFolders(AccountState *accountState, bool useVfs)
{
    // The call may run long after this method returns, so the account state is held in a QPointer.
    // If it is destroyed meanwhile, the pointer reads null, spacesManagerOf returns null and the
    // load ends without touching it.
    whenSpacesReady(accountState, [this, state = QPointer<AccountState>(accountState), useVfs] { loadSpacesAndCreateFolders(state, useVfs); });
}

void FolderMan::setUpInitialSpaces(AccountState *accountState)
{
    whenSpacesReady(accountState, [this, state = QPointer<AccountState>(accountState)] { loadSpacesAlone(state); });
}

void FolderMan::whenSpacesReady(AccountState *accountState, const std::function<void()> &call)
{
    auto *spaces = spacesManagerOf(accountState);
    if (!spaces) {
        return;
    }
    if (spaces->isReady()) {
        call();
    } else {
        // Single-shot, because a later ready signal would otherwise run the whole initial set-up
        // again. With this as context, the connection also ends with the folder manager.
        connect(spaces, &GraphApi::SpacesManager::ready, this, call, Qt::SingleShotConnection);
    }
}

void FolderMan::enqueueNewFolder(Folder *folder)
{
    if (folder->isReady() || folder->hasSetupError()) {
        _scheduler->enqueueFolder(folder, SyncScheduler::Priority::High);
        return;
    }
    // The backend starts after this call, and the scheduler refuses a folder
    // before that: the urgent request waits for the start.
    connect(
        &folder->vfs(), &Vfs::started, folder,
        [this, folder] {
            // The queued call arrives some time after the start, so the folder's state is checked
            // again at that moment. The folder is also the context object, so the call is dropped
            // if it is deleted first.
            if (folder->canSync()) {
                _scheduler->enqueueFolder(folder, SyncScheduler::Priority::High);
            }
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void FolderMan::loadSpacesAndCreateFolders(AccountState *accountState, bool useVfs)
{
    auto *spaces = spacesManagerOf(accountState);
    if (!spaces || spaces->spacesCount() == 0) {
        return;
    }
    auto *account = accountState->account();
    // Switched off while folders are created and saved. Every way out below this line has to
    // switch it on again, as the failed prepareFolder branch does.
    setSyncEnabled(false);
    auto settings = ConfigFile::makeQSettings();
    // The group stays open across the loop, since each saveFolder call writes through this same
    // settings object.
    settings.beginGroup(QStringLiteral("Accounts"));
    const QString syncRoot = account->defaultSyncRoot();
    if (!prepareFolder(syncRoot)) {
        setSyncEnabled(true);
        return;
    }
    Utility::setupFavLink(syncRoot);
    for (auto *space : spaces->spaces()) {
        const QString localPath = proposeSpaceFolder(account, space);
        if (localPath.isEmpty()) {
            // Without a free valid directory the space is not lost: it is kept as unsynced and the
            // loop goes on with the next one.
            _unsyncedSpaces[account->uuid()].insert(space->driveId(), space);
            continue;
        }
        FolderDefinition definition(space->webDavUrl(), space->driveId(), space->displayName());
        definition.setPriority(space->sortPriority());
        definition.setLocalPath(localPath);
        definition.setTargetPath(QString());
        if (auto *folder = addFolderFromScratch(accountState, std::move(definition), useVfs)) {
            saveFolder(folder, settings);
            enqueueNewFolder(folder);
        }
    }
    settings.endGroup();
    setSyncEnabled(true);
    followSpaces(account);
    Q_EMIT folderListChanged(account->uuid(), _folders[account->uuid()].values());
    emitUnsyncedSpaceCount(account->uuid(), spaces->spacesCount());
}

void FolderMan::loadSpacesAlone(AccountState *accountState)
{
    auto *spaces = spacesManagerOf(accountState);
    if (!spaces) {
        return;
    }
    auto *account = accountState->account();
    onSpacesAdded(account->uuid(), spaces->spaces(), spaces->spacesCount());
    followSpaces(account);
}

void FolderMan::followSpaces(Account *account)
{
    auto *spaces = account ? account->spacesManager() : nullptr;
    if (!spaces) {
        return;
    }
    _scheduler->connectSpacesManager(spaces);
    // Several set-ups may follow the same account: one connection each is enough.
    connect(spaces, &GraphApi::SpacesManager::spacesAdded, this, &FolderMan::onSpacesAdded, Qt::UniqueConnection);
    // Qt::UniqueConnection recognises duplicates only for pointers to member functions, so these
    // handlers cannot become lambdas without losing that protection.
    connect(spaces, &GraphApi::SpacesManager::spacesRemoved, this, &FolderMan::onSpacesRemoved, Qt::UniqueConnection);
}

QString FolderMan::proposeSpaceFolder(Account *account, GraphApi::Space *space) const
{
    // If "Reports" is taken under the sync root, "Reports (2)" is tried next, and so on up to
    // "Reports (99)". A relative or empty sync root gives an empty result.
    return findGoodPathForNewSyncFolder(account->defaultSyncRoot(), space->defaultFolderName(), NewFolderType::SpaceFolder, space->accountId());
}

void FolderMan::onSpacesAdded(const QUuid &accountId, const QList<GraphApi::Space *> &spaces, int totalSpaces)
{
    auto *accounts = AccountManager::instance();
    auto *accountState = accounts ? accounts->accountState(accountId) : nullptr;
    auto *account = accountState ? accountState->account() : nullptr;
    if (!account) {
        return;
    }
    // This creates the account's entry even if nothing is inserted, so onSpacesRemoved no longer
    // returns early for this account.
    auto &unsynced = _unsyncedSpaces[accountId];
    QList<GraphApi::Space *> newSpaces;
    for (auto *space : spaces) {
        if (unsynced.contains(space->driveId())) {
            continue;
        }
        if (auto *known = folderOf(space)) {
            // Reverses the setAvailable(false) of onSpacesRemoved when a space comes back; its
            // existing folder is used again instead of a second one being created.
            known->setAvailable(true);
            continue;
        }
        newSpaces.append(space);
    }
    if (!Theme::instance()->syncNewlyDiscoveredSpaces()) {
        for (auto *space : std::as_const(newSpaces)) {
            unsynced.insert(space->driveId(), space);
        }
        // Emptied so that the loop below creates no folders for spaces just recorded as unsynced.
        newSpaces.clear();
    }
    for (auto *space : std::as_const(newSpaces)) {
        qCInfo(lcFolderManSpaces) << "Adding sync connection for newly discovered space" << space->displayName();
        const QString localPath = proposeSpaceFolder(account, space);
        if (localPath.isEmpty()) {
            // The entry is looked up again, because a reference into a QHash does not survive a
            // rehash of the outer table.
            _unsyncedSpaces[accountId].insert(space->driveId(), space);
            continue;
        }
        SyncConnectionDescription description;
        description.davUrl = space->webDavUrl();
        description.spaceId = space->driveId();
        description.localPath = localPath;
        description.displayName = space->displayName();
        description.useVirtualFiles = Theme::instance()->showVirtualFilesOption();
        description.priority = space->sortPriority();
        addFolderFromGui(accountState, description);
    }
    emitUnsyncedSpaceCount(accountId, totalSpaces);
}

void FolderMan::onSpacesRemoved(const QUuid &accountId, const QStringList &spaceIds, int totalSpaces)
{
    auto unsynced = _unsyncedSpaces.find(accountId);
    const bool hasUnsynced = unsynced != _unsyncedSpaces.end();
    if (!hasUnsynced && !_folders.contains(accountId)) {
        return;
    }
    for (const auto &id : spaceIds) {
        if (hasUnsynced) {
            // Drops the stored raw pointer along with the space; an id that is not listed is
            // ignored.
            unsynced->remove(id);
        }
        // The folder and its settings stay: the space may come back.
        if (auto *known = folder(accountId, id)) {
            known->setAvailable(false);
        }
    }
    emitUnsyncedSpaceCount(accountId, totalSpaces);
}

} // namespace VXS
