/*
 * Holds the sync folders of all accounts and ties them to the scheduler, the socket API and the
 * settings file. Folders are kept in a map by account id and then by space id; those read from the
 * settings and those created in the GUI both enter it through addFolder, which refuses a second
 * folder on the same place. A folder without a setup error is then connected, so that its signals
 * drive saving, scheduling and status display. Removal runs the other way: the stored settings go
 * first, then the map entry and the connections, and the object itself is deleted later from the
 * event loop.
 */
#include "folderman.h"

#include "folder.h"
#include "folderdefinition.h"
#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/socketapi/socketapi.h"
#include "gui/userprompt.h"
#include "lockwatcher.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"
#include "common/utility.h"
#include "common/vfspluginmanager.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/syncengine.h"
#include "libsync/syncfilestatustracker.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcFolderMan, "gui.folder.manager", QtInfoMsg)

    FolderMan *folderManInstance = nullptr;

    const QString accountsGroup = QStringLiteral("Accounts");

    // Answers 0 when the account or its spaces manager is missing, so the count signals can be
    // sent without a check at each place.
    int spacesCountOf(Account *account)
    {
        return account && account->spacesManager() ? account->spacesManager()->spacesCount() : 0;
    }
}

const QString FolderMan::IgnoreHiddenFilesKey = QStringLiteral("ignoreHiddenFiles");

FolderMan::FolderMan()
    : _lockWatcher(std::make_unique<LockWatcher>())
    , _scheduler(new SyncScheduler(this))
    , _socketApi(std::make_unique<SocketApi>())
{
    auto settings = ConfigFile::makeQSettings();
    // A stored value wins. Where there is none, true is written if the settings may be changed, so
    // that the next start finds an explicit value.
    if (settings.contains(IgnoreHiddenFilesKey)) {
        _ignoreHiddenFiles = settings.value(IgnoreHiddenFilesKey).toBool();
    } else if (ConfigFile::mayWrite(settings, IgnoreHiddenFilesKey)) {
        settings.setValue(IgnoreHiddenFilesKey, true);
    }
    if (auto *accounts = AccountManager::instance()) {
        connect(accounts, &AccountManager::accountRemoved, this, &FolderMan::slotRemoveFoldersForAccount);
    }
    connectLockWatcher();
}

void FolderMan::connectLockWatcher()
{
    // The folder is looked up when the file is unlocked, not when the watch began, so a path whose
    // folder has been removed in the meantime is simply ignored.
    connect(_lockWatcher.get(), &LockWatcher::fileUnlocked, this, [this](const QString &path) {
        if (auto *holder = folderForPath(path)) {
            holder->slotWatchedPathsChanged({path}, Folder::ChangeReason::UnLock);
        }
    });
}

// The caller owns the manager; the global pointer only refers to it and is cleared by the
// destructor. One manager may exist at a time, which the assertion checks.
std::unique_ptr<FolderMan> FolderMan::createInstance()
{
    VX_ASSERT(!folderManInstance);
    std::unique_ptr<FolderMan> manager(new FolderMan());
    folderManInstance = manager.get();
    return manager;
}

FolderMan *FolderMan::instance()
{
    return folderManInstance;
}

FolderMan::~FolderMan()
{
    // This saves the folders and takes them off the socket API, so it has to run while that object
    // still exists. It merely schedules their deletion, which is why the loop below still finds
    // them as children although the map is already empty.
    unloadAndDeleteAllFolders();
    // The folders go now, while the manager is whole: a folder's teardown may
    // run events (a backend waiting for its platform), and those must neither
    // reach a half-destroyed manager nor find a folder's deferred deletion.
    while (auto *folder = findChild<Folder *>(QString(), Qt::FindDirectChildrenOnly)) {
        delete folder;
    }
    // Cleared after the folders are deleted, so code that runs during their teardown can still
    // reach the manager through instance().
    if (folderManInstance == this) {
        folderManInstance = nullptr;
    }
    _folders.clear();
    _unsyncedSpaces.clear();
    _socketApi.reset();
    _lockWatcher.reset();
}

// Rebuilds the whole folder set from the settings, dropping the loaded one first. An account whose
// group is absent is skipped with a warning, but one that fails to load ends the run with nullopt,
// before the folders are scheduled; those set up until then stay in the map.
std::optional<qint64> FolderMan::setupFoldersFromConfig()
{
    setSyncEnabled(false);
    unloadAndDeleteAllFolders();

    auto settings = ConfigFile::makeQSettings();
    settings.beginGroup(accountsGroup);
    const QStringList accountGroups = settings.childGroups();
    qCInfo(lcFolderMan) << "Setup folders from settings file";
    const auto accounts = AccountManager::instance() ? AccountManager::instance()->accounts() : QList<AccountState *>();
    for (auto *accountState : accounts) {
        const auto *account = accountState ? accountState->account() : nullptr;
        if (!account || !accountGroups.contains(account->groupIndex())) {
            qCWarning(lcFolderMan) << "Account id from account manager is missing from Config";
            continue;
        }
        if (!addFoldersFromConfigByAccount(settings, accountState)) {
            return std::nullopt;
        }
    }
    settings.endGroup();

    // Queued first and started afterwards, so the scheduler begins with the folders of all
    // accounts in its queue. With an empty map it is not started here; addFolderFromGui does that
    // once a folder is created.
    if (!_folders.isEmpty()) {
        scheduleAllFolders();
        setSyncEnabled(true);
    }
    return _folders.size();
}

// Expects the settings to stand in the "Accounts" group and reads "<group index>/Folders/<id>"
// below it. Returning false makes setupFoldersFromConfig give up altogether, whereas a single
// refused or invalid definition is passed over and the rest still load. Each way out has to close
// the groups opened so far, or the next account would be read from the wrong place.
bool FolderMan::addFoldersFromConfigByAccount(QSettings &settings, AccountState *accountState)
{
    Account *account = accountState ? accountState->account() : nullptr;
    if (!account || !account->spacesManager()) {
        return false;
    }
    settings.beginGroup(QStringLiteral("%1/Folders").arg(account->groupIndex()));
    const QStringList ids = settings.childGroups();
    for (const auto &id : ids) {
        settings.beginGroup(id);
        const auto definition = FolderDefinition::load(settings, id.toUtf8());
        takeLegacyIgnoreHiddenFiles(settings);
        // Checked before anything opens the journal: a second connection would
        // wait on the lock of the folder that already holds it.
        if (auto *holder = folderUsingPlaceOf(definition)) {
            refuseDefinition(account->uuid(), definition, holder);
            settings.endGroup();
            continue;
        }
        // A journal that this client is too old to read stops the loading before any folder opens
        // it. Two groups are open here, the folder's and the account's, hence the two calls.
        if (SyncJournalDb::dbIsTooNewForClient(definition.absoluteJournalPath())) {
            settings.endGroup();
            settings.endGroup();
            return false;
        }
        // A folder whose space cannot be found is still kept in the map, but marked as
        // unavailable; removeFolderFromGui later relies on that mark.
        if (auto *folder = addFolder(accountState, definition)) {
            folder->setAvailable(folder->space() != nullptr);
        }
        settings.endGroup();
    }
    settings.endGroup();

    followSpaces(account);
    // The subscript creates an empty entry for an account without folders. From then on the
    // account counts as present in the map, which the check in setupFoldersFromConfig and
    // slotRemoveFoldersForAccount both look at.
    Q_EMIT folderListChanged(account->uuid(), _folders[account->uuid()].values());
    emitUnsyncedSpaceCount(account);
    return true;
}

void FolderMan::takeLegacyIgnoreHiddenFiles(QSettings &folderGroup)
{
    // Older versions kept the setting per folder; it is one setting of the
    // application now, and the folder's copy goes once it is taken.
    const QVariant legacy = folderGroup.value(IgnoreHiddenFilesKey);
    if (legacy.isNull()) {
        return;
    }
    // Where writing is refused the old copy stays, and its value is taken again at the next load.
    if (ConfigFile::mayWrite(folderGroup, IgnoreHiddenFilesKey)) {
        folderGroup.remove(IgnoreHiddenFilesKey);
    }
    setIgnoreHiddenFiles(legacy.toBool());
}

void FolderMan::emitUnsyncedSpaceCount(Account *account)
{
    emitUnsyncedSpaceCount(account->uuid(), spacesCountOf(account));
}

// Takes the id and the total instead of the account, and looks the entry up without creating one:
// an account with no record of unsynced spaces reports 0.
void FolderMan::emitUnsyncedSpaceCount(const QUuid &accountId, int totalSpaces)
{
    const auto unsynced = _unsyncedSpaces.constFind(accountId);
    const int count = unsynced == _unsyncedSpaces.cend() ? 0 : static_cast<int>(unsynced->size());
    Q_EMIT unsyncedSpaceCountChanged(accountId, count, totalSpaces);
}

void FolderMan::saveFolder(Folder *folder)
{
    auto settings = ConfigFile::makeQSettings();
    settings.beginGroup(accountsGroup);
    saveFolder(folder, settings);
    settings.endGroup();
}

// Expects the settings to stand in the "Accounts" group, unlike removeFolderSettings, which wants
// the account's own group to be open. A folder without an account has no group to go to and is not
// saved.
void FolderMan::saveFolder(Folder *folder, QSettings &settings)
{
    const auto *account = folder->accountState() ? folder->accountState()->account() : nullptr;
    if (!account || !ConfigFile::mayWrite(settings, QStringLiteral("the folder ") + folder->path())) {
        return;
    }
    settings.beginGroup(QStringLiteral("%1/Folders/%2").arg(account->groupIndex(), QString::fromUtf8(folder->id())));
    FolderDefinition::save(settings, folder->definition());
    settings.endGroup();
}

void FolderMan::removeFolderSettings(Folder *folder)
{
    const auto *account = folder && folder->accountState() ? folder->accountState()->account() : nullptr;
    // Without an account the settings group cannot be named, so nothing is removed, but the
    // automatic saving is still switched off.
    if (!account) {
        disconnectAutoSave(folder);
        return;
    }
    auto settings = ConfigFile::makeQSettings();
    settings.beginGroup(QStringLiteral("Accounts/%1").arg(account->groupIndex()));
    removeFolderSettings(folder, settings);
    settings.endGroup();
}

void FolderMan::removeFolderSettings(Folder *folder, QSettings &settings)
{
    if (!folder) {
        return;
    }
    // Must come before the removal: deleteFolderSync pauses the folder afterwards, and a pause
    // signal still connected to saveFolder would write the group back.
    disconnectAutoSave(folder);
    const QString id = QString::fromUtf8(folder->id());
    // An empty id would turn the key into "Folders/", which names the group holding all of the
    // account's folders, and removing that would take every one of them.
    if (id.isEmpty() || !ConfigFile::mayWrite(settings, QStringLiteral("the removal of the folder ") + folder->path())) {
        return;
    }
    // The folder's entry may lie under any of these groups. Removing one that does not exist has
    // no effect, so there is no need to find out which.
    for (const auto *group : {"Folders/%1", "Multifolders/%1", "FoldersWithPlaceholders/%1"}) {
        settings.remove(QString::fromLatin1(group).arg(id));
    }
}

void FolderMan::disconnectAutoSave(Folder *folder)
{
    if (!folder) {
        return;
    }
    disconnect(folder, SIGNAL(syncPausedChanged(VXS::Folder *, bool)), this, SLOT(saveFolder(VXS::Folder *)));
    disconnect(folder, SIGNAL(vfsModeChanged(VXS::Folder *, VXS::Vfs::Mode)), this, SLOT(saveFolder(VXS::Folder *)));
}

void FolderMan::unloadAndDeleteAllFolders()
{
    if (_folders.isEmpty()) {
        return;
    }
    // Sent with a null account id and an empty list while the folders still exist, so that
    // listeners can let go of their pointers before the deletion is scheduled.
    Q_EMIT folderListChanged(QUuid(), {});
    auto settings = ConfigFile::makeQSettings();
    settings.beginGroup(accountsGroup);
    for (auto account = _folders.begin(); account != _folders.end(); ++account) {
        for (auto *folder : std::as_const(*account)) {
            saveFolder(folder, settings);
            _socketApi->slotUnregisterPath(folder);
            folder->deleteLater();
        }
        account->clear();
        Q_EMIT unsyncedSpaceCountChanged(account.key(), 0, 0);
    }
    settings.endGroup();
    _folders.clear();
    _unsyncedSpaces.clear();
    // The member is emptied before the signals go out, so a listener that calls refusedDefinitions
    // in response already gets an empty list.
    for (const QUuid &accountId : std::exchange(_refusedDefinitions, {}).keys()) {
        Q_EMIT refusedDefinitionsChanged(accountId, {});
    }
}

// Syncing is stopped while the engines are switched over, so that the scheduler starts no run
// halfway through the change. An unchanged value returns early and leaves the scheduler alone.
void FolderMan::setIgnoreHiddenFiles(bool ignore)
{
    if (ignore == _ignoreHiddenFiles) {
        return;
    }
    setSyncEnabled(false);
    // The new value applies to this session even if the settings cannot be changed; it is then
    // just not stored.
    if (auto settings = ConfigFile::settingsToChange({}, IgnoreHiddenFilesKey)) {
        settings->setValue(IgnoreHiddenFilesKey, ignore);
    }
    _ignoreHiddenFiles = ignore;
    for (auto *folder : folders()) {
        if (folder->canSync() && folder->syncEngine()) {
            folder->syncEngine()->setIgnoreHiddenFiles(ignore);
        }
    }
    setSyncEnabled(true);
}

// Checks the definition alone, without looking at other folders; addFolder does that afterwards. A
// relative local path is refused because it would depend on the process's working directory.
bool FolderMan::validateFolderDefinition(const FolderDefinition &definition) const
{
    return !definition.id().isEmpty() && !definition.journalPath().isEmpty() && !definition.localPath().isEmpty()
        && !QDir::isRelativePath(definition.localPath()) && ensureFilesystemSupported(definition);
}

bool FolderMan::ensureFilesystemSupported(const FolderDefinition &)
{
    return true;
}

bool FolderMan::ensureJournalGone(const QString &journalDbFile)
{
    // Existence is tested again on each round, so the loop also ends well if the user deletes the
    // file by hand before choosing Retry. With no journal there, the answer is true without a
    // question.
    while (QFile::exists(journalDbFile) && !QFile::remove(journalDbFile)) {
        qCWarning(lcFolderMan) << "Could not remove old db file at" << journalDbFile;
        const auto answer = UserPrompt::current().ask({UserPrompt::Icon::Warning, tr("Could not reset folder state"),
            tr("An old sync journal '%1' was found, but could not be removed. Please make sure that no application is currently using it.")
                .arg(QDir::fromNativeSeparators(QDir::cleanPath(journalDbFile))),
            UserPrompt::Retry | UserPrompt::Abort});
        // Only a Retry tries again: where no one can be asked, asking again would never end.
        if (answer != UserPrompt::Retry) {
            return false;
        }
    }
    return true;
}

// Finds the folder, of any account, that already uses the definition's local directory or journal,
// or null if the place is free.
Folder *FolderMan::folderUsingPlaceOf(const FolderDefinition &definition) const
{
    const auto sensitivity = Utility::fsCasePreservingButCaseInsensitive() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Cleaned paths are compared first, which makes "/home/u/Sync/" and "/home/u/Docs/../Sync"
    // equal even if neither exists. The canonical form then sees through symbolic links. It is
    // empty for a missing file, so without the existence test two missing paths would count as the
    // same place.
    const auto samePlace = [sensitivity](const QString &a, const QString &b) {
        return QDir::cleanPath(a).compare(QDir::cleanPath(b), sensitivity) == 0
            || (QFileInfo::exists(a) && QFileInfo(a).canonicalFilePath().compare(QFileInfo(b).canonicalFilePath(), sensitivity) == 0);
    };
    const QString journal = definition.absoluteJournalPath();
    for (auto *known : folders()) {
        const FolderDefinition &other = known->definition();
        if (samePlace(definition.localPath(), other.localPath()) || samePlace(journal, other.absoluteJournalPath())) {
            return known;
        }
    }
    return nullptr;
}

void FolderMan::refuseDefinition(const QUuid &accountId, const FolderDefinition &definition, Folder *holder)
{
    qCWarning(lcFolderMan) << "Folder definition" << definition.id() << "refused: its local folder" << definition.localPath()
                           << "or journal is used by" << holder->path() << "- the settings file keeps it unchanged";
    // The messages pile up per account and the signal carries the whole list, so a listener can
    // replace what it shows instead of adding to it.
    _refusedDefinitions[accountId].append(tr("A second sync connection for the local folder %1 was found in the settings and is not used: "
                                             "only one connection may sync a folder.")
                                              .arg(QDir::toNativeSeparators(definition.localPath())));
    Q_EMIT refusedDefinitionsChanged(accountId, _refusedDefinitions.value(accountId));
}

QStringList FolderMan::refusedDefinitions(const QUuid &accountId) const
{
    return _refusedDefinitions.value(accountId);
}

// Finds a free name and creates nothing. For "/home/u/Sync/" it tries "/home/u/Sync (backup)",
// then "/home/u/Sync (backup 2)" and so on until one does not exist. An empty path or "/" gives an
// empty name.
QString FolderMan::getBackupName(QString fullPathName) const
{
    if (fullPathName.endsWith(QLatin1Char('/'))) {
        fullPathName.chop(1);
    }
    if (fullPathName.isEmpty()) {
        return {};
    }
    QString candidate = fullPathName + tr(" (backup)");
    for (int count = 2; QFileInfo::exists(candidate); ++count) {
        candidate = fullPathName + tr(" (backup %1)").arg(count);
    }
    return candidate;
}

QList<Folder *> FolderMan::folders() const
{
    QList<Folder *> result;
    for (const auto &account : _folders) {
        result.append(account.values());
    }
    return result;
}

QList<Folder *> FolderMan::foldersForAccount(const QUuid &accountId) const
{
    return _folders.value(accountId).values();
}

// An unknown account or space gives null, and the lookup adds no entry to the map.
Folder *FolderMan::folder(const QUuid &accountId, const QString &spaceId) const
{
    return _folders.value(accountId).value(spaceId);
}

Folder *FolderMan::folderForPath(const QString &path, QString *relativePath) const
{
    // Both sides end in a slash, so "/home/u/Sync2/a" does not match the folder "/home/u/Sync",
    // while the folder's own path does.
    const QString candidate = QDir::cleanPath(path) + QLatin1Char('/');
    // Only a file system that ignores case may match a folder in another case:
    // elsewhere "/Sync" and "/sync" are two places.
    const auto sensitivity = Utility::fsCasePreservingButCaseInsensitive() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (auto *folder : folders()) {
        const QString prefix = folder->cleanPath() + QLatin1Char('/');
        if (candidate.startsWith(prefix, sensitivity)) {
            if (relativePath) {
                *relativePath = candidate.mid(prefix.size());
                // Takes off the slash added above: for "/home/u/Sync/docs/a.txt" the prefix has 13
                // characters, "docs/a.txt/" remains and becomes "docs/a.txt". For the folder
                // itself the result is empty.
                relativePath->chop(1);
            }
            return folder;
        }
    }
    if (relativePath) {
        relativePath->clear();
    }
    return nullptr;
}

bool FolderMan::isSpaceSynced(GraphApi::Space *space) const
{
    return folderOf(space) != nullptr;
}

Folder *FolderMan::folderOf(const GraphApi::Space *space) const
{
    if (!space) {
        return nullptr;
    }
    // Folders set up before the drive id became the key hold the root item's id.
    Folder *found = folder(space->accountId(), space->driveId());
    return found ? found : folder(space->accountId(), space->id());
}

void FolderMan::setSyncEnabled(bool enabled)
{
    if (enabled) {
        _scheduler->start();
    } else {
        _scheduler->stop();
    }
    qCInfo(lcFolderMan) << Q_FUNC_INFO << enabled;
    // Null stands for a change that concerns no single folder, so listeners must expect it.
    Q_EMIT folderSyncStateChange(nullptr);
}

void FolderMan::scheduleAllFolders()
{
    for (auto it = _folders.cbegin(); it != _folders.cend(); ++it) {
        scheduleFoldersForAccount(it.key());
    }
}

void FolderMan::scheduleFoldersForAccount(const QUuid &accountId)
{
    const auto account = _folders.constFind(accountId);
    if (account == _folders.cend()) {
        return;
    }
    for (auto *folder : *account) {
        // A folder that cannot sync now is left out of the queue; slotFolderSyncPauseChanged adds
        // it once it is resumed.
        if (folder && folder->canSync()) {
            _scheduler->enqueueFolder(folder, SyncScheduler::Priority::Low);
        }
    }
}

// Returns null when the definition is refused or its virtual-files plugin cannot be loaded. A
// space that already has a folder gets that folder back and the new definition is ignored, since a
// second insert under the same key would push the first one out of the map.
Folder *FolderMan::addFolder(AccountState *accountState, const FolderDefinition &definition)
{
    auto *account = accountState ? accountState->account() : nullptr;
    if (!account) {
        return nullptr;
    }
    if (!validateFolderDefinition(definition)) {
        qCWarning(lcFolderMan) << "Folder Definition validation failed for folder" << definition.localPath();
        return nullptr;
    }
    if (auto *known = folder(account->uuid(), definition.spaceId())) {
        qCWarning(lcFolderMan) << "Trying to add folder" << definition.localPath() << "but it already exists in folder list";
        return known;
    }
    if (auto *holder = folderUsingPlaceOf(definition)) {
        qCWarning(lcFolderMan) << "Folder definition" << definition.id() << "refused: its local folder" << definition.localPath()
                               << "or journal is used by" << holder->path();
        return nullptr;
    }
    auto vfs = VfsPluginManager::instance().createVfsFromPlugin(definition.virtualFilesMode());
    if (!vfs) {
        qCWarning(lcFolderMan) << "Could not load plugin for mode" << definition.virtualFilesMode();
        return nullptr;
    }
    // The folder takes over the plugin object and becomes a child of the manager; the destructor
    // depends on that to find folders that are no longer in the map.
    auto *newFolder = new Folder(definition, accountState, std::move(vfs), _ignoreHiddenFiles, this);
    qCInfo(lcFolderMan) << "Adding folder to Folder Map " << newFolder << newFolder->path();
    _folders[account->uuid()].insert(newFolder->spaceId(), newFolder);
    // A folder with a setup error stays in the map but unconnected. retryFolderSetUp connects it
    // if a later attempt succeeds.
    if (!newFolder->hasSetupError()) {
        connectFolder(newFolder);
        Q_EMIT folderSyncStateChange(newFolder);
    }
    return newFolder;
}

// Finishes what addFolder left out for a folder with a setup error. The connections are made just
// after a successful retry, because connecting a folder twice would run its slots twice for each
// signal.
bool FolderMan::retryFolderSetUp(Folder *folder)
{
    if (!folder || !folder->retrySetUp(_ignoreHiddenFiles)) {
        return false;
    }
    connectFolder(folder);
    Q_EMIT folderSyncStateChange(folder);
    return true;
}

bool FolderMan::prepareFolder(const QString &folder)
{
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        return false;
    }
    // An existing directory is taken as it is; the folder marker is dealt with solely for a
    // directory created here.
    if (QFileInfo::exists(folder)) {
        return true;
    }
    VX_ENSURE_OR(QDir().mkpath(folder), return false);
    Folder::prepareFolder(folder);
    return true;
}

// The steps build on each other: the directory has to exist, the journal name is chosen for it,
// and an old journal under that name must be gone before addFolder sets up the folder, or the new
// connection would start from the records of an earlier one. The definition is changed in place.
Folder *FolderMan::addFolderFromScratch(AccountState *accountState, FolderDefinition &&definition, bool useVfs)
{
    if (!prepareFolder(definition.localPath())) {
        return nullptr;
    }
    const QString journal = SyncJournalDb::makeDbName(definition.localPath(), QStringLiteral("journal"));
    if (journal != definition.journalPath()) {
        definition.setJournalPath(journal);
    }
    if (!ensureJournalGone(definition.absoluteJournalPath())) {
        return nullptr;
    }
    if (useVfs) {
        definition.setVirtualFilesMode(VfsPluginManager::instance().bestAvailableVfsMode());
    }
    auto *newFolder = addFolder(accountState, definition);
    if (newFolder) {
        qCDebug(lcFolderMan) << "Local sync folder" << definition.localPath() << "successfully created!";
    } else {
        qCWarning(lcFolderMan) << "Failed to create local sync folder!";
    }
    return newFolder;
}

void FolderMan::addFolderFromGui(AccountState *accountState, const SyncConnectionDescription &description)
{
    auto *account = accountState ? accountState->account() : nullptr;
    if (!account) {
        return;
    }
    // Syncing stays off until the end of the method, so the new folder cannot start before its
    // selective sync lists are stored. A failed creation also reaches the call that turns it on
    // again.
    setSyncEnabled(false);
    FolderDefinition definition(description.davUrl, description.spaceId, description.displayName);
    definition.setLocalPath(description.localPath);
    definition.setTargetPath(description.remotePath);
    definition.setPriority(description.priority);
    if (auto *newFolder = addFolderFromScratch(accountState, std::move(definition), description.useVirtualFiles)) {
        saveFolder(newFolder);
        Q_EMIT folderAdded(account->uuid(), newFolder);
        auto unsynced = _unsyncedSpaces.find(account->uuid());
        // The count is announced just when the space was listed as unsynced; remove tells whether
        // it was.
        if (unsynced != _unsyncedSpaces.end() && unsynced->remove(newFolder->spaceId())) {
            Q_EMIT unsyncedSpaceCountChanged(account->uuid(), static_cast<int>(unsynced->size()), spacesCountOf(account));
        }
        // These lists live in the folder's journal and have to be there before the first run is
        // queued, or that run would not know which paths the user left out.
        newFolder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, description.selectiveSyncBlackList);
        newFolder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, {QStringLiteral("/")});
        enqueueNewFolder(newFolder);
    }
    setSyncEnabled(true);
}

void FolderMan::removeFolderFromGui(Folder *folder)
{
    auto *account = folder && folder->accountState() ? folder->accountState()->account() : nullptr;
    if (!account) {
        return;
    }
    // Sent first, while the folder is still registered and connected, so that listeners can still
    // ask it for its details.
    Q_EMIT folderRemoved(account->uuid(), folder);
    // The space of an available folder goes back among the unsynced ones, under its drive id, or
    // under the folder's own space id if the space is no longer known. An unavailable folder adds
    // nothing to the count.
    if (folder->isAvailable()) {
        auto &unsynced = _unsyncedSpaces[account->uuid()];
        auto *space = folder->space();
        unsynced.insert(space ? space->driveId() : folder->spaceId(), space);
        Q_EMIT unsyncedSpaceCountChanged(account->uuid(), static_cast<int>(unsynced.size()), spacesCountOf(account));
    }
    removeFolderSettings(folder);
    deleteFolderSync(folder);
}

// Leaves the stored settings alone: callers run removeFolderSettings first, which also stops the
// pause below from saving the folder again. The running sync is ended before the journal is wiped.
// deleteLater keeps the object alive until control is back in the event loop, so code further up
// the stack can still finish with it.
void FolderMan::deleteFolderSync(Folder *folder)
{
    auto *account = folder && folder->accountState() ? folder->accountState()->account() : nullptr;
    if (!account) {
        return;
    }
    auto registered = _folders.find(account->uuid());
    if (registered == _folders.end()) {
        return;
    }
    qCInfo(lcFolderMan) << "Removing " << folder->path();
    if (folder->isSyncRunning()) {
        folder->slotTerminateSync(tr("Folder is about to be removed"));
    }
    folder->setSyncPaused(true);
    folder->wipeForRemoval();
    registered->remove(folder->spaceId());
    disconnectFolder(folder);
    folder->deleteLater();
}

void FolderMan::slotRemoveFoldersForAccount(AccountState *accountState)
{
    auto *account = accountState ? accountState->account() : nullptr;
    if (!account || !_folders.contains(account->uuid())) {
        return;
    }
    auto settings = ConfigFile::makeQSettings();
    settings.beginGroup(QStringLiteral("Accounts/%1").arg(account->groupIndex()));
    Q_EMIT folderListChanged(account->uuid(), {});
    // A copy is walked because deleteFolderSync takes each folder out of the map during the loop.
    const auto accountFolders = _folders.value(account->uuid());
    for (auto *folder : accountFolders) {
        removeFolderSettings(folder, settings);
        deleteFolderSync(folder);
    }
    settings.endGroup();
    _folders.remove(account->uuid());
    _unsyncedSpaces.remove(account->uuid());
    _refusedDefinitions.remove(account->uuid());
    Q_EMIT unsyncedSpaceCountChanged(account->uuid(), 0, 0);
}

void FolderMan::connectFolder(Folder *folder)
{
    if (!folder || folder->hasSetupError()) {
        return;
    }
    auto *socketApi = _socketApi.get();
    // The socket API is the context object here, so the connection ends with it and
    // disconnectFolder can cut it by naming that receiver.
    connect(folder, &Folder::syncStateChange, socketApi, [socketApi, folder] { socketApi->slotUpdateFolderView(folder); });
    connect(folder, &Folder::syncStarted, this, &FolderMan::slotFolderSyncStarted);
    connect(folder, &Folder::syncFinished, this, &FolderMan::slotFolderSyncFinished);
    connect(folder, &Folder::syncStateChange, this, [this, folder] { Q_EMIT folderSyncStateChange(folder); });
    connect(folder, &Folder::syncPausedChanged, this, &FolderMan::slotFolderSyncPauseChanged);
    connect(folder, &Folder::canSyncChanged, this, &FolderMan::slotFolderCanSyncChanged);
    // These two are matched by their text at run time, so a renamed signal or slot still compiles
    // but no longer connects. The same strings in disconnectAutoSave let it undo just the saving
    // and leave the other connections in place.
    connect(folder, SIGNAL(syncPausedChanged(VXS::Folder *, bool)), this, SLOT(saveFolder(VXS::Folder *)));
    connect(folder, SIGNAL(vfsModeChanged(VXS::Folder *, VXS::Vfs::Mode)), this, SLOT(saveFolder(VXS::Folder *)));
    connectStatusTracker(folder);
    registerFolderWithSocketApi(folder);
}

namespace {
    // The tracker belongs to the engine, so the pointer is valid no longer than the engine is.
    // Null means that the folder has no engine.
    SyncFileStatusTracker *statusTrackerOf(Folder *folder)
    {
        auto *engine = folder->syncEngine();
        return engine ? &engine->syncFileStatusTracker() : nullptr;
    }
}

void FolderMan::connectStatusTracker(Folder *folder)
{
    if (auto *tracker = statusTrackerOf(folder)) {
        connect(tracker, &SyncFileStatusTracker::fileStatusChanged, _socketApi.get(), &SocketApi::broadcastStatusPushMessage);
        connect(folder, &Folder::watchedFileChangedExternally, tracker, &SyncFileStatusTracker::slotPathTouched);
    }
}

// Undoes connectStatusTracker; a connection added there must be covered here too.
void FolderMan::disconnectStatusTracker(Folder *folder)
{
    if (auto *tracker = statusTrackerOf(folder)) {
        disconnect(tracker, &SyncFileStatusTracker::fileStatusChanged, _socketApi.get(), &SocketApi::broadcastStatusPushMessage);
        disconnect(folder, nullptr, tracker, nullptr);
    }
}

// Undoes connectFolder. Folders with a setup error were not connected, so there is nothing to undo
// for them. The path is unregistered explicitly, since after the cut no signal from the folder
// would do it.
void FolderMan::disconnectFolder(Folder *folder)
{
    if (!folder || folder->hasSetupError()) {
        return;
    }
    _socketApi->slotUnregisterPath(folder);
    disconnect(folder, nullptr, _socketApi.get(), nullptr);
    disconnect(folder, nullptr, this, nullptr);
    // Keeps late signals of the engine from reaching a folder that is merely waiting to be
    // deleted.
    if (auto *engine = folder->syncEngine()) {
        disconnect(engine, nullptr, folder, nullptr);
    }
    disconnectStatusTracker(folder);
}

void FolderMan::registerFolderWithSocketApi(Folder *folder)
{
    // A folder that cannot sync yet is passed over here and registered by slotFolderCanSyncChanged
    // once it can.
    if (folder && QFileInfo::exists(folder->path()) && folder->canSync()) {
        _socketApi->slotRegisterPath(folder);
    }
}

void FolderMan::slotFolderCanSyncChanged()
{
    // The signal's sender tells which folder is meant, so this works as a slot alone; in a direct
    // call there is no sender.
    auto *f = qobject_cast<Folder *>(sender());
    VX_ASSERT(f);
    if (!f) {
        return;
    }
    auto *folder = f;
    if (folder->canSync()) {
        _socketApi->slotRegisterPath(folder);
    } else {
        _socketApi->slotUnregisterPath(folder);
    }
}

void FolderMan::slotFolderSyncPauseChanged(Folder *folder, bool paused)
{
    if (!folder) {
        qCCritical(lcFolderMan) << "slotFolderSyncPaused called with empty folder";
        return;
    }
    // Resuming puts the folder in the queue. Pausing needs nothing here, as saving the new state
    // hangs on its own connection.
    if (!paused && folder->canSync()) {
        _scheduler->enqueueFolder(folder, SyncScheduler::Priority::Low);
    }
}

namespace {
    void logRunEdge(QObject *sender, const char *edge)
    {
        auto *f = qobject_cast<Folder *>(sender);
        VX_ASSERT(f);
        if (!f) {
            return;
        }
        auto *folder = f;
        const auto *account = folder->accountState() ? folder->accountState()->account() : nullptr;
        // The text passed in ends with an opening bracket, which is closed here after the path.
        qCInfo(lcFolderMan).noquote() << edge << folder->shortGuiLocalPath() << "] of account ["
                                      << (account ? account->displayNameWithHost() : QString()) << "] with remote ["
                                      << Utility::concatUrlPath(folder->webDavUrl(), folder->remotePath()).toDisplayString() << "]";
    }
}

void FolderMan::slotFolderSyncStarted()
{
    logRunEdge(sender(), ">========== Sync started for folder [");
}

void FolderMan::slotFolderSyncFinished(const SyncResult &)
{
    logRunEdge(sender(), "<========== Sync finished for folder [");
}

void FolderMan::slotSyncOnceFileUnlocks(const QString &path, FileSystem::LockMode mode)
{
    // Once the file is free, the handler set up in connectLockWatcher reports the path to its
    // folder as changed.
    _lockWatcher->addFile(path, mode);
}

} // namespace VXS
