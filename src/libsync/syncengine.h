#pragma once

#include "errorcategory.h"
#include "filesystem.h"
#include "syncfileitem.h"
#include "syncfileitemset.h"
#include "syncoptions.h"
#include "tessarynsynclib.h"

#include "common/chronoelapsedtimer.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QSharedPointer>
#include <QtCore/QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <set>

namespace VXS {

class Account;
class DirectoryEtagRefresh;
class DiscoveryPhase;
class ExcludedFiles;
class ProgressInfo;
class SyncFileStatusTracker;
class SyncJournalDb;
class TessarynPropagator;

/** How a run reads the local tree. */
enum class LocalDiscoveryStyle {
    /** Every local directory is listed. */
    ReadFilesystem = 0,
    /** Only the directories selected by shouldDiscoverLocally are listed; the journal stands for the others. */
    ReadDatabaseAndFilesystem = 1,
};

/**
 * Runs the sync of one folder: discovery, reconcile and propagation. Every
 * started run ends with exactly one `finished`; runs never overlap.
 */
class TESSARYN_SYNC_EXPORT SyncEngine : public QObject
{
    Q_OBJECT

public:
    /** localPath ends with "/". */
    SyncEngine(Account *account, const QUrl &baseUrl, const QString &localPath, const QString &remotePath, SyncJournalDb *journal,
        QObject *parent = nullptr);
    /** A running run ends with finished(false) but without an error message. */
    ~SyncEngine() override;

    /** The owner waits this long before a follow-up run. */
    static constexpr std::chrono::seconds minimumFileAgeForUpload{2};

    void setSyncOptions(const SyncOptions &options) { _syncOptions = options; }
    const SyncOptions &syncOptions() const;

    void setIgnoreHiddenFiles(bool ignore) { _ignoreHiddenFiles = ignore; }
    bool ignoreHiddenFiles() const { return _ignoreHiddenFiles; }

    /**
     * The style and the touched paths for the next run; files with an
     * interrupted upload are always listed again.
     */
    void setLocalDiscoveryOptions(LocalDiscoveryStyle style, std::set<QString> paths = {});
    /** Whether the local directory at this relative path is listed on disk in this run. */
    bool shouldDiscoverLocally(const QString &path) const;
    LocalDiscoveryStyle lastLocalDiscoveryStyle() const { return _lastLocalDiscoveryStyle; }

    bool isExcluded(QStringView filePath) const;
    /**
     * Whether the rules exclude a path that does not exist (yet), such as the
     * target of a rename; isExcluded answers for such a path with its parent.
     */
    bool wouldBeExcluded(QStringView filePath, ItemType type) const;
    void addExcludeList(const QString &filePath);
    void addManualExclude(const QString &pattern);
    void clearManualExcludes();
    bool reloadExcludes();
    bool loadDefaultExcludes();

    SyncJournalDb *journal() const { return _journal; }
    QString localPath() const { return _localPath; }
    bool isSyncRunning() const { return _syncRunning; }
    bool isAnotherSyncNeeded() const { return _anotherSyncNeeded; }
    SyncFileStatusTracker &syncFileStatusTracker() { return *_syncFileStatusTracker; }
    QSharedPointer<TessarynPropagator> getPropagator() const { return _propagator; }

    /** Starts a run; the owner calls it through a queued invocation. */
    Q_INVOKABLE void startSync();
    /** Ends the running run at once with finished(false); nothing without a run. */
    void abort(const QString &reason);

Q_SIGNALS:
    void rootEtag(const QString &etag, const QDateTime &time);
    void aboutToPropagate(const VXS::SyncFileItemSet &items);
    void itemCompleted(const VXS::SyncFileItemPtr &item);
    void transmissionProgress(const VXS::ProgressInfo &progress);
    void syncError(const QString &message, ErrorCategoryPrivate::ErrorCategory category = ErrorCategoryPrivate::Normal);
    void excluded(const QString &path);
    void finished(bool success);
    void started();
    void seenLockedFile(const QString &fileName, VXS::FileSystem::LockMode mode);

private Q_SLOTS:
    void slotFolderDiscovered(bool local, const QString &path);
    void slotRootEtagReceived(const QString &etag, const QDateTime &time);
    void slotItemDiscovered(const VXS::SyncFileItemPtr &item);
    void slotNewItem(const VXS::SyncFileItemPtr &item);
    void slotItemCompleted(const VXS::SyncFileItemPtr &item);
    void slotDiscoveryFinished();
    void slotPropagationFinished(bool success);
    void slotProgress(const VXS::SyncFileItem &item, qint64 completed);
    void updateFileTotal(const VXS::SyncFileItem &item, qint64 newSize);
    void slotSummaryError(const QString &message);
    void slotInsufficientLocalStorage();
    void slotInsufficientRemoteStorage();

private:
    /** Removes the entries that an earlier entry already covers. */
    void removeCoveredDiscoveryPaths();

    /** The start-up checks; false when the run already ended. */
    bool checkFreeSpace();
    bool openJournal();
    void startDiscovery(const QStringList &selectiveSyncBlackList);
    void connectDiscoveryPhase();
    void reportFatalError(const QString &message);

    void reconcile();
    void restoreOldFiles(SyncFileItemSet &items);
    void applyFileFilter();
    void createPropagator();
    void deleteStaleDownloadInfos(const SyncFileItemSet &items);
    void deleteStaleUploadInfos(const SyncFileItemSet &items);
    void deleteStaleErrorBlacklistEntries(const SyncFileItemSet &items);

    bool checkErrorBlacklisting(SyncFileItem &item);
    void conflictRecordMaintenance();
    void updateDirtyPlaceholders();
    void finalize(bool success);
    void finishPropagation(bool success);
    /** Notes the directories whose ETag on the server the item's change may have changed. */
    void noteDirectoriesToRefresh(const SyncFileItem &item);
    /** The noted directories whose stored ETag the server's no longer matches, or never did. */
    QStringList directoriesToRefresh() const;
    /** Cuts the phase and its root job off from the engine; their links to the status tracker stay. */
    void disconnectFromEngine(DiscoveryPhase *phase);
    /** On destruction: the parts of the last run that still wait for their deferred delete go now. */
    void releaseDiscardedParts();
    void emitProgress();

    SyncFileItemSet _syncItems;
    QPointer<Account> _account;
    QUrl _baseUrl;
    bool _hasChangedItems = false;
    /** The journal held error blacklist rows when this run's discovery began. */
    bool _blacklistMayHoldItems = true;
    bool _syncRunning = false;
    QString _localPath;
    QString _remotePath;
    QString _remoteRootEtag;
    SyncJournalDb *_journal;
    std::unique_ptr<DiscoveryPhase> _discoveryPhase;
    /** A phase that finalize gave to the event loop to delete; guarded, since it may already be gone. */
    QPointer<DiscoveryPhase> _discardedPhase;
    QSharedPointer<TessarynPropagator> _propagator;
    /** The last run's propagator until its deferred delete. */
    QPointer<TessarynPropagator> _discardedPropagator;
    QSet<QString> _seenConflictFiles;
    /** Directories above the run's completed items; true where an item below changed the server. */
    QHash<QString, bool> _directoriesToRefresh;
    QPointer<DirectoryEtagRefresh> _etagRefresh;
    std::unique_ptr<ProgressInfo> _progressInfo;
    std::unique_ptr<ExcludedFiles> _excludedFiles;
    std::unique_ptr<SyncFileStatusTracker> _syncFileStatusTracker;
    Utility::ChronoElapsedTimer _duration;
    bool _ignoreHiddenFiles = false;
    std::optional<SyncOptions> _syncOptions;
    bool _anotherSyncNeeded = false;
    QElapsedTimer _folderReportTimer;
    QSet<QString> _uniqueErrors;
    LocalDiscoveryStyle _lastLocalDiscoveryStyle = LocalDiscoveryStyle::ReadFilesystem;
    LocalDiscoveryStyle _localDiscoveryStyle = LocalDiscoveryStyle::ReadFilesystem;
    std::set<QString> _localDiscoveryPaths;
    bool _destroying = false;
};

} // namespace VXS
