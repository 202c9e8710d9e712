#pragma once

#include "gui/tessaryngui_export.h"

#include "common/filesystembase.h"
#include "common/vfs.h"
#include "libsync/syncresult.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace VXS {

class Account;
class AccountState;
class Folder;
class FolderDefinition;
class LockWatcher;
class SocketApi;
class SyncScheduler;

namespace GraphApi {
    class Space;
}

/**
 * The owner of every sync folder of every account: it loads them from the
 * settings file, keeps them in a registry by account and space, saves their
 * definitions, adds and removes them, and starts their runs through the one
 * scheduler. The client program creates the one instance; folders reach it
 * through instance(). GUI thread only.
 */
class TESSARYN_GUI_EXPORT FolderMan : public QObject
{
    Q_OBJECT

public:
    /** The kind of directory a proposed local path is checked for. */
    enum class NewFolderType {
        /** An account's sync root, under which its space folders go. */
        SyncRoot = 0,
        /** The folder of one space, normally inside the account's sync root. */
        SpaceFolder = 1,
    };
    Q_ENUM(NewFolderType)

    /** A new sync connection as the folder wizard or a new space describes it. */
    struct SyncConnectionDescription
    {
        QUrl davUrl;
        QString spaceId;
        QString localPath;
        QString remotePath;
        QString displayName;
        bool useVirtualFiles = false;
        uint32_t priority = 0;
        QSet<QString> selectiveSyncBlackList;
    };

    static const QString IgnoreHiddenFilesKey;

    /** The process's folder manager, owned by the caller; a second call replaces the instance pointer. */
    static std::unique_ptr<FolderMan> createInstance();
    /** Null before createInstance and after the destructor. */
    static FolderMan *instance();

    ~FolderMan() override;

    /** Loads every account's folders; the number of accounts read, nothing on failure. */
    std::optional<qint64> setupFoldersFromConfig();
    void unloadAndDeleteAllFolders();

    Folder *addFolder(AccountState *accountState, const FolderDefinition &definition);
    /**
     * Tries the set-up of a folder that failed it again (Folder::retrySetUp);
     * true when it succeeded, and the folder is then wired as one set up at once.
     */
    bool retryFolderSetUp(Folder *folder);
    void addFolderFromGui(AccountState *accountState, const SyncConnectionDescription &description);
    void removeFolderSettings(Folder *folder);

    bool ignoreHiddenFiles() const { return _ignoreHiddenFiles; }
    void setIgnoreHiddenFiles(bool ignore);

    static bool ensureFilesystemSupported(const FolderDefinition &definition);
    /** Removes an old journal; asks the user to retry while it cannot be removed. False when the user gave up. */
    static bool ensureJournalGone(const QString &journalDbFile);
    /** The first free name of the form "<path> (backup)", "<path> (backup 2)", … */
    QString getBackupName(QString fullPathName) const;

    QList<Folder *> folders() const;
    QList<Folder *> foldersForAccount(const QUuid &accountId) const;
    Folder *folder(const QUuid &accountId, const QString &spaceId) const;
    Folder *folderForPath(const QString &path, QString *relativePath = nullptr) const;
    bool isSpaceSynced(GraphApi::Space *space) const;
    /** The folder that syncs the space, whether its settings name the space by drive id or, as older ones do, by root item id. */
    Folder *folderOf(const GraphApi::Space *space) const;

    void setSyncEnabled(bool enabled);
    /** After a proxy change: every folder's account takes the application-wide proxy for its next requests. */
    void setDirtyProxy();

    /**
     * Why the directory cannot become a new folder of the type for the account;
     * empty when it can. It must not overlap a sync folder, hold a journal, carry
     * another application's or account's marking, and must lie in a writable
     * directory.
     */
    QString checkPathValidity(const QString &path, NewFolderType type, const QUuid &accountId) const;
    /**
     * The first valid free directory of the form "<basePath>/<newFolder>",
     * "<basePath>/<newFolder> (2)" … " (99)", canonical; empty when there is none.
     */
    QString findGoodPathForNewSyncFolder(const QString &basePath, const QString &newFolder, NewFolderType type, const QUuid &accountId) const;
    /** A free directory in the home directory named after the account; empty when there is none. */
    static QString suggestSyncFolder(NewFolderType type, const QUuid &accountId, const QString &displayName, const QUrl &url);
    /** The application's name, in this edition followed by the account's name or server in parentheses. */
    static QString accountFolderLabel(const QString &displayName, const QUrl &url);

    /**
     * Why folder definitions of the account's settings were not loaded: each
     * wanted a local folder or journal that an earlier folder already uses.
     */
    QStringList refusedDefinitions(const QUuid &accountId) const;

    SyncScheduler *scheduler() const { return _scheduler; }
    LockWatcher *lockWatcher() const { return _lockWatcher.get(); }
    SocketApi *socketApi() const { return _socketApi.get(); }

Q_SIGNALS:
    void folderSyncStateChange(VXS::Folder *folder);
    void folderListChanged(const QUuid &accountId, const QList<VXS::Folder *> &folders);
    void folderAdded(const QUuid &accountId, VXS::Folder *folder);
    void folderRemoved(const QUuid &accountId, VXS::Folder *folder);
    void unsyncedSpaceCountChanged(const QUuid &accountId, int unsyncedCount, int totalSpaces);
    void refusedDefinitionsChanged(const QUuid &accountId, const QStringList &messages);

public Q_SLOTS:
    /** A sync met a locked file: a run follows once the file is free. */
    void slotSyncOnceFileUnlocks(const QString &path, VXS::FileSystem::LockMode mode);
    void removeFolderFromGui(VXS::Folder *folder);
    void slotFolderSyncPauseChanged(VXS::Folder *folder, bool paused);
    void slotFolderCanSyncChanged();
    void slotFolderSyncStarted();
    void slotFolderSyncFinished(const VXS::SyncResult &result);
    void slotRemoveFoldersForAccount(VXS::AccountState *accountState);
    void saveFolder(VXS::Folder *folder);

    /** The sending account state connected: its folders are queued; disconnected: their runs end. */
    void slotIsConnectedChanged();
    /** Runs the folder next, with a full local discovery and a clean error memory; interrupted runs follow. */
    void forceFolderSync(VXS::Folder *folder);
    /** A server whose version is not supported pauses every folder of the account, also for later starts. */
    void slotServerVersionChanged(VXS::Account *account);
    /** The general settings changed: every folder's engine takes them for its next run. */
    void slotReloadSyncOptions();

    /** A new account's spaces become sync folders under its sync root, once its spaces are listed. */
    void setUpInitialSyncFolders(VXS::AccountState *accountState, bool useVfs);
    /** A new account's spaces are only listed as spaces without folder, once they are known. */
    void setUpInitialSpaces(VXS::AccountState *accountState);

private:
    FolderMan();

    /** The checks of checkPathValidity that look at the file system, from the nearest existing ancestor up. */
    static QString findExistingFolderAndCheckValidity(const QString &path, NewFolderType type, const QUuid &accountId);

    bool addFoldersFromConfigByAccount(QSettings &settings, AccountState *accountState);
    /** Moves a folder group's own "ignoreHiddenFiles" of an older layout into the one setting. */
    void takeLegacyIgnoreHiddenFiles(QSettings &folderGroup);
    void saveFolder(Folder *folder, QSettings &settings);
    void removeFolderSettings(Folder *folder, QSettings &settings);
    void disconnectAutoSave(Folder *folder);
    bool validateFolderDefinition(const FolderDefinition &definition) const;
    /** The folder whose local folder or journal is the definition's own; null when none. */
    Folder *folderUsingPlaceOf(const FolderDefinition &definition) const;
    void refuseDefinition(const QUuid &accountId, const FolderDefinition &definition, Folder *holder);
    Folder *addFolderFromScratch(AccountState *accountState, FolderDefinition &&definition, bool useVfs);
    static bool prepareFolder(const QString &folder);
    void deleteFolderSync(Folder *folder);
    void connectFolder(Folder *folder);
    void disconnectFolder(Folder *folder);
    /** The per-file status of the folder's engine reaches the shell, and outside changes reach the status. */
    void connectStatusTracker(Folder *folder);
    void disconnectStatusTracker(Folder *folder);
    void registerFolderWithSocketApi(Folder *folder);
    void scheduleAllFolders();
    void scheduleFoldersForAccount(const QUuid &accountId);
    void emitUnsyncedSpaceCount(Account *account);
    /** A released file goes to the folder that holds it, as a change to sync. */
    void connectLockWatcher();
    void emitUnsyncedSpaceCount(const QUuid &accountId, int totalSpaces);

    /** Queues a folder just created at High; one whose backend has not started yet, once it has. */
    void enqueueNewFolder(Folder *folder);
    /** Runs the call now when the account's spaces are listed, else once when they are. */
    void whenSpacesReady(AccountState *accountState, const std::function<void()> &call);
    void loadSpacesAndCreateFolders(AccountState *accountState, bool useVfs);
    void loadSpacesAlone(AccountState *accountState);
    /** Lets the scheduler and the space handlers follow the account's spaces from now on. */
    void followSpaces(Account *account);
    void onSpacesAdded(const QUuid &accountId, const QList<GraphApi::Space *> &spaces, int totalSpaces);
    void onSpacesRemoved(const QUuid &accountId, const QStringList &spaceIds, int totalSpaces);
    /** The free local directory for the space under the account's sync root; empty when there is none. */
    QString proposeSpaceFolder(Account *account, GraphApi::Space *space) const;

    bool _ignoreHiddenFiles = true;
    std::unique_ptr<LockWatcher> _lockWatcher;
    SyncScheduler *_scheduler;
    std::unique_ptr<SocketApi> _socketApi;
    QHash<QUuid, QHash<QString, Folder *>> _folders;
    QHash<QUuid, QHash<QString, GraphApi::Space *>> _unsyncedSpaces;
    // Per account, why definitions of its settings were not loaded.
    QHash<QUuid, QStringList> _refusedDefinitions;
};

} // namespace VXS
