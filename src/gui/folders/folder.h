#pragma once

#include "gui/tessaryngui_export.h"

#include "folderdefinition.h"

#include "common/result.h"
#include "common/syncjournaldb.h"
#include "common/vfs.h"
#include "libsync/errorcategory.h"
#include "libsync/progressdispatcher.h"
#include "libsync/syncfileitem.h"
#include "libsync/syncoptions.h"
#include "libsync/syncresult.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QSharedPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace VXS {

class AccountState;
class FolderWatcher;
class LocalDiscoveryTracker;
class SyncEngine;
class SyncRunLog;

namespace GraphApi {
    class Space;
}

/**
 * One live sync folder: a local directory paired with a remote folder of one
 * account, as its definition describes. It owns what a run needs (journal,
 * engine, virtual-files backend, touched-path tracker, run log), decides
 * whether it may sync, starts a run when the scheduler asks, and turns the
 * engine's end of run into its state and a possible follow-up request.
 *
 * A folder whose set-up failed (no account, a local directory that cannot be
 * used, a backend that refused) stays in SetupError, showing why; one whose
 * local directory or journal failed has no engine and tries its set-up again
 * whenever the scheduler is asked to run it (retrySetUp). Every
 * run that startSync begins ends with exactly one syncFinished, also one during
 * which the backend failed, so the scheduler never waits for ever.
 *
 * GUI thread only.
 */
class TESSARYN_GUI_EXPORT Folder : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("libsync/graphapi/space.h")
    Q_PROPERTY(VXS::GraphApi::Space *space READ space NOTIFY spaceChanged)
    QML_ELEMENT
    QML_UNCREATABLE("Folders can only be created by the FolderManager")

public:
    enum class ChangeReason {
        Other = 0,
        UnLock = 1,
    };
    Q_ENUM(ChangeReason)

    /** The kind of a run-summary notice. */
    enum class LogStatus {
        Removed = 0,
        Renamed = 1,
        Moved = 2,
        Added = 3,
        Failed = 4,
        Conflicted = 5,
        Updated = 6,
    };
    Q_ENUM(LogStatus)

    /** Windows refuses longer paths unless long paths are enabled. */
    static constexpr int maxPathLength = 260;

    Folder(const FolderDefinition &definition, AccountState *accountState, std::unique_ptr<Vfs> &&vfs, bool ignoreHiddenFiles,
        QObject *parent = nullptr);
    ~Folder() override;

    // State and conditions.
    bool canSync() const;
    bool isReady() const { return _vfsReady; }
    bool isAvailable() const { return _available; }
    /**
     * Follows the space on the server. A folder whose set-up failed keeps its
     * error and its text: the space coming or going says nothing about what
     * failed here.
     */
    void setAvailable(bool available);
    /**
     * Tries the set-up again when it failed on the local folder or its journal,
     * which can pass (another program held the journal, the folder was moved
     * away and back): true when the folder now has its engine; its backend then
     * starts and the folder asks for its run as at its start. A new failure
     * keeps the folder in SetupError with the text of that failure.
     */
    bool retrySetUp(bool ignoreHiddenFiles);
    bool isSyncRunning() const;
    bool hasSetupError() const { return _syncResult.status() == SyncResult::SetupError; }
    bool isConnected() const;
    bool syncPaused() const { return _definition.paused(); }
    void setSyncPaused(bool paused);
    void setSyncState(SyncResult::Status state);
    void prepareToSync() { setSyncState(SyncResult::NotYetStarted); }
    SyncResult syncResult() const { return _syncResult; }

    /** Hands freshly loaded options to the engine, after a settings change. */
    void reloadSyncOptions();

    // Accessors.
    const FolderDefinition &definition() const { return _definition; }
    /** Null once the account state is gone. */
    AccountState *accountState() const;
    QByteArray id() const { return _definition.id(); }
    QString spaceId() const { return _definition.spaceId(); }
    uint32_t sortPriority() const { return _definition.priority(); }
    bool virtualFilesEnabled() const { return _definition.virtualFilesMode() != Vfs::Off; }
    bool isDeployed() const { return _definition.isDeployed(); }
    /** The canonical local path, ending in "/". */
    QString path() const { return _canonicalPath; }
    QString remotePath() const { return _definition.targetPath(); }
    QString remotePathTrailingSlash() const;
    QUrl webDavUrl() const;
    QUrl remoteUrl() const;
    /** Null unless the account's spaces manager knows the folder's space. */
    GraphApi::Space *space() const;
    QString displayName() const;
    SyncEngine *syncEngine() const { return _engine.get(); }
    SyncJournalDb *journalDb() { return &_journal; }
    Vfs &vfs() const;
    /**
     * Whether the file at filePath (a file of this folder) holds its content: false
     * for a placeholder whose content is not all on disk, and while the folder has
     * no backend to ask.
     */
    bool hasContentOnDisk(const QString &filePath) const;
    QDateTime lastSyncTime() const;
    std::chrono::milliseconds msecSinceLastSync() const { return std::chrono::milliseconds(_sinceLastSyncTimer.elapsed()); }
    std::chrono::milliseconds msecLastSyncDuration() const { return _lastSyncDuration; }
    /** Runs in a row that ended in Error or Paused. */
    int consecutiveFailedSyncs() const { return _consecutiveFailedSyncs; }
    /** Runs in a row after which the engine asked for another. */
    int consecutiveFollowUpSyncs() const { return _consecutiveFollowUpSyncs; }
    /** Time since the last successful run that read the whole local tree; nothing when none since start or since asked for one. */
    std::optional<std::chrono::milliseconds> sinceFullLocalDiscovery() const;

    /**
     * Takes down what the folder left outside the user's files (journal,
     * shell registration, backend registration) before the folder manager
     * deletes it. The folder has no backend afterwards; only deletion follows.
     */
    virtual void wipeForRemoval();

    /** Switches between virtual files (true) and full sync; during a run, once the run has ended. */
    void setVirtualFilesEnabled(bool enabled);

    // Local path checks.
    /** Refuses a path Windows could not open without long paths. */
    static Result<void, QString> checkPathLength(const QString &path);
    /**
     * Marks the directory with the application's icon where the platform's
     * shell reads the marker (Explorer); on a platform without one nothing is
     * written, and a marker an earlier version of the client left is removed.
     */
    static void prepareFolder(const QString &path);
    /** The folder icon marker Explorer reads: "Desktop.ini" in the directory. */
    static QString iconMarkerPath(const QString &path);
    /** Writes the icon marker unless the user switched its updates off to keep an icon of their own. */
    static void writeIconMarker(const QString &path);
    QString cleanPath() const;
    QString shortGuiLocalPath() const;

    // Exclude rules.
    /** Whether the engine's rules exclude the absolute path; everything counts as excluded without an engine. */
    bool isFileExcludedAbsolute(const QString &fullPath) const;
    bool isFileExcludedRelative(const QString &relativePath) const;

    /** Null until the backend first started. */
    FolderWatcher *folderWatcher() const { return _folderWatcher.get(); }

Q_SIGNALS:
    void syncStateChange();
    void syncStarted();
    void syncFinished(const VXS::SyncResult &result);
    void syncPausedChanged(VXS::Folder *folder, bool paused);
    void canSyncChanged();
    void spaceChanged();
    void vfsModeChanged(VXS::Folder *folder, VXS::Vfs::Mode newMode);
    void displayNameChanged();
    void imageChanged();
    void progressUpdate(const VXS::ProgressInfo &progress);
    void watchedFileChangedExternally(const QString &path);

public Q_SLOTS:
    void slotTerminateSync(const QString &reason);
    void slotDiscardDownloadProgress();
    void startSync();
    int slotWipeErrorBlacklist();
    void slotNextSyncFullLocalDiscovery();
    bool reloadExcludes();
    /** Records changed absolute paths for the next partial local discovery and asks for a run when one is due. */
    void slotWatchedPathsChanged(const QSet<QString> &paths, VXS::Folder::ChangeReason reason);
    /** The next partial local discovery re-reads the folder-relative path. */
    void schedulePathForLocalDiscovery(const QString &relativePath);
    /** Queues the download of a virtual file. */
    void implicitlyHydrateFile(const QString &relativepath);

private Q_SLOTS:
    void slotSyncStarted();
    void slotSyncFinished(bool success);
    void slotSyncError(const QString &message, ErrorCategoryPrivate::ErrorCategory category = ErrorCategoryPrivate::Normal);
    void slotItemCompleted(const VXS::SyncFileItemPtr &item);
    void slotLogPropagationStart();
    void slotFolderConflicts(VXS::Folder *folder, const QStringList &conflictPaths);
    void warnOnNewExcludedItem(const VXS::SyncJournalFileRecord &record, QStringView path);
    void slotWatcherUnreliable(const QString &message);

private:
    bool checkLocalPath();
    /** The local path's first problem as the user reads it; nothing when it can be used. */
    std::optional<QString> localPathProblem();
    void setUpEngine(bool ignoreHiddenFiles);
    /** Shows whether the space is there: "Sync pending", or unavailable with its text. */
    void showAvailability();
    void connectEngine();
    void startVfs();
    /** The switch itself; refused, with the folder untouched, when no backend exists for the new mode. */
    void changeVfsMode(Vfs::Mode newMode);
    /** Pins the folder-relative paths online only where they exist; returns those still missing. */
    QStringList pinOnlineOnlyWherePresent(const QStringList &paths);
    void onVfsStarted();
    void onVfsNeedSync();
    void onVfsError(const QString &message);
    SyncOptions loadSyncOptions() const;
    /** Whether the next run reads the whole local tree instead of the touched paths. */
    bool fullLocalDiscoveryDue() const;
    /** The state a finished run leaves, from its errors and the files it could not sync. */
    SyncResult::Status stateAfterRun() const;
    /** Counts the run for the failure rule; true when a follow-up is due. */
    bool countFailure(SyncResult::Status state);
    /** Counts the engine's wish for another run; true when a follow-up is due. */
    bool countFollowUpWish();
    void emitSyncFinishedSoon();
    /** Whether a watcher reports every local change; without one the whole tree is read. */
    bool hasReliableWatcher() const;
    bool hasFolderWatcher() const { return _folderWatcher != nullptr; }
    void registerFolderWatcher();
    /** Whether a watcher's report is only a touch: the file matches its record and its pin asks for nothing. */
    bool isSpuriousNotification(const QString &absolutePath, const QString &relativePath, const SyncJournalFileRecord &record);
    void wipeLocalSoftErrorsOfFileAndParents(const QString &relativePath);
    void showSyncResultPopup();
    void createGuiLog(const QString &filePath, LogStatus status, int count, const QString &renameTarget = QString());

    QPointer<AccountState> _accountState;
    FolderDefinition _definition;
    QString _canonicalPath;
    SyncResult _syncResult;
    std::unique_ptr<SyncEngine> _engine;
    QElapsedTimer _sinceLastSyncTimer;
    QElapsedTimer _sinceSyncStartTimer;
    QElapsedTimer _sinceFullDiscoveryTimer;
    std::chrono::milliseconds _lastSyncDuration{0};
    int _consecutiveFailedSyncs = 0;
    int _consecutiveFollowUpSyncs = 0;
    SyncJournalDb _journal;
    std::unique_ptr<SyncRunLog> _runLog;
    bool _vfsReady = false;
    bool _available = true;
    std::unique_ptr<LocalDiscoveryTracker> _localDiscoveryTracker;
    std::unique_ptr<FolderWatcher> _folderWatcher;
    QSharedPointer<Vfs> _vfs;
};

} // namespace VXS
